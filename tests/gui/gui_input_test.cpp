// The dialogs driven as a person drives them, with mouse and keyboard events: right
// clicks on the setup panels and their labels, the menu keys, menus walked with the
// arrow keys, the stream chooser's grid from the keyboard, and the boxes that refuse an
// answer or a file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "ch10/synthetic.h"
#include "common/log_session.h"
#include "common/test_files.h"
#include "dialogs/stream_chooser.h"
#include "dialogs/stream_setup_dialog.h"
#include "modal.h"
#include "qt_ui.h"
#include "run/run_state.h"
#include "stream_chooser_view.h"
#include "stream_setup_view.h"
#include "support/clock.h"
#include "support/operator.h"
#include "support/ui.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

template <typename T>
T& Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
  return *child;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

class GuiInputTest : public ::testing::Test {
 protected:
  GuiInputTest() : current_(dir.path()) {
    // A recording with PCM streams on channels 2 and 3.
    SynthOptions options;
    options.duration_seconds = 1.0;
    options.pcm.assign(2, SynthPcmStream{});
    for (SynthPcmStream& stream : options.pcm) {
      stream.bit_rate = 400'000;
      stream.words_per_frame = 64;
    }
    recording = dir.File("flight.c10");
    const SynthResult result = WriteSyntheticRecording(options, recording);
    EXPECT_TRUE(result.ok) << result.error;
  }
  ~GuiInputTest() override { DisarmAll(); }

  // The run state after the chooser kept one PCM stream, on channel 2.
  std::unique_ptr<RunState> OneStream() {
    auto state = std::make_unique<RunState>(op);
    state->Ch10FileName = recording;
    ScriptedUserInterface answers;
    ScopedOperatorUi scoped(op, &answers);
    answers.prompt_answers = {"2"};
    EXPECT_TRUE(
        RunStreamChooser(*state, [](StreamChooser& chooser) { chooser.RecorderDataTypeClick(0); }));
    return state;
  }

  // Runs the stream setup dialog on `state` and `act` on its first page once it shows.
  void WithSetupPage(RunState& state, const std::function<void(gui::TPcmStreamInfoMmiForm&)>& act) {
    bool seen = false;
    RunStreamSetupDialog(state, [&](StreamSetupDialog& dialog) {
      gui::TStreamSetupDlg view(dialog);
      WhenModal<gui::TStreamSetupDlg>([&](gui::TStreamSetupDlg& shown) {
        seen = true;
        act(*shown.PageView(0));
        Child<QPushButton>(shown, "OKBtn").click();
      });
      view.exec();
    });
    EXPECT_TRUE(seen);
    EXPECT_FALSE(AnyTimedOut());
  }

  TempDir dir;
  ScopedCurrentDirectory current_;
  LogSession log;
  gui::QtUserInterface ui;
  RecordingSpeaker speaker;
  Operator op{&log.log(), &ui, &speaker};
  std::string recording;
};

// Wherever the mouse is on a panel, its value labels (selectable text) and its check box
// included, a right click shows the panel's commands, not a label's Copy menu.
TEST_F(GuiInputTest, ARightClickAnywhereOnAPanelAndTheMenuKeysShowThePanelsCommands) {
  auto state = OneStream();
  WithSetupPage(*state, [&](gui::TPcmStreamInfoMmiForm& page) {
    struct Case {
      const char* widget;
      bool margin;  // a point of the panel itself, in its right margin
      const char* menu;
    };
    const Case cases[] = {
        {"LabelDdbaseBitRate", false, "PopupMenuDecomSetup"},
        {"LabelDdbaseFspHex", false, "PopupMenuDecomSetup"},
        {"CheckBoxSkipFsp", false, "PopupMenuDecomSetup"},
        {"PanelDecomSetup", true, "PopupMenuDecomSetup"},
        {"LabelPdbaseNumParams", false, "MenuPdbaseSetup"},
        {"PanelPdbaseSetup", true, "MenuPdbaseSetup"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.widget);
      QWidget& target = Child<QWidget>(page, c.widget);
      std::string shown;
      WhenPopup([&shown](QMenu& menu) {
        shown = menu.objectName().toStdString();
        menu.close();
      });
      RightClick(target,
                 c.margin ? QPoint(target.width() - 3, target.height() / 2) : QPoint(-1, -1));
      EXPECT_EQ(shown, c.menu);
    }
    EXPECT_FALSE(Child<QCheckBox>(page, "CheckBoxSkipFsp").isChecked());

    // The Menu key where the focus is (the G Mode box), then the menu with the arrows.
    AnswerPrompt("7");
    WhenPopup([](QMenu& menu) { ChooseWithKeys(menu, "MenuFramesPerInterrupt"); });
    QTest::keyClick(&Child<QWidget>(page, "CheckBoxSkipFsp"), Qt::Key_Menu);
    EXPECT_EQ(Child<QLabel>(page, "LabelDdbaseFpi").text().trimmed(), "7");
    EXPECT_EQ(Child<QLabel>(page, "LabelPdbaseFpi").text().trimmed(), "7");

    // Shift+F10 on the other panel, reached with Tab.
    std::string shown;
    WhenPopup([&shown](QMenu& menu) {
      shown = menu.objectName().toStdString();
      menu.close();
    });
    QWidget& pdbase = Child<QWidget>(page, "PanelPdbaseSetup");
    EXPECT_NE(pdbase.focusPolicy() & Qt::TabFocus, 0);
    QTest::keyClick(&pdbase, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(shown, "MenuPdbaseSetup");

    // A sub-menu item with the keyboard: Msb First > LSB FIRST.
    WhenPopup([](QMenu& menu) {
      if (QMenu* sub = ChooseWithKeys(menu, "MenuMsbFirst"))
        ChooseWithKeys(*sub, "SubMenuBitOrder1");
    });
    RightClick(Child<QWidget>(page, "LabelDdbaseMsbFirst"));
    EXPECT_EQ(Child<QLabel>(page, "LabelDdbaseMsbFirst").text().trimmed(), "NO");
  });
  EXPECT_EQ(state->config().PcmSetups[0].DecomSetup.FramesPerInterrupt, 7);
  EXPECT_EQ(state->config().PcmSetups[0].DecomSetup.BitOrder, 1);
}

// Each refusal is one box that says what was refused and what is allowed.
TEST_F(GuiInputTest, RefusedAnswersAndAFailedPdbaseLoadShowOneBoxEach) {
  auto state = OneStream();
  WithSetupPage(*state, [&](gui::TPcmStreamInfoMmiForm& page) {
    BoxCollector boxes;
    const auto run = [&page](const char* label, const char* item) {
      WhenPopup([item](QMenu& menu) { ChooseWithKeys(menu, item); });
      RightClick(Child<QWidget>(page, label));
    };
    AnswerPrompt("GHI");
    run("LabelDdbaseFspHex", "MenuFsp");
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(FirstLine(boxes.texts()[0]), "\"GHI\" is not taken.");
    EXPECT_NE(boxes.texts()[0].find("\nAllowed: 1 to 16 hexadecimal digits (0-9, A-F;"),
              std::string::npos);

    AnswerPrompt("-5");
    run("LabelDdbaseBitRate", "MenuBitRate");
    ASSERT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(FirstLine(boxes.texts()[1]), "\"-5\" is not taken.");
    EXPECT_NE(boxes.texts()[1].find("a minus sign is not taken."), std::string::npos);

    AnswerFileDialog(dir.File("MISSING.PDB"));
    run("LabelPdbaseNumParams", "MenuLoadPdbaseFile");
    ASSERT_EQ(boxes.texts().size(), 3u);
    EXPECT_EQ(FirstLine(boxes.texts()[2]), "INVALID PDBASE SETUP FILE..ABORT LOAD");
    EXPECT_NE(boxes.texts()[2].find("CANT OPEN FILE"), std::string::npos);
    EXPECT_EQ(Child<QLabel>(page, "LabelPdbaseSetupFn").text(), "flight");
  });
}

// Enter runs the current cell's action and never accepts the dialog; the arrows move the
// current stream within the rows in use; the Menu key opens the pop-up menu.
TEST_F(GuiInputTest, TheChoosersGridWorksFromTheKeyboard) {
  auto state = std::make_unique<RunState>(op);
  state->Ch10FileName = recording;
  bool seen = false;
  const bool kept = RunStreamChooser(*state, [&](StreamChooser& chooser) {
    gui::TStreamChooserDlg dialog(chooser);
    WhenModal<gui::TStreamChooserDlg>([&](gui::TStreamChooserDlg& shown) {
      seen = true;
      QTableWidget& grid = shown.GridStreamSelect();
      grid.setFocus();
      const auto cell = [&grid](int row, int column) {
        return grid.item(row, column)->text().toStdString();
      };

      // "TM Stream": the number of streams.
      AnswerPrompt("2");
      QTest::keyClick(&grid, Qt::Key_Return);
      EXPECT_TRUE(shown.isVisible());
      EXPECT_EQ(Child<QLabel>(shown, "LabelNumStreams").text(), "2");

      // Down to the second stream; the third row is not in use.
      QTest::keyClick(&grid, Qt::Key_Down);
      QTest::keyClick(&grid, Qt::Key_Down);
      EXPECT_EQ(chooser.current_stream(), 1);
      EXPECT_EQ(grid.currentRow(), 1);
      EXPECT_TRUE(grid.item(1, 0)->isSelected());
      EXPECT_FALSE(grid.item(2, 0)->isSelected());
      Screenshot(shown, "stream-chooser-keyboard");

      // "Type Data": the data type sub-menu, then the channel ID.
      QTest::keyClick(&grid, Qt::Key_Right);
      std::string opened;
      AnswerPrompt("3");
      WhenPopup([&opened](QMenu& menu) {
        opened = menu.objectName().toStdString();
        ChooseWithKeys(menu, "SubMenuRecDataType4");
      });
      QTest::keyClick(&grid, Qt::Key_Return);
      EXPECT_EQ(opened, "MenuRecorderDataType");
      EXPECT_EQ(cell(1, 1), "VIDEO INPUT");
      EXPECT_EQ(cell(1, 2), "3");

      // "Ch ID": the channel ID again, the data type kept.
      QTest::keyClick(&grid, Qt::Key_Right);
      AnswerPrompt("2");
      QTest::keyClick(&grid, Qt::Key_Enter);
      EXPECT_EQ(cell(1, 1), "VIDEO INPUT");
      EXPECT_EQ(cell(1, 2), "2");
      EXPECT_TRUE(shown.isVisible());

      // Up, and the Menu key: the pop-up menu for the first stream.
      QTest::keyClick(&grid, Qt::Key_Up);
      std::string caption;
      WhenPopup([&](QMenu& menu) {
        opened = menu.objectName().toStdString();
        caption = Child<QMenu>(menu, "MenuRecorderDataType").title().toStdString();
        menu.close();
      });
      QTest::keyClick(&grid, Qt::Key_Menu);
      EXPECT_EQ(opened, "PopupMenuStreams");
      EXPECT_EQ(caption, "Recorder Channel Info Assigned to Stream 1");

      // A double click does what Enter does: the first stream's channel ID.
      AnswerPrompt("3");
      // (A double click is a click, then the second press that the system reports as a
      // double click, then its release.)
      const QPoint at = grid.visualRect(grid.model()->index(0, 2)).center();
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
      QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
      EXPECT_EQ(cell(0, 2), "3");
      Child<QPushButton>(shown, "OKBtn").click();
    });
    dialog.exec();
  });
  EXPECT_TRUE(seen);
  EXPECT_FALSE(AnyTimedOut());
  ASSERT_TRUE(kept);
  ASSERT_EQ(state->config().NumStreams, 2);
  EXPECT_EQ(state->config().Streams[0].ChannelId, 3);
  EXPECT_EQ(state->config().Streams[1].ChannelId, 2);
  EXPECT_EQ(state->config().Streams[1].DataType, 4);
}

}  // namespace
}  // namespace tessel::test
