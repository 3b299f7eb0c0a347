#include "support/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "support/clock.h"
#include "support/files.h"
#include "support/format.h"

namespace tessel {

namespace {

namespace fs = std::filesystem;

// Room reserved for one line. A longer line grows the buffer instead of being cut,
// so a long diagnostic dump reaches the file whole.
constexpr std::size_t kLineBufferSize = 16384;
// How long a line waits for the log lock before it is dropped.
constexpr std::chrono::milliseconds kLockWait(100);
// Lines a buffered log keeps before a file is attached.
constexpr std::size_t kMaxPendingBytes = 1024 * 1024;

constexpr std::string_view kReinitNote = "  >>>> HAD TO REINIT ErrorLog TIMER";
constexpr std::string_view kCpuTimeNote = "  >>>> HAD TO USE THE CPU TIME";

// The open log's descriptor, for the one line a fatal-signal handler may write without
// taking a lock; -1 while no log file is open. Process-wide because a signal handler is
// given nothing else to find the log by.
std::atomic<int> g_signal_fd{-1};

}  // namespace

// The open log: its clock, its file and the buffer each line is assembled in.
// Every member function but the lock's runs with the lock held.
class Log::File {
 public:
  explicit File(std::string path)
      : clock_(std::make_unique<Ctimerclass>()), path_(std::move(path)) {
    line_.reserve(kLineBufferSize);
  }
  ~File() { closeFile(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Lines wait in memory until a file is attached (AttachFile).
  void Buffer() { buffering_ = true; }

  // Appends from now on to `path` (created when missing, never emptied), the waiting
  // lines first. Only a regular file is written; false with `error` otherwise.
  bool AttachFile(const std::string& path, std::string& error) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = "cannot open the log " + path + ": " + SystemErrorText(errno);
      return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      error = "cannot open the log " + path + ": not a regular file";
      return false;
    }
    closeFile();
    fd_ = fd;
    g_signal_fd = fd_;
    path_ = path;
    buffering_ = false;
    WriteAll(pending_);
    pending_.clear();
    pending_.shrink_to_fit();
    return true;
  }

  // Creates the file empty, replacing a previous run's log; the file stays closed.
  void createFile() const {
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
  }

  // Appends one line; the line is lost when the file cannot be opened or written.
  void writeLine(std::string_view message, int code) {
    if (fd_ < 0 && !buffering_) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
      if (fd_ < 0) return;  // tried again at the next line
      g_signal_fd = fd_;
    }
    std::string_view reinit_note;
    std::string_view cpu_note;
    double t = clock_->now();
    if (t > kMaxTimeOfYear) {
      // The run crossed into a new year: re-base the clock on the new year.
      clock_->start();
      t = clock_->now();
      reinit_note = kReinitNote;
    }
    if (t < 0.000001) {
      // The clock failed (its lock was busy) or read zero: start a fresh one.
      clock_ = std::make_unique<Ctimerclass>();
      t = clock_->now();
      cpu_note = kCpuTimeNote;
    }
    int day = 0;
    int hours = 0;
    int minutes = 0;
    double seconds = 0.0;
    SplitTimeOfYear(t, day, hours, minutes, seconds);

    char prefix[128];
    int length = std::snprintf(prefix, sizeof prefix, "%06d  %03d:%02d:%02d:%09.6f  ", code, day,
                               hours, minutes, seconds);
    if (length < 0) return;
    line_.assign(prefix, std::min(static_cast<std::size_t>(length), sizeof prefix - 1));
    line_.append(message);
    line_.append(reinit_note);
    line_.append(cpu_note);
    line_.append("\r\n");
    if (buffering_) {
      // Bounded: a run that never attaches a file cannot grow without end.
      if (pending_.size() + line_.size() <= kMaxPendingBytes) pending_.append(line_);
      return;
    }
    WriteAll(line_);
  }

  void closeFile() {
    // Another log opened since keeps its line.
    int mine = fd_;
    g_signal_fd.compare_exchange_strong(mine, -1);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  double clockNow() { return clock_->now(); }
  const std::string& path() const { return path_; }
  bool buffering() const { return buffering_; }

  // Serialises lines, attaching and ending.
  std::timed_mutex lock;
  bool open = true;

 private:
  // Hands the line to the file; a failed write is not reported (there is nowhere to).
  void WriteAll(std::string_view bytes) const {
    while (!bytes.empty()) {
      ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  std::unique_ptr<Ctimerclass> clock_;
  int fd_ = -1;
  std::string path_;
  std::string line_;
  bool buffering_ = false;
  std::string pending_;  // lines waiting for AttachFile
};

namespace {

void WriteBanner(Log& log, const std::string& version) {
  log.Write("------------------PROGRAM START--------------------", 0);
  log.Write("Program Version " + version, 0);
}

}  // namespace

Log::Log(const std::string& version, const std::string& path) {
  std::error_code ignored;
  const fs::path absolute = fs::absolute(path, ignored);
  file_ = std::make_unique<File>(absolute.empty() ? path : absolute.string());
  file_->createFile();
  WriteBanner(*this, version);
}

Log::Log(const std::string& version) : file_(std::make_unique<File>(std::string())) {
  file_->Buffer();
  WriteBanner(*this, version);
}

Log::~Log() {
  End();
}

bool Log::AttachFile(const std::string& path, std::string& error) {
  std::error_code ignored;
  const fs::path absolute = fs::absolute(path, ignored);
  std::lock_guard<std::timed_mutex> guard(file_->lock);
  if (!file_->open) {
    error = "the log is not open";
    return false;
  }
  return file_->AttachFile(ignored ? path : absolute.string(), error);
}

void Log::End() {
  std::lock_guard<std::timed_mutex> guard(file_->lock);
  if (!file_->open) return;
  file_->writeLine("------------------PROGRAM END--------------------", 0);
  file_->closeFile();
  file_->open = false;
}

bool Log::open() const {
  return file_->open;
}

void Log::Write(std::string_view text, int code) {
  std::unique_lock<std::timed_mutex> lock(file_->lock, std::defer_lock);
  if (!lock.try_lock_for(kLockWait)) return;
  if (file_->open) file_->writeLine(text, code);
}

double Log::ClockNow() {
  std::lock_guard<std::timed_mutex> guard(file_->lock);
  return file_->open ? file_->clockNow() : TimeOfYearNow();
}

std::string Log::path() const {
  std::lock_guard<std::timed_mutex> guard(file_->lock);
  return file_->open && !file_->buffering() ? file_->path() : std::string();
}

std::string LogPathIn(const std::string& directory) {
  return (fs::path(directory) / "Tessel.Log").string();
}

void LogWriteFromSignal(const char* text, std::size_t length) {
  const int fd = g_signal_fd.load();
  if (fd < 0) return;
  while (length > 0) {
    const ssize_t put = ::write(fd, text, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text += put;
    length -= static_cast<std::size_t>(put);
  }
}

}  // namespace tessel
