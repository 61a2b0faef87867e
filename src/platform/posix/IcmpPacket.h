#pragma once
// ICMP echo packets: building a request, and deciding what a received packet means for
// the attempt in progress. Plain functions over bytes, so they are testable without a
// socket.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tw::posix {

inline constexpr uint8_t kIcmpEchoReply = 0;
inline constexpr uint8_t kIcmpDestUnreachable = 3;
inline constexpr uint8_t kIcmpSourceQuench = 4;
inline constexpr uint8_t kIcmpEchoRequest = 8;
inline constexpr uint8_t kIcmpTimeExceeded = 11;
inline constexpr uint8_t kIcmpParameterProblem = 12;
inline constexpr size_t kIcmpHeaderSize = 8;

inline constexpr uint8_t kIcmp6DestUnreachable = 1;
inline constexpr uint8_t kIcmp6PacketTooBig = 2;
inline constexpr uint8_t kIcmp6TimeExceeded = 3;
inline constexpr uint8_t kIcmp6ParameterProblem = 4;
inline constexpr uint8_t kIcmp6EchoRequest = 128;
inline constexpr uint8_t kIcmp6EchoReply = 129;

// The random bytes each request carries after its data. Identifier and sequence are
// known to anyone who saw one request; a reply must also echo these, drawn afresh for
// every request, so only a host that received this very request can answer it.
inline constexpr size_t kEchoNonceSize = 16;

// The attempt a packet must belong to. Identifier and sequence are as they appear on
// the wire (network byte order); the address too. The request's payload is `Data`, then
// `Nonce`; a reply must echo both.
struct EchoAttempt {
    uint32_t Destination = 0;
    uint16_t Identifier = 0;
    uint16_t Sequence = 0;
    std::span<const uint8_t> Data;
    std::span<const uint8_t> Nonce;
};

// The same for an ICMPv6 echo; the destination's bytes as on the wire.
struct Echo6Attempt {
    std::array<uint8_t, 16> Destination{};
    uint16_t Identifier = 0;
    uint16_t Sequence = 0;
    std::span<const uint8_t> Data;
    std::span<const uint8_t> Nonce;
};

// What a received packet means for the attempt: nothing, its reply, or an ICMP error
// about its request (with the status it maps to).
struct PacketVerdict {
    enum class Kind { Unrelated, Reply, Error };
    Kind What = Kind::Unrelated;
    int32_t Status = 0;

    static PacketVerdict Unrelated() { return {}; }
    static PacketVerdict Reply() { return {Kind::Reply, 0}; }
    static PacketVerdict Error(int32_t status) { return {Kind::Error, status}; }
};

uint16_t InternetChecksum(std::span<const uint8_t> bytes);

// An echo request of the attempt: ICMP header, checksum filled in, then the data and the
// nonce.
std::vector<uint8_t> BuildEchoRequest(const EchoAttempt& attempt);

// The IP_STATUS code of an ICMP error type and code.
int32_t StatusFromIcmpError(uint8_t type, uint8_t code);
// The IP_STATUS code of a failed send.
int32_t StatusFromSendErrno(int error);

// An ICMP message (header first) from `source`, as a datagram ICMP socket delivers it.
PacketVerdict ClassifyEchoReply(std::span<const uint8_t> icmp, uint32_t source,
                                const EchoAttempt& attempt);
// A whole IPv4 packet, as a raw ICMP socket delivers it: a reply, or an error quoting
// the attempt's request. Checksums are verified, as raw sockets see packets before the
// kernel does.
PacketVerdict ClassifyRawPacket(std::span<const uint8_t> packet, const EchoAttempt& attempt);
// The start of an ICMP header quoted by an error (a datagram socket's error queue gives
// it without the IP header): true when it is the attempt's request.
bool QuotesEchoRequest(std::span<const uint8_t> quotedIcmp, const EchoAttempt& attempt);

// The round trip of a reply the kernel stamped at `received` (wall clock), for a request
// sent at `sentRealtime` and `waited` ago on the monotonic clock; none when the stamp is
// earlier than the send, so the reply was queued before its question was asked.
std::optional<int64_t> RoundTripNanos(int64_t received, int64_t sentRealtime, int64_t waited);

// An ICMPv6 echo request of the attempt. Its checksum stays 0: it covers the IPv6
// addresses, so the kernel fills it in on both kinds of socket.
std::vector<uint8_t> BuildEcho6Request(const Echo6Attempt& attempt);

// The IP_STATUS code of an ICMPv6 error type and code, as Windows reports them.
int32_t StatusFromIcmp6Error(uint8_t type, uint8_t code);

// An ICMPv6 message from `source`, as both kinds of ICMPv6 socket deliver it (without the
// IPv6 header): the attempt's reply, an error quoting the attempt's request (the raw
// socket sees those; the datagram socket gets them through its error queue), or nothing.
PacketVerdict ClassifyIcmp6Packet(std::span<const uint8_t> icmp6,
                                  const std::array<uint8_t, 16>& source,
                                  const Echo6Attempt& attempt);
// The start of an ICMPv6 header quoted by an error, as the error queue gives it: true
// when it is the attempt's request.
bool QuotesEcho6Request(std::span<const uint8_t> quotedIcmp6, const Echo6Attempt& attempt);

}  // namespace tw::posix
