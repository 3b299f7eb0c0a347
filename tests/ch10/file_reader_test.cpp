/*
 * Tests how filereaderclass walks Chapter 10 recordings written into a log session's directory.
 * ReadAll calls NextPacket until it returns true, copying each packet handed out, then checks
 * kinds, statistics rows, byte counts, end reasons and the Damage record of skipped ranges, cuts,
 * checksum failures and sequence gaps. The inputs are built with RecordingBuilder, damaged by
 * hand, placed across block boundaries, taken from the public samples, or made by the synthetic
 * generator. Open, Reset and failed opens are checked separately, and the scripted interface must
 * show no message boxes.
 */
#include "ch10/file_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/naive_walk.h"
#include "ch10/recording_builder.h"
#include "ch10/synthetic.h"
#include "common/log_session.h"
#include "common/test_files.h"
#include "support/ui.h"

namespace tessel {

// Lets gtest print a SkippedBytes as {offset, bytes, reason} when a comparison of skipped ranges
// fails; it sits in namespace tessel so argument-dependent lookup finds it.
void PrintTo(const SkippedBytes& range, std::ostream* os) {
  *os << "{" << range.offset << ", " << range.bytes << ", " << range.reason << "}";
}

namespace {

using test::PacketParts;
using test::RecordingBuilder;

// RTC ticks are tenths of a microsecond, which is where the 1e-7 factors in the time checks come
// from: 30000 ticks is 0.003 s.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

// A log session with a scripted user interface, and a file for the recording.
class FileReaderTest : public ::testing::Test {
 protected:
  // Writes the recording into the session directory and returns its path; every case in the damage
  // loop uses the default name.
  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "rec.c10") {
    const std::string path = session_.dir().File(name);
    test::WriteWholeFile(path, bytes);
    return path;
  }

  // One handed-out packet: the length and kind NextPacket reported and a copy of Packet(), so the
  // test keeps its own bytes after the reader moves on.
  struct Seen {
    std::uint32_t length;
    int kind;
    std::vector<std::uint8_t> packet;
  };
  // Every packet the reader returns, until it says done.
  std::vector<Seen> ReadAll(filereaderclass& reader) {
    std::vector<Seen> seen;
    std::uint32_t length = 0;
    int kind = -1;
    // NextPacket returns false while it hands out a packet and true once the walk is done.
    while (!reader.NextPacket(length, kind)) {
      seen.push_back({length, kind, {reader.Packet().begin(), reader.Packet().end()}});
    }
    // The reader's notes are taken and reported only after the walk has ended.
    test::Report(reader.TakeNotes());
    return seen;
  }

  test::LogSession session_;
  // Refers to the session's scripted interface, so tests can check that no message box was raised.
  ScriptedUserInterface& ui_ = session_.ui;
};

// Payload byte i is i * 7 + type truncated to a byte, so packets of different types carry
// different bytes; for type 0x11, byte 2 is 14 + 17 = 31.
PacketParts Spec(std::uint8_t type, std::uint16_t channel, std::uint64_t ticks,
                std::size_t payload_bytes) {
  PacketParts spec;
  spec.data_type = type;
  spec.channel = channel;
  test::SetRtcTicks(spec, ticks);
  spec.payload.resize(payload_bytes);
  for (std::size_t i = 0; i < payload_bytes; ++i)
    spec.payload[i] = static_cast<std::uint8_t>(i * 7 + type);
  return spec;
}

TEST_F(FileReaderTest, WalksEveryPacketWithKindsStatisticsAndViews) {
  RecordingBuilder rec;
  rec.Add(Spec(0x01, 0, 1000, 100))
      .Add(Spec(0x11, 1, 2000, 8))
      .Add(Spec(0x09, 3, 3000, 64))
      .Add(Spec(0x19, 4, 4000, 40))
      .Add(Spec(0x40, 5, 5000, 188))
      .Add(Spec(0x2A, 6, 6000, 12))
      .Add(Spec(0x09, 7, 30000, 32));
  const std::string path = Write(rec.bytes());
  filereaderclass reader;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.FileSize(), static_cast<std::int64_t>(rec.bytes().size()));

  const auto seen = ReadAll(reader);
  ASSERT_EQ(seen.size(), 7U);
  // One expected kind per packet in the order added; 0x01 and 0x2A both come out as not handled.
  const std::vector<int> kinds = {kKindNotHandled, kKindTime,       kKindPcm, kKindMilStd1553,
                                  kKindVideo,      kKindNotHandled, kKindPcm};
  // Running file offset: each packet is compared against the recording at the sum of the lengths
  // before it.
  std::size_t offset = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].kind, kinds[i]);
    ch10pktheaderstruct header{};
    ASSERT_TRUE(DecodeHeader(seen[i].packet, header));
    EXPECT_EQ(seen[i].length, header.PacketLength);
    // Loaded bodies come whole; skipped ones leave the header alone.
    const std::size_t expected =
        DataTypeBodyRead(header.DataType) ? header.PacketLength : kCh10HeaderSize;
    ASSERT_EQ(seen[i].packet.size(), expected);
    EXPECT_TRUE(std::equal(seen[i].packet.begin(), seen[i].packet.end(),
                           rec.bytes().begin() + static_cast<std::ptrdiff_t>(offset)));
    offset += header.PacketLength;
  }

  const auto& stats = reader.Statistics();
  // Row 2 holds both 0x09 packets. ChannelId keeps the later channel, 7. Interval is 30000 - 3000
  // = 27000 ticks, or 0.0027 s.
  EXPECT_EQ(stats[2].Count, 2);
  EXPECT_EQ(stats[2].ChannelId, 7U);
  EXPECT_DOUBLE_EQ(stats[2].LastTime, 30000e-7);
  EXPECT_NEAR(stats[2].Interval, 27000e-7, 1e-12);
  EXPECT_EQ(stats[4].Count, 1);
  EXPECT_DOUBLE_EQ(stats[4].LastTime, 0.0);        // skipped types keep no time
  EXPECT_EQ(stats[kUnknownDataTypeRow].Count, 1);  // 0x2A
  EXPECT_EQ(stats[kUnknownDataTypeRow].ChannelId, 6U);
  EXPECT_EQ(reader.PacketsRead(), 7);

  // After the last packet the percentage is that of the bytes before it.
  const std::size_t last = kCh10HeaderSize + 4 + 32;
  EXPECT_EQ(reader.BytesProcessed(), static_cast<std::int64_t>(rec.bytes().size() - last));
  EXPECT_DOUBLE_EQ(reader.PercentProcessed(), static_cast<double>(rec.bytes().size() - last) /
                                                  static_cast<double>(rec.bytes().size()) * 100.0);
  // Once done, the reader reports the end and has closed the file.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_TRUE(ui_.boxes.empty());
}

// Interval only changes when the gap since the channel's previous packet exceeds a millisecond.
TEST_F(FileReaderTest, IntervalsAreGapsAboveOneMillisecond) {
  RecordingBuilder rec;
  rec.Add(Spec(0x11, 1, 10 * kTicksPerSecond, 8))
      .Add(Spec(0x11, 1, 10 * kTicksPerSecond + 5000, 8))    // 0.0005 s: no interval yet
      .Add(Spec(0x11, 1, 10 * kTicksPerSecond + 25000, 8));  // 0.002 s later
  filereaderclass reader;
  ASSERT_TRUE(reader.Open(Write(rec.bytes())));
  std::uint32_t length = 0;
  int kind = 0;
  ASSERT_FALSE(reader.NextPacket(length, kind));
  EXPECT_DOUBLE_EQ(reader.Statistics()[3].Interval, 0.0);  // a first packet has no gap
  ASSERT_FALSE(reader.NextPacket(length, kind));
  EXPECT_DOUBLE_EQ(reader.Statistics()[3].Interval, 0.0);
  ASSERT_FALSE(reader.NextPacket(length, kind));
  // The gap is taken from the second packet, not the first: 25000 - 5000 = 20000 ticks = 0.002 s,
  // whereas 2.5 ms would be measured from the first.
  EXPECT_NEAR(reader.Statistics()[3].Interval, 0.002, 1e-9);
}

// What a damaged or cut recording gives: how many packets come out, how the walk
// ends, and what the reader says it skipped.
struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::size_t packets;
  RecordingEnd end;
  std::vector<SkippedBytes> skipped;
  std::int64_t truncated_bytes = 0;
  std::uint64_t bad_header_checksums = 0;
};

// Drops the last `drop` bytes of a copy; `drop` must not exceed the size.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each case is one recording. The invariants checked in the loop relate packets read, bytes
// skipped and bytes cut to the file size.
TEST_F(FileReaderTest, DamagedRecordingsAreSearchedPastOrEndTheWalk) {
  // A valid time packet; its length g is the offset of whatever follows the first good packet.
  const auto good = test::BuildPacket(Spec(0x11, 1, 100, 8));
  const auto g = static_cast<std::int64_t>(good.size());
  // Builds a packet like `good` but lets `change` alter a field of the parts before they are
  // assembled.
  const auto with = [](std::uint8_t type, std::size_t payload, auto change) {
    PacketParts parts = Spec(type, 1, 100, payload);
    change(parts);
    return test::BuildPacket(parts);
  };
  // The same declared length of 4000 on 0x19 and on 0x40; the case names treat the first as a type
  // whose body is skipped and the second as one that is loaded.
  const auto beyond_file = with(0x19, 8, [](PacketParts& p) { p.packet_length = 4000; });
  const auto beyond_file_loaded = with(0x40, 8, [](PacketParts& p) { p.packet_length = 4000; });
  // Length 20 is shorter than a header.
  const auto short_loaded = with(0x11, 8, [](PacketParts& p) { p.packet_length = 20; });
  const auto zero_skipped = with(0x19, 8, [](PacketParts& p) { p.packet_length = 0; });
  const auto data_longer = with(0x09, 8, [](PacketParts& p) { p.data_length = 100000; });
  // 4 CSDW bytes plus 10 payload bytes make a length that is not a multiple of 4.
  const auto not_multiple_of_4 = with(0x09, 10, [](PacketParts&) {});
  const auto bad_sync = with(0x09, 8, [](PacketParts& p) { p.sync = 0xEB24; });
  const auto bad_checksum = with(0x09, 8, [](PacketParts& p) { p.checksum = 0x1234; });
  // A header whose checksum is right for a length far past the end of the file.
  const auto absurd = with(0x19, 8, [](PacketParts& p) { p.packet_length = 0x7FFFFFF0U; });
  // With the 4-byte CSDW, the body is exactly kCh10MaxBodySize; the next packet's body is 8 bytes
  // over.
  const auto body_max = test::BuildPacket(Spec(0x40, 1, 100, kCh10MaxBodySize - 4));
  const auto body_over = test::BuildPacket(Spec(0x40, 1, 100, kCh10MaxBodySize + 4));
  // A skipped body three blocks long, so skipping it has to cross more than one block.
  const auto skipped_huge = test::BuildPacket(Spec(0x19, 1, 100, 3 * filereaderclass::kBlockSize));
  // A damaged header whose body holds a whole good packet: the search finds that one
  // inside the span the damaged header claimed, and goes on after it.
  std::vector<std::uint8_t> nested_payload = good;
  nested_payload.resize(nested_payload.size() + 8, 0);
  // Checksum 0 spoils the header. The expected ranges are the 28 bytes of header and CSDW at g
  // (bad header checksum), then the good packet at g + 28, then the 8 zero bytes at g + 28 + g
  // (bad sync).
  const auto nesting = with(0x19, 0, [&](PacketParts& p) {
    p.payload = nested_payload;
    p.checksum = 0;
  });
  // Sync patterns back to back, none of them a good header.
  std::vector<std::uint8_t> syncs;
  // 8000 bytes of the pair 0x25 0xEB. The expected result counts all of them as a single bad
  // header checksum and one skipped range.
  for (int i = 0; i < 4000; ++i) syncs.insert(syncs.end(), {0x25, 0xEB});

  // Turns a byte size into the signed type of the expected skip counts.
  const auto bytes = [](std::size_t n) { return static_cast<std::int64_t>(n); };
  // A cut inside a header ends with HeaderCut and a cut inside a packet with PacketCut; either way
  // the truncated bytes are those after the last whole packet, e.g. g - 10 when the second copy
  // lacks 10 bytes.
  const std::vector<DamageCase> cases = {
      {"empty file", {}, 0, RecordingEnd::Complete, {}},
      {"ends ten bytes short", Concat({good, Cut(good, 10)}), 1, RecordingEnd::PacketCut, {},
       g - 10},
      {"ends inside a header", Concat({good, Cut(good, good.size() - 10)}), 1,
       RecordingEnd::HeaderCut, {}, 10},
      {"ends inside a loaded body", Concat({good, Cut(good, 1)}), 1, RecordingEnd::PacketCut, {},
       g - 1},
      {"skipped body ends beyond the file", Concat({good, beyond_file}), 1,
       RecordingEnd::PacketCut, {}, bytes(beyond_file.size())},
      {"loaded body ends beyond the file", Concat({good, beyond_file_loaded}), 1,
       RecordingEnd::PacketCut, {}, bytes(beyond_file_loaded.size())},
      {"length below the header, loaded type", Concat({good, short_loaded, good}), 2,
       RecordingEnd::Complete, {{g, bytes(short_loaded.size()), kSkipImpossibleLengths}}},
      {"length 0, skipped type", Concat({good, zero_skipped, good}), 2, RecordingEnd::Complete,
       {{g, bytes(zero_skipped.size()), kSkipImpossibleLengths}}},
      {"data length beyond the packet", Concat({data_longer, good}), 1, RecordingEnd::Complete,
       {{0, bytes(data_longer.size()), kSkipImpossibleLengths}}},
      {"length not a multiple of 4", Concat({good, not_multiple_of_4, good}), 2,
       RecordingEnd::Complete, {{g, bytes(not_multiple_of_4.size()), kSkipImpossibleLengths}}},
      {"bad sync", Concat({good, bad_sync, good}), 2, RecordingEnd::Complete,
       {{g, bytes(bad_sync.size()), kSkipBadSync}}},
      {"bad header checksum", Concat({good, bad_checksum, good}), 2, RecordingEnd::Complete,
       {{g, bytes(bad_checksum.size()), kSkipBadHeaderChecksum}}, 0, 1},
      {"4 KiB of zeros", Concat({good, std::vector<std::uint8_t>(4096, 0), good}), 2,
       RecordingEnd::Complete, {{g, 4096, kSkipBadSync}}},
      {"valid checksum, packet far past the end", Concat({good, absurd, good, good}), 3,
       RecordingEnd::Complete, {{g, bytes(absurd.size()), kSkipImpossibleLengths}}},
      {"good packet inside a damaged one", Concat({good, nesting, good}), 3,
       RecordingEnd::Complete,
       {{g, 28, kSkipBadHeaderChecksum}, {g + 28 + g, 8, kSkipBadSync}}, 0, 1},
      {"only sync patterns", syncs, 0, RecordingEnd::Complete,
       {{0, bytes(syncs.size()), kSkipBadHeaderChecksum}}, 0, 1},
      {"sync patterns, then packets", Concat({syncs, good, good}), 2, RecordingEnd::Complete,
       {{0, bytes(syncs.size()), kSkipBadHeaderChecksum}}, 0, 1},
      {"junk to the end", Concat({good, std::vector<std::uint8_t>(100, 0x25)}), 1,
       RecordingEnd::Complete, {{g, 100, kSkipBadSync}}},
      {"body of exactly the maximum", Concat({body_max, good}), 2, RecordingEnd::Complete, {}},
      {"body over the maximum", Concat({good, body_over, good}), 2, RecordingEnd::Complete,
       {{g, bytes(body_over.size()), kSkipPacketTooLarge}}},
      {"skipped body larger than a block", Concat({skipped_huge, good}), 2,
       RecordingEnd::Complete, {}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh reader for each case, so counts and damage do not carry over.
    filereaderclass reader;
    ASSERT_TRUE(reader.Open(Write(c.bytes)));
    const auto seen = ReadAll(reader);
    EXPECT_EQ(seen.size(), c.packets);
    for (const auto& packet : seen) {
      ch10pktheaderstruct header{};
      ASSERT_TRUE(DecodeHeader(packet.packet, header));
      EXPECT_EQ(HeaderFault(header), nullptr);  // only good headers come out
    }
    EXPECT_TRUE(reader.AtEnd());
    std::uint32_t length = 0;
    int kind = 0;
    // Calling NextPacket again after the end still reports done.
    EXPECT_TRUE(reader.NextPacket(length, kind));  // stays done
    EXPECT_EQ(reader.End().reason, c.end);
    // The walk ends after the last packet read and the bytes skipped, or at the cut.
    std::int64_t read = 0;
    for (const auto& packet : seen) read += packet.length;
    const RecordingDamage& damage = reader.Damage();
    EXPECT_EQ(reader.End().offset, read + damage.bytes_skipped);
    EXPECT_EQ(read + damage.bytes_skipped + damage.truncated_bytes,
              static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_EQ(damage.skipped, c.skipped);
    // skipped_places counts the ranges, one per entry of skipped.
    EXPECT_EQ(damage.skipped_places, c.skipped.size());
    EXPECT_EQ(damage.truncated_bytes, c.truncated_bytes);
    EXPECT_EQ(damage.bad_header_checksums, c.bad_header_checksums);
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

// Junk of more than a block between packets, with sync patterns that straddle every
// refill of the block: the search reads on block by block and finds the packets after it.
TEST_F(FileReaderTest, SearchCrossesBlocksWithBoundedMemory) {
  const auto good = test::BuildPacket(Spec(0x11, 1, 100, 8));
  std::vector<std::uint8_t> junk;
  junk.reserve(2 * filereaderclass::kBlockSize + 5);
  junk.push_back(0xEB);  // an odd start: the pairs below straddle even offsets too
  while (junk.size() < 2 * filereaderclass::kBlockSize + 5) junk.insert(junk.end(), {0x25, 0xEB});
  // Expected: the three good packets and one skipped range that starts at the first packet's end
  // and covers all the junk.
  const auto bytes = Concat({good, junk, good, good});
  filereaderclass reader;
  ASSERT_TRUE(reader.Open(Write(bytes)));
  EXPECT_EQ(ReadAll(reader).size(), 3U);
  EXPECT_EQ(reader.End().reason, RecordingEnd::Complete);
  ASSERT_EQ(reader.Damage().skipped.size(), 1U);
  EXPECT_EQ(reader.Damage().skipped[0].offset, static_cast<std::int64_t>(good.size()));
  EXPECT_EQ(reader.Damage().skipped[0].bytes, static_cast<std::int64_t>(junk.size()));
}

// The data checksum as the standard defines it: the wrapping sum, in units of its size,
// of CSDW, data and filler (after any secondary header). Computed here by hand.
std::vector<std::uint8_t> ChecksummedPacket(int size, bool secondary, bool corrupt) {
  // 22 payload bytes on type 0x09. The low flag bits choose the checksum width: 1 for one byte, 2
  // for two, 3 for four.
  PacketParts parts = Spec(0x09, 3, 100, 22);
  parts.csdw = 0x11223344;
  parts.flags = static_cast<std::uint8_t>((size == 1 ? 1 : size == 2 ? 2 : 3) |
                                          (secondary ? kFlagSecondaryHeader : 0));
  if (secondary) parts.secondary = std::vector<std::uint8_t>(12, 0xAB);
  // Filler so that data, filler and checksum end the packet on a multiple of 4.
  const std::size_t headers = 24 + (secondary ? 12 : 0);
  // The 4-byte CSDW plus 22 payload bytes gives 26.
  const std::size_t data = 4 + parts.payload.size();
  std::size_t filler = 0;
  while ((headers + data + filler + static_cast<std::size_t>(size)) % 4 != 0) ++filler;
  // For a 1-byte checksum without a secondary header, 24 + 26 + f + 1 must be a multiple of 4, so
  // f = 1. For 2 bytes f = 0 and for 4 bytes f = 2. The secondary header's 12 bytes change none of
  // these.
  std::vector<std::uint8_t> covered;
  test::AppendU32(covered, parts.csdw);
  covered.insert(covered.end(), parts.payload.begin(), parts.payload.end());
  covered.resize(covered.size() + filler, 0xF0);
  std::uint64_t sum = 0;
  // Reads the covered bytes as little-endian units of the checksum's width: 27 one-byte units, 13
  // two-byte units or 7 four-byte units.
  for (std::size_t i = 0; i < covered.size(); i += static_cast<std::size_t>(size)) {
    std::uint64_t unit = 0;
    for (int k = 0; k < size; ++k) unit |= std::uint64_t{covered[i + static_cast<std::size_t>(k)]} << (8 * k);
    sum += unit;
  }
  parts.trailer.assign(filler, 0xF0);
  // Only the low `size` bytes of the sum are stored, little-endian, which gives the wrapping sum.
  for (int k = 0; k < size; ++k) parts.trailer.push_back(static_cast<std::uint8_t>(sum >> (8 * k)));
  auto bytes = test::BuildPacket(parts);
  // headers + 4 is where the payload starts, so this flips a bit of payload byte 3 and leaves the
  // stored checksum stale.
  if (corrupt) bytes[headers + 7] ^= 0x01;  // a payload bit
  return bytes;
}

TEST_F(FileReaderTest, DataChecksumFailuresAreCountedAndThePacketsHandedOut) {
  for (const int size : {1, 2, 4}) {
    for (const bool secondary : {false, true}) {
      SCOPED_TRACE(::testing::Message() << size << " byte checksum, secondary " << secondary);
      const auto intact = ChecksummedPacket(size, secondary, false);
      const auto corrupt = ChecksummedPacket(size, secondary, true);
      ch10pktheaderstruct header{};
      ASSERT_TRUE(DecodeHeader(intact, header));
      ASSERT_EQ(HeaderFault(header), nullptr);
      // The body is everything after the 24-byte primary header.
      const std::span<const std::uint8_t> body(intact.data() + 24, intact.size() - 24);
      EXPECT_EQ(DataChecksum(header, body), StoredDataChecksum(header, body));

      filereaderclass reader;
      // The corrupt packet sits between two intact ones. It must still be handed out and counted,
      // with no bytes skipped.
      ASSERT_TRUE(reader.Open(Write(Concat({intact, corrupt, intact}))));
      EXPECT_EQ(ReadAll(reader).size(), 3U);
      EXPECT_EQ(reader.Damage().bad_data_checksums, 1U);
      EXPECT_EQ(reader.Damage().bytes_skipped, 0);
    }
  }
}

// Per channel the sequence numbers count on by one and wrap after 255; a gap counts
// the numbers passed over, also across a skipped range.
TEST_F(FileReaderTest, SequenceGapsPerChannel) {
  const auto packet = [](std::uint16_t channel, std::uint8_t sequence) {
    PacketParts parts = Spec(0x09, channel, 100, 8);
    parts.sequence = sequence;
    return test::BuildPacket(parts);
  };
  std::vector<std::vector<std::uint8_t>> parts;
  // Channel 3 jumps from 2 to 5, passing over 3 and 4.
  for (const int s : {0, 1, 2, 5, 6}) parts.push_back(packet(3, static_cast<std::uint8_t>(s)));
  // Channel 4 wraps from 255 to 0, which counts as no gap.
  for (const int s : {254, 255, 0, 1}) parts.push_back(packet(4, static_cast<std::uint8_t>(s)));
  parts.push_back(packet(7, 9));
  parts.push_back(packet(7, 10));
  parts.push_back(std::vector<std::uint8_t>(64, 0));  // skipped: channel 7's 11 and 12 lost
  parts.push_back(packet(7, 13));
  parts.push_back(packet(3, 4));  // 7 expected: 253 numbers passed over
  std::vector<std::uint8_t> bytes;
  for (const auto& p : parts) bytes.insert(bytes.end(), p.begin(), p.end());
  filereaderclass reader;
  ASSERT_TRUE(reader.Open(Write(bytes)));
  // The 64 zero bytes are skipped, so they yield no packet.
  EXPECT_EQ(ReadAll(reader).size(), parts.size() - 1);
  // Channel 3 has two gaps, passing over 2 and 253 numbers (255 in all); channel 7 has one gap
  // passing over 2.
  const std::vector<ChannelSequenceGaps> expected = {{3, 2, 2 + 253}, {7, 1, 2}};
  EXPECT_EQ(reader.Damage().sequence_gaps, expected);
}

// Packets of every size around the block boundaries: each comes out whole and in
// order, whichever block it starts or ends in.
TEST_F(FileReaderTest, PacketsAcrossBlockBoundariesComeOutWhole) {
  RecordingBuilder rec;
  std::vector<std::size_t> payloads;
  for (std::size_t i = 0; rec.bytes().size() < 3 * filereaderclass::kBlockSize; ++i) {
    // A spread of payload sizes below 700000, rounded down to multiples of 4 so the lengths stay
    // valid.
    const std::size_t payload = (i * 104729) % 700000 / 4 * 4;
    // Every fourth packet is 0x19, mixing skipped bodies in with loaded ones.
    const std::uint8_t type = (i % 4 == 3) ? 0x19 : 0x40;
    rec.Add(Spec(type, static_cast<std::uint16_t>(i), i, payload));
    payloads.push_back(payload);
  }
  filereaderclass reader;
  ASSERT_TRUE(reader.Open(Write(rec.bytes())));
  const auto seen = ReadAll(reader);
  ASSERT_EQ(seen.size(), payloads.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // std::equal compares only the bytes handed out, so header-only views of skipped types are
    // still checked against the file.
    ASSERT_TRUE(std::equal(seen[i].packet.begin(), seen[i].packet.end(),
                           rec.bytes().begin() + static_cast<std::ptrdiff_t>(offset)))
        << "packet " << i;
    offset += seen[i].length;
  }
  // The lengths must add up to the whole recording, so no packet is lost or split.
  EXPECT_EQ(offset, rec.bytes().size());
}

TEST_F(FileReaderTest, OpenRefusesMissingFilesAndDirectories) {
  filereaderclass reader;
  const std::string missing = session_.dir().File("missing.c10");
  // Open's result carries a reason made of the path and the system's error text.
  EXPECT_EQ(reader.Open(missing).reason, "cannot open " + missing + ": No such file or directory");
  const std::string directory = session_.dir().path().string();
  EXPECT_EQ(reader.Open(directory).reason, "cannot open " + directory + ": Is a directory");
  EXPECT_EQ(reader.End().reason, RecordingEnd::NotOpened);
  std::uint32_t length = 0;
  int kind = 0;
  // After a failed open, NextPacket reports done immediately.
  EXPECT_TRUE(reader.NextPacket(length, kind));
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(FileReaderTest, OpenReReadsTheSetupRecordAndStartsAfresh) {
  RecordingBuilder rec;
  rec.Add(Spec(0x01, 0, 0, 40)).Add(Spec(0x11, 1, 100, 8));
  const std::string first = Write(rec.bytes(), "first.c10");
  const std::string second = Write(rec.bytes(), "second.c10");
  std::vector<std::string> reread;
  filereaderclass reader;
  // The callback records the path each time Open is called.
  reader.SetSetupRecordReader([&reread](const std::string& path) { reread.push_back(path); });

  ASSERT_TRUE(reader.Open(first));
  std::uint32_t length = 0;
  int kind = 0;
  ASSERT_FALSE(reader.NextPacket(length, kind));
  // A second Open on the same reader switches files and starts the counts afresh.
  ASSERT_TRUE(reader.Open(second));
  EXPECT_EQ(reader.FileName(), second);
  EXPECT_EQ(reader.PacketsRead(), 0);
  EXPECT_EQ(reader.Statistics()[1].Count, 0);
  EXPECT_EQ(ReadAll(reader).size(), 2U);
  EXPECT_EQ(reread, (std::vector<std::string>{first, second}));
}

TEST_F(FileReaderTest, ResetClearsCountsAndKeepsThePosition) {
  RecordingBuilder rec;
  rec.Add(Spec(0x11, 1, 100, 8)).Add(Spec(0x09, 2, 200, 8)).Add(Spec(0x09, 2, 300, 8));
  filereaderclass reader;
  ASSERT_TRUE(reader.Open(Write(rec.bytes())));
  std::uint32_t length = 0;
  int kind = 0;
  ASSERT_FALSE(reader.NextPacket(length, kind));
  // Reset clears the counts and the current view but not the file position, so the next packet is
  // the first 0x09 packet.
  reader.Reset();
  EXPECT_EQ(reader.PacketsRead(), 0);
  EXPECT_TRUE(reader.Packet().empty());
  ASSERT_FALSE(reader.NextPacket(length, kind));
  EXPECT_EQ(kind, kKindPcm);
  // BytesProcessed is counted from the reset, so it reads 0 while the packet handed out is the
  // first since then.
  EXPECT_EQ(reader.BytesProcessed(), 0);
  EXPECT_EQ(reader.Statistics()[2].Count, 1);
  // Row 3 counted the 0x11 packet before the reset and is now 0.
  EXPECT_EQ(reader.Statistics()[3].Count, 0);
}

// The public sample recordings: packets per statistics row up to the end of the file
// or a last packet it holds only in part, against a naive walk over the file's bytes.
TEST_F(FileReaderTest, SampleRecordingsCountPerDataType) {
  // The test is skipped, not failed, when the sample files are absent.
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "sample recordings not found";
  std::vector<std::string> labels;
  for (int row = 0; row < kStatisticsRows; ++row) labels.emplace_back(StatisticsRowLabel(row));
  for (const char* name : {"discrete.c10", "ethernet.c10", "event.c10", "sample.c10"}) {
    SCOPED_TRACE(name);
    // A plain walk over the raw bytes by packet lengths, used as the expected counts.
    const test::NaiveWalk walk =
        test::WalkPacketLengths(test::ReadWholeFile(test::RecordingPath(name)));
    ASSERT_GT(walk.per_type.size(), 3u);
    filereaderclass reader;
    ASSERT_TRUE(reader.Open(test::RecordingPath(name)));
    const auto seen = ReadAll(reader);
    std::int64_t total = 0;
    for (int row = 0; row < kStatisticsRows; ++row) {
      // Maps the walk's per-type counts onto a statistics row through the row labels.
      const std::int64_t count =
          test::ExpectedRowCount(walk, labels, labels[static_cast<std::size_t>(row)]);
      EXPECT_EQ(reader.Statistics()[static_cast<std::size_t>(row)].Count, count) << "row " << row;
      total += count;
    }
    EXPECT_EQ(total, walk.packets);
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), total);
    EXPECT_EQ(reader.PacketsRead(), total);
    // Below 100 because the percentage stops at the bytes before the last packet.
    EXPECT_LT(reader.PercentProcessed(), 100.0);
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The generator's data checksums, as the reader checks them: none fails in a generated
// recording; a payload bit flipped in one packet fails that packet alone, which is still
// handed out.
TEST_F(FileReaderTest, GeneratedDataChecksumsHoldUntilABitFlips) {
  SynthPcmStream unpacked;
  unpacked.packing = SynthPacking::Unpacked;
  // 12 bits is not allowed, so CheckSynthOptions must reject it with the message below; the other
  // widths generate a recording.
  for (const int bits : {8, 12, 16, 32}) {
    SCOPED_TRACE(bits);
    SynthOptions options;
    options.duration_seconds = 1;
    options.data_checksum_bits = bits;
    options.pcm.push_back(unpacked);
    if (bits == 12) {
      EXPECT_EQ(CheckSynthOptions(options), "data checksum must be 0, 8, 16 or 32 bits");
      continue;
    }
    std::vector<std::uint8_t> bytes;
    const SynthResult result = GenerateSyntheticRecording(options, bytes);
    ASSERT_TRUE(result.ok) << result.error;
    for (const bool flip : {false, true}) {
      std::vector<std::uint8_t> recording = bytes;
      // Flips one bit of the middle byte. The test expects that byte to lie in checksummed data of
      // exactly one packet.
      if (flip) recording[recording.size() / 2] ^= 0x08;
      filereaderclass reader;
      ASSERT_TRUE(reader.Open(Write(recording)));
      // Every packet still comes out and the walk completes, whether or not a bit was flipped.
      EXPECT_EQ(static_cast<std::int64_t>(ReadAll(reader).size()), result.packets);
      EXPECT_EQ(reader.End().reason, RecordingEnd::Complete);
      EXPECT_EQ(reader.Damage().bad_data_checksums, flip ? 1U : 0U);
      EXPECT_TRUE(reader.Damage().sequence_gaps.empty());
    }
  }
}

}  // namespace
}  // namespace tessel
