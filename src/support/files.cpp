#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

namespace tessel {

static_assert(sizeof(off_t) >= 8, "recordings need 64-bit file offsets");

namespace {

namespace fs = std::filesystem;

// The longest path the title is taken from; longer paths are cut first.
constexpr std::size_t kMaxTitlePath = 259;
// Bytes OutputFile collects before handing them to the system.
constexpr std::size_t kOutputBufferSize = 64 * 1024;
// Largest single read or write handed to the system (Linux moves at most ~2 GiB at once).
constexpr std::size_t kMaxSystemTransfer = std::size_t{1} << 30;

bool IsBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The injected write failure of SetWriteFaultForTesting.
struct WriteFault {
  std::mutex lock;
  std::atomic<bool> active{false};
  std::int64_t bytes_left = 0;
  int error_number = 0;
};

WriteFault& TheWriteFault() {
  static WriteFault fault;
  return fault;
}

// write(2) for OutputFile, through the injected fault when one is set.
ssize_t SystemWrite(int fd, const std::uint8_t* data, std::size_t size) {
  WriteFault& fault = TheWriteFault();
  if (!fault.active) return ::write(fd, data, size);
  std::lock_guard<std::mutex> guard(fault.lock);
  if (fault.active) {
    if (fault.bytes_left <= 0) {
      errno = fault.error_number;
      return -1;
    }
    size = std::min(size, static_cast<std::size_t>(fault.bytes_left));
  }
  ssize_t done = ::write(fd, data, size);
  if (fault.active && done > 0) fault.bytes_left -= done;
  return done;
}

// The durable-step hook of SetDurableStepHookForTesting.
struct DurableHook {
  std::mutex lock;
  std::atomic<bool> active{false};
  std::function<int(const DurableEvent&)> observer;
};

DurableHook& TheDurableHook() {
  static DurableHook hook;
  return hook;
}

// Asks the test hook about a step; its error number, 0 to go on.
int HookedStep(DurableStep step, const std::string& path, const std::string& target = {}) {
  DurableHook& hook = TheDurableHook();
  if (!hook.active) return 0;
  std::lock_guard<std::mutex> guard(hook.lock);
  return hook.observer ? hook.observer(DurableEvent{step, path, target}) : 0;
}

// fsync(2) of an open file, through the hook; 0 or the error number.
int SyncDescriptor(int fd, const std::string& path) {
  if (int injected = HookedStep(DurableStep::SyncFile, path)) return injected;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The owner named in temporaries (SetTemporaryOwner).
struct OwnerState {
  std::mutex lock;
  std::string owner;
};

OwnerState& TheOwner() {
  static OwnerState state;
  return state;
}

std::string OwnerName(std::string owner) {
  if (owner.empty()) return "pid" + std::to_string(::getpid());
  for (char& c : owner) {
    if (c == '.' || c == '/') c = '_';
  }
  return owner;
}

int SeekWhence(SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::Begin:
      return SEEK_SET;
    case SeekOrigin::Current:
      return SEEK_CUR;
    case SeekOrigin::End:
      return SEEK_END;
  }
  return SEEK_SET;
}

}  // namespace

// --- Names and existence ---

std::string FileTitle(const std::string& path) {
  std::string_view text(path);
  if (text.size() > kMaxTitlePath) text = text.substr(0, kMaxTitlePath);
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  std::size_t separator = text.find_last_of("/\\:");
  if (separator != std::string_view::npos) text.remove_prefix(separator + 1);
  return std::string(text.substr(0, text.find('.')));
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  return fs::is_directory(path, error);
}

bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  return fs::exists(path, error);
}

std::string SystemErrorText(int error_number) {
  return std::generic_category().message(error_number);
}

// --- Temporaries ---

void SetTemporaryOwner(const std::string& owner) {
  OwnerState& state = TheOwner();
  std::lock_guard<std::mutex> guard(state.lock);
  state.owner = owner;
}

std::string TemporaryOwner() {
  OwnerState& state = TheOwner();
  std::lock_guard<std::mutex> guard(state.lock);
  return OwnerName(state.owner);
}

std::string TemporaryPathFor(const std::string& path) {
  const fs::path final_path(path);
  const std::string name =
      "." + final_path.filename().string() + "." + TemporaryOwner() + std::string(kTemporarySuffix);
  return (final_path.parent_path() / name).string();
}

bool IsTemporaryName(std::string_view file_name) {
  return file_name.size() > kTemporarySuffix.size() + 1 && file_name.front() == '.' &&
         file_name.substr(file_name.size() - kTemporarySuffix.size()) == kTemporarySuffix;
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& directory,
                                                const std::string& owner) {
  std::vector<std::string> removed;
  const std::string ending = "." + OwnerName(owner) + std::string(kTemporarySuffix);
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return removed;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (!IsTemporaryName(name) || name.size() <= ending.size() + 1 ||
        name.substr(name.size() - ending.size()) != ending) {
      continue;
    }
    const std::string path = (fs::path(directory) / std::string(name)).string();
    if (::unlink(path.c_str()) == 0) removed.push_back(path);
  }
  ::closedir(listing);
  return removed;
}

bool SyncDirectory(const std::string& directory) {
  const std::string path = directory.empty() ? "." : directory;
  if (HookedStep(DurableStep::SyncDirectory, path) != 0) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// --- InputFile ---

InputFile::~InputFile() {
  Close();
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)),
      last_errno_(other.last_errno_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    last_errno_ = other.last_errno_;
  }
  return *this;
}

bool InputFile::Open(const std::string& path) {
  Close();
  path_ = path;
  error_.clear();
  last_errno_ = 0;
  // Non-blocking, so a FIFO without a writer cannot hold the open; only regular files
  // are read.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    last_errno_ = errno;
    error_ = "cannot open " + path + ": " + SystemErrorText(last_errno_);
    return false;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool directory = S_ISDIR(info.st_mode);
    last_errno_ = directory ? EISDIR : EINVAL;
    error_ = "cannot open " + path + ": " +
             (directory ? SystemErrorText(EISDIR) : std::string("not a regular file"));
    Close();
    return false;
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::int64_t InputFile::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) {
    last_errno_ = EBADF;
    return -1;
  }
  size = std::min<std::size_t>(size, std::numeric_limits<std::int64_t>::max());
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t total = 0;
  // Keep reading until the request is met, so a short count always means end of file.
  while (total < size) {
    ssize_t got = ::read(fd_, out + total, std::min(size - total, kMaxSystemTransfer));
    if (got < 0) {
      if (errno == EINTR) continue;
      last_errno_ = errno;
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t InputFile::Seek(SeekOrigin origin, std::int64_t offset) {
  if (fd_ < 0) {
    last_errno_ = EBADF;
    return -1;
  }
  off_t position = ::lseek(fd_, static_cast<off_t>(offset), SeekWhence(origin));
  if (position < 0) {
    last_errno_ = errno;
    return -1;
  }
  return static_cast<std::int64_t>(position);
}

std::int64_t InputFile::Position() const {
  if (fd_ < 0) return -1;
  off_t position = ::lseek(fd_, 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t InputFile::Size() const {
  if (fd_ < 0) return -1;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

// --- AppendFile ---

AppendFile::~AppendFile() {
  Close();
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), reason_(std::move(other.reason_)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    reason_ = std::move(other.reason_);
  }
  return *this;
}

bool AppendFile::Open(const std::string& path, bool empty) {
  Close();
  reason_.clear();
  // Non-blocking, so a FIFO without a reader cannot hold the open.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | (empty ? O_TRUNC : 0), 0666);
  if (fd < 0) {
    reason_ = SystemErrorText(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    reason_ = "not a regular file";
    return false;
  }
  fd_ = fd;
  return true;
}

bool AppendFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

void AppendFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void AppendFromSignal(int descriptor, const char* text, std::size_t length) {
  if (descriptor < 0) return;
  while (length > 0) {
    const ssize_t put = ::write(descriptor, text, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text += put;
    length -= static_cast<std::size_t>(put);
  }
}

// --- FileLock ---

FileLock::~FileLock() {
  Release();
}

FileLock::Taken FileLock::Take(const std::string& path) {
  Release();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Taken::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Taken::Busy : Taken::Failed;
  }
  fd_ = fd;
  return Taken::Yes;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the descriptor releases the lock
  fd_ = -1;
}

// --- OutputFile ---

OutputFile::~OutputFile() {
  // A destructor cannot report: a file not closed by its writer is still closed (and
  // a created one renamed only when whole).
  static_cast<void>(Close());
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      error_(std::move(other.error_)),
      buffer_(std::move(other.buffer_)),
      written_(std::exchange(other.written_, 0)) {
  other.buffer_.clear();
  other.temporary_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    static_cast<void>(Close());  // as the destructor
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    error_ = std::move(other.error_);
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
    written_ = std::exchange(other.written_, 0);
  }
  return *this;
}

bool OutputFile::Create(const std::string& path) {
  static_cast<void>(Close());  // an earlier file ends as the destructor ends it
  path_ = path;
  error_.clear();
  buffer_.clear();
  written_ = 0;
  temporary_.clear();
  if (DirectoryExists(path) || (!path.empty() && path.back() == '/')) {
    error_ = "cannot create " + path + ": " + SystemErrorText(EISDIR);
    return false;
  }
  // A leftover of this owner under the same name is stale: it is replaced.
  const std::string temporary = TemporaryPathFor(path);
  ::unlink(temporary.c_str());
  fd_ = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = "cannot create " + path + ": " + SystemErrorText(errno);
    return false;
  }
  temporary_ = temporary;
  buffer_.reserve(kOutputBufferSize);
  return true;
}

bool OutputFile::OpenForUpdate(const std::string& path) {
  static_cast<void>(Close());  // an earlier file ends as the destructor ends it
  path_ = path;
  error_.clear();
  buffer_.clear();
  written_ = 0;
  temporary_.clear();
  fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = "cannot open " + path + ": " + SystemErrorText(errno);
    return false;
  }
  buffer_.reserve(kOutputBufferSize);
  return true;
}

bool OutputFile::Fail(int error_number) {
  if (error_.empty()) error_ = "cannot write " + path_ + ": " + SystemErrorText(error_number);
  buffer_.clear();
  return false;
}

bool OutputFile::WriteThrough(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t chunk = std::min(size - done, kMaxSystemTransfer);
    ssize_t put = SystemWrite(fd_, data + done, chunk);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (put == 0) return Fail(EIO);
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool OutputFile::Drain() {
  if (!WriteThrough(buffer_.data(), buffer_.size())) return false;
  buffer_.clear();
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (!ok()) return false;
  if (fd_ < 0) return Fail(EBADF);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // A write at least as large as the buffer goes straight to the system once the
  // buffered bytes are out: one large write instead of many buffer-sized copies.
  if (size >= kOutputBufferSize) {
    if (!buffer_.empty() && !Drain()) return false;
    if (!WriteThrough(bytes, size)) return false;
    written_ += static_cast<std::int64_t>(size);
    return true;
  }
  while (size > 0) {
    std::size_t take = std::min(kOutputBufferSize - buffer_.size(), size);
    buffer_.insert(buffer_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    written_ += static_cast<std::int64_t>(take);
    if (buffer_.size() >= kOutputBufferSize && !Drain()) return false;
  }
  return true;
}

bool OutputFile::WriteText(std::string_view text) {
  return Write(text.data(), text.size());
}

bool OutputFile::WriteLine(std::string_view text) {
  return WriteText(text) && WriteText("\r\n");
}

bool OutputFile::WriteByte(std::uint8_t value) {
  return Write(&value, 1);
}

bool OutputFile::WriteInt32(std::uint32_t value) {
  const std::array<std::uint8_t, 4> bytes{
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return Write(bytes.data(), bytes.size());
}

bool OutputFile::SeekTo(std::int64_t position) {
  if (!Flush()) return false;
  if (position < 0) return Fail(EINVAL);
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return Fail(errno);
  return true;
}

bool OutputFile::Flush() {
  if (!ok()) return false;
  if (fd_ < 0) return Fail(EBADF);
  return Drain();
}

bool OutputFile::Close() {
  if (fd_ < 0) return ok();
  if (ok()) Drain();
  if (ok()) {
    if (int error = SyncDescriptor(fd_, temporary_.empty() ? path_ : temporary_)) Fail(error);
  }
  // close(2) can report a delayed write failure (network file systems, quotas).
  if (::close(fd_) != 0 && errno != EINTR) Fail(errno);
  fd_ = -1;
  buffer_.clear();
  if (temporary_.empty()) return ok();
  if (!ok()) {
    RemoveTemporary();
    return false;
  }
  int error = HookedStep(DurableStep::Rename, temporary_, path_);
  if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    Fail(error);
    RemoveTemporary();
    return false;
  }
  temporary_.clear();
  // Makes the rename itself durable; not every file system can sync a directory.
  SyncDirectory(fs::path(path_).parent_path().string());
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  RemoveTemporary();
}

bool OutputFile::RecoverAt(std::int64_t length) {
  if (fd_ < 0 || length < 0) return false;
  buffer_.clear();
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return false;
  if (::lseek(fd_, static_cast<off_t>(length), SEEK_SET) < 0) return false;
  error_.clear();
  written_ = length;
  return true;
}

std::int64_t OutputFile::SizeOnDisk() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool OutputFile::ReadBack(std::int64_t offset, void* data, std::size_t size) const {
  if (fd_ < 0 || offset < 0) return false;
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset) +
                                                                  static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void OutputFile::RemoveTemporary() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void SetWriteFaultForTesting(std::int64_t bytes_allowed, int error_number) {
  WriteFault& fault = TheWriteFault();
  std::lock_guard<std::mutex> guard(fault.lock);
  fault.active = bytes_allowed >= 0;
  fault.bytes_left = bytes_allowed;
  fault.error_number = error_number;
}

void SetDurableStepHookForTesting(std::function<int(const DurableEvent&)> observer) {
  DurableHook& hook = TheDurableHook();
  std::lock_guard<std::mutex> guard(hook.lock);
  hook.active = static_cast<bool>(observer);
  hook.observer = std::move(observer);
}

}  // namespace tessel
