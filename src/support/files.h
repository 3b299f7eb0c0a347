// File helpers: names and existence, the input file the reader walks, the one output
// writer every file of the program goes through, and the small stream-file helpers.
//
// Every write is checked. The first failure of an output file is kept as
// "cannot write <file>: <reason>" and every later write of that file fails, so no file
// that was not written whole can be reported as written. Tests inject failures
// (disk full, no permission) through SetWriteFaultForTesting.
//
// An output is written under a temporary name in its directory and only a whole file
// takes its final name: Close flushes, syncs the file to the disk, renames it over the
// final name (replacing a file or symbolic link there, never following it) and syncs
// the directory. A file that failed, or one closed by Discard, is removed, so a killed
// or failed run leaves only temporaries, never a torn file under a final name. The
// temporary of "DIR/NAME" is "DIR/.NAME.<owner>.tessel-tmp": the owner is the project
// whose run writes it (SetTemporaryOwner), so the next run of that project can remove
// exactly its own leftovers (RemoveStaleTemporaries).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The file name of the path (after the last separator or ':') up to its first '.';
// the path is cut to 259 characters and trimmed of blanks and control characters first.
std::string FileTitle(const std::string& path);
bool DirectoryExists(const std::string& path);
bool PathExists(const std::string& path);
// The system's text for an error number.
std::string SystemErrorText(int error_number);

// --- Temporaries ---

// The ending of every temporary name.
inline constexpr std::string_view kTemporarySuffix = ".tessel-tmp";
// Names the owner of the temporaries this process writes from now on: a project's
// title while a run holds that project, else "" for "pid<process id>". An owner holds
// no '.' (a file title never does); one that does is taken with its dots replaced.
void SetTemporaryOwner(const std::string& owner);
// The owner temporaries are written for now.
std::string TemporaryOwner();
// The temporary name of a final path for the current owner.
std::string TemporaryPathFor(const std::string& path);
// True for a name (without directory) that is a temporary of this program.
bool IsTemporaryName(std::string_view file_name);
// Removes every temporary of `owner` in `directory`; the paths removed. Only the
// holder of the owner's project may call it: no other process writes those names.
std::vector<std::string> RemoveStaleTemporaries(const std::string& directory,
                                                const std::string& owner);
// Syncs a directory to the disk (after a rename in it); false when the system refuses.
bool SyncDirectory(const std::string& directory);

enum class SeekOrigin { Begin, Current, End };

// A file opened for reading, shared with writers; move-only, closed by its destructor.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False (with error() set) when the file cannot be opened.
  [[nodiscard]] bool Open(const std::string& path);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  // Reads up to `size` bytes; the count read (short at the end), -1 on error.
  std::int64_t Read(void* buffer, std::size_t size);
  // New position, or -1 with errno kept in last_errno().
  std::int64_t Seek(SeekOrigin origin, std::int64_t offset);
  std::int64_t Position() const;
  // Size of the file in bytes, -1 on error.
  std::int64_t Size() const;
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  int last_errno() const { return last_errno_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string error_;
  int last_errno_ = 0;
};

// A file written by appending (a log): never renamed, never synced, every write handed
// to the system at once. Move-only, closed by its destructor.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens `path` for appending, created when missing; with `empty` what it held is
  // dropped first. Only a regular file is taken: false with reason() (the system's, or
  // "not a regular file") otherwise.
  [[nodiscard]] bool Open(const std::string& path, bool empty);
  // Hands every byte to the system; false when it refuses (the rest is lost).
  bool Append(std::string_view bytes);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  // The descriptor, for what a fatal-signal handler writes (AppendFromSignal); -1 when
  // closed.
  int descriptor() const { return fd_; }
  // Why the last Open failed.
  const std::string& reason() const { return reason_; }

 private:
  int fd_ = -1;
  std::string reason_;
};

// Appends `length` bytes to the open file `descriptor` with nothing a signal handler may
// not do (write(2) only, retried when interrupted); nothing for a negative descriptor.
void AppendFromSignal(int descriptor, const char* text, std::size_t length);

// An exclusive lock on a file (flock), taken without waiting: released when let go or
// when the process ends, however it ends.
class FileLock {
 public:
  enum class Taken { Yes, Busy, Failed };
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of `path` (created when missing); Busy when another holds it,
  // Failed when the file cannot be opened or locked.
  [[nodiscard]] Taken Take(const std::string& path);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The one writer of output files: buffered, move-only, every write checked.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the file under its temporary name (the final name is untouched until Close).
  // False with error() "cannot create <file>: <reason>" when it cannot be created or
  // the final name is a directory.
  [[nodiscard]] bool Create(const std::string& path);
  // Opens an existing file for update at its start, in place (used to rewrite header
  // lines); false with error() "cannot open <file>: <reason>".
  [[nodiscard]] bool OpenForUpdate(const std::string& path);
  bool Write(const void* data, std::size_t size);
  bool WriteText(std::string_view text);
  // The text followed by CR LF.
  bool WriteLine(std::string_view text);
  bool WriteByte(std::uint8_t value);
  bool WriteInt32(std::uint32_t value);  // little-endian
  // Flushes and moves to an absolute position.
  bool SeekTo(std::int64_t position);
  // Flushes the buffer to the system.
  bool Flush();
  // Flushes and closes; a created file is synced and renamed over its final name (and
  // the directory synced). False when any write, the sync or the rename failed: the
  // temporary is then removed and the final name keeps what it held before.
  [[nodiscard]] bool Close();
  // Closes a created file without giving it its final name: the temporary is removed.
  void Discard();
  // Drops what a failed file holds from `length` on and lets it be written again: the
  // writer of a file made of records ends it at its last whole record after a failure
  // (disk full) and closes it whole. False when the file cannot be cut.
  [[nodiscard]] bool RecoverAt(std::int64_t length);
  // Size of what reached the system so far, -1 on error.
  std::int64_t SizeOnDisk() const;
  // Reads back `size` bytes at `offset` of a created file; false when they are not there.
  [[nodiscard]] bool ReadBack(std::int64_t offset, void* data, std::size_t size) const;
  bool is_open() const { return fd_ >= 0; }
  // True while no write has failed.
  bool ok() const { return error_.empty(); }
  // "cannot write <file>: <reason>" after the first failure, else empty.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // Bytes handed to the writer since Create.
  std::int64_t bytes_written() const { return written_; }

 private:
  bool Fail(int error_number);
  bool Drain();
  bool WriteThrough(const std::uint8_t* data, std::size_t size);
  void RemoveTemporary();
  int fd_ = -1;
  std::string path_;
  std::string temporary_;  // empty for a file opened for update
  std::string error_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t written_ = 0;
};

// Test hook: after `bytes_allowed` more bytes reach the system through OutputFile,
// every system write fails with `error_number` (e.g. ENOSPC). A negative count removes it.
// Process-wide, as the durable-step hook below: for tests only, never set by the program.
void SetWriteFaultForTesting(std::int64_t bytes_allowed, int error_number);

// What the file layer does to make an output durable, in order, for tests.
enum class DurableStep { SyncFile, Rename, SyncDirectory };
struct DurableEvent {
  DurableStep step;
  std::string path;    // the file synced, the temporary renamed, the directory synced
  std::string target;  // the final name (Rename only)
};
// Test hook: `observer` sees every step before it is taken; returning an error number
// (non-zero) makes the step fail with it, as a disk that fails would. An empty
// function removes the hook.
void SetDurableStepHookForTesting(std::function<int(const DurableEvent&)> observer);

}  // namespace tessel
