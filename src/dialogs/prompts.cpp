// Range prompts through the user-interface interface.
#include "dialogs/prompts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/format.h"
#include "support/operator.h"

namespace tessel {

namespace {

// Bases the prompts know; any other is decimal.
int PromptBase(int base) {
  return base == 2 || base == 8 || base == 16 ? base : 10;
}

// mantissa x 10^exponent of the text around its exponent letter; false without one.
bool ScaledValue(std::string_view text, double& value) {
  std::size_t letter = text.find('e');
  if (letter == std::string_view::npos) letter = text.find('E');
  if (letter == std::string_view::npos) return false;
  double mantissa = 0.0;
  double exponent = 0.0;
  // Each part counts as far as it reads; what follows is ignored.
  ParseDouble(text.substr(0, letter), mantissa);
  ParseDouble(text.substr(letter + 1), exponent);
  value = mantissa * std::pow(10.0, exponent);
  return true;
}

// The nearer whole number, limited to [low, high]; NaN gives 0.
template <typename Int>
Int RoundLimited(double value) {
  if (std::isnan(value)) return 0;
  const double low = static_cast<double>(std::numeric_limits<Int>::min());
  const double high = static_cast<double>(std::numeric_limits<Int>::max());
  if (value <= low) return std::numeric_limits<Int>::min();
  if (value >= high) return std::numeric_limits<Int>::max();
  // An exact half goes down, as RoundToInt does; inside the range nothing wraps.
  const double down = std::floor(value);
  return static_cast<Int>(value - down > 0.5 ? down + 1.0 : down);
}

// The whole text as a number in the base, the C library's way (leading blanks and a
// sign accepted, "0x" accepted in base 16); false when anything is left over or
// nothing reads. Numbers beyond 64 bits are limited.
bool ReadWholeSigned(const std::string& text, int base, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, base);
  return end != text.c_str() && end == text.c_str() + text.size();
}

bool ReadWholeUnsigned(const std::string& text, int base, unsigned long long& value) {
  const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
  // The C library would wrap a negative answer around to a huge number.
  if (first == std::string::npos || text[first] == '-') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, base);
  return end != text.c_str() && end == text.c_str() + text.size();
}

std::int32_t LimitToInt32(long long value) {
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

std::uint32_t LimitToUint32(unsigned long long value) {
  if (value > std::numeric_limits<std::uint32_t>::max())
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

std::string RangeText(int base, std::int64_t bound) {
  if (base == 16) return HexText(static_cast<std::uint32_t>(bound), 8, true);
  return FixedText(16, 0, static_cast<double>(bound));
}

std::string RangeCaption(int base, std::int64_t minimum, std::int64_t maximum) {
  return "Input Range " + RangeText(base, minimum) + " - " + RangeText(base, maximum);
}

// Shows the input box; the text it gives back (the default when cancelled).
std::string AskRange(Operator& op, const std::string& prompt, int base,
                     const std::string& default_text, std::int64_t minimum, std::int64_t maximum) {
  const std::string caption = RangeCaption(base, minimum, maximum);
  std::string answer = default_text;
  UserInterface* ui = op.ui();
  if (ui == nullptr || !ui->PromptText(caption, prompt, answer)) return default_text;
  return answer;
}

bool StartsWithHexPrefix(const std::string& text) {
  return text.rfind("0x", 0) == 0;
}

// The refusal of a range prompt's answer; `value` is the value kept.
void RefuseRangeAnswer(Operator& op, const std::string& answer, int base, std::int64_t minimum,
                       std::int64_t maximum, bool negative_allowed, std::int64_t value) {
  const std::int64_t low = std::min(minimum, maximum);
  const std::int64_t high = std::max(minimum, maximum);
  ShowRefusedAnswer(op, RangeCaption(base, minimum, maximum), answer,
                    RangeAllowedText(base, low, high, negative_allowed),
                    "The value stays " + PromptDefaultText(base, value) + ".");
}

}  // namespace

std::string RangeAllowedText(int base, std::int64_t minimum, std::int64_t maximum,
                             bool negative_allowed) {
  const int b = PromptBase(base);
  std::string digits;
  switch (b) {
    case 2:
      digits = "binary digits";
      break;
    case 8:
      digits = "octal digits";
      break;
    case 16:
      // A text with an E and without 0x reads as a number with an exponent.
      digits = "hexadecimal digits without E";
      break;
    default:
      digits = "decimal digits";
      break;
  }
  return "Allowed: a whole number from " + RangeText(b, minimum) + " to " + RangeText(b, maximum) +
         ", in " + digits + ", as 0x and hexadecimal digits, or as a number with an exponent " +
         "(2e6 is 2000000). A number outside the range is taken as its nearer end" +
         (negative_allowed ? "." : "; a minus sign is not taken.");
}

void ShowRefusedAnswer(Operator& op, const std::string& caption, const std::string& answer,
                       const std::string& allowed, const std::string& kept) {
  UserInterface* ui = op.ui();
  if (ui == nullptr) return;
  ui->MessageBox(caption, "\"" + answer + "\" is not taken.\n" + allowed + "\n" + kept,
                 BoxIcon::Warning);
}

std::string PromptDefaultText(int base, std::int64_t value) {
  std::string text;
  switch (PromptBase(base)) {
    case 2:
      text = BinaryText(static_cast<std::uint32_t>(value), 32);
      break;
    case 16:
      text = HexText(static_cast<std::uint32_t>(value), 32, true);
      break;
    case 8:
      text = OctalText(static_cast<std::uint32_t>(value), 32, true);
      break;
    default:
      text = FixedText(16, 0, static_cast<double>(value));
      break;
  }
  text = StripLeading('0', text);
  text = StripLeading('x', text);
  text = StripLeading('o', text);
  text = StripLeading('0', text);
  return text.empty() ? "0" : text;
}

bool ParseScaled(std::string_view text, std::int32_t& value) {
  double scaled = 0.0;
  if (!ScaledValue(text, scaled)) return false;
  value = RoundLimited<std::int32_t>(scaled);
  return true;
}

bool ParseScaled(std::string_view text, std::uint32_t& value) {
  double scaled = 0.0;
  if (!ScaledValue(text, scaled)) return false;
  value = RoundLimited<std::uint32_t>(scaled);
  return true;
}

bool PromptIntInRange(Operator& op, const std::string& prompt, std::int32_t& value,
                      std::int32_t maximum, int base, std::int32_t minimum) {
  const int b = PromptBase(base);
  const std::string default_text = PromptDefaultText(b, value);
  const std::string answer = AskRange(op, prompt, b, default_text, minimum, maximum);
  if (answer != default_text) {
    std::int32_t read = 0;
    long long whole = 0;
    const bool hex = StartsWithHexPrefix(answer);
    if (hex || !ParseScaled(answer, read)) {
      if (!ReadWholeSigned(answer, hex ? 16 : b, whole)) {
        RefuseRangeAnswer(op, answer, b, minimum, maximum, true, value);
        return false;
      }
      read = LimitToInt32(whole);
    }
    value = read;
  }
  if (!InRange(value, minimum, maximum)) {
    op.BeepWarning();
    value = static_cast<std::int32_t>(Clamp(maximum, minimum, value));
  }
  return true;
}

bool PromptUnsignedInRange(Operator& op, const std::string& prompt, std::uint32_t& value,
                           std::uint32_t maximum, int base, std::uint32_t minimum) {
  const int b = PromptBase(base);
  const std::string default_text = PromptDefaultText(b, value);
  const std::string answer = AskRange(op, prompt, b, default_text, minimum, maximum);
  if (answer != default_text) {
    std::uint32_t read = 0;
    unsigned long long whole = 0;
    const bool hex = StartsWithHexPrefix(answer);
    if (hex || !ParseScaled(answer, read)) {
      if (!ReadWholeUnsigned(answer, hex ? 16 : b, whole)) {
        RefuseRangeAnswer(op, answer, b, minimum, maximum, false, value);
        return false;
      }
      read = LimitToUint32(whole);
    }
    value = read;
  }
  if (!InRange(value, minimum, maximum)) {
    op.BeepWarning();
    value = static_cast<std::uint32_t>(Clamp(maximum, minimum, value));
  }
  return true;
}

}  // namespace tessel
