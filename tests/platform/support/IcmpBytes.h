#pragma once
// ICMP messages built by hand for the tests that feed packets to the matching rules or
// the kernel's filters.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/posix/IcmpPacket.h"

namespace tw::test {

using Bytes = std::vector<uint8_t>;

// Identifier and sequence as they are in memory, as the program's requests carry them.
inline Bytes Icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, const Bytes& body) {
    Bytes packet{type, code, 0, 0};
    packet.resize(8);
    std::memcpy(packet.data() + 4, &id, 2);
    std::memcpy(packet.data() + 6, &seq, 2);
    packet.insert(packet.end(), body.begin(), body.end());
    const uint16_t sum = posix::InternetChecksum(packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum & 0xFF);
    return packet;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace tw::test
