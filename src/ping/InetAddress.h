#pragma once
// Dotted IPv4 text and its 32-bit form, kept as the bytes are in memory (network order);
// IPv6 text.

#include <cstdint>
#include <string>

#include "platform/IpAddress.h"

namespace tw {

inline constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;

// inet_addr: "a.b.c.d" (and the shorter and hexadecimal or octal forms the classic
// function accepts); kInaddrNone when the text is no address.
uint32_t InetAddr(const std::string& text);

// inet_ntoa: the dotted-decimal text.
std::string InetNtoa(uint32_t address);

// The text of an IPv6 address in its recommended form: lower-case groups, the longest run
// of two or more zero groups as "::", an IPv4-mapped address with its dotted tail; a zone
// as "%" and the interface number.
std::string Inet6Ntop(const Ipv6Address& address);

// The host text the resolver is given: an IPv6 literal in brackets ("[2001:db8::1]", as
// in URLs) without them; any other text unchanged.
std::u16string WithoutIpv6Brackets(const std::u16string& host);

// true when the text is meant as an IPv6 literal: no host name or dotted address has a ':'.
bool LooksLikeIpv6Literal(const std::u16string& host);

}  // namespace tw
