// Where reading starts for a time: a hand-made index with a channel written late and
// one that starts late, and generated recordings of several channels checked against a
// walk of every packet: everything from the target on lies after the start, and the
// start is the last time packet that allows it.
#include "ch10/index_seek.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ch10/index_builder.h"
#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace tessel {
namespace {

RecordingIndex HandMadeIndex() {
  RecordingIndex index;
  // Time packets every 1000 ticks; channel 2's packets cover a time packet and come
  // after it; channel 10 writes its packets late, before the time packet of an earlier
  // time; channel 3 starts late.
  index.entries = {
      {990, 150, 2, 0x09},  {1000, 100, 1, 0x11}, {1950, 480, 10, 0x40}, {1990, 550, 2, 0x09},
      {2000, 500, 1, 0x11}, {2500, 700, 3, 0x09}, {2950, 880, 10, 0x40}, {2990, 950, 2, 0x09},
      {3000, 900, 1, 0x11},
  };
  return index;
}

TEST(IndexSeek, StartsAtTheTimePacketBeforeEveryChannelsData) {
  const RecordingIndex index = HandMadeIndex();
  const struct {
    const char* name;
    std::int64_t target;
    std::int64_t offset;
  } cases[] = {
      {"before the first entry", 500, 100},
      {"at the first time packet", 1000, 100},
      {"inside the first second", 1995, 100},
      {"at a time packet after a late write", 2000, 100},
      {"late channel's first packet", 2500, 100},
      {"just before a late write's time", 2940, 100},
      {"after a late write's time", 2960, 500},
      {"at the last time packet", 3000, 500},
      {"after the last entry", 1'000'000'000, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexSeek seek = SeekIndex(index, c.target);
    EXPECT_EQ(seek.offset, c.offset);
    EXPECT_TRUE(seek.from_time_packet);
    EXPECT_EQ(seek.time_packet.offset, c.offset);
    EXPECT_EQ(seek.time_packet.data_type, 0x11);
  }
}

TEST(IndexSeek, StartsAtTheBeginningWithoutATimePacketBefore) {
  RecordingIndex index;
  EXPECT_EQ(SeekIndex(index, 5).offset, 0);
  EXPECT_FALSE(SeekIndex(index, 5).from_time_packet);
  // Data named before the first time packet.
  index.entries = {{1000, 300, 2, 0x09}, {1010, 400, 1, 0x11}, {2000, 800, 2, 0x09}};
  EXPECT_EQ(SeekIndex(index, 2500).offset, 400);
  EXPECT_EQ(SeekIndex(index, 1005).offset, 0);
  EXPECT_FALSE(SeekIndex(index, 1005).from_time_packet);
}

TEST(IndexSeek, RunInTicks) {
  const struct {
    std::int64_t bits;
    std::int64_t rate;
    std::int64_t ticks;
  } cases[] = {
      {0, 1'000'000, 0},          {-5, 1'000'000, 0},        {8, 0, 0},
      {1, 10'000'000, 1},         {3, 10'000'000, 3},        {1, 3, 3'333'334},
      {8'192, 1'000'000, 81'920}, {1, 1, 10'000'000},        {5'000'000, 50'000'000, 1'000'000},
      {7, 20'000'000, 4},         {std::int64_t{1} << 40, 1, std::numeric_limits<std::int64_t>::max() / 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunInTicks(c.bits, c.rate), c.ticks) << c.bits << " bits at " << c.rate;
  }
}

struct Generated {
  std::string path;
  std::vector<test::WalkedPacket> packets;
  RecordingIndex index;
};

Generated GenerateIndexed(const test::TempDir& dir, const std::string& name,
                          const SynthOptions& options) {
  Generated g;
  g.path = dir.File(name);
  const SynthResult written = WriteSyntheticRecording(options, g.path);
  EXPECT_TRUE(written.ok) << written.error;
  g.packets = test::WalkPackets(test::ReadWholeFile(g.path));
  RecordingIndexResult read = ReadRecordingIndex(g.path);
  EXPECT_EQ(read.status, IndexStatus::Found) << read.reason;
  g.index = std::move(read.index);
  return g;
}

SynthOptions SeveralChannels() {
  SynthOptions options;
  options.duration_seconds = 10;
  options.pcm[0].bit_rate = 100'000;
  options.pcm.push_back(options.pcm[0]);
  options.pcm[1].bit_rate = 40'000;
  options.pcm[1].packing = SynthPacking::Unpacked;
  options.video.push_back({});
  options.video[0].bit_rate = 30'000;
  options.packet_ms = 70;  // packets that straddle the time packets
  options.index = true;
  options.index_seconds = 2;
  return options;
}

TEST(IndexSeek, GeneratedRecordingsSeeEverythingFromTheTargetOn) {
  test::TempDir dir;
  const SynthOptions options = SeveralChannels();
  const Generated g = GenerateIndexed(dir, "several.c10", options);
  const auto start = static_cast<std::int64_t>(options.start_rtc);
  constexpr std::int64_t kSecond = 10'000'000;
  const struct {
    const char* name;
    std::int64_t target;
  } cases[] = {
      {"before the first entry", start - kSecond},
      {"start", start},
      {"just after the start", start + 1},
      {"middle, on a time packet", start + 5 * kSecond},
      {"middle, just before a time packet", start + 5 * kSecond - 1},
      {"middle, inside a node's interval", start + 6 * kSecond + kSecond / 3},
      {"end", start + 10 * kSecond - 1},
      {"after the last entry", start + 100 * kSecond},
  };
  InputFile file;
  ASSERT_TRUE(file.Open(g.path));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexSeek seek;
    std::int64_t bytes = 0;
    const Status sought = SeekRecording(file, g.index, c.target, seek, bytes);
    ASSERT_TRUE(sought) << sought.reason;
    EXPECT_EQ(bytes, 24) << "only the time packet's header is read";

    // The walk's answer: the last time packet at or before the target (the first one
    // when there is none).
    std::int64_t expected = -1;
    for (const test::WalkedPacket& p : g.packets) {
      if (p.type != 0x11) continue;
      if (expected < 0 || static_cast<std::int64_t>(p.rtc) <= c.target) expected = p.offset;
    }
    EXPECT_EQ(seek.offset, expected);
    ASSERT_TRUE(seek.from_time_packet);
    EXPECT_EQ(seek.time_packet.offset, expected);

    // Every packet that may hold data from the target on (its channel's next packet
    // starts after the target, or it is the last) lies after the start.
    std::map<std::uint16_t, const test::WalkedPacket*> previous;
    std::vector<const test::WalkedPacket*> holding;
    for (const test::WalkedPacket& p : g.packets) {
      if (p.type != 0x09 && p.type != 0x40 && p.type != 0x11) continue;
      const test::WalkedPacket*& before = previous[p.channel];
      if (before != nullptr && static_cast<std::int64_t>(p.rtc) > c.target) holding.push_back(before);
      before = &p;
    }
    for (const auto& [channel, last] : previous) holding.push_back(last);
    for (const test::WalkedPacket* p : holding) {
      EXPECT_GE(p->offset, seek.offset) << "channel " << p->channel << " at byte " << p->offset;
    }
  }
}

TEST(IndexSeek, RefusesAnIndexThatIsNotTheFilesOwn) {
  test::TempDir dir;
  SynthOptions options = SeveralChannels();
  const Generated own = GenerateIndexed(dir, "own.c10", options);
  options.packet_ms = 20;
  const Generated other = GenerateIndexed(dir, "other.c10", options);
  InputFile file;
  ASSERT_TRUE(file.Open(other.path));
  IndexSeek seek;
  std::int64_t bytes = 0;
  const auto middle = static_cast<std::int64_t>(options.start_rtc) + 55'000'000;
  const Status sought = SeekRecording(file, own.index, middle, seek, bytes);
  EXPECT_FALSE(sought);
  EXPECT_NE(sought.reason.find("the index names channel 1, data type 0x11 at byte "),
            std::string::npos)
      << sought.reason;
  EXPECT_TRUE(SeekRecording(file, other.index, middle, seek, bytes));
}

}  // namespace
}  // namespace tessel
