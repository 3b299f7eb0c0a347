#include "decom_exercise.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/packet.h"
#include "fuzz_support.h"
#include "pcm/archive.h"
#include "pcm/frame_sync.h"
#include "pcm/stream_processor.h"

namespace tessel::fuzz {

void ExerciseDecomSetup(const decomsetupstruct& setup, std::span<const std::uint8_t> stream) {
  const arkheaderstruct header = BuildArkHeader(setup, 0, "FUZZ.B72", ArkTagNames());
  const std::string text = ArkHeaderText(header, 2024);
  if (!text.empty() && static_cast<std::int64_t>(text.size()) != kArkHeaderTextSize) std::abort();

  // The stream processor as a conversion sets it up, given one throughput PCM packet
  // whose payload is `stream`.
  {
    IrigTimeState irig;
    DebugSwitches debug;
    PcmStreamSetup stream_setup;
    stream_setup.stream_index = 0;
    stream_setup.data_type = kKindPcm;
    stream_setup.decom = &setup;
    stream_setup.setup_file_name = "FUZZ.B72";
    stream_setup.archive_path = ScratchDirectory() + "/FUZZ_STREAM_1.ARK";
    pcmstreamclass processor(irig, debug);
    if (processor.SetUp(stream_setup)) {
      const std::size_t payload = std::min<std::size_t>(stream.size(), 65536);
      ch10pktheaderstruct packet_header{};
      packet_header.SyncPattern = kCh10SyncPattern;
      packet_header.ChannelId = 2;
      packet_header.DataType = kDataTypePcmF1;
      packet_header.DataLength = static_cast<std::uint32_t>(kCh10CsdwSize + payload);
      packet_header.PacketLength =
          static_cast<std::uint32_t>(kCh10HeaderSize) + packet_header.DataLength;
      const auto head = EncodeHeader(packet_header);
      std::vector<std::uint8_t> packet(head.begin(), head.end());
      PcmF1Csdw csdw;
      csdw.ThroughputMode = true;
      const std::uint32_t word = EncodePcmF1Csdw(csdw);
      for (int i = 0; i < 4; ++i) packet.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
      packet.insert(packet.end(), stream.begin(),
                    stream.begin() + static_cast<std::ptrdiff_t>(payload));
      processor.TakePacket(packet);
      processor.TakePacket(packet);
      processor.CloseArchive();
    }
  }

  pcmframesyncclass sync;
  if (!sync.Setup(true, setup)) return;
  const auto units = static_cast<std::size_t>(sync.chunk_units());
  if (units == 0 || units > static_cast<std::size_t>(kFrameSyncMaxChunkWords)) std::abort();
  std::vector<std::uint16_t> chunk(units);
  std::size_t at = 0;
  for (int call = 0; call < 6; ++call) {
    for (std::uint16_t& word : chunk) {
      std::uint16_t value = 0;
      if (!stream.empty()) {
        value = static_cast<std::uint16_t>(stream[at % stream.size()] << 8 |
                                           stream[(at + 1) % stream.size()]);
        at += 2;
      }
      word = value;
    }
    const bool locked = sync.Process(chunk);
    if (locked != sync.locked()) std::abort();
    if (sync.frame().size() != static_cast<std::size_t>(sync.words_per_frame())) std::abort();
  }
}

}  // namespace tessel::fuzz
