// The preprocess formula of a PDbase record: at most 32 operations, each one known.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdbase/pdbase.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view formula(reinterpret_cast<const char*>(data), size);
  const preprocessopsstruct ops = ParsePreprocessFormula(formula);
  const std::int32_t count = ops.NumOps.Get();
  if (count < 0 || count > 32) std::abort();
  return 0;
}
