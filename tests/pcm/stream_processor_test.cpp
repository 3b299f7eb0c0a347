// The stream processor fed packets built in memory: blocks and records, time stamps,
// raw streams, refused setups and archives that cannot be written.
#include "pcm/stream_processor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ch10/recording_builder.h"
#include "common/log_session.h"
#include "pcm/archive_reader.h"
#include "pcm/frame_sync_builder.h"
#include "support/files.h"
#include "support/format.h"
#include "support/ui.h"

namespace tessel {
namespace {

using test::MakeSetup;
using test::PacketParts;
using test::PcmBits;
using test::Words;

constexpr char kPattern16[] = "1110101110010000";  // EB90

// A stream of `frames` minor frames of `words` 16-bit words: EB90, then the frame
// number, then word j = frame * 1000 + j.
PcmBits Frames(int frames, int words) {
  PcmBits bits;
  for (int f = 0; f < frames; ++f) {
    bits.AddPattern(kPattern16);
    bits.Add(static_cast<std::uint64_t>(f), 16);
    for (int j = 2; j < words; ++j) bits.Add(static_cast<std::uint64_t>(f * 1000 + j), 16);
  }
  return bits;
}

// A throughput PCM packet on channel 2 with the given words and RTC ticks.
std::vector<std::uint8_t> PcmPacket(const std::vector<std::uint16_t>& words, std::uint64_t ticks,
                                    std::uint16_t channel = 2) {
  PacketParts parts;
  parts.channel = channel;
  parts.data_type = 0x09;
  parts.csdw = 1U << 20;
  parts.payload = test::WordsPayload(words);
  test::SetRtcTicks(parts, ticks);
  return test::BuildPacket(parts);
}

// A time packet on channel 1 at RTC `ticks`: day of year and time of day (to the
// hundredth of a second) as BCD digits, the day-of-year form.
std::vector<std::uint8_t> TimePacket(std::uint64_t ticks, int day, int hours, int minutes,
                                     int seconds, int hundredths) {
  const auto bcd = [](int value) { return static_cast<std::uint32_t>(value / 10 * 16 + value % 10); };
  const std::uint32_t time_of_day =
      bcd(hundredths) | bcd(seconds) << 8U | bcd(minutes) << 16U | bcd(hours) << 24U;
  const std::uint32_t day_digits = static_cast<std::uint32_t>(day / 100) << 8U | bcd(day % 100);
  PacketParts parts;
  parts.channel = 1;
  parts.data_type = 0x11;
  test::AppendU32(parts.payload, time_of_day);
  test::AppendU32(parts.payload, day_digits);
  test::SetRtcTicks(parts, ticks);
  return test::BuildPacket(parts);
}

class StreamProcessorTest : public ::testing::Test {
 protected:
  PcmStreamSetup StreamSetup(const decomsetupstruct& decom, int index = 0) {
    PcmStreamSetup setup;
    setup.stream_index = index;
    setup.data_type = 0;
    setup.decom = &decom;
    setup.setup_file_name = "TEST.B72";
    setup.archive_path = log.dir().File("TEST_STREAM_" + std::to_string(index + 1) + ".ARK");
    return setup;
  }

  std::vector<ArkRecord> Records(const std::string& path) {
    ArkReader reader;
    EXPECT_TRUE(reader.Open(path)) << reader.error();
    EXPECT_EQ(reader.trailing_bytes(), 0);
    std::vector<ArkRecord> records(static_cast<std::size_t>(reader.record_count()));
    for (std::size_t r = 0; r < records.size(); ++r)
      EXPECT_TRUE(reader.ReadRecord(static_cast<std::int64_t>(r), records[r]));
    return records;
  }

  // Hands a time packet to the run's time stream, which sets the run's IRIG time.
  void TakeTime(const std::vector<std::uint8_t>& packet) {
    if (!time_stream_) {
      time_stream_ = std::make_unique<pcmstreamclass>(irig, debug);
      PcmStreamSetup setup;
      setup.stream_index = kTimeStreamIndex;
      EXPECT_TRUE(time_stream_->SetUp(setup));
    }
    time_stream_->TakePacket(packet);
  }

  test::LogSession log;
  ScriptedUserInterface& ui = log.ui;
  IrigTimeState irig;
  DebugSwitches debug;

 private:
  std::unique_ptr<pcmstreamclass> time_stream_;
};

// Ten locked frames with four frames per interrupt: two records; the last two frames
// wait for a block that never fills and are not written. The time packet puts RTC 0 at
// day 100, 00:00:10.000 (8 640 010 s of the year).
TEST_F(StreamProcessorTest, WholeBlocksOnly) {
  auto decom = MakeSetup(Words(8, 16), kPattern16, 16);
  decom->FramesPerInterrupt = 4;
  decom->BitRate = 128'000;  // 1 ms per frame
  const PcmBits bits = Frames(11, 8);
  pcmstreamclass stream(irig, debug);
  ASSERT_TRUE(stream.SetUp(StreamSetup(*decom)));
  TakeTime(TimePacket(0, 100, 0, 0, 10, 0));
  stream.TakePacket(PcmPacket(bits.Words(), 0));
  // 11 chunks: the first is lost (one frame buffered), the other ten lock frames 0..9.
  EXPECT_EQ(stream.frames_processed(), 11U);
  EXPECT_EQ(stream.lost_frames(), 1U);
  EXPECT_EQ(stream.records_written(), 2);
  stream.CloseArchive();
  EXPECT_TRUE(stream.archive_ok());
  const auto records = Records(stream.archive_path());
  ASSERT_EQ(records.size(), 2U);
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t f = 0; f < 4; ++f) {
      const auto& frame = records[r].frames.at(f);
      EXPECT_EQ(frame.words[1], r * 4 + f);
      // Frame k starts k ms after the first bit.
      EXPECT_NEAR(frame.header.TimeOfYear(),
                  8'640'010.0 + static_cast<double>(r * 4 + f) * 1e-3, 1e-6);
    }
  }
  EXPECT_NEAR(stream.start_time(), 8'640'010.0, 1e-6);
  EXPECT_NEAR(stream.stop_time(), 8'640'010.007, 1e-6);
}

// Ten-millisecond frames across a time packet that moves the offset between the RTC and
// IRIG time. The stream: minor frames of eight 16-bit words at 12 800 bit/s, so 10 ms a
// frame and 1.25 ms a queued value, one frame per record. The packets, in file order:
//   time packet `before` at RTC 0;
//   PCM packet A at RTC 0 with frames 0 to 3 and the first half of frame 4 (36 values,
//     RTC 0 to 45 ms): chunks 0 to 3 are taken, four values of frame 4 stay queued;
//   time packet `after` (its own RTC);
//   PCM packet B at RTC 45 ms with the rest of frame 4 and frames 5 to 10.
// The synchroniser hands out frame k with chunk k + 1, so frames 0 to 2 leave during A
// and frames 3 to 9 during B; frame 4 is the one whose first values were queued under
// the offset of `before`.
class TimeOffsetMoveTest : public StreamProcessorTest {
 protected:
  struct Outcome {
    std::vector<double> stamps;  // the header time of every archived frame, in order
    std::vector<std::uint64_t> frame_numbers;
    double start_time = 0.0;
    double stop_time = 0.0;
  };

  Outcome Run(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
              int frames_per_interrupt = 1) {
    auto decom = MakeSetup(Words(8, 16), kPattern16, 16);
    decom->FramesPerInterrupt = static_cast<std::int16_t>(frames_per_interrupt);
    decom->BitRate = 12'800;
    const std::vector<std::uint16_t> words = Frames(11, 8).Words();
    const std::vector<std::uint16_t> a(words.begin(), words.begin() + 36);
    const std::vector<std::uint16_t> b(words.begin() + 36, words.end());
    pcmstreamclass stream(irig, debug);
    EXPECT_TRUE(stream.SetUp(StreamSetup(*decom)));
    TakeTime(before);
    stream.TakePacket(PcmPacket(a, 0));
    EXPECT_EQ(stream.packet_processor()->Queued(), 4U);
    TakeTime(after);
    stream.TakePacket(PcmPacket(b, 450'000));
    EXPECT_EQ(stream.lost_frames(), 1U);
    stream.CloseArchive();
    Outcome outcome;
    for (const ArkRecord& record : Records(stream.archive_path())) {
      EXPECT_EQ(record.frames.size(), static_cast<std::size_t>(frames_per_interrupt));
      if (record.frames.empty()) continue;
      EXPECT_NEAR(record.time_stamp, record.frames[0].header.TimeOfYear(), 1e-6);
      for (const ArkFrame& frame : record.frames) {
        outcome.stamps.push_back(frame.header.TimeOfYear());
        outcome.frame_numbers.push_back(frame.words[1]);
      }
    }
    outcome.start_time = stream.start_time();
    outcome.stop_time = stream.stop_time();
    return outcome;
  }

  static void ExpectStamps(const Outcome& outcome, const std::vector<double>& expected) {
    EXPECT_EQ(outcome.frame_numbers, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(outcome.stamps.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(outcome.stamps[k], expected[k], 1e-6)
          << "frame " << k << ": " << TimeOfYearText(outcome.stamps[k]) << " instead of "
          << TimeOfYearText(expected[k]);
    }
    EXPECT_NEAR(outcome.start_time, expected.front(), 1e-6);
    EXPECT_NEAR(outcome.stop_time, expected.back(), 1e-6);
  }
};

// The recorder's time source re-locks one second ahead while A is being recorded: the
// time packet at RTC 40 ms reads day 100, 00:00:11.04, where the old offset gave
// 00:00:10.04. Old offset: 100 x 86 400 + 10 = 8 640 010 s at RTC 0. New offset:
// 8 640 011.04 - 0.04 = 8 640 011 s at RTC 0.
//   Frames 0 to 3 (RTC 0, 10, 20, 30 ms) were taken and stamped during A with the old
//   offset: 8 640 010.00, .01, .02, .03, and frame 3 keeps it although it leaves later.
//   Frame 4 began at RTC 40 ms, the moment of the re-lock: its four queued values are
//   timed back from B (RTC 45 ms) with the new offset: 8 640 011 + 0.045 - 4 x 0.00125
//   = 8 640 011.04. Frames 5 to 9 follow at 10 ms: 8 640 011.05 to .09.
TEST_F(TimeOffsetMoveTest, ValuesStillQueuedTakeTheOffsetOfTheNextPacket) {
  const Outcome outcome =
      Run(TimePacket(0, 100, 0, 0, 10, 0), TimePacket(400'000, 100, 0, 0, 11, 4));
  ExpectStamps(outcome, {8'640'010.00, 8'640'010.01, 8'640'010.02, 8'640'010.03, 8'640'011.04,
                         8'640'011.05, 8'640'011.06, 8'640'011.07, 8'640'011.08, 8'640'011.09});
}

// The year ends 50 ms into the recording: the first time packet reads 23:59:59.95 of the
// year's last day at RTC 0, the next one day 1, 00:00:00.00 at RTC 50 ms. Old offset:
// last day x 86 400 + 86 399.95 at RTC 0; new offset: 86 400 - 0.05 = 86 399.95.
//   Frames 0 to 3 (RTC 0 to 30 ms): 23:59:59.95, .96, .97, .98 of the last day.
//   Frame 4 began at RTC 40 ms, still in the old year: 23:59:59.99 of the last day. The
//   new offset alone would time it 86 399.95 + 0.045 - 0.005 = 86 399.99 s, a day 0
//   that no calendar has.
//   Frames 5 to 9 (RTC 50 to 90 ms): day 1, 00:00:00.00 to 00:00:00.04.
// With two frames a record, frame 5 is not measured but spaced 10 ms after frame 4:
// midnight of the old year's last day, which is day 1, 00:00:00.00 too.
TEST_F(TimeOffsetMoveTest, FramesAcrossTheYearEndKeepTheirYear) {
  for (const int last_day : {365, 366}) {
    for (const int frames_per_interrupt : {1, 2}) {
      SCOPED_TRACE("last day " + std::to_string(last_day) + ", frames per record " +
                   std::to_string(frames_per_interrupt));
      const double old_year = last_day * 86'400.0 + 86'399.95;
      const double new_year = 86'400.0;
      const Outcome outcome = Run(TimePacket(0, last_day, 23, 59, 59, 95),
                                  TimePacket(500'000, 1, 0, 0, 0, 0), frames_per_interrupt);
      ExpectStamps(outcome, {old_year, old_year + 0.01, old_year + 0.02, old_year + 0.03,
                             old_year + 0.04, new_year, new_year + 0.01, new_year + 0.02,
                             new_year + 0.03, new_year + 0.04});
      irig.Reset();
    }
  }
}

// More than a thousand chunks in one packet: every chunk is taken at once, and the
// frames of the next packet carry their own times.
TEST_F(StreamProcessorTest, EveryChunkOfALargePacketIsTaken) {
  auto decom = MakeSetup(Words(4, 16), kPattern16, 16);
  decom->FramesPerInterrupt = 1;
  decom->BitRate = 64'000;  // 1 ms per frame
  const PcmBits bits = Frames(3000, 4);
  std::vector<std::uint16_t> words = bits.Words();
  pcmstreamclass stream(irig, debug);
  ASSERT_TRUE(stream.SetUp(StreamSetup(*decom)));
  const std::vector<std::uint16_t> first(words.begin(), words.begin() + 4 * 1500);
  const std::vector<std::uint16_t> second(words.begin() + 4 * 1500, words.end());
  stream.TakePacket(PcmPacket(first, 0));
  EXPECT_EQ(stream.frames_processed(), 1500U);
  EXPECT_EQ(stream.packet_processor()->Queued(), 0U);
  // The second packet starts 1.5 s later: its frames are stamped from its own time.
  stream.TakePacket(PcmPacket(second, 15'000'000));
  EXPECT_EQ(stream.frames_processed(), 3000U);
  EXPECT_NEAR(stream.frame_time_stamp(), 2.998, 1e-9);
}

TEST_F(StreamProcessorTest, BitRateZeroStampsEveryFrameOfABlockAlike) {
  auto decom = MakeSetup(Words(8, 16), kPattern16, 16);
  decom->FramesPerInterrupt = 2;
  decom->BitRate = 0;
  pcmstreamclass stream(irig, debug);
  ASSERT_TRUE(stream.SetUp(StreamSetup(*decom)));
  EXPECT_DOUBLE_EQ(stream.frame_time(), 0.0);
  EXPECT_DOUBLE_EQ(stream.frame_rate_theory(), 0.0);
  EXPECT_DOUBLE_EQ(stream.value_time(), kDefaultValueTime);
  stream.TakePacket(PcmPacket(Frames(6, 8).Words(), 0));
  stream.CloseArchive();
  const auto records = Records(stream.archive_path());
  ASSERT_EQ(records.size(), 2U);
  for (const ArkRecord& record : records) {
    EXPECT_EQ(record.frames[0].header.words, record.frames[1].header.words);
  }
  ArkReader reader;
  ASSERT_TRUE(reader.Open(stream.archive_path()));
  EXPECT_EQ(reader.header().Field("Serial Frame Rate (Hz)")->substr(0, 5), "100.0");
}

TEST_F(StreamProcessorTest, StreamThatNeverLocksWritesTheHeaderOnly) {
  auto decom = MakeSetup(Words(8, 16), kPattern16, 16);
  decom->FramesPerInterrupt = 1;
  std::vector<std::uint16_t> zeros(8 * 50, 0);
  pcmstreamclass stream(irig, debug);
  ASSERT_TRUE(stream.SetUp(StreamSetup(*decom)));
  stream.TakePacket(PcmPacket(zeros, 0));
  EXPECT_EQ(stream.frames_processed(), 50U);
  EXPECT_EQ(stream.lost_frames(), 50U);
  EXPECT_EQ(stream.lock_state_name(), "SEARCH");
  stream.CloseArchive();
  EXPECT_TRUE(stream.archive_ok());
  ArkReader reader;
  ASSERT_TRUE(reader.Open(stream.archive_path()));
  EXPECT_EQ(reader.file_size(), kArkRecordsOffset);
  EXPECT_EQ(reader.header().lines.at(2).substr(0, 31), "Start Time :000:00:00:00.000000");
  EXPECT_EQ(reader.header().lines.at(3).substr(0, 31), "Stop Time  :000:00:00:00.000000");
}

// Raw video: every 188 queued bytes are one frame, always locked.
TEST_F(StreamProcessorTest, RawVideoTakesChunksAsFrames) {
  auto decom = MakeSetup(Words(188, 8), "01000111", 8);
  decom->FramesPerInterrupt = 2;
  decom->BitRate = 1'504'000;  // 1 ms per frame
  PcmStreamSetup setup = StreamSetup(*decom);
  setup.data_type = 4;
  pcmstreamclass stream(irig, debug);
  ASSERT_TRUE(stream.SetUp(setup));
  EXPECT_TRUE(stream.raw());
  EXPECT_EQ(stream.chunk_units(), 188);
  EXPECT_DOUBLE_EQ(stream.value_time(), 8.0 / 1'504'000);
  std::vector<std::uint8_t> ts;
  for (int p = 0; p < 4; ++p) {
    ts.push_back(0x47);
    for (int b = 1; b < 188; ++b) ts.push_back(static_cast<std::uint8_t>(p + b));
  }
  // Video words hold the earlier byte in their high half.
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i < ts.size(); i += 2)
    words.push_back(static_cast<std::uint16_t>(ts[i] << 8 | ts[i + 1]));
  PacketParts parts;
  parts.channel = 2;
  parts.data_type = 0x40;
  parts.payload = test::WordsPayload(words);
  stream.TakePacket(test::BuildPacket(parts));
  EXPECT_EQ(stream.frames_processed(), 4U);
  EXPECT_EQ(stream.lost_frames(), 0U);
  stream.CloseArchive();
  const auto records = Records(stream.archive_path());
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[1].frames[1].words[0], 0x47);
  EXPECT_EQ(records[1].frames[1].words[5], 3 + 5);
  EXPECT_NEAR(records[1].time_stamp, 2e-3, 1e-9);
}

TEST_F(StreamProcessorTest, SameTimeStampsGiveActualRateOfAThousand) {
  auto decom = MakeSetup(Words(8, 16), kPattern16, 16);
  decom->FramesPerInterrupt = 1;
  decom->BitRate = 0;  // every value is 1 us, every frame of a packet nearly alike
  PcmStreamSetup setup = StreamSetup(*decom);
  setup.raw_data = true;
  pcmstreamclass stream(irig, debug);
  ASSERT_TRUE(stream.SetUp(setup));
  // Two packets with the same time, one frame each.
  stream.TakePacket(PcmPacket(Frames(1, 8).Words(), 0));
  const double first = stream.frame_time_stamp();
  stream.TakePacket(PcmPacket(Frames(1, 8).Words(), 0));
  EXPECT_DOUBLE_EQ(stream.frame_time_stamp(), first);
  EXPECT_DOUBLE_EQ(stream.frame_rate_actual(), 1000.0);
}

TEST_F(StreamProcessorTest, TimeStreamTakesNoChunksAndWritesNoFile) {
  pcmstreamclass stream(irig, debug);
  ASSERT_TRUE(stream.SetUp(PcmStreamSetup{}));
  EXPECT_EQ(stream.kind(), kKindTime);
  stream.TakePacket(TimePacket(0, 100, 0, 0, 10, 0));
  EXPECT_DOUBLE_EQ(irig.IrigTime, 100 * 86'400.0 + 10.0);
  EXPECT_EQ(stream.frames_processed(), 0U);
  EXPECT_TRUE(stream.archive_path().empty());
}

TEST_F(StreamProcessorTest, RefusedSetupsLeaveTheStreamInactive) {
  auto decom = MakeSetup(Words(8, 16), kPattern16, 16);
  struct Case {
    const char* name;
    int data_type;
    int words;
    int frames_per_interrupt;
    const char* message;
  };
  const Case cases[] = {
      {"analog", 1, 8, 1, "INVALID TYPE CH10 DATA.  STREAM SET INVALID"},
      {"no frames per interrupt", 0, 8, 0, "Stream 1: frames per interrupt must be at least 1"},
      {"no words", 0, 0, 1, ""},
  };
  for (const Case& c : cases) {
    decom->WordsPerFrame = static_cast<std::int16_t>(c.words);
    decom->FramesPerInterrupt = static_cast<std::int16_t>(c.frames_per_interrupt);
    PcmStreamSetup setup = StreamSetup(*decom);
    setup.data_type = c.data_type;
    const std::size_t boxes = ui.boxes.size();
    pcmstreamclass stream(irig, debug);
    const Status set_up = stream.SetUp(setup);
    EXPECT_FALSE(test::Reported(set_up)) << c.name;
    EXPECT_FALSE(set_up.reason.empty()) << c.name;
    EXPECT_FALSE(stream.active()) << c.name;
    stream.TakePacket(PcmPacket(Frames(4, 8).Words(), 0));
    EXPECT_EQ(stream.frames_processed(), 0U) << c.name;
    EXPECT_FALSE(PathExists(setup.archive_path)) << c.name;
    if (*c.message != '\0') {
      ASSERT_GT(ui.boxes.size(), boxes) << c.name;
      EXPECT_EQ(ui.boxes.back().text, c.message) << c.name;
    }
  }
}

TEST_F(StreamProcessorTest, ArchiveThatCannotBeCreatedIsReported) {
  auto decom = MakeSetup(Words(8, 16), kPattern16, 16);
  PcmStreamSetup setup = StreamSetup(*decom);
  setup.archive_path = log.dir().File("missing/TEST_STREAM_1.ARK");
  pcmstreamclass stream(irig, debug);
  EXPECT_TRUE(test::Reported(stream.SetUp(setup)));  // the stream runs on without records
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes[0].text, "Could Not Open File For Archive");
  stream.TakePacket(PcmPacket(Frames(8, 8).Words(), 0));
  EXPECT_GT(stream.frames_processed(), 0U);
  EXPECT_FALSE(stream.archive_ok());
  EXPECT_NE(stream.archive_error().find("missing"), std::string::npos);
}

// A write that fails part way (a full disk): reported once, nothing more is written,
// and the archive says it is incomplete.
TEST_F(StreamProcessorTest, FailedWriteIsReportedOnceAndStopsTheArchive) {
  auto decom = MakeSetup(Words(8, 16), kPattern16, 16);
  decom->FramesPerInterrupt = 1;
  PcmStreamSetup setup = StreamSetup(*decom);
  setup.archive_buffer_size = 64;  // every record goes to the file at once
  pcmstreamclass stream(irig, debug);
  ASSERT_TRUE(stream.SetUp(setup));
  stream.TakePacket(PcmPacket(Frames(4, 8).Words(), 0));
  ASSERT_TRUE(stream.archive_ok());
  SetWriteFaultForTesting(0, ENOSPC);  // every later write fails
  stream.TakePacket(PcmPacket(Frames(20, 8).Words(), 0));
  test::Report(stream.TakeNotes());
  stream.CloseArchive();
  test::Report(stream.TakeNotes());
  SetWriteFaultForTesting(-1, 0);
  EXPECT_FALSE(stream.archive_ok());
  EXPECT_NE(stream.archive_error().find("cannot write"), std::string::npos);
  std::size_t reported = 0;
  for (const auto& box : ui.boxes) if (box.text == stream.archive_error()) ++reported;
  EXPECT_EQ(reported, 1U);
}

}  // namespace
}  // namespace tessel
