// The quality record's own texts: the summary lines and the log lines, and the time
// span its pictures are drawn over.
#include "run/quality_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/quality_sample.h"

namespace tessel {
namespace {

TEST(QualityRecord, MakeStreamQualityTakesTheTimelinesCounts) {
  LockTimelineSetup setup;
  setup.frame_period = 0.01;
  LockTimeline timeline(setup);
  timeline.AddPacket(0.0, 1.0);
  for (int i = 0; i < 100; ++i) {
    if (i < 40 || i >= 45) timeline.AddLockedFrame(i * 0.01);
  }
  const LockTimelineResult result = timeline.Result();
  const StreamQuality s = MakeStreamQuality(3, 7, true, 0.01, 104, 9, 2, result);
  EXPECT_EQ(s.stream, 3);
  EXPECT_EQ(s.channel, 7);
  EXPECT_TRUE(s.video);
  EXPECT_EQ(s.frames, 104U);
  EXPECT_EQ(s.lost, 9U);
  EXPECT_EQ(s.not_written, 2U);
  EXPECT_EQ(s.locked, 95U);
  EXPECT_EQ(s.missing, 5U);
  EXPECT_EQ(s.dropouts, 1U);
  EXPECT_EQ(s.timeline, result.intervals);
  EXPECT_EQ(s.longest_dropout, result.longest_dropout);
  EXPECT_DOUBLE_EQ(s.percent_in_lock, 95.0);
}

TEST(QualityRecord, SummaryTextGivesTheRecordingAndEachStreamInALine) {
  const std::string text = QualitySummaryText(test::SampleQualityRecord());
  EXPECT_EQ(text,
            "quality: bytes skipped 4096 (ranges 1), bad header checksums 3, bad data checksums "
            "1, sequence gaps 1 (packets missing 4)\n"
            "quality: time packets used 120 (channel 1), of other channels 2, invalid 1, out of "
            "order 0, jumps 0\n"
            "quality: stream 1: in lock 99.83 %, frames missing 5200 (without data 5000), not "
            "written 7, SFID errors 0, longest dropout 5.000000 s from 100:01:01:00.000000\n"
            "quality: stream 2: in lock 99.13 %, frames missing 500 (without data 0), not "
            "written 0, SFID errors 0, longest dropout 0.002000 s from 100:01:00:05.014000\n");
}

TEST(QualityRecord, LogLinesNameEachDamageAndEachStretchOutOfLock) {
  const QualityRecord record = test::SampleQualityRecord();
  const std::vector<QualityLogLine> lines = QualityLogLines(record);
  std::vector<std::string> texts;
  for (const QualityLogLine& line : lines) texts.push_back(line.text);
  ASSERT_GE(lines.size(), 8U);
  EXPECT_EQ(texts[0],
            "DATA QUALITY: BYTES SKIPPED 4096 (RANGES 1), BAD HEADER CHECKSUMS 3, BAD DATA "
            "CHECKSUMS 1, SEQUENCE GAPS 1 (PACKETS MISSING 4)");
  EXPECT_EQ(texts[1], std::string("SKIPPED 4096 BYTES AT OFFSET 12345600: ") +
                          test::kSampleSkipReason +
                          ", AFTER 100:01:00:29.990000, BEFORE 100:01:00:30.010000");
  EXPECT_EQ(lines[1].code, 255);
  EXPECT_EQ(texts[2], "CHANNEL 2: SEQUENCE GAPS 1, PACKETS MISSING 4");
  EXPECT_EQ(texts[3],
            "TIME PACKETS: USED 120 (CHANNEL 1), OF OTHER CHANNELS 2 (NOT USED), INVALID 1, OUT "
            "OF ORDER 0, JUMPS 0");
  EXPECT_EQ(texts[4],
            "Stream 1 - Percent In Lock 99.83 - Frames Missing 5200 (5000 Without Data) - Not "
            "Written 7 - SFID Errors 0 - Longest Dropout 5.000000 s from 100:01:01:00.000000");
  EXPECT_EQ(texts[5],
            "Stream 1 - LOST 100:01:00:30.000000 TO 100:01:00:30.200000 (FRAMES MISSING 200)");
  EXPECT_EQ(texts[6],
            "Stream 1 - NO DATA 100:01:01:00.000000 TO 100:01:01:05.000000 (FRAMES MISSING 5000)");
  EXPECT_EQ(lines[6].code, 0);
  // Stream 2: its figures, the stretch before its data, then its merged noisy start.
  EXPECT_EQ(texts[7].rfind("Stream 2 - Percent In Lock 99.13", 0), 0U);
  EXPECT_EQ(lines[7].code, 1);
  EXPECT_EQ(texts[8],
            "Stream 2 - NO DATA 100:01:00:00.000000 TO 100:01:00:05.000000 (FRAMES MISSING 0)");
  EXPECT_EQ(texts[9].rfind("Stream 2 - MIXED 100:01:00:05.000000 TO ", 0), 0U) << texts[9];
}

TEST(QualityRecord, LogLinesOfManySkippedRangesAreBounded) {
  QualityRecord record;
  for (int i = 0; i < 1000; ++i) record.recording.skipped.push_back({i * 100LL, 24, "sync", {}, {}});
  // More ranges than the reader lists: the count covers them all.
  record.recording.skipped_ranges = 1500;
  const std::vector<QualityLogLine> lines = QualityLogLines(record);
  EXPECT_EQ(lines.size(), 1 + kMaxLoggedItems + 1 + 1);
  EXPECT_EQ(lines[0].text.rfind("DATA QUALITY: BYTES SKIPPED 0 (RANGES 1500)", 0), 0U);
  EXPECT_EQ(lines[kMaxLoggedItems + 1].text, "SKIPPED RANGES NOT LISTED: 1300");
}

TEST(QualityRecord, TheTimeSpanCoversTheRecordingAndEveryTimeline) {
  EXPECT_FALSE(QualityTimeSpan(QualityRecord{}));
  QualityRecord record;
  record.recording.first_time = 100.0;
  StreamQuality s;
  s.timeline = {{TimelineState::Lock, 90.0, 95.0, 5, 0}, {TimelineState::Lost, 95.0, 130.0, 0, 3}};
  record.streams.push_back(s);
  const std::optional<TimeSpan> span = QualityTimeSpan(record);
  ASSERT_TRUE(span);
  EXPECT_DOUBLE_EQ(span->from, 90.0);
  EXPECT_DOUBLE_EQ(span->to, 130.0);
}

}  // namespace
}  // namespace tessel
