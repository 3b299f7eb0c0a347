// Memory of a stream that never locks and of packets that bring far more data than one
// chunk: the packet processor's queue is drained after every packet (what stays is
// less than one chunk), every chunk is counted as a lost frame, and the archive keeps
// its header only (up to where the first record would start). Bounds are checked as
// counts and sizes, not as times.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "ch10/packet.h"
#include "ch10/packet_builder.h"
#include "common/log_session.h"
#include "pcm/archive.h"
#include "pcm/stream_processor.h"
#include "setup/decom_setup.h"
#include "support/ui.h"

namespace tessel {
namespace {

// Throughput PCM payload whose bits never hold seven ones in a row, so the default
// pattern (FE6B2840) cannot occur anywhere in the stream.
std::vector<std::uint8_t> PatternFreePayload(std::size_t bytes, std::mt19937& rng) {
  std::vector<std::uint8_t> payload(bytes);
  for (std::uint8_t& b : payload) b = static_cast<std::uint8_t>(rng() & 0x77U);
  return payload;
}

TEST(StreamProcessorBounds, NeverLockingStreamKeepsQueueAndArchiveBounded) {
  struct Case {
    const char* what;
    int packets;
    std::size_t payload_bytes;
  };
  const std::vector<Case> cases = {
      {"many small packets", 400, 4096},
      {"packets of 64 KiB", 24, 65536},
      {"one packet of the largest payload", 1, kCh10MaxPayloadSize},
  };
  for (const Case& c : cases) {
    test::LogSession log;
    IrigTimeState irig;
    DebugSwitches debug;
    auto decom = NewDecomSetup();
    PcmStreamSetup setup;
    setup.stream_index = 0;
    setup.data_type = kKindPcm;
    setup.decom = decom.get();
    setup.setup_file_name = "NEVER.B72";
    setup.archive_path = log.dir().File("NEVER_STREAM_1.ARK");

    pcmstreamclass stream(irig, debug);
    ASSERT_TRUE(stream.SetUp(setup)) << c.what;
    const auto chunk = static_cast<std::size_t>(stream.chunk_units());
    ASSERT_EQ(chunk, 256U);

    std::mt19937 rng(7);
    test::PacketParts parts;
    parts.channel = 2;
    parts.data_type = kDataTypePcmF1;
    PcmF1Csdw csdw;
    csdw.ThroughputMode = true;
    parts.csdw = EncodePcmF1Csdw(csdw);
    std::size_t words = 0;
    for (int p = 0; p < c.packets; ++p) {
      parts.payload = PatternFreePayload(c.payload_bytes, rng);
      parts.rtc_low = static_cast<std::uint32_t>(p) * 100000U;
      stream.TakePacket(test::BuildPacket(parts));
      words += c.payload_bytes / 2;
      // Every whole chunk was taken out at once: less than one chunk waits.
      ASSERT_LT(stream.packet_processor()->Queued(), chunk) << c.what << " packet " << p;
      ASSERT_EQ(stream.packet_processor()->Queued(), words % chunk) << c.what;
    }
    EXPECT_EQ(stream.frames_processed(), words / chunk) << c.what;
    EXPECT_EQ(stream.lost_frames(), stream.frames_processed()) << c.what;
    EXPECT_EQ(stream.lock_state(), kLockStateSearch) << c.what;
    EXPECT_EQ(stream.records_written(), 0) << c.what;
    stream.CloseArchive();
    EXPECT_TRUE(stream.archive_ok()) << c.what;
    EXPECT_EQ(std::filesystem::file_size(setup.archive_path),
              static_cast<std::uintmax_t>(kArkRecordsOffset))
        << c.what;
  }
}

// A setup that failed validation (from a damaged DDbase file or TMATS) can ask for
// blocks of up to 32 767 frames of 16 383 words: the stream once set itself up with
// 2 GB of block buffers for it. Blocks beyond what an accepted setup can ask for (255
// frames of the largest frame) are refused; every block up to that is taken.
TEST(StreamProcessorBounds, BlocksBeyondAnyAcceptedSetupAreRefused) {
  struct Case {
    std::int16_t words;
    std::int16_t frames_per_interrupt;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{{16383, 32767, false},
                                         {16383, 255, true},
                                         {16383, 256, false},
                                         {256, 300, true},
                                         {1024, 32767, false}}) {
    test::LogSession log;
    ScriptedUserInterface& ui = log.ui;
    IrigTimeState irig;
    DebugSwitches debug;
    auto decom = NewDecomSetup();
    decom->WordsPerFrame = c.words;
    decom->FramesPerInterrupt = c.frames_per_interrupt;
    PcmStreamSetup setup;
    setup.stream_index = 0;
    setup.data_type = kKindPcm;
    setup.decom = decom.get();
    setup.archive_path = log.dir().File("BLOCK_STREAM_1.ARK");
    pcmstreamclass stream(irig, debug);
    EXPECT_EQ(test::Reported(stream.SetUp(setup)), c.taken)
        << c.words << " x " << c.frames_per_interrupt;
    EXPECT_EQ(stream.active(), c.taken);
    EXPECT_EQ(ui.boxes.size(), c.taken ? 0U : 1U);
  }
}

// A raw stream (no frame synchronisation) takes its frame bits from the word lengths
// too: its frame time and the slots of packed packets follow from them. Lengths from a
// damaged DDbase file (0, negative, 2^31 - 1) once overflowed the sum; they are refused
// as in a synchronised stream, and the largest frame the lengths allow is taken.
TEST(StreamProcessorBounds, RawStreamsCheckTheirWordLengths) {
  struct Case {
    const char* what;
    bool raw;
    std::int16_t words;
    std::int32_t length;  // of every word
    int odd_word;         // -1, or a word given length 0
    bool taken;
  };
  const std::vector<Case> cases = {
      {"raw, words of 2^31 - 1 bits", true, 256, 2147483647, -1, false},
      {"raw, a word of 0 bits", true, 256, 16, 99, false},
      {"raw, words of -8 bits", true, 16, -8, -1, false},
      {"synchronised, words of 2^31 - 1 bits", false, 256, 2147483647, -1, false},
      {"raw, the largest frame: 16 383 words of 64 bits", true, 16383, 64, -1, true},
      {"raw, 12-bit words", true, 64, 12, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogSession log;
    IrigTimeState irig;
    DebugSwitches debug;
    auto decom = NewDecomSetup();
    decom->WordsPerFrame = c.words;
    decom->BitRate = 1'000'000;
    for (int j = 0; j < c.words; ++j) decom->WdArray[static_cast<std::size_t>(j)].iWdLen = c.length;
    if (c.odd_word >= 0) decom->WdArray[static_cast<std::size_t>(c.odd_word)].iWdLen = 0;
    PcmStreamSetup setup;
    setup.stream_index = 0;
    setup.data_type = kKindPcm;
    setup.raw_data = c.raw;
    setup.decom = decom.get();
    setup.archive_path = log.dir().File("RAW_STREAM_1.ARK");
    pcmstreamclass stream(irig, debug);
    ASSERT_EQ(test::Reported(stream.SetUp(setup)), c.taken);
    EXPECT_EQ(stream.active(), c.taken);
    if (!c.taken) {
      EXPECT_FALSE(std::filesystem::exists(setup.archive_path));
      EXPECT_NE(log.Text().find(" bits long; words MUST be 1 to 64 bits"), std::string::npos)
          << log.Text();
      continue;
    }
    const std::int64_t bits = std::int64_t{c.words} * c.length;
    EXPECT_EQ(stream.bits_per_frame(), bits);
    EXPECT_DOUBLE_EQ(stream.frame_time(), static_cast<double>(bits) / 1e6);
    EXPECT_EQ(stream.chunk_units(), c.words);
    // Packed, unpacked and throughput packets of two frames' worth of words each.
    test::PacketParts parts;
    parts.channel = 2;
    parts.data_type = kDataTypePcmF1;
    parts.payload.assign(static_cast<std::size_t>(c.words) * 4, 0x5A);
    for (int mode = 0; mode < 3; ++mode) {
      PcmF1Csdw csdw;
      csdw.PackedMode = mode == 0;
      csdw.UnpackedMode = mode == 1;
      csdw.ThroughputMode = mode == 2;
      parts.csdw = EncodePcmF1Csdw(csdw);
      stream.TakePacket(test::BuildPacket(parts));
    }
    EXPECT_GT(stream.frames_processed(), 0U);
    EXPECT_EQ(stream.lost_frames(), 0U);
    stream.CloseArchive();
    EXPECT_TRUE(std::filesystem::exists(setup.archive_path));
  }
}

}  // namespace
}  // namespace tessel
