// Range prompts: a one-line input box that asks for a whole number within a range, in
// a given base, through the operator's user interface (support/operator.h).
//
// The box is captioned "Input Range <min> - <max>" and starts from the current value.
// An answer may be a number in the prompt's base, a "0x" hexadecimal number, or a
// mantissa-and-exponent text such as 1e3. A value outside the range is clamped with a
// warning beep; an answer that does not read as a number leaves the value unchanged
// and gives false, after a box that shows the refused answer, what the prompt takes and
// the value kept. Cancel, or OK without a change, gives true (after the range check of
// the old value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/operator.h"

namespace tessel {

// The text a prompt starts with: the value in the base (2, 8, 16; any other base is
// decimal) without leading zeros or prefix; "0" for zero. 26 gives 1A, 32, 11010, 26.
std::string PromptDefaultText(int base, std::int64_t value);

// Reads "<mantissa>e<exponent>" (the first 'e', else the first 'E'): false when the
// text has neither letter. Both parts are read as far as they go (0 when nothing
// reads); the value is mantissa x 10^exponent rounded, limited to the type's range.
bool ParseScaled(std::string_view text, std::int32_t& value);
bool ParseScaled(std::string_view text, std::uint32_t& value);

// What a range prompt takes, as the refusal box says it: the range, the forms of a
// number in the base and, when `negative_allowed` is false, that a minus sign is not.
std::string RangeAllowedText(int base, std::int64_t minimum, std::int64_t maximum,
                             bool negative_allowed);

// The box that refuses a prompt's answer (warning icon, the prompt's caption): the
// answer in quotes "is not taken.", the `allowed` line, then `kept`. Nothing is logged.
void ShowRefusedAnswer(Operator& op, const std::string& caption, const std::string& answer,
                       const std::string& allowed, const std::string& kept);

// The range prompts. Callers pass the maximum before the minimum; the bounds may come in
// either order. `value` is in/out.
bool PromptIntInRange(Operator& op, const std::string& prompt, std::int32_t& value,
                      std::int32_t maximum, int base, std::int32_t minimum);
bool PromptUnsignedInRange(Operator& op, const std::string& prompt, std::uint32_t& value,
                           std::uint32_t maximum, int base, std::uint32_t minimum);

}  // namespace tessel
