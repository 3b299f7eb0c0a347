// The time window's texts and checks: times of year and +SECONDS read or refused, ends
// resolved from the first time packet, and a window that converts nothing named.
#include "run/time_window.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

TEST(TimeWindow, ReadsTimesOfYearAndSecondsAfterTheFirstTimePacket) {
  const struct {
    const char* text;
    double seconds;
    bool relative;
  } good[] = {
      {"001:00:00:00", 86'400.0, false},
      {"123:04:05:06", 123 * 86'400.0 + 4 * 3600.0 + 5 * 60.0 + 6.0, false},
      {"366:23:59:59.999999", 366 * 86'400.0 + 86'399.999'999, false},
      {"010:10:41:05.5", 10 * 86'400.0 + 10 * 3600.0 + 41 * 60.0 + 5.5, false},
      {"+0", 0.0, true},
      {"+12.25", 12.25, true},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    WindowTime time;
    EXPECT_EQ(ParseWindowTime(c.text, time), "");
    EXPECT_NEAR(time.seconds, c.seconds, 1e-7);
    EXPECT_EQ(time.relative, c.relative);
  }
  for (const char* bad : {"", "1:00:00:00", "000:00:00:00", "367:00:00:00", "001:24:00:00",
                          "001:00:60:00", "001:00:00:60", "001:00:00:00.", "001:00:00:00.1234567",
                          "001-00:00:00", "001:00:00:0x", "+", "+-1", "+1s", "+inf", "12"}) {
    SCOPED_TRACE(bad);
    WindowTime time;
    EXPECT_NE(ParseWindowTime(bad, time), "");
  }
}

TEST(TimeWindow, ResolvesItsEndsAndNamesAWindowThatConvertsNothing) {
  TimeWindow window;
  window.from = WindowTime{5.0, true};
  window.to = WindowTime{86'400.0 + 20.0, false};
  const ResolvedWindow resolved = ResolveWindow(window, 86'400.0 + 10.0);
  EXPECT_EQ(resolved.from, 86'400.0 + 15.0);
  EXPECT_EQ(resolved.to, 86'400.0 + 20.0);

  const double first = 86'400.0;
  const double last = 86'400.0 + 60.0;
  const struct {
    std::optional<double> from;
    std::optional<double> to;
    const char* problem;
  } cases[] = {
      {first + 1, first + 2, ""},
      {std::nullopt, first, ""},
      {last, std::nullopt, ""},
      {first - 100, last + 100, ""},
      {first + 3, first + 2, "the time window is empty: it starts at 001:00:00:03.000000"},
      {last + 1, std::nullopt, "lies outside the recording, which runs from 001:00:00:00.000000 "
                               "to 001:00:01:00.000000"},
      {std::nullopt, first - 0.5, "the time window (start) to 000:23:59:59.500000 lies outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const std::string problem = WindowProblem({c.from, c.to}, first, last);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace tessel
