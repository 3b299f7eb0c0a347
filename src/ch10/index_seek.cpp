#include "ch10/index_seek.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "ch10/data_types.h"

namespace tessel {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::uint32_t Key(const IndexEntry& entry) {
  return (std::uint32_t{entry.channel_id} << 8) | entry.data_type;
}

}  // namespace

IndexSeek SeekIndex(const RecordingIndex& index, std::int64_t target) {
  // Per channel and data type: the last packet at or before the target, else the
  // first one after it.
  std::map<std::uint32_t, std::int64_t> at_or_before;
  std::map<std::uint32_t, std::int64_t> first_after;
  for (const IndexEntry& entry : index.entries) {
    if (entry.time <= target) {
      at_or_before[Key(entry)] = entry.offset;
      continue;
    }
    const auto [it, added] = first_after.try_emplace(Key(entry), entry.offset);
    if (!added) it->second = std::min(it->second, entry.offset);
  }
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
  for (const auto& [key, offset] : at_or_before) earliest = std::min(earliest, offset);
  for (const auto& [key, offset] : first_after) {
    if (at_or_before.count(key) == 0) earliest = std::min(earliest, offset);
  }

  IndexSeek seek;
  for (const IndexEntry& entry : index.entries) {
    if (entry.data_type != kDataTypeTimeF1 || entry.offset > earliest) continue;
    if (!seek.from_time_packet || entry.offset > seek.time_packet.offset) {
      seek.from_time_packet = true;
      seek.time_packet = entry;
    }
  }
  seek.offset = seek.from_time_packet ? seek.time_packet.offset : 0;
  return seek;
}

Status SeekRecording(InputFile& file, const RecordingIndex& index, std::int64_t target,
                         IndexSeek& seek, std::int64_t& bytes_read) {
  seek = SeekIndex(index, target);
  if (!seek.from_time_packet) return Status::Ok();
  return CheckIndexedPacket(file, index, seek.time_packet, bytes_read);
}

std::int64_t RunInTicks(std::int64_t bits, std::int64_t bits_per_second) {
  if (bits <= 0 || bits_per_second <= 0) return 0;
  // A long double holds the product exactly for any run-in a synchroniser asks for.
  const long double ticks = std::ceil(static_cast<long double>(bits) * kTicksPerSecond /
                                      static_cast<long double>(bits_per_second));
  constexpr auto kMost = static_cast<long double>(std::numeric_limits<std::int64_t>::max() / 2);
  return ticks >= kMost ? static_cast<std::int64_t>(kMost) : static_cast<std::int64_t>(ticks);
}

}  // namespace tessel
