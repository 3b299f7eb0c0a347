// The look ahead for the first usable time packet: header hops, the preferred channel,
// invalid times passed over, damage searched past, limits respected.
#include "ch10/time_lookahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/recording_builder.h"
#include "common/test_files.h"

namespace tessel {
namespace {

using test::PacketParts;

// Builds a time packet on the given channel whose second time word is word2, with the other fields
// fixed. The cases below treat word2 0x123 as usable and 0x000 and 0x367 as impossible days that
// the search must pass over.
PacketParts Time(std::uint16_t channel, std::uint32_t word2, std::uint64_t ticks = 0) {
  return test::TimePacketF1(channel, 1, 0x00001000, word2, ticks);
}

// A PCM data packet padded with `bytes` bytes of 0x5A. It is never a time packet, so it only moves
// the time packet further into the file.
PacketParts Pcm(std::uint16_t channel, std::size_t bytes = 64) {
  PacketParts parts;
  parts.channel = channel;
  parts.data_type = kDataTypePcmF1;
  parts.csdw = 1U << 20;
  parts.payload.assign(bytes, 0x5A);
  return parts;
}

// Packets are laid end to end in the file, so expected offsets are sums of these sizes.
std::int64_t SizeOf(const PacketParts& parts) {
  return static_cast<std::int64_t>(test::BuildPacket(parts).size());
}

class TimeLookAheadTest : public ::testing::Test {
 protected:
  // Each call rewrites the same rec.c10, so the cases in a loop can share one temporary directory.
  std::optional<TimePacketAhead> Find(const test::RecordingBuilder& recording,
                                      std::optional<std::int32_t> preferred = {},
                                      const TimeLookAheadLimits& limits = {}) {
    const std::string path = dir_.File("rec.c10");
    test::WriteWholeFile(path, recording.bytes());
    return FindFirstTimePacket(path, preferred, limits);
  }
  test::TempDir dir_;
};

TEST_F(TimeLookAheadTest, FindsTheFirstTimePacketBehindData) {
  test::RecordingBuilder recording;
  recording.Add(Pcm(3)).Add(Pcm(3, 4000)).Add(Time(1, 0x123)).Add(Time(1, 0x124));
  const std::optional<TimePacketAhead> found = Find(recording);
  ASSERT_TRUE(found);
  // The offset is counted in bytes from the start of the file. Here it is both PCM packets' sizes
  // added together.
  EXPECT_EQ(found->offset, SizeOf(Pcm(3)) + SizeOf(Pcm(3, 4000)));
  EXPECT_EQ(found->header.ChannelId, 1);
  // Only the first of the two time packets is returned, byte for byte.
  EXPECT_EQ(found->packet, test::BuildPacket(Time(1, 0x123)));
}

TEST_F(TimeLookAheadTest, ChoosesAmongTimePackets) {
  struct Case {
    const char* name;
    std::vector<PacketParts> packets;
    std::optional<std::int32_t> preferred;
    std::optional<std::int64_t> offset;  // of the packet found
  };
  // With preferred channel 5, the first case skips the channel 1 packet and expects offset `time`.
  // The second case has no channel 5 packet, so it falls back to the channel 1 packet, which
  // follows one PCM packet.
  const std::int64_t time = SizeOf(Time(1, 0x123));
  const std::int64_t pcm = SizeOf(Pcm(3));
  const std::vector<Case> cases = {
      {"the preferred channel after another", {Time(1, 0x123), Time(5, 0x123)}, 5, time},
      {"another when the preferred never comes", {Pcm(3), Time(1, 0x123)}, 5, pcm},
      {"an impossible day passed over",
       {Time(1, 0x000), Time(1, 0x367), Time(1, 0x123)},
       {},
       2 * time},
      {"none but impossible ones", {Time(1, 0x000), Pcm(3)}, {}, std::nullopt},
      {"no time packet", {Pcm(3), Pcm(3)}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    test::RecordingBuilder recording;
    for (const PacketParts& p : c.packets) recording.Add(p);
    const std::optional<TimePacketAhead> found = Find(recording, c.preferred);
    // The case name is streamed so that a failure shows which case broke. ASSERT also ends the
    // loop at that case.
    ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->offset, *c.offset) << c.name;
    }
  }
}

// Damage ahead of the first time packet is searched past, as the walk does, so the
// time packet behind it is still found; the search stops at the end and the limits.
TEST_F(TimeLookAheadTest, SearchesPastDamageAndStopsAtItsLimits) {
  struct Case {
    const char* name;
    std::vector<PacketParts> packets;
    TimeLookAheadLimits limits;
    std::optional<std::int64_t> offset;  // of the packet found
  };
  // Each damaged packet keeps its PCM size, so the time packet behind it is still expected at
  // `pcm`. The checksum case puts a good PCM packet first, which gives `2 * pcm`.
  PacketParts bad_sync = Pcm(3);
  bad_sync.sync = 0x1234;
  PacketParts zero_length = Pcm(3);
  zero_length.packet_length = 0;
  PacketParts beyond_the_file = Pcm(3);
  beyond_the_file.packet_length = 0x7FFFFFFF;
  PacketParts bad_checksum = Pcm(3);
  bad_checksum.checksum = 0x1234;
  // A body of nothing but sync patterns: every one is tried and none starts a packet.
  PacketParts sync_patterns = bad_sync;
  sync_patterns.payload.clear();
  // The payload is 3000 pairs, or 6000 bytes, so the time packet sits at SizeOf(sync_patterns).
  for (int i = 0; i < 3000; ++i)
    sync_patterns.payload.insert(sync_patterns.payload.end(), {0x25, 0xEB});
  // The time packet lies more than 4000 bytes in. A byte limit of 2000 gives up before reaching
  // it, and 8000 reaches it.
  PacketParts junk = bad_sync;
  junk.payload.assign(4000, 0);
  const std::int64_t pcm = SizeOf(Pcm(3));
  // In these cases the first limit is a packet count and the second a byte count. A packet limit
  // of 2 stops before the third packet, the time packet, while 3 reaches it. Pcm(3, 4000) is
  // longer than 4000 bytes, so a 4000-byte limit ends before the time packet starts.
  const std::vector<Case> cases = {
      {"behind a wrong sync pattern", {bad_sync, Time(1, 0x123)}, {}, pcm},
      {"behind a packet length of 0", {zero_length, Time(1, 0x123)}, {}, pcm},
      {"behind a length beyond the file", {beyond_the_file, Time(1, 0x123)}, {}, pcm},
      {"behind a wrong header checksum", {Pcm(3), bad_checksum, Time(1, 0x123)}, {}, 2 * pcm},
      {"behind repeated sync patterns", {sync_patterns, Time(1, 0x123)}, {}, SizeOf(sync_patterns)},
      {"damage and no time packet after it", {Pcm(3), bad_sync, Pcm(3)}, {}, std::nullopt},
      {"a search longer than the byte limit", {junk, Time(1, 0x123)}, {100, 2000}, std::nullopt},
      {"a search within the byte limit", {junk, Time(1, 0x123)}, {100, 8000}, SizeOf(junk)},
      {"beyond the packet limit", {Pcm(3), Pcm(3), Time(1, 0x123)}, {2, 1 << 20}, std::nullopt},
      {"within the packet limit", {Pcm(3), Pcm(3), Time(1, 0x123)}, {3, 1 << 20}, 2 * pcm},
      {"beyond the byte limit", {Pcm(3, 4000), Time(1, 0x123)}, {100, 4000}, std::nullopt},
  };
  for (const Case& c : cases) {
    test::RecordingBuilder recording;
    for (const PacketParts& p : c.packets) recording.Add(p);
    const std::optional<TimePacketAhead> found = Find(recording, {}, c.limits);
    ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->offset, *c.offset) << c.name;
    }
  }
  // A time packet cut by the end of the file is not taken.
  test::RecordingBuilder cut;
  cut.Add(Pcm(3)).Add(Time(1, 0x123));
  std::vector<std::uint8_t> bytes = cut.bytes();
  // Dropping the last 4 bytes cuts the time packet short.
  bytes.resize(bytes.size() - 4);
  const std::string path = dir_.File("cut.c10");
  test::WriteWholeFile(path, bytes);
  EXPECT_FALSE(FindFirstTimePacket(path, {}));
  // A file that does not exist gives no result rather than a packet.
  EXPECT_FALSE(FindFirstTimePacket(dir_.File("absent.c10"), {}));
}

}  // namespace
}  // namespace tessel
