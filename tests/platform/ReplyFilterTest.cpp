// The raw sockets' kernel filters, on loopback (127.0.0.1 and ::1): crafted replies and
// errors go out through a second raw socket, and only those about our own requests may
// arrive. Needs root.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/IcmpPacket.h"
#include "platform/posix/IcmpReplyFilter.h"
#include "platform/posix/UniqueFd.h"
#include "support/IcmpBytes.h"

namespace tw::posix {
namespace {

using test::Bytes;
using test::Concat;
using test::Icmp;

// What differs between the families: the message types and the quoted IP header.
struct Family {
    const char* Name;
    int Domain, Protocol;
    uint8_t EchoReply, Echo, Unreachable, TimeExceeded;
    bool (*Attach)(int fd, uint16_t identifier);
    // The start of a quoted IP header, with `extra` words of options or extension headers
    // (IPv6: announced by the next-header field, which then is not ICMPv6) and `protocol`.
    Bytes (*QuotedHeader)(uint8_t extra, uint8_t protocol);
    // Where a received packet's ICMP header starts.
    size_t (*HeaderLength)(const uint8_t* packet);
};

Bytes QuotedHeader4(uint8_t extra, uint8_t protocol) {
    const uint8_t words = static_cast<uint8_t>(5 + extra);
    Bytes header(static_cast<size_t>(words) * 4);
    header[0] = static_cast<uint8_t>(0x40 | words);
    header[9] = protocol;
    return header;
}

Bytes QuotedHeader6(uint8_t extra, uint8_t protocol) {
    Bytes header(40 + static_cast<size_t>(extra) * 8);
    header[0] = 0x60;
    header[6] = extra == 0 ? protocol : 0;  // 0: a hop-by-hop options header follows
    if (extra != 0) {
        header[40] = protocol;
        header[41] = static_cast<uint8_t>(extra - 1);
    }
    return header;
}

const Family kFamilies[] = {
    {"IPv4", AF_INET, IPPROTO_ICMP, 0, 8, 3, 11, AttachReplyFilter, QuotedHeader4,
     [](const uint8_t* packet) { return static_cast<size_t>(packet[0] & 0x0F) * 4; }},
    {"IPv6", AF_INET6, IPPROTO_ICMPV6, 129, 128, 1, 3, AttachReplyFilter6, QuotedHeader6,
     [](const uint8_t*) { return size_t{0}; }},
};

enum class Message { EchoReply, Unreachable, TimeExceeded };
enum class Quote { EchoRequest, EchoReply, UdpDatagram };

struct Case {
    const char* Name;
    bool Kept;
    Message Sent;
    Quote Quoted;  // for an error
    bool Ours;     // our identifier, or another program's
};

const Case kCases[] = {
    {"echo reply with our identifier", true, Message::EchoReply, Quote::EchoRequest, true},
    {"echo reply with another identifier", false, Message::EchoReply, Quote::EchoRequest, false},
    {"unreachable quoting our request", true, Message::Unreachable, Quote::EchoRequest, true},
    {"time exceeded quoting our request", true, Message::TimeExceeded, Quote::EchoRequest, true},
    {"unreachable quoting another program's request", false, Message::Unreachable,
     Quote::EchoRequest, false},
    {"unreachable quoting a reply with our identifier", false, Message::Unreachable,
     Quote::EchoReply, true},
    {"unreachable quoting a UDP datagram", false, Message::Unreachable, Quote::UdpDatagram, true},
};

uint8_t Protocol(const Family& f) {
    return static_cast<uint8_t>(f.Protocol);
}

// The packet of a case; the marker goes where it survives to the receiver.
Bytes Build(const Family& f, const Case& c, uint16_t ours, uint16_t theirs, const Bytes& marker) {
    const uint16_t id = c.Ours ? ours : theirs;
    if (c.Sent == Message::EchoReply) {
        return Icmp(f.EchoReply, 0, id, 1, marker);
    }
    const Bytes quoted = Concat(
        f.QuotedHeader(0, c.Quoted == Quote::UdpDatagram ? uint8_t{IPPROTO_UDP} : Protocol(f)),
        Icmp(c.Quoted == Quote::EchoReply ? f.EchoReply : f.Echo, 0, id, 1, marker));
    return c.Sent == Message::Unreachable ? Icmp(f.Unreachable, 1, 0, 0, quoted)
                                          : Icmp(f.TimeExceeded, 0, 0, 0, quoted);
}

// Each packet carries a marker of its own, after the part the filter reads, so that
// loopback traffic of other programs is told apart; truncation is its own case below.
Bytes Marker(uint32_t run, uint8_t index) {
    Bytes marker(8);
    std::memcpy(marker.data(), "twrf", 4);
    std::memcpy(marker.data() + 4, &run, 3);
    marker[7] = index;
    return marker;
}

class ReplyFilter : public testing::TestWithParam<Family> {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root for raw sockets";
        }
        const Family& f = GetParam();
        receiver_ = UniqueFd(::socket(f.Domain, SOCK_RAW | SOCK_CLOEXEC, f.Protocol));
        sender_ = UniqueFd(::socket(f.Domain, SOCK_RAW | SOCK_CLOEXEC, f.Protocol));
        ASSERT_TRUE(receiver_ && sender_);
        std::random_device random;
        run_ = random() & 0xFFFFFF;
        ours_ = static_cast<uint16_t>(random());
        theirs_ = static_cast<uint16_t>(ours_ + 1 + random() % 0xFFFE);
        ASSERT_TRUE(f.Attach(receiver_.Get(), ours_));
    }

    // To loopback; the kernel fills in an ICMPv6 checksum itself.
    void Send(const Bytes& packet) {
        sockaddr_storage to{};
        socklen_t length = sizeof(sockaddr_in);
        if (GetParam().Domain == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        ASSERT_EQ(::sendto(sender_.Get(), packet.data(), packet.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), length),
                  static_cast<ssize_t>(packet.size()));
    }

    // The markers of this run that reached the receiver, until the closing one arrives.
    std::set<int> Received(uint8_t closing) {
        std::set<int> seen;
        uint8_t buffer[2048];
        const Bytes prefix = Marker(run_, 0);
        while (!seen.count(closing)) {
            pollfd ready{receiver_.Get(), POLLIN, 0};
            if (::poll(&ready, 1, 5000) != 1) {
                ADD_FAILURE() << "the closing reply never arrived";
                break;
            }
            const ssize_t n = ::recv(receiver_.Get(), buffer, sizeof buffer, 0);
            const std::string packet(reinterpret_cast<char*>(buffer), n > 0 ? n : 0);
            const size_t at = packet.find(std::string(prefix.begin(), prefix.begin() + 7));
            if (at != std::string::npos && at + 7 < packet.size()) {
                seen.insert(static_cast<uint8_t>(packet[at + 7]));
            }
        }
        return seen;
    }

    UniqueFd receiver_, sender_;
    uint32_t run_ = 0;
    uint16_t ours_ = 0, theirs_ = 0;
};

TEST_P(ReplyFilter, OnlyRepliesAndErrorsAboutOurOwnRequestsReachTheSocket) {
    const Family& f = GetParam();
    std::set<int> expected;
    for (uint8_t i = 0; i < std::size(kCases); ++i) {
        Send(Build(f, kCases[i], ours_, theirs_, Marker(run_, i + 1)));
        if (kCases[i].Kept) {
            expected.insert(i + 1);
        }
    }
    // Sent last, through the same path: once it is in, everything before it has been
    // filtered.
    const uint8_t closing = 200;
    Send(Build(f, kCases[0], ours_, theirs_, Marker(run_, closing)));
    expected.insert(closing);
    const std::set<int> seen = Received(closing);
    for (uint8_t i = 0; i < std::size(kCases); ++i) {
        EXPECT_EQ(seen.count(i + 1) == 1, kCases[i].Kept) << kCases[i].Name;
    }
    EXPECT_EQ(seen, expected);
}

TEST_P(ReplyFilter, ErrorsTheFilterCannotReadToTheEndAreDroppedAndIpv4OptionsAreRead) {
    const Family& f = GetParam();
    // The quoted request ends inside its ICMP header, before the identifier.
    Send(Icmp(f.Unreachable, 1, 0, 0,
              Concat(f.QuotedHeader(0, Protocol(f)), Bytes{f.Echo, 0, 0, 0})));
    // Our request behind two words of IPv4 options, or behind an IPv6 extension header
    // (which no request of ours carries).
    Send(Icmp(f.TimeExceeded, 0, 0, 0,
              Concat(f.QuotedHeader(2, Protocol(f)), Icmp(f.Echo, 0, ours_, 1, Bytes(8)))));
    const int behindOptions = f.Domain == AF_INET ? 1 : 0;
    const uint8_t closing = 201;
    Send(Build(f, kCases[0], ours_, theirs_, Marker(run_, closing)));
    // Only the closing reply carries this run's marker, so count every packet instead.
    uint8_t buffer[2048];
    int arrived = 0;
    bool closed = false;
    while (!closed) {
        pollfd ready{receiver_.Get(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 5000), 1) << "the closing reply never arrived";
        const ssize_t n = ::recv(receiver_.Get(), buffer, sizeof buffer, 0);
        ASSERT_GE(n, 8);
        const size_t header = f.HeaderLength(buffer);
        closed = static_cast<size_t>(n) > header + 8 && buffer[header] == f.EchoReply;
        if (!closed) {
            ++arrived;
        }
    }
    // IPv4 options do not hide a quoted request from the filter; IPv6 extension headers
    // do, and such an error cannot be about a request of ours.
    EXPECT_EQ(arrived, behindOptions);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, ReplyFilter, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& family) {
                             return std::string(family.param.Name);
                         });

}  // namespace
}  // namespace tw::posix
