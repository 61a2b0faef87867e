// ICMPv6 echo requests from the client namespace through the router to the test host, once
// with the echo helper's raw socket (root, ping_group_range closed) and once with the
// datagram socket (nobody, range widened in the client namespace only: it governs ICMPv6
// sockets too).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/IcmpEcho.h"
#include "support/EchoFixture.h"

namespace tw::test {
namespace {

class Echo6ThroughRouter : public EchoFixture {};

TEST_P(Echo6ThroughRouter, EachDestinationGivesItsStatusOnOneHandle) {
    struct Row {
        const char* Address;
        int Timeout;
        int Status;
    };
    const Row rows[] = {
        {kHost6Address, 2000, kIpSuccess},
        {kHost6Unreachable, 2000, kIpDestNetUnreachable},  // unreachable route: no route
        {kHost6Prohibited, 2000, kIpDestProtUnreachable},  // prohibit: administratively
        {kNoRoute6AtRouter, 2000, kIpDestNetUnreachable},  // no route at all
        {kRouter6Blackhole, 300, kIpReqTimedOut},
        {kHost6Address, 2000, kIpSuccess},
        {"10.203.1.2", 2000, kIpSuccess},  // the IPv4 socket beside it is unaffected
    };
    std::vector<std::string> attempts;
    for (const Row& row : rows) {
        attempts.push_back(Attempt(row.Address, row.Timeout));
    }
    const ProbeReport report = Probe(attempts);
    ASSERT_EQ(report.Echoes.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(report.Echoes[i].Status, rows[i].Status) << rows[i].Address;
    }
    const ProbeEcho& answer = report.Echoes[5];
    EXPECT_GT(answer.RoundTripNanos, 0);
    EXPECT_LE(answer.RoundTripNanos, answer.ElapsedNanos);
    EXPECT_EQ(answer.RoundTripTime, answer.RoundTripNanos / 1000000);
}

TEST_P(Echo6ThroughRouter, OnLinkAddressNoNeighbourAnswersIsHostUnreachable) {
    // Neighbour discovery gives up after about 3 s and reports address unreachable.
    const ProbeReport report = Probe({Attempt(kUnusedOnLink6, 6000), Attempt(kHost6Address, 2000)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpDestHostUnreachable, kIpSuccess}));
}

TEST_P(Echo6ThroughRouter, HopLimitRunningOutAtTheRouterIsTtlExpiredInTransit) {
    ASSERT_TRUE(net_->Sysctl(net_->Client(), "net.ipv6.conf.c0.hop_limit=1")) << net_->Problem();
    const ProbeReport report = Probe({Attempt(kHost6Address, 2000)});
    EXPECT_EQ(Statuses(report), std::vector<int>{kIpTtlExpiredTransit});
}

INSTANTIATE_TEST_SUITE_P(BothSockets, Echo6ThroughRouter, testing::ValuesIn(EchoSettings({true})),
                         EchoSettingName);

}  // namespace
}  // namespace tw::test
