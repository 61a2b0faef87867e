#pragma once
// UTF-8 <-> UTF-16 conversion at the platform boundary. Malformed input never throws:
// each bad sequence becomes U+FFFD.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace tw {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// As Utf8ToUtf16, but each byte of a bad sequence becomes the unpaired surrogate
// U+DC00 + byte, so texts that differ only in such bytes stay different (for names from
// the outside, such as the command line). Utf16ToUtf8 turns each into U+FFFD.
std::u16string Utf8ToUtf16KeepingBadBytes(std::string_view utf8);

// A whole number in decimal digits, with a leading '-' when negative.
std::u16string DecimalText(int64_t value);

// Text stored as UTF-16LE bytes, without its byte-order mark; an odd last byte is dropped.
std::u16string Utf16LeBytesToText(std::span<const unsigned char> bytes);

// Whether two texts are the same. The library compares UTF-16 one unit at a time;
// memcmp takes whole words, which matters for the texts compared on every poll.
inline bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

}  // namespace tw
