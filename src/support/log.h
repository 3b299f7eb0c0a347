// The error log: one plain-text file per run ("Tessel.Log" in the start directory for
// the desktop program, the project's log for the command line).
//
// Lines: "%06d" code, two blanks, "%03d:%02d:%02d:%09.6f" time of year, two blanks,
// the message as given, repair notes, CR LF. A line longer than the 16,384-byte line
// buffer grows the buffer and is written whole. The front end makes the Log and hands
// it down with the user interface and the speaker (support/operator.h); nothing finds
// it any other way. Its file is named by an absolute path once, so a later change of
// the current directory never moves it.
//
// The one process-wide piece: the descriptor of the open log file, for the fixed line
// a fatal-signal handler writes (LogWriteFromSignal), since a signal handler is given
// nothing to find the log by. The last log file opened is the one written there.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tessel {

class Log {
 public:
  // Opens the log at `path` (a relative path is taken from the current directory),
  // created empty in place of an earlier run's log, and writes the start banner.
  Log(const std::string& version, const std::string& path);
  // A log whose lines wait in memory (at most 1 MiB) until AttachFile names its file,
  // with the start banner: the command line's log, which must not appear before the
  // run was found to be one that writes its project.
  explicit Log(const std::string& version);
  // Ends the log when End has not.
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Appends the log to `path` from now on (created when missing, never emptied), the
  // waiting lines first. False with `error` when the path is not a regular file or
  // cannot be opened; the log then keeps waiting in memory.
  [[nodiscard]] bool AttachFile(const std::string& path, std::string& error);
  // Writes the end banner and closes the file; later lines are dropped.
  void End();
  // True until End.
  bool open() const;
  // One line; dropped after End, or when another thread holds the log for too long.
  void Write(std::string_view text, int code);
  // The log clock's time of year in seconds (the system's once the log has ended).
  double ClockNow();
  // Full path of the log file; empty while the lines wait in memory and after End.
  std::string path() const;

 private:
  class File;
  std::unique_ptr<File> file_;
};

// The desktop program's log in `directory`: "<directory>/Tessel.Log".
std::string LogPathIn(const std::string& directory);

// Appends raw bytes to the open log file without a lock or an allocation: what a
// fatal-signal handler may do. Nothing happens while no log file is open.
void LogWriteFromSignal(const char* text, std::size_t length);

}  // namespace tessel
