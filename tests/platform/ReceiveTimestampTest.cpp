// Every kind of ICMP socket has the kernel stamp what it receives: the round trip is
// measured from that stamp, not from when the event loop got round to reading, and a
// reply stamped before its request was sent is refused by it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "ping/CPing.h"
#include "platform/posix/IcmpEndpoint.h"
#include "platform/posix/IcmpSocket.h"
#include "platform/posix/RawIcmpSocket.h"
#include "support/Probe.h"

namespace tw::test {
namespace {

using posix::IcmpFamily;
using posix::IcmpSocketKind;

// In a child in a network namespace of its own whose ping range admits root or nobody:
// 0 when the endpoint opened is of `kind` and stamps its packets. The raw socket is the
// echo helper's, opened as the helper opens it.
int CheckInChild(IcmpFamily family, IcmpSocketKind kind) {
    if (unshare(CLONE_NEWNET) != 0) {
        return 10;
    }
    std::ofstream("/proc/sys/net/ipv4/ping_group_range")
        << (kind == IcmpSocketKind::Raw ? "1 0" : "0 2147483647");
    const std::unique_ptr<posix::EchoEndpoint> endpoint = kind == IcmpSocketKind::Raw
                                                              ? posix::OpenRawIcmpEndpoint(family)
                                                              : posix::OpenIcmpEndpoint(family);
    if (!endpoint) {
        return 11;
    }
    if (endpoint->Kind() != kind) {
        return 12;
    }
    int on = 0;
    socklen_t size = sizeof on;
    if (getsockopt(endpoint->Fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, &size) != 0) {
        return 13;
    }
    return on ? 0 : 14;
}

TEST(ReceiveTimestamps, EveryKindOfIcmpSocketHasTheKernelStampWhatItReceives) {
    TW_REQUIRE_ROOT();
    for (const IcmpFamily family : {IcmpFamily::V4, IcmpFamily::V6}) {
        for (const IcmpSocketKind kind : {IcmpSocketKind::Raw, IcmpSocketKind::Datagram}) {
            const std::string name = std::string(family == IcmpFamily::V4 ? "IPv4 " : "IPv6 ") +
                                     (kind == IcmpSocketKind::Raw ? "raw" : "datagram");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                _exit(CheckInChild(family, kind));
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << name;
            // 11: none opened, 12: the other kind, 14: no stamps.
            EXPECT_EQ(WEXITSTATUS(status), 0) << name;
        }
    }
}

// Read 300 ms after loopback answered: the round trip stays the answer's, not the wait's.
TEST(ReceiveTimestamps, AReplyReadLateStillGivesTheRoundTripTheKernelStamped) {
    auto endpoint = posix::OpenIcmpEndpoint(IcmpFamily::V4);
    if (!endpoint) {
        GTEST_SKIP() << "no ICMP socket for this user";
    }
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(kEchoRequestData),
                                        kEchoRequestSize);
    ASSERT_FALSE(endpoint->Begin(htonl(INADDR_LOOPBACK), data, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::optional<EchoReply> reply;
    for (int turn = 0; turn < 50 && !reply; ++turn) {
        pollfd ready{endpoint->Fd(), POLLIN, 0};
        ASSERT_GE(::poll(&ready, 1, 100), 0);
        reply = endpoint->Collect((ready.revents & POLLERR) != 0);
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, kIpSuccess);
    EXPECT_LT(reply->RoundTripTime, 100) << "measured from the read, not from the stamp";
}

}  // namespace
}  // namespace tw::test
