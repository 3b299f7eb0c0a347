// How a tessel-cli command fails: one line on standard error,
// "tessel-cli <command>: <what failed>: <why>", and with --json also the JSON object
// {"error": {"message": …, "exit": N}} on standard output. main prints both; a command
// only throws.
#pragma once

#include <stdexcept>
#include <string>

namespace tessel::cli {

// The exit statuses of every command (tessel-cli --help lists them).
inline constexpr int kExitConverted = 0;   // done: a complete conversion of the whole recording
inline constexpr int kExitFailed = 1;      // the run failed or converted nothing
inline constexpr int kExitUsage = 2;       // the command line or an input it names was refused
inline constexpr int kExitPartial = 3;     // a partial conversion (aborted, or ended early)
inline constexpr int kExitSignalBase = 128;  // + the signal's number after SIGINT/TERM/HUP/PIPE

// The exit status table, for the help texts.
inline constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0        success (convert: the whole recording converted)\n"
    "  1        failure, or nothing converted; the message says why\n"
    "  2        usage error: a wrong option or value, or an input file refused before\n"
    "           anything was written\n"
    "  3        partial conversion: aborted, or the recording's walk ended early at damage\n"
    "           (archives end with whole records; the summary says where)\n"
    "  128+n    stopped by signal n after the outputs were finished: 130 SIGINT,\n"
    "           143 SIGTERM, 129 SIGHUP, 141 SIGPIPE\n";

class CommandFailure : public std::runtime_error {
 public:
  CommandFailure(std::string command, std::string message, int status)
      : std::runtime_error(message), command_(std::move(command)), status_(status) {}
  const std::string& command() const { return command_; }
  int status() const { return status_; }

 private:
  std::string command_;
  int status_;
};

// A run that already printed its outcome and ends with `status` (no further line).
class CommandStatus : public std::exception {
 public:
  explicit CommandStatus(int status) : status_(status) {}
  int status() const { return status_; }
  const char* what() const noexcept override { return "command status"; }

 private:
  int status_;
};

[[noreturn]] inline void Fail(const std::string& command, const std::string& message,
                              int status = kExitFailed) {
  throw CommandFailure(command, message, status);
}

}  // namespace tessel::cli
