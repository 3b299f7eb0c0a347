// The operator: lines to the log, boxes to the user interface, tones to the speaker, in
// the order of the calls and notes; each of the three may be missing.
#include "support/operator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/log_session.h"
#include "common/test_files.h"

namespace tessel {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Tones = std::vector<std::pair<int, int>>;

const Tones kWarningTones = {{800, 50}, {700, 50}};
const Tones kErrorTones = {{100, 50}, {250, 10}, {0, 100}, {100, 50}, {250, 10}};

Entries CodesAndMessages(const std::vector<test::LogLine>& lines) {
  Entries entries;
  for (const test::LogLine& line : lines) entries.emplace_back(line.code, line.message);
  return entries;
}

TEST(Operator, SpacedMessageLeavesAnEmptyLineAndShowsItsBox) {
  test::LogSession log;
  log.op().MessageSpaced("section done", 2, true);
  log.op().MessageSpaced("quiet", 2);
  EXPECT_EQ(CodesAndMessages(log.Lines()),
            (Entries{{"000002", "section done"}, {"", ""}, {"000002", "quiet"}, {"", ""}}))
      << log.Text();
  ASSERT_EQ(log.ui.boxes.size(), 1u);
  EXPECT_EQ(log.ui.boxes[0].caption, "INFO");
  EXPECT_EQ(log.ui.boxes[0].text, "section done\r\n");
  EXPECT_EQ(log.ui.boxes[0].icon, BoxIcon::Information);
}

TEST(Operator, BoxesAndBeepsFollowTheLine) {
  test::LogSession log;
  Operator& op = log.op();
  op.Message("info shown", 0, true);
  op.Message("info quiet", 0);
  EXPECT_TRUE(log.speaker.tones.empty());
  op.Warning("careful", 1, true);
  EXPECT_EQ(log.speaker.tones, kWarningTones);
  log.speaker.tones.clear();
  op.Error("broken", 255, true);
  EXPECT_EQ(log.speaker.tones, kErrorTones);
  log.speaker.tones.clear();
  op.Warning("quiet warning", 1);
  EXPECT_EQ(log.speaker.tones, kWarningTones);

  const std::vector<ScriptedUserInterface::Box>& boxes = log.ui.boxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "INFO");
  EXPECT_EQ(boxes[0].text, "info shown");
  EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes[1].caption, "WARNING");
  EXPECT_EQ(boxes[1].text, "careful");
  EXPECT_EQ(boxes[1].icon, BoxIcon::Warning);
  EXPECT_EQ(boxes[2].caption, "ERROR");
  EXPECT_EQ(boxes[2].text, "broken");
  EXPECT_EQ(boxes[2].icon, BoxIcon::Error);
  // No level words in the lines: the warning and error are plain entries.
  EXPECT_EQ(CodesAndMessages(log.Lines()), (Entries{{"000000", "info shown"},
                                                    {"000000", "info quiet"},
                                                    {"000001", "careful"},
                                                    {"000255", "broken"},
                                                    {"000001", "quiet warning"}}))
      << log.Text();
}

TEST(Operator, WithoutALogNothingIsWrittenButWarningsStillSound) {
  test::TempDir dir;
  test::ScopedCurrentDirectory current(dir.path());
  ScriptedUserInterface ui;
  RecordingSpeaker speaker;
  Operator op(nullptr, &ui, &speaker);

  op.Message("no log", 0, true);
  op.MessageSpaced("spaced", 0, true);
  op.Warning("warn", 1, true);
  op.Error("err", 1, true);

  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  Tones tones = kWarningTones;
  tones.insert(tones.end(), kErrorTones.begin(), kErrorTones.end());
  EXPECT_EQ(speaker.tones, tones);
  ASSERT_EQ(ui.boxes.size(), 3u);  // a message shows no box without a log
  EXPECT_EQ(ui.boxes[0].caption, "INFO");
  EXPECT_EQ(ui.boxes[0].text, "spaced\r\n");
  EXPECT_EQ(ui.boxes[1].caption, "WARNING");
  EXPECT_EQ(ui.boxes[2].caption, "ERROR");

  // Nothing at all: every call is harmless.
  Operator nobody(nullptr, nullptr, nullptr);
  nobody.Error("err", 1, true);
  nobody.Report({Note::Warning("w", 1, true)});
  nobody.ProcessPendingEvents();
  EXPECT_GT(nobody.ClockNow(), 0.0);
}

// Notes come out as the calls they stand for would have: the tone first, then the
// line, then the box; a tone alone; a box with its own caption; a spaced line.
TEST(Operator, NotesAreReportedInOrder) {
  test::LogSession log;
  Note refill = Note::Warning("fill it again", 255, true);
  refill.caption = "Tessel";
  log.op().Report({Note::Info("plain", 1), Note::Tone(NoteLevel::Error),
                   Note::Warning("warned", 2, true), refill, Note::Spaced("spaced", 3, true),
                   Note::Error("failed", 4)});
  EXPECT_EQ(CodesAndMessages(log.Lines()), (Entries{{"000001", "plain"},
                                                    {"000002", "warned"},
                                                    {"000255", "fill it again"},
                                                    {"000003", "spaced"},
                                                    {"", ""},
                                                    {"000004", "failed"}}))
      << log.Text();
  Tones tones = kErrorTones;
  tones.insert(tones.end(), kWarningTones.begin(), kWarningTones.end());
  tones.insert(tones.end(), kWarningTones.begin(), kWarningTones.end());
  tones.insert(tones.end(), kErrorTones.begin(), kErrorTones.end());
  EXPECT_EQ(log.speaker.tones, tones);
  ASSERT_EQ(log.ui.boxes.size(), 3u);
  EXPECT_EQ(log.ui.boxes[0].caption, "WARNING");
  EXPECT_EQ(log.ui.boxes[1].caption, "Tessel");
  EXPECT_EQ(log.ui.boxes[1].icon, BoxIcon::Information);
  EXPECT_EQ(log.ui.boxes[2].text, "spaced\r\n");
}

TEST(Operator, AScopedUserInterfaceStandsInAndIsUndone) {
  ScriptedUserInterface first;
  ScriptedUserInterface second;
  Operator op(nullptr, &first, nullptr);
  {
    ScopedOperatorUi scope(op, &second);
    EXPECT_EQ(op.ui(), &second);
    op.Box("c", "t", BoxIcon::None);
  }
  EXPECT_EQ(op.ui(), &first);
  EXPECT_TRUE(first.boxes.empty());
  EXPECT_EQ(second.boxes.size(), 1u);
}

}  // namespace
}  // namespace tessel
