#include "ch10/recording_check.h"

#include <array>
#include <cstdint>

#include "ch10/data_types.h"
#include "ch10/packet.h"
#include "support/files.h"
#include "support/format.h"

namespace tessel {

namespace {

// The header at `offset`; false with `why` set when there is none.
bool ReadHeaderAt(InputFile& file, std::int64_t offset, ch10pktheaderstruct& header,
                  std::string& why) {
  std::array<std::uint8_t, kCh10HeaderSize> bytes{};
  if (file.Seek(SeekOrigin::Begin, offset) != offset ||
      file.Read(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size())) {
    why = offset == 0 ? "shorter than a packet header" : "";
    return false;
  }
  DecodeHeader(bytes, header);
  if (header.SyncPattern != kCh10SyncPattern) {
    why = "no packet sync pattern (0xEB25) at byte " + std::to_string(offset);
    return false;
  }
  if (HeaderChecksum(header) != header.Checksum) {
    why = "the packet header at byte " + std::to_string(offset) + " has a wrong checksum";
    return false;
  }
  if (header.PacketLength < kCh10HeaderSize) {
    why = "the packet at byte " + std::to_string(offset) + " is shorter than its header";
    return false;
  }
  return true;
}

}  // namespace

std::string CheckChapter10Recording(const std::string& path) {
  InputFile file;
  if (!file.Open(path)) return file.error();
  const std::string refused = "not a Chapter 10 recording: " + path + ": ";
  if (file.Size() == 0) return refused + "the file is empty";
  std::int64_t offset = 0;
  for (int packet = 0; packet < kRecordingCheckPackets; ++packet) {
    ch10pktheaderstruct header{};
    std::string why;
    if (!ReadHeaderAt(file, offset, header, why)) {
      // Only the first packet must be there; past it the reader judges the damage.
      if (packet == 0) return refused + why;
      break;
    }
    if (header.DataType == kDataTypeSetupRecord) return {};
    offset += header.PacketLength;
  }
  return refused + "no TMATS setup record in its first packets";
}

}  // namespace tessel
