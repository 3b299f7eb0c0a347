// The main window without a screen: it owns the run state (recording, project, options,
// the eight stream setups with their databases, the debug switches), starts up and
// shuts down in a fixed order, and gives its view the texts to show and the state of
// its buttons and check marks.
//
//   start-up:  single-instance lock -> log -> priority -> options (window position)
//              -> names empty -> debug switches off -> databases -> stream setups reset
//              -> display
//   shut-down: shutting-down flag -> log viewer ended -> options saved
//              -> databases destroyed -> log closed
//
// File, Load and Convert are the commands of load_convert.h; the view supplies their
// dialogs. The window owns the log and the operator (the log, the view's user interface,
// its speaker) that every command reports to. A fatal signal ends the program through
// the handler installed at start-up; an exception that escapes the view's event
// handling ends it through EndAbnormally.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dialogs/load_convert.h"
#include "dialogs/log_viewer.h"
#include "dialogs/menu_items.h"
#include "run/run_state.h"
#include "support/files.h"
#include "support/log.h"
#include "support/operator.h"

namespace tessel {

// The single-instance lock: an exclusive lock on a file in the start directory, released
// by the system when the process ends, however it ends. One of the three process-wide
// pieces (the lock file is shared by every copy of the program); the others are the log's
// descriptor for the fatal-signal line (support/log.h) and the command line's record of
// a stopping signal (cli/interrupts.h).
class InstanceLock {
 public:
  static constexpr const char* kFileName = "Protect_Tessel.lock";

  // Takes the lock in `directory`; false when another copy holds it. A lock file that
  // cannot be created at all does not stop the program (true; nothing is held).
  [[nodiscard]] bool Acquire(const std::string& directory);
  void Release() { lock_.Release(); }
  bool held() const { return lock_.held(); }

 private:
  FileLock lock_;
};

// What the main window shows.
struct MainWindowDisplay {
  std::string ch10_label;              // LabelCh10Filename: the recording's title or "NOT ASSIGNED"
  std::string project_label;           // LabelProjectName: the project's title or "NOT ASSIGNED"
  bool select_file_visible = true;     // LabelSelectFile "Select File To Convert"
  bool convert_visible = false;        // ButtonConvert: the recording exists
  std::array<bool, 6> debug_checks{};  // the Debug Logging items, in menu order
};

class MainWindow {
 public:
  static constexpr std::string_view kRunFailCaption = "RUN FAIL";
  static constexpr std::string_view kRunFailText =
      "ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!";
  static constexpr std::string_view kNotAssigned = "NOT ASSIGNED";
  static constexpr std::string_view kSelectFileText = "Select File To Convert";
  static constexpr std::string_view kConvertCaption = "Convert";
  static constexpr std::string_view kFileInfoCaption = "File Info";
  static constexpr std::string_view kCh10FilenameCaption = "Ch10 Filename";
  static constexpr std::string_view kProjectCaption = "DRUX Project File Name";
  // The Debug Logging items: component name and caption, in menu order (a separator
  // follows the first).
  struct DebugItem {
    std::string_view name;
    std::string_view caption;
    bool DebugSwitches::*flag;
  };
  static const std::array<DebugItem, 6> kDebugItems;

  // Hooks the tests replace; the defaults act on the process.
  struct Hooks {
    // Raises the process to high priority; false when not permitted.
    std::function<bool()> raise_priority;
    // Installs the fatal-signal handlers.
    std::function<void()> install_termination;
  };

  // `starter` starts the log viewer; `program_directory` is where the viewer is looked
  // for first; boxes, prompts and file dialogs go to `ui`, tones to `speaker` (either
  // may be nullptr). All must outlive the window. Nothing happens until FormCreate.
  MainWindow(ProcessStarter& starter, std::string program_directory, UserInterface* ui,
             Speaker* speaker);
  MainWindow(ProcessStarter& starter, std::string program_directory, UserInterface* ui,
             Speaker* speaker, Hooks hooks);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // FormCreate: the single-instance check in the current directory, then StartUp. False
  // when another copy runs: the "RUN FAIL" box has been shown (with a line saying which
  // directory that copy holds), nothing was logged or read, and the caller ends the
  // process at once.
  bool FormCreate();
  // Where the file dialogs start while the options name no directory of their own (the
  // options' defaults name the start directory): set before FormCreate when the start
  // directory is not the directory the program was started from. Empty: the defaults.
  void set_files_directory(std::string directory) { files_directory_ = std::move(directory); }
  // The window caption: "Chapter 10 To DRUX File Converter  Ver 1.10".
  static std::string Caption();

  // Valid between FormCreate and ShutDown.
  RunState& state() { return *state_; }
  // Where the commands report: the log (open between FormCreate and ShutDown), the user
  // interface and the speaker.
  Operator& op() { return op_; }
  // The directory the window started in (where its options, log and lock are).
  const std::string& start_directory() const { return start_directory_; }
  bool started() const { return state_ != nullptr; }
  // Where the window stood at start-up (the options' left and top).
  int window_left() const { return window_left_; }
  int window_top() const { return window_top_; }
  const std::string& options_path() const { return options_path_; }

  // RefreshDisplay: recomputes the display; skipped while shutting down or refreshing.
  // Returns whether it refreshed.
  bool RefreshDisplay();
  const MainWindowDisplay& display() const { return display_; }

  // The Debug Logging menu, built from kDebugItems (command 0, tag = item index).
  static std::vector<MenuItemSpec> DebugMenu();
  // MenuFirstPacketClick: the one handler of the six items, told apart by the sender's
  // component name; toggles that switch and refreshes. False for an unknown name.
  bool MenuFirstPacketClick(std::string_view sender_name);

  // File, Load with the view's dialogs; refreshes after the reset and at the end.
  LoadOutcome MenuFileLoadClick(const LoadDialogs& dialogs);
  // File, Load of a recording named at start (LoadRecordingFile), refreshed likewise.
  LoadOutcome LoadFile(const std::string& path, const LoadDialogs& dialogs);
  // Convert: asks for the project and writes the setup files; when a project was
  // chosen `run` runs the conversion dialog. Refreshes at the end. True when the
  // conversion was run.
  bool ButtonConvertClick(const std::function<void(RunState&)>& run);
  // View, Error Log: (re)starts the log viewer on the log.
  bool MenuErrorLogClick();
  // The log's full path, and the line the View menu shows under Error Log: "Log: " + it.
  std::string LogPath() const;
  std::string LogLocationText() const;
  bool viewer_running() const { return viewer_.running(); }
  // The about box's arguments: product "Tessel", version, program "Tessel", the start
  // directory, no comments.
  struct AboutArguments {
    std::string product, version, program, log_directory, comments;
  };
  AboutArguments AboutBoxArguments() const;

  // FormCloseQuery: ShutDown with the window's position; closing is always allowed.
  // Does nothing the second time.
  void ShutDown(int window_left, int window_top);
  // ShutDown with the position read at start-up.
  void ShutDown() { ShutDown(window_left_, window_top_); }
  bool shut_down() const { return shut_down_; }
  // An exception escaped the view's event handling: the error tone, "Abnormal Program
  // Termination" (code 5000) logged, ShutDown with the start-up position (options saved,
  // log closed), then abort. A second call (a failure inside the shut-down) aborts at
  // once.
  [[noreturn]] void EndAbnormally();

 private:
  void StartUp();
  // File, Load: with the file dialog when `path` is empty.
  LoadOutcome Load(const LoadDialogs& dialogs, const std::string& path);

  Hooks hooks_;
  std::unique_ptr<Log> log_;
  Operator op_;
  LogViewerLauncher viewer_;
  InstanceLock lock_;
  std::unique_ptr<RunState> state_;
  std::string options_path_;
  std::string files_directory_;
  std::string start_directory_;
  int window_left_ = 0;
  int window_top_ = 0;
  bool refreshing_ = false;
  bool shut_down_ = false;
  bool ending_abnormally_ = false;
  MainWindowDisplay display_;
};

// Raises the process's scheduling priority; false when the system refuses.
bool RaiseProcessPriority();

// Installs the handlers for a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// so std::terminate too): each writes one fixed line to the open log and re-raises the
// signal. They read nothing but the log's descriptor (support/log.h).
void InstallFatalSignalHandlers();

}  // namespace tessel
