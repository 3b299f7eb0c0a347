// The layout of recording index packets (Computer-Generated Data, Format 3, data type
// 0x03), which a recorder writes so that a reader can find a time in a large recording
// without walking it.
//
// Two kinds share one layout. A node index packet lists packets of the recording
// (intra-packet time stamp, channel ID, data type and file offset of each); a root
// index packet lists node index packets (time stamp and file offset of each), and its
// last entry names the previous root index packet (or the root itself when it is the
// first). Recorders write the last root as the last packet of the file.
//
// Channel-specific data word: bits 15-0 the entry count (the root's entry for the
// previous root included), bit 29 intra-packet data header present (8 bytes after each
// entry's time stamp, not interpreted), bit 30 file size present (an 8-byte file size
// after the CSDW, not interpreted), bit 31 index type (0 root, 1 node). Time stamps are
// the 48-bit relative time counter in the packet header's format: low 32 bits, then the
// high 16 bits, then two zero bytes. Time stamps in the secondary header's time format
// (packet flags bit 6) are not read.
//
// Covered: decoding and encoding one packet's contents. Finding and checking the
// packets of a file is recording_index.h's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "ch10/packet.h"
#include "support/notes.h"

namespace tessel {

inline constexpr std::uint8_t kDataTypeRecordingIndex = 0x03;
// Packet flags bit 6: intra-packet time stamps in the secondary header's time format.
inline constexpr std::uint8_t kFlagTimeStampSecondaryFormat = 0x40;
inline constexpr std::size_t kIndexTimeStampSize = 8;
inline constexpr std::size_t kIndexDataHeaderSize = 8;
inline constexpr std::size_t kIndexFileSizeSize = 8;

// One root index entry after its time stamp (and data header): the node packet's offset.
struct RootIndexOffsetRecord {
  std::uint32_t OffsetLow;
  std::uint32_t OffsetHigh;
};
static_assert(sizeof(RootIndexOffsetRecord) == 8);
static_assert(std::has_unique_object_representations_v<RootIndexOffsetRecord>, "no padding");
static_assert(offsetof(RootIndexOffsetRecord, OffsetLow) == 0);
static_assert(offsetof(RootIndexOffsetRecord, OffsetHigh) == 4);

// One node index entry after its time stamp (and data header).
struct NodeIndexPacketRecord {
  std::uint32_t ChannelWord;  // bits 15-0 channel ID, bits 23-16 data type, 31-24 reserved
  std::uint32_t OffsetLow;    // file offset of the indexed packet
  std::uint32_t OffsetHigh;
};
static_assert(sizeof(NodeIndexPacketRecord) == 12);
static_assert(std::has_unique_object_representations_v<NodeIndexPacketRecord>, "no padding");
static_assert(offsetof(NodeIndexPacketRecord, ChannelWord) == 0);
static_assert(offsetof(NodeIndexPacketRecord, OffsetLow) == 4);
static_assert(offsetof(NodeIndexPacketRecord, OffsetHigh) == 8);

// The intra-packet time stamp in front of every entry.
struct IndexTimeStampRecord {
  std::uint32_t RtcLow;
  std::uint16_t RtcHigh;
  std::uint16_t Reserved;
};
static_assert(sizeof(IndexTimeStampRecord) == kIndexTimeStampSize);
static_assert(std::has_unique_object_representations_v<IndexTimeStampRecord>, "no padding");
static_assert(offsetof(IndexTimeStampRecord, RtcLow) == 0);
static_assert(offsetof(IndexTimeStampRecord, RtcHigh) == 4);
static_assert(offsetof(IndexTimeStampRecord, Reserved) == 6);

struct IndexCsdw {
  std::uint32_t EntryCount = 0;  // bits 15-0
  bool DataHeaders = false;      // bit 29
  bool FileSizePresent = false;  // bit 30
  bool Node = false;             // bit 31
};
IndexCsdw DecodeIndexCsdw(std::uint32_t csdw);
std::uint32_t EncodeIndexCsdw(const IndexCsdw& fields);

// Bytes of one entry after the CSDW (and file size).
std::size_t IndexEntrySize(const IndexCsdw& fields);

// One entry as read: for a root entry `channel_id` and `data_type` are 0.
struct IndexPacketEntry {
  std::uint64_t rtc = 0;  // 48-bit relative time counter of the time stamp
  std::uint16_t channel_id = 0;
  std::uint8_t data_type = 0;
  std::uint64_t offset = 0;  // file offset
};

struct IndexPacketContents {
  bool node = false;
  std::vector<IndexPacketEntry> entries;  // in the packet's order
};

// Decodes the index packet at the start of `packet` (header, body and trailer, exactly
// its packet length). Refused, with the reason, when it is not an index packet, its
// entries do not fit its data length or its time stamps are not counter values.
Status DecodeIndexPacket(std::span<const std::uint8_t> packet, IndexPacketContents& contents);

// Appends the file size that follows the CSDW when its bit 30 is set.
void AppendIndexFileSize(std::vector<std::uint8_t>& body, std::uint64_t size);
// Appends the bytes of one entry (no data header) to a packet body being built.
void AppendRootIndexEntry(std::vector<std::uint8_t>& body, std::uint64_t rtc,
                          std::uint64_t offset);
void AppendNodeIndexEntry(std::vector<std::uint8_t>& body, std::uint64_t rtc,
                          std::uint16_t channel_id, std::uint8_t data_type, std::uint64_t offset);

}  // namespace tessel
