// The ICMP port in the test's own process, to loopback only: no namespace needed, but an
// ICMP socket is (root, or a user inside net.ipv4.ping_group_range).

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ping/CPing.h"
#include "platform/posix/IcmpSocket.h"

namespace tw::posix {
namespace {

const std::span<const uint8_t> kData(reinterpret_cast<const uint8_t*>(kEchoRequestData),
                                     kEchoRequestSize);

class LoopbackEcho : public testing::Test {
protected:
    void SetUp() override {
        handle_ = PosixIcmpService().IcmpCreateFile();
        if (!handle_) {
            GTEST_SKIP() << "no ICMP socket for this user: not root and outside "
                            "net.ipv4.ping_group_range";
        }
    }
    std::unique_ptr<IIcmpHandle> handle_;
};

TEST_F(LoopbackEcho, LoopbackAnswersFromAnyThread) {
    std::vector<EchoReply> replies;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            replies.push_back(handle_->SendEcho(htonl(INADDR_LOOPBACK), kData, 2000));
        }
    });
    worker.join();
    replies.push_back(handle_->SendEcho(htonl(INADDR_LOOPBACK), kData, 2000));
    for (const EchoReply& reply : replies) {
        EXPECT_EQ(reply.Status, kIpSuccess);
        EXPECT_GT(reply.RoundTripNanos, 0);
        EXPECT_EQ(reply.RoundTripTime, reply.RoundTripNanos / 1000000);
    }
}

TEST_F(LoopbackEcho, UnspecifiedAddressIsRefusedWithoutWaiting) {
    const auto start = std::chrono::steady_clock::now();
    const EchoReply reply = handle_->SendEcho(0, kData, 60000);
    EXPECT_EQ(reply.Status, kIpBadDestination);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The handle is still good afterwards.
    EXPECT_EQ(handle_->SendEcho(htonl(INADDR_LOOPBACK), kData, 2000).Status, kIpSuccess);
}

}  // namespace
}  // namespace tw::posix
