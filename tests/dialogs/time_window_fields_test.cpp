// The time window fields of the stream setup dialog: the recording's first and last IRIG
// time beside them, the fields read into the run's window or refused with the field
// named, and the dialog keeping a window only when its fields read.
#include "dialogs/time_window_fields.h"

#include <gtest/gtest.h>

#include "ch10/synthetic.h"
#include "common/app_fixture.h"
#include "dialogs/stream_setup_dialog.h"
#include "tmats/tmats_vocabulary.h"

namespace tessel {
namespace {

using test::AppTest;

TEST(TimeWindowFields, ReadsTheFieldsIntoTheWindow) {
  const struct {
    const char* from;
    const char* to;
    std::optional<WindowTime> window_from;
    std::optional<WindowTime> window_to;
    const char* error;
  } cases[] = {
      {"", "  ", std::nullopt, std::nullopt, ""},
      {" 001:00:00:05 ", "", WindowTime{86'405.0, false}, std::nullopt, ""},
      {"+2.5", "+7", WindowTime{2.5, true}, WindowTime{7.0, true}, ""},
      {"", "002:00:00:00.25", std::nullopt, WindowTime{172'800.25, false}, ""},
      {"001:00:00:61", "", std::nullopt, std::nullopt, "Convert From: \"001:00:00:61\" is not"},
      {"", "soon", std::nullopt, std::nullopt, "To: \"soon\" is not"},
      {"+9", "+3", std::nullopt, std::nullopt, "the time window is empty: +9 is after +3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " / " + c.to);
    TimeWindowFields fields;
    fields.SetFrom(c.from);
    fields.SetTo(c.to);
    TimeWindow window;
    window.to = WindowTime{1.0, true};  // kept when the fields do not read
    const std::string error = fields.Read(window);
    if (std::string(c.error).empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(window.from, c.window_from);
      EXPECT_EQ(window.to, c.window_to);
      // Shown again as read.
      EXPECT_EQ(WindowTimeText(window.from).empty(), !c.window_from.has_value());
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(window.to, (WindowTime{1.0, true}));
    }
  }
  EXPECT_EQ(WindowTimeText(WindowTime{2.5, true}), "+2.5");
  EXPECT_EQ(WindowTimeText(WindowTime{86'405.0, false}), "001:00:00:05.000000");
}

class WindowDialogTest : public AppTest {
 protected:
  WindowDialogTest() { LoadStreams({{2, kTmatsChannelPcm}}); }
};

TEST_F(WindowDialogTest, ShowsTheRecordingsFirstAndLastIrigTime) {
  TimeWindowFields fields;
  fields.Open(*state);  // a setup record alone: no time
  EXPECT_EQ(fields.first_time_text(), TimeWindowFields::kUnknownTime);
  EXPECT_EQ(fields.last_time_text(), TimeWindowFields::kUnknownTime);

  SynthOptions options;
  options.duration_seconds = 3;
  options.start_day = 45;
  options.start_seconds = 3600.0;
  const std::string path = log.dir().File("timed.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, path).ok);
  state->Ch10FileName = path;
  state->window.from = WindowTime{1.5, true};
  fields.Open(*state);
  EXPECT_EQ(fields.first_time_text(), "045:01:00:00.000000");
  EXPECT_EQ(fields.last_time_text().substr(0, 12), "045:01:00:02");
  EXPECT_EQ(fields.from_text(), "+1.5");
  EXPECT_EQ(fields.to_text(), "");
}

TEST_F(WindowDialogTest, AcceptKeepsAWindowOnlyWhenItsFieldsRead) {
  StreamSetupDialog dialog(*state);
  dialog.Open();
  dialog.window().SetFrom("+1");
  dialog.window().SetTo("+0.5");
  dialog.Accept();
  EXPECT_FALSE(dialog.Close());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(state->window.empty_request());

  StreamSetupDialog again(*state);
  again.Open();
  again.window().SetFrom("+1");
  again.Accept();
  again.Close();
  ASSERT_TRUE(state->window.from);
  EXPECT_EQ(*state->window.from, (WindowTime{1.0, true}));
}

}  // namespace
}  // namespace tessel
