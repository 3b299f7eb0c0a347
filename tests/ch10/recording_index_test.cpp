// Reading a recording's index: generated recordings checked against a walk of their
// packets, the sample recordings of real recorders, and hand-made indexes damaged in
// one way each, every one refused with its reason and without a hang.
#include "ch10/recording_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ch10/index_builder.h"
#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace tessel {
namespace {

using test::IndexedRecordingBuilder;
using test::NodeEntrySpec;
using test::RootEntrySpec;

RecordingIndexResult ReadBytes(const std::vector<std::uint8_t>& bytes,
                               const RecordingIndexLimits& limits = {}) {
  test::TempDir dir;
  const std::string path = dir.File("indexed.c10");
  test::WriteWholeFile(path, bytes);
  return ReadRecordingIndex(path, limits);
}

// What the generator's index must hold, from a walk of the recording: the time packets
// and each channel's first packet after a time packet, sorted by time.
struct Expected {
  std::vector<IndexEntry> entries;
  std::vector<std::int64_t> nodes;
  std::vector<std::int64_t> roots;
  std::int64_t index_bytes = 0;
  std::int64_t last_packet = -1;
};

Expected ExpectedIndex(const std::vector<std::uint8_t>& bytes) {
  Expected expected;
  std::set<std::uint16_t> named;
  for (const test::WalkedPacket& p : test::WalkPackets(bytes)) {
    expected.last_packet = p.offset;
    if (p.type == 0x03) {
      ((p.csdw >> 31) != 0 ? expected.nodes : expected.roots).push_back(p.offset);
      expected.index_bytes += p.length;
      continue;
    }
    if (p.type == 0x01) continue;
    if (p.type == 0x11) named.clear();
    if (p.type != 0x11 && !named.insert(p.channel).second) continue;
    expected.entries.push_back({static_cast<std::int64_t>(p.rtc), p.offset, p.channel, p.type});
  }
  std::stable_sort(expected.entries.begin(), expected.entries.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.time < b.time; });
  return expected;
}

SynthOptions SeveralChannels(double seconds) {
  SynthOptions options;
  options.duration_seconds = seconds;
  options.pcm[0].bit_rate = 100'000;
  options.pcm[0].words_per_frame = 40;  // a minor frame fits the smallest payloads
  options.pcm.push_back(options.pcm[0]);
  options.pcm[1].bit_rate = 30'000;
  options.pcm[1].packing = SynthPacking::Packed;
  options.video.push_back({});
  options.video[0].bit_rate = 20'000;
  options.index = true;
  return options;
}

std::vector<std::uint8_t> Generate(const SynthOptions& options) {
  std::vector<std::uint8_t> bytes;
  const SynthResult result = GenerateSyntheticRecording(options, bytes);
  EXPECT_TRUE(result.ok) << result.error;
  return bytes;
}

TEST(RecordingIndex, ReadsTheGeneratorsIndexAsTheWalkFindsIt) {
  struct Case {
    const char* name;
    double seconds;
    int index_seconds;
    int max_payload;
  };
  // One root; nodes every 3 s; nodes and roots kept small so that several roots chain.
  for (const Case& c : {Case{"one root", 6.5, 1, 65'536}, Case{"sparse nodes", 10, 3, 65'536},
                        Case{"chained roots", 40, 1, 256}}) {
    SCOPED_TRACE(c.name);
    SynthOptions options = SeveralChannels(c.seconds);
    options.index_seconds = c.index_seconds;
    options.max_payload_bytes = c.max_payload;
    const std::vector<std::uint8_t> bytes = Generate(options);
    const Expected expected = ExpectedIndex(bytes);
    const RecordingIndexResult result = ReadBytes(bytes);
    ASSERT_EQ(result.status, IndexStatus::Found) << result.reason;
    EXPECT_EQ(result.reason, "");
    EXPECT_EQ(result.index.entries, expected.entries);
    EXPECT_EQ(result.index.node_offsets, expected.nodes);
    EXPECT_EQ(result.index.root_offsets, expected.roots);
    EXPECT_EQ(result.index.root_offset(), expected.roots.back());
    EXPECT_EQ(expected.roots.back(), expected.last_packet) << "the last root ends the file";
    EXPECT_EQ(result.index.packets(), expected.nodes.size() + expected.roots.size());
    // Only the index packets, the end of the file and two packet headers are read.
    EXPECT_GE(result.bytes_read, expected.index_bytes);
    EXPECT_LE(result.bytes_read, expected.index_bytes + 4'096 + 2 * 24);
  }
}

TEST(RecordingIndex, FindsALongLastRootAndReadsLittleOfALargeRecording) {
  // 5000 nodes: a full root of 4095, then a last root of 905 entries (over 14 kB) that
  // the first look at the end of the file does not hold whole.
  SynthOptions options;
  options.duration_seconds = 5'000;
  options.pcm[0].bit_rate = 20'000;
  options.packet_ms = 1'000;
  options.index = true;
  const std::vector<std::uint8_t> bytes = Generate(options);
  const Expected expected = ExpectedIndex(bytes);
  const RecordingIndexResult result = ReadBytes(bytes);
  ASSERT_EQ(result.status, IndexStatus::Found) << result.reason;
  EXPECT_EQ(result.index.node_offsets.size(), 5'000U);
  EXPECT_EQ(result.index.root_offsets, expected.roots);
  ASSERT_EQ(result.index.root_offsets.size(), 2U);
  EXPECT_EQ(result.index.entries, expected.entries);
  EXPECT_LT(result.bytes_read, static_cast<std::int64_t>(bytes.size()) / 10);
}

TEST(RecordingIndex, KeepsTimeOrderAcrossACounterThatWraps) {
  SynthOptions options = SeveralChannels(8);
  options.start_rtc = 0xFFFF'FFFF'FFFFULL - 30'000'000;  // wraps 3 s in
  const std::vector<std::uint8_t> bytes = Generate(options);
  const RecordingIndexResult result = ReadBytes(bytes);
  ASSERT_EQ(result.status, IndexStatus::Found) << result.reason;
  const RecordingIndex& index = result.index;
  EXPECT_EQ(index.entries.front().time, static_cast<std::int64_t>(options.start_rtc));
  EXPECT_GT(index.entries.back().time, std::int64_t{1} << 48);
  EXPECT_EQ(index.Unwrap(5), (std::int64_t{1} << 48) + 5);
  EXPECT_EQ(index.Unwrap(options.start_rtc - 7), static_cast<std::int64_t>(options.start_rtc) - 7);
  for (std::size_t i = 1; i < index.entries.size(); ++i) {
    EXPECT_LE(index.entries[i - 1].time, index.entries[i].time) << i;
  }
}

TEST(RecordingIndex, RecordingsWithoutAnIndexAtTheirEnd) {
  SynthOptions plain = SeveralChannels(2);
  plain.index = false;
  std::vector<std::uint8_t> cut = Generate(SeveralChannels(2));
  cut.erase(cut.end() - 10, cut.end());
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"no index packets", Generate(plain), "is not a root index packet but data type 0x"},
      {"cut inside its root", cut, "no whole packet ends at the end of the file"},
      {"empty", {}, "shorter than a packet header"},
      {"zeros", std::vector<std::uint8_t>(100'000, 0), "no whole packet ends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingIndexResult result = ReadBytes(c.bytes);
    EXPECT_EQ(result.status, IndexStatus::Absent);
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    EXPECT_TRUE(result.index.entries.empty());
  }
}

TEST(RecordingIndex, RealRecordersIndexes) {
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "sample recordings not found";
  // Cut out of a larger recording: its index names offsets of the whole one.
  RecordingIndexResult discrete = ReadRecordingIndex(test::RecordingPath("discrete.c10"));
  EXPECT_EQ(discrete.status, IndexStatus::Refused);
  EXPECT_EQ(discrete.reason,
            "root index packet at byte 51024: it names a node index packet at byte 14140028, "
            "outside the file of 51096 bytes");
  // These end inside a packet.
  for (const char* name : {"event.c10", "ethernet.c10", "sample.c10"}) {
    const RecordingIndexResult result = ReadRecordingIndex(test::RecordingPath(name));
    EXPECT_EQ(result.status, IndexStatus::Absent) << name;
    EXPECT_EQ(result.reason, "no whole packet ends at the end of the file") << name;
  }
  // event.c10's second root, found by hand, names its chain and nodes whole: nodes with
  // intra-packet data headers naming a recording event (0x02) and time packets.
  InputFile file;
  ASSERT_TRUE(file.Open(test::RecordingPath("event.c10")));
  const RecordingIndexResult event = ReadRecordingIndexFrom(file, 518'124);
  ASSERT_EQ(event.status, IndexStatus::Found) << event.reason;
  EXPECT_EQ(event.index.root_offsets, (std::vector<std::int64_t>{15'116, 518'124}));
  EXPECT_EQ(event.index.node_offsets, (std::vector<std::int64_t>{15'056, 518'036}));
  const std::vector<IndexEntry> entries = {{1'162'906'484, 15'020, 1, 0x11},
                                           {1'165'971'845, 111'820, 0, 0x02},
                                           {1'172'906'516, 518'000, 1, 0x11}};
  EXPECT_EQ(event.index.entries, entries);
  EXPECT_EQ(event.bytes_read, 64 + 64 + 60 + 88 + 2 * 24);
}

// A good index by hand: two seconds of time and PCM packets, two nodes, one root.
struct Base {
  IndexedRecordingBuilder b;
  std::int64_t time0, pcm0, time1, pcm1;
  static constexpr std::uint64_t kT0 = 50'000'000;
  Base() {
    time0 = b.Add(1, 0x11, kT0);
    pcm0 = b.Add(2, 0x09, kT0 + 100, 40);
    time1 = b.Add(1, 0x11, kT0 + 10'000'000);
    pcm1 = b.Add(2, 0x09, kT0 + 10'000'100, 40);
  }
  NodeEntrySpec Named(std::int64_t offset) const { return b.Named(offset); }
  RootEntrySpec Node(std::int64_t offset) const { return {b.Named(offset).rtc, offset}; }
  // The usual nodes; their offsets.
  std::pair<std::int64_t, std::int64_t> Nodes() {
    const std::int64_t n0 = b.AddNode({Named(time0), Named(pcm0)});
    const std::int64_t n1 = b.AddNode({Named(time1), Named(pcm1)});
    return {n0, n1};
  }
};

TEST(RecordingIndex, HandMadeIndexIsRead) {
  Base base;
  const auto [n0, n1] = base.Nodes();
  const std::int64_t root = base.b.AddRoot({base.Node(n0), base.Node(n1)});
  const RecordingIndexResult result = ReadBytes(base.b.bytes());
  ASSERT_EQ(result.status, IndexStatus::Found) << result.reason;
  EXPECT_EQ(result.index.root_offsets, (std::vector<std::int64_t>{root}));
  EXPECT_EQ(result.index.node_offsets, (std::vector<std::int64_t>{n0, n1}));
  ASSERT_EQ(result.index.entries.size(), 4U);
  EXPECT_EQ(result.index.entries[1], (IndexEntry{Base::kT0 + 100, base.pcm0, 2, 0x09}));
}

struct Damage {
  const char* name;
  std::function<std::vector<std::uint8_t>()> build;
  const char* reason;
  RecordingIndexLimits limits{};
  IndexStatus status = IndexStatus::Refused;
};

TEST(RecordingIndex, RefusesDamagedIndexesWithTheirReason) {
  const Damage cases[] = {
      {"node outside the file",
       [] {
         Base base;
         base.b.AddRoot({{Base::kT0, 9'000'000'000}});
         return base.b.bytes();
       },
       "root index packet at byte 208: it names a node index packet at byte 9000000000, "
       "outside the file of 268 bytes"},
      {"node after its root",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         const std::int64_t root = base.b.size();
         base.b.AddRoot({base.Node(n0), {Base::kT0 + 10'000'000, root + 4}});
         return base.b.bytes();
       },
       "root index packet at byte 344: it names a node index packet at byte 348, not before "
       "itself"},
      {"previous root outside the file",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         base.b.AddRoot({base.Node(n0), base.Node(n1)}, RootEntrySpec{Base::kT0, 1 << 30});
         return base.b.bytes();
       },
       "it names a previous root at byte 1073741824, outside the file of 420 bytes"},
      {"node not at a packet header",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         base.b.AddRoot({base.Node(n0), {Base::kT0, n1 + 4}});
         return base.b.bytes();
       },
       "node index packet at byte 280: there is no packet header there"},
      {"node is a PCM packet",
       [] {
         Base base;
         base.Nodes();
         base.b.AddRoot({base.Node(base.pcm0)});
         return base.b.bytes();
       },
       "node index packet at byte 36: the packet there has data type 0x09"},
      {"node is a root",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         const std::int64_t first = base.b.AddRoot({base.Node(n0)});
         base.b.AddRoot({base.Node(n1), {Base::kT0 + 10'000'000, first}},
                        RootEntrySpec{Base::kT0, first});
         return base.b.bytes();
       },
       "it is a root index packet"},
      {"roots loop",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         const std::int64_t a = base.b.size();
         const std::int64_t b = a + IndexedRecordingBuilder::RootLength(1);
         base.b.AddRoot({base.Node(n0)}, RootEntrySpec{Base::kT0, b});
         base.b.AddRoot({base.Node(n1)}, RootEntrySpec{Base::kT0, a});
         return base.b.bytes();
       },
       "the chain of root index packets loops"},
      {"chain too long",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         const std::int64_t r0 = base.b.AddRoot({base.Node(n0)});
         const std::int64_t r1 = base.b.AddRoot({base.Node(n1)}, RootEntrySpec{Base::kT0, r0});
         base.b.AddRoot({}, RootEntrySpec{Base::kT0, r1});
         return base.b.bytes();
       },
       "the chain of root index packets is longer than 2", {.max_roots = 2}},
      {"roots overlap",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         const std::int64_t r0 = base.b.AddRoot({base.Node(n0)});
         const std::int64_t r1 = base.b.AddRoot({base.Node(n1)}, RootEntrySpec{Base::kT0, r0});
         base.b.SetPacketLength(r0, static_cast<std::uint32_t>(r1 - r0 + 8));
         return base.b.bytes();
       },
       "root index packet at byte 344: its 68 bytes run into the root index packet at byte 404"},
      {"nodes overlap",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         base.b.AddRoot({base.Node(n0), base.Node(n1)});
         base.b.SetPacketLength(n0, static_cast<std::uint32_t>(n1 - n0 + 4));
         return base.b.bytes();
       },
       "node index packet at byte 276: it starts inside the node index packet at byte 208"},
      {"root without entries",
       [] {
         Base base;
         test::PacketParts parts;
         parts.channel = 0;
         parts.data_type = 0x03;
         base.b.Append(parts);
         return base.b.bytes();
       },
       "holds no entries"},
      {"nodes out of file order",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         base.b.AddRoot({base.Node(n1), base.Node(n0)});
         return base.b.bytes();
       },
       "the roots do not name node index packets once each in file order"},
      {"node named twice",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         base.b.AddRoot({base.Node(n0), base.Node(n0), base.Node(n1)});
         return base.b.bytes();
       },
       "once each in file order"},
      {"nodes out of time order",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         base.b.AddRoot({base.Node(n0), {Base::kT0 - 1, n1}});
         return base.b.bytes();
       },
       "with a time before the node index packet before it"},
      {"entry count beyond the node",
       [] {
         Base base;
         const std::int64_t n0 = base.b.AddNode({base.Named(base.time0)}, 3);
         base.b.AddRoot({base.Node(n0)});
         return base.b.bytes();
       },
       "3 entries of 20 bytes do not fit its data length of 24 bytes"},
      {"channel's packets out of time order",
       [] {
         Base base;
         const std::int64_t n0 = base.b.AddNode({base.Named(base.time0), base.Named(base.pcm0)});
         NodeEntrySpec late = base.Named(base.pcm1);
         late.rtc = Base::kT0;
         const std::int64_t n1 = base.b.AddNode({base.Named(base.time1), late});
         base.b.AddRoot({base.Node(n0), base.Node(n1)});
         return base.b.bytes();
       },
       "names channel 2, data type 0x09 at byte 140 with a time before that of the channel's"},
      {"packets out of file order",
       [] {
         Base base;
         const std::int64_t n0 = base.b.AddNode({base.Named(base.pcm0), base.Named(base.time0)});
         base.b.AddRoot({base.Node(n0)});
         return base.b.bytes();
       },
       "not after the packet named before it"},
      {"packet outside the file",
       [] {
         Base base;
         NodeEntrySpec far = base.Named(base.pcm1);
         far.offset = 1'000'000;
         const std::int64_t n0 = base.b.AddNode({base.Named(base.time0), far});
         base.b.AddRoot({base.Node(n0)});
         return base.b.bytes();
       },
       "node index packet at byte 208: it names a packet at byte 1000000, outside the file of "
       "336 bytes"},
      {"packet after its node",
       [] {
         Base base;
         NodeEntrySpec ahead = base.Named(base.time0);
         ahead.offset = base.b.size() + 4;
         const std::int64_t n0 = base.b.AddNode({base.Named(base.time0), ahead});
         base.b.AddRoot({base.Node(n0)});
         return base.b.bytes();
       },
       "it names a packet at byte 212, not before itself"},
      {"last packet named is of another channel",
       [] {
         Base base;
         NodeEntrySpec wrong = base.Named(base.pcm1);
         wrong.channel = 3;
         const std::int64_t n0 = base.b.AddNode({base.Named(base.time0), wrong});
         base.b.AddRoot({base.Node(n0)});
         return base.b.bytes();
       },
       "the index names channel 3, data type 0x09 at byte 140, but the packet there is of "
       "channel 2, data type 0x09"},
      {"first packet named at another time",
       [] {
         Base base;
         NodeEntrySpec wrong = base.Named(base.time0);
         wrong.rtc += 1;
         const std::int64_t n0 = base.b.AddNode({wrong, base.Named(base.pcm1)});
         base.b.AddRoot({base.Node(n0)});
         return base.b.bytes();
       },
       "but the packet there has time 50000000, not 50000001"},
      {"packet named inside another",
       [] {
         Base base;
         NodeEntrySpec inside = base.Named(base.pcm1);
         inside.offset += 8;
         const std::int64_t n0 = base.b.AddNode({base.Named(base.time0), inside});
         base.b.AddRoot({base.Node(n0)});
         return base.b.bytes();
       },
       "at byte 148, but there is no packet header there"},
      {"more packets than allowed",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         base.b.AddRoot({base.Node(n0), base.Node(n1)});
         return base.b.bytes();
       },
       "the index names more than 3 packets", {.max_entries = 3}},
      {"more nodes than allowed",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         base.b.AddRoot({base.Node(n0), base.Node(n1)});
         return base.b.bytes();
       },
       "the index names more than 1 node index packets", {.max_entries = 1}},
      {"no packets named",
       [] {
         Base base;
         const std::int64_t n0 = base.b.AddNode({});
         base.b.AddRoot({base.Node(n0)});
         return base.b.bytes();
       },
       "the index names no packets"},
      {"node runs past the end",
       [] {
         Base base;
         test::PacketParts parts;
         parts.channel = 0;
         parts.data_type = 0x03;
         parts.csdw = 0x8000'0000;
         parts.packet_length = 100'000;
         const std::int64_t n0 = base.b.Append(parts);
         base.b.AddRoot({{Base::kT0, n0}});
         return base.b.bytes();
       },
       "node index packet at byte 208: its 100000 bytes run past the end of the file"},
      {"last packet a node",
       [] {
         Base base;
         base.Nodes();
         return base.b.bytes();
       },
       "root index packet at byte 276: it is a node index packet"},
      {"root's header damaged",
       [] {
         Base base;
         const auto [n0, n1] = base.Nodes();
         const std::int64_t root = base.b.AddRoot({base.Node(n0), base.Node(n1)});
         base.b.mutable_bytes()[static_cast<std::size_t>(root) + 22] ^= 1;
         return base.b.bytes();
       },
       "no whole packet ends at the end of the file", {}, IndexStatus::Absent},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingIndexResult result = ReadBytes(c.build(), c.limits);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    EXPECT_TRUE(result.index.entries.empty());
    EXPECT_TRUE(result.index.node_offsets.empty());
    EXPECT_GT(result.bytes_read, 0);
  }
}

TEST(RecordingIndex, ChecksAnEntryWhereItIsUsed) {
  Base base;
  const auto [n0, n1] = base.Nodes();
  base.b.AddRoot({base.Node(n0), base.Node(n1)});
  test::TempDir dir;
  const std::string path = dir.File("indexed.c10");
  test::WriteWholeFile(path, base.b.bytes());
  const RecordingIndexResult result = ReadRecordingIndex(path);
  ASSERT_EQ(result.status, IndexStatus::Found) << result.reason;
  InputFile file;
  ASSERT_TRUE(file.Open(path));
  std::int64_t bytes = 0;
  EXPECT_TRUE(CheckIndexedPacket(file, result.index, result.index.entries[2], bytes));
  EXPECT_EQ(bytes, 24);
  IndexEntry moved = result.index.entries[2];
  moved.offset = base.pcm1;
  const Status check = CheckIndexedPacket(file, result.index, moved, bytes);
  EXPECT_EQ(check.reason,
            "the index names channel 1, data type 0x11 at byte 140, but the packet there is of "
            "channel 2, data type 0x09");
  moved.offset = 1'000'000;
  EXPECT_NE(CheckIndexedPacket(file, result.index, moved, bytes).reason.find("outside the file"),
            std::string::npos);
  EXPECT_EQ(IndexEntryText(result.index.entries[0]), "channel 1, data type 0x11 at byte 0");
}

}  // namespace
}  // namespace tessel
