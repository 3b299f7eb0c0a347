// Tests of the main window without a screen: start-up order and options, the single
// instance, the display, the Debug Logging menu, Load's effect on the display, the log
// viewer and the about box, shut-down and the abnormal-termination handlers.
#include "dialogs/main_window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/app_fixture.h"
#include "common/log_session.h"
#include "common/test_files.h"
#include "dialogs/about_box.h"
#include "dialogs/fake_process_starter.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/ui.h"

namespace tessel::test {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : current_(dir.path()) {}
  ~MainWindowTest() override { window.reset(); }

  static MainWindow::Hooks QuietHooks(bool priority_raised) {
    MainWindow::Hooks hooks;
    hooks.raise_priority = [priority_raised] { return priority_raised; };
    return hooks;
  }
  MainWindow& Start(bool priority_raised = true) {
    window = std::make_unique<MainWindow>(starter, "/nonexistent/bin", &ui, &speaker,
                                          QuietHooks(priority_raised));
    EXPECT_TRUE(window->FormCreate());
    return *window;
  }
  std::vector<LogLine> Log() const { return SplitLogText(ReadTextFile(dir.File("Tessel.Log"))); }
  bool Logged(const std::string& code, const std::string& message) const {
    for (const LogLine& line : Log()) {
      if (line.code == code && line.message == message) return true;
    }
    return false;
  }

  TempDir dir;
  ScopedCurrentDirectory current_;
  ScriptedUserInterface ui;
  RecordingSpeaker speaker;
  FakeStarter starter;
  std::unique_ptr<MainWindow> window;

 private:
};

TEST_F(MainWindowTest, StartUpLogsInOrderReadsTheOptionsAndShowsNoRecording) {
  WriteTextFile(dir.File("Tessel.Cfg"), "[Program Options]\r\nScreenX=111\r\nScreenY=222\r\n");
  MainWindow& w = Start(false);
  const std::vector<LogLine> lines = Log();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[0].message, "------------------PROGRAM START--------------------");
  EXPECT_EQ(lines[1].message, "Program Version 1.10");
  EXPECT_EQ(lines[2].code, "000001");
  EXPECT_EQ(lines[2].message, "COULD NOT SET PRIORITY OF APPLICATION TO HIGH");
  EXPECT_EQ(w.window_left(), 111);
  EXPECT_EQ(w.window_top(), 222);
  EXPECT_EQ(w.options_path(), dir.File("Tessel.Cfg"));
  EXPECT_EQ(MainWindow::Caption(), "Chapter 10 To DRUX File Converter  Ver 1.10");

  const MainWindowDisplay& d = w.display();
  EXPECT_EQ(d.ch10_label, "NOT ASSIGNED");
  EXPECT_EQ(d.project_label, "NOT ASSIGNED");
  EXPECT_TRUE(d.select_file_visible);
  EXPECT_FALSE(d.convert_visible);
  for (bool check : d.debug_checks) EXPECT_FALSE(check);
  EXPECT_EQ(w.state().config().NumStreams, 0);
}

TEST_F(MainWindowTest, APermittedPriorityRaiseIsLoggedWithCodeZero) {
  Start(true);
  EXPECT_TRUE(Logged("000000", "SETTING PRIORITY OF APPLICATION TO HIGH"));
}

TEST_F(MainWindowTest, ASecondCopyShowsRunFailAndLeavesTheFirstCopysLogAlone) {
  Start();
  const std::string before = ReadTextFile(dir.File("Tessel.Log"));
  MainWindow second(starter, "", &ui, &speaker, QuietHooks(true));
  EXPECT_FALSE(second.FormCreate());
  EXPECT_FALSE(second.started());
  ASSERT_EQ(ui.boxes.size(), 1U);
  EXPECT_EQ(ui.boxes[0].caption, "RUN FAIL");
  EXPECT_EQ(ui.boxes[0].text.substr(0, ui.boxes[0].text.find('\n')),
            "ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!");
  // The line below says which directory the first copy holds.
  EXPECT_NE(
      ui.boxes[0].text.find(" in " + std::filesystem::current_path().string() + " (lock file "),
      std::string::npos)
      << ui.boxes[0].text;
  EXPECT_EQ(ui.boxes[0].icon, BoxIcon::None);
  EXPECT_EQ(ReadTextFile(dir.File("Tessel.Log")), before);

  // Once the first copy has gone, a new one starts.
  window.reset();
  MainWindow third(starter, "", &ui, &speaker, QuietHooks(true));
  EXPECT_TRUE(third.FormCreate());
}

TEST_F(MainWindowTest, EachDebugItemTogglesOnlyItsOwnSwitchAndCheckMark) {
  MainWindow& w = Start();
  const std::vector<MenuItemSpec> menu = MainWindow::DebugMenu();
  ASSERT_EQ(menu.size(), 7U);
  EXPECT_EQ(menu[0].caption, "First Packet");
  EXPECT_TRUE(menu[1].separator);
  EXPECT_EQ(menu[6].name, "MenuPacketTrailer");

  for (std::size_t i = 0; i < MainWindow::kDebugItems.size(); ++i) {
    const std::string name(MainWindow::kDebugItems[i].name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(w.MenuFirstPacketClick(name));
    for (std::size_t j = 0; j < MainWindow::kDebugItems.size(); ++j) {
      EXPECT_EQ(w.display().debug_checks[j], i == j);
      EXPECT_EQ(w.state().debug.*(MainWindow::kDebugItems[j].flag), i == j);
    }
    ASSERT_TRUE(w.MenuFirstPacketClick(name));
    EXPECT_FALSE(w.display().debug_checks[i]);
    EXPECT_FALSE(w.state().debug.*(MainWindow::kDebugItems[i].flag));
  }
  EXPECT_FALSE(w.MenuFirstPacketClick("N1"));
}

TEST_F(MainWindowTest, ConvertShowsOnlyWhileTheRecordingExists) {
  MainWindow& w = Start();
  const std::string path = dir.File("flight7.c10");
  WriteWholeFile(path, TmatsRecording(kRecorderTmats));
  w.state().Ch10FileName = path;
  w.state().ProjectFileName = "flight7";
  ASSERT_TRUE(w.RefreshDisplay());
  EXPECT_EQ(w.display().ch10_label, "flight7");
  EXPECT_EQ(w.display().project_label, "flight7");
  EXPECT_TRUE(w.display().convert_visible);
  EXPECT_FALSE(w.display().select_file_visible);

  std::filesystem::remove(path);
  w.RefreshDisplay();
  EXPECT_FALSE(w.display().convert_visible);
  EXPECT_TRUE(w.display().select_file_visible);
}

TEST_F(MainWindowTest, CancellingLoadAfterARecordingUnloadsIt) {
  MainWindow& w = Start();
  const std::string path = dir.File("flight7.c10");
  WriteWholeFile(path, TmatsRecording(kRecorderTmats));
  ui.file_answers = {path};
  ui.prompt_answers = {"2"};
  int resets_seen = 0;
  LoadDialogs dialogs;
  dialogs.after_reset = [&] {
    ++resets_seen;
    // The display is refreshed before the file dialog opens.
    EXPECT_EQ(w.display().ch10_label, "NOT ASSIGNED");
  };
  dialogs.chooser = [](StreamChooser& chooser) {
    chooser.RecorderDataTypeClick(0);
    chooser.Accept();
  };
  EXPECT_EQ(w.MenuFileLoadClick(dialogs), LoadOutcome::Loaded);
  EXPECT_EQ(w.display().ch10_label, "flight7");
  EXPECT_TRUE(w.display().convert_visible);

  ui.file_answers = {ScriptedUserInterface::kCancel};
  EXPECT_EQ(w.MenuFileLoadClick(dialogs), LoadOutcome::Cancelled);
  EXPECT_EQ(resets_seen, 2);
  EXPECT_EQ(w.display().ch10_label, "NOT ASSIGNED");
  EXPECT_FALSE(w.display().convert_visible);
  // The cancelled dialog suggested the recording loaded before.
  EXPECT_EQ(ui.file_requests.back().suggested_name, "flight7");
}

// A recording named at start: no file dialog; a name that is no file is one error box.
TEST_F(MainWindowTest, ARecordingNamedAtStartIsLoadedWithoutTheFileDialog) {
  MainWindow& w = Start();
  const std::string path = dir.File("flight7.c10");
  WriteWholeFile(path, TmatsRecording(kRecorderTmats));
  ui.prompt_answers = {"2"};
  LoadDialogs dialogs;
  int choosers = 0;
  dialogs.chooser = [&choosers](StreamChooser& chooser) {
    ++choosers;
    chooser.RecorderDataTypeClick(0);
  };
  EXPECT_EQ(w.LoadFile(path, dialogs), LoadOutcome::Loaded);
  EXPECT_TRUE(ui.file_requests.empty());
  EXPECT_EQ(choosers, 1);
  EXPECT_EQ(w.display().ch10_label, "flight7");
  EXPECT_TRUE(w.display().convert_visible);
  EXPECT_EQ(w.state().options.OrigFileDir, dir.path().string());

  for (const std::string& bad : {dir.File("missing.c10"), dir.path().string()}) {
    ui.boxes.clear();
    EXPECT_EQ(w.LoadFile(bad, dialogs), LoadOutcome::Cancelled) << bad;
    ASSERT_EQ(ui.boxes.size(), 1u) << bad;
    EXPECT_EQ(ui.boxes[0].caption, "ERROR");
    EXPECT_EQ(ui.boxes[0].text.rfind("CANNOT LOAD " + bad + ": ", 0), 0u) << ui.boxes[0].text;
    // The recording loaded before is forgotten, as a cancelled File > Load does.
    EXPECT_EQ(w.display().ch10_label, "NOT ASSIGNED");
    EXPECT_FALSE(w.display().convert_visible);
  }
  EXPECT_EQ(choosers, 1);
}

// After a start from the desktop the options and the log live in the state directory;
// the file dialogs start where the program was started, unless the options say otherwise.
TEST_F(MainWindowTest, TheFileDialogsStartInTheFilesDirectoryAfterAMovedStart) {
  const std::string home = dir.File("home");
  std::filesystem::create_directories(home);
  window =
      std::make_unique<MainWindow>(starter, "/nonexistent/bin", &ui, &speaker, QuietHooks(true));
  window->set_files_directory(home);
  ASSERT_TRUE(window->FormCreate());
  const ch10progoptionstruct& options = window->state().options;
  EXPECT_EQ(options.OrigFileDir, home);
  EXPECT_EQ(options.ConvertedFileDir, home);
  EXPECT_EQ(options.PDbaseDir, home);
  EXPECT_EQ(options.DDbaseDir, home);
  EXPECT_EQ(window->LogLocationText(), "Log: " + dir.File("Tessel.Log"));
  window.reset();

  // Directories the options file names win.
  const std::string flights = dir.File("flights");
  std::filesystem::create_directories(flights);
  WriteTextFile(dir.File("Tessel.Cfg"), "[Program Options]\r\nOrigFileDir=" + flights + "\r\n");
  window =
      std::make_unique<MainWindow>(starter, "/nonexistent/bin", &ui, &speaker, QuietHooks(true));
  window->set_files_directory(home);
  ASSERT_TRUE(window->FormCreate());
  EXPECT_EQ(window->state().options.OrigFileDir, flights);
  EXPECT_EQ(window->state().options.ConvertedFileDir, home);
}

TEST_F(MainWindowTest, ConvertRunsTheConversionOnlyWhenAProjectWasChosen) {
  MainWindow& w = Start();
  int runs = 0;
  ui.file_answers = {ScriptedUserInterface::kCancel, dir.File("plan.prj")};
  EXPECT_FALSE(w.ButtonConvertClick([&](RunState&) { ++runs; }));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(w.ButtonConvertClick([&](RunState& s) {
    ++runs;
    EXPECT_EQ(s.ProjectTitle, "PLAN");
  }));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(w.display().project_label, "PLAN");
}

TEST_F(MainWindowTest, ShutDownSavesThePositionEndsTheViewerAndClosesTheLog) {
  MainWindow& w = Start();
  ASSERT_TRUE(w.MenuErrorLogClick());
  ASSERT_TRUE(w.viewer_running());
  w.ShutDown(7, 9);
  EXPECT_EQ(starter.terminated, 1);
  EXPECT_FALSE(w.started());
  EXPECT_FALSE(w.op().log()->open());
  const std::string options = ReadTextFile(dir.File("Tessel.Cfg"));
  EXPECT_NE(options.find("ScreenX=7\r\n"), std::string::npos) << options;
  EXPECT_NE(options.find("ScreenY=9\r\n"), std::string::npos) << options;
  EXPECT_EQ(Log().back().message, "------------------PROGRAM END--------------------");
  // Nothing refreshes once shutting down, and a second shut-down does nothing.
  EXPECT_FALSE(w.RefreshDisplay());
  w.ShutDown(1, 1);
  EXPECT_EQ(starter.terminated, 1);
}

// Where the viewer is looked for and what each failure logs.
TEST_F(MainWindowTest, TheLogViewerIsLookedForBesideTheProgramThenOnThePath) {
  struct Case {
    std::vector<std::string> missing;
    bool started;
    std::vector<std::string> lines;
  };
  const std::string beside = "/nonexistent/bin/tessel-logview";
  const std::string on_path = FindLogViewer("").on_path;
  const std::vector<Case> cases = {
      {{}, true, {}},
      {{beside},
       true,
       {"Could Not Find " + beside + ".  Looking in Debug Directory.  BUILD ERROR FOR INSTALL."}},
      {{beside, on_path},
       false,
       {"Could Not Find " + beside + ".  Looking in Debug Directory.  BUILD ERROR FOR INSTALL.",
        "Could Not Find Debug  " + on_path + ".  Cannot View Log Files"}},
  };
  MainWindow& w = Start();
  for (const Case& c : cases) {
    starter.missing = c.missing;
    const std::size_t before = Log().size();
    speaker.tones.clear();
    EXPECT_EQ(w.MenuErrorLogClick(), c.started);
    EXPECT_EQ(starter.starts.back().second, dir.File("Tessel.Log"));
    std::vector<std::string> logged;
    const std::vector<LogLine> lines = Log();
    for (std::size_t i = before; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].code, "000001");
      logged.push_back(lines[i].message);
    }
    EXPECT_EQ(logged, c.lines);
    EXPECT_EQ(speaker.tones.empty(), c.lines.empty());
    EXPECT_TRUE(ui.boxes.empty());
  }
  // Each start ended the viewer started before it (the first two started one).
  EXPECT_EQ(starter.terminated, 2);
  EXPECT_EQ(starter.starts.front().first, beside);
}

TEST_F(MainWindowTest, TheAboutBoxShowsItsTextsAndEndsItsOwnViewerWhenClosed) {
  MainWindow& w = Start();
  const MainWindow::AboutArguments a = w.AboutBoxArguments();
  EXPECT_EQ(a.product, "Tessel");
  EXPECT_EQ(a.log_directory, dir.path().string());
  AboutBox box(starter, w.op(), "/nonexistent/bin", a.product, a.version, a.program,
               a.log_directory, a.comments);
  EXPECT_EQ(box.ProductText(), "Tessel");
  EXPECT_EQ(box.VersionText(), "Version 1.10");
  EXPECT_EQ(box.LocationText(), "Options, log and lock: " + dir.path().string());
  EXPECT_NE(AboutBox::kIdentificationLines[0].find("MIT licence"), std::string::npos);
  EXPECT_FALSE(box.CommentsVisible());
  EXPECT_TRUE(box.ViewLogsClick());
  EXPECT_EQ(starter.starts.back().second, dir.File("Tessel.Log"));
  EXPECT_TRUE(box.ViewLogsClick());
  EXPECT_EQ(starter.terminated, 1);
  box.Closed();
  EXPECT_EQ(starter.terminated, 2);
  EXPECT_FALSE(box.viewer_running());

  AboutBox commented(starter, w.op(), "", "Tessel", "1.10", "Tessel", "", "beta");
  EXPECT_TRUE(commented.CommentsVisible());
  EXPECT_EQ(commented.CommentsText(), "Comments : beta");
}

// The ends of the process; each case runs in a forked child (sharing the fixture's
// directory) and the parent reads the files the child left.
class AbnormalTerminationTest : public MainWindowTest {};

TEST_F(AbnormalTerminationTest, AnEscapedExceptionSavesTheOptionsAndClosesTheLog) {
  EXPECT_DEATH(
      {
        MainWindow w(starter, "", &ui, &speaker, QuietHooks(true));
        w.FormCreate();
        w.EndAbnormally();
      },
      "");
  const std::vector<LogLine> lines = Log();
  bool found = false;
  for (const LogLine& line : lines) {
    found = found || (line.code == "005000" && line.message == "Abnormal Program Termination");
  }
  EXPECT_TRUE(found);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message, "------------------PROGRAM END--------------------");
  EXPECT_NE(ReadTextFile(dir.File("Tessel.Cfg")).find("ScreenX="), std::string::npos);
}

// A fatal signal, and std::terminate (which aborts), leave one fixed line in the log.
TEST_F(AbnormalTerminationTest, AFatalSignalLeavesOneLineInTheOpenLog) {
  for (const int signal_number : {SIGSEGV, SIGABRT}) {
    EXPECT_DEATH(
        {
          MainWindow::Hooks hooks = QuietHooks(true);
          hooks.install_termination = InstallFatalSignalHandlers;
          MainWindow w(starter, "", &ui, &speaker, hooks);
          w.FormCreate();
          if (signal_number == SIGABRT) std::terminate();
          std::raise(signal_number);
        },
        "");
    const std::vector<LogLine> lines = Log();
    ASSERT_FALSE(lines.empty());
    // The handler cannot read the clock safely: its line has a code and no time.
    EXPECT_EQ(lines.back().message, "005001  FATAL SIGNAL - Abnormal Program Termination")
        << signal_number;
  }
}

}  // namespace
}  // namespace tessel::test
