// Recording index packets decoded from real recorders' files and from packets laid out
// by hand; the entries the generator appends; the packets refused and why.
#include "ch10/index_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ch10/packet_builder.h"
#include "common/test_files.h"

namespace tessel {
namespace {

using test::PutLe;

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t at,
                                std::size_t length) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
          bytes.begin() + static_cast<std::ptrdiff_t>(at + length)};
}

struct RealPacket {
  const char* file;
  std::size_t offset;
  std::size_t length;
  bool node;
  std::size_t count;
  IndexPacketEntry first;
  IndexPacketEntry last;
};

// Offsets and values read from the files with a hex dump: a node with intra-packet data
// headers and no file size, roots with and without a file size, a node with a data
// checksum after its entries.
TEST(IndexPacket, DecodesRealRecordersPackets) {
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "sample recordings not found";
  const RealPacket cases[] = {
      {"event.c10", 15056, 60, true, 1, {1162906484, 1, 0x11, 15020}, {1162906484, 1, 0x11, 15020}},
      {"event.c10", 518036, 88, true, 2, {1165971845, 0, 0x02, 111820}, {1172906516, 1, 0x11, 518000}},
      {"event.c10", 518124, 64, false, 2, {1165971845, 0, 0, 518036}, {1162906484, 0, 0, 15116}},
      {"discrete.c10", 46852, 140, true, 5, {28892518346, 1, 0x11, 28160},
       {28932518358, 1, 0x11, 952216}},
      {"discrete.c10", 47632, 104, false, 4, {28892518346, 0, 0, 952252},
       {28892518346, 0, 0, 3547304}},
  };
  for (const RealPacket& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.offset));
    const auto bytes = test::ReadWholeFile(test::RecordingPath(c.file));
    IndexPacketContents contents;
    const Status read = DecodeIndexPacket(Slice(bytes, c.offset, c.length), contents);
    ASSERT_TRUE(read) << read.reason;
    EXPECT_EQ(contents.node, c.node);
    ASSERT_EQ(contents.entries.size(), c.count);
    for (const auto& [got, want] :
         {std::pair{contents.entries.front(), c.first}, std::pair{contents.entries.back(), c.last}}) {
      EXPECT_EQ(got.rtc, want.rtc);
      EXPECT_EQ(got.channel_id, want.channel_id);
      EXPECT_EQ(got.data_type, want.data_type);
      EXPECT_EQ(got.offset, want.offset);
    }
  }
}

TEST(IndexPacket, CsdwFields) {
  const struct {
    std::uint32_t csdw;
    IndexCsdw fields;
    std::size_t entry_size;
  } cases[] = {
      {0x0000'0002, {2, false, false, false}, 16},
      {0x4000'0004, {4, false, true, false}, 16},
      {0x8000'0001, {1, false, false, true}, 20},
      {0xC000'0005, {5, false, true, true}, 20},
      {0xA000'FFFF, {0xFFFF, true, false, true}, 28},
      {0x2000'0003, {3, true, false, false}, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csdw);
    const IndexCsdw got = DecodeIndexCsdw(c.csdw);
    EXPECT_EQ(got.EntryCount, c.fields.EntryCount);
    EXPECT_EQ(got.DataHeaders, c.fields.DataHeaders);
    EXPECT_EQ(got.FileSizePresent, c.fields.FileSizePresent);
    EXPECT_EQ(got.Node, c.fields.Node);
    EXPECT_EQ(EncodeIndexCsdw(c.fields), c.csdw);
    EXPECT_EQ(IndexEntrySize(got), c.entry_size);
  }
  // Bits outside the fields are neither read nor written.
  EXPECT_EQ(DecodeIndexCsdw(0x1FFF'0007).EntryCount, 7U);
  EXPECT_EQ(EncodeIndexCsdw({0x1'0002, false, false, false}), 2U);
}

TEST(IndexPacket, AppendedEntriesAreLaidOutAsRecordersWriteThem) {
  std::vector<std::uint8_t> body;
  AppendIndexFileSize(body, 0x0000'0001'0000'0200ULL);
  AppendNodeIndexEntry(body, 0x1234'5678'9ABCULL, 0x0102, 0x11, 0x0000'0005'0000'0010ULL);
  AppendRootIndexEntry(body, 0xFFFF'FFFF'FFFF'FFFFULL, 0x3B0C);
  std::vector<std::uint8_t> want;
  PutLe(want, 0x0000'0001'0000'0200ULL, 8);  // file size
  PutLe(want, 0x5678'9ABC, 4);  // time stamp: counter low 32 bits, high 16 bits, 0
  PutLe(want, 0x1234, 2);
  PutLe(want, 0, 2);
  PutLe(want, 0x0011'0102, 4);  // channel ID, data type, reserved
  PutLe(want, 0x0000'0005'0000'0010ULL, 8);
  PutLe(want, 0xFFFF'FFFF'FFFFULL, 6);  // a time stamp keeps the counter's 48 bits
  PutLe(want, 0, 2);
  PutLe(want, 0x3B0C, 8);
  EXPECT_EQ(body, want);
}

// An index packet laid out by hand: CSDW fields, optional file size, entries.
test::PacketParts IndexParts(std::uint32_t csdw, const std::vector<std::uint8_t>& after_csdw) {
  test::PacketParts parts;
  parts.channel = 0;
  parts.data_type = 0x03;
  parts.csdw = csdw;
  parts.payload = after_csdw;
  return parts;
}

std::vector<std::uint8_t> NodeEntry(std::uint64_t rtc, std::uint32_t channel_word,
                                    std::uint64_t offset, bool data_header = false) {
  std::vector<std::uint8_t> bytes;
  PutLe(bytes, rtc, 8);
  if (data_header) PutLe(bytes, 0xDDDD'DDDD'DDDD'DDDDULL, 8);
  PutLe(bytes, channel_word, 4);
  PutLe(bytes, offset, 8);
  return bytes;
}

TEST(IndexPacket, ReadsPastSecondaryHeaderFileSizeAndDataHeaders) {
  std::vector<std::uint8_t> after;
  PutLe(after, 123456, 8);  // file size
  for (const auto& e : {NodeEntry(7, 0x0009'0003, 1000, true), NodeEntry(9, 0x0011'0001, 2000, true)})
    after.insert(after.end(), e.begin(), e.end());
  test::PacketParts parts = IndexParts(0xE000'0002, after);
  parts.flags = 0x80;  // secondary header
  parts.secondary = std::vector<std::uint8_t>(12, 0xEE);
  parts.data_length = static_cast<std::uint32_t>(4 + after.size());
  parts.trailer = {0, 0, 0, 0};
  IndexPacketContents contents;
  const Status read = DecodeIndexPacket(test::BuildPacket(parts), contents);
  ASSERT_TRUE(read) << read.reason;
  ASSERT_EQ(contents.entries.size(), 2U);
  EXPECT_TRUE(contents.node);
  EXPECT_EQ(contents.entries[0].rtc, 7U);
  EXPECT_EQ(contents.entries[0].channel_id, 3U);
  EXPECT_EQ(contents.entries[0].data_type, 0x09U);
  EXPECT_EQ(contents.entries[0].offset, 1000U);
  EXPECT_EQ(contents.entries[1].channel_id, 1U);
  EXPECT_EQ(contents.entries[1].data_type, 0x11U);
  EXPECT_EQ(contents.entries[1].offset, 2000U);
}

TEST(IndexPacket, RefusesWhatItCannotRead) {
  const std::vector<std::uint8_t> one_node = NodeEntry(1, 0x0011'0001, 0);
  std::vector<std::uint8_t> sized_node(8, 0);
  sized_node.insert(sized_node.end(), one_node.begin(), one_node.end());
  const struct {
    const char* name;
    test::PacketParts parts;
    const char* reason;
  } cases[] = {
      {"PCM packet", [&] {
         auto p = IndexParts(0x8000'0001, one_node);
         p.data_type = 0x09;
         return p;
       }(), "not an index packet (data type 0x09)"},
      {"secondary header time stamps", [&] {
         auto p = IndexParts(0x8000'0001, one_node);
         p.flags = 0x40;
         return p;
       }(), "secondary header's time format"},
      {"more entries than bytes", IndexParts(0x8000'0002, one_node),
       "2 entries of 20 bytes do not fit its data length of 24 bytes"},
      {"file size leaves no room", IndexParts(0xC000'0001, one_node),
       "1 entries of 20 bytes do not fit"},
      {"data headers leave no room", IndexParts(0xA000'0001, one_node),
       "1 entries of 28 bytes do not fit"},
      {"all 65535 entries claimed", IndexParts(0x8000'FFFF, sized_node), "65535 entries"},
      {"file size cut short", IndexParts(0x4000'0000, {1, 2, 3, 4}), "0 entries of 16 bytes"},
      {"data length beyond the packet", [&] {
         auto p = IndexParts(0x8000'0001, one_node);
         p.data_length = 400;
         return p;
       }(), "data length of 400 bytes does not fit the packet of 48 bytes"},
      {"data length without a CSDW", [&] {
         auto p = IndexParts(0x8000'0000, {});
         p.data_length = 2;
         return p;
       }(), "data length of 2 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexPacketContents contents;
    const Status read = DecodeIndexPacket(test::BuildPacket(c.parts), contents);
    EXPECT_FALSE(read);
    EXPECT_NE(read.reason.find(c.reason), std::string::npos) << read.reason;
    EXPECT_TRUE(contents.entries.empty());
  }
  IndexPacketContents contents;
  EXPECT_FALSE(DecodeIndexPacket(std::vector<std::uint8_t>(23, 0), contents));
}

}  // namespace
}  // namespace tessel
