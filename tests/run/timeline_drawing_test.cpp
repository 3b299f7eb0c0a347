// The toolkit-free drawing of a lock timeline: where each stretch lands on the track,
// its colour and text, the marks of skipped file ranges and the figures beside it.
#include "run/timeline_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/quality_sample.h"

namespace tessel {
namespace {

using S = TimelineState;

TEST(TimelineDrawing, StretchesArePlacedOnTheTrackInDrawingOrder) {
  QualityRecord record;
  StreamQuality stream;
  stream.stream = 2;
  stream.channel = 5;
  stream.timeline = {
      {S::NoData, -10.0, 0.0, 0, 0},  // before the span: held at its left edge
      {S::Lock, 0.0, 30.0, 3000, 0},
      {S::Lost, 30.0, 30.01, 0, 1},  // narrower than a pixel
      {S::Lock, 30.01, 60.0, 2999, 0},
      {S::Mixed, 60.0, 90.0, 2500, 500},
      {S::NoData, 90.0, 100.0, 0, 1000},
      {S::Lost, 99.999, 100.0, 0, 1},  // at the right edge
  };
  const TimelineDrawing d = DrawStreamTimeline(record, stream, {0.0, 100.0}, 1000.0);
  EXPECT_EQ(d.title, "Stream 2 - channel 5 PCM");
  struct Expected {
    S state;
    double x;
    double width;
    std::uint32_t colour;
  };
  const std::vector<Expected> expected = {
      {S::Lock, 0.0, 300.0, kLockColour},      {S::Lock, 300.1, 299.9, kLockColour},
      {S::NoData, 0.0, 1.0, kNoDataColour},    {S::NoData, 900.0, 100.0, kNoDataColour},
      {S::Mixed, 600.0, 300.0, kMixedColour},  {S::Lost, 300.0, 1.0, kLostColour},
      {S::Lost, 999.0, 1.0, kLostColour},
  };
  ASSERT_EQ(d.rects.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.rects[i].state, expected[i].state);
    EXPECT_NEAR(d.rects[i].x, expected[i].x, 1e-6);
    EXPECT_NEAR(d.rects[i].width, expected[i].width, 1e-6);
    EXPECT_EQ(d.rects[i].colour, expected[i].colour);
  }
  EXPECT_EQ(d.rects[5].tip,
            "lost 000:00:00:30.000000 to 000:00:00:30.010000: 0 locked, 1 missing");
}

TEST(TimelineDrawing, ColoursAndLabels) {
  EXPECT_EQ(ColourText(kLockColour), "#2e9e44");
  EXPECT_EQ(ColourText(kLostColour), "#d62728");
  EXPECT_EQ(ColourText(kNoDataColour), "#9e9e9e");
  EXPECT_EQ(ColourText(0x000A0B), "#000a0b");
  EXPECT_EQ(TimelineStateLabel(S::Lock), "in lock");
  EXPECT_EQ(TimelineStateLabel(S::NoData), "no data");
}

TEST(TimelineDrawing, SkippedRangesAreMarkedAtTheirTimesAndJoinedWhereTheyMeet) {
  QualityRecord record;
  auto& skipped = record.recording.skipped;
  skipped.push_back({1000, 24, "sync", 10.0, 12.0});          // a band
  skipped.push_back({5000, 100, "checksum", 50.0, std::nullopt});  // only a time before
  skipped.push_back({6000, 100, "checksum", std::nullopt, 50.05});  // meets the one above
  skipped.push_back({9000, 8, "length", std::nullopt, std::nullopt});  // no time: not drawn
  const TimelineDrawing d = DrawStreamTimeline(record, StreamQuality{}, {0.0, 100.0}, 500.0);
  ASSERT_EQ(d.marks.size(), 2U);
  EXPECT_NEAR(d.marks[0].x, 50.0, 1e-9);
  EXPECT_NEAR(d.marks[0].width, 10.0, 1e-9);
  EXPECT_EQ(d.marks[0].tip, "24 bytes skipped at offset 1000: sync");
  EXPECT_NEAR(d.marks[1].x, 250.0, 1e-9);
  EXPECT_NEAR(d.marks[1].width, kMinimumSkipWidth + 0.25, 1e-9);
  EXPECT_EQ(d.marks[1].ranges, 2U);
  EXPECT_EQ(d.marks[1].tip, "2 ranges skipped, 200 bytes");
}

TEST(TimelineDrawing, ManySkippedRangesGiveAtMostAMarkPerPixel) {
  QualityRecord record;
  for (int i = 0; i < 100'000; ++i) {
    record.recording.skipped.push_back({i * 1000LL, 24, "sync", i * 0.001, i * 0.001 + 0.0001});
  }
  const TimelineDrawing d = DrawStreamTimeline(record, StreamQuality{}, {0.0, 100.0}, 400.0);
  EXPECT_LE(d.marks.size(), 200U);
  std::size_t ranges = 0;
  for (const TimelineMark& m : d.marks) ranges += m.ranges;
  EXPECT_EQ(ranges, 100'000U);
}

TEST(TimelineDrawing, AnEmptySpanDrawsWithoutDividingByZero) {
  QualityRecord record;
  StreamQuality stream;
  stream.timeline = {{S::Lock, 5.0, 5.0, 1, 0}, {S::Lost, 5.0, 5.0, 0, 2}};
  const TimelineDrawing d = DrawStreamTimeline(record, stream, {5.0, 5.0}, 300.0);
  ASSERT_EQ(d.rects.size(), 2U);
  for (const TimelineRect& r : d.rects) {
    EXPECT_GE(r.x, 0.0);
    EXPECT_LE(r.x + r.width, 300.0);
  }
}

TEST(TimelineDrawing, FiguresOfAStream) {
  const QualityRecord record = test::SampleQualityRecord();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Frames", "120020"},
      {"Locked", "114800"},
      {"Lost", "230"},
      {"Missing", "5200 (5000 without data)"},
      {"Not written", "7"},
      {"In lock", "99.83 %"},
      {"Longest dropout", "5.000000 s at 100:01:01:00.000000"},
      {"SFID errors", "0"},
  };
  EXPECT_EQ(StreamFigures(record.streams[0]), expected);
  EXPECT_EQ(StreamFigures(StreamQuality{})[6].second, "none");
}

TEST(TimelineDrawing, AxisTicksSpanTheTrack) {
  const std::vector<AxisTick> ticks = TimelineAxis({86400.0, 86520.0}, 600.0, 3);
  ASSERT_EQ(ticks.size(), 3U);
  EXPECT_DOUBLE_EQ(ticks[1].x, 300.0);
  EXPECT_EQ(ticks[0].text, "001:00:00:00.000000");
  EXPECT_EQ(ticks[1].text, "001:00:01:00.000000");
  EXPECT_EQ(ticks[2].text, "001:00:02:00.000000");
  EXPECT_EQ(TimelineAxis({0.0, 1.0}, 10.0, 0).size(), 2U);
}

}  // namespace
}  // namespace tessel
