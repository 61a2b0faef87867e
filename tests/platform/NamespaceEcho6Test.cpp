// ICMPv6 echo requests from the client namespace through the router to the test host, once
// with the raw socket (root, ping_group_range closed) and once with the datagram socket
// (nobody, range widened in the client namespace only: it governs ICMPv6 sockets too).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/IcmpEcho.h"
#include "support/EchoFixture.h"
#include "support/Responder.h"

namespace tw::test {
namespace {

class Echo6ThroughRouter : public EchoFixture<true> {};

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

TEST_P(Echo6ThroughRouter, SilentHostTimesOutAfterTheTimeout) {
    ASSERT_TRUE(net_->SilenceHost()) << net_->Problem();
    const ProbeReport report = Probe(
        {Attempt(kHost6Address, 300), Attempt(kHost6Address, 300), Attempt(kHost6Address, 300)});
    for (const ProbeEcho& echo : report.Echoes) {
        EXPECT_EQ(echo.Status, kIpReqTimedOut);
        EXPECT_EQ(echo.RoundTripTime, 0);
        EXPECT_GE(echo.ElapsedNanos, 300'000'000);
        // Generous: a loaded machine may be slow to wake us; the figure is in bench/.
        EXPECT_LT(echo.ElapsedNanos, 800'000'000);
    }
}

TEST_P(Echo6ThroughRouter, HopLimitRunningOutAtTheRouterIsTtlExpiredInTransit) {
    ASSERT_TRUE(net_->Sysctl(net_->Client(), "net.ipv6.conf.c0.hop_limit=1")) << net_->Problem();
    const ProbeReport report = Probe({Attempt(kHost6Address, 2000)});
    EXPECT_EQ(Statuses(report), std::vector<int>{kIpTtlExpiredTransit});
}

TEST_P(Echo6ThroughRouter, ErrorArrivingAfterATimeoutDoesNotSpoilTheNextAttempt) {
    const ProbeReport report =
        Probe({Attempt(kUnusedOnLink6, 500), "sleep,3600", Attempt(kHost6Address, 2000)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpSuccess}));
}

TEST_P(Echo6ThroughRouter, LateAnswerAboutAnEarlierAttemptIsIgnored) {
    // The responder answers each request only when the next one arrives: with the
    // reply itself, or with an ICMPv6 error quoting the request.
    for (const auto& [mode, sent] : std::vector<std::pair<std::string, std::string>>{
             {"late", "sent late"}, {"late-error", "sent error-about"}}) {
        SCOPED_TRACE(mode);
        Responder responder(*net_, mode);
        ASSERT_EQ(responder.Problem(), "");
        const ProbeReport report = Probe({Attempt(kHost6Address, 300), Attempt(kHost6Address, 300),
                                          Attempt(kHost6Address, 300)});
        EXPECT_EQ(Statuses(report),
                  (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut, kIpReqTimedOut}));
        const std::vector<std::string> log = responder.Log();
        const std::vector<SeenRequest> requests = Responder::Requests(log);
        ASSERT_EQ(requests.size(), 3u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(Responder::Logged(log, sent, requests[i].Sequence)) << i;
        }
    }
}

TEST_P(Echo6ThroughRouter, ForeignEchoTrafficIsIgnored) {
    Responder responder(*net_, "decoys");
    ASSERT_EQ(responder.Problem(), "");
    const ProbeReport report = Probe({Attempt(kHost6Address, 300), Attempt(kHost6Address, 300)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut}));
    const std::vector<std::string> log = responder.Log();
    const std::vector<SeenRequest> requests = Responder::Requests(log);
    ASSERT_EQ(requests.size(), 2u);
    const unsigned last = requests[1].Sequence;
    for (const auto& [decoy, sequence] : std::vector<std::pair<std::string, unsigned>>{
             {"sent other-identifier", last},
             {"sent earlier-sequence", (last + 65535) % 65536},
             {"sent other-data", last},
             {"sent other-source", last}}) {
        EXPECT_TRUE(Responder::Logged(log, decoy, sequence)) << decoy;
    }
}

TEST_P(Echo6ThroughRouter, TheRightReplyAmongForeignTrafficCounts) {
    Responder responder(*net_, "decoys-then-answer");
    ASSERT_EQ(responder.Problem(), "");
    const ProbeReport report = Probe({Attempt(kHost6Address, 2000), Attempt(kHost6Address, 2000)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpSuccess, kIpSuccess}));
}

TEST_P(Echo6ThroughRouter, RepliesSentAheadOfTheirRequestsAreNotCounted) {
    Responder responder(*net_, "ahead");
    ASSERT_EQ(responder.Problem(), "");
    const ProbeReport report =
        Probe({Attempt(kHost6Address, 300), "sleep,600", Attempt(kHost6Address, 300), "sleep,600",
               Attempt(kHost6Address, 300)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut, kIpReqTimedOut}));
    const std::vector<std::string> log = responder.Log();
    const std::vector<SeenRequest> requests = Responder::Requests(log);
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_TRUE(Responder::Logged(log, "sent ahead", requests[i].Sequence)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothSockets, Echo6ThroughRouter,
                         testing::Values(Pinger::RootRawSocket, Pinger::NobodyDatagramSocket),
                         [](const testing::TestParamInfo<Pinger>& param) {
                             return param.param == Pinger::RootRawSocket ? "RawSocketAsRoot"
                                                                         : "DatagramSocketAsNobody";
                         });

}  // namespace
}  // namespace tw::test
