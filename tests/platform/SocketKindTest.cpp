// Which ICMP socket a user gets, and what the program does when it gets none (the echo
// helper beside the probe and the program has no capability here).

#include <gtest/gtest.h>

#include <memory>

#include "support/NetnsTopology.h"
#include "support/Probe.h"

namespace tw::test {
namespace {

// Both bounds are inclusive group ids. Members of the groups between them may open a datagram ICMP
// socket, so this range takes in root and nobody alike.
constexpr char kWideRange[] = "net.ipv4.ping_group_range=0 2147483647";

class IcmpSocketKind : public testing::Test {
protected:
    // A failed assertion here keeps gtest from running the test body, so the tests use net_
    // without a null check. The topology is built anew for each test, and a range widened in one
    // is not relied on by another.
    void SetUp() override {
        TW_REQUIRE_ROOT();
        net_ = std::make_unique<NetnsTopology>();
        ASSERT_EQ(net_->Problem(), "");
    }

    // The probe prints the kind it got and exits with 0, or prints "none" and exits with 3.
    RunResult Open(bool asNobody) {
        return RunProgram(net_->InClient({ProbePath(), "open"}, asNobody), 30);
    }

    std::unique_ptr<NetnsTopology> net_;
};

TEST_F(IcmpSocketKind, RootGetsTheEchoHelperWhileThePingRangeIsClosed) {
    const RunResult r = Open(false);
    EXPECT_EQ(r.Out, "kind=helper\n") << r.Err;
    EXPECT_EQ(r.ExitCode, 0);
}

TEST_F(IcmpSocketKind, NobodyGetsTheDatagramSocketOnceTheRangeIsWidened) {
    ASSERT_TRUE(net_->Sysctl(net_->Client(), kWideRange)) << net_->Problem();
    const RunResult r = Open(true);
    EXPECT_EQ(r.Out, "kind=datagram\n") << r.Err;
    EXPECT_EQ(r.ExitCode, 0);
}

TEST_F(IcmpSocketKind, RootPrefersTheDatagramSocketWhenTheRangeAllowsIt) {
    ASSERT_TRUE(net_->Sysctl(net_->Client(), kWideRange)) << net_->Problem();
    EXPECT_EQ(Open(false).Out, "kind=datagram\n");
}

// The range is left as the new namespace has it, which must be closed for this test to hold.
TEST_F(IcmpSocketKind, NobodyWithNeitherSocketGetsNoHandle) {
    const RunResult r = Open(true);
    EXPECT_EQ(r.Out, "kind=none\n") << r.Err;
    EXPECT_EQ(r.ExitCode, 3);
}

TEST_F(IcmpSocketKind, ProgramWithoutAnIcmpSocketSaysSoAndExitsWithOne) {
    // No display: the message box text goes to standard error.
    const RunResult r = RunProgram(net_->InClient({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                   ProgramPath(), "/addr", kHostAddress},
                                                  true),
                                   30);
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("Не удаётся открыть порт для отправки ICMP сообщений."), std::string::npos)
        << r.Err;
    // This literal has to agree with kHostAddress, which is passed on the command line above.
    EXPECT_NE(r.Err.find("Адрес: 10.203.1.2."), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace tw::test
