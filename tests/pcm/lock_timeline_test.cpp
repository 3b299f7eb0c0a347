// The lock timeline from hand-made sequences of packets and locked-frame stamps: the
// intervals, the exact counts and the longest dropout, then the merging of a long
// recording's intervals within the memory bound.
#include "pcm/lock_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tessel {
namespace {

constexpr double kPeriod = 0.001;  // one minor frame per millisecond
constexpr double kStart = 1000.0;  // time of year of frame 0

double At(double frame) {
  return kStart + frame * kPeriod;
}

using Step = std::function<void(LockTimeline&)>;

// Packets covering frames [first, last).
Step Packets(double first, double last) {
  return [=](LockTimeline& t) { t.AddPacket(At(first), At(last)); };
}

// Locked frames first .. last - 1 (without subframe IDs).
Step Frames(int first, int last) {
  return [=](LockTimeline& t) {
    for (int i = first; i < last; ++i) t.AddLockedFrame(At(i));
  };
}

// One locked frame at a frame position (fractions allowed) with a subframe ID.
Step Frame(double position, int sfid = kNoSubframeId) {
  return [=](LockTimeline& t) { t.AddLockedFrame(At(position), sfid); };
}

struct Expected {
  TimelineState state;
  double from;  // frame positions
  double to;
  std::uint64_t locked;
  std::uint64_t lost;
};

struct Case {
  std::string name;
  LockTimelineSetup setup;
  std::vector<Step> steps;
  std::optional<double> recording_from;  // frame positions
  std::optional<double> recording_to;
  std::vector<Expected> intervals;
  std::uint64_t missing = 0;
  std::uint64_t missing_no_data = 0;
  std::uint64_t dropouts = 0;
  std::uint64_t sfid_errors = 0;
  std::optional<Expected> longest = std::nullopt;  // state unused; lost = frames missing in it
  double percent = 100.0;
};

LockTimelineSetup Plain() {
  LockTimelineSetup setup;
  setup.frame_period = kPeriod;
  return setup;
}

LockTimelineSetup Counter(int subframes, int first = 0, bool down = false) {
  LockTimelineSetup setup = Plain();
  setup.subframes = subframes;
  setup.sfid_first = first;
  setup.sfid_down = down;
  return setup;
}

std::string Describe(const std::vector<TimelineInterval>& intervals) {
  std::string text;
  for (const TimelineInterval& i : intervals) {
    text += std::string(TimelineStateName(i.state)) + " " +
            std::to_string((i.from - kStart) / kPeriod) + ".." +
            std::to_string((i.to - kStart) / kPeriod) + " locked " + std::to_string(i.locked) +
            " lost " + std::to_string(i.lost) + "\n";
  }
  return text;
}

LockTimelineResult Play(const Case& c) {
  LockTimeline timeline(c.setup);
  for (const Step& step : c.steps) step(timeline);
  std::optional<double> from;
  std::optional<double> to;
  if (c.recording_from) from = At(*c.recording_from);
  if (c.recording_to) to = At(*c.recording_to);
  return timeline.Result(from, to);
}

TEST(LockTimeline, HandMadeSequences) {
  using S = TimelineState;
  const std::vector<Case> cases = {
      {"a clean stream is one lock interval",
       Plain(), {Packets(0, 1000), Frames(0, 1000)}, {}, {},
       {{S::Lock, 0, 1000, 1000, 0}}},
      {"a dropout of ten frames",
       Plain(), {Packets(0, 200), Frames(0, 100), Frames(110, 200)}, {}, {},
       {{S::Lock, 0, 100, 100, 0}, {S::Lost, 100, 110, 0, 10}, {S::Lock, 110, 200, 90, 0}},
       10, 0, 1, 0, Expected{S::Lost, 100, 110, 0, 10}, 100.0 * 190 / 200},
      {"a gap within the tolerance is no dropout",
       Plain(), {Packets(0, 100), Frames(0, 50), Frame(50.4), Frame(51.8), Frames(53, 100)}, {}, {},
       {{S::Lock, 0, 100, 99, 0}}, 0, 0, 0, 0, std::nullopt, 100.0},
      {"a gap just beyond the tolerance loses one frame",
       Plain(), {Packets(0, 100), Frames(0, 50), Frame(50.6), Frames(51, 100)}, {}, {},
       {{S::Lock, 0, 50, 50, 0}, {S::Lost, 50, 50.6, 0, 1}, {S::Lock, 50.6, 100, 50, 0}},
       1, 0, 1, 0, Expected{S::Lost, 50, 50.6, 0, 1}, 100.0 * 100 / 101},
      {"acquisition at the start and a lost tail count as missing, not as dropouts",
       Plain(), {Packets(0, 100), Frames(3, 90)}, {}, {},
       {{S::Lost, 0, 3, 0, 3}, {S::Lock, 3, 90, 87, 0}, {S::Lost, 90, 100, 0, 10}},
       13, 0, 0, 0, std::nullopt, 100.0 * 87 / 100},
      {"no data at the start of the recording",
       Plain(), {Packets(50, 100), Frames(50, 100)}, 0.0, 100.0,
       {{S::NoData, 0, 50, 0, 0}, {S::Lock, 50, 100, 50, 0}}},
      {"no data in the middle of the stream",
       Plain(), {Packets(0, 50), Frames(0, 50), Packets(80, 100), Frames(80, 100)}, {}, {},
       {{S::Lock, 0, 50, 50, 0}, {S::NoData, 50, 80, 0, 30}, {S::Lock, 80, 100, 20, 0}},
       30, 30, 1, 0, Expected{S::Lost, 50, 80, 0, 30}, 100.0},
      {"lost on both sides of a stretch without data",
       Plain(),
       {Packets(0, 60), Frames(0, 50), Packets(80, 100), Frames(90, 100)}, {}, {},
       {{S::Lock, 0, 50, 50, 0}, {S::Lost, 50, 60, 0, 10}, {S::NoData, 60, 80, 0, 20},
        {S::Lost, 80, 90, 0, 10}, {S::Lock, 90, 100, 10, 0}},
       40, 20, 1, 0, Expected{S::Lost, 50, 90, 0, 40}, 100.0 * 60 / 80},
      {"no data at the end of the recording",
       Plain(), {Packets(0, 50), Frames(0, 50)}, 0.0, 80.0,
       {{S::Lock, 0, 50, 50, 0}, {S::NoData, 50, 80, 0, 0}}},
      {"a stream without any data is no data over the recording",
       Plain(), {}, 0.0, 80.0, {{S::NoData, 0, 80, 0, 0}}, 0, 0, 0, 0, std::nullopt, 0.0},
      {"data that never locks is lost",
       Plain(), {Packets(0, 40)}, {}, {}, {{S::Lost, 0, 40, 0, 40}}, 40, 0, 0, 0, std::nullopt,
       0.0},
      {"an SFID skip without a time gap is a dropout of the skipped frames",
       Counter(4),
       {Packets(0, 8), Frame(0, 0), Frame(1, 1), Frame(2, 2), Frame(3, 3), Frame(4, 0),
        Frame(5, 3), Frame(6, 0), Frame(7, 1)}, {}, {},
       {{S::Lock, 0, 5, 5, 0}, {S::Lost, 5, 5, 0, 2}, {S::Lock, 5, 8, 3, 0}},
       2, 0, 1, 1, Expected{S::Lost, 5, 5, 0, 2}, 100.0 * 8 / 10},
      {"a time gap the SFID agrees with is no SFID error",
       Counter(4, 1),
       {Packets(0, 6), Frame(0, 1), Frame(1, 2), Frame(4, 1), Frame(5, 2)}, {}, {},
       {{S::Lock, 0, 2, 2, 0}, {S::Lost, 2, 4, 0, 2}, {S::Lock, 4, 6, 2, 0}},
       2, 0, 1, 0, Expected{S::Lost, 2, 4, 0, 2}, 100.0 * 4 / 6},
      {"a time gap the SFID disagrees with counts the frames time gives",
       Counter(4),
       {Packets(0, 6), Frame(0, 0), Frame(1, 1), Frame(4, 3), Frame(5, 0)}, {}, {},
       {{S::Lock, 0, 2, 2, 0}, {S::Lost, 2, 4, 0, 2}, {S::Lock, 4, 6, 2, 0}},
       2, 0, 1, 1, Expected{S::Lost, 2, 4, 0, 2}, 100.0 * 4 / 6},
      {"a repeated or out-of-range SFID is an error, not a dropout",
       Counter(4),
       {Packets(0, 5), Frame(0, 0), Frame(1, 1), Frame(2, 1), Frame(3, 9), Frame(4, 3)}, {}, {},
       {{S::Lock, 0, 5, 5, 0}}, 0, 0, 0, 2, std::nullopt, 100.0},
      {"a counter counting down",
       Counter(3, 2, true),
       {Packets(0, 6), Frame(0, 2), Frame(1, 1), Frame(2, 0), Frame(3, 2), Frame(4, 0),
        Frame(5, 2)}, {}, {},
       {{S::Lock, 0, 4, 4, 0}, {S::Lost, 4, 4, 0, 1}, {S::Lock, 4, 6, 2, 0}},
       1, 0, 1, 1, Expected{S::Lost, 4, 4, 0, 1}, 100.0 * 6 / 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LockTimelineResult r = Play(c);
    ASSERT_EQ(r.intervals.size(), c.intervals.size()) << Describe(r.intervals);
    for (std::size_t i = 0; i < c.intervals.size(); ++i) {
      SCOPED_TRACE("interval " + std::to_string(i));
      const Expected& e = c.intervals[i];
      EXPECT_EQ(r.intervals[i].state, e.state) << Describe(r.intervals);
      EXPECT_NEAR(r.intervals[i].from, At(e.from), 1e-9);
      EXPECT_NEAR(r.intervals[i].to, At(e.to), 1e-9);
      EXPECT_EQ(r.intervals[i].locked, e.locked);
      EXPECT_EQ(r.intervals[i].lost, e.lost);
    }
    EXPECT_FALSE(r.merged);
    EXPECT_EQ(r.missing, c.missing);
    EXPECT_EQ(r.missing_no_data, c.missing_no_data);
    EXPECT_EQ(r.dropouts, c.dropouts);
    EXPECT_EQ(r.sfid_errors, c.sfid_errors);
    EXPECT_NEAR(r.percent_in_lock, c.percent, 1e-9);
    ASSERT_EQ(r.longest_dropout.has_value(), c.longest.has_value());
    if (c.longest) {
      EXPECT_NEAR(r.longest_dropout->from, At(c.longest->from), 1e-9);
      EXPECT_NEAR(r.longest_dropout->to, At(c.longest->to), 1e-9);
      EXPECT_EQ(r.longest_dropout->missing, c.longest->lost);
    }
  }
}

TEST(LockTimeline, TheLongestOfSeveralDropoutsIsKept) {
  LockTimeline timeline(Plain());
  timeline.AddPacket(At(0), At(100));
  for (int i = 0; i < 100; ++i) {
    // Holes of 2, 7 and 3 frames.
    if ((i >= 10 && i < 12) || (i >= 40 && i < 47) || (i >= 70 && i < 73)) continue;
    timeline.AddLockedFrame(At(i));
  }
  const LockTimelineResult r = timeline.Result();
  EXPECT_EQ(r.dropouts, 3U);
  EXPECT_EQ(r.missing, 12U);
  ASSERT_TRUE(r.longest_dropout);
  EXPECT_NEAR(r.longest_dropout->from, At(40), 1e-9);
  EXPECT_NEAR(r.longest_dropout->seconds(), 7 * kPeriod, 1e-9);
  EXPECT_EQ(r.longest_dropout->missing, 7U);
}

// Stamps that go back (a second time source, a frame across a gap) never move the
// timeline back; they are counted where it stands.
TEST(LockTimeline, StampsGoingBackAreCountedWithoutMovingTheTimelineBack) {
  LockTimeline timeline(Plain());
  timeline.AddPacket(At(0), At(100));
  for (int i = 0; i < 50; ++i) timeline.AddLockedFrame(At(i));
  timeline.AddLockedFrame(At(10));
  timeline.AddLockedFrame(std::nan(""));
  for (int i = 50; i < 100; ++i) timeline.AddLockedFrame(At(i));
  const LockTimelineResult r = timeline.Result();
  ASSERT_EQ(r.intervals.size(), 1U) << Describe(r.intervals);
  EXPECT_EQ(r.intervals[0].locked, 101U);
  EXPECT_EQ(r.locked, 101U);
  EXPECT_EQ(r.stamps_back, 1U);
  EXPECT_EQ(r.dropouts, 0U);
}

// Without a frame period (none known, or a video stream's, whose packets come at a
// varying rate) no dropout can be told from time: the locked frames are one stretch,
// data after the last of them is no dropout, and the result is still well defined.
TEST(LockTimeline, WithoutAFramePeriodTheLockedFramesAreOneStretch) {
  for (const double period : {std::nan(""), 0.0}) {
    SCOPED_TRACE(period);
    LockTimelineSetup setup;
    setup.frame_period = period;
    LockTimeline timeline(setup);
    timeline.AddPacket(At(0), At(40));
    for (int i = 0; i < 10; ++i) timeline.AddLockedFrame(At(i * 3));
    const LockTimelineResult r = timeline.Result();
    ASSERT_EQ(r.intervals.size(), 1U) << Describe(r.intervals);
    EXPECT_EQ(r.intervals[0].state, TimelineState::Lock);
    EXPECT_EQ(r.intervals[0].locked, 10U);
    EXPECT_EQ(r.missing, 0U);
    EXPECT_EQ(r.dropouts, 0U);
  }
}

// The invariants every result keeps, merged or not.
void ExpectConsistent(const LockTimelineResult& r) {
  std::uint64_t locked = 0;
  std::uint64_t lost = 0;
  for (std::size_t i = 0; i < r.intervals.size(); ++i) {
    const TimelineInterval& interval = r.intervals[i];
    EXPECT_LE(interval.from, interval.to) << i;
    if (i > 0) {
      EXPECT_NEAR(interval.from, r.intervals[i - 1].to, 1e-9) << i;
    }
    locked += interval.locked;
    lost += interval.lost;
  }
  EXPECT_EQ(locked, r.locked);
  EXPECT_EQ(lost, r.missing);
}

// A million frames with a dropout of one frame in every thousand: the intervals are
// merged to the limit as they come, the counts stay exact.
TEST(LockTimeline, AMillionFramesWithRegularDropoutsStayWithinTheLimit) {
  LockTimelineSetup setup = Plain();
  setup.max_intervals = 200;
  LockTimeline timeline(setup);
  constexpr int kFrames = 1'000'000;
  std::uint64_t locked = 0;
  std::size_t most_held = 0;
  for (int i = 0; i < kFrames; ++i) {
    if (i % 100 == 0) timeline.AddPacket(At(i), At(i + 100));
    if (i % 1000 == 500) continue;
    timeline.AddLockedFrame(At(i));
    ++locked;
    most_held = std::max(most_held, timeline.intervals_held());
  }
  EXPECT_LE(most_held, setup.max_intervals + 1);
  const LockTimelineResult r = timeline.Result();
  EXPECT_TRUE(r.merged);
  EXPECT_LE(r.intervals.size(), setup.max_intervals);
  EXPECT_GE(r.intervals.size(), 20U);  // still a readable picture, not one blur
  EXPECT_EQ(r.locked, locked);
  EXPECT_EQ(r.missing, 1000U);
  EXPECT_EQ(r.dropouts, 1000U);
  EXPECT_NEAR(r.percent_in_lock, 100.0 * 999'000 / 1'000'000, 1e-9);
  ASSERT_TRUE(r.longest_dropout);
  EXPECT_EQ(r.longest_dropout->missing, 1U);
  EXPECT_NEAR(r.intervals.front().from, At(0), 1e-9);
  EXPECT_NEAR(r.intervals.back().to, At(kFrames), 1e-6);
  ExpectConsistent(r);
  // Every interval joins lock and dropouts (the last one may hold the final lock only).
  for (std::size_t i = 0; i + 1 < r.intervals.size(); ++i) {
    EXPECT_EQ(r.intervals[i].state, TimelineState::Mixed) << i;
  }
}

// Merging joins the short stretches of a noisy part into "mixed" intervals and keeps
// the long clean stretches as they are.
TEST(LockTimeline, MergingKeepsLongStretchesApartFromNoisyOnes) {
  LockTimeline timeline(Plain());
  timeline.AddPacket(At(0), At(100'000));
  // Noisy first 3 000 frames: a frame missing in every ten; then clean to the end,
  // but for one long dropout of 5 000 frames.
  for (int i = 0; i < 100'000; ++i) {
    if (i < 3000 && i % 10 == 5) continue;
    if (i >= 50'000 && i < 55'000) continue;
    timeline.AddLockedFrame(At(i));
  }
  const LockTimelineResult r = timeline.Result();
  EXPECT_TRUE(r.merged);
  ExpectConsistent(r);
  ASSERT_GE(r.intervals.size(), 4U);
  const TimelineInterval& last = r.intervals.back();
  EXPECT_EQ(last.state, TimelineState::Lock);
  EXPECT_NEAR(last.from, At(55'000), 1e-9);
  const TimelineInterval& dropout = r.intervals[r.intervals.size() - 2];
  EXPECT_EQ(dropout.state, TimelineState::Lost);
  EXPECT_EQ(dropout.lost, 5000U);
  EXPECT_EQ(r.intervals.front().state, TimelineState::Mixed);
  EXPECT_EQ(r.missing, 5300U);
}

TEST(LockTimeline, StateNamesReadBack) {
  for (TimelineState state : {TimelineState::Lock, TimelineState::Lost, TimelineState::NoData,
                              TimelineState::Mixed}) {
    EXPECT_EQ(TimelineStateFromName(TimelineStateName(state)), state);
  }
  EXPECT_FALSE(TimelineStateFromName("LOCK"));
}

}  // namespace
}  // namespace tessel
