#include "decom_exercise.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "pcm/archive.h"
#include "pcm/frame_sync.h"

namespace tessel::fuzz {

void ExerciseDecomSetup(const decomsetupstruct& setup, std::span<const std::uint8_t> stream) {
  const arkheaderstruct header = BuildArkHeader(setup, 0, "FUZZ.B72", ArkTagNames());
  const std::string text = ArkHeaderText(header, 2024);
  if (!text.empty() && static_cast<std::int64_t>(text.size()) != kArkHeaderTextSize) std::abort();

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
