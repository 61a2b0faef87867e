#pragma once
// Host addresses as the resolver gives them and the echo service takes them.

#include <array>
#include <cstdint>
#include <variant>

namespace tw {

struct Ipv6Address {
    std::array<uint8_t, 16> Bytes{};  // as on the wire
    uint32_t ScopeId = 0;             // the interface of a zoned (link-local) address; 0: none

    bool operator==(const Ipv6Address&) const = default;
};

// An IPv4 address (network byte order, as inet_addr gives it) or an IPv6 address.
using HostAddress = std::variant<uint32_t, Ipv6Address>;

}  // namespace tw
