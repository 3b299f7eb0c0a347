// A log session for tests: a private temporary directory made current, the log opened
// there as the program opens it, a recording user interface and speaker, and the
// operator that reaches the three; ended and undone on destruction.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/test_files.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/notes.h"
#include "support/operator.h"
#include "support/ui.h"

namespace tessel::test {

// One CR LF line of a log file. A line that starts with a code, two blanks, a time
// of the form ddd:dd:dd:dd.dddddd and two blanks is split into those; any other line
// (the continuation of a multi-line message, an empty line) has an empty code and
// time and is whole in `message`.
struct LogLine {
  std::string code;
  std::string time;
  std::string message;
  bool operator==(const LogLine&) const = default;
};

// Splits log text into its CR LF lines.
std::vector<LogLine> SplitLogText(std::string_view text);

// What the app does with a core call's notes: written in order (lines, tones, boxes)
// through the operator of the innermost LogSession alive, nowhere without one. Reported
// also gives whether the call succeeded.
void Report(const Notes& notes);
bool Reported(const Status& status);

// Makes a TempDir current and opens the log "Tessel.Log" there (version "test"); on
// destruction ends the log and restores the previous current directory.
class LogSession {
 public:
  LogSession();
  ~LogSession();
  LogSession(const LogSession&) = delete;
  LogSession& operator=(const LogSession&) = delete;

  Log& log() { return *log_; }
  // The log, `ui` and `speaker`.
  Operator& op() { return op_; }
  ScriptedUserInterface ui;
  RecordingSpeaker speaker;

  // The session's directory (the log's start directory).
  const TempDir& dir() const { return dir_; }
  // Full path of the log file.
  std::string LogPath() const;
  // Everything the log file holds so far.
  std::string Text() const;
  // The lines so far, without the two start-banner lines.
  std::vector<LogLine> Lines() const;
  // The messages of Lines(), continuation lines included.
  std::vector<std::string> Messages() const;

 private:
  TempDir dir_;
  ScopedCurrentDirectory current_;
  std::unique_ptr<Log> log_;
  Operator op_;
  LogSession* outer_;
};

}  // namespace tessel::test
