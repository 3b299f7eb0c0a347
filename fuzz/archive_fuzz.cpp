// Any bytes as an archive file, through the archive reader as tessel-cli ark uses it:
// the header is parsed, the first and last time stamps, records and frame headers are
// read. What must hold: a file the reader takes is the 5 121-byte header, whole records
// of the header's record size and the bytes left over; every record it counts can be
// read, with the frames the header promises, and a frame's header words read alone are
// those of the decoded record.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "pcm/archive.h"
#include "pcm/archive_reader.h"

using namespace tessel;

namespace {

// Reads record `index` whole and checks it against its frame headers read alone.
void CheckRecord(ArkReader& reader, std::int64_t index) {
  ArkRecord record;
  if (!reader.ReadRecord(index, record)) std::abort();
  const std::int64_t frames = reader.frames_per_record();
  if (record.frames.size() != static_cast<std::size_t>(frames)) std::abort();
  if (record.device_values.size() * 8 + record.frames.size() * 10 + 12 >
      static_cast<std::size_t>(reader.record_size())) {
    std::abort();
  }
  double stamp = 0.0;
  if (!reader.ReadTimeStamp(index, stamp)) std::abort();
  if (std::memcmp(&stamp, &record.time_stamp, sizeof stamp) != 0) std::abort();
  for (const std::int64_t f : {std::int64_t{0}, frames / 2, frames - 1}) {
    if (f < 0 || f >= frames) continue;
    ArkFrameHeader alone;
    if (!reader.ReadFrameHeader(index, f, alone)) std::abort();
    if (alone.words != record.frames[static_cast<std::size_t>(f)].header.words) std::abort();
  }
  ArkFrameHeader none;
  if (reader.ReadFrameHeader(index, frames, none)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("fuzz.ARK", data, size);
  ArkReader reader;
  if (!reader.Open(path)) {
    if (reader.error().empty() || reader.record_count() != 0) std::abort();
    return 0;
  }
  const std::int64_t body = static_cast<std::int64_t>(size) - kArkRecordsOffset;
  if (reader.file_size() != static_cast<std::int64_t>(size) || reader.record_size() <= 0 ||
      reader.record_count() * reader.record_size() + reader.trailing_bytes() != body ||
      reader.trailing_bytes() >= reader.record_size() ||
      reader.LayoutError().empty() != (reader.trailing_bytes() == 0)) {
    std::abort();
  }
  if (reader.frames_per_record() < 0 ||
      (reader.frames_per_record() > 0 && !reader.header().frames_decodable)) {
    std::abort();
  }
  // The first records, the last, and one past it.
  const std::int64_t count = reader.record_count();
  for (std::int64_t r = 0; r < std::min<std::int64_t>(count, 3); ++r) CheckRecord(reader, r);
  if (count > 3) CheckRecord(reader, count - 1);
  ArkRecord record;
  double stamp = 0.0;
  if (reader.ReadRecord(count, record) || reader.ReadTimeStamp(count, stamp)) std::abort();

  // The header on its own, as a caller with the bytes in memory would parse it.
  ArkHeaderInfo info;
  std::string error;
  if (!ParseArkHeader(std::span<const std::uint8_t>(data, size), info, error)) std::abort();
  return 0;
}
