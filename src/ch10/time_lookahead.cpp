#include "ch10/time_lookahead.h"

#include <algorithm>
#include <cstring>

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

// A header that can start a packet lying wholly in a file of `size` bytes.
bool GoodHeader(const std::uint8_t* bytes, std::int64_t offset, std::int64_t size,
                ch10pktheaderstruct& header) {
  return DecodeHeader(std::span<const std::uint8_t>(bytes, kCh10HeaderSize), header) &&
         HeaderFault(header) == nullptr &&
         header.PacketLength <= static_cast<std::uint64_t>(size - offset);
}

// The offset of the next good header after `offset` and before `limit`, searched as the
// file reader searches past damage: each sync pattern (0x25 0xEB) in turn, read in
// blocks; nothing when there is none.
std::optional<std::int64_t> NextGoodHeader(InputFile& file, std::int64_t size, std::int64_t offset,
                                           std::int64_t limit) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::uint8_t> block(kBlock + kCh10HeaderSize);
  std::int64_t from = offset + 1;
  const std::int64_t end = std::min(size, limit);
  while (end - from >= static_cast<std::int64_t>(kCh10HeaderSize)) {
    // The block overlaps the next by a header, so a header across the seam is whole.
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(end - from, static_cast<std::int64_t>(block.size())));
    if (!ReadAt(file, from, block.data(), want)) return std::nullopt;
    const std::size_t last = want - kCh10HeaderSize;  // last start with a whole header
    for (std::size_t at = 0; at <= last;) {
      const void* hit = std::memchr(block.data() + at, 0x25, last + 1 - at);
      if (hit == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - block.data());
      ch10pktheaderstruct header{};
      if (block[at + 1] == 0xEB &&
          GoodHeader(block.data() + at, from + static_cast<std::int64_t>(at), size, header)) {
        return from + static_cast<std::int64_t>(at);
      }
      ++at;
    }
    from += static_cast<std::int64_t>(last) + 1;
  }
  return std::nullopt;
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
    if (!GoodHeader(bytes, offset, size, header)) {
      // Damage: go on from the next good header, as the walk will.
      const std::optional<std::int64_t> next = NextGoodHeader(file, size, offset, limits.max_bytes);
      if (!next) break;
      offset = *next;
      previous_rtc.reset();
      continue;
    }
    const bool wanted = !first_any || (preferred && header.ChannelId == *preferred);
    if (wanted && DataTypeKind(header.DataType) == kKindTime &&
        header.PacketLength <= kMaxTimePacketBytes) {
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
