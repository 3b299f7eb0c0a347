// Whole conversions of synthetic recordings: every archive record, minor frame, header
// word and device value is checked against what the generator put into the recording,
// with times worked out from bit positions and the bit rate alone.
#include "run/conversion_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/conversion_report.h"
#include "app/convert_request.h"
#include "ch10/synthetic.h"
#include "common/app_fixture.h"
#include "common/recording_fixtures.h"
#include "pcm/archive_reader.h"
#include "pcm/frame_sync_builder.h"
#include "support/format.h"

namespace tessel {
namespace {

using test::AppTest;

constexpr double kDay = 86'400.0;

// The words of minor frame `frame` of PCM stream `index` as the generator lays them
// out: pattern words (pattern left-aligned, zero-filled), the subframe counter in the
// word after a leading pattern, the generator's value everywhere else.
std::vector<std::uint16_t> ExpectedFrame(const SynthPcmStream& s, int index, std::int64_t frame) {
  const int wl = s.word_length;
  const int n = (s.pattern_length + wl - 1) / wl;
  const int first_pattern_word = s.pattern_leads ? 0 : s.words_per_frame - n;
  const int sfid_word = s.subframes > 1 ? (s.pattern_leads ? n : 0) : -1;
  std::vector<std::uint16_t> words;
  for (int j = 0; j < s.words_per_frame; ++j) {
    std::uint64_t value = 0;
    if (j >= first_pattern_word && j < first_pattern_word + n) {
      // Bit p of the pattern words is pattern bit p (most significant first), then zeros.
      for (int b = 0; b < wl; ++b) {
        const int p = (j - first_pattern_word) * wl + b;
        const std::uint64_t bit =
            p < s.pattern_length ? (s.pattern >> (s.pattern_length - 1 - p)) & 1U : 0U;
        value = (value << 1) | bit;
      }
    } else if (j == sfid_word) {
      value = static_cast<std::uint64_t>(frame % s.subframes);
    } else {
      value = SyntheticWordValue(index, frame, j, wl);
    }
    words.push_back(static_cast<std::uint16_t>(value));
  }
  return words;
}

// Header words 1 to 4 of time t, byte-exchanged as stored: BCD of day, hh mm, ss and
// 100/10 ms, ms/100/10/1 us. `t` must lie on a whole microsecond.
std::vector<std::uint16_t> ExpectedTimeWords(double t) {
  const auto us = static_cast<std::int64_t>(std::llround(t * 1e6));
  const std::int64_t day = us / 86'400'000'000;
  std::int64_t rest = us % 86'400'000'000;
  const std::int64_t h = rest / 3'600'000'000;
  rest %= 3'600'000'000;
  const std::int64_t m = rest / 60'000'000;
  rest %= 60'000'000;
  const std::int64_t sec = rest / 1'000'000;
  const std::int64_t micro = rest % 1'000'000;
  auto bcd = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    const auto w = static_cast<std::uint16_t>((a << 12) | (b << 8) | (c << 4) | d);
    return static_cast<std::uint16_t>((w >> 8) | (w << 8));
  };
  return {bcd(0, day / 100, day / 10 % 10, day % 10), bcd(h / 10, h % 10, m / 10, m % 10),
          bcd(sec / 10, sec % 10, micro / 100'000, micro / 10'000 % 10),
          bcd(micro / 1000 % 10, micro / 100 % 10, micro / 10 % 10, micro % 10)};
}

class ConversionTest : public AppTest {
 protected:
  // Writes the recording, runs the road and the conversion, and returns the summary.
  ConversionSummary Convert(const SynthOptions& options,
                            const std::vector<StreamSetting>& settings = {}) {
    const std::string recording = log.dir().File("rec.c10");
    const SynthResult written = WriteSyntheticRecording(options, recording);
    EXPECT_TRUE(written.ok) << written.error;
    ConvertRequest request;
    request.recording = recording;
    request.project = log.dir().File("plan.prj");
    request.settings = settings;
    const ConvertSetupReport report = SetUpConversion(*state, request);
    EXPECT_TRUE(report.ok());
    const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(*state);
    ConversionRun& run = *opened;
    run.Run();
    run.Finish();
    display = run.display();
    return run.summary();
  }

  // Checks the archive of PCM stream `index` of a recording without noise: frames in
  // order from the first locked one, their words, header words, device values, record
  // time stamps and the Start and Stop lines. Returns the number of frames read.
  std::int64_t CheckPcmArchive(const SynthOptions& o, int index, const StreamOutcome& outcome) {
    const SynthPcmStream& s = o.pcm[static_cast<std::size_t>(index)];
    const decomsetupstruct& decom =
        state->config().PcmSetups[static_cast<std::size_t>(index)].DecomSetup;
    ArkReader reader;
    EXPECT_TRUE(reader.Open(outcome.archive)) << reader.error();
    EXPECT_EQ(reader.trailing_bytes(), 0);
    EXPECT_EQ(reader.record_count(), outcome.records);
    const std::int64_t frame_bits = static_cast<std::int64_t>(s.words_per_frame) * s.word_length;
    const double rate = static_cast<double>(s.bit_rate);
    const double t0 = o.start_day * kDay + o.start_seconds;
    const std::int64_t first_bit = s.packing == SynthPacking::Throughput ? s.bit_offset : 0;
    // The generator begins a new year after day 366.
    auto frame_time = [&](std::int64_t k) {
      const double t = t0 + static_cast<double>(first_bit + k * frame_bits) / rate;
      return t >= 367 * kDay ? t - 366 * kDay : t;
    };

    std::int64_t k = -1;  // generator frame of the next archive frame
    std::int64_t frames = 0;
    double first_time = 0.0;
    double last_time = 0.0;
    for (std::int64_t r = 0; r < reader.record_count(); ++r) {
      ArkRecord record;
      EXPECT_TRUE(reader.ReadRecord(r, record));
      if (k < 0) {  // the first locked frame is one of the first few
        for (std::int64_t c = 0; c < 4 && k < 0; ++c) {
          if (record.frames.at(0).words == ExpectedFrame(s, index, c)) k = c;
        }
        EXPECT_GE(k, 0) << "first frame not found";
        if (k < 0) return 0;
        first_time = frame_time(k);
      }
      EXPECT_NEAR(record.time_stamp, frame_time(k), 1e-7) << "record " << r;
      const std::vector<double> devices = {3.0, 2.0, 2.0, record.time_stamp, rate, 1.0,
                                           record.time_stamp, 2.0, 16'777'215.0, 1.0, 0.0, 0.0};
      EXPECT_EQ(record.device_values, devices) << "record " << r;
      EXPECT_EQ(record.frames.size(), static_cast<std::size_t>(decom.FramesPerInterrupt));
      for (const ArkFrame& frame : record.frames) {
        EXPECT_EQ(frame.words, ExpectedFrame(s, index, k)) << "frame " << k;
        const std::vector<std::uint16_t> time_words(frame.header.words.begin(),
                                                    frame.header.words.begin() + 4);
        EXPECT_EQ(time_words, ExpectedTimeWords(frame_time(k))) << "frame " << k;
        EXPECT_EQ(frame.header.words[4], 0x7000 | (s.subframes > 1 ? k % s.subframes : 0))
            << "frame " << k;
        last_time = frame_time(k);
        ++k;
        ++frames;
      }
      if (HasFailure()) return frames;
    }
    const ArkHeaderInfo& info = reader.header();
    EXPECT_EQ(info.lines.at(2).substr(0, 31), "Start Time :" + TimeOfYearText(first_time));
    EXPECT_EQ(info.lines.at(3).substr(0, 31), "Stop Time  :" + TimeOfYearText(last_time));
    return frames;
  }

  ConversionDisplay display;
};

struct PcmCase {
  const char* name;
  SynthPcmStream stream;
  std::uint64_t lost;  // lost frames the counting rule gives
  std::vector<StreamSetting> settings = {};
};

SynthPcmStream Pcm(int words, int word_length, int subframes = 1) {
  SynthPcmStream s;
  s.bit_rate = 1'000'000;
  s.words_per_frame = words;
  s.word_length = word_length;
  s.subframes = subframes;
  return s;
}

std::vector<PcmCase> PcmCases() {
  std::vector<PcmCase> cases;
  // Aligned: the first call holds one frame's worth and is lost; every later one locks.
  cases.push_back({"aligned", Pcm(128, 16), 1});
  // The pattern 5 bits in: found after 5 shifts; the second call then leaves too few
  // bits for two frames once, so two calls are lost.
  PcmCase offset{"offset5", Pcm(128, 16), 2};
  offset.stream.bit_offset = 5;
  cases.push_back(offset);
  PcmCase subframes{"subframes", Pcm(64, 16, 16), 1};
  cases.push_back(subframes);
  // Trailing pattern: the first read's previous words are not the data it closes.
  // Trailing pattern (TMATS always gives a leading one: the operator says it trails).
  // Lost: the first call; the second finds frame 0's pattern but no data before it; the
  // third then holds less than two frames' worth.
  PcmCase trailing{"trailing", Pcm(100, 16), 3, {{1, "fsp-position", "TRAILS"}}};
  trailing.stream.pattern_leads = false;
  cases.push_back(trailing);
  // 10-bit words, 1 280 bits: whole 16-bit words per frame.
  cases.push_back({"wordlen10", Pcm(128, 10, 4), 1});
  cases.push_back({"wordlen12", Pcm(100, 12, 8), 1});
  PcmCase packed{"packed32", Pcm(64, 16, 4), 1};
  packed.stream.packing = SynthPacking::Packed;
  packed.stream.align32 = true;
  cases.push_back(packed);
  PcmCase unpacked{"unpacked", Pcm(64, 16, 4), 1};
  unpacked.stream.packing = SynthPacking::Unpacked;
  cases.push_back(unpacked);
  // A 24-bit pattern in 16-bit words: the second word starts inside the pattern.
  PcmCase pattern24{"pattern24", Pcm(80, 16), 1};
  pattern24.stream.pattern = 0xFAF320;
  pattern24.stream.pattern_length = 24;
  cases.push_back(pattern24);
  return cases;
}

class PcmConversionTest : public ConversionTest, public ::testing::WithParamInterface<PcmCase> {};

TEST_P(PcmConversionTest, ArchiveHoldsEveryLockedFrameWithItsTime) {
  SynthOptions o;
  o.duration_seconds = 1.5;
  o.start_day = 123;
  o.start_seconds = 45'296.0;
  o.pcm = {GetParam().stream};
  const ConversionSummary summary = Convert(o, GetParam().settings);
  ASSERT_TRUE(summary.got_time);
  ASSERT_EQ(summary.streams.size(), 1U);
  const StreamOutcome& out = summary.streams[0];
  EXPECT_TRUE(out.archive_ok) << out.error;
  EXPECT_TRUE(summary.converted());
  const SynthPcmStream& s = o.pcm[0];
  const std::int64_t frame_bits = static_cast<std::int64_t>(s.words_per_frame) * s.word_length;
  const std::int64_t stream_bits =
      static_cast<std::int64_t>(o.duration_seconds * static_cast<double>(s.bit_rate));
  const std::int64_t frames = stream_bits / frame_bits;
  // Every whole frame's worth of queued words is one chunk.
  if (s.packing == SynthPacking::Throughput) {
    const std::int64_t queued_bits = (stream_bits + 31) / 32 * 32;
    EXPECT_EQ(out.frames, static_cast<std::uint64_t>(queued_bits / (frame_bits / 16 * 16)));
  } else {
    EXPECT_EQ(out.frames, static_cast<std::uint64_t>(frames));
  }
  EXPECT_EQ(out.lost, GetParam().lost);
  const std::int64_t checked = CheckPcmArchive(o, 0, out);
  const int fpi = state->config().PcmSetups[0].DecomSetup.FramesPerInterrupt;
  EXPECT_EQ(checked, out.records * fpi);
  EXPECT_EQ(out.records, static_cast<std::int64_t>(out.frames - out.lost) / fpi);
  EXPECT_EQ(out.archive_bytes, 5121 + out.records * (8 + 4 + (s.words_per_frame + 5) * fpi * 2 + 96));
}

INSTANTIATE_TEST_SUITE_P(Synthetic, PcmConversionTest, ::testing::ValuesIn(PcmCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Two seconds across the year end, one and seven frames a record: the time packets read
// day 366, 23:59:59 and then day 1, 00:00:00. The generator writes the time packet of
// midnight before the PCM packet that began 1.6 ms earlier, so frame 487 (queued values
// of the packet before) and frame 488 (bits 999 424 to 1 001 471) are timed after the
// new year's offset came; recorded before midnight, they keep day 366: 23:59:59.997376
// and 23:59:59.999424. Frame 489 (bit 1 001 472) carries day 1, 00:00:00.001472. With
// seven frames a record, frame 489 is spaced from the record's first frame (frame 483)
// and must carry day 1 all the same.
class YearEndConversionTest : public ConversionTest, public ::testing::WithParamInterface<int> {};

TEST_P(YearEndConversionTest, FramesAcrossTheYearEndKeepTheirDays) {
  SynthOptions o;
  o.duration_seconds = 2.0;
  o.start_day = 366;
  o.start_seconds = 86'399.0;
  o.pcm = {Pcm(128, 16)};
  const ConversionSummary summary =
      Convert(o, {{1, "frames-per-interrupt", std::to_string(GetParam())}});
  ASSERT_TRUE(summary.got_time);
  const StreamOutcome& out = summary.streams.at(0);
  EXPECT_TRUE(out.archive_ok) << out.error;
  ASSERT_EQ(state->config().PcmSetups[0].DecomSetup.FramesPerInterrupt, GetParam());
  // CheckPcmArchive times frame k from its bit position, past day 366 into day 1.
  const std::int64_t frames = CheckPcmArchive(o, 0, out);
  EXPECT_EQ(frames, out.records * GetParam());
  EXPECT_GT(frames, 900);
  ArkReader reader;
  ASSERT_TRUE(reader.Open(out.archive));
  EXPECT_EQ(reader.header().lines.at(2).substr(0, 23), "Start Time :366:23:59:5");
  EXPECT_EQ(reader.header().lines.at(3).substr(0, 23), "Stop Time  :001:00:00:0");
}

INSTANTIATE_TEST_SUITE_P(FramesPerRecord, YearEndConversionTest, ::testing::Values(1, 7));

// Frames of 8-bit words whose length is not a multiple of 16 bits: chunks are one word
// short of a frame, so the synchroniser runs short of bits now and then; the frames it
// returns are still every frame in order.
TEST_F(ConversionTest, FramesOfOddLengthStayInOrder) {
  SynthOptions o;
  o.duration_seconds = 1.0;
  o.pcm = {Pcm(99, 8)};
  o.pcm[0].pattern = 0xFE6B28;
  o.pcm[0].pattern_length = 24;
  const ConversionSummary summary = Convert(o);
  const StreamOutcome& out = summary.streams.at(0);
  EXPECT_TRUE(out.archive_ok);
  EXPECT_GT(out.lost, 1U);
  EXPECT_GT(CheckPcmArchive(o, 0, out), 1000);
}

TEST_F(ConversionTest, NoiseBurstsCostFramesButNeverGarbleThem) {
  SynthOptions o;
  o.duration_seconds = 2.0;
  o.pcm = {Pcm(128, 16, 4)};
  o.pcm[0].noise_bursts_per_second = 20;
  o.seed = 7;
  const ConversionSummary summary = Convert(o);
  const StreamOutcome& out = summary.streams.at(0);
  ArkReader reader;
  ASSERT_TRUE(reader.Open(out.archive));
  std::int64_t previous = -1;
  for (std::int64_t r = 0; r < reader.record_count(); ++r) {
    ArkRecord record;
    ASSERT_TRUE(reader.ReadRecord(r, record));
    for (const ArkFrame& frame : record.frames) {
      // Identify the frame by its first data word after the pattern and counter.
      std::int64_t k = previous + 1;
      while (k < previous + 40 && frame.words != ExpectedFrame(o.pcm[0], 0, k)) ++k;
      ASSERT_LT(k, previous + 40) << "record " << r << " holds a frame the stream never sent";
      EXPECT_EQ(frame.header.subframe_id, k % 4);
      previous = k;
    }
  }
  EXPECT_GT(previous, 900);
}

TEST_F(ConversionTest, VideoFramesAreTheTransportStreamInOrder) {
  SynthOptions o;
  o.duration_seconds = 1.0;
  o.pcm.clear();
  o.video = {SynthVideoStream{}};
  const ConversionSummary summary = Convert(o);
  const StreamOutcome& out = summary.streams.at(0);
  EXPECT_TRUE(out.video);
  EXPECT_EQ(out.lost, 0U);
  ArkReader reader;
  ASSERT_TRUE(reader.Open(out.archive));
  std::int64_t packet = 0;
  for (std::int64_t r = 0; r < reader.record_count(); ++r) {
    ArkRecord record;
    ASSERT_TRUE(reader.ReadRecord(r, record));
    for (const ArkFrame& frame : record.frames) {
      std::uint8_t expected[188];
      SyntheticTsPacket(0, packet++, expected);
      ASSERT_EQ(frame.words.size(), 188U);
      for (std::size_t b = 0; b < 188; ++b)
        ASSERT_EQ(frame.words[b], expected[b]) << "packet " << packet - 1 << " byte " << b;
    }
  }
  const int fpi = state->config().PcmSetups[0].DecomSetup.FramesPerInterrupt;
  EXPECT_EQ(packet, out.records * fpi);
  EXPECT_GT(packet, 1300);  // 2 Mbit/s for 1 s: 1 329 transport stream packets
}

TEST_F(ConversionTest, DisplayShowsStatisticsAndStreams) {
  SynthOptions o;
  o.duration_seconds = 1.0;
  o.pcm = {Pcm(128, 16)};
  const ConversionSummary summary = Convert(o);
  EXPECT_EQ(display.caption, "PROCESSING CH10 File -> rec");
  EXPECT_EQ(display.channel_grid[0][1], "Pkt Cnt");
  EXPECT_EQ(display.channel_grid[3][0], "0x09 PCM F1");
  EXPECT_EQ(display.channel_grid[3][2], "2");
  EXPECT_EQ(display.channel_grid[5][1], "-----");  // no 1553 packets
  EXPECT_EQ(display.stream_grid[1][4], "LOCK");
  EXPECT_EQ(display.stream_grid[1][1], "488.28");
  EXPECT_EQ(display.stream_grid[2][1], "-----");
  EXPECT_FALSE(display.abort_visible);
  EXPECT_NE(display.bitrate_text.find("Converted File @ "), std::string::npos);
  EXPECT_TRUE(Sounded(880, 100));  // BeepDone
  EXPECT_EQ(LinesWith("Stream 1 - Number of Frames Lost Sync 1").size(), 1U);
  EXPECT_EQ(summary.packets, display.packets);
}

TEST_F(ConversionTest, AbortStopsWithinOneRefreshAndFinishesTheArchives) {
  SynthOptions o;
  o.duration_seconds = 5.0;
  o.pcm = {Pcm(128, 16)};
  const std::string recording = log.dir().File("rec.c10");
  ASSERT_TRUE(WriteSyntheticRecording(o, recording).ok);
  ConvertRequest request;
  request.recording = recording;
  request.project = log.dir().File("plan.prj");
  ASSERT_TRUE(SetUpConversion(*state, request).ok());
  const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(*state);
  ConversionRun& run = *opened;
  int calls = 0;
  run.Run([&](const ConversionDisplay&) { return ++calls < 2; });
  run.Finish();
  const ConversionSummary& summary = run.summary();
  EXPECT_TRUE(summary.aborted);
  EXPECT_EQ(summary.packets, 2 * kRefreshPackets);
  const StreamOutcome& out = summary.streams.at(0);
  EXPECT_TRUE(out.archive_ok);
  ArkReader reader;
  ASSERT_TRUE(reader.Open(out.archive));
  EXPECT_EQ(reader.record_count(), out.records);
  EXPECT_EQ(reader.trailing_bytes(), 0);
  EXPECT_NE(reader.header().lines.at(2), "Start Time :000:00:00:00.000000  YEAR " +
                                             std::to_string(CurrentCalendarYear()));
}

// Runs built in memory: time packets, PCM packets on chosen channels, and the streams
// put straight into the run state.
class DispatchTest : public AppTest {
 protected:
  static constexpr char kEb90[] = "1110101110010000";

  // Stream i on `channels[i]`: 4 words of 16 bits, EB90 leading, one frame per record.
  void SetStreams(const std::vector<std::uint16_t>& channels) {
    auto& config = state->config();
    config.NumStreams = static_cast<std::int32_t>(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
      config.Streams[i].ChannelId = channels[i];
      config.Streams[i].DataType = 0;
      config.PcmSetups[i].DecomSetup = *test::MakeSetup(test::Words(4, 16), kEb90, 16);
      config.PcmSetups[i].DecomSetup.FramesPerInterrupt = 1;
      config.PcmSetups[i].DecomSetup.BitRate = 64'000;
    }
    state->ProjectDirectory = log.dir().path().string();
    state->ProjectTitle = "PLAN";
  }

  // Eight frames (EB90, frame number, two words) on `channel`.
  static test::PacketParts Pcm(std::uint16_t channel, int first_frame) {
    std::vector<std::uint16_t> words;
    for (int f = first_frame; f < first_frame + 8; ++f) {
      const auto n = static_cast<std::uint16_t>(f);
      words.insert(words.end(), {0xEB90, n, n, n});
    }
    test::PacketParts parts;
    parts.channel = channel;
    parts.data_type = 0x09;
    parts.csdw = 1U << 20;
    parts.payload = test::WordsPayload(words);
    return parts;
  }

  static test::PacketParts Time() {
    test::PacketParts parts;
    parts.channel = 1;
    parts.data_type = 0x11;
    parts.payload = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    return parts;
  }

  ConversionSummary Run(const test::RecordingBuilder& recording) {
    state->Ch10FileName = log.dir().File("rec.c10");
    test::WriteWholeFile(state->Ch10FileName, recording.bytes());
    const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(*state);
    ConversionRun& run = *opened;
    run.Run();
    run.Finish();
    return run.summary();
  }
};

TEST_F(DispatchTest, PacketsBeforeTheFirstTimePacketAreConvertedWithItsOffset) {
  SetStreams({2});
  test::RecordingBuilder recording;
  recording.Add(Pcm(2, 0)).Add(Time()).Add(Pcm(2, 8));
  const ConversionSummary summary = Run(recording);
  EXPECT_TRUE(summary.got_time);
  EXPECT_EQ(summary.packets, 3);
  // Both packets' eight chunks reach the stream: the time packet ahead gave the offset.
  EXPECT_EQ(summary.streams.at(0).frames, 16U);
  ASSERT_TRUE(summary.quality);
  EXPECT_EQ(summary.quality->recording.time_packets.used, 1U);
}

// The look ahead searches past a damaged header as the walk does: the stream's packet
// in front of the damage is converted with the time packet's offset, and the damaged
// packet is told as skipped.
TEST_F(DispatchTest, PacketsBeforeDamageAndATimePacketAreConverted) {
  SetStreams({2});
  test::PacketParts damaged = Pcm(2, 8);
  damaged.sync = 0x1234;
  test::RecordingBuilder recording;
  recording.Add(Pcm(2, 0)).Add(damaged).Add(Time()).Add(Pcm(2, 16));
  const ConversionSummary summary = Run(recording);
  EXPECT_TRUE(summary.got_time);
  EXPECT_EQ(summary.packets_before_time, 0);
  EXPECT_EQ(summary.damage.skipped_places, 1U);
  EXPECT_EQ(summary.streams.at(0).frames, 16U);
}

// A time packet beyond the look ahead's reach: the stream's packet before it is counted,
// said and not converted.
TEST_F(DispatchTest, PacketsBeforeATimePacketTheLookAheadMissedAreCounted) {
  SetStreams({2});
  state->time_lookahead.max_packets = 1;
  test::RecordingBuilder recording;
  recording.Add(Pcm(2, 0)).Add(Time()).Add(Pcm(2, 16));
  const ConversionSummary summary = Run(recording);
  EXPECT_TRUE(summary.got_time);
  EXPECT_EQ(summary.packets_before_time, 1);
  EXPECT_EQ(summary.streams.at(0).frames, 8U);
  EXPECT_EQ(LinesWith("PACKETS BEFORE THE FIRST TIME PACKET NOT CONVERTED: 1").size(), 1U);
  EXPECT_NE(ConversionSummaryText(summary).find("1 packet of the streams came before the first "
                                                "usable time packet and was not converted"),
            std::string::npos);
}

TEST_F(DispatchTest, TwoStreamsOnOneChannelFeedTheFirst) {
  SetStreams({2, 2, 3});
  test::RecordingBuilder recording;
  recording.Add(Time()).Add(Pcm(2, 0)).Add(Pcm(3, 0)).Add(Pcm(5, 0));
  const ConversionSummary summary = Run(recording);
  EXPECT_EQ(summary.streams.at(0).frames, 8U);
  EXPECT_EQ(summary.streams.at(1).frames, 0U);
  EXPECT_EQ(summary.streams.at(2).frames, 8U);
  EXPECT_EQ(summary.streams.at(0).records, 7);
  EXPECT_TRUE(summary.converted());
}

TEST_F(DispatchTest, RecordingWithoutTimePacketsConvertsNothing) {
  SetStreams({2});
  test::RecordingBuilder recording;
  recording.Add(Pcm(2, 0)).Add(Pcm(2, 8));
  const ConversionSummary summary = Run(recording);
  EXPECT_FALSE(summary.got_time);
  EXPECT_FALSE(summary.converted());
  const auto lines = LinesWith("NEVER GOT A TIME PACKET..DATA NOT PROCESSED");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].code, "000255");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_FALSE(Sounded(880, 100));
  // The archive holds its header only, and is whole.
  const StreamOutcome& out = summary.streams.at(0);
  EXPECT_TRUE(out.archive_ok);
  EXPECT_EQ(out.archive_bytes, kArkRecordsOffset);
  EXPECT_EQ(ConversionSummaryText(summary).find("nothing converted") != std::string::npos, true);
}

// A stream whose setup is refused converts nothing; the run goes on with the others and
// its outcome says why, as the log line did when it was set up.
TEST_F(DispatchTest, AStreamThatCannotBeSetUpSaysWhy) {
  SetStreams({2, 3});
  state->config().PcmSetups[1].DecomSetup.WordsPerFrame = 0;
  test::RecordingBuilder recording;
  recording.Add(Time()).Add(Pcm(2, 0)).Add(Pcm(3, 0));
  const ConversionSummary summary = Run(recording);
  EXPECT_TRUE(summary.streams.at(0).active);
  EXPECT_GT(summary.streams.at(0).records, 0);
  const StreamOutcome& refused = summary.streams.at(1);
  EXPECT_FALSE(refused.active);
  EXPECT_EQ(refused.error.rfind("PCM frame synchroniser not set up: ", 0), 0U) << refused.error;
  EXPECT_NE(refused.error.find("0 words"), std::string::npos) << refused.error;
  const auto lines = LinesWith(refused.error + "; the stream will not be synchronised");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].code, "000001");
}

TEST_F(DispatchTest, MissingRecordingEndsAtTheFirstRead) {
  SetStreams({2});
  state->Ch10FileName = log.dir().File("absent.c10");
  const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(*state);
  ConversionRun& run = *opened;
  run.Run();
  run.Finish();
  EXPECT_EQ(run.summary().packets, 0);
  EXPECT_FALSE(run.summary().converted());
}

// A recording cut or damaged part way: the summary says where the walk ended and why,
// or what it skipped (text, log line), so a conversion of part of a recording is never
// taken for all of it.
TEST_F(DispatchTest, SummarySaysWhereAndWhyTheWalkEnded) {
  SetStreams({2});
  test::RecordingBuilder recording;
  recording.Add(Time()).Add(Pcm(2, 0)).Add(Pcm(2, 8)).Add(Pcm(2, 16));
  const std::vector<std::uint8_t> whole = recording.bytes();
  ASSERT_EQ(whole.size(), 312U);  // packets at 0 (time), 36, 128 and 220
  const auto with_length = [&whole](std::uint32_t length) {
    std::vector<std::uint8_t> bytes = whole;
    for (int i = 0; i < 4; ++i)
      bytes[128 + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    RecordingEnd reason;
    std::int64_t offset;
    std::int64_t skipped = 0;
  };
  const std::vector<Case> cases = {
      {"whole", whole, RecordingEnd::Complete, 312},
      {"cut inside the last packet",
       {whole.begin(), whole.end() - 10},
       RecordingEnd::PacketCut,
       220},
      {"cut inside the last header",
       {whole.begin(), whole.begin() + 230},
       RecordingEnd::HeaderCut,
       220},
      // The damaged header is searched past; the packet after it is converted.
      {"packet length 0", with_length(0), RecordingEnd::Complete, 312, 92},
      {"packet length 0xFFFFFFFF", with_length(0xFFFFFFFFU), RecordingEnd::Complete, 312, 92},
  };
  const auto end_lines = [this] {
    std::size_t count = 0;
    for (const test::LogLine& line : log.Lines()) {
      if (line.message.rfind("RECORDING NOT READ TO ITS END: ", 0) == 0) ++count;
    }
    return count;
  };
  for (const Case& c : cases) {
    state->Ch10FileName = log.dir().File("rec.c10");
    test::WriteWholeFile(state->Ch10FileName, c.bytes);
    const std::size_t lines_before = end_lines();
    const std::string skipped_line =
        "SKIPPED " + std::to_string(c.skipped) + " BYTES AT OFFSET 128: ";
    const auto skipped_lines = [this, &skipped_line] {
      std::size_t count = 0;
      for (const test::LogLine& line : log.Lines()) {
        if (line.message.rfind(skipped_line, 0) == 0) ++count;
      }
      return count;
    };
    const std::size_t skipped_lines_before = skipped_lines();
    const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(*state);
    ConversionRun& run = *opened;
    run.Run();
    run.Finish();
    const ConversionSummary& summary = run.summary();
    EXPECT_EQ(summary.end.reason, c.reason) << c.what;
    EXPECT_EQ(summary.end.offset, c.offset) << c.what;
    EXPECT_EQ(summary.file_size, static_cast<std::int64_t>(c.bytes.size())) << c.what;
    const std::string text = ConversionSummaryText(summary);
    const bool whole_walk = c.reason == RecordingEnd::Complete;
    EXPECT_EQ(text.find("recording not read to its end: " + RecordingEndText(summary.end)) !=
                  std::string::npos,
              !whole_walk)
        << c.what << "\n"
        << text;
    EXPECT_EQ(end_lines() - lines_before, whole_walk ? 0U : 1U) << c.what;
    EXPECT_EQ(LinesWith("RECORDING NOT READ TO ITS END: " + RecordingEndText(summary.end)).size(),
              whole_walk ? 0U : 1U)
        << c.what;
    EXPECT_EQ(summary.damage.bytes_skipped, c.skipped) << c.what;
    EXPECT_EQ(summary.packets, c.skipped > 0 ? 3 : static_cast<std::int64_t>(
                                                      (c.offset - 36) / 92 + 1))
        << c.what;
    const std::string skipped = "skipped " + std::to_string(c.skipped) + " bytes in 1 place";
    EXPECT_EQ(text.find(skipped) != std::string::npos, c.skipped > 0) << c.what << "\n" << text;
    EXPECT_EQ(skipped_lines() - skipped_lines_before, c.skipped > 0 ? 1U : 0U)
        << c.what;
    ASSERT_TRUE(summary.quality) << c.what;
    const RecordingQuality& quality = summary.quality->recording;
    EXPECT_EQ(quality.bytes_skipped, c.skipped) << c.what;
    EXPECT_EQ(quality.skipped_ranges, c.skipped > 0 ? 1U : 0U) << c.what;
    if (c.skipped > 0) {
      EXPECT_NE(summary.status(), ConversionStatus::Complete) << c.what;
      // The quality record places the damaged packet by the times of the packets on
      // either side.
      ASSERT_EQ(quality.skipped.size(), 1U) << c.what;
      const SkippedRange& range = quality.skipped[0];
      EXPECT_EQ(range.offset, 128) << c.what;
      EXPECT_EQ(range.bytes, c.skipped) << c.what;
      ASSERT_TRUE(range.time_before && range.time_after) << c.what;
      EXPECT_LE(*range.time_before, *range.time_after) << c.what;
    }
  }
}

// The sample recording's video channels: raw 188-byte frames, each a transport stream
// packet starting with 0x47, in the order the packets carry them.
TEST_F(ConversionTest, SampleRecordingVideoChannels) {
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "no sample recordings";
  ConvertRequest request;
  request.recording = test::RecordingPath("sample.c10");
  request.project = log.dir().File("sample.prj");
  request.channels = {{13, true}, {14, true}};
  ASSERT_TRUE(SetUpConversion(*state, request).ok());
  const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(*state);
  ConversionRun& run = *opened;
  run.Run();
  run.Finish();
  const ConversionSummary& summary = run.summary();
  ASSERT_EQ(summary.streams.size(), 2U);

  // The transport stream bytes of channel 13 straight from the file: each payload word
  // holds its first byte in the high half.
  const std::vector<std::uint8_t> bytes = test::ReadWholeFile(request.recording);
  std::vector<std::uint8_t> ts;
  for (std::size_t pos = 0; bytes.size() - pos >= 24;) {
    const std::uint32_t length = test::LeU32(bytes, pos + 4);
    if (length < 24 || length > bytes.size() - pos) break;
    const std::uint32_t data = test::LeU32(bytes, pos + 8);
    if (bytes[pos + 15] == 0x40 && (bytes[pos + 2] | bytes[pos + 3] << 8) == 13) {
      const std::size_t payload = pos + 24 + ((bytes[pos + 14] & 0x80) != 0 ? 12 : 0) + 4;
      for (std::size_t i = 0; i + 1 < data - 4; i += 2) {
        ts.push_back(bytes[payload + i + 1]);
        ts.push_back(bytes[payload + i]);
      }
    }
    pos += length;
  }
  ArkReader reader;
  ASSERT_TRUE(reader.Open(summary.streams[0].archive));
  std::size_t at = 0;
  for (std::int64_t r = 0; r < reader.record_count(); ++r) {
    ArkRecord record;
    ASSERT_TRUE(reader.ReadRecord(r, record));
    for (const ArkFrame& frame : record.frames) {
      ASSERT_EQ(frame.words.size(), 188U);
      EXPECT_EQ(frame.words[0], 0x47);
      for (std::uint16_t w : frame.words) ASSERT_EQ(w, ts.at(at++)) << "byte " << at - 1;
    }
  }
  EXPECT_GT(at, 100'000U);
  EXPECT_LE(ts.size() - at, 188U * 20);  // at most one block short of the stream
}

}  // namespace
}  // namespace tessel
