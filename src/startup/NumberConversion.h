#pragma once
// Text to a 32-bit signed number, as a numeric option is read.

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

// Blanks around the number are accepted, and a sign before it. A fractional part
// (after "." or ",", the decimal separators of the locales the program speaks) rounds
// to the nearest whole number, a half to the even neighbour. Anything else, and a
// number outside the 32-bit signed range, gives nothing.
std::optional<int32_t> TextToLong(const std::u16string& text);

}  // namespace tw
