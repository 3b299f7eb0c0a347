#include "support/log.h"

#include <algorithm>
#include <atomic>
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
    AppendFile file;
    if (!file.Open(path, false)) {
      error = "cannot open the log " + path + ": " + file.reason();
      return false;
    }
    closeFile();
    file_ = std::move(file);
    g_signal_fd = file_.descriptor();
    path_ = path;
    buffering_ = false;
    static_cast<void>(file_.Append(pending_));  // a failed write has nowhere to be told
    pending_.clear();
    pending_.shrink_to_fit();
    return true;
  }

  // Opens the file empty, replacing a previous run's log; false when it cannot be.
  bool OpenEmpty() {
    if (!file_.Open(path_, true)) return false;
    g_signal_fd = file_.descriptor();
    return true;
  }

  // Appends one line; the line is lost when the file cannot be opened or written.
  void writeLine(std::string_view message, int code) {
    if (!file_.is_open() && !buffering_ && !OpenEmpty()) return;  // tried again next line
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
    // A failed write is not reported: there is nowhere to.
    static_cast<void>(file_.Append(line_));
  }

  void closeFile() {
    // Another log opened since keeps its line.
    int mine = file_.descriptor();
    g_signal_fd.compare_exchange_strong(mine, -1);
    file_.Close();
  }

  double clockNow() { return clock_->now(); }
  const std::string& path() const { return path_; }
  bool buffering() const { return buffering_; }

  // Serialises lines, attaching and ending.
  std::timed_mutex lock;
  bool open = true;

 private:
  std::unique_ptr<Ctimerclass> clock_;
  AppendFile file_;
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
  static_cast<void>(file_->OpenEmpty());  // when it cannot be, the first line tries again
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
  AppendFromSignal(g_signal_fd.load(), text, length);
}

}  // namespace tessel
