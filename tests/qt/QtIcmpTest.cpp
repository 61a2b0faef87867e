// The ICMP handle on the Qt event loop, in a network namespace of the test process's own
// (root; skipped otherwise): loopback answers, a loopback told to stay silent, a route
// that refuses the send, a handle that ends while its attempt waits, and replies forged
// from an earlier request; over ICMP and ICMPv6.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ping/CPing.h"
#include "platform/posix/DeadlineTimer.h"
#include "platform/posix/IcmpPacket.h"
#include "platform/posix/UniqueFd.h"
#include "platform/qt/QtIcmpHandle.h"

namespace tw::qt {
namespace {

// Gives each test an asynchronous handle inside a fresh network namespace, so routes, sysctls and
// firewall rules set by a test stay away from the host's network.
class QtIcmpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so these live as long as the static
        // application.
        static int argc = 1;
        static char name[] = "tw_qt_icmp_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root for a network namespace of its own";
        }
        // Each test runs in a process of its own: the namespace ends with it.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        ASSERT_EQ(std::system("ip link set lo up"), 0);
        // A socket belongs to the namespace in which it was created, so the handle is made only
        // after unshare.
        handle_ = QtIcmpService().IcmpCreateFile();
        ASSERT_NE(handle_, nullptr);
        ASSERT_TRUE(handle_->Asynchronous());
    }

    // The settings under /proc/sys/net that the tests write are kept per network namespace, so
    // they change only this process's loopback.
    static void Sysctl(const std::string& path, const std::string& value) {
        std::ofstream(path) << value;
    }

    // Starts an attempt to an IPv4 or IPv6 address.
    void Start(const char* address, uint32_t timeoutMs,
               std::function<void(const EchoReply&)> done) {
        Ipv6Address address6;
        if (inet_pton(AF_INET6, address, address6.Bytes.data()) == 1) {
            handle_->StartEcho6(address6, EchoRequestData(), timeoutMs, std::move(done));
        } else {
            handle_->StartEcho(inet_addr(address), EchoRequestData(), timeoutMs, std::move(done));
        }
    }

    // Starts one attempt and runs the event loop until it completes or `ms` pass.
    std::optional<EchoReply> Echo(const char* address, uint32_t timeoutMs, int ms = 5000) {
        std::optional<EchoReply> reply;
        // True only until Start returns. The callback copies it, so calledInside tells whether the
        // completion ran synchronously, before the caller had control back.
        bool insideStart = true;
        bool calledInside = false;
        Start(address, timeoutMs, [&](const EchoReply& r) {
            calledInside = insideStart;
            reply = r;
        });
        insideStart = false;
        QElapsedTimer clock;
        clock.start();
        while (!reply && clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_FALSE(calledInside) << "the completion ran inside StartEcho";
        return reply;
    }

    std::unique_ptr<IIcmpHandle> handle_;
};

TEST_F(QtIcmpTest, AttemptCompletesWithTheAnswerOnTheEventLoop) {
    // All three attempts share one handle, so a completed attempt must leave it ready for the
    // next.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto reply = Echo("127.0.0.1", 2000);
        ASSERT_TRUE(reply) << attempt;
        EXPECT_EQ(reply->Status, kIpSuccess);
        EXPECT_GT(reply->RoundTripNanos, 0);
    }
}

TEST_F(QtIcmpTest, Ipv6AttemptsCompleteOnTheEventLoopBesideIpv4Ones) {
    // The order changes family in both directions and repeats ::1, so state left by one family
    // would show in the attempt after it.
    for (const char* address : {"::1", "127.0.0.1", "::1", "::1", "127.0.0.1"}) {
        const auto reply = Echo(address, 2000);
        ASSERT_TRUE(reply) << address;
        EXPECT_EQ(reply->Status, kIpSuccess) << address;
        EXPECT_GT(reply->RoundTripNanos, 0);
    }
}

TEST_F(QtIcmpTest, Ipv6AttemptTimesOutAtItsDeadlineAndARefusedSendFailsAtOnce) {
    Sysctl("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1");
    const int64_t start = posix::MonotonicNanos();
    const auto silent = Echo("::1", 200);
    const int64_t elapsed = posix::MonotonicNanos() - start;
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->Status, kIpReqTimedOut);
    // The attempt must last its full 200 ms, with 500 ms allowed on top for a slow wake-up.
    EXPECT_GE(elapsed, 200'000'000);
    EXPECT_LT(elapsed, 700'000'000);
    // A prohibit route makes the kernel refuse the send itself, so the error is there at once and
    // no deadline is involved.
    ASSERT_EQ(std::system("ip -6 route add prohibit 2001:db8:30::/48"), 0);
    const auto refused = Echo("2001:db8:30::5", 2000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, kIpDestHostUnreachable);  // EACCES, as for IPv4
    // The IPv4 socket beside it still answers.
    const auto answered = Echo("127.0.0.1", 2000);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->Status, kIpSuccess);
}

TEST_F(QtIcmpTest, ReplyToADroppedIpv4AttemptDoesNotCompleteTheIpv6AttemptAfterIt) {
    // Only IPv6 is silenced: the IPv4 attempt below still gets its answer, which arrives while the
    // IPv6 attempt waits.
    Sysctl("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1");
    bool firstCalled = false;
    Start("127.0.0.1", 2000, [&](const EchoReply&) { firstCalled = true; });
    const int64_t start = posix::MonotonicNanos();
    // Starting this attempt drops the IPv4 one still pending on the same handle.
    const auto reply = Echo("::1", 300);
    const int64_t elapsed = posix::MonotonicNanos() - start;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, kIpReqTimedOut);
    // Waiting the full 300 ms shows that the stray IPv4 reply did not end the attempt early;
    // firstCalled shows that it did not revive the dropped one either.
    EXPECT_GE(elapsed, 300'000'000);
    EXPECT_FALSE(firstCalled);
}

TEST_F(QtIcmpTest, AttemptTimesOutAtItsDeadline) {
    Sysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
    // One very short and one longer deadline: for 5 ms the accepted range is 5,000,000 to
    // 505,000,000 ns.
    for (uint32_t timeout : {5u, 200u}) {
        const int64_t start = posix::MonotonicNanos();
        const auto reply = Echo("127.0.0.1", timeout);
        const int64_t elapsed = posix::MonotonicNanos() - start;
        ASSERT_TRUE(reply) << timeout;
        EXPECT_EQ(reply->Status, kIpReqTimedOut);
        EXPECT_GE(elapsed, int64_t{timeout} * 1000000);
        // Generous: a loaded machine may be slow to wake us; the figure is in bench/.
        EXPECT_LT(elapsed, int64_t{timeout} * 1000000 + 500'000'000);
    }
}

TEST_F(QtIcmpTest, AttemptGetsTheErrorOfARefusedSendAndTheNextOneWorks) {
    ASSERT_EQ(std::system("ip route add unreachable 10.203.30.0/24"), 0);
    const auto refused = Echo("10.203.30.5", 2000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, kIpDestHostUnreachable);
    // Uses the same handle, so the refused send must not leave an attempt pending.
    const auto answered = Echo("127.0.0.1", 2000);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->Status, kIpSuccess);
}

TEST_F(QtIcmpTest, HandleThatEndsWhileItsAttemptWaitsNeverCallsBack) {
    Sysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
    bool called = false;
    handle_->StartEcho(inet_addr("127.0.0.1"), EchoRequestData(), 100,
                       [&](const EchoReply&) { called = true; });
    // Destroyed with the attempt pending and the loop not yet run, so its timer and socket must go
    // with it.
    handle_.reset();
    QElapsedTimer clock;
    clock.start();
    // Runs 400 ms, well past the 100 ms deadline, so a timer left behind would have had time to
    // fire.
    while (clock.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_FALSE(called);
}

TEST_F(QtIcmpTest, CancelledAttemptEndsAsTimedOutSoon) {
    Sysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
    std::optional<EchoReply> reply;
    handle_->StartEcho(inet_addr("127.0.0.1"), EchoRequestData(), 60000,
                       [&](const EchoReply& r) { reply = r; });
    // The deadline is 60 s and the loop below gives up after 5 s, so only the cancel can complete
    // the attempt in time.
    handle_->CancelWait();
    QElapsedTimer clock;
    clock.start();
    while (!reply && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, kIpReqTimedOut);
    EXPECT_LT(clock.elapsed(), 5000);
}

// On the event loop beside the handle: keeps the first echo request it sees on loopback,
// and answers each later one with that request's identifier and data.
class Spoofer {
public:
    explicit Spoofer(bool v6)
        : v6_(v6),
          socket_(::socket(v6 ? AF_INET6 : AF_INET, SOCK_RAW | SOCK_CLOEXEC,
                           v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP})) {
        // The ICMPv6 filter lets only echo requests through, so the forged replies never wake the
        // IPv6 socket. For IPv4 the type check in Read does that work.
        if (socket_ && v6) {
            icmp6_filter requests{};
            ICMP6_FILTER_SETBLOCKALL(&requests);
            ICMP6_FILTER_SETPASS(ICMP6_ECHO_REQUEST, &requests);
            ::setsockopt(socket_.Get(), IPPROTO_ICMPV6, ICMP6_FILTER, &requests, sizeof requests);
        }
        if (socket_) {
            notifier_ = std::make_unique<QSocketNotifier>(socket_.Get(), QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
        }
    }

    bool Valid() const { return static_cast<bool>(socket_); }
    int Forged() const { return forged_; }

private:
    // Handles one packet per activation; the notifier fires again while more are queued.
    void Read() {
        std::array<uint8_t, 2048> buffer{};
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = ::recvfrom(socket_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        // An IPv4 raw socket gives the IP header too (and sees the replies it sends).
        const size_t header = v6_ || n < 1 ? 0 : static_cast<size_t>(buffer[0] & 0x0F) * 4;
        if (n < static_cast<ssize_t>(header + posix::kIcmpHeaderSize) ||
            buffer[header] != (v6_ ? posix::kIcmp6EchoRequest : posix::kIcmpEchoRequest)) {
            return;
        }
        const std::span<const uint8_t> icmp(buffer.data() + header,
                                            static_cast<size_t>(n) - header);
        uint16_t sequence = 0;
        // Bytes 6 and 7 of an echo header hold the sequence. They are copied as they lie and
        // written back the same way, so no byte order conversion is needed.
        std::memcpy(&sequence, icmp.data() + 6, sizeof sequence);
        if (first_.empty()) {
            // The first request is kept whole and left unanswered; it is the template for all
            // later replies.
            first_.assign(icmp.begin(), icmp.end());
            return;
        }
        // The first request turned into a reply, with the sequence of this one.
        std::vector<uint8_t> reply = first_;
        reply[0] = v6_ ? posix::kIcmp6EchoReply : posix::kIcmpEchoReply;
        std::memcpy(reply.data() + 6, &sequence, sizeof sequence);
        // The checksum is computed with its own field at zero. For IPv6 it can stay zero, as the
        // kernel fills it in on a raw ICMPv6 socket.
        reply[2] = reply[3] = 0;
        if (!v6_) {
            const uint16_t sum = posix::InternetChecksum(reply);
            // High byte first, as on the wire: a sum of 0x1234 is stored as 0x12, 0x34.
            reply[2] = static_cast<uint8_t>(sum >> 8);
            reply[3] = static_cast<uint8_t>(sum & 0xFF);
        }
        if (::sendto(socket_.Get(), reply.data(), reply.size(), 0,
                     reinterpret_cast<const sockaddr*>(&from), fromSize) > 0) {
            ++forged_;
        }
    }

    bool v6_;
    // Declared before notifier_, so it is closed after the notifier is gone and no closed
    // descriptor is ever watched.
    posix::UniqueFd socket_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<uint8_t> first_;
    int forged_ = 0;
};

TEST_F(QtIcmpTest, RepliesForgedFromTheFirstRequestCompleteNoLaterAttempt) {
    // The kernel must stay silent, or its genuine replies would complete the attempts.
    Sysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
    Sysctl("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1");
    constexpr int kAttempts = 5;
    for (const char* address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        // Made before the first attempt, so that it sees that attempt's request and keeps it.
        Spoofer spoofer(std::string(address) == "::1");
        ASSERT_TRUE(spoofer.Valid());
        for (int i = 0; i < kAttempts; ++i) {
            const auto reply = Echo(address, 300);
            ASSERT_TRUE(reply) << i;
            // Each forged reply carries the current sequence with old data, so a matching sequence
            // alone must not complete an attempt.
            EXPECT_EQ(reply->Status, kIpReqTimedOut) << i;
        }
        // Of five requests the first is only stored, so four replies are forged. The count also
        // proves that the timeouts came in spite of forged traffic.
        EXPECT_EQ(spoofer.Forged(), kAttempts - 1);
    }
}

// The datagram socket hears ICMP errors on its error queue alone: the notifier wakes with
// nothing to read, and the error must still end the attempt.
TEST_F(QtIcmpTest, ErrorArrivingAfterTheSendEndsTheAttemptOfTheDatagramSocket) {
    Sysctl("/proc/sys/net/ipv4/ping_group_range", "0 2147483647");
    // SetUp opened its handle before the group range was widened. The range decides who may open
    // an ICMP datagram socket, so a new handle is needed for that kind.
    handle_ = QtIcmpService().IcmpCreateFile();
    ASSERT_NE(handle_, nullptr);
    // The rule rejects on the input hook, after the packet has left the sender: the send succeeds
    // and host-unreachable comes back as a separate ICMP message.
    ASSERT_EQ(std::system("nft 'add table ip tw; add chain ip tw in { type filter hook input "
                          "priority 0; }; add rule ip tw in icmp type echo-request reject with "
                          "icmp type host-unreachable'"),
              0);
    // The second round shows that the first error was taken off the queue and the socket still
    // works.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto reply = Echo("127.0.0.2", 2000);
        ASSERT_TRUE(reply) << attempt;
        EXPECT_EQ(reply->Status, kIpDestHostUnreachable) << attempt;
    }
}

}  // namespace
}  // namespace tw::qt
