// The DDbase (B72) setup file. Most byte strings are far shorter than a DDbase file, so
// the input is taken two ways, chosen by its first byte: as the whole file, or as
// patches (offset, length, bytes) over a good file image cut to a chosen length, which
// reaches the version fixes and the checks of the decom, simulator and bit
// synchroniser blocks. A setup that is read passes its checks and is then used as the
// converter uses it; a file that is refused has a reason.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decom_exercise.h"
#include "fuzz_support.h"
#include "setup/ddbase_file.h"
#include "setup/decom_setup.h"

using namespace tessel;

namespace {

const std::vector<std::uint8_t>& GoodImage() {
  static const std::vector<std::uint8_t> image = fuzz::DefaultDdbaseImage();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> file;
  if (data[0] & 1U) {
    file.assign(data + 1, data + size);
  } else {
    FuzzedDataProvider input(data + 1, size - 1);
    file = GoodImage();
    // Mostly whole files; sometimes cut anywhere, or longer than a DDbase file.
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
      file.resize(input.ConsumeIntegralInRange<std::size_t>(0, kDdbaseFileBytes + 64));
    }
    while (input.remaining_bytes() > 0) {
      const auto offset = input.ConsumeIntegralInRange<std::size_t>(0, kDdbaseFileBytes);
      const std::vector<std::uint8_t> bytes =
          input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(1, 64));
      for (std::size_t i = 0; i < bytes.size() && offset + i < file.size(); ++i) {
        file[offset + i] = bytes[i];
      }
    }
  }
  const std::string path = fuzz::WriteScratchFile("setup.B72", file.data(), file.size());

  auto decom = NewDecomSetup();
  auto sim = std::make_unique<simsetupstruct>();
  SetSimDefaults(*sim);
  bitsyncsetupstruct bitsync{};
  SetBitSyncDefaults(bitsync, 0);
  const Status read = ReadDdbaseFile(path, *decom, *sim, bitsync);
  if (read) {
    if (file.size() < kDdbaseFileBytes) std::abort();
    // A setup handed back passes its checks, and its words are 1 to 64 bits long.
    auto checked = std::make_unique<decomsetupstruct>(*decom);
    if (!ValidateDecomSetup(0, *checked).ok) std::abort();
    for (int j = 0; j < decom->WordsPerFrame; ++j) {
      const std::int32_t length = decom->WdArray[static_cast<std::size_t>(j)].iWdLen;
      if (length < 1 || length > 64) std::abort();
    }
    fuzz::ExerciseDecomSetup(*decom, std::span<const std::uint8_t>(data, size));
  } else if (read.reason.empty()) {
    std::abort();
  }
  return 0;
}
