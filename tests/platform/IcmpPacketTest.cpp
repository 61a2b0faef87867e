// Reply matching and status mapping on packets built by hand: no socket, no root.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/IcmpEcho.h"
#include "platform/posix/IcmpPacket.h"
#include "support/IcmpBytes.h"

namespace tw::posix {
namespace {

using test::Bytes;
using test::Icmp;

// Checks the packet code without any network: small builders assemble IPv4, ICMP and ICMPv6 bytes,
// and the tests hand them to the request builders, classifiers and status tables. Current() and
// Current6() describe the outstanding attempt, identifier 0x1234 and sequence 7, and the tables
// vary packets that match it to show which differences make them unrelated. Identifiers, sequences
// and addresses are in network byte order from the start, so the builders copy them unchanged. The
// nonce tests then extend the attempt and repeat the matching over the datagram, raw and ICMPv6
// paths.
uint32_t Ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// 22 bytes, so a request without a nonce is 8 + 22 = 30 bytes. The altered text ending in ^_~ used
// further down has the same length, so comparing lengths cannot tell the two apart.
const std::string kData = "Konnichi-wa ~desu! ^_^";
// Views the buffer of kData, so it has to stay below it: globals in one file are initialised in
// order, and this reads the string's pointer and size.
const std::span<const uint8_t> kDataSpan(reinterpret_cast<const uint8_t*>(kData.data()),
                                         kData.size());

// The trailing empty braces leave the nonce empty, so a matching reply carries just the data. The
// nonce tests fill it in on their own copy.
EchoAttempt Current() {
    return EchoAttempt{Ip("10.203.1.2"), htons(0x1234), htons(7), kDataSpan, {}};
}

Bytes Ipv4(uint32_t source, uint32_t destination, const Bytes& payload) {
    Bytes packet(20);
    packet[0] = 0x45;
    const uint16_t total = htons(static_cast<uint16_t>(20 + payload.size()));
    std::memcpy(packet.data() + 2, &total, 2);
    packet[8] = 64;
    packet[9] = 1;
    std::memcpy(packet.data() + 12, &source, 4);
    std::memcpy(packet.data() + 16, &destination, 4);
    const uint16_t sum = InternetChecksum(packet);
    packet[10] = static_cast<uint8_t>(sum >> 8);
    packet[11] = static_cast<uint8_t>(sum & 0xFF);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

Bytes DataBytes(std::string text = kData) {
    return Bytes(text.begin(), text.end());
}

// Our request as it left the client, and an error from the router quoting its start.
Bytes QuotedRequest(uint32_t destination, uint8_t type, uint16_t id, uint16_t seq) {
    // Built whole and cut afterwards, so the quoted checksum belongs to the full 30-byte request
    // and cannot be verified from the 8 bytes kept. Those still hold the type, identifier and
    // sequence that the matching needs.
    const Bytes request = Icmp(type, 0, id, seq, DataBytes());
    return Ipv4(Ip("10.203.0.2"), destination, Bytes(request.begin(), request.begin() + 8));
}

// The sender is the router and not the pinged host, so the outer source does not tell which
// attempt failed; the quoted packet does.
Bytes ErrorPacket(uint8_t type, uint8_t code, const Bytes& quoted) {
    return Ipv4(Ip("10.203.0.1"), Ip("10.203.0.2"), Icmp(type, code, 0, 0, quoted));
}

Bytes Reply(uint32_t source, uint16_t id, uint16_t seq, const Bytes& data) {
    return Ipv4(source, Ip("10.203.0.2"), Icmp(kIcmpEchoReply, 0, id, seq, data));
}

struct ErrorRow {
    uint8_t Type;
    uint8_t Code;
    int32_t Status;
};

// Type 3 is covered for codes 0 to 15: 0, 6, 9 and 11 become net unreachable, 2 to 5 have statuses
// of their own, and the rest fold into host unreachable. A redirect (type 5) maps to general
// failure here, yet ClassifyRawPacket does not report it as an error, as the raw table shows.
TEST(IcmpStatus, EveryIcmpErrorMapsToItsIpStatus) {
    const ErrorRow rows[] = {
        {3, 0, kIpDestNetUnreachable},   {3, 1, kIpDestHostUnreachable},
        {3, 2, kIpDestProtUnreachable},  {3, 3, kIpDestPortUnreachable},
        {3, 4, kIpPacketTooBig},         {3, 5, kIpBadRoute},
        {3, 6, kIpDestNetUnreachable},   {3, 7, kIpDestHostUnreachable},
        {3, 8, kIpDestHostUnreachable},  {3, 9, kIpDestNetUnreachable},
        {3, 10, kIpDestHostUnreachable}, {3, 11, kIpDestNetUnreachable},
        {3, 12, kIpDestHostUnreachable}, {3, 13, kIpDestHostUnreachable},
        {3, 14, kIpDestHostUnreachable}, {3, 15, kIpDestHostUnreachable},
        {11, 0, kIpTtlExpiredTransit},   {11, 1, kIpTtlExpiredReassem},
        {12, 0, kIpParamProblem},        {12, 1, kIpParamProblem},
        {4, 0, kIpSourceQuench},         {5, 0, kIpGeneralFailure},
    };
    for (const ErrorRow& row : rows) {
        EXPECT_EQ(StatusFromIcmpError(row.Type, row.Code), row.Status)
            << "ICMP " << int{row.Type} << "/" << int{row.Code};
    }
}

// EACCES counts as host unreachable while EPERM is a general failure. SendFailuresMapToTheirStatus
// in NamespaceEchoTest provokes both on a live kernel, with a prohibit route and a firewall drop.
TEST(IcmpStatus, SendErrorsMapToIpStatus) {
    const std::pair<int, int32_t> rows[] = {
        {EHOSTUNREACH, kIpDestHostUnreachable},
        {EACCES, kIpDestHostUnreachable},
        {ENETUNREACH, kIpDestNetUnreachable},
        {ENOBUFS, kIpNoResources},
        {ENOMEM, kIpNoResources},
        {EINVAL, kIpGeneralFailure},
        {EPERM, kIpGeneralFailure},
        {EMSGSIZE, kIpGeneralFailure},
    };
    for (const auto& [error, status] : rows) {
        EXPECT_EQ(StatusFromSendErrno(error), status) << "errno " << error;
    }
}

TEST(EchoRequest, CarriesIdentifierSequenceDataAndAValidChecksum) {
    const Bytes request = BuildEchoRequest(Current());
    ASSERT_EQ(request.size(), 8 + kData.size());
    EXPECT_EQ(request[0], kIcmpEchoRequest);
    EXPECT_EQ(request[1], 0);
    // The attempt already holds htons(0x1234), so 0x12 comes first on any host. A builder that
    // converted it again would swap the two bytes on a little-endian machine.
    EXPECT_EQ(request[4], 0x12);
    EXPECT_EQ(request[5], 0x34);
    EXPECT_EQ(request[6], 0);
    EXPECT_EQ(request[7], 7);
    EXPECT_EQ(std::string(request.begin() + 8, request.end()), kData);
    // Summing a message together with its own correct checksum gives 0xFFFF, whose complement is
    // 0.
    EXPECT_EQ(InternetChecksum(request), 0);
}

// Status is compared for Error rows alone; the 0 in the others is a filler.
struct RawRow {
    const char* What;
    Bytes Packet;
    PacketVerdict::Kind Kind;
    int32_t Status;
};

// Rows start from a reply or an error that matches Current() and depart from it in fields such as
// identifier, sequence, source or length. Errors come from the router's address and still count:
// they are tied to the attempt by the destination, type, identifier and sequence of the request
// they quote.
TEST(RawPacket, OnlyTheCurrentAttemptsReplyOrErrorCounts) {
    const uint32_t host = Ip("10.203.1.2");
    const uint16_t id = htons(0x1234), seq = htons(7);
    Bytes badChecksum = Reply(host, id, seq, DataBytes());
    badChecksum.back() ^= 1;
    const Bytes good = Reply(host, id, seq, DataBytes());
    // The cut packet keeps 24 bytes, the IP header and 4 of the 8 ICMP header bytes, so identifier
    // and sequence are gone. The redirect quotes the current request correctly and is unrelated
    // all the same: it suggests a better route and does not mean that the request was lost.
    const RawRow rows[] = {
        {"the reply", good, PacketVerdict::Kind::Reply, 0},
        {"another identifier", Reply(host, htons(0x4321), seq, DataBytes()),
         PacketVerdict::Kind::Unrelated, 0},
        {"an earlier sequence", Reply(host, id, htons(6), DataBytes()),
         PacketVerdict::Kind::Unrelated, 0},
        {"another source", Reply(Ip("10.203.1.3"), id, seq, DataBytes()),
         PacketVerdict::Kind::Unrelated, 0},
        {"other data", Reply(host, id, seq, DataBytes("Konnichi-wa ~desu! ^_~")),
         PacketVerdict::Kind::Unrelated, 0},
        {"shorter data", Reply(host, id, seq, DataBytes("Konnichi-wa")),
         PacketVerdict::Kind::Unrelated, 0},
        {"a bad checksum", badChecksum, PacketVerdict::Kind::Unrelated, 0},
        {"a cut packet", Bytes(good.begin(), good.begin() + 24), PacketVerdict::Kind::Unrelated, 0},
        {"a request, not a reply",
         Ipv4(host, Ip("10.203.0.2"), Icmp(kIcmpEchoRequest, 0, id, seq, DataBytes())),
         PacketVerdict::Kind::Unrelated, 0},
        {"host unreachable about it",
         ErrorPacket(3, 1, QuotedRequest(host, kIcmpEchoRequest, id, seq)),
         PacketVerdict::Kind::Error, kIpDestHostUnreachable},
        {"TTL exceeded about it",
         ErrorPacket(11, 0, QuotedRequest(host, kIcmpEchoRequest, id, seq)),
         PacketVerdict::Kind::Error, kIpTtlExpiredTransit},
        {"parameter problem about it",
         ErrorPacket(12, 0, QuotedRequest(host, kIcmpEchoRequest, id, seq)),
         PacketVerdict::Kind::Error, kIpParamProblem},
        {"an error about another destination",
         ErrorPacket(3, 1, QuotedRequest(Ip("10.203.9.5"), kIcmpEchoRequest, id, seq)),
         PacketVerdict::Kind::Unrelated, 0},
        {"an error about an earlier attempt",
         ErrorPacket(3, 1, QuotedRequest(host, kIcmpEchoRequest, id, htons(6))),
         PacketVerdict::Kind::Unrelated, 0},
        {"an error about another program's request",
         ErrorPacket(3, 1, QuotedRequest(host, kIcmpEchoRequest, htons(0x4321), seq)),
         PacketVerdict::Kind::Unrelated, 0},
        {"an error about a reply", ErrorPacket(3, 1, QuotedRequest(host, kIcmpEchoReply, id, seq)),
         PacketVerdict::Kind::Unrelated, 0},
        {"a redirect", ErrorPacket(5, 1, QuotedRequest(host, kIcmpEchoRequest, id, seq)),
         PacketVerdict::Kind::Unrelated, 0},
    };
    for (const RawRow& row : rows) {
        // No source argument here: a raw IPv4 packet brings its own IP header. The datagram and
        // ICMPv6 classifiers get bare messages and take the address separately.
        const PacketVerdict verdict = ClassifyRawPacket(row.Packet, Current());
        EXPECT_EQ(verdict.What, row.Kind) << row.What;
        if (row.Kind == PacketVerdict::Kind::Error) {
            EXPECT_EQ(verdict.Status, row.Status) << row.What;
        }
    }
}

TEST(DatagramPacket, ReplyMustComeFromTheDestinationWithTheSameSequenceAndData) {
    const uint32_t host = Ip("10.203.1.2");
    const uint16_t id = htons(0x1234), seq = htons(7);
    const auto verdict = [&](const Bytes& icmp, uint32_t source) {
        return ClassifyEchoReply(icmp, source, Current()).What;
    };
    EXPECT_EQ(verdict(Icmp(0, 0, id, seq, DataBytes()), host), PacketVerdict::Kind::Reply);
    EXPECT_EQ(verdict(Icmp(0, 0, id, seq, DataBytes()), Ip("10.203.1.3")),
              PacketVerdict::Kind::Unrelated);
    EXPECT_EQ(verdict(Icmp(0, 0, id, htons(8), DataBytes()), host), PacketVerdict::Kind::Unrelated);
    EXPECT_EQ(verdict(Icmp(0, 0, id, seq, DataBytes("other")), host),
              PacketVerdict::Kind::Unrelated);
    // Three bytes are fewer than the 8 of an echo header, so the length has to be checked before
    // the fields are read.
    EXPECT_EQ(verdict(Bytes{0, 0, 0}, host), PacketVerdict::Kind::Unrelated);
}

TEST(DatagramPacket, QuotedRequestMustBeTheCurrentOne) {
    const uint16_t id = htons(0x1234);
    EXPECT_TRUE(QuotesEchoRequest(Icmp(8, 0, id, htons(7), DataBytes()), Current()));
    EXPECT_FALSE(QuotesEchoRequest(Icmp(8, 0, id, htons(6), DataBytes()), Current()));
    EXPECT_FALSE(QuotesEchoRequest(Icmp(0, 0, id, htons(7), DataBytes()), Current()));
    EXPECT_FALSE(QuotesEchoRequest(Bytes{8, 0, 0, 0}, Current()));
}

// RoundTripNanos yields no value when the reply is stamped before the send, and otherwise the
// smaller of received minus sent and the time waited. In the first row 20,000 is below the 30,000
// waited and stands; in the last the stamps are 8 s apart, so the wait of 40,000 ns is returned.
TEST(ReplyTiming, AReplyStampedBeforeItsRequestWasSentIsRefused) {
    // RoundTrip is optional so that a refused reply differs from a round trip of 0 ns: equal
    // stamps give 0, a stamp 1 ns earlier gives no value.
    struct Row {
        int64_t Received;
        int64_t Sent;
        int64_t Waited;
        std::optional<int64_t> RoundTrip;
    };
    const Row rows[] = {
        {1'000'020'000, 1'000'000'000, 30'000, 20'000},
        {1'000'000'000, 1'000'000'000, 5'000, 0},
        // Queued before the send: the host answered before it was asked.
        {999'999'999, 1'000'000'000, 5'000, std::nullopt},
        {1, 1'000'000'000, 5'000, std::nullopt},
        // The wall clock stepped forward during the wait: the monotonic wait bounds it.
        {9'000'000'000, 1'000'000'000, 40'000, 40'000},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RoundTripNanos(row.Received, row.Sent, row.Waited), row.RoundTrip)
            << row.Received << " " << row.Sent;
    }
}

using Address6 = std::array<uint8_t, 16>;

Address6 Ip6(const char* text) {
    Address6 a{};
    inet_pton(AF_INET6, text, a.data());
    return a;
}

Echo6Attempt Current6() {
    return Echo6Attempt{Ip6("2001:db8:1::2"), htons(0x1234), htons(7), kDataSpan, {}};
}

// No checksum: the kernel checks and fills ICMPv6 checksums itself.
Bytes Icmp6(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, const Bytes& body) {
    Bytes packet{type, code, 0, 0};
    // Adds bytes 4 to 7, which the two copies below fill with the identifier and the sequence;
    // without it they would write past the end.
    packet.resize(8);
    std::memcpy(packet.data() + 4, &id, 2);
    std::memcpy(packet.data() + 6, &seq, 2);
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

Bytes Ipv6Header(const Address6& source, const Address6& destination, uint8_t next,
                 const Bytes& payload) {
    Bytes packet(40);
    packet[0] = 0x60;
    // IPv6 counts the payload without the 40 header bytes, 30 for a plain request, where the total
    // length in Ipv4() includes the header and gives 50.
    const uint16_t length = htons(static_cast<uint16_t>(payload.size()));
    std::memcpy(packet.data() + 4, &length, 2);
    packet[6] = next;
    packet[7] = 64;
    std::copy(source.begin(), source.end(), packet.begin() + 8);
    std::copy(destination.begin(), destination.end(), packet.begin() + 24);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

// An ICMPv6 error quoting as much of our request as fits (all of it, here).
Bytes Error6(uint8_t type, uint8_t code, const Address6& destination, uint8_t quotedType,
             uint16_t id, uint16_t seq, uint8_t next = 58) {
    // The protocol defaults to 58, ICMPv6. Passing 17 changes just that header byte, so the bytes
    // behind it still look like our request and have to be refused because of the protocol.
    const Bytes quoted = Ipv6Header(Ip6("2001:db8::2"), destination, next,
                                    Icmp6(quotedType, 0, id, seq, DataBytes()));
    return Icmp6(type, code, 0, 0, quoted);
}

// Not the IPv4 table with other numbers: an administratively prohibited destination (1/1) gives
// protocol unreachable here, while IPv4's 3/13 gives host unreachable. Type 137, a redirect, maps
// to general failure although ClassifyIcmp6Packet treats it as unrelated.
TEST(Icmp6Status, EveryIcmp6ErrorMapsToTheStatusWindowsReports) {
    const ErrorRow rows[] = {
        {1, 0, kIpDestNetUnreachable},  {1, 1, kIpDestProtUnreachable},
        {1, 2, kIpDestHostUnreachable}, {1, 3, kIpDestHostUnreachable},
        {1, 4, kIpDestPortUnreachable}, {1, 5, kIpDestHostUnreachable},
        {1, 6, kIpDestHostUnreachable}, {1, 7, kIpDestHostUnreachable},
        {2, 0, kIpPacketTooBig},        {3, 0, kIpTtlExpiredTransit},
        {3, 1, kIpTtlExpiredReassem},   {4, 0, kIpParamProblem},
        {4, 2, kIpParamProblem},        {137, 0, kIpGeneralFailure},
    };
    for (const ErrorRow& row : rows) {
        EXPECT_EQ(StatusFromIcmp6Error(row.Type, row.Code), row.Status)
            << "ICMPv6 " << int{row.Type} << "/" << int{row.Code};
    }
}

TEST(Echo6Request, CarriesTypeIdentifierSequenceAndDataAndLeavesTheChecksumToTheKernel) {
    const Bytes request = BuildEcho6Request(Current6());
    // Icmp6 leaves bytes 2 and 3 at zero, so equality also proves that the builder writes no
    // checksum.
    EXPECT_EQ(request, Icmp6(128, 0, htons(0x1234), htons(7), DataBytes()));
    EXPECT_EQ(request.size(), 8 + kData.size());
}

// The source is the pinged host for replies and the router for errors, so the rows also show that
// an error is not refused for coming from another address.
TEST(Icmp6Packet, OnlyTheCurrentAttemptsReplyOrErrorCounts) {
    const Address6 host = Ip6("2001:db8:1::2");
    const Address6 router = Ip6("2001:db8::1");
    const uint16_t id = htons(0x1234), seq = htons(7);
    struct Row {
        const char* What;
        Bytes Packet;
        Address6 Source;
        PacketVerdict::Kind Kind;
        int32_t Status;
    };
    const Bytes good = Icmp6(129, 0, id, seq, DataBytes());
    // Cut to 50 bytes in a later row, it ends 2 bytes into the quoted request, after 8 bytes of
    // error header and 40 of IPv6 header, so identifier and sequence are missing.
    const Bytes unreachable = Error6(1, 3, host, 128, id, seq);
    // The longer data is 23 bytes and starts with the right 22, so comparing a prefix would accept
    // it. The reply cut to 6 bytes still has its identifier but lacks the sequence. Type 0 answers
    // an echo in IPv4 and must not pass for 129.
    const Row rows[] = {
        {"the reply", good, host, PacketVerdict::Kind::Reply, 0},
        {"another identifier", Icmp6(129, 0, htons(0x4321), seq, DataBytes()), host,
         PacketVerdict::Kind::Unrelated, 0},
        {"an earlier sequence", Icmp6(129, 0, id, htons(6), DataBytes()), host,
         PacketVerdict::Kind::Unrelated, 0},
        {"another source", good, Ip6("2001:db8:1::3"), PacketVerdict::Kind::Unrelated, 0},
        {"the same address in IPv4-mapped form", good, Ip6("::ffff:10.203.1.2"),
         PacketVerdict::Kind::Unrelated, 0},
        {"other data", Icmp6(129, 0, id, seq, DataBytes("Konnichi-wa ~desu! ^_~")), host,
         PacketVerdict::Kind::Unrelated, 0},
        {"longer data", Icmp6(129, 0, id, seq, DataBytes(kData + "!")), host,
         PacketVerdict::Kind::Unrelated, 0},
        {"a cut header", Bytes(good.begin(), good.begin() + 6), host,
         PacketVerdict::Kind::Unrelated, 0},
        {"a request, not a reply", Icmp6(128, 0, id, seq, DataBytes()), host,
         PacketVerdict::Kind::Unrelated, 0},
        {"an IPv4 reply type", Icmp6(0, 0, id, seq, DataBytes()), host,
         PacketVerdict::Kind::Unrelated, 0},
        {"no route about it", Error6(1, 0, host, 128, id, seq), router, PacketVerdict::Kind::Error,
         kIpDestNetUnreachable},
        {"prohibited about it", Error6(1, 1, host, 128, id, seq), router,
         PacketVerdict::Kind::Error, kIpDestProtUnreachable},
        {"address unreachable about it", Error6(1, 3, host, 128, id, seq), router,
         PacketVerdict::Kind::Error, kIpDestHostUnreachable},
        {"packet too big about it", Error6(2, 0, host, 128, id, seq), router,
         PacketVerdict::Kind::Error, kIpPacketTooBig},
        {"hop limit exceeded about it", Error6(3, 0, host, 128, id, seq), router,
         PacketVerdict::Kind::Error, kIpTtlExpiredTransit},
        {"parameter problem about it", Error6(4, 0, host, 128, id, seq), router,
         PacketVerdict::Kind::Error, kIpParamProblem},
        {"an error about another destination", Error6(1, 3, Ip6("2001:db8:9::5"), 128, id, seq),
         router, PacketVerdict::Kind::Unrelated, 0},
        {"an error about an earlier attempt", Error6(1, 3, host, 128, id, htons(6)), router,
         PacketVerdict::Kind::Unrelated, 0},
        {"an error about another program's request", Error6(1, 3, host, 128, htons(0x4321), seq),
         router, PacketVerdict::Kind::Unrelated, 0},
        {"an error about a reply", Error6(1, 3, host, 129, id, seq), router,
         PacketVerdict::Kind::Unrelated, 0},
        {"an error about a UDP packet", Error6(1, 3, host, 128, id, seq, 17), router,
         PacketVerdict::Kind::Unrelated, 0},
        {"an error cut inside the quote", Bytes(unreachable.begin(), unreachable.begin() + 50),
         router, PacketVerdict::Kind::Unrelated, 0},
        {"a redirect", Error6(137, 0, host, 128, id, seq), router, PacketVerdict::Kind::Unrelated,
         0},
    };
    for (const Row& row : rows) {
        const PacketVerdict verdict = ClassifyIcmp6Packet(row.Packet, row.Source, Current6());
        EXPECT_EQ(verdict.What, row.Kind) << row.What;
        if (row.Kind == PacketVerdict::Kind::Error) {
            EXPECT_EQ(verdict.Status, row.Status) << row.What;
        }
    }
}

TEST(Icmp6Packet, QuotedRequestFromTheErrorQueueMustBeTheCurrentOne) {
    const uint16_t id = htons(0x1234);
    EXPECT_TRUE(QuotesEcho6Request(Icmp6(128, 0, id, htons(7), DataBytes()), Current6()));
    EXPECT_FALSE(QuotesEcho6Request(Icmp6(128, 0, id, htons(6), DataBytes()), Current6()));
    EXPECT_FALSE(QuotesEcho6Request(Icmp6(8, 0, id, htons(7), DataBytes()), Current6()));
    // The type and sequence are right here, so the identifier, 1 instead of 0x1234, has to make
    // the difference.
    EXPECT_FALSE(QuotesEcho6Request(Icmp6(128, 0, htons(1), htons(7), DataBytes()), Current6()));
    EXPECT_FALSE(QuotesEcho6Request(Bytes{128, 0, 0, 0}, Current6()));
}

const Bytes kNonce = {0x9c, 0x41, 0x07, 0xe2, 0x5d, 0xb8, 0x13, 0x6a,
                      0xf0, 0x2b, 0xc7, 0x88, 0x34, 0x5e, 0xa9, 0x71};

TEST(EchoNonce, RequestsCarryTheDataThenTheNonce) {
    ASSERT_EQ(kNonce.size(), kEchoNonceSize);
    EchoAttempt attempt = Current();
    attempt.Nonce = kNonce;
    const Bytes request = BuildEchoRequest(attempt);
    EXPECT_EQ(request, Icmp(kIcmpEchoRequest, 0, htons(0x1234), htons(7),
                            test::Concat(DataBytes(), kNonce)));
    EXPECT_EQ(InternetChecksum(request), 0);
    Echo6Attempt attempt6 = Current6();
    attempt6.Nonce = kNonce;
    EXPECT_EQ(BuildEcho6Request(attempt6), Icmp6(kIcmp6EchoRequest, 0, htons(0x1234), htons(7),
                                                 test::Concat(DataBytes(), kNonce)));
}

TEST(EchoNonce, OnlyAReplyEchoingTheDataAndTheWholeNonceCounts) {
    // Flips the lowest bit of one byte, so a comparison that skipped the first or the last nonce
    // byte would let a row through.
    const auto changed = [](size_t at) {
        Bytes nonce = kNonce;
        nonce[at] ^= 0x01;
        return nonce;
    };
    const Bytes other = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                         0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};
    struct Row {
        const char* What;
        Bytes Payload;
        PacketVerdict::Kind Kind;
    };
    // A matching payload is 22 + 16 = 38 bytes. The wrong lengths tried are 37, 23, 22 and 39; the
    // rows with a changed nonce, swapped order or other data keep 38, so content alone tells them
    // apart.
    const Row rows[] = {
        {"the data and the nonce", test::Concat(DataBytes(), kNonce), PacketVerdict::Kind::Reply},
        {"the first nonce byte changed", test::Concat(DataBytes(), changed(0)),
         PacketVerdict::Kind::Unrelated},
        {"the last nonce byte changed", test::Concat(DataBytes(), changed(kNonce.size() - 1)),
         PacketVerdict::Kind::Unrelated},
        {"another request's nonce", test::Concat(DataBytes(), other),
         PacketVerdict::Kind::Unrelated},
        {"the nonce cut by one byte",
         test::Concat(DataBytes(), Bytes(kNonce.begin(), kNonce.end() - 1)),
         PacketVerdict::Kind::Unrelated},
        {"the nonce cut to one byte",
         test::Concat(DataBytes(), Bytes(kNonce.begin(), kNonce.begin() + 1)),
         PacketVerdict::Kind::Unrelated},
        {"the data without the nonce", DataBytes(), PacketVerdict::Kind::Unrelated},
        {"a byte after the nonce", test::Concat(test::Concat(DataBytes(), kNonce), Bytes{0}),
         PacketVerdict::Kind::Unrelated},
        {"the nonce before the data", test::Concat(kNonce, DataBytes()),
         PacketVerdict::Kind::Unrelated},
        {"the nonce with other data", test::Concat(DataBytes("Konnichi-wa ~desu! ^_~"), kNonce),
         PacketVerdict::Kind::Unrelated},
    };
    const uint32_t host = Ip("10.203.1.2");
    const Address6 host6 = Ip6("2001:db8:1::2");
    const uint16_t id = htons(0x1234), seq = htons(7);
    EchoAttempt attempt = Current();
    attempt.Nonce = kNonce;
    Echo6Attempt attempt6 = Current6();
    attempt6.Nonce = kNonce;
    // One payload goes through all three classifiers, which must agree. The checksums are computed
    // for the altered payload, so a refusal comes from the content and not from a bad checksum.
    for (const Row& row : rows) {
        EXPECT_EQ(
            ClassifyEchoReply(Icmp(kIcmpEchoReply, 0, id, seq, row.Payload), host, attempt).What,
            row.Kind)
            << "datagram, " << row.What;
        EXPECT_EQ(ClassifyRawPacket(Reply(host, id, seq, row.Payload), attempt).What, row.Kind)
            << "raw, " << row.What;
        EXPECT_EQ(
            ClassifyIcmp6Packet(Icmp6(kIcmp6EchoReply, 0, id, seq, row.Payload), host6, attempt6)
                .What,
            row.Kind)
            << "ICMPv6, " << row.What;
    }
}

TEST(EchoNonce, ErrorsQuotingOnlyTheRequestsHeaderStillCount) {
    // An IPv4 router need quote no more than the first 8 bytes of ICMP: the nonce is not
    // among them, so errors are matched on the header alone.
    const uint32_t host = Ip("10.203.1.2");
    const uint16_t id = htons(0x1234), seq = htons(7);
    EchoAttempt attempt = Current();
    attempt.Nonce = kNonce;
    const PacketVerdict verdict = ClassifyRawPacket(
        ErrorPacket(3, 1, QuotedRequest(host, kIcmpEchoRequest, id, seq)), attempt);
    EXPECT_EQ(verdict.What, PacketVerdict::Kind::Error);
    EXPECT_EQ(verdict.Status, kIpDestHostUnreachable);
    // An empty body leaves exactly the 8 header bytes, and that is enough even though the attempt
    // has data and a nonce.
    EXPECT_TRUE(QuotesEchoRequest(Icmp(kIcmpEchoRequest, 0, id, seq, {}), attempt));
}

}  // namespace
}  // namespace tw::posix
