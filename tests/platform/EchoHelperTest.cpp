// The echo helper against a fake program end, in the client namespace (root: it opens its
// raw socket as the package's capability lets it): what it refuses changes nothing on the
// wire, a flood costs one echo, tries keep their spacing, the helper's replies carry the
// kernel's round trip, and it ends when the program's end closes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "ping/CPing.h"
#include "platform/posix/EchoFrames.h"
#include "support/FakeProgram.h"
#include "support/NetnsTopology.h"
#include "support/Probe.h"
#include "tray/Settings.h"

namespace tw::test {
namespace {

using posix::EchoOutcome;
using posix::EchoReplyFrame;
using posix::EchoRequestFrame;
using posix::RefusalReason;

uint32_t Done() {
    return static_cast<uint32_t>(EchoOutcome::Done);
}
uint32_t Refused() {
    return static_cast<uint32_t>(EchoOutcome::Refused);
}

class EchoHelper : public testing::Test {
protected:
    void SetUp() override {
        TW_REQUIRE_ROOT();
        net_ = std::make_unique<NetnsTopology>();
        ASSERT_EQ(net_->Problem(), "");
    }

    std::unique_ptr<FakeProgram> Start(bool v6, bool asNobody = false) {
        auto program = std::make_unique<FakeProgram>(
            net_->InClient({TW_ECHO_HELPER_PATH, v6 ? "6" : "4"}, asNobody));
        EXPECT_TRUE(program->Started());
        return program;
    }

    // Started and ready, its address bound by a first echo that was answered.
    std::unique_ptr<FakeProgram> Serving(bool v6 = false) {
        auto program = Start(v6);
        const auto ready = program->ReadyFrame();
        EXPECT_TRUE(ready && ready->Serial == 0 && ready->Status == kIpSuccess);
        const auto first = program->Ask(EchoFrame(v6 ? kHost6Address : kHostAddress, 1), 3000);
        EXPECT_TRUE(first && first->Outcome == Done() && first->Status == kIpSuccess);
        return program;
    }

    long HostEchoes(bool v6 = false) {
        return EchoesReceived(net_->InNamespace(net_->Host(), {}, false), v6);
    }

    // The packets the host's counting rule has seen (see the flood test).
    long CountedEchoes() {
        const RunResult r = RunProgram(
            net_->InNamespace(net_->Host(), {"nft", "list", "table", "inet", "tw_count"}, false),
            10);
        const size_t at = r.Out.find("packets ");
        return at == std::string::npos ? -1 : std::stol(r.Out.substr(at + 8));
    }

    std::unique_ptr<NetnsTopology> net_;
};

// A rule a request breaks, as the bytes that go to the helper.
struct BrokenRule {
    const char* Name;
    std::function<void(EchoRequestFrame&)> Change;
    int ExtraBytes;  // the message is this much longer (or shorter) than a frame
    RefusalReason Reason;
};

class EchoHelperRefuses : public EchoHelper, public testing::WithParamInterface<BrokenRule> {};

TEST_P(EchoHelperRefuses, ARequestThatBreaksARuleIsRefusedAndSendsNothing) {
    const BrokenRule& rule = GetParam();
    auto program = Serving();
    const long before = HostEchoes();
    ASSERT_GE(before, 1);
    EchoRequestFrame frame = EchoFrame(kHostAddress, 2);
    rule.Change(frame);
    uint8_t bytes[sizeof frame + 8]{};
    std::memcpy(bytes, &frame, sizeof frame);
    ASSERT_TRUE(program->SendBytes(bytes, sizeof frame + rule.ExtraBytes));
    const auto reply = program->Read(2000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Outcome, Refused());
    EXPECT_EQ(reply->Status, static_cast<int32_t>(rule.Reason));
    // Anything sent would have reached the host well within this.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(HostEchoes(), before);
    // And the helper goes on serving.
    const auto next = program->Ask(EchoFrame(kHostAddress, 3), 3000);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Outcome, Done());
    EXPECT_EQ(next->Status, kIpSuccess);
    EXPECT_EQ(HostEchoes(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EchoHelperRefuses,
    testing::Values(
        BrokenRule{"AnotherAddress",
                   [](EchoRequestFrame& f) { f = EchoFrame(kHostAlias, f.Serial); }, 0,
                   RefusalReason::OtherAddress},
        BrokenRule{"AnotherIcmpType", [](EchoRequestFrame& f) { f.IcmpType = 13; }, 0,
                   RefusalReason::OtherType},
        BrokenRule{"AnEchoReply", [](EchoRequestFrame& f) { f.IcmpType = 0; }, 0,
                   RefusalReason::OtherType},
        BrokenRule{"AnIcmpv6EchoToAnIpv4Helper", [](EchoRequestFrame& f) { f.IcmpType = 128; }, 0,
                   RefusalReason::OtherType},
        BrokenRule{"NotOurMagic", [](EchoRequestFrame& f) { f.Magic ^= 1; }, 0,
                   RefusalReason::Malformed},
        BrokenRule{"ReservedBitsSet", [](EchoRequestFrame& f) { f.Reserved = 1; }, 0,
                   RefusalReason::Malformed},
        BrokenRule{"SerialZero", [](EchoRequestFrame& f) { f.Serial = 0; }, 0,
                   RefusalReason::Malformed},
        BrokenRule{"AnUnknownOperation", [](EchoRequestFrame& f) { f.Op = 7; }, 0,
                   RefusalReason::Malformed},
        BrokenRule{"BytesAfterTheIpv4Address", [](EchoRequestFrame& f) { f.Address[4] = 1; }, 0,
                   RefusalReason::Malformed},
        BrokenRule{"AScopeOnAnIpv4Address", [](EchoRequestFrame& f) { f.ScopeId = 2; }, 0,
                   RefusalReason::Malformed},
        BrokenRule{"NoAddressAtAll",
                   [](EchoRequestFrame& f) { std::memset(f.Address, 0, sizeof f.Address); }, 0,
                   RefusalReason::Malformed},
        BrokenRule{"ATimeoutOfZero", [](EchoRequestFrame& f) { f.TimeoutMs = 0; }, 0,
                   RefusalReason::BadTimeout},
        BrokenRule{"ATimeoutBeyondTheLongest",
                   [](EchoRequestFrame& f) { f.TimeoutMs = MAX_TIMEOUT + 1; }, 0,
                   RefusalReason::BadTimeout},
        BrokenRule{"AShortFrame", [](EchoRequestFrame&) {}, -1, RefusalReason::Malformed},
        BrokenRule{"ALongFrame", [](EchoRequestFrame&) {}, 8, RefusalReason::Malformed}),
    [](const testing::TestParamInfo<BrokenRule>& rule) { return std::string(rule.param.Name); });

TEST_F(EchoHelper, AFloodOfRequestsWhileATryIsOutstandingSendsNothingMore) {
    auto program = Serving();
    // The host counts the echo requests it gets, and answers none.
    ASSERT_TRUE(net_->Nft(net_->Host(),
                          "table inet tw_count {\n"
                          "  chain input {\n"
                          "    type filter hook input priority 0; policy accept;\n"
                          "    icmp type echo-request counter drop\n"
                          "  }\n"
                          "}\n"))
        << net_->Problem();
    ASSERT_TRUE(program->Send(EchoFrame(kHostAddress, 2, 60000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(CountedEchoes(), 1);
    constexpr uint32_t kFlood = 100;
    for (uint32_t i = 0; i < kFlood; ++i) {
        ASSERT_TRUE(program->Send(EchoFrame(kHostAddress, 100 + i)));
    }
    int busy = 0;
    int other = 0;
    while (const auto reply = program->Read(500)) {
        if (reply->Outcome == Refused() &&
            reply->Status == static_cast<int32_t>(RefusalReason::Busy)) {
            ++busy;
        } else {
            ++other;
        }
    }
    // Refusals the socket pair had no room for are dropped, never sent late as echoes.
    EXPECT_GE(busy, 1);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(CountedEchoes(), 1);
}

TEST_F(EchoHelper, TriesFollowOneAnotherNoFasterThanTheShortestTimeout) {
    ASSERT_EQ(posix::kHelperMinTimeoutMs, static_cast<uint32_t>(MIN_TIMEOUT));
    ASSERT_EQ(posix::kHelperMaxTimeoutMs, static_cast<uint32_t>(MAX_TIMEOUT));
    auto program = Serving();
    const long before = HostEchoes();
    constexpr int kTries = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTries; ++i) {
        // Each asked for the moment the last one's answer is in (a veth round trip is
        // some 50 µs): the helper holds it back to keep the spacing.
        const auto reply = program->Ask(EchoFrame(kHostAddress, 10 + i), 3000);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->Status, kIpSuccess);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(MIN_TIMEOUT) * (kTries - 1));
    // Held, never refused or slowed further.
    EXPECT_LT(elapsed, std::chrono::milliseconds(MIN_TIMEOUT) * kTries * 20);
    EXPECT_EQ(HostEchoes(), before + kTries);
}

TEST_F(EchoHelper, RepliesCarryTheRoundTripTheKernelStamped) {
    for (const bool v6 : {false, true}) {
        if (v6) {
            ASSERT_TRUE(net_->ReachHost6()) << net_->Problem();
        }
        auto program = Serving(v6);
        const auto start = std::chrono::steady_clock::now();
        const auto reply = program->Ask(EchoFrame(v6 ? kHost6Address : kHostAddress, 2), 3000);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(reply) << v6;
        EXPECT_EQ(reply->Status, kIpSuccess) << v6;
        EXPECT_GT(reply->RoundTripNanos, 0) << v6;
        // From the stamp, so shorter than the trip through the helper and back.
        EXPECT_LT(reply->RoundTripNanos,
                  std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count())
            << v6;
    }
}

TEST_F(EchoHelper, AnOutstandingTryBlocksTheNextUntilItIsCancelledOrTimesOut) {
    auto program = Serving();
    ASSERT_TRUE(net_->SilenceHost()) << net_->Problem();
    ASSERT_TRUE(program->Send(EchoFrame(kHostAddress, 2, 60000)));
    const auto busy = program->Ask(EchoFrame(kHostAddress, 3, 100), 2000);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->Outcome, Refused());
    EXPECT_EQ(busy->Status, static_cast<int32_t>(RefusalReason::Busy));
    EchoRequestFrame cancel = EchoFrame(kHostAddress, 2);
    cancel.Op = static_cast<uint8_t>(posix::EchoOp::Cancel);
    ASSERT_TRUE(program->Send(cancel));
    const auto start = std::chrono::steady_clock::now();
    const auto timedOut = program->Ask(EchoFrame(kHostAddress, 4, 100), 2000);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->Outcome, Done());
    EXPECT_EQ(timedOut->Status, kIpReqTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // A cancel is never answered: the one of serial 2 left nothing behind.
    EXPECT_FALSE(program->Read(200));
}

TEST_F(EchoHelper, ItEndsWhenTheProgramsEndCloses) {
    for (const bool pending : {false, true}) {
        auto program = Serving();
        if (pending) {
            ASSERT_TRUE(net_->SilenceHost()) << net_->Problem();
            ASSERT_TRUE(program->Send(EchoFrame(kHostAddress, 2, 60000)));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        program->CloseOurEnd();
        EXPECT_EQ(program->ExitWithin(1000), std::optional<int>(0)) << pending;
    }
}

TEST_F(EchoHelper, AnIcmpv6HelperServesItsAddressAndRefusesAnIpv4Echo) {
    ASSERT_TRUE(net_->ReachHost6()) << net_->Problem();
    auto program = Serving(true);
    const long before = HostEchoes(true);
    EchoRequestFrame frame = EchoFrame(kHost6Address, 2);
    frame.IcmpType = 8;
    const auto refused = program->Ask(frame, 2000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Outcome, Refused());
    EXPECT_EQ(refused->Status, static_cast<int32_t>(RefusalReason::OtherType));
    const auto other = program->Ask(EchoFrame(kHost6Alias, 3), 2000);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Status, static_cast<int32_t>(RefusalReason::OtherAddress));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(HostEchoes(true), before);
}

TEST_F(EchoHelper, WithoutTheRightsItSaysItIsNotReadyAndEnds) {
    auto program = Start(false, true);
    const auto ready = program->ReadyFrame();
    ASSERT_TRUE(ready);
    EXPECT_NE(ready->Status, kIpSuccess);
    EXPECT_EQ(program->ExitWithin(2000), std::optional<int>(1));
}

TEST_F(EchoHelper, StartedOtherwiseThanByTheProgramItDoesNothing) {
    // A family it does not know; a descriptor 0 that is no socket pair of the program's.
    auto program = std::make_unique<FakeProgram>(net_->InClient({TW_ECHO_HELPER_PATH, "5"}, false));
    EXPECT_FALSE(program->ReadyFrame(500));
    EXPECT_EQ(program->ExitWithin(2000), std::optional<int>(2));
    const RunResult r = RunProgram(net_->InClient({TW_ECHO_HELPER_PATH, "4"}, false), 10, "x");
    EXPECT_EQ(r.ExitCode, 2);
}

TEST(EchoHelperPayload, TheHelperSendsTheProgramsOwnPayload) {
    EXPECT_EQ(posix::kHelperEchoData, std::string_view(kEchoRequestData, kEchoRequestSize));
}

}  // namespace
}  // namespace tw::test
