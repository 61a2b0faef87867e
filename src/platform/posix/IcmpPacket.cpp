/*
 * Builds ICMP and ICMPv6 echo requests and judges received bytes against one attempt, whose
 * identifier, sequence, data and nonce drive both directions. A received packet passes through
 * length and type checks first, then is compared as a reply or as an error quoting the request,
 * and comes out as a verdict; whatever fails a check is unrelated rather than an error. IPv4 and
 * ICMPv6 share the templates for building and matching, but have their own status tables and
 * quoted-header parsing. Nothing is kept between calls, so the spans in an attempt must stay valid
 * only while a call runs.
 */
#include "platform/posix/IcmpPacket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/IcmpEcho.h"

namespace tw::posix {

namespace {

constexpr size_t kIpMinHeader = 20;
constexpr uint8_t kProtocolIcmp = 1;
constexpr size_t kIpv6Header = 40;
constexpr uint8_t kNextHeaderIcmp6 = 58;

// Copies the bytes in memory order without swapping, so the value compares directly with the
// attempt's wire-order fields on any host. The copy also allows odd offsets. There is no bounds
// check: callers test the length first.
uint16_t Load16(std::span<const uint8_t> bytes, size_t offset) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

uint32_t Load32(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The payload of an IPv4 packet carrying ICMP, or nothing when it is not one.
std::optional<std::span<const uint8_t>> IcmpOfIpPacket(std::span<const uint8_t> packet,
                                                       uint32_t* source, uint32_t* destination) {
    if (packet.size() < kIpMinHeader || (packet[0] >> 4) != 4) {
        return std::nullopt;
    }
    // The low four bits count 32-bit words: 5 gives 20 bytes, 15 gives 60. A value below 5 is
    // rejected next, as the payload would then start inside the fixed header.
    const size_t headerSize = static_cast<size_t>(packet[0] & 0x0F) * 4;
    if (headerSize < kIpMinHeader || packet.size() < headerSize || packet[9] != kProtocolIcmp) {
        return std::nullopt;
    }
    if (source) {
        *source = Load32(packet, 12);
    }
    if (destination) {
        *destination = Load32(packet, 16);
    }
    // May be empty when the packet ends with its header, so callers check the size before reading
    // the ICMP fields.
    return packet.subspan(headerSize);
}

// The size test must come first, since it guards the loads at offsets 4 and 6. Works for both
// protocols because their echo headers have the same layout.
template <typename Attempt>
bool HeaderMatches(std::span<const uint8_t> icmp, uint8_t type, const Attempt& attempt) {
    return icmp.size() >= kIcmpHeaderSize && icmp[0] == type && icmp[1] == 0 &&
           Load16(icmp, 4) == attempt.Identifier && Load16(icmp, 6) == attempt.Sequence;
}

// The payload is the data, then the nonce, and nothing more.
template <typename Attempt>
bool CarriesData(std::span<const uint8_t> icmp, const Attempt& attempt) {
    // Needs at least a full ICMP header, so callers run HeaderMatches first; a shorter span would
    // make this subspan undefined.
    const std::span<const uint8_t> payload = icmp.subspan(kIcmpHeaderSize);
    // With 32 bytes of data and a 16-byte nonce, only a 48-byte payload passes. The comparisons
    // below rely on this, as they take no end for the attempt's spans.
    if (payload.size() != attempt.Data.size() + attempt.Nonce.size()) {
        return false;
    }
    const std::span<const uint8_t> data = payload.first(attempt.Data.size());
    const std::span<const uint8_t> nonce = payload.subspan(attempt.Data.size());
    return std::equal(data.begin(), data.end(), attempt.Data.begin()) &&
           std::equal(nonce.begin(), nonce.end(), attempt.Nonce.begin());
}

template <typename Attempt>
std::vector<uint8_t> BuildRequest(uint8_t type, const Attempt& attempt) {
    // The header starts zeroed, which leaves the code and the checksum at 0. The checksum must be
    // 0 when BuildEchoRequest sums the packet.
    std::vector<uint8_t> packet(kIcmpHeaderSize);
    packet.reserve(kIcmpHeaderSize + attempt.Data.size() + attempt.Nonce.size());
    packet[0] = type;
    std::memcpy(packet.data() + 4, &attempt.Identifier, sizeof attempt.Identifier);
    std::memcpy(packet.data() + 6, &attempt.Sequence, sizeof attempt.Sequence);
    packet.insert(packet.end(), attempt.Data.begin(), attempt.Data.end());
    packet.insert(packet.end(), attempt.Nonce.begin(), attempt.Nonce.end());
    return packet;
}

// Packet too big is a type of its own here, while in IPv4 it is code 4 of destination unreachable.
bool IsIcmp6ErrorType(uint8_t type) {
    return type == kIcmp6DestUnreachable || type == kIcmp6PacketTooBig ||
           type == kIcmp6TimeExceeded || type == kIcmp6ParameterProblem;
}

bool IsErrorType(uint8_t type) {
    return type == kIcmpDestUnreachable || type == kIcmpSourceQuench || type == kIcmpTimeExceeded ||
           type == kIcmpParameterProblem;
}

}  // namespace

// Adds big-endian 16-bit words and returns the complement. Words 0x0800, 0x1234 and 0x0001 sum to
// 0x1A35, giving 0xE5CA; summing again with that value in place reaches 0xFFFF and returns 0,
// which is how ClassifyRawPacket verifies a message.
uint16_t InternetChecksum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    size_t i = 0;
    // Written as i + 1 < size because size - 1 would wrap around on an empty span.
    for (; i + 1 < bytes.size(); i += 2) {
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (i < bytes.size()) {
        sum += static_cast<uint32_t>(bytes[i] << 8);
    }
    // Folding can carry again, hence a loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

std::vector<uint8_t> BuildEchoRequest(const EchoAttempt& attempt) {
    std::vector<uint8_t> packet = BuildRequest(kIcmpEchoRequest, attempt);
    const uint16_t sum = InternetChecksum(packet);
    // High byte first, matching the order in which InternetChecksum reads words.
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum & 0xFF);
    return packet;
}

int32_t StatusFromIcmpError(uint8_t type, uint8_t code) {
    switch (type) {
        case kIcmpDestUnreachable:
            switch (code) {
                case 0:
                case 6:
                case 9:
                case 11: return kIpDestNetUnreachable;
                case 1:
                case 7:
                case 8:
                case 10:
                case 12:
                case 13:
                case 14:
                case 15: return kIpDestHostUnreachable;
                case 2: return kIpDestProtUnreachable;
                case 3: return kIpDestPortUnreachable;
                case 4: return kIpPacketTooBig;
                case 5: return kIpBadRoute;
                default: return kIpGeneralFailure;
            }
        case kIcmpTimeExceeded:
            return code == 0   ? kIpTtlExpiredTransit
                   : code == 1 ? kIpTtlExpiredReassem
                               : kIpGeneralFailure;
        case kIcmpParameterProblem: return kIpParamProblem;
        case kIcmpSourceQuench: return kIpSourceQuench;
        default: return kIpGeneralFailure;
    }
}

int32_t StatusFromSendErrno(int error) {
    switch (error) {
        case EHOSTUNREACH:
        case EACCES: return kIpDestHostUnreachable;
        case ENETUNREACH: return kIpDestNetUnreachable;
        case ENOBUFS:
        case ENOMEM: return kIpNoResources;
        default: return kIpGeneralFailure;
    }
}

PacketVerdict ClassifyEchoReply(std::span<const uint8_t> icmp, uint32_t source,
                                const EchoAttempt& attempt) {
    // HeaderMatches has to precede CarriesData, which relies on its length check. The checksum is
    // not looked at here; ClassifyRawPacket tests it before calling.
    if (source != attempt.Destination || !HeaderMatches(icmp, kIcmpEchoReply, attempt) ||
        !CarriesData(icmp, attempt)) {
        return PacketVerdict::Unrelated();
    }
    return PacketVerdict::Reply();
}

// Compares the header alone, because an error may quote no more than those eight bytes and the
// nonce lies beyond them.
bool QuotesEchoRequest(std::span<const uint8_t> quotedIcmp, const EchoAttempt& attempt) {
    return HeaderMatches(quotedIcmp, kIcmpEchoRequest, attempt);
}

PacketVerdict ClassifyRawPacket(std::span<const uint8_t> packet, const EchoAttempt& attempt) {
    uint32_t source = 0;
    const auto icmp = IcmpOfIpPacket(packet, &source, nullptr);
    // The length test covers the later reads of type and code and the subspan past the header.
    if (!icmp || icmp->size() < kIcmpHeaderSize || InternetChecksum(*icmp) != 0) {
        return PacketVerdict::Unrelated();
    }
    const uint8_t type = (*icmp)[0];
    if (type == kIcmpEchoReply) {
        return ClassifyEchoReply(*icmp, source, attempt);
    }
    // Without this, other types would reach StatusFromIcmpError and end the attempt as a general
    // failure.
    if (!IsErrorType(type)) {
        return PacketVerdict::Unrelated();
    }
    // The error quotes the IP header of our request and the first 8 bytes after it.
    uint32_t quotedDestination = 0;
    // The quoted destination is compared, not the sender of the error, since a router along the
    // path may have sent it.
    const auto quoted = IcmpOfIpPacket(icmp->subspan(kIcmpHeaderSize), nullptr, &quotedDestination);
    if (!quoted || quotedDestination != attempt.Destination ||
        !QuotesEchoRequest(*quoted, attempt)) {
        return PacketVerdict::Unrelated();
    }
    return PacketVerdict::Error(StatusFromIcmpError(type, (*icmp)[1]));
}

// Takes the smaller of two measurements: sent at 1000, stamped at 1300 and waited 450 gives 300,
// while a stamp of 1900 gives 450. A stamp equal to the send time gives 0.
std::optional<int64_t> RoundTripNanos(int64_t received, int64_t sentRealtime, int64_t waited) {
    if (received < sentRealtime) {
        return std::nullopt;
    }
    // A wall-clock step forward during the wait would show in the stamps.
    return std::min(received - sentRealtime, waited);
}

std::vector<uint8_t> BuildEcho6Request(const Echo6Attempt& attempt) {
    return BuildRequest(kIcmp6EchoRequest, attempt);
}

int32_t StatusFromIcmp6Error(uint8_t type, uint8_t code) {
    switch (type) {
        case kIcmp6DestUnreachable:
            // Codes differ from IPv4: 1 is a host there but a protocol here, and unlisted codes
            // become host unreachable instead of a general failure.
            switch (code) {
                case 0: return kIpDestNetUnreachable;   // no route
                case 1: return kIpDestProtUnreachable;  // administratively prohibited
                case 4: return kIpDestPortUnreachable;
                default: return kIpDestHostUnreachable;  // address unreachable and the rest
            }
        case kIcmp6PacketTooBig: return kIpPacketTooBig;
        case kIcmp6TimeExceeded:
            return code == 0   ? kIpTtlExpiredTransit
                   : code == 1 ? kIpTtlExpiredReassem
                               : kIpGeneralFailure;
        case kIcmp6ParameterProblem: return kIpParamProblem;
        default: return kIpGeneralFailure;
    }
}

bool QuotesEcho6Request(std::span<const uint8_t> quotedIcmp6, const Echo6Attempt& attempt) {
    return HeaderMatches(quotedIcmp6, kIcmp6EchoRequest, attempt);
}

PacketVerdict ClassifyIcmp6Packet(std::span<const uint8_t> icmp6,
                                  const std::array<uint8_t, 16>& source,
                                  const Echo6Attempt& attempt) {
    // The ICMPv6 checksum also covers both IP addresses, and the receiving one is not passed in,
    // so unlike for raw IPv4 it is not tested here.
    if (icmp6.size() < kIcmpHeaderSize) {
        return PacketVerdict::Unrelated();
    }
    const uint8_t type = icmp6[0];
    if (type == kIcmp6EchoReply) {
        if (source != attempt.Destination || !HeaderMatches(icmp6, kIcmp6EchoReply, attempt) ||
            !CarriesData(icmp6, attempt)) {
            return PacketVerdict::Unrelated();
        }
        return PacketVerdict::Reply();
    }
    if (!IsIcmp6ErrorType(type)) {
        return PacketVerdict::Unrelated();
    }
    // The error quotes our request from its IPv6 header on: version 6, the next header
    // ICMPv6 (no extension headers on our requests), our destination, then our echo
    // request's header.
    const std::span<const uint8_t> quoted = icmp6.subspan(kIcmpHeaderSize);
    // The quote must hold 40 + 8 = 48 bytes; testing that first keeps the reads at bytes 0, 6 and
    // 24 to 39 in range.
    if (quoted.size() < kIpv6Header + kIcmpHeaderSize || (quoted[0] >> 4) != 6 ||
        quoted[6] != kNextHeaderIcmp6 ||
        !std::equal(attempt.Destination.begin(), attempt.Destination.end(), quoted.begin() + 24) ||
        !QuotesEcho6Request(quoted.subspan(kIpv6Header), attempt)) {
        return PacketVerdict::Unrelated();
    }
    return PacketVerdict::Error(StatusFromIcmp6Error(type, icmp6[1]));
}

}  // namespace tw::posix
