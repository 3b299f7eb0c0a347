#include "pcm/archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/test_files.h"
#include "pcm/archive_builder.h"

namespace tessel {
namespace {

using test::ArkSetup;

constexpr double kStart = 86'400.0 * 123 + 45'296.789012;
constexpr double kFrameTime = 0.004;

// A three-record archive of two 4-word frames per record, and its bytes.
class ArchiveReading : public ::testing::Test {
 protected:
  ArchiveReading() : setup(ArkSetup(4, 2, 64'000)) {
    written = test::WriteTestArchive(Path(), *setup, 3, kStart, kFrameTime);
    bytes = test::ReadWholeFile(Path());
  }
  std::string Path() const { return dir.File("GOOD_STREAM_1.ARK"); }
  // Writes `data` as a new file and opens it.
  bool OpenBytes(const std::vector<std::uint8_t>& data) {
    test::WriteWholeFile(dir.File("X.ARK"), data);
    return reader.Open(dir.File("X.ARK"));
  }
  // The good bytes with header text `from` replaced by `to` (same length).
  std::vector<std::uint8_t> Replaced(const std::string& from, const std::string& to) const {
    std::string text(bytes.begin(), bytes.begin() + 5120);
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(from.size(), to.size());
    std::vector<std::uint8_t> out = bytes;
    for (std::size_t i = 0; i < to.size(); ++i) out[at + i] = static_cast<std::uint8_t>(to[i]);
    return out;
  }

  test::TempDir dir;
  std::unique_ptr<decomsetupstruct> setup;
  test::TestArchive written;
  std::vector<std::uint8_t> bytes;
  ArkReader reader;
};

TEST_F(ArchiveReading, HeaderFieldsReadBackByName) {
  ASSERT_TRUE(reader.Open(Path())) << reader.error();
  const ArkHeaderInfo& info = reader.header();
  EXPECT_TRUE(info.problems.empty());
  EXPECT_EQ(info.lines[0], "VELTRANE 8.0 ARCHIVE FILE FORMAT");
  ASSERT_NE(info.Field("BlockSizeTotal (bytes)"), nullptr);
  EXPECT_EQ(*info.Field("BlockSizeTotal (bytes)"), "144");  // 12 + 2 frames x 9 words x 2 + 96
  EXPECT_EQ(*info.Field("Start Time"), "123:12:34:56.789012  YEAR 2024");
  EXPECT_EQ(*info.Field("Stop Time"), "123:12:34:56.809012  YEAR 2024");
  EXPECT_EQ(*info.Field("Serial Frame Rate (Hz)"), "1000.0");
  EXPECT_EQ(info.Field("No Such Field"), nullptr);
  EXPECT_EQ(info.start_year, 2024);
  EXPECT_EQ(info.stop_year, 2024);
  EXPECT_TRUE(info.frames_decodable);

  // Every field of the record the header was written from comes back.
  const arkheaderstruct& h = info.header;
  const arkheaderstruct& w = written.header;
  EXPECT_EQ(h.Version, w.Version);
  EXPECT_NEAR(h.StartTime, w.StartTime, 1e-6);
  EXPECT_NEAR(h.StopTime, w.StopTime, 1e-6);
  EXPECT_EQ(h.BlockSizeTotal, w.BlockSizeTotal);
  EXPECT_EQ(h.BlockSizeMisc, w.BlockSizeMisc);
  EXPECT_EQ(h.BlockSizeSerial, w.BlockSizeSerial);
  EXPECT_EQ(h.BlockSizeDevice, w.BlockSizeDevice);
  EXPECT_EQ(h.StreamId, w.StreamId);
  EXPECT_EQ(h.WordsPerFrame, w.WordsPerFrame);
  EXPECT_EQ(h.NumSubframes, w.NumSubframes);
  EXPECT_EQ(h.SubframeIdStartCount, w.SubframeIdStartCount);
  EXPECT_EQ(h.SubframeIdWord, w.SubframeIdWord);
  EXPECT_EQ(h.RightAligned, w.RightAligned);
  EXPECT_EQ(h.FramesPerInterrupt, w.FramesPerInterrupt);
  EXPECT_EQ(h.Application, w.Application);
  EXPECT_EQ(h.CardIndex, w.CardIndex);
  EXPECT_EQ(h.SetupFileName, w.SetupFileName);
  EXPECT_EQ(h.StatusTagNames, w.StatusTagNames);
  EXPECT_DOUBLE_EQ(h.FrameRate, w.FrameRate);
  EXPECT_EQ(h.Notes, w.Notes);
}

TEST_F(ArchiveReading, RecordsDecodeBack) {
  ASSERT_TRUE(reader.Open(Path()));
  EXPECT_EQ(reader.record_size(), 144);
  EXPECT_EQ(reader.record_count(), 3);
  EXPECT_EQ(reader.trailing_bytes(), 0);
  EXPECT_EQ(reader.LayoutError(), "");

  double stamp = 0.0;
  ASSERT_TRUE(reader.ReadTimeStamp(2, stamp));
  EXPECT_EQ(stamp, written.time_stamps[2]);
  EXPECT_FALSE(reader.ReadTimeStamp(3, stamp));
  EXPECT_FALSE(reader.ReadTimeStamp(-1, stamp));

  ArkRecord record;
  ASSERT_TRUE(reader.ReadRecord(1, record));
  EXPECT_EQ(record.time_stamp, written.time_stamps[1]);
  EXPECT_EQ(record.spare1, 0);
  EXPECT_EQ(record.spare2, 0);
  EXPECT_EQ(record.run_number, 0);
  ASSERT_EQ(record.frames.size(), 2u);
  for (std::size_t f = 0; f < 2; ++f) {
    const ArkFrame& frame = record.frames[f];
    const double t = kStart + static_cast<double>(2 + f) * kFrameTime;
    EXPECT_EQ(frame.header.time, SplitArkTime(t));
    EXPECT_NEAR(frame.header.TimeOfYear(), t, 1e-6);
    EXPECT_TRUE(frame.header.time_is_bcd);
    EXPECT_TRUE(frame.header.marker_ok);
    EXPECT_EQ(frame.header.subframe_id, static_cast<int>(f));
    ASSERT_EQ(frame.words.size(), 4u);
    for (std::size_t w = 0; w < 4; ++w) EXPECT_EQ(frame.words[w], test::ArkTestWord(1, f, w));
  }
  const auto devices = ArkDeviceValues(written.time_stamps[1], 64'000, 2);
  EXPECT_EQ(record.device_values, std::vector<double>(devices.begin(), devices.end()));
  EXPECT_FALSE(reader.ReadRecord(3, record));
}

TEST(DecodeArkFrameHeader, ReadsTimeAndSubframeBack) {
  for (double t : {0.0, 59.9999996, 86'400.0 * 366 + 86'399.999999, kStart}) {
    SCOPED_TRACE(t);
    const auto words = ArkFrameHeaderWords(1023, t);
    const ArkFrameHeader h = DecodeArkFrameHeader(words);
    EXPECT_EQ(h.time, SplitArkTime(t));
    EXPECT_EQ(h.subframe_id, 1023);
    EXPECT_TRUE(h.time_is_bcd);
    EXPECT_TRUE(h.marker_ok);
  }
  const std::array<std::uint16_t, 5> bad = {0x00A0, 0, 0, 0, 0x8001};
  const ArkFrameHeader h = DecodeArkFrameHeader(bad);
  EXPECT_FALSE(h.time_is_bcd);
  EXPECT_FALSE(h.marker_ok);
  EXPECT_EQ(h.subframe_id, 1);
}

TEST(ParseArkTimeText, AcceptsOnlyTheTimeOfYearForm) {
  double t = -1.0;
  EXPECT_TRUE(ParseArkTimeText("123:12:34:56.789012", t));
  EXPECT_NEAR(t, kStart, 1e-6);
  EXPECT_TRUE(ParseArkTimeText("000:00:00:00.000000", t));
  EXPECT_EQ(t, 0.0);
  for (const char* text :
       {"XXX:XX:XX:XX.XXXXXX", "123:24:00:00.000000", "123:12:60:00.000000", "123:12:34:60.000000",
        "123:12:34:56.78901", "", "-12:12:34:56.789012", "123-12:34:56.789012"}) {
    EXPECT_FALSE(ParseArkTimeText(text, t)) << text;
  }
}

TEST_F(ArchiveReading, SizeThatIsNotWholeRecordsIsReported) {
  std::vector<std::uint8_t> longer = bytes;
  longer.resize(longer.size() + 7, 0x55);
  ASSERT_TRUE(OpenBytes(longer));
  EXPECT_EQ(reader.record_count(), 3);
  EXPECT_EQ(reader.trailing_bytes(), 7);
  EXPECT_EQ(reader.LayoutError(), dir.File("X.ARK") +
                                      ": 5560 bytes are not the 5121-byte header and whole "
                                      "records of 144 bytes (7 bytes left over)");
  std::vector<std::uint8_t> shorter(bytes.begin(), bytes.end() - 1);
  ASSERT_TRUE(OpenBytes(shorter));
  EXPECT_EQ(reader.record_count(), 2);
  EXPECT_EQ(reader.trailing_bytes(), 143);
  ArkRecord record;
  EXPECT_TRUE(reader.ReadRecord(1, record));
  EXPECT_FALSE(reader.ReadRecord(2, record));
}

TEST_F(ArchiveReading, UnusableHeadersAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::string reason;
  };
  std::vector<std::uint8_t> no_nul = bytes;
  no_nul[5120] = 'A';
  std::vector<std::uint8_t> no_crlf = bytes;
  no_crlf[5118] = 'A';
  const std::vector<Case> cases = {
      {{}, "the file holds 0 bytes, fewer than the 5121-byte header"},
      {std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3000),
       "the file holds 3000 bytes, fewer than the 5121-byte header"},
      {no_nul, "the header is not 5120 bytes of text ended by CR LF and a NUL"},
      {no_crlf, "the header is not 5120 bytes of text ended by CR LF and a NUL"},
      {std::vector<std::uint8_t>(6000, 0),
       "the header is not 5120 bytes of text ended by CR LF and a NUL"},
      {Replaced("VELTRANE 8.0", "VELTRANE 9.0"),
       "the first line is not \"VELTRANE 8.0 ARCHIVE FILE FORMAT\""},
      {Replaced("BlockSizeTotal (", "BlockSizeTotaX ("), "no BlockSizeTotal (bytes) line"},
      {Replaced("BlockSizeTotal (bytes) :144", "BlockSizeTotal (bytes) :19x"),
       "BlockSizeTotal (bytes) is not a number: 19x"},
      {Replaced("BlockSizeTotal (bytes) :144", "BlockSizeTotal (bytes) :145"),
       "the block sizes do not add up: total 145, serial 36, device 96"},
      {Replaced("BlockSizeSerial (bytes) :36", "BlockSizeSerial (bytes) :-3"),
       "the block sizes do not add up: total 144, serial -3, device 96"},
      {Replaced("BlockSizeMisc (bytes) :4", "BlockSizeMisc (bytes) :5"),
       "BlockSizeMisc (bytes) is not 4"},
      {Replaced("BlockSizeTimeStamp :8", "BlockSizeTimeStamp :9"), "BlockSizeTimeStamp is not 8"},
      {Replaced("Serial Words Per Frame :4", "Serial Words Per Frame : "),
       "Serial Words Per Frame is not a number: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_FALSE(OpenBytes(c.data));
    EXPECT_EQ(reader.error(), dir.File("X.ARK") + ": " + c.reason);
    EXPECT_EQ(reader.record_count(), 0);
  }
  EXPECT_FALSE(reader.Open(dir.File("missing.ARK")));
  EXPECT_EQ(reader.error().rfind("cannot open " + dir.File("missing.ARK") + ": ", 0), 0u);
}

TEST_F(ArchiveReading, OddButReadableHeadersAreNoted) {
  // Frames that do not fill the serial block cannot be split, but the records can be read.
  ASSERT_TRUE(
      OpenBytes(Replaced("Serial Frames Per Interrupt :2", "Serial Frames Per Interrupt :3")));
  EXPECT_FALSE(reader.header().frames_decodable);
  EXPECT_EQ(
      reader.header().problems,
      std::vector<std::string>{"the serial block is not 3 frames of 5 header words and 4 words"});
  ArkRecord record;
  ASSERT_TRUE(reader.ReadRecord(0, record));
  EXPECT_TRUE(record.frames.empty());
  EXPECT_EQ(record.device_values.size(), 12u);

  ASSERT_TRUE(OpenBytes(Replaced("Start Time :123", "Start Time :1x3")));
  EXPECT_EQ(reader.header().problems,
            std::vector<std::string>{"Start Time is not a time of year and a year"});
  ASSERT_TRUE(OpenBytes(Replaced("AAAA\r\n", "AAxA\r\n")));
  EXPECT_EQ(reader.header().problems,
            std::vector<std::string>{"the fill holds bytes other than 'A'"});
  ASSERT_TRUE(
      OpenBytes(Replaced("Status Tag Name :D__72_SPARE2", "Status Tag XXXX :D__72_SPARE2")));
  EXPECT_EQ(reader.header().problems,
            std::vector<std::string>{"the device block does not hold one value per tag name"});
}

TEST_F(ArchiveReading, HeaderOnlyArchiveHasNoRecords) {
  const std::string path = dir.File("EMPTY_STREAM_1.ARK");
  test::WriteTestArchive(path, *setup, 0, 0.0, kFrameTime);
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.record_count(), 0);
  EXPECT_EQ(reader.LayoutError(), "");
  EXPECT_EQ(*reader.header().Field("Start Time"), "000:00:00:00.000000  YEAR 2024");
}

TEST_F(ArchiveReading, DamagedBytesNeverBreakTheReader) {
  // Random damage to the header and the first record: the reader either refuses the
  // file or reads what it can, always within the file (the sanitizer build checks).
  // Most damage hits the fill or a text the records do not depend on, so a reader that
  // refused every damaged file would be wrong: a real share of the rounds must be read,
  // and what they read must be the file's bytes where the file's layout puts them.
  std::mt19937 rng(11);
  constexpr int kRounds = 300;
  int accepted = 0;
  int same_layout = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::uint8_t> data = bytes;
    const int hits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < hits; ++i) {
      const std::size_t at = rng() % (5121 + 144);
      data[at] = static_cast<std::uint8_t>(rng());
    }
    if (rng() % 4 == 0) data.resize(rng() % data.size());
    if (!OpenBytes(data)) {
      EXPECT_FALSE(reader.error().empty());
      continue;
    }
    ++accepted;
    const std::int64_t size = reader.record_size();
    ASSERT_GT(size, 0);
    EXPECT_EQ(reader.record_count(), (static_cast<std::int64_t>(data.size()) - 5121) / size);
    EXPECT_EQ(reader.trailing_bytes(), (static_cast<std::int64_t>(data.size()) - 5121) % size);
    const bool layout_kept = size == 144 && reader.frames_per_record() == 2;
    if (layout_kept) ++same_layout;
    ArkRecord record;
    for (std::int64_t r = 0; r < reader.record_count(); ++r) {
      ASSERT_TRUE(reader.ReadRecord(r, record));
      const std::size_t at = 5121 + static_cast<std::size_t>(r * size);
      double stamp = 0.0;
      std::memcpy(&stamp, data.data() + at, sizeof stamp);
      EXPECT_EQ(std::memcmp(&record.time_stamp, &stamp, sizeof stamp), 0);
      ASSERT_EQ(record.frames.size(), static_cast<std::size_t>(reader.frames_per_record()));
      EXPECT_LE(record.device_values.size() * 8 + record.frames.size() * 10 + 12,
                static_cast<std::size_t>(size));
      if (!layout_kept) continue;
      // The header still says two frames of 4 words: every word read is the file's.
      for (std::size_t f = 0; f < 2; ++f) {
        const std::uint8_t* frame = data.data() + at + 12 + f * 18;
        ArkFrameHeader alone;
        ASSERT_TRUE(reader.ReadFrameHeader(r, static_cast<std::int64_t>(f), alone));
        EXPECT_EQ(std::memcmp(alone.words.data(), frame, 10), 0);
        EXPECT_EQ(alone.words, record.frames[f].header.words);
        EXPECT_EQ(std::memcmp(record.frames[f].words.data(), frame + 10, 8), 0);
      }
      if (r > 0) {  // untouched by the damage: the written record
        EXPECT_EQ(record.time_stamp, written.time_stamps[static_cast<std::size_t>(r)]);
        EXPECT_EQ(record.frames[1].words[3], test::ArkTestWord(static_cast<std::size_t>(r), 1, 3));
      }
    }
  }
  // Most rounds keep a readable header (188 of these 300), nearly all of them with the
  // layout they were written with (179).
  EXPECT_GE(accepted, kRounds / 2);
  EXPECT_GE(same_layout, kRounds / 2);
}

// Numbers in the header that no writer produces, each once made the reader overflow
// or size its buffers from the header: the file's size bounds everything read.
TEST_F(ArchiveReading, HugeHeaderNumbersAreBoundedByTheFile) {
  struct Case {
    const char* what;
    std::int32_t words;
    std::int32_t frames;
    std::int32_t serial;
    bool opens;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<Case> cases = {
      {"frame counts near the int32 limit", kMax, kMax, 36, true},
      {"negative words per frame", -5, 2, 36, true},
      {"negative frames per interrupt", 4, -2, 36, true},
      {"a serial block of 2 GB", 4, (kMax - 108) / 18, (kMax - 108) / 18 * 18, true},
      {"block sizes past the int32 limit", 4, 2, kMax - 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arkheaderstruct h = written.header;
    h.WordsPerFrame = c.words;
    h.FramesPerInterrupt = c.frames;
    h.BlockSizeSerial = c.serial;
    h.BlockSizeTotal = static_cast<std::int32_t>(
        std::min<std::int64_t>(kMax, std::int64_t{12} + c.serial + h.BlockSizeDevice));
    std::vector<std::uint8_t> data = test::FullNumberArkHeader(h);
    data.insert(data.end(), bytes.begin() + 5121, bytes.end());  // three records of 144 bytes
    ASSERT_EQ(OpenBytes(data), c.opens) << reader.error();
    if (!c.opens) continue;
    const std::int64_t frame_bytes = (std::int64_t{c.words} + 5) * 2;
    const bool whole_frames = c.words >= 0 && c.frames >= 0 && c.serial % frame_bytes == 0 &&
                              c.serial / frame_bytes == c.frames;
    EXPECT_EQ(reader.header().frames_decodable, whole_frames);
    EXPECT_EQ(reader.frames_per_record(), whole_frames ? c.frames : 0);
    // The records the header describes are larger than the file: none can be read.
    EXPECT_EQ(reader.record_count(), h.BlockSizeTotal == 144 ? 3 : 0);
    ArkRecord record;
    ArkFrameHeader frame;
    EXPECT_EQ(reader.ReadRecord(0, record), h.BlockSizeTotal == 144);
    EXPECT_FALSE(reader.ReadFrameHeader(0, kMax, frame));
    EXPECT_FALSE(reader.ReadFrameHeader(3, 0, frame));
  }
}

// A header record that does not add up (as a caller may build one) decodes no frames
// and no device values from its numbers: false, nothing sized from them.
TEST(DecodeArkRecord, InconsistentLayoutsAreRefused) {
  struct Case {
    const char* what;
    std::int32_t total;
    std::int32_t serial;
    std::int32_t device;
    std::int32_t words;
    std::int32_t frames;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  for (const Case& c : std::vector<Case>{{"frames beyond the serial block", 144, 36, 96, 4, kMax},
                                         {"serial block beyond the record", 144, kMax, 96, 4, 2},
                                         {"device values beyond the record", 144, 36, kMax, 4, 2},
                                         {"negative serial block", 144, -36, 96, 4, 2},
                                         {"record shorter than its time stamp", 8, 0, 0, 0, 0}}) {
    SCOPED_TRACE(c.what);
    ArkHeaderInfo info;
    info.frames_decodable = true;
    info.header.BlockSizeTotal = c.total;
    info.header.BlockSizeSerial = c.serial;
    info.header.BlockSizeDevice = c.device;
    info.header.WordsPerFrame = c.words;
    info.header.FramesPerInterrupt = c.frames;
    const std::vector<std::uint8_t> data(1024, 0);
    ArkRecord record;
    EXPECT_FALSE(DecodeArkRecord(data, info, record));
    EXPECT_TRUE(record.frames.empty());
    EXPECT_TRUE(record.device_values.empty());
  }
}

TEST_F(ArchiveReading, FrameHeadersReadAloneMatchTheRecords) {
  ASSERT_TRUE(reader.Open(Path()));
  ASSERT_EQ(reader.frames_per_record(), 2);
  ArkRecord record;
  for (std::int64_t r = 0; r < 3; ++r) {
    ASSERT_TRUE(reader.ReadRecord(r, record));
    for (std::int64_t f = 0; f < 2; ++f) {
      ArkFrameHeader alone;
      ASSERT_TRUE(reader.ReadFrameHeader(r, f, alone));
      EXPECT_EQ(alone.words, record.frames[static_cast<std::size_t>(f)].header.words);
      EXPECT_EQ(alone.time, record.frames[static_cast<std::size_t>(f)].header.time);
    }
  }
  ArkFrameHeader none;
  for (const auto& [r, f] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 0}, {-1, 0}, {0, 2}, {0, -1}}) {
    EXPECT_FALSE(reader.ReadFrameHeader(r, f, none)) << r << " " << f;
  }
  // Frames that are not decodable have no headers to read.
  ASSERT_TRUE(
      OpenBytes(Replaced("Serial Frames Per Interrupt :2", "Serial Frames Per Interrupt :3")));
  EXPECT_EQ(reader.frames_per_record(), 0);
  EXPECT_FALSE(reader.ReadFrameHeader(0, 0, none));
}

// One record of 256 MB (a sparse file): a frame's header words are read alone, from
// where the layout puts them, without taking the record.
TEST(ArkReaderLargeRecords, AFrameHeaderIsReadWithoutTheRecord) {
  test::TempDir dir;
  const std::string path = dir.File("HUGE_STREAM_1.ARK");
  constexpr std::int32_t kFrames = 256 * 1024 * 1024 / 12;
  const std::int64_t size = test::WriteSparseArchive(path, 1, kFrames, 2);
  ArkReader reader;
  ASSERT_TRUE(reader.Open(path)) << reader.error();
  EXPECT_EQ(reader.record_size(), size);
  EXPECT_EQ(reader.record_count(), 2);
  EXPECT_EQ(reader.frames_per_record(), kFrames);
  {
    // Mark the last frame of the second record.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const long at = static_cast<long>(5121 + size + 12 + std::int64_t{kFrames - 1} * 12);
    ASSERT_EQ(std::fseek(file, at, SEEK_SET), 0);
    const std::uint8_t marker[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0x2A, 0x70};
    ASSERT_EQ(std::fwrite(marker, 1, sizeof marker, file), sizeof marker);
    std::fclose(file);
  }
  ArkFrameHeader frame;
  ASSERT_TRUE(reader.ReadFrameHeader(1, kFrames - 1, frame));
  EXPECT_EQ(frame.words[4], 0x702A);
  EXPECT_TRUE(frame.marker_ok);
  EXPECT_EQ(frame.subframe_id, 0x2A);
  ASSERT_TRUE(reader.ReadFrameHeader(0, 0, frame));
  EXPECT_FALSE(frame.marker_ok);
  EXPECT_FALSE(reader.ReadFrameHeader(1, kFrames, frame));
}

}  // namespace
}  // namespace tessel
