// File, Load and Convert's preparation.
#include "dialogs/load_convert.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "ch10/recording_check.h"
#include "dialogs/file_dialog.h"
#include "pdbase/pdbase.h"
#include "pdbase/pdbase_ascii.h"
#include "pdbase/pdbase_binary.h"
#include "pdbase/project_file.h"
#include "run/recording_set.h"
#include "setup/ddbase_file.h"
#include "support/files.h"
#include "support/format.h"
#include "support/ini.h"
#include "support/operator.h"

namespace tessel {

namespace {

namespace fs = std::filesystem;

std::string DirectoryOf(const std::string& path) {
  return fs::path(path).parent_path().string();
}

std::string Join(const std::string& directory, const std::string& name) {
  return (fs::path(directory) / name).string();
}

// Records one file; `write` runs only while the directory is usable, and what it has to
// say is logged at once.
template <typename Write>
void WriteOne(Operator& op, SetupFilesReport& report, bool attempt, std::string kind,
              std::string path, Write write) {
  bool written = false;
  if (attempt) {
    const Status status = write();
    op.Report(status.notes);
    written = status.ok();
  }
  report.files.push_back({std::move(kind), std::move(path), written});
}

void WriteStreamFiles(RunState& state, SetupFilesReport& report, bool attempt) {
  streamconfiginfostruct& config = state.config();
  const std::string directory = DirectoryOf(state.ProjectFileName);
  SetConvertedProject(config.Project, state.ProjectFileName, state.Ch10FileName);
  const int count = std::clamp(config.NumStreams, 0, kMaxStreams);
  for (int i = 0; i < count; ++i) {
    pcmsetupinfo& setup = config.PcmSetups[static_cast<std::size_t>(i)];
    pdbaseclass& database = state.streams.pdbase(i);
    const std::string pdbase_path =
        Join(directory, StreamFileTitle(state, i, setup.PdbaseFileName) + ".PDB");
    const std::string ddbase_path =
        Join(directory, StreamFileTitle(state, i, setup.DecomSetupFileName) + ".B72");
    PdbaseFilesWritten pdbase;
    if (attempt) pdbase = WritePdbaseFiles(pdbase_path, database);
    WriteOne(state.op(), report, attempt, "PDbase binary", PbinFileName(pdbase_path),
             [&] { return pdbase.binary; });
    WriteOne(state.op(), report, attempt, "PDbase ASCII", pdbase_path,
             [&] { return pdbase.ascii; });
    WriteOne(state.op(), report, attempt, "DDbase", ddbase_path,
             [&] { return WriteDdbaseFile(ddbase_path, setup); });
    SetConvertedStream(config.Project, i, pdbase_path, ddbase_path);
  }
}

// The device configuration's path for the project; also sets ProjectTitle and
// ProjectDirectory.
std::string DeviceConfigPath(RunState& state) {
  state.ProjectTitle = FileTitle(state.ProjectFileName);
  state.ProjectDirectory = DirectoryOf(state.ProjectFileName);
  return Join(state.ProjectDirectory, kDeviceConfigFileName);
}

}  // namespace

const std::array<std::string_view, 12> kDruxDevicePrograms = {
    "DruxAnalogDecom", "DruxBusMonitor", "DruxSerialDecom", "DruxParallelDecom",
    "DruxArinc429",    "DruxDiscrete",   "DruxVideo",       "DruxAudio",
    "DruxTimeCode",    "DruxEthernet",   "DruxUart",        "DruxSimulator"};

void SetLoadedRecording(RunState& state, const std::string& path) {
  state.Ch10FileName = path;
  state.Ch10Files.clear();
  state.options.OrigFileDir = DirectoryOf(path);
  state.ProjectFileName = FileTitle(path);
}

namespace {

// The recording is forgotten and the stream setups reset before a new one is picked.
void ForgetRecording(RunState& state, const LoadDialogs& dialogs) {
  ResetStreamSetups(state);
  state.Ch10FileName.clear();
  state.Ch10Files.clear();
  // A new recording is converted whole until a window is set for it.
  state.window = TimeWindow{};
  if (dialogs.after_reset) dialogs.after_reset();
}

LoadOutcome ChooseAndSetUp(RunState& state, const std::string& chosen, const LoadDialogs& dialogs,
                           const std::vector<std::string>& more = {}) {
  const std::string refused = CheckChapter10Recording(chosen);
  if (!refused.empty()) {
    state.op().Error(refused, 255, true);
    return LoadOutcome::Refused;
  }
  std::vector<std::string> files{chosen};
  files.insert(files.end(), more.begin(), more.end());
  // Several files: one recording, converted in the order given.
  const RecordingSetCheck set = CheckRecordingSet(files);
  if (!set.refusal.empty()) {
    state.op().Error(set.refusal, 255, true);
    return LoadOutcome::Refused;
  }
  for (const std::string& warning : set.warnings) state.op().Warning(warning, 255, true);
  SetLoadedRecording(state, chosen);
  if (files.size() > 1) state.Ch10Files = files;
  if (!RunStreamChooser(state, dialogs.chooser)) return LoadOutcome::NoStream;
  // The check's verdict has been shown; the operator may convert in any case.
  RunStreamSetupDialog(state, dialogs.setup);
  return LoadOutcome::Loaded;
}

}  // namespace

LoadOutcome LoadRecording(RunState& state, const LoadDialogs& dialogs) {
  const std::string previous = state.Ch10FileName;
  ForgetRecording(state, dialogs);
  std::vector<std::string> chosen;
  if (!OpenFilesDialog(state.op(), state.options.OrigFileDir, ".CH10;*.C10;", chosen, previous)) {
    return LoadOutcome::Cancelled;
  }
  return ChooseAndSetUp(state, chosen.front(), dialogs,
                        std::vector<std::string>(chosen.begin() + 1, chosen.end()));
}

LoadOutcome LoadRecordingFile(RunState& state, const std::string& path,
                              const LoadDialogs& dialogs) {
  ForgetRecording(state, dialogs);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) {
    const std::string reason = error                      ? error.message()
                               : fs::is_directory(status) ? "it is a directory"
                                                          : "not a regular file";
    state.op().Error("CANNOT LOAD " + path + ": " + reason, 255, true);
    return LoadOutcome::Cancelled;
  }
  return ChooseAndSetUp(state, path, dialogs);
}

bool SetupFilesReport::AllWritten() const {
  return project_chosen &&
         std::all_of(files.begin(), files.end(), [](const WrittenFile& f) { return f.written; });
}

std::vector<std::string> SetupFilesReport::FailedFiles() const {
  std::vector<std::string> failed;
  for (const WrittenFile& file : files) {
    if (!file.written) failed.push_back(file.path);
  }
  return failed;
}

SetupFilesReport PrepareConversion(RunState& state) {
  std::string chosen;
  if (!OpenFileDialog(state.op(), state.options.ConvertedFileDir, "PRJ", chosen,
                      state.ProjectFileName)) {
    return {};
  }
  // One writer per project: another run holding it is named in a box and nothing is
  // written. A directory that does not exist is WriteSetupFiles' to report.
  state.project_lock.Release();
  std::error_code error;
  const fs::path absolute = fs::absolute(chosen, error);
  if (!error && DirectoryExists(absolute.parent_path().string()) &&
      !state.project_lock.Acquire(ProjectFilePathFor(absolute.string()),
                                  "process " + std::to_string(::getpid()) + " (Tessel) converting " +
                                      state.Ch10FileName)) {
    state.op().Error(state.project_lock.error(), 255, true);
    return {};
  }
  return WriteSetupFiles(state, chosen);
}

SetupFilesReport WriteSetupFiles(RunState& state, const std::string& chosen_project_path) {
  std::error_code error;
  fs::path chosen = fs::absolute(chosen_project_path, error);
  if (error) chosen = chosen_project_path;
  const std::string directory = chosen.parent_path().string();
  state.options.ConvertedFileDir = directory;
  state.ProjectFileName = ProjectFilePathFor(chosen.string());

  SetupFilesReport report;
  report.project_chosen = true;
  const bool usable = DirectoryExists(directory);
  if (!usable) {
    state.op().Error("CANNOT WRITE THE PROJECT FILES: DIRECTORY DOES NOT EXIST " + directory, 255,
                     true);
  }
  WriteStreamFiles(state, report, usable);
  WriteOne(state.op(), report, usable, "project", state.ProjectFileName,
           [&] { return WriteProjectFile(state.ProjectFileName, state.config().Project); });
  const std::string device_config = DeviceConfigPath(state);
  WriteOne(state.op(), report, usable, "device configuration", device_config,
           [&] { return WriteDeviceConfig(state) ? Status::Ok() : Status::Failed("not written"); });

  const std::vector<std::string> failed = report.FailedFiles();
  if (!failed.empty()) {
    std::string text = "FILES NOT WRITTEN:";
    for (const std::string& path : failed) text += "\r\n" + path;
    state.op().Message(text, static_cast<int>(failed.size()));
  }
  return report;
}

void WriteStreamSetups(RunState& state, SetupFilesReport& report) {
  WriteStreamFiles(state, report, true);
}

std::string StreamFileTitle(const RunState& state, int stream, const std::string& name) {
  if (!name.empty()) {
    // A relative name is taken from the current directory, the start directory the
    // program never leaves.
    std::error_code error;
    if (fs::is_regular_file(name, error)) {
      const std::string title = FileTitle(name);
      // A file whose name is all extension gives no title to name the output after.
      if (!title.empty()) return title;
    }
  }
  return FileTitle(state.ProjectFileName) + "_" + FixedText(2, 0, stream + 1);
}

bool WriteDeviceConfig(RunState& state) {
  const std::string path = DeviceConfigPath(state);
  std::array<bool, kDruxDevicePrograms.size()> enabled{};
  if (state.config().NumStreams > 0) enabled[2] = true;
  // Every project of the directory shares the file: it is written whole in one rename
  // (the last writer wins), and one that does not read as a settings file is replaced.
  IniFileEdit edit(path, IniFileEdit::Start::ExistingOrEmpty);
  for (std::size_t i = 0; i < kDruxDevicePrograms.size(); ++i) {
    edit.SetYesNo("DEVICE ENABLE", FileTitle(std::string(kDruxDevicePrograms[i])), enabled[i]);
  }
  for (std::string_view program : kDruxDevicePrograms) {
    edit.SetYesNo("DEVICE SIMULATE", FileTitle(std::string(program)), false);
  }
  const bool written = edit.Commit();
  if (!written) state.op().Error("FAILED WRITING DEVICE CONFIGURATION FILE " + path, 255, true);
  return written;
}

}  // namespace tessel
