#pragma once
// Case mapping, a platform service: it follows Unicode, not only ASCII.

#include <string>

namespace tw {

std::u16string UpperCase(const std::u16string& text);
std::u16string LowerCase(const std::u16string& text);

}  // namespace tw
