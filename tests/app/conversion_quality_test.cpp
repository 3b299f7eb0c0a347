// What a conversion tells about its data: packets before the first time packet
// converted, one time source, impossible time packets skipped, frames of a last
// incomplete record counted, and the lock timeline of each stream against what the
// generator put into the recording.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/conversion_report.h"
#include "app/convert_request.h"
#include "ch10/synthetic.h"
#include "common/app_fixture.h"
#include "pcm/archive.h"
#include "pcm/archive_reader.h"
#include "run/conversion_run.h"

namespace tessel {
namespace {

constexpr double kDay = 86'400.0;
constexpr std::uint32_t kMonthYear = std::uint32_t{1} << 9;

class QualityConversionTest : public test::AppTest {
 protected:
  ConversionSummary Convert(const SynthOptions& options,
                            const std::vector<StreamSetting>& settings = {}) {
    const std::string recording = log.dir().File("rec.c10");
    synth = WriteSyntheticRecording(options, recording);
    EXPECT_TRUE(synth.ok) << synth.error;
    ConvertRequest request;
    request.recording = recording;
    request.project = log.dir().File("plan.prj");
    request.settings = settings;
    report = SetUpConversion(*state, request);
    EXPECT_TRUE(report.ok());
    const std::unique_ptr<ConversionRun> run = ConversionRun::Open(*state);
    run->Run();
    run->Finish();
    return run->summary();
  }

  static SynthOptions Options(double seconds) {
    SynthOptions o;
    o.duration_seconds = seconds;
    o.start_day = 200;
    o.start_seconds = 3'600.0;
    o.pcm = {SynthPcmStream{}};
    o.pcm[0].words_per_frame = 128;
    o.pcm[0].subframes = 4;
    return o;
  }

  static std::vector<ArkRecord> Records(const std::string& archive) {
    ArkReader reader;
    EXPECT_TRUE(reader.Open(archive)) << reader.error();
    std::vector<ArkRecord> records(static_cast<std::size_t>(reader.record_count()));
    for (std::size_t r = 0; r < records.size(); ++r)
      EXPECT_TRUE(reader.ReadRecord(static_cast<std::int64_t>(r), records[r]));
    return records;
  }

  // Every frame of the archive is one frame period after the one before it, and the
  // first one lies within the first few frames of the recording.
  static void ExpectSteadyStamps(const std::string& archive, double t0, double frame_time) {
    double previous = 0.0;
    bool first = true;
    for (const ArkRecord& record : Records(archive)) {
      for (const ArkFrame& frame : record.frames) {
        const double stamp = frame.header.TimeOfYear();
        if (first) {
          EXPECT_GE(stamp, t0 - 1e-6);
          EXPECT_LT(stamp, t0 + 4 * frame_time);
        } else {
          ASSERT_NEAR(stamp - previous, frame_time, 2e-6) << "at " << stamp;
        }
        previous = stamp;
        first = false;
      }
    }
    EXPECT_FALSE(first) << "no frame in " << archive;
  }

  // Log lines that hold `text`.
  std::size_t LinesHolding(const std::string& text) const {
    std::size_t count = 0;
    for (const test::LogLine& line : log.Lines()) {
      if (line.message.find(text) != std::string::npos) ++count;
    }
    return count;
  }

  SynthResult synth;
  ConvertSetupReport report;
};

double StartTime(const SynthOptions& o) {
  return o.start_day * kDay + o.start_seconds;
}

double FrameTime(const SynthPcmStream& s) {
  return static_cast<double>(s.words_per_frame * s.word_length) / static_cast<double>(s.bit_rate);
}

// The first time packet one second in: the second before it is converted with the
// offset it gives, frame for frame and stamp for stamp as when time comes first.
TEST_F(QualityConversionTest, DataBeforeTheFirstTimePacketIsConverted) {
  SynthOptions o = Options(2.0);
  const ConversionSummary first = Convert(o);
  const StreamOutcome base = first.streams.at(0);
  const std::vector<std::uint8_t> base_archive = test::ReadWholeFile(base.archive);
  o.time_from_second = 1;
  const ConversionSummary later = Convert(o);
  ASSERT_EQ(synth.time_packets, 1);
  const StreamOutcome& out = later.streams.at(0);
  EXPECT_TRUE(later.got_time);
  EXPECT_EQ(later.status(), ConversionStatus::Complete);
  EXPECT_EQ(out.frames, base.frames);
  EXPECT_EQ(out.lost, base.lost);
  EXPECT_EQ(out.records, base.records);
  const std::vector<std::uint8_t> archive = test::ReadWholeFile(out.archive);
  ASSERT_GT(archive.size(), static_cast<std::size_t>(kArkRecordsOffset));
  EXPECT_TRUE(std::equal(archive.begin() + kArkRecordsOffset, archive.end(),
                         base_archive.begin() + kArkRecordsOffset, base_archive.end()));
  ExpectSteadyStamps(out.archive, StartTime(o), FrameTime(o.pcm[0]));
}

// 255 frames a record: the frames of the last incomplete record are counted as not
// written, in the outcome, the text, the JSON and the quality record.
TEST_F(QualityConversionTest, FramesOfTheLastIncompleteRecordAreCountedNotWritten) {
  const SynthOptions o = Options(1.5);
  const ConversionSummary summary = Convert(o, {{1, "frames-per-interrupt", "255"}});
  const StreamOutcome& out = summary.streams.at(0);
  const std::uint64_t locked = out.frames - out.lost;
  EXPECT_EQ(static_cast<std::uint64_t>(out.records) * 255 + out.not_written, locked);
  EXPECT_EQ(out.not_written, locked % 255);
  EXPECT_GT(out.not_written, 0U);
  ASSERT_TRUE(summary.quality);
  const StreamQuality& q = summary.quality->streams.at(0);
  EXPECT_EQ(q.not_written, out.not_written);
  EXPECT_EQ(q.locked, locked);
  EXPECT_EQ(q.lost, out.lost);
  EXPECT_NE(ConversionSummaryText(summary).find("not written " + std::to_string(out.not_written)),
            std::string::npos)
      << ConversionSummaryText(summary);
  const auto json = nlohmann::json::parse(ConversionJson(report, &summary));
  EXPECT_EQ(json["run"]["streams"][0]["not_written"], out.not_written);
  EXPECT_EQ(json["quality"]["streams"][0]["not_written"], out.not_written);
  EXPECT_EQ(json["run"]["streams"][0]["lost"], out.lost);
}

// A second time channel five seconds behind: the recorder's time channel alone sets
// the time, the other's packets are counted.
TEST_F(QualityConversionTest, OneTimeChannelSetsTheTimeAndTheOtherIsCounted) {
  SynthOptions o = Options(3.0);
  o.second_time_channel_id = 9;
  o.second_time_offset_seconds = -5.0;
  const ConversionSummary summary = Convert(o);
  const StreamOutcome& out = summary.streams.at(0);
  EXPECT_TRUE(out.archive_ok);
  ExpectSteadyStamps(out.archive, StartTime(o), FrameTime(o.pcm[0]));
  ASSERT_TRUE(summary.quality);
  const TimePacketCounts& t = summary.quality->recording.time_packets;
  EXPECT_EQ(t.source_channel, 1);
  EXPECT_EQ(t.used, 3U);
  EXPECT_EQ(t.other_channels, 3U);
  EXPECT_EQ(t.jumps, 0U);
  EXPECT_EQ(LinesHolding("TIME PACKETS OF CHANNEL 9 NOT USED: TIME IS TAKEN FROM CHANNEL 1"), 1U);
}

// A time packet with an impossible time is skipped: limited into range it would move
// every later stamp.
TEST_F(QualityConversionTest, ImpossibleTimePacketsAreSkippedAndCounted) {
  struct Case {
    const char* name;
    SynthBadTime bad;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"day 0", {1, 1, 0x01000000, 0x000}, "day of year 0"},
      {"day 367", {1, 1, 0x01000100, 0x367}, "day of year 367"},
      {"month 13", {1, 1 | kMonthYear, 0x01000100, 0x20211301}, "month 13"},
      {"invalid BCD", {1, 1, 0x010001A0, 0x200}, "invalid BCD digit"},
      {"hours 24", {1, 1, 0x24000100, 0x200}, "hours beyond 23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SynthOptions o = Options(3.0);
    o.bad_times = {c.bad};
    const ConversionSummary summary = Convert(o);
    ExpectSteadyStamps(summary.streams.at(0).archive, StartTime(o), FrameTime(o.pcm[0]));
    ASSERT_TRUE(summary.quality);
    EXPECT_EQ(summary.quality->recording.time_packets.invalid, 1U);
    EXPECT_EQ(summary.quality->recording.time_packets.used, 2U);
    EXPECT_EQ(LinesHolding("(CHANNEL 1): " + c.reason), 1U);
  }
}

// Time packets in the month-and-year format give the archive its year.
TEST_F(QualityConversionTest, TheYearComesFromTheTimePackets) {
  SynthOptions o = Options(1.0);
  o.time_year = 2016;
  const ConversionSummary summary = Convert(o);
  const StreamOutcome& out = summary.streams.at(0);
  ArkReader reader;
  ASSERT_TRUE(reader.Open(out.archive));
  EXPECT_EQ(reader.header().lines.at(2).substr(31), "  YEAR 2016");
  EXPECT_EQ(reader.header().lines.at(3).substr(31), "  YEAR 2016");
  ASSERT_TRUE(summary.quality);
  EXPECT_EQ(summary.quality->recording.year, 2016);
  ExpectSteadyStamps(out.archive, StartTime(o), FrameTime(o.pcm[0]));
}

// Noise bursts at known times: a burst longer than the timeline's tolerance (half a
// minor frame) pushes the next frame out of its place and shows as a stretch out of
// lock that begins where the burst begins and ends where it ends, within a minor frame;
// a shorter burst leaves the frames in step and the stream in lock. The stretch after
// the last locked frame (frames the synchroniser could not finish at the recording's
// end) is the only other one.
TEST_F(QualityConversionTest, LostIntervalsMatchTheNoiseBursts) {
  SynthOptions o = Options(3.0);
  o.pcm[0].noise_bursts_per_second = 3;
  o.seed = 11;
  const ConversionSummary summary = Convert(o);
  const SynthStreamReport& stream = synth.streams.at(0);
  ASSERT_TRUE(summary.quality);
  const StreamQuality& q = summary.quality->streams.at(0);
  const double rate = static_cast<double>(o.pcm[0].bit_rate);
  const double frame = FrameTime(o.pcm[0]);
  const double end = StartTime(o) + o.duration_seconds;
  struct Burst {
    double from;
    double to;
  };
  std::vector<Burst> long_bursts;
  std::size_t short_bursts = 0;
  for (std::size_t i = 0; i < stream.noise_first_bits.size(); ++i) {
    const double from = StartTime(o) + static_cast<double>(stream.noise_first_bits[i]) / rate;
    const double seconds = static_cast<double>(stream.noise_lengths[i]) / rate;
    if (seconds > 0.52 * frame) long_bursts.push_back({from, from + seconds});
    if (seconds < 0.48 * frame) ++short_bursts;
  }
  ASSERT_GE(long_bursts.size(), 3U);
  ASSERT_GE(short_bursts, 3U);
  ASSERT_EQ(long_bursts.size() + short_bursts, stream.noise_first_bits.size());
  std::vector<TimelineInterval> lost;
  for (const TimelineInterval& interval : q.timeline) {
    if (interval.state == TimelineState::Lost && interval.to < end - frame)
      lost.push_back(interval);
  }
  EXPECT_FALSE(q.timeline_merged);
  ASSERT_EQ(lost.size(), long_bursts.size());
  for (std::size_t i = 0; i < lost.size(); ++i) {
    EXPECT_NEAR(lost[i].from, long_bursts[i].from, frame) << "burst " << i;
    EXPECT_NEAR(lost[i].to, long_bursts[i].to, frame) << "burst " << i;
  }
  EXPECT_EQ(q.dropouts, long_bursts.size());
}

}  // namespace
}  // namespace tessel
