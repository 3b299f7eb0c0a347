// Frame synchronisation pattern texts: cleaning, parsing, rendering in each radix
// (which must read back to the same pattern) and the standard patterns.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/pattern_text.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Radixes 0..2 are real; the others must be refused, not misread.
  const auto radix = input.ConsumeIntegralInRange<std::int32_t>(-1, 4);
  const int bits = input.ConsumeIntegralInRange<int>(-2, 70);
  const std::string text = input.ConsumeRemainingBytesAsString();

  (void)NormalisePatternText(text, radix);
  std::string cleaned;
  PatternDontCareMask dont_care{};
  std::uint64_t value = 0;
  const bool parsed = ParsePatternText(radix, text, cleaned, dont_care, value);
  if (parsed && cleaned.size() != 64) std::abort();

  std::string hex;
  std::string octal;
  std::string binary;
  const bool to_hex = PatternToHexText(text, radix, hex);
  const bool to_octal = PatternToOctalText(text, radix, octal);
  const bool to_binary = PatternToBinaryText(text, radix, binary);
  if (to_hex && hex.size() != 16) std::abort();
  if (to_octal && octal.size() != 22) std::abort();
  if (to_binary && binary.size() != 64) std::abort();

  // A pattern rendered in binary reads back as the same value and don't-care bits.
  if (parsed && to_binary) {
    std::string again;
    PatternDontCareMask mask_again{};
    std::uint64_t value_again = 0;
    if (!ParsePatternText(kRadixBinary, binary, again, mask_again, value_again)) std::abort();
    if (value_again != value || mask_again != dont_care || again != cleaned) std::abort();
  }

  std::string standard = text;
  if (StandardSyncPattern(bits, radix, standard)) {
    std::string standard_cleaned;
    PatternDontCareMask standard_mask{};
    std::uint64_t standard_value = 0;
    if (!ParsePatternText(radix, standard, standard_cleaned, standard_mask, standard_value)) {
      std::abort();
    }
  }
  return 0;
}
