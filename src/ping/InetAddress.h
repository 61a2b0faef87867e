#pragma once
// Dotted IPv4 text and its 32-bit form, kept as the bytes are in memory (network order).

#include <cstdint>
#include <string>

namespace tw {

inline constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;

// inet_addr: "a.b.c.d" (and the shorter and hexadecimal or octal forms the classic
// function accepts); kInaddrNone when the text is no address.
uint32_t InetAddr(const std::string& text);

// inet_ntoa: the dotted-decimal text.
std::string InetNtoa(uint32_t address);

}  // namespace tw
