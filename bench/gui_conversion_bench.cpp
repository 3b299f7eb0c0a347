// What the conversion dialog costs: the same recording converted by the toolkit-free
// run alone (as tessel-cli runs it) and inside the Qt conversion dialog, which rewrites
// its grids and lets Qt handle events every 200 packets. Runs offscreen; prints both
// times (best of N) and the dialog's overhead in percent.
//
//   gui_conversion_bench RECORDING [--runs N] [--out DIR]
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/convert_request.h"
#include "conversion_view.h"
#include "run/conversion_run.h"
#include "run/run_state.h"
#include "support/operator.h"

namespace {

namespace fs = std::filesystem;

// Sets the run state up for every channel of the recording, writing the setup files
// for `project`.
bool SetUp(tessel::RunState& state, const std::string& recording, const std::string& project) {
  tessel::ConvertRequest request;
  request.recording = recording;
  request.project = project;
  return tessel::SetUpConversion(state, request).ok();
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunAlone(tessel::Operator& op, const std::string& recording, const fs::path& out) {
  tessel::RunState state(op);
  if (!SetUp(state, recording, (out / "alone.prj").string())) return -1.0;
  const auto start = std::chrono::steady_clock::now();
  {
    const auto run = tessel::ConversionRun::Open(state);
    run->Run();
    run->Finish();
  }
  return Seconds(start);
}

double RunInDialog(tessel::Operator& op, const std::string& recording, const fs::path& out) {
  tessel::RunState state(op);
  if (!SetUp(state, recording, (out / "dialog.prj").string())) return -1.0;
  const auto start = std::chrono::steady_clock::now();
  {
    tessel::gui::TFileProcessorDlg dialog(tessel::ConversionRun::Open(state));
    dialog.show();
    while (!dialog.finished_running()) QApplication::processEvents();
    dialog.Finish();
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_conversion_bench RECORDING [--runs N] [--out DIR]\n");
    return 2;
  }
  const std::string recording = argv[1];
  int runs = 3;
  // Archives go to memory where there is a tmpfs: with two runs writing a gigabyte
  // each, the disk's write-back would decide the times instead of the dialog.
  fs::path out = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                 "tessel-gui-bench";
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--out") out = argv[i + 1];
  }
  fs::create_directories(out);
  tessel::Log log("bench", "Tessel.Log");
  tessel::Operator op(&log, nullptr, nullptr);
  double alone = 1e300;
  double dialog = 1e300;
  for (int r = 0; r < runs; ++r) {
    alone = std::min(alone, RunAlone(op, recording, out));
    dialog = std::min(dialog, RunInDialog(op, recording, out));
  }
  log.End();
  fs::remove_all(out);
  std::printf("%-22s %10s %10s %10s\n", "recording", "alone s", "dialog s", "overhead");
  std::printf("%-22s %10.3f %10.3f %9.1f%%\n", fs::path(recording).filename().c_str(), alone,
              dialog, (dialog / alone - 1.0) * 100.0);
  return 0;
}
