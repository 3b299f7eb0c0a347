// The main window's own commands through its widgets: About with View Logs, View >
// Error Log with the real tessel-logview, and closing the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <memory>
#include <string>
#include <vector>

#include "about_view.h"
#include "ch10/synthetic.h"
#include "common/log_session.h"
#include "common/test_files.h"
#include "dialogs/fake_process_starter.h"
#include "dialogs/main_window.h"
#include "main_window_view.h"
#include "modal.h"
#include "qt_ui.h"
#include "stream_chooser_view.h"
#include "support/clock.h"
#include "support/operator.h"

namespace tessel::test {
namespace {

class GuiWindowTest : public ::testing::Test {
 protected:
  GuiWindowTest() : current_(dir.path()) {}
  ~GuiWindowTest() override { DisarmAll(); }
  static MainWindow::Hooks Quiet() {
    MainWindow::Hooks hooks;
    hooks.raise_priority = [] { return true; };
    return hooks;
  }

  TempDir dir;
  ScopedCurrentDirectory current_;
  gui::QtUserInterface ui;
  RecordingSpeaker speaker;
};

TEST_F(GuiWindowTest, TheAboutBoxShowsItsTextsAndEndsItsLogViewerWhenClosed) {
  FakeStarter starter;
  MainWindow window(starter, "/opt/tessel/bin", &ui, &speaker, Quiet());
  ASSERT_TRUE(window.FormCreate());
  gui::TTesselMainForm form(window, starter, "/opt/tessel/bin");
  bool seen = false;
  WhenModal<gui::TPelBorAboutBoxForm>([&](gui::TPelBorAboutBoxForm& about) {
    seen = true;
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.findChild<QLabel*>("ProductName")->text(), "Tessel");
    EXPECT_EQ(about.findChild<QLabel*>("Version")->text(), "Version 1.10");
    EXPECT_TRUE(about.findChild<QLabel*>("Comments")->isHidden());
    // Where the options, the log and the lock are, and the licence.
    EXPECT_EQ(about.findChild<QLabel*>("Location")->text().toStdString(),
              "Options, log and lock: " + dir.path().string());
    bool licence_named = false;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
      licence_named = licence_named || label->text().contains(QStringLiteral("MIT licence"));
    }
    EXPECT_TRUE(licence_named);
    about.findChild<QPushButton*>("ButtonViewLogs")->click();
    about.findChild<QPushButton*>("ButtonViewLogs")->click();
    EXPECT_EQ(starter.terminated, 1);  // the second click ended the first viewer
    about.findChild<QPushButton*>("OKButton")->click();
  });
  form.About1().trigger();
  ASSERT_TRUE(seen);
  ASSERT_EQ(starter.starts.size(), 2U);
  EXPECT_EQ(starter.starts[0].first, "/opt/tessel/bin/tessel-logview");
  EXPECT_EQ(starter.starts[0].second, dir.File("Tessel.Log"));
  EXPECT_EQ(starter.terminated, 2);
}

// The View menu says where the log is, under Error Log.
TEST_F(GuiWindowTest, TheViewMenuShowsWhereTheLogIs) {
  FakeStarter starter;
  MainWindow window(starter, "/opt/tessel/bin", &ui, &speaker, Quiet());
  ASSERT_TRUE(window.FormCreate());
  gui::TTesselMainForm form(window, starter, "/opt/tessel/bin");
  EXPECT_EQ(form.MenuLogLocation().text().toStdString(), "Log: " + dir.File("Tessel.Log"));
  EXPECT_FALSE(form.MenuLogLocation().isEnabled());
}

// A recording named at start opens the chooser on it without a file dialog.
TEST_F(GuiWindowTest, ARecordingNamedAtStartOpensTheChooserOnIt) {
  FakeStarter starter;
  MainWindow window(starter, "/opt/tessel/bin", &ui, &speaker, Quiet());
  ASSERT_TRUE(window.FormCreate());
  gui::TTesselMainForm form(window, starter, "/opt/tessel/bin");
  form.show();
  SynthOptions options;
  options.duration_seconds = 1.0;
  const std::string recording = dir.File("named.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, recording).ok);
  bool chooser_seen = false;
  WhenModal<gui::TStreamChooserDlg>([&](gui::TStreamChooserDlg& chooser) {
    chooser_seen = true;
    EXPECT_GT(chooser.findChild<QTableWidget*>("GridRecorderInfo")->rowCount(), 1);
    chooser.findChild<QPushButton*>("CancelBtn")->click();
  });
  form.LoadFile(recording);
  EXPECT_TRUE(chooser_seen);
  EXPECT_FALSE(AnyTimedOut());
  EXPECT_EQ(window.state().Ch10FileName, recording);
}

TEST_F(GuiWindowTest, ClosingTheWindowEndsTheViewerSavesThePositionAndClosesTheLog) {
  FakeStarter starter;
  MainWindow window(starter, "/opt/tessel/bin", &ui, &speaker, Quiet());
  ASSERT_TRUE(window.FormCreate());
  gui::TTesselMainForm form(window, starter, "/opt/tessel/bin");
  form.show();
  form.MenuErrorLog().trigger();
  ASSERT_EQ(starter.starts.size(), 1U);
  form.close();
  EXPECT_TRUE(window.shut_down());
  EXPECT_EQ(starter.terminated, 1);
  EXPECT_FALSE(window.op().log()->open());
  const std::string options = ReadTextFile(dir.File("Tessel.Cfg"));
  EXPECT_NE(options.find("ScreenX=" + std::to_string(form.x()) + "\r\n"), std::string::npos)
      << options;
}

// The real viewer, started as the application starts it: beside the program, at idle
// priority, and ended with the window.
TEST_F(GuiWindowTest, ViewErrorLogStartsTessellogviewAndShutDownEndsIt) {
  gui::QtProcessStarter starter;
  MainWindow window(starter, TESSEL_LOGVIEW_DIR, &ui, &speaker, Quiet());
  ASSERT_TRUE(window.FormCreate());
  ASSERT_TRUE(window.MenuErrorLogClick());
  EXPECT_TRUE(window.viewer_running());
  window.ShutDown(0, 0);
  EXPECT_FALSE(window.viewer_running());
  // Neither place failed: no "Could Not Find" line.
  EXPECT_EQ(ReadTextFile(dir.File("Tessel.Log")).find("Could Not Find"), std::string::npos);
}

}  // namespace
}  // namespace tessel::test
