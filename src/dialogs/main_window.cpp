// The main window's start-up, display, menu handlers and shut-down.
#include "dialogs/main_window.h"

#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "pdbase/options_file.h"
#include "support/files.h"
#include "support/version.h"

namespace tessel {

namespace {

namespace fs = std::filesystem;

std::string TitleOrNotAssigned(const std::string& path) {
  const std::string title = FileTitle(path);
  return title.empty() ? std::string(MainWindow::kNotAssigned) : title;
}

MainWindow::Hooks DefaultHooks() {
  MainWindow::Hooks hooks;
  hooks.raise_priority = RaiseProcessPriority;
  hooks.install_termination = InstallFatalSignalHandlers;
  return hooks;
}

}  // namespace

// --- Single-instance lock ---

bool InstanceLock::Acquire(const std::string& directory) {
  // A lock file that cannot be made does not stop the program; only another copy does.
  return lock_.Take((fs::path(directory) / kFileName).string()) != FileLock::Taken::Busy;
}

// --- Main window ---

const std::array<MainWindow::DebugItem, 6> MainWindow::kDebugItems = {{
    {"MenuFirstPacket", "First Packet", &DebugSwitches::DebugFirstPacket},
    {"MenuFramedBuffer", "Framed Buffer", &DebugSwitches::DebugFramedBuffer},
    {"MenuDRUXBuffer", "DRUX Buffer", &DebugSwitches::DebugDRUXBuffer},
    {"MenuMinimalPacketInfo", "Minimal Packet Info", &DebugSwitches::DebugMinimalPacketInfo},
    {"MenuPacketHeader", "Packet Header", &DebugSwitches::DebugPacketHeader},
    {"MenuPacketTrailer", "Packet Trailer", &DebugSwitches::DebugPacketTrailer},
}};

MainWindow::MainWindow(ProcessStarter& starter, std::string program_directory, UserInterface* ui,
                       Speaker* speaker)
    : MainWindow(starter, std::move(program_directory), ui, speaker, DefaultHooks()) {}

MainWindow::MainWindow(ProcessStarter& starter, std::string program_directory, UserInterface* ui,
                       Speaker* speaker, Hooks hooks)
    : hooks_(std::move(hooks)),
      op_(nullptr, ui, speaker),
      viewer_(starter, std::move(program_directory), op_) {}

MainWindow::~MainWindow() {
  ShutDown();
}

std::string MainWindow::Caption() {
  return std::string("Chapter 10 To DRUX File Converter") + "  Ver " + kProgramVersion;
}

bool MainWindow::FormCreate() {
  std::error_code error;
  const std::string directory = fs::current_path(error).string();
  if (!lock_.Acquire(directory)) {
    // The directory is easily missed after a start from the desktop menu.
    op_.Box(std::string(kRunFailCaption),
            std::string(kRunFailText) + "\nAnother copy runs with its options and log in " +
                directory + " (lock file " + InstanceLock::kFileName + ").",
            BoxIcon::None);
    return false;
  }
  start_directory_ = directory;
  StartUp();
  return true;
}

void MainWindow::StartUp() {
  log_ = std::make_unique<Log>(kProgramVersion, LogPathIn(start_directory_));
  op_.set_log(log_.get());
  if (hooks_.install_termination) hooks_.install_termination();
  if (!hooks_.raise_priority || hooks_.raise_priority()) {
    op_.Message("SETTING PRIORITY OF APPLICATION TO HIGH", 0);
  } else {
    op_.Message("COULD NOT SET PRIORITY OF APPLICATION TO HIGH", 1);
  }
  options_path_ = OptionsFilePath(start_directory_);
  ch10progoptionstruct options;
  op_.Report(SetDefaultOptions(options, start_directory_));
  if (!files_directory_.empty()) {
    for (std::string* directory : {&options.OrigFileDir, &options.ConvertedFileDir,
                                   &options.PDbaseDir, &options.DDbaseDir}) {
      if (*directory == start_directory_) *directory = files_directory_;
    }
  }
  ReadProgramOptions(options_path_, options);
  window_left_ = options.ScreenX;
  window_top_ = options.ScreenY;
  // The run state holds the names, the debug switches (all off) and the eight
  // databases; creating it creates them.
  state_ = std::make_unique<RunState>(op_);
  state_->options = std::move(options);
  state_->Ch10FileName.clear();
  state_->ProjectFileName.clear();
  state_->debug.Clear();
  ResetStreamSetups(*state_);
  refreshing_ = false;
  shut_down_ = false;
  RefreshDisplay();
}

bool MainWindow::RefreshDisplay() {
  if (refreshing_ || shut_down_ || !state_) return false;
  refreshing_ = true;
  display_.ch10_label = TitleOrNotAssigned(state_->Ch10FileName);
  display_.project_label = TitleOrNotAssigned(state_->ProjectFileName);
  for (std::size_t i = 0; i < kDebugItems.size(); ++i) {
    display_.debug_checks[i] = state_->debug.*(kDebugItems[i].flag);
  }
  std::error_code error;
  const bool exists =
      !state_->Ch10FileName.empty() && fs::is_regular_file(state_->Ch10FileName, error);
  display_.select_file_visible = !exists;
  display_.convert_visible = exists;
  refreshing_ = false;
  return true;
}

std::vector<MenuItemSpec> MainWindow::DebugMenu() {
  std::vector<MenuItemSpec> items;
  for (std::size_t i = 0; i < kDebugItems.size(); ++i) {
    MenuItemSpec item;
    item.name = kDebugItems[i].name;
    item.caption = kDebugItems[i].caption;
    item.command = 0;
    item.tag = static_cast<int>(i);
    items.push_back(item);
    if (i == 0) {
      MenuItemSpec separator = MenuSeparator();
      separator.name = "N1";
      items.push_back(separator);
    }
  }
  return items;
}

bool MainWindow::MenuFirstPacketClick(std::string_view sender_name) {
  if (!state_) return false;
  for (const DebugItem& item : kDebugItems) {
    if (item.name == sender_name) {
      bool& flag = state_->debug.*(item.flag);
      flag = !flag;
      RefreshDisplay();
      return true;
    }
  }
  return false;
}

LoadOutcome MainWindow::MenuFileLoadClick(const LoadDialogs& dialogs) {
  return Load(dialogs, {});
}

LoadOutcome MainWindow::LoadFile(const std::string& path, const LoadDialogs& dialogs) {
  return Load(dialogs, path);
}

LoadOutcome MainWindow::Load(const LoadDialogs& dialogs, const std::string& path) {
  if (!state_) return LoadOutcome::Cancelled;
  LoadDialogs with_refresh = dialogs;
  with_refresh.after_reset = [this, &dialogs] {
    RefreshDisplay();
    if (dialogs.after_reset) dialogs.after_reset();
  };
  const LoadOutcome outcome = path.empty() ? LoadRecording(*state_, with_refresh)
                                           : LoadRecordingFile(*state_, path, with_refresh);
  RefreshDisplay();
  return outcome;
}

bool MainWindow::ButtonConvertClick(const std::function<void(RunState&)>& run) {
  const SetupFilesReport report = PrepareConversion(*state_);
  const bool run_it = report.project_chosen;
  if (run_it && run) run(*state_);
  RefreshDisplay();
  return run_it;
}

bool MainWindow::MenuErrorLogClick() {
  return viewer_.Show(LogPath());
}

std::string MainWindow::LogPath() const {
  std::string path = log_ ? log_->path() : std::string();
  if (path.empty()) path = LogPathIn(start_directory_);
  return path;
}

std::string MainWindow::LogLocationText() const {
  return "Log: " + LogPath();
}

MainWindow::AboutArguments MainWindow::AboutBoxArguments() const {
  return {kProgramName, kProgramVersion, kProgramName, start_directory_, ""};
}

void MainWindow::ShutDown(int window_left, int window_top) {
  if (shut_down_ || !state_) return;
  shut_down_ = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  viewer_.Terminate();
  state_->options.ScreenX = window_left;
  state_->options.ScreenY = window_top;
  op_.Report(WriteProgramOptions(options_path_, state_->options).notes);
  state_.reset();
  log_->End();
  lock_.Release();
}

void MainWindow::EndAbnormally() {
  // Only one pass: a failure inside the shut-down must not loop back here.
  if (!ending_abnormally_) {
    ending_abnormally_ = true;
    op_.BeepError();
    op_.Error("Abnormal Program Termination", 5000);
    ShutDown();
  }
  // The shut-down closed the log; the signal handler finds no log to write to.
  std::abort();
}

bool RaiseProcessPriority() {
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, 0);
  if (current == -1 && errno != 0) return false;
  return ::setpriority(PRIO_PROCESS, 0, current - 5) == 0;
}

}  // namespace tessel
