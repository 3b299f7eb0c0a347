#include "ch10/time_seek.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/index_seek.h"
#include "ch10/index_packet.h"
#include "ch10/recording_index.h"

namespace tessel {

namespace {

constexpr std::uint64_t kRtcMask = 0xFFFF'FFFF'FFFFULL;
constexpr std::uint64_t kRtcHalf = std::uint64_t{1} << 47;
// Bytes read at a time while searching for a header.
constexpr std::size_t kSearchBlock = std::size_t{64} << 10;
// The bisection stops once the open range is this small.
constexpr std::int64_t kBisectionEnough = std::int64_t{64} << 10;

bool GoodHeaderAt(const std::uint8_t* bytes, std::int64_t offset, std::int64_t size,
                  ch10pktheaderstruct& header) {
  if (!DecodeHeader(std::span<const std::uint8_t>(bytes, kCh10HeaderSize), header)) return false;
  return HeaderFault(header) == nullptr && offset + std::int64_t{header.PacketLength} <= size;
}

}  // namespace

std::uint64_t RtcTicks(const ch10pktheaderstruct& header) {
  return (std::uint64_t{header.RtcHigh} << 32) | header.RtcLow;
}

std::int64_t UnwrapRtc(std::uint64_t rtc, std::uint64_t base) {
  std::uint64_t d = (rtc - base) & kRtcMask;
  const auto b = static_cast<std::int64_t>(base & kRtcMask);
  return d >= kRtcHalf ? b - static_cast<std::int64_t>(kRtcMask + 1 - d)
                       : b + static_cast<std::int64_t>(d);
}

std::optional<HeaderAt> FindHeaderFrom(RecordingFiles& files, std::int64_t from,
                                       std::int64_t before) {
  std::vector<std::uint8_t> block(kSearchBlock + kCh10HeaderSize);
  before = std::min(before, files.Size());
  std::int64_t at = std::max<std::int64_t>(from, 0);
  while (at < before) {
    if (files.Seek(SeekOrigin::Begin, at) < 0) return std::nullopt;
    const std::int64_t got = files.Read(block.data(), block.size());
    if (got < static_cast<std::int64_t>(kCh10HeaderSize)) return std::nullopt;
    const auto usable = static_cast<std::size_t>(got) - kCh10HeaderSize + 1;
    for (std::size_t i = 0; i < usable && at + static_cast<std::int64_t>(i) < before; ++i) {
      if (block[i] != 0x25 || block[i + 1] != 0xEB) continue;
      HeaderAt found;
      found.offset = at + static_cast<std::int64_t>(i);
      if (GoodHeaderAt(block.data() + i, found.offset, files.Size(), found.header)) return found;
    }
    at += static_cast<std::int64_t>(usable);
  }
  return std::nullopt;
}

std::optional<HeaderAt> FindLastHeader(RecordingFiles& files, std::int64_t tail) {
  const std::int64_t size = files.Size();
  std::optional<HeaderAt> last;
  std::int64_t last_time = 0;
  std::optional<std::uint64_t> base;  // the counter times are unwrapped around
  std::optional<HeaderAt> at = FindHeaderFrom(files, size - std::min(tail, size), size);
  std::array<std::uint8_t, kCh10HeaderSize> bytes{};
  while (at) {
    // Setup records and index packets carry no data time (a root index packet may
    // carry the time of the first packet it names).
    const std::uint8_t type = at->header.DataType;
    if (type != kDataTypeSetupRecord && type != kDataTypeRecordingIndex) {
      const std::uint64_t rtc = RtcTicks(at->header);
      if (!base) base = rtc;
      const std::int64_t time = UnwrapRtc(rtc, *base);
      if (!last || time >= last_time) {
        last_time = time;
        last = at;
      }
    }
    const std::int64_t next = at->offset + at->header.PacketLength;
    if (next + static_cast<std::int64_t>(kCh10HeaderSize) > size) break;
    HeaderAt following;
    following.offset = next;
    if (files.Seek(SeekOrigin::Begin, next) < 0 ||
        files.Read(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()) ||
        !GoodHeaderAt(bytes.data(), next, size, following.header)) {
      // Damage: search on past it.
      at = FindHeaderFrom(files, next + 1, size);
    } else {
      at = following;
    }
  }
  return last;
}

std::optional<HeaderAt> FindFirstDataHeader(RecordingFiles& files, std::int64_t within) {
  const std::int64_t size = files.Size();
  const std::int64_t end = std::min(size, within);
  std::optional<HeaderAt> at = FindHeaderFrom(files, 0, end);
  std::array<std::uint8_t, kCh10HeaderSize> bytes{};
  while (at) {
    const std::uint8_t type = at->header.DataType;
    if (type != kDataTypeSetupRecord && type != kDataTypeRecordingIndex) return at;
    const std::int64_t next = at->offset + at->header.PacketLength;
    if (next >= end) break;
    HeaderAt following;
    following.offset = next;
    if (files.Seek(SeekOrigin::Begin, next) < 0 ||
        files.Read(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()) ||
        !GoodHeaderAt(bytes.data(), next, size, following.header)) {
      at = FindHeaderFrom(files, next + 1, end);
    } else {
      at = following;
    }
  }
  return std::nullopt;
}

std::int64_t BisectForTime(RecordingFiles& files, std::uint64_t target) {
  const std::optional<HeaderAt> first = FindHeaderFrom(files, 0, files.Size());
  if (!first) return 0;
  const std::uint64_t base = RtcTicks(first->header);
  const std::int64_t goal = UnwrapRtc(target, base);
  if (UnwrapRtc(base, base) >= goal) return first->offset;
  std::int64_t low = first->offset;  // a header before the target
  std::int64_t high = files.Size();  // past every header looked at after it
  while (high - low > kBisectionEnough) {
    const std::int64_t middle = low + (high - low) / 2;
    const std::optional<HeaderAt> found = FindHeaderFrom(files, middle, high);
    if (!found) {
      high = middle;
    } else if (UnwrapRtc(RtcTicks(found->header), base) < goal) {
      low = found->offset;
    } else {
      high = middle;
    }
  }
  return low;
}

TimeSeekResult SeekTime(RecordingFiles& files, std::uint64_t target) {
  TimeSeekResult result;
  const std::int64_t read_before = files.bytes_read();
  if (files.parts().size() == 1) {
    InputFile file;
    if (file.Open(files.parts().front().path)) {
      const RecordingIndexResult index = ReadRecordingIndex(file);
      result.bytes_read += index.bytes_read;
      if (index.status == IndexStatus::Found) {
        IndexSeek seek;
        const Status checked =
            SeekRecording(file, index.index, index.index.Unwrap(target & kRtcMask), seek,
                          result.bytes_read);
        if (checked.ok()) {
          result.offset = seek.offset;
          result.method = SeekMethod::Index;
          return result;
        }
        result.notes.push_back(
            Note::Info("recording index not used (" + checked.reason + "): searching by time", 255));
      } else if (index.status == IndexStatus::Refused) {
        result.notes.push_back(
            Note::Info("recording index not used (" + index.reason + "): searching by time", 255));
      }
    }
  }
  result.offset = BisectForTime(files, target);
  result.method = result.offset > 0 ? SeekMethod::Bisection : SeekMethod::Start;
  result.bytes_read += files.bytes_read() - read_before;
  return result;
}

}  // namespace tessel
