// The look ahead for the first usable time packet: header hops, the preferred channel,
// invalid times passed over, limits and damage respected.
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

PacketParts Time(std::uint16_t channel, std::uint32_t word2, std::uint64_t ticks = 0) {
  PacketParts spec;
  spec.channel = channel;
  spec.data_type = kDataTypeTimeF1;
  spec.csdw = 1;
  test::SetRtcTicks(spec, ticks);
  test::AppendU32(spec.payload, 0x00001000);
  test::AppendU32(spec.payload, word2);
  return spec;
}

PacketParts Pcm(std::uint16_t channel, std::size_t bytes = 64) {
  PacketParts spec;
  spec.channel = channel;
  spec.data_type = kDataTypePcmF1;
  spec.csdw = 1U << 20;
  spec.payload.assign(bytes, 0x5A);
  return spec;
}

std::int64_t SizeOf(const PacketParts& spec) {
  return static_cast<std::int64_t>(test::BuildPacket(spec).size());
}

class TimeLookAheadTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(found->offset, SizeOf(Pcm(3)) + SizeOf(Pcm(3, 4000)));
  EXPECT_EQ(found->header.ChannelId, 1);
  EXPECT_EQ(found->packet, test::BuildPacket(Time(1, 0x123)));
}

TEST_F(TimeLookAheadTest, ChoosesAmongTimePackets) {
  struct Case {
    const char* name;
    std::vector<PacketParts> packets;
    std::optional<std::int32_t> preferred;
    std::optional<std::int64_t> offset;  // of the packet found
  };
  const std::int64_t time = SizeOf(Time(1, 0x123));
  const std::int64_t pcm = SizeOf(Pcm(3));
  const std::vector<Case> cases = {
      {"the preferred channel after another", {Time(1, 0x123), Time(5, 0x123)}, 5, time},
      {"another when the preferred never comes", {Pcm(3), Time(1, 0x123)}, 5, pcm},
      {"an impossible day passed over", {Time(1, 0x000), Time(1, 0x367), Time(1, 0x123)}, {}, 2 * time},
      {"none but impossible ones", {Time(1, 0x000), Pcm(3)}, {}, std::nullopt},
      {"no time packet", {Pcm(3), Pcm(3)}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    test::RecordingBuilder recording;
    for (const PacketParts& p : c.packets) recording.Add(p);
    const std::optional<TimePacketAhead> found = Find(recording, c.preferred);
    ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->offset, *c.offset) << c.name;
    }
  }
}

TEST_F(TimeLookAheadTest, StopsAtDamageAtTheEndAndAtItsLimits) {
  struct Case {
    const char* name;
    std::vector<PacketParts> packets;
    TimeLookAheadLimits limits;
    bool found;
  };
  PacketParts bad_sync = Pcm(3);
  bad_sync.sync = 0x1234;
  PacketParts zero_length = Pcm(3);
  zero_length.packet_length = 0;
  PacketParts beyond_the_file = Pcm(3);
  beyond_the_file.packet_length = 0x7FFFFFFF;
  const std::vector<Case> cases = {
      {"behind a wrong sync pattern", {bad_sync, Time(1, 0x123)}, {}, false},
      {"behind a packet length of 0", {zero_length, Time(1, 0x123)}, {}, false},
      {"behind a length beyond the file", {beyond_the_file, Time(1, 0x123)}, {}, false},
      {"beyond the packet limit", {Pcm(3), Pcm(3), Time(1, 0x123)}, {2, 1 << 20}, false},
      {"within the packet limit", {Pcm(3), Pcm(3), Time(1, 0x123)}, {3, 1 << 20}, true},
      {"beyond the byte limit", {Pcm(3, 4000), Time(1, 0x123)}, {100, 4000}, false},
  };
  for (const Case& c : cases) {
    test::RecordingBuilder recording;
    for (const PacketParts& p : c.packets) recording.Add(p);
    EXPECT_EQ(Find(recording, {}, c.limits).has_value(), c.found) << c.name;
  }
  EXPECT_FALSE(FindFirstTimePacket(dir_.File("absent.c10"), {}));
}

}  // namespace
}  // namespace tessel
