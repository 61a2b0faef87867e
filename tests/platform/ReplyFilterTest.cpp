// The raw socket's kernel filter, on loopback: crafted replies and errors go out through a
// second raw socket, and only those about our own requests may arrive. Needs root.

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

namespace tw::posix {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kEchoReply = 0, kUnreachable = 3, kEcho = 8, kTimeExceeded = 11;

// The start of a quoted IPv4 header: version, length in words, and the protocol.
Bytes QuotedHeader(uint8_t words, uint8_t protocol) {
    Bytes header(static_cast<size_t>(words) * 4);
    header[0] = static_cast<uint8_t>(0x40 | words);
    header[9] = protocol;
    return header;
}

Bytes Icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, const Bytes& body) {
    Bytes packet{type, code, 0, 0};
    packet.resize(8);
    std::memcpy(packet.data() + 4, &id, 2);
    std::memcpy(packet.data() + 6, &seq, 2);
    packet.insert(packet.end(), body.begin(), body.end());
    const uint16_t sum = InternetChecksum(packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum & 0xFF);
    return packet;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* Name;
    bool Kept;
    // Builds the packet for our identifier `ours` and another program's `theirs`; the
    // marker goes where it survives to the receiver.
    Bytes (*Build)(uint16_t ours, uint16_t theirs, const Bytes& marker);
};

const Case kCases[] = {
    {"echo reply with our identifier", true,
     [](uint16_t ours, uint16_t, const Bytes& m) { return Icmp(kEchoReply, 0, ours, 1, m); }},
    {"echo reply with another identifier", false,
     [](uint16_t, uint16_t theirs, const Bytes& m) { return Icmp(kEchoReply, 0, theirs, 1, m); }},
    {"unreachable quoting our request", true,
     [](uint16_t ours, uint16_t, const Bytes& m) {
         return Icmp(kUnreachable, 1, 0, 0,
                     Concat(QuotedHeader(5, IPPROTO_ICMP), Icmp(kEcho, 0, ours, 1, m)));
     }},
    {"time exceeded quoting our request behind IP options", true,
     [](uint16_t ours, uint16_t, const Bytes& m) {
         return Icmp(kTimeExceeded, 0, 0, 0,
                     Concat(QuotedHeader(7, IPPROTO_ICMP), Icmp(kEcho, 0, ours, 1, m)));
     }},
    {"unreachable quoting another program's request", false,
     [](uint16_t, uint16_t theirs, const Bytes& m) {
         return Icmp(kUnreachable, 1, 0, 0,
                     Concat(QuotedHeader(5, IPPROTO_ICMP), Icmp(kEcho, 0, theirs, 1, m)));
     }},
    {"unreachable quoting a reply with our identifier", false,
     [](uint16_t ours, uint16_t, const Bytes& m) {
         return Icmp(kUnreachable, 1, 0, 0,
                     Concat(QuotedHeader(5, IPPROTO_ICMP), Icmp(kEchoReply, 0, ours, 1, m)));
     }},
    {"unreachable quoting a UDP datagram", false,
     [](uint16_t ours, uint16_t, const Bytes& m) {
         return Icmp(kUnreachable, 3, 0, 0,
                     Concat(QuotedHeader(5, IPPROTO_UDP), Icmp(kEcho, 0, ours, 1, m)));
     }},
};

// Each packet carries a marker of its own, after the part the filter reads, so that
// loopback traffic of other programs is told apart; truncation is its own case below.
Bytes Marker(uint32_t run, uint8_t index) {
    Bytes marker(8);
    std::memcpy(marker.data(), "twrf", 4);
    std::memcpy(marker.data() + 4, &run, 3);
    marker[7] = index;
    return marker;
}

class ReplyFilter : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root for raw sockets";
        }
        receiver_ = UniqueFd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
        sender_ = UniqueFd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
        ASSERT_TRUE(receiver_ && sender_);
        std::random_device random;
        run_ = random() & 0xFFFFFF;
        ours_ = static_cast<uint16_t>(random());
        theirs_ = static_cast<uint16_t>(ours_ + 1 + random() % 0xFFFE);
        ASSERT_TRUE(AttachReplyFilter(receiver_.Get(), ours_));
    }

    void Send(const Bytes& packet) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::sendto(sender_.Get(), packet.data(), packet.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to),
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

TEST_F(ReplyFilter, OnlyRepliesAndErrorsAboutOurOwnRequestsReachTheSocket) {
    std::set<int> expected;
    for (uint8_t i = 0; i < std::size(kCases); ++i) {
        Send(kCases[i].Build(ours_, theirs_, Marker(run_, i + 1)));
        if (kCases[i].Kept) {
            expected.insert(i + 1);
        }
    }
    // Sent last, through the same path: once it is in, everything before it has been
    // filtered.
    const uint8_t closing = 200;
    Send(kCases[0].Build(ours_, theirs_, Marker(run_, closing)));
    expected.insert(closing);
    const std::set<int> seen = Received(closing);
    for (uint8_t i = 0; i < std::size(kCases); ++i) {
        EXPECT_EQ(seen.count(i + 1) == 1, kCases[i].Kept) << kCases[i].Name;
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(ReplyFilter, ErrorCutOffBeforeTheQuotedIdentifierIsDropped) {
    // The quoted request ends inside its ICMP header, before the identifier.
    Bytes cut =
        Icmp(kUnreachable, 1, 0, 0, Concat(QuotedHeader(5, IPPROTO_ICMP), Bytes{kEcho, 0, 0, 0}));
    Send(cut);
    const uint8_t closing = 201;
    Send(kCases[0].Build(ours_, theirs_, Marker(run_, closing)));
    // Only the closing reply carries this run's marker, so count every packet instead.
    uint8_t buffer[2048];
    int arrived = 0;
    bool closed = false;
    while (!closed) {
        pollfd ready{receiver_.Get(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 5000), 1) << "the closing reply never arrived";
        const ssize_t n = ::recv(receiver_.Get(), buffer, sizeof buffer, 0);
        ASSERT_GT(n, 20);
        const size_t header = static_cast<size_t>(buffer[0] & 0x0F) * 4;
        closed = static_cast<size_t>(n) > header + 8 && buffer[header] == kEchoReply;
        if (!closed && buffer[header] == kUnreachable) {
            ++arrived;
        }
    }
    EXPECT_EQ(arrived, 0);
}

}  // namespace
}  // namespace tw::posix
