#include "platform/posix/IcmpPacket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/IcmpEcho.h"

namespace tw::posix {

namespace {

constexpr size_t kIpMinHeader = 20;
constexpr uint8_t kProtocolIcmp = 1;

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
    return packet.subspan(headerSize);
}

bool HeaderMatches(std::span<const uint8_t> icmp, uint8_t type, const EchoAttempt& attempt) {
    return icmp.size() >= kIcmpHeaderSize && icmp[0] == type && icmp[1] == 0 &&
           Load16(icmp, 4) == attempt.Identifier && Load16(icmp, 6) == attempt.Sequence;
}

bool IsErrorType(uint8_t type) {
    return type == kIcmpDestUnreachable || type == kIcmpSourceQuench || type == kIcmpTimeExceeded ||
           type == kIcmpParameterProblem;
}

}  // namespace

uint16_t InternetChecksum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (i < bytes.size()) {
        sum += static_cast<uint32_t>(bytes[i] << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

std::vector<uint8_t> BuildEchoRequest(const EchoAttempt& attempt) {
    std::vector<uint8_t> packet(kIcmpHeaderSize + attempt.Data.size());
    packet[0] = kIcmpEchoRequest;
    std::memcpy(packet.data() + 4, &attempt.Identifier, sizeof attempt.Identifier);
    std::memcpy(packet.data() + 6, &attempt.Sequence, sizeof attempt.Sequence);
    if (!attempt.Data.empty()) {
        std::memcpy(packet.data() + kIcmpHeaderSize, attempt.Data.data(), attempt.Data.size());
    }
    const uint16_t sum = InternetChecksum(packet);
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
    if (source != attempt.Destination || !HeaderMatches(icmp, kIcmpEchoReply, attempt)) {
        return PacketVerdict::Unrelated();
    }
    const std::span<const uint8_t> data = icmp.subspan(kIcmpHeaderSize);
    if (data.size() != attempt.Data.size() ||
        !std::equal(data.begin(), data.end(), attempt.Data.begin())) {
        return PacketVerdict::Unrelated();
    }
    return PacketVerdict::Reply();
}

bool QuotesEchoRequest(std::span<const uint8_t> quotedIcmp, const EchoAttempt& attempt) {
    return HeaderMatches(quotedIcmp, kIcmpEchoRequest, attempt);
}

PacketVerdict ClassifyRawPacket(std::span<const uint8_t> packet, const EchoAttempt& attempt) {
    uint32_t source = 0;
    const auto icmp = IcmpOfIpPacket(packet, &source, nullptr);
    if (!icmp || icmp->size() < kIcmpHeaderSize || InternetChecksum(*icmp) != 0) {
        return PacketVerdict::Unrelated();
    }
    const uint8_t type = (*icmp)[0];
    if (type == kIcmpEchoReply) {
        return ClassifyEchoReply(*icmp, source, attempt);
    }
    if (!IsErrorType(type)) {
        return PacketVerdict::Unrelated();
    }
    // The error quotes the IP header of our request and the first 8 bytes after it.
    uint32_t quotedDestination = 0;
    const auto quoted = IcmpOfIpPacket(icmp->subspan(kIcmpHeaderSize), nullptr, &quotedDestination);
    if (!quoted || quotedDestination != attempt.Destination ||
        !QuotesEchoRequest(*quoted, attempt)) {
        return PacketVerdict::Unrelated();
    }
    return PacketVerdict::Error(StatusFromIcmpError(type, (*icmp)[1]));
}

std::optional<int64_t> RoundTripNanos(int64_t received, int64_t sentRealtime, int64_t waited) {
    if (received < sentRealtime) {
        return std::nullopt;
    }
    // A wall-clock step forward during the wait would show in the stamps.
    return std::min(received - sentRealtime, waited);
}

}  // namespace tw::posix
