// The desktop application driven through its real widgets on the offscreen platform:
// the whole road from Load to the end of a conversion compared with tessel-cli convert,
// Abort during a run, Cancel and the close box in the chooser, and the debug menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/convert_request.h"
#include "ch10/synthetic.h"
#include "common/log_session.h"
#include "common/test_files.h"
#include "conversion_view.h"
#include "dialogs/main_window.h"
#include "dialogs/stream_chooser.h"
#include "main_window_view.h"
#include "modal.h"
#include "pcm/archive_reader.h"
#include "qt_ui.h"
#include "run/run_state.h"
#include "stream_chooser_view.h"
#include "stream_setup_view.h"
#include "support/clock.h"
#include "support/operator.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Starts nothing: the tests do not open log viewers.
class NoProcesses final : public ProcessStarter {
 public:
  std::unique_ptr<StartedProcess> Start(const std::string&, const std::string&) override {
    return nullptr;
  }
};

// Every file of a directory, by name.
std::map<std::string, std::vector<std::uint8_t>> FilesIn(const fs::path& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    }
  }
  return files;
}

template <typename T>
T& Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
  return *child;
}

// Triggers the menu item `name` of `menu` (searched through its sub-menus).
void Trigger(QMenu& menu, const char* name) {
  Child<QAction>(menu, name).trigger();
}

// Clicks the row of a grid as a person would.
void ClickRow(QTableWidget& grid, int row) {
  const QRect cell = grid.visualRect(grid.model()->index(row, 0));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
}

class GuiTest : public ::testing::Test {
 protected:
  GuiTest() : current_(dir.path()) {}
  ~GuiTest() override { DisarmAll(); }

  // The screen's user interface and the speaker, with the session's log.
  Operator OperatorFor(LogSession& log) { return Operator(&log.log(), &ui, &speaker); }

  // A synthetic recording with PCM streams on channels 2 and 3.
  std::string WriteRecording(double seconds, int streams = 2) {
    SynthOptions options;
    options.duration_seconds = seconds;
    options.pcm.assign(static_cast<std::size_t>(streams), SynthPcmStream{});
    for (SynthPcmStream& stream : options.pcm) {
      stream.bit_rate = 400'000;
      stream.words_per_frame = 64;
    }
    fs::create_directories(dir.path() / "rec");
    const std::string path = (dir.path() / "rec" / "flight.c10").string();
    const SynthResult result = WriteSyntheticRecording(options, path);
    EXPECT_TRUE(result.ok) << result.error;
    return path;
  }

  TempDir dir;
  ScopedCurrentDirectory current_;
  gui::QtUserInterface ui;
  RecordingSpeaker speaker;
  NoProcesses starter;
};

// Load (file dialog), the chooser (two streams and their channel IDs through the menu
// and the prompts), the setup dialog (Frames Per Interrupt and G Mode of stream 2), Convert
// (project file dialog) and the whole run: the files on disk equal what tessel-cli
// convert writes for the same choices.
TEST_F(GuiTest, TheWholeRoadWritesWhatTheCommandLineWrites) {
  const std::string recording = WriteRecording(3.0);
  const fs::path project_dir = dir.path() / "project";
  fs::create_directories(project_dir);
  const std::string project = (project_dir / "plan.prj").string();

  int status = -1;
  const std::string cli_output =
      RunCli("convert " + recording + " --project " + project +
                 " --channel 2 --channel 3 --set 2:frames-per-interrupt=5 --set 2:gmode=YES",
             status);
  ASSERT_EQ(status, 0) << cli_output;
  // The command line's log beside the project is its own (the screen keeps Tessel.Log).
  ASSERT_TRUE(fs::remove(project_dir / "PLAN.log"));
  const auto expected = FilesIn(project_dir);
  ASSERT_GE(expected.size(), 9U);  // 2 archives, 2 x (PDB, PBIN, B72), project, device config
  for (const auto& [name, bytes] : expected) fs::remove(project_dir / name);

  MainWindow::Hooks hooks;
  hooks.raise_priority = [] { return false; };
  MainWindow window(starter, "", &ui, &speaker, hooks);
  ASSERT_TRUE(window.FormCreate());
  gui::TTesselMainForm form(window, starter, "");
  form.show();
  Screenshot(form, "main-window-empty");
  EXPECT_FALSE(form.ButtonConvert().isVisible());

  bool chooser_seen = false;
  bool setup_seen = false;
  AnswerFileDialog(recording);
  WhenModal<gui::TStreamChooserDlg>([&](gui::TStreamChooserDlg& chooser) {
    chooser_seen = true;
    AnswerPrompt("2");
    Trigger(chooser.PopupMenuStreams(), "MenuNumberofTMStreams");
    QTableWidget& grid = chooser.GridStreamSelect();
    for (int row = 0; row < 2; ++row) {
      ClickRow(grid, row);
      AnswerPrompt(std::to_string(row + 2));
      Trigger(chooser.PopupMenuStreams(), "SubMenuRecDataType0");
    }
    EXPECT_EQ(Child<QLabel>(chooser, "LabelNumStreams").text(), "2");
    EXPECT_EQ(grid.item(0, 1)->text(), "PCM INPUT");
    EXPECT_EQ(grid.item(1, 2)->text(), "3");
    EXPECT_EQ(grid.item(2, 2)->text(), "----");
    EXPECT_GT(Child<QTableWidget>(chooser, "GridRecorderInfo").rowCount(), 2);
    Screenshot(chooser, "stream-chooser");

    WhenModal<gui::TStreamSetupDlg>([&](gui::TStreamSetupDlg& setup) {
      setup_seen = true;
      QTabWidget& tabs = setup.PageControlPcmInfo();
      EXPECT_EQ(tabs.count(), 2);
      EXPECT_EQ(tabs.tabText(1), "Stream 2");
      tabs.setCurrentIndex(1);
      gui::TPcmStreamInfoMmiForm* page = setup.PageView(1);
      ASSERT_NE(page, nullptr);
      AnswerPrompt("5");
      Trigger(page->PopupMenuDecomSetup(), "MenuFramesPerInterrupt");
      EXPECT_EQ(Child<QLabel>(*page, "LabelDdbaseFpi").text().trimmed(), "5");
      EXPECT_EQ(Child<QLabel>(*page, "LabelPdbaseFpi").text().trimmed(), "5");
      QCheckBox& gmode = Child<QCheckBox>(*page, "CheckBoxSkipFsp");
      gmode.click();
      EXPECT_TRUE(gmode.isChecked());
      EXPECT_TRUE(page->page().GModeChecked());
      Screenshot(setup, "stream-setup");
      Child<QPushButton>(setup, "OKBtn").click();
    });
    Child<QPushButton>(chooser, "OKBtn").click();
  });
  form.MenuFileLoad().trigger();
  ASSERT_TRUE(chooser_seen);
  ASSERT_TRUE(setup_seen);
  ASSERT_FALSE(AnyTimedOut());
  EXPECT_EQ(window.state().config().NumStreams, 2);
  EXPECT_EQ(Child<QLabel>(form, "LabelCh10Filename").text(), "flight");
  ASSERT_TRUE(form.ButtonConvert().isVisible());
  Screenshot(form, "main-window-loaded");

  bool conversion_seen = false;
  AnswerFileDialog(project);
  WhenModal<gui::TFileProcessorDlg>([&](gui::TFileProcessorDlg& conversion) {
    conversion_seen = true;
    WhenReady(
        "the end of the run", [&conversion] { return conversion.finished_running(); },
        [&conversion] {
          EXPECT_FALSE(Child<QPushButton>(conversion, "ButtonAbort").isVisible());
          EXPECT_EQ(Child<QScrollBar>(conversion, "ScrollBarPctProcessed").value(), 100);
          EXPECT_TRUE(Child<QLabel>(conversion, "LabelProcessedBitrate")
                          .text()
                          .startsWith("Converted File @"));
          EXPECT_TRUE(conversion.windowTitle().startsWith("PROCESSING CH10 File -> flight"));
          Screenshot(conversion, "conversion-done");
          Child<QPushButton>(conversion, "ButtonAccept").click();
        });
  });
  form.ButtonConvert().click();
  ASSERT_TRUE(conversion_seen);
  ASSERT_FALSE(AnyTimedOut());
  EXPECT_EQ(Child<QLabel>(form, "LabelProjectName").text(), "PLAN");

  const auto written = FilesIn(project_dir);
  std::vector<std::string> expected_names;
  std::vector<std::string> written_names;
  for (const auto& entry : expected) expected_names.push_back(entry.first);
  for (const auto& entry : written) written_names.push_back(entry.first);
  ASSERT_EQ(written_names, expected_names);
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(written.at(name) == bytes) << name << " differs from tessel-cli's";
  }
  ArkReader archive;
  ASSERT_TRUE(archive.Open((project_dir / "PLAN_STREAM_2.ARK").string())) << archive.error();
  EXPECT_GT(archive.record_count(), 0);
}

// Abort seen at a refresh stops the run; the archives are finished whole.
TEST_F(GuiTest, AbortDuringARunLeavesFinishedArchives) {
  const std::string recording = WriteRecording(20.0, 1);
  LogSession log;
  Operator op = OperatorFor(log);
  auto state = std::make_unique<RunState>(op);
  ConvertRequest request;
  request.recording = recording;
  request.project = log.dir().File("abort.prj");
  request.channels = {{2, false}};
  ASSERT_TRUE(SetUpConversion(*state, request).ok());

  gui::TFileProcessorDlg conversion(ConversionRun::Open(*state));
  bool aborted_seen = false;
  std::int64_t clicked_at = 0;
  // Both checks run at every pass of the event loop, so they see the first refreshes
  // (every 200 packets is when the dialog handles events) whatever the machine's speed.
  WhenModal<gui::TFileProcessorDlg>(
      [&](gui::TFileProcessorDlg& shown) {
        WhenReady(
            "the first refresh", [&shown] { return shown.run().display().packets > 0; },
            [&] {
              clicked_at = shown.run().display().packets;
              Child<QPushButton>(shown, "ButtonAbort").click();
              WhenReady(
                  "the end of the run", [&shown] { return shown.finished_running(); },
                  [&] {
                    aborted_seen = true;
                    EXPECT_FALSE(Child<QPushButton>(shown, "ButtonAbort").isVisible());
                    Child<QPushButton>(shown, "ButtonAccept").click();
                  });
            },
            30000, 0);
      },
      30000, 0);
  conversion.exec();
  conversion.Finish();
  ASSERT_TRUE(aborted_seen);
  const ConversionSummary& summary = conversion.run().summary();
  EXPECT_TRUE(summary.aborted);
  ASSERT_EQ(summary.streams.size(), 1U);
  EXPECT_TRUE(summary.streams[0].archive_ok) << summary.streams[0].error;
  // The loop checks the flag before every packet: it stopped right after the click,
  // long before the end of the file.
  EXPECT_GT(clicked_at, 0);
  EXPECT_LE(clicked_at, 2 * kRefreshPackets);
  EXPECT_LE(summary.packets, clicked_at + kRefreshPackets);

  ArkReader archive;
  ASSERT_TRUE(archive.Open(summary.streams[0].archive)) << archive.error();
  EXPECT_EQ(archive.record_count(), summary.streams[0].records);
  EXPECT_NE(archive.header().stop_year, 0);
}

// Cancel puts the stream table back; the close box keeps the edits (it counts as Accept).
TEST_F(GuiTest, CancelRestoresTheChoosersTableAndTheCloseBoxAccepts) {
  struct Case {
    const char* how;
    bool result;
    std::vector<std::int32_t> channels;
  };
  const Case cases[] = {{"CancelBtn", false, {2}}, {"close box", true, {2, 3}}};
  const std::string recording = WriteRecording(1.0);
  LogSession log;
  Operator op = OperatorFor(log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto state = std::make_unique<RunState>(op);
    state->Ch10FileName = recording;
    state->config().NumStreams = 1;
    state->config().Streams[0].ChannelId = 2;
    const bool result = RunStreamChooser(*state, [&](StreamChooser& chooser) {
      gui::TStreamChooserDlg dialog(chooser);
      WhenModal<gui::TStreamChooserDlg>([&](gui::TStreamChooserDlg& shown) {
        AnswerPrompt("2");
        Trigger(shown.PopupMenuStreams(), "MenuNumberofTMStreams");
        ClickRow(shown.GridStreamSelect(), 1);
        AnswerPrompt("3");
        Trigger(shown.PopupMenuStreams(), "SubMenuRecDataType0");
        EXPECT_EQ(shown.GridStreamSelect().item(1, 2)->text(), "3");
        if (std::string(c.how) == "CancelBtn") {
          Child<QPushButton>(shown, "CancelBtn").click();
        } else {
          shown.close();
        }
      });
      dialog.exec();
    });
    EXPECT_FALSE(AnyTimedOut());
    EXPECT_EQ(result, c.result);
    std::vector<std::int32_t> channels;
    for (int i = 0; i < state->config().NumStreams; ++i) {
      channels.push_back(state->config().Streams[static_cast<std::size_t>(i)].ChannelId);
    }
    EXPECT_EQ(channels, c.channels);
  }
}

// A video stream's page warns once, at its first show; showing its tab again does not.
TEST_F(GuiTest, TheVideoWarningComesOnceWhenTheVideoTabIsFirstShown) {
  SynthOptions options;
  options.duration_seconds = 1.0;
  options.video.push_back(SynthVideoStream{});
  const std::string recording = dir.File("video.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, recording).ok);
  LogSession log;
  ScriptedUserInterface boxes;
  Operator op(&log.log(), &boxes, &speaker);
  auto state = std::make_unique<RunState>(op);
  state->Ch10FileName = recording;
  // Stream 1 PCM on channel 2, stream 2 video on channel 10.
  boxes.prompt_answers = {"2", "2", "10"};
  ASSERT_TRUE(RunStreamChooser(*state, [](StreamChooser& chooser) {
    chooser.NumberOfStreamsClick();
    chooser.SelectCell(1);
    chooser.RecorderDataTypeClick(0);
    chooser.SelectCell(2);
    chooser.RecorderDataTypeClick(4);
  }));
  ASSERT_EQ(state->config().NumStreams, 2);
  auto warnings = [&boxes] {
    int count = 0;
    for (const auto& box : boxes.boxes) {
      if (box.caption == "WARNING" && box.text.rfind("This is a VIDEO type stream.", 0) == 0)
        ++count;
    }
    return count;
  };
  RunStreamSetupDialog(*state, [&](StreamSetupDialog& dialog) {
    gui::TStreamSetupDlg view(dialog);
    WhenModal<gui::TStreamSetupDlg>([&](gui::TStreamSetupDlg& shown) {
      // The PCM page shows first: no warning.
      WhenReady(
          "the first page shown", [&dialog] { return dialog.page(0)->shown_once(); },
          [&] {
            EXPECT_EQ(warnings(), 0);
            shown.PageControlPcmInfo().setCurrentIndex(1);
            EXPECT_EQ(warnings(), 1);
            shown.PageControlPcmInfo().setCurrentIndex(0);
            shown.PageControlPcmInfo().setCurrentIndex(1);
            EXPECT_EQ(warnings(), 1);
            EXPECT_TRUE(shown.PageView(1)
                            ->findChild<QLabel*>("PanelChannelInfo")
                            ->text()
                            .endsWith("VIDEO INPUT"));
            shown.findChild<QPushButton*>("OKBtn")->click();
          });
    });
    view.exec();
  });
  EXPECT_FALSE(AnyTimedOut());
  EXPECT_EQ(warnings(), 1);
}

TEST_F(GuiTest, TheDebugMenuTogglesItsCheckMarks) {
  MainWindow::Hooks hooks;
  hooks.raise_priority = [] { return true; };
  MainWindow window(starter, "", &ui, &speaker, hooks);
  ASSERT_TRUE(window.FormCreate());
  gui::TTesselMainForm form(window, starter, "");
  for (int item = 0; item < 6; ++item) {
    QAction* action = form.DebugItem(item);
    ASSERT_NE(action, nullptr);
    action->trigger();
    for (int other = 0; other < 6; ++other) {
      EXPECT_EQ(form.DebugItem(other)->isChecked(), other == item) << item << " " << other;
      EXPECT_EQ(
          window.state().debug.*(MainWindow::kDebugItems[static_cast<std::size_t>(other)].flag),
          other == item);
    }
    action->trigger();
    EXPECT_FALSE(action->isChecked());
  }
  EXPECT_EQ(form.DebugItem(4)->text(), "Packet Header");
}

}  // namespace
}  // namespace tessel::test
