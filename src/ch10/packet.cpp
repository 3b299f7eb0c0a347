/*
 * Translates between raw little-endian packet bytes and the header, secondary header and CSDW
 * structures, and derives values from a decoded header: its relative time in seconds, whether a
 * secondary header follows, whether the header can start a packet, and the sizes and checksums of
 * its trailer. HeaderChecksum re-encodes the header so its sum runs over the same bytes as in the
 * file. CsdwOffset feeds HeaderFault, ChecksummedBytes and TrailerSizes, so all three place the
 * CSDW the same way. The shift-and-mask helpers come in pairs: Bits and Bit read what Field and
 * Flag write.
 */
#include "ch10/packet.h"

#include <algorithm>
#include <limits>

#include "ch10/byte_reader.h"
#include "ch10/recording_damage.h"

namespace tessel {

namespace {

// Takes count bits from bit low upward. Count must stay below 32, since shifting a 32-bit one by
// 32 is undefined; every caller here uses at most 18.
constexpr std::uint32_t Bits(std::uint32_t value, int low, int count) {
  return (value >> low) & ((std::uint32_t{1} << count) - 1U);
}

constexpr bool Bit(std::uint32_t value, int bit) {
  return ((value >> bit) & 1U) != 0;
}

// Masks value to count bits before shifting, so an oversized field cannot spill into its
// neighbours: Field(5, 24, 2) gives 1 << 24.
constexpr std::uint32_t Field(std::uint32_t value, int low, int count) {
  return (value & ((std::uint32_t{1} << count) - 1U)) << low;
}

constexpr std::uint32_t Flag(bool value, int bit) {
  return value ? std::uint32_t{1} << bit : 0U;
}

}  // namespace

double RtcSeconds(const ch10pktheaderstruct& header) {
  // Built up 16 bits at a time in double precision, as every time stamp is.
  const double high = header.RtcHigh;
  // The low 32-bit word is split in two so each part is exact in a double; RtcHigh 1 with RtcLow 0
  // is 4 294 967 296 ticks, or 429.4967296 s at 1e-7 s each.
  const double middle = header.RtcLow >> 16;
  const double low = header.RtcLow & 0xFFFFU;
  return ((high * 65536.0 + middle) * 65536.0 + low) * 1e-7;
}

double SecondsFromSecondaryHeader(const ch10secheaderstruct& secondary) {
  // The high half of the second time word is clamped to 10 000 microseconds, so it never adds more
  // than 0.01 s, one step of the first word; TimeLsw 150 with 2 500 gives 1.5025 s.
  const std::uint32_t micro = std::min<std::uint32_t>(secondary.TimeMsw >> 16, 10'000U);
  return static_cast<double>(secondary.TimeLsw) * 0.01 + static_cast<double>(micro) * 1e-6;
}

bool HasSecondaryHeader(const ch10pktheaderstruct& header) {
  // Computer-generated packets never carry one, whatever their flags say.
  return (header.PacketFlags & kFlagSecondaryHeader) != 0 &&
         header.DataType != kDataTypeUserDefined && header.DataType != kDataTypeSetupRecord;
}

// Sums bytes 0 to 21 and stops before the stored checksum at 22, so the stored value never feeds
// its own sum. The 32-bit sum cannot overflow (eleven words reach at most 720 885) and is cut to
// its low 16 bits.
std::uint16_t HeaderChecksum(const ch10pktheaderstruct& header) {
  const auto bytes = EncodeHeader(header);
  const ByteReader reader(bytes);
  std::uint32_t sum = 0;
  for (std::size_t offset = 0; offset < 22; offset += 2) {
    std::uint16_t word = 0;
    reader.U16(offset, word);
    sum += word;
  }
  return static_cast<std::uint16_t>(sum & 0xFFFFU);
}

// Checks run in a fixed order, so a header with a bad sync is reported as such even when its
// lengths are impossible too.
const char* HeaderFault(const ch10pktheaderstruct& header) {
  if (header.SyncPattern != kCh10SyncPattern) return kSkipBadSync;
  if (HeaderChecksum(header) != header.Checksum) return kSkipBadHeaderChecksum;
  const std::uint32_t length = header.PacketLength;
  if (length < kCh10HeaderSize || length % 4 != 0) return kSkipImpossibleLengths;
  // Computed in 64 bits so a damaged data length near 2^32 cannot wrap: 0xFFFFFFF0 plus 36 would
  // otherwise come out as 20 and pass.
  const std::uint64_t needed =
      std::uint64_t{header.DataLength} + kCh10HeaderSize + CsdwOffset(header);
  if (needed > length) return kSkipImpossibleLengths;
  return nullptr;
}

namespace {

// The bytes a data checksum covers: after the secondary header, up to the checksum.
std::span<const std::uint8_t> ChecksummedBytes(const ch10pktheaderstruct& header,
                                               std::span<const std::uint8_t> body) {
  const std::size_t size = static_cast<std::size_t>(ChecksumSize(header));
  const std::size_t from = CsdwOffset(header);
  // A body too short for its secondary header and checksum yields no bytes, so the sum is 0. With
  // a secondary header and a 2-byte checksum, a 40-byte body gives bytes 12 to 37.
  if (body.size() < from + size) return {};
  return body.subspan(from, body.size() - from - size);
}

}  // namespace

std::uint32_t DataChecksum(const ch10pktheaderstruct& header, std::span<const std::uint8_t> body) {
  const std::span<const std::uint8_t> bytes = ChecksummedBytes(header, body);
  std::uint32_t sum = 0;
  switch (ChecksumSize(header)) {
    case 1:
      for (const std::uint8_t b : bytes) sum += b;
      return sum & 0xFFU;
    case 2:
      // A last odd byte is left out of the 16-bit sum, and up to three trailing bytes out of the
      // 32-bit sum; each sum wraps at its own width.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] | (bytes[i + 1] << 8));
      return sum & 0xFFFFU;
    case 4:
      for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        sum += static_cast<std::uint32_t>(bytes[i]) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[i + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
      return sum;
    // ChecksumSize yields only 0, 1, 2 or 4, so this case is reached only for packets without a
    // checksum.
    default:
      return 0;
  }
}

std::uint32_t StoredDataChecksum(const ch10pktheaderstruct& header,
                                 std::span<const std::uint8_t> body) {
  const std::size_t size = static_cast<std::size_t>(ChecksumSize(header));
  // Returns 0 without a checksum or when the body is shorter than it. The bytes are assembled
  // little-endian: 0x34 then 0x12 with size 2 give 0x1234.
  if (size == 0 || body.size() < size) return 0;
  std::uint32_t stored = 0;
  for (std::size_t i = 0; i < size; ++i)
    stored |= static_cast<std::uint32_t>(body[body.size() - size + i]) << (8 * i);
  return stored;
}

int ChecksumSize(const ch10pktheaderstruct& header) {
  // Indexed by the two low flag bits after masking, so the index is always 0 to 3.
  static constexpr std::array<int, 4> kSizes = {0, 1, 2, 4};
  return kSizes[header.PacketFlags & kFlagChecksumMask];
}

std::size_t CsdwOffset(const ch10pktheaderstruct& header) {
  return HasSecondaryHeader(header) ? kCh10SecondaryHeaderSize : 0;
}

std::int32_t TrailerSizes(const ch10pktheaderstruct& header, std::int32_t& checksum_size,
                          std::int32_t& filler_length) {
  // 64-bit arithmetic: both lengths are any 32-bit values in a damaged header.
  const std::int64_t trailer =
      std::int64_t{header.PacketLength} - static_cast<std::int64_t>(kCh10HeaderSize) -
      static_cast<std::int64_t>(CsdwOffset(header)) - std::int64_t{header.DataLength};
  checksum_size = ChecksumSize(header);
  // The filler is what remains after the checksum, clamped to the eight filler bytes: packet
  // length 64, no secondary header, data length 30 and a 2-byte checksum give trailer 10 and
  // filler 8; data length 50 gives trailer -10 and filler 0.
  filler_length =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(trailer - checksum_size, 0, 8));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      trailer, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool DecodeHeader(std::span<const std::uint8_t> bytes, ch10pktheaderstruct& header) {
  const ByteReader reader(bytes);
  // The check comes before anything is written, so on fewer than 24 bytes the caller's header is
  // left as it was.
  if (!reader.Contains(0, kCh10HeaderSize)) return false;
  ch10pktheaderstruct decoded{};
  // The offsets match the offsetof checks in the header, so EncodeHeader writes back the same 24
  // bytes.
  reader.U16(0, decoded.SyncPattern);
  reader.U16(2, decoded.ChannelId);
  reader.U32(4, decoded.PacketLength);
  reader.U32(8, decoded.DataLength);
  reader.U8(12, decoded.DataTypeVersion);
  reader.U8(13, decoded.SequenceNumber);
  reader.U8(14, decoded.PacketFlags);
  reader.U8(15, decoded.DataType);
  reader.U32(16, decoded.RtcLow);
  reader.U16(20, decoded.RtcHigh);
  reader.U16(22, decoded.Checksum);
  header = decoded;
  return true;
}

std::array<std::uint8_t, kCh10HeaderSize> EncodeHeader(const ch10pktheaderstruct& header) {
  std::array<std::uint8_t, kCh10HeaderSize> bytes{};
  StoreU16(bytes, 0, header.SyncPattern);
  StoreU16(bytes, 2, header.ChannelId);
  StoreU32(bytes, 4, header.PacketLength);
  StoreU32(bytes, 8, header.DataLength);
  StoreU8(bytes, 12, header.DataTypeVersion);
  StoreU8(bytes, 13, header.SequenceNumber);
  StoreU8(bytes, 14, header.PacketFlags);
  StoreU8(bytes, 15, header.DataType);
  StoreU32(bytes, 16, header.RtcLow);
  StoreU16(bytes, 20, header.RtcHigh);
  StoreU16(bytes, 22, header.Checksum);
  return bytes;
}

bool DecodeSecondaryHeader(std::span<const std::uint8_t> bytes, ch10secheaderstruct& secondary) {
  const ByteReader reader(bytes);
  // As with DecodeHeader, fewer than 12 bytes leave secondary unchanged.
  if (!reader.Contains(0, kCh10SecondaryHeaderSize)) return false;
  ch10secheaderstruct decoded{};
  reader.U32(0, decoded.TimeLsw);
  reader.U32(4, decoded.TimeMsw);
  reader.U16(8, decoded.Reserved);
  reader.U16(10, decoded.Checksum);
  secondary = decoded;
  return true;
}

std::array<std::uint8_t, kCh10SecondaryHeaderSize> EncodeSecondaryHeader(
    const ch10secheaderstruct& secondary) {
  std::array<std::uint8_t, kCh10SecondaryHeaderSize> bytes{};
  StoreU32(bytes, 0, secondary.TimeLsw);
  StoreU32(bytes, 4, secondary.TimeMsw);
  StoreU16(bytes, 8, secondary.Reserved);
  StoreU16(bytes, 10, secondary.Checksum);
  return bytes;
}

PcmF1Csdw DecodePcmF1Csdw(std::uint32_t csdw) {
  PcmF1Csdw fields;
  // Bits 21 to 23 and bit 31 are not read, so a round trip through EncodePcmF1Csdw clears them.
  fields.SyncOffset = Bits(csdw, 0, 18);
  fields.UnpackedMode = Bit(csdw, 18);
  fields.PackedMode = Bit(csdw, 19);
  fields.ThroughputMode = Bit(csdw, 20);
  fields.MajorLockStatus = static_cast<std::uint8_t>(Bits(csdw, 24, 2));
  fields.MinorLockStatus = static_cast<std::uint8_t>(Bits(csdw, 26, 2));
  fields.MinorFrameIndicator = Bit(csdw, 28);
  fields.MajorFrameIndicator = Bit(csdw, 29);
  fields.IntraPacketHeaders = Bit(csdw, 30);
  return fields;
}

std::uint32_t EncodePcmF1Csdw(const PcmF1Csdw& fields) {
  // Every field passes through Field or Flag, so bits that no field covers come out zero.
  return Field(fields.SyncOffset, 0, 18) | Flag(fields.UnpackedMode, 18) |
         Flag(fields.PackedMode, 19) | Flag(fields.ThroughputMode, 20) |
         Field(fields.MajorLockStatus, 24, 2) | Field(fields.MinorLockStatus, 26, 2) |
         Flag(fields.MinorFrameIndicator, 28) | Flag(fields.MajorFrameIndicator, 29) |
         Flag(fields.IntraPacketHeaders, 30);
}

TimeF1Csdw DecodeTimeF1Csdw(std::uint32_t csdw) {
  TimeF1Csdw fields;
  // Only bits 0 to 9 are read; a round trip through EncodeTimeF1Csdw drops all higher bits.
  fields.TimeSource = static_cast<std::uint8_t>(Bits(csdw, 0, 4));
  fields.TimeFormat = static_cast<std::uint8_t>(Bits(csdw, 4, 4));
  fields.LeapYear = Bit(csdw, 8);
  fields.MonthYearAvailable = Bit(csdw, 9);
  return fields;
}

std::uint32_t EncodeTimeF1Csdw(const TimeF1Csdw& fields) {
  return Field(fields.TimeSource, 0, 4) | Field(fields.TimeFormat, 4, 4) |
         Flag(fields.LeapYear, 8) | Flag(fields.MonthYearAvailable, 9);
}

}  // namespace tessel
