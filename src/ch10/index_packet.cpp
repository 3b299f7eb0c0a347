#include "ch10/index_packet.h"

#include "ch10/byte_reader.h"
#include "support/format.h"

namespace tessel {

namespace {

constexpr int kNodeBit = 31;
constexpr int kFileSizeBit = 30;
constexpr int kDataHeaderBit = 29;
constexpr std::uint32_t kCountMask = 0xFFFFU;

constexpr bool Bit(std::uint32_t value, int bit) {
  return ((value >> bit) & 1U) != 0;
}

constexpr std::uint32_t Flag(bool value, int bit) {
  return value ? std::uint32_t{1} << bit : 0U;
}

void PutLe(std::vector<std::uint8_t>& bytes, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t Join(std::uint32_t low, std::uint32_t high) {
  return (std::uint64_t{high} << 32) | low;
}

void AppendTimeStamp(std::vector<std::uint8_t>& body, std::uint64_t rtc) {
  PutLe(body, rtc & 0xFFFF'FFFF'FFFFULL, 6);
  PutLe(body, 0, 2);
}

}  // namespace

IndexCsdw DecodeIndexCsdw(std::uint32_t csdw) {
  IndexCsdw fields;
  fields.EntryCount = csdw & kCountMask;
  fields.DataHeaders = Bit(csdw, kDataHeaderBit);
  fields.FileSizePresent = Bit(csdw, kFileSizeBit);
  fields.Node = Bit(csdw, kNodeBit);
  return fields;
}

std::uint32_t EncodeIndexCsdw(const IndexCsdw& fields) {
  return (fields.EntryCount & kCountMask) | Flag(fields.DataHeaders, kDataHeaderBit) |
         Flag(fields.FileSizePresent, kFileSizeBit) | Flag(fields.Node, kNodeBit);
}

std::size_t IndexEntrySize(const IndexCsdw& fields) {
  const std::size_t head = kIndexTimeStampSize + (fields.DataHeaders ? kIndexDataHeaderSize : 0);
  return head + (fields.Node ? sizeof(NodeIndexPacketRecord) : sizeof(RootIndexOffsetRecord));
}

Status DecodeIndexPacket(std::span<const std::uint8_t> packet, IndexPacketContents& contents) {
  contents = IndexPacketContents{};
  ch10pktheaderstruct header{};
  if (!DecodeHeader(packet, header)) return Status::Failed("shorter than a packet header");
  if (header.DataType != kDataTypeRecordingIndex) {
    return Status::Failed("not an index packet (data type " +
                               HexText(header.DataType, 2, true) + ")");
  }
  if ((header.PacketFlags & kFlagTimeStampSecondaryFormat) != 0) {
    return Status::Failed("its time stamps are in the secondary header's time format");
  }
  const ByteReader reader(packet);
  const std::size_t csdw_at = kCh10HeaderSize + CsdwOffset(header);
  if (header.DataLength < kCh10CsdwSize || !reader.Contains(csdw_at, header.DataLength)) {
    return Status::Failed("its data length of " + std::to_string(header.DataLength) +
                               " bytes does not fit the packet of " +
                               std::to_string(packet.size()) + " bytes");
  }
  std::uint32_t csdw = 0;
  reader.U32(csdw_at, csdw);
  const IndexCsdw fields = DecodeIndexCsdw(csdw);
  const std::size_t size = IndexEntrySize(fields);
  const std::size_t end = csdw_at + header.DataLength;
  const std::size_t first =
      csdw_at + kCh10CsdwSize + (fields.FileSizePresent ? kIndexFileSizeSize : 0);
  if (first > end || fields.EntryCount > (end - first) / size) {
    return Status::Failed(std::to_string(fields.EntryCount) + " entries of " +
                               std::to_string(size) + " bytes do not fit its data length of " +
                               std::to_string(header.DataLength) + " bytes");
  }
  contents.node = fields.Node;
  contents.entries.reserve(fields.EntryCount);
  for (std::size_t k = 0; k < fields.EntryCount; ++k) {
    const std::size_t at = first + k * size;
    IndexTimeStampRecord stamp{};
    reader.U32(at, stamp.RtcLow);
    reader.U16(at + 4, stamp.RtcHigh);
    const std::size_t tail = at + kIndexTimeStampSize + (fields.DataHeaders ? kIndexDataHeaderSize : 0);
    IndexPacketEntry entry;
    entry.rtc = Join(stamp.RtcLow, stamp.RtcHigh);
    if (fields.Node) {
      NodeIndexPacketRecord record{};
      reader.U32(tail, record.ChannelWord);
      reader.U32(tail + 4, record.OffsetLow);
      reader.U32(tail + 8, record.OffsetHigh);
      entry.channel_id = static_cast<std::uint16_t>(record.ChannelWord & 0xFFFFU);
      entry.data_type = static_cast<std::uint8_t>((record.ChannelWord >> 16) & 0xFFU);
      entry.offset = Join(record.OffsetLow, record.OffsetHigh);
    } else {
      RootIndexOffsetRecord record{};
      reader.U32(tail, record.OffsetLow);
      reader.U32(tail + 4, record.OffsetHigh);
      entry.offset = Join(record.OffsetLow, record.OffsetHigh);
    }
    contents.entries.push_back(entry);
  }
  return Status::Ok();
}

void AppendIndexFileSize(std::vector<std::uint8_t>& body, std::uint64_t size) {
  PutLe(body, size, 8);
}

void AppendRootIndexEntry(std::vector<std::uint8_t>& body, std::uint64_t rtc,
                          std::uint64_t offset) {
  AppendTimeStamp(body, rtc);
  PutLe(body, offset, 8);
}

void AppendNodeIndexEntry(std::vector<std::uint8_t>& body, std::uint64_t rtc,
                          std::uint16_t channel_id, std::uint8_t data_type, std::uint64_t offset) {
  AppendTimeStamp(body, rtc);
  PutLe(body, channel_id | (std::uint32_t{data_type} << 16), 4);
  PutLe(body, offset, 8);
}

}  // namespace tessel
