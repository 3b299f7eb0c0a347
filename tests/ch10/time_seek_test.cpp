// Finding where to read from for a time without walking: the bisection on packet
// headers lands shortly before the target in generated recordings (whole, cut into
// files, damaged in the middle) and ends on junk; an index that does not hold gives way
// to the bisection with a note.
#include "ch10/time_seek.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ch10/index_builder.h"
#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace tessel {
namespace {

constexpr std::uint64_t kStartRtc = 4'250'000'000;  // the generator's default
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

struct Packet {
  std::size_t offset = 0;
  std::uint64_t rtc = 0;
  std::uint8_t type = 0;
};

std::vector<Packet> Packets(const std::vector<std::uint8_t>& bytes) {
  std::vector<Packet> packets;
  for (const test::WalkedPacket& p : test::WalkPackets(bytes))
    packets.push_back({static_cast<std::size_t>(p.offset), p.rtc, p.type});
  return packets;
}

// Channels' packets interleave loosely in a file (a packet is written once it is full):
// a caller seeks this much before the time it needs.
constexpr std::uint64_t kMargin = kTicksPerSecond / 10;

// Every data packet from `target` + kMargin on lies after `offset`, and `offset` is not
// far before the last packet ahead of the target.
void ExpectJustBefore(const std::vector<Packet>& packets, std::int64_t offset,
                      std::uint64_t target) {
  std::size_t last_before = 0;
  for (const Packet& p : packets) {
    if (p.type == 0x01 || p.type == 0x03) continue;  // setup record and index packets
    if (p.rtc >= target + kMargin) {
      EXPECT_GE(static_cast<std::int64_t>(p.offset), offset) << "a packet at " << p.offset;
    } else if (p.rtc < target) {
      last_before = std::max(last_before, p.offset);
    }
  }
  EXPECT_LE(static_cast<std::int64_t>(last_before) - offset, std::int64_t{256} << 10);
}

TEST(TimeSeek, BisectionLandsShortlyBeforeTheTarget) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 30;
  options.pcm.assign(2, SynthPcmStream{});
  options.video.resize(1);
  const std::string path = dir.File("rec.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, path).ok);
  const std::vector<std::uint8_t> bytes = test::ReadWholeFile(path);
  const std::vector<Packet> packets = Packets(bytes);
  // The same recording in three files, cut anywhere.
  std::vector<std::string> parts;
  const std::size_t cuts[] = {0, bytes.size() / 3 + 5, bytes.size() * 2 / 3 + 11, bytes.size()};
  for (int i = 0; i < 3; ++i) {
    parts.push_back(dir.File("part" + std::to_string(i)));
    test::WriteWholeFile(parts.back(), {bytes.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1])});
  }
  for (const double seconds : {0.0, 0.5, 7.25, 15.0, 29.9, 40.0}) {
    SCOPED_TRACE(seconds);
    const auto target = kStartRtc + static_cast<std::uint64_t>(seconds * kTicksPerSecond);
    for (const std::vector<std::string>& files_of : {std::vector<std::string>{path}, parts}) {
      RecordingFiles files;
      ASSERT_TRUE(files.Open(files_of).ok());
      const TimeSeekResult seek = SeekTime(files, target);
      ExpectJustBefore(packets, seek.offset, target);
      EXPECT_LT(seek.bytes_read, static_cast<std::int64_t>(bytes.size()) / 4);
    }
  }
}

TEST(TimeSeek, DamageAndJunkEndTheBisection) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 20;
  const std::string path = dir.File("rec.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, path).ok);
  std::vector<std::uint8_t> bytes = test::ReadWholeFile(path);
  const std::vector<Packet> packets = Packets(bytes);
  // Sync patterns without a good header over a stretch in the middle.
  for (std::size_t i = bytes.size() * 2 / 5; i < bytes.size() * 3 / 5; i += 2) {
    bytes[i] = 0x25;
    bytes[i + 1] = 0xEB;
  }
  test::WriteWholeFile(path, bytes);
  for (const double seconds : {5.0, 10.0, 15.0}) {
    SCOPED_TRACE(seconds);
    const auto target = kStartRtc + static_cast<std::uint64_t>(seconds * kTicksPerSecond);
    RecordingFiles files;
    ASSERT_TRUE(files.Open({path}).ok());
    const TimeSeekResult seek = SeekTime(files, target);
    for (const Packet& p : packets) {
      if (p.rtc >= target && p.offset >= bytes.size() * 3 / 5) {
        EXPECT_GE(static_cast<std::int64_t>(p.offset), seek.offset);
      }
    }
  }
  // Junk with sync patterns everywhere and no good header: the beginning.
  std::mt19937 random(7);
  std::vector<std::uint8_t> junk(std::size_t{3} << 20);
  for (std::size_t i = 0; i < junk.size(); ++i) {
    junk[i] = i % 2 == 0 ? 0x25 : static_cast<std::uint8_t>(i % 3 == 0 ? 0xEB : random());
  }
  test::WriteWholeFile(dir.File("junk.c10"), junk);
  RecordingFiles files;
  ASSERT_TRUE(files.Open({dir.File("junk.c10")}).ok());
  EXPECT_EQ(SeekTime(files, kStartRtc).offset, 0);
  EXPECT_FALSE(FindLastHeader(files, 1 << 20));
}

TEST(TimeSeek, AnIndexThatDoesNotHoldGivesWayToTheBisection) {
  // Time packets and PCM packets a second apart, then an index whose node names a
  // packet outside the file, or a root that names itself as a later root.
  const auto build = [](bool outside) {
    test::IndexedRecordingBuilder b;
    std::vector<test::NodeEntrySpec> entries;
    for (std::uint64_t s = 0; s < 40; ++s) {
      const std::uint64_t rtc = kStartRtc + s * kTicksPerSecond;
      entries.push_back(b.Named(b.Add(1, 0x11, rtc)));
      b.Add(3, 0x09, rtc + 10, 4096);
    }
    if (outside) entries.back().offset = 1'000'000'000;
    const std::int64_t node = b.AddNode(entries);
    if (outside) {
      b.AddRoot({{entries.front().rtc, node}});
    } else {
      // A root naming a previous root at its own offset + 1: a chain that runs forward.
      b.AddRoot({{entries.front().rtc, node}}, test::RootEntrySpec{0, b.size() + 1});
    }
    return b.bytes();
  };
  for (const bool outside : {true, false}) {
    SCOPED_TRACE(outside ? "a packet outside the file" : "a root chain that runs forward");
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes = build(outside);
    test::WriteWholeFile(dir.File("rec.c10"), bytes);
    RecordingFiles files;
    ASSERT_TRUE(files.Open({dir.File("rec.c10")}).ok());
    const std::uint64_t target = kStartRtc + 20 * kTicksPerSecond;
    const TimeSeekResult seek = SeekTime(files, target);
    EXPECT_NE(seek.method, SeekMethod::Index);
    ASSERT_EQ(seek.notes.size(), 1u);
    EXPECT_NE(seek.notes[0].text.find("recording index not used ("), std::string::npos)
        << seek.notes[0].text;
    ExpectJustBefore(Packets(bytes), seek.offset, target);
  }
}

}  // namespace
}  // namespace tessel
