#include "ch10/time_lookahead.h"

#include "ch10/data_types.h"
#include "ch10/time_source.h"
#include "support/files.h"

namespace tessel {

namespace {

// Time packets are a few words; a larger one is not read.
constexpr std::uint32_t kMaxTimePacketBytes = 4096;

bool ReadAt(InputFile& file, std::int64_t offset, std::uint8_t* out, std::size_t size) {
  return file.Seek(SeekOrigin::Begin, offset) == offset &&
         file.Read(out, size) == static_cast<std::int64_t>(size);
}

}  // namespace

std::optional<TimePacketAhead> FindFirstTimePacket(const std::string& path,
                                                   std::optional<std::int32_t> preferred,
                                                   const TimeLookAheadLimits& limits) {
  InputFile file;
  if (!file.Open(path)) return std::nullopt;
  const std::int64_t size = file.Size();
  std::optional<TimePacketAhead> first_any;
  std::optional<double> previous_rtc;
  std::int64_t offset = 0;
  for (std::int64_t n = 0; n < limits.max_packets && offset < limits.max_bytes; ++n) {
    std::uint8_t bytes[kCh10HeaderSize];
    if (size - offset < static_cast<std::int64_t>(kCh10HeaderSize) ||
        !ReadAt(file, offset, bytes, sizeof bytes))
      break;
    ch10pktheaderstruct header{};
    if (!DecodeHeader(bytes, header) || header.SyncPattern != kCh10SyncPattern ||
        header.PacketLength < kCh10HeaderSize)
      break;
    const bool wanted = !first_any || (preferred && header.ChannelId == *preferred);
    if (wanted && DataTypeKind(header.DataType) == kKindTime &&
        header.PacketLength <= kMaxTimePacketBytes &&
        header.PacketLength <= static_cast<std::uint64_t>(size - offset)) {
      TimePacketAhead found;
      found.offset = offset;
      found.header = header;
      found.packet.resize(header.PacketLength);
      if (ReadAt(file, offset, found.packet.data(), found.packet.size()) &&
          IrigTimePacketProblem(found.packet, header, previous_rtc).empty()) {
        if (!preferred || header.ChannelId == *preferred) return found;
        if (!first_any) first_any = std::move(found);
      }
    }
    previous_rtc = RtcSeconds(header);
    offset += header.PacketLength;
  }
  return first_any;
}

}  // namespace tessel
