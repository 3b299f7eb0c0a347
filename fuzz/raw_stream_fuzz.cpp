// A raw stream (PCM taken without frame synchronisation, or video) set up from a
// fuzzed DDbase file and fed fuzzed packets, then its archive read back.
//
// Input, read front to back (what is missing counts as absent):
//   byte 0       flags: bit 0 video (else raw PCM); bit 1 when the DDbase reader refuses
//                the file, take its decom setup bytes as they are (a setup that skipped
//                the reader's checks), else stop there as a conversion would
//   byte 1       patch count P (at most kMaxPatches are applied)
//   P patches    u32 offset into the DDbase file, u8 length L, u16 count C, L bytes: the
//                L bytes written C times back to back from the offset, cut at the file's
//                end. They change the default DDbase image (fuzz_support.h).
//   packets      until the input ends: u32 CSDW, u16 payload length N, N payload bytes,
//                u8 milliseconds since the previous packet
//
// What must hold: the stream either refuses the setup (inactive, no archive) or takes
// every chunk as a locked frame, writes one record per FramesPerInterrupt frames, and
// leaves an archive that the archive reader takes with exactly those records.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/packet.h"
#include "fuzz_support.h"
#include "pcm/archive_reader.h"
#include "pcm/stream_processor.h"
#include "setup/ddbase_file.h"
#include "setup/decom_setup.h"

using namespace tessel;

namespace {

constexpr std::size_t kMaxPatches = 64;
constexpr std::size_t kDecomOffset = 29;  // the decom setup's bytes in a DDbase file

// Little-endian fields read from the front of the input.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool empty() const { return at_ >= bytes_.size(); }
  std::uint32_t Number(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint32_t byte = at_ < bytes_.size() ? bytes_[at_] : 0U;
      value |= byte << (8 * i);
      ++at_;
    }
    return value;
  }
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    const std::size_t start = std::min(at_, bytes_.size());
    const std::size_t taken = std::min(count, bytes_.size() - start);
    at_ = start + taken;
    return bytes_.subspan(start, taken);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

const std::vector<std::uint8_t>& GoodImage() {
  static const std::vector<std::uint8_t> image = fuzz::DefaultDdbaseImage();
  return image;
}

std::vector<std::uint8_t> PatchedImage(Cursor& in) {
  std::vector<std::uint8_t> file = GoodImage();
  const std::size_t patches = in.Number(1);
  for (std::size_t p = 0; p < patches; ++p) {
    const std::size_t offset = in.Number(4);
    const std::size_t length = in.Number(1);
    const std::size_t count = in.Number(2);
    const std::span<const std::uint8_t> bytes = in.Bytes(length);
    if (p >= kMaxPatches || bytes.empty()) continue;
    for (std::size_t c = 0, at = offset; c < count && at < file.size(); ++c) {
      for (std::size_t i = 0; i < bytes.size() && at < file.size(); ++i) file[at++] = bytes[i];
    }
  }
  return file;
}

std::vector<std::uint8_t> Packet(std::uint8_t data_type, std::uint32_t csdw,
                                 std::span<const std::uint8_t> payload, std::uint64_t rtc) {
  ch10pktheaderstruct header{};
  header.SyncPattern = kCh10SyncPattern;
  header.ChannelId = 2;
  header.DataType = data_type;
  header.DataLength = static_cast<std::uint32_t>(kCh10CsdwSize + payload.size());
  header.PacketLength = static_cast<std::uint32_t>(kCh10HeaderSize) + header.DataLength;
  header.RtcLow = static_cast<std::uint32_t>(rtc);
  header.RtcHigh = static_cast<std::uint16_t>(rtc >> 32);
  const auto head = EncodeHeader(header);
  std::vector<std::uint8_t> packet(head.begin(), head.end());
  for (int i = 0; i < 4; ++i) packet.push_back(static_cast<std::uint8_t>(csdw >> (8 * i)));
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Cursor in(std::span<const std::uint8_t>(data, size));
  const std::uint32_t flags = in.Number(1);
  const bool video = (flags & 1U) != 0;
  const bool unchecked = (flags & 2U) != 0;
  const std::vector<std::uint8_t> file = PatchedImage(in);
  const std::string path = fuzz::WriteScratchFile("raw.B72", file.data(), file.size());

  // Reused from input to input: the records are large and set afresh here.
  static const auto decom = std::make_unique<decomsetupstruct>();
  static const auto sim = std::make_unique<simsetupstruct>();
  SetDecomDefaults(*decom);
  SetSimDefaults(*sim);
  bitsyncsetupstruct bitsync{};
  SetBitSyncDefaults(bitsync, 0);
  const Status read = ReadDdbaseFile(path, *decom, *sim, bitsync);
  if (!read) {
    if (read.reason.empty()) std::abort();
    if (!unchecked) return 0;
    if (!RecordFromBytes(std::span<const std::uint8_t>(file).subspan(kDecomOffset), *decom)) {
      std::abort();
    }
  }

  IrigTimeState irig;
  DebugSwitches debug;
  PcmStreamSetup setup;
  setup.stream_index = 0;
  setup.data_type = video ? kKindVideo : kKindPcm;
  setup.raw_data = true;
  setup.decom = decom.get();
  setup.setup_file_name = "RAW.B72";
  setup.archive_path = fuzz::ScratchDirectory() + "/RAW_STREAM_1.ARK";
  setup.archive_buffer_size = 4096;  // small: records reach the file while the stream runs
  std::uint64_t records = 0;
  std::int64_t frames_per_interrupt = 0;
  bool archive_ok = false;
  {
    pcmstreamclass stream(irig, debug);
    if (!stream.SetUp(setup)) {
      if (stream.active()) std::abort();
      return 0;
    }
    if (!stream.raw() || stream.chunk_units() != decom->WordsPerFrame) std::abort();
    frames_per_interrupt = decom->FramesPerInterrupt;
    const std::uint8_t data_type = video ? kDataTypeVideoF0 : kDataTypePcmF1;
    std::uint64_t rtc = 1'000'000;
    while (!in.empty()) {
      const std::uint32_t csdw = in.Number(4);
      const std::span<const std::uint8_t> payload = in.Bytes(in.Number(2));
      rtc += std::uint64_t{in.Number(1)} * 10'000;  // 10 MHz counter
      stream.TakePacket(Packet(data_type, csdw, payload, rtc));
    }
    // Raw frames are always locked, and every whole block is written.
    if (stream.lost_frames() != 0) std::abort();
    records = stream.frames_processed() / static_cast<std::uint64_t>(frames_per_interrupt);
    if (stream.records_written() != static_cast<std::int64_t>(records)) std::abort();
    stream.CloseArchive();
    archive_ok = stream.archive_ok();
  }
  if (!archive_ok) return 0;  // the scratch directory is in memory; nothing else fails

  ArkReader reader;
  if (!reader.Open(setup.archive_path)) std::abort();
  if (reader.record_count() != static_cast<std::int64_t>(records) || reader.trailing_bytes() != 0 ||
      reader.frames_per_record() != frames_per_interrupt) {
    std::abort();
  }
  if (records > 0) {
    const std::int64_t last = reader.record_count() - 1;
    ArkFrameHeader header;
    if (!reader.ReadFrameHeader(last, frames_per_interrupt - 1, header) || !header.marker_ok) {
      std::abort();
    }
    ArkRecord record;
    if (!reader.ReadRecord(last, record) ||
        record.frames.size() != static_cast<std::size_t>(frames_per_interrupt) ||
        record.frames.back().header.words != header.words) {
      std::abort();
    }
  }
  return 0;
}
