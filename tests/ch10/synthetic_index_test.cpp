// The generator's recording index packets, read back with the test's own parsing of the
// bytes: the other packets are those of the same recording without an index; nodes
// name the time packets and each channel's first packet after one, in file order;
// roots name every node once and chain back to the first; the last root ends the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ch10/index_builder.h"
#include "ch10/synthetic.h"
#include "ch10/synthetic_options.h"

namespace tessel {
namespace {

using test::WalkedPacket;

std::uint64_t Le64(const std::vector<std::uint8_t>& b, std::size_t at) {
  return test::LeU32(b, at) | (std::uint64_t{test::LeU32(b, at + 4)} << 32);
}

std::vector<std::uint8_t> Generate(const SynthOptions& options, SynthResult* out = nullptr) {
  std::vector<std::uint8_t> bytes;
  const SynthResult result = GenerateSyntheticRecording(options, bytes);
  EXPECT_TRUE(result.ok) << result.error;
  if (out != nullptr) *out = result;
  return bytes;
}

SynthOptions ThreeChannels(double seconds) {
  SynthOptions options;
  options.duration_seconds = seconds;
  options.pcm[0].bit_rate = 60'000;
  options.pcm[0].words_per_frame = 40;  // a minor frame fits the smallest payloads
  options.pcm.push_back(options.pcm[0]);
  options.pcm[1].packing = SynthPacking::Packed;
  options.video.push_back({});
  options.video[0].bit_rate = 20'000;
  options.index = true;
  return options;
}

// The bytes of every packet that is not an index packet, the setup record left out.
std::vector<std::uint8_t> DataPackets(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out;
  for (const WalkedPacket& p : test::WalkPackets(bytes)) {
    if (p.type == 0x03 || p.type == 0x01) continue;
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(p.offset);
    out.insert(out.end(), at, at + p.length);
  }
  return out;
}

TEST(SyntheticIndex, OtherPacketsAreThoseOfTheRecordingWithoutIndex) {
  SynthOptions options = ThreeChannels(4);
  options.max_payload_bytes = 256;  // full nodes and roots between the packets
  const std::vector<std::uint8_t> indexed = Generate(options);
  options.index = false;
  const std::vector<std::uint8_t> plain = Generate(options);
  EXPECT_EQ(DataPackets(indexed), DataPackets(plain));

  const std::string plain_tmats = SyntheticTmatsText(options);
  EXPECT_EQ(plain_tmats.find("IDX"), std::string::npos);
  options.index = true;
  std::string with_index = plain_tmats;
  const std::string count_line = "R-1\\N:4;\r\n";
  with_index.insert(with_index.find(count_line) + count_line.size(), "R-1\\IDX\\E:T;\r\n");
  EXPECT_EQ(SyntheticTmatsText(options), with_index);
}

struct Layout {
  const char* name;
  double seconds;
  int index_seconds;
  int max_payload;
  bool wide;  // 8 PCM and 8 video streams, so that nodes fill up before the interval ends
  std::int64_t nodes;
  std::int64_t roots;
};

TEST(SyntheticIndex, NodesAndRootsNameWhatCameBefore) {
  // Node packets: one per interval (the last one at the end); with 256-byte payloads a
  // node holds 12 entries and a root 14 nodes and the previous root. 17 channels name
  // 17 packets a second: a full node, then the rest at the interval's end.
  const Layout layouts[] = {
      {"a node a second", 10, 1, 65'536, false, 10, 1},
      {"a node every 3 s", 10, 3, 65'536, false, 4, 1},
      {"interval longer than the recording", 2.5, 60, 65'536, false, 1, 1},
      {"roots fill up", 40, 1, 256, false, 40, 3},
      {"nodes fill up", 3, 1, 256, true, 6, 1},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    SynthOptions options = ThreeChannels(l.seconds);
    options.index_seconds = l.index_seconds;
    options.max_payload_bytes = l.max_payload;
    if (l.wide) {
      options.pcm.resize(8, options.pcm[0]);
      options.video.resize(8, options.video[0]);
    }
    SynthResult result;
    const std::vector<std::uint8_t> bytes = Generate(options, &result);
    const std::vector<WalkedPacket> packets = test::WalkPackets(bytes);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().offset + packets.back().length,
              static_cast<std::int64_t>(bytes.size()));

    // What the nodes must name, in file order.
    std::vector<WalkedPacket> wanted;
    std::set<std::uint16_t> named;
    std::vector<std::int64_t> nodes;
    std::vector<std::int64_t> nodes_named;
    std::vector<std::int64_t> roots;
    std::size_t next_wanted = 0;
    std::uint8_t sequence = 0;
    std::int64_t entries = 0;
    for (const WalkedPacket& p : packets) {
      if (p.channel == 0) {
        EXPECT_EQ(bytes[static_cast<std::size_t>(p.offset) + 13], sequence++) << p.offset;
      }
      if (p.type == 0x01) continue;
      if (p.type != 0x03) {
        if (p.type == 0x11) named.clear();
        if (p.type == 0x11 || named.insert(p.channel).second) wanted.push_back(p);
        continue;
      }
      const auto at = static_cast<std::size_t>(p.offset);
      const std::uint32_t count = p.csdw & 0xFFFF;
      EXPECT_EQ(p.csdw & 0x7FFF'0000U, 0x4000'0000U) << "file size, no data headers";
      EXPECT_EQ(Le64(bytes, at + 28), static_cast<std::uint64_t>(p.offset)) << "file size";
      const bool node = (p.csdw >> 31) != 0;
      const std::size_t size = node ? 20 : 16;
      ASSERT_EQ(test::LeU32(bytes, at + 8), 4 + 8 + count * size);
      EXPECT_EQ(Le64(bytes, at + 36) & 0xFFFF'FFFF'FFFFULL, p.rtc) << "the first entry's time";
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t e = at + 36 + k * size;
        const std::uint64_t rtc = Le64(bytes, e);
        if (node) {
          ASSERT_LT(next_wanted, wanted.size());
          const WalkedPacket& w = wanted[next_wanted++];
          EXPECT_EQ(rtc, w.rtc);
          EXPECT_EQ(test::LeU32(bytes, e + 8), w.channel | (std::uint32_t{w.type} << 16));
          EXPECT_EQ(Le64(bytes, e + 12), static_cast<std::uint64_t>(w.offset));
          ++entries;
        } else if (k + 1 < count) {
          nodes_named.push_back(static_cast<std::int64_t>(Le64(bytes, e + 8)));
        } else {
          // The previous root, or this one.
          const std::int64_t previous = roots.empty() ? p.offset : roots.back();
          EXPECT_EQ(static_cast<std::int64_t>(Le64(bytes, e + 8)), previous);
        }
      }
      if (node) {
        EXPECT_EQ(next_wanted, wanted.size()) << "a node names everything before it";
        EXPECT_LE(count, options.max_payload_bytes == 256 ? 12U : 65'535U);
        nodes.push_back(p.offset);
      } else {
        EXPECT_EQ(nodes_named, nodes) << "roots name every node before them";
        roots.push_back(p.offset);
      }
    }
    EXPECT_EQ(next_wanted, wanted.size());
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.back(), packets.back().offset);
    EXPECT_EQ(static_cast<std::int64_t>(nodes.size()), l.nodes);
    EXPECT_EQ(static_cast<std::int64_t>(roots.size()), l.roots);
    EXPECT_EQ(result.index_nodes, l.nodes);
    EXPECT_EQ(result.index_roots, l.roots);
    EXPECT_EQ(result.index_entries, entries);
    EXPECT_EQ(result.packets, static_cast<std::int64_t>(packets.size()));
    const std::string described = DescribeSyntheticRecording(options, result, "x.c10");
    EXPECT_NE(described.find("  index         channel 0: " + std::to_string(l.nodes) +
                             " node and " + std::to_string(l.roots) + " root index packets, " +
                             std::to_string(entries) + " packets named, a node every " +
                             std::to_string(l.index_seconds) + " s\n"),
              std::string::npos)
        << described;
  }
}

TEST(SyntheticIndex, RefusesAnIntervalItCannotWrite) {
  SynthOptions options = ThreeChannels(1);
  for (const int seconds : {0, -1, 86'401}) {
    options.index_seconds = seconds;
    EXPECT_EQ(CheckSynthOptions(options), "index interval must be between 1 and 86400 seconds");
  }
  options.index_seconds = 86'400;
  EXPECT_EQ(CheckSynthOptions(options), "");
  options.index = false;
  EXPECT_EQ(DescribeSyntheticRecording(options, SynthResult{}, "x.c10").find("index"),
            std::string::npos);
}

}  // namespace
}  // namespace tessel
