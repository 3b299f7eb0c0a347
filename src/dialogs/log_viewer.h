// Starting and ending the log viewer (tessel-logview), which shows a log file and
// follows it as it grows. View, Error Log and the about box's View Logs each keep their
// own viewer; a second start ends the first, and closing the owner ends it too.
//
// How a program is started is the front end's: the Qt front end starts it as a child
// process at idle priority, tests record the requests.
#pragma once

#include <memory>
#include <string>

#include "support/operator.h"

namespace tessel {

inline constexpr const char* kLogViewerProgram = "tessel-logview";

// One started program.
class StartedProcess {
 public:
  virtual ~StartedProcess() = default;
  // Ends the program (when it still runs).
  virtual void Terminate() = 0;
};

// Starts programs for the launcher.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts `program` (a path) with `argument` as its only argument, at idle priority;
  // nullptr when it could not be started.
  virtual std::unique_ptr<StartedProcess> Start(const std::string& program,
                                                const std::string& argument) = 0;
};

// The places the viewer is looked for, in order: beside the running program
// (`program_directory`, empty when unknown), then on PATH.
struct LogViewerPlaces {
  std::string beside_program;  // "<program_directory>/tessel-logview", empty when unknown
  std::string on_path;         // the first PATH entry that holds it, else the bare name
};
LogViewerPlaces FindLogViewer(const std::string& program_directory);

// One owner's viewer.
class LogViewerLauncher {
 public:
  // `starter` and `op` (told when the viewer cannot be found) must outlive the launcher.
  LogViewerLauncher(ProcessStarter& starter, std::string program_directory, Operator& op);
  ~LogViewerLauncher();
  LogViewerLauncher(const LogViewerLauncher&) = delete;
  LogViewerLauncher& operator=(const LogViewerLauncher&) = delete;

  // Ends a viewer started earlier, then starts one for `log_path`: first beside the
  // program, then from PATH. Each failure beeps and logs (code 1); no box. True when a
  // viewer runs.
  bool Show(const std::string& log_path);
  // Ends the viewer, if one was started.
  void Terminate();
  bool running() const { return process_ != nullptr; }

 private:
  ProcessStarter& starter_;
  std::string program_directory_;
  Operator& op_;
  std::unique_ptr<StartedProcess> process_;
};

}  // namespace tessel
