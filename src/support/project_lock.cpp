#include "support/project_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "support/files.h"

namespace tessel {

namespace {

// Tries to take the lock again when the file was replaced between open and lock.
constexpr int kLockAttempts = 8;

std::string HolderLine(int fd) {
  std::array<char, 512> text{};
  const ssize_t got = ::pread(fd, text.data(), text.size() - 1, 0);
  std::string line(text.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
  const std::size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
  return line.empty() ? "another run is starting or ending" : line;
}

}  // namespace

ProjectLock::~ProjectLock() {
  Release();
}

ProjectLock::ProjectLock(ProjectLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)),
      removed_(std::move(other.removed_)) {}

ProjectLock& ProjectLock::operator=(ProjectLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    removed_ = std::move(other.removed_);
  }
  return *this;
}

std::string ProjectLock::LockPathFor(const std::string& project_file) {
  return project_file + ".lock";
}

bool ProjectLock::Acquire(const std::string& project_file, const std::string& holder) {
  Release();
  error_.clear();
  removed_.clear();
  const std::string path = LockPathFor(project_file);
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      error_ = "cannot lock " + project_file + ": " + SystemErrorText(errno);
      return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      error_ = "cannot lock " + project_file + ": " + path + " is not a regular file";
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      error_ = error == EWOULDBLOCK
                   ? "project " + project_file + " is in use: " + HolderLine(fd)
                   : "cannot lock " + project_file + ": " + SystemErrorText(error);
      ::close(fd);
      return false;
    }
    // The holder before us removes the file as it lets go: the lock counts only when the
    // name still leads to the file locked.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
        named.st_dev != opened.st_dev) {
      ::close(fd);
      continue;
    }
    const std::string line = holder + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
      // The line is only for others to read; the lock holds without it.
    }
    fd_ = fd;
    path_ = path;
    const std::filesystem::path project(project_file);
    const std::string title = FileTitle(project_file);
    SetTemporaryOwner(title);
    removed_ = RemoveStaleTemporaries(project.parent_path().string(), title);
    return true;
  }
  error_ = "cannot lock " + project_file + ": its lock file keeps being replaced";
  return false;
}

void ProjectLock::Release() {
  if (fd_ < 0) return;
  SetTemporaryOwner("");
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace tessel
