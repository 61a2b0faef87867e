// Echo requests from the client namespace through the router to the test host, once with
// the echo helper's raw socket (root, ping_group_range closed) and once with the datagram
// socket (nobody, range widened in the client namespace only).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "ping/CPing.h"
#include "platform/IcmpEcho.h"
#include "platform/posix/IcmpPacket.h"
#include "support/EchoFixture.h"
#include "support/Responder.h"

namespace tw::test {
namespace {

// Runs scripted echo attempts in a probe program and compares the status and timing of each with
// what the network was arranged to do. A test that needs a silent or misbehaving host sets it up
// first, through net_ or a Responder, since it has to be in place before the first request leaves.
// The attempts then run in list order, so an earlier one can leave something behind for a later
// one to trip over. Where a Responder runs, its log is read after the probe to show that the stray
// packets were really sent.
class EchoThroughRouter : public EchoFixture {
protected:
    using Sent = SeenRequest;
    static std::vector<Sent> Requests(const std::vector<std::string>& log) {
        return Responder::Requests(log);
    }
    static bool Logged(const std::vector<std::string>& log, const std::string& what,
                       unsigned sequence) {
        return Responder::Logged(log, what, sequence);
    }
};

TEST_P(EchoThroughRouter, EachDestinationGivesItsStatusOnOneHandle) {
    struct Row {
        const char* Address;
        int Timeout;
        int Status;
    };
    // The first address comes back as the last row, so the same handle must still work after
    // refusals and a timeout. The blackhole row has only 300 ms because it is expected to use up
    // its whole timeout. Over IPv4 the prohibited route counts as host unreachable, unlike the
    // ICMPv6 table, which expects protocol unreachable.
    const Row rows[] = {
        {kHostAddress, 2000, kIpSuccess},
        {kHostUnreachable, 2000, kIpDestHostUnreachable},
        {kHostProhibited, 2000, kIpDestHostUnreachable},
        {kNoRouteAtRouter, 2000, kIpDestNetUnreachable},
        {kRouterBlackhole, 300, kIpReqTimedOut},
        {kHostAddress, 2000, kIpSuccess},
    };
    std::vector<std::string> attempts;
    for (const Row& row : rows) {
        attempts.push_back(Attempt(row.Address, row.Timeout));
    }
    const ProbeReport report = Probe(attempts);
    // Must stop the test on a mismatch: the loop below indexes the report by row, and back() needs
    // at least one echo.
    ASSERT_EQ(report.Echoes.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(report.Echoes[i].Status, rows[i].Status) << rows[i].Address;
    }
    const ProbeEcho& answer = report.Echoes.back();
    // The nanosecond figure is the one tested against zero, because the millisecond one is cut
    // down by integer division: 400,000 ns gives 0 ms and 1,999,999 ns gives 1 ms.
    EXPECT_GT(answer.RoundTripNanos, 0);
    EXPECT_LE(answer.RoundTripNanos, answer.ElapsedNanos);
    EXPECT_EQ(answer.RoundTripTime, answer.RoundTripNanos / 1000000);
}

TEST_P(EchoThroughRouter, DayLongTimeoutKeepsWaitingForASilentHost) {
    ASSERT_TRUE(net_->SilenceHost()) << net_->Problem();
    // The timeout is 24 hours in milliseconds, which fits in 32 bits, while the same span in
    // microseconds or nanoseconds does not. The probe runs in the background because a report of
    // the finished attempt would be a day away.
    Background probe(
        net_->InClient({ProbePath(), "echo", Attempt(kHostAddress, 86400000)}, Nobody()));
    // Taking the line with the socket kind first means that whatever the next read finds can only
    // be about the attempt itself.
    EXPECT_EQ(probe.ReadLine(), std::string("kind=") + (Nobody() ? "datagram" : "helper"));
    // An overflowing deadline would lie in the past and end the wait at once.
    EXPECT_EQ(probe.ReadLine(2), "");
    // Silence alone would also fit a probe that had exited, so it must still be running.
    EXPECT_TRUE(probe.Running());
}

TEST_P(EchoThroughRouter, ACancelledWaitEndsAtOnceAndTheNextWaitRunsItsFullTime) {
    ASSERT_TRUE(net_->SilenceHost()) << net_->Problem();
    // A poll dropped because the system slept must not hold up the next one.
    const ProbeReport report =
        Probe({"cancel,200", Attempt(kHostAddress, 20000), Attempt(kHostAddress, 400)});
    ASSERT_EQ(report.Echoes.size(), 2u);
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut}));
    // A cancelled wait reports the same status as one that timed out, so only the elapsed time
    // tells them apart: at least the 200 ms before the cancel, and far below the attempt's own 20
    // s.
    EXPECT_GE(report.Echoes[0].ElapsedNanos, 200'000'000);
    EXPECT_LT(report.Echoes[0].ElapsedNanos, 5'000'000'000);
    // A cancellation left over from the first wait would end this one before its 400 ms are up.
    EXPECT_GE(report.Echoes[1].ElapsedNanos, 400'000'000);
}

TEST_P(EchoThroughRouter, TtlRunningOutAtTheRouterIsTtlExpiredInTransit) {
    // With a TTL of 1 the packet still reaches the router, which counts it down to 0, drops it and
    // reports time exceeded.
    ASSERT_TRUE(net_->Sysctl(net_->Client(), "net.ipv4.ip_default_ttl=1")) << net_->Problem();
    const ProbeReport report = Probe({Attempt(kHostAddress, 2000)});
    EXPECT_EQ(Statuses(report), std::vector<int>{kIpTtlExpiredTransit});
}

TEST_P(EchoThroughRouter, SendFailuresMapToTheirStatus) {
    // Routes in the client itself make the send fail before anything leaves.
    for (const auto& [kind, prefix] :
         std::vector<std::pair<std::string, std::string>>{{"unreachable", "10.203.20.0/24"},
                                                          {"prohibit", "10.203.21.0/24"},
                                                          {"blackhole", "10.203.22.0/24"},
                                                          {"throw", "10.203.23.0/24"}}) {
        ASSERT_TRUE(net_->In(net_->Client(), {"ip", "route", "add", kind, prefix}))
            << net_->Problem();
    }
    // A drop in the output hook fails the send with EPERM, an error that none of the routes above
    // produces. The rule names a single address, so the last attempt still reaches the host.
    ASSERT_TRUE(net_->Nft(net_->Client(),
                          "table ip tw_out {\n"
                          "  chain output {\n"
                          "    type filter hook output priority 0; policy accept;\n"
                          "    ip daddr 10.203.24.5 drop\n"
                          "  }\n"
                          "}\n"))
        << net_->Problem();
    const ProbeReport report = Probe({Attempt("10.203.20.5", 1000), Attempt("10.203.21.5", 1000),
                                      Attempt("10.203.22.5", 1000), Attempt("10.203.23.5", 1000),
                                      Attempt("10.203.24.5", 1000), Attempt(kHostAddress, 1000)});
    // EHOSTUNREACH, EACCES, EINVAL, ENETUNREACH, EPERM; then the host still answers.
    EXPECT_EQ(Statuses(report),
              (std::vector<int>{kIpDestHostUnreachable, kIpDestHostUnreachable, kIpGeneralFailure,
                                kIpDestNetUnreachable, kIpGeneralFailure, kIpSuccess}));
}

TEST_P(EchoThroughRouter, ErrorAboutAnEarlierAttemptDuringTheWaitIsIgnored) {
    ASSERT_TRUE(net_->SilenceHost()) << net_->Problem();
    // Host-unreachable for the first attempt comes about 3 s later, while the second one
    // waits for a host that stays silent.
    const ProbeReport report = Probe({Attempt(kUnusedOnLink, 500), Attempt(kHostAddress, 4500)});
    // The first attempt ends at 0.5 s and the second waits from then until about 5 s, so the error
    // at about 3 s falls well inside it. The host is silent, so no real reply can end that wait
    // early and hide a mistake.
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut}));
    ASSERT_EQ(report.Echoes.size(), 2u);
    EXPECT_GE(report.Echoes[1].ElapsedNanos, 4'500'000'000);
}

TEST_P(EchoThroughRouter, ErrorsAboutAnotherProgramsRequestsAreIgnored) {
    ASSERT_TRUE(net_->SilenceHost()) << net_->Problem();
    // An interval of 0.02 s means about 15 foreign requests during each 300 ms wait.
    Background other(net_->InClient({"ping", "-n", "-q", "-i", "0.02", kHostUnreachable}, false));
    const ProbeReport report =
        Probe({Attempt(kHostAddress, 300), Attempt(kHostAddress, 300), Attempt(kHostAddress, 300)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut, kIpReqTimedOut}));
    // Had ping stopped early, the timeouts above would prove nothing about foreign errors.
    EXPECT_TRUE(other.Running());
}

TEST_P(EchoThroughRouter, DuplicateRepliesAnswerOnlyTheirOwnAttempt) {
    Responder responder(*net_, "twice");
    ASSERT_EQ(responder.Problem(), "");
    // The pause lets the second copy of the first reply arrive before the next attempt starts. The
    // third attempt follows without a pause, so a copy may also turn up while it is waiting.
    const ProbeReport report = Probe({Attempt(kHostAddress, 2000), "sleep,200",
                                      Attempt(kHostAddress, 2000), Attempt(kHostAddress, 2000)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpSuccess, kIpSuccess, kIpSuccess}));
    // Also shows that an attempt sends one request and does not repeat it.
    EXPECT_EQ(Requests(responder.Log()).size(), 3u);
}

TEST_P(EchoThroughRouter, SequenceCountsUpFromAnUnpredictableStartOnEachHandle) {
    Responder responder(*net_, "answer");
    ASSERT_EQ(responder.Problem(), "");
    constexpr size_t kHandles = 3;
    // The responder outlives all the probes, so its log holds the requests of every handle in a
    // row, three per handle: request k of handle h is at 3 * h + k, for instance handle 1, request
    // 2 at index 5.
    for (size_t i = 0; i < kHandles; ++i) {
        const ProbeReport report = Probe({Attempt(kHostAddress, 2000), Attempt(kHostAddress, 2000),
                                          Attempt(kHostAddress, 2000)});
        EXPECT_EQ(Statuses(report), (std::vector<int>{kIpSuccess, kIpSuccess, kIpSuccess}));
    }
    const std::vector<Sent> requests = Requests(responder.Log());
    ASSERT_EQ(requests.size(), 3 * kHandles);
    std::set<unsigned> starts;
    std::set<unsigned> identifiers;
    for (size_t h = 0; h < kHandles; ++h) {
        const Sent& first = requests[3 * h];
        starts.insert(first.Sequence);
        identifiers.insert(first.Identifier);
        for (size_t k = 1; k < 3; ++k) {
            // The sequence field has 16 bits, so a start of 65535 is followed by 0 and then 1.
            EXPECT_EQ(requests[3 * h + k].Sequence, (first.Sequence + k) % 65536);
            EXPECT_EQ(requests[3 * h + k].Identifier, first.Identifier);
        }
    }
    // Three equal 16-bit draws happen once in 2^32 runs.
    EXPECT_GT(starts.size(), 1u);
    if (!Nobody()) {
        // The kernel picks a datagram socket's identifier; ours are drawn at random.
        EXPECT_GT(identifiers.size(), 1u);
    }
}

// The flag in the list picks the family: false for IPv4 here, true for ICMPv6 in the suite that
// probes IPv6 addresses.
INSTANTIATE_TEST_SUITE_P(BothSockets, EchoThroughRouter, testing::ValuesIn(EchoSettings({false})),
                         EchoSettingName);

// What holds alike over IPv4 and ICMPv6.
class EchoEitherFamily : public EchoFixture {};

TEST_P(EchoEitherFamily, SilentHostTimesOutAfterTheTimeout) {
    ASSERT_TRUE(net_->SilenceHost()) << net_->Problem();
    const ProbeReport report =
        Probe({Attempt(Host(), 300), Attempt(Host(), 300), Attempt(Host(), 300)});
    for (const ProbeEcho& echo : report.Echoes) {
        EXPECT_EQ(echo.Status, kIpReqTimedOut);
        EXPECT_EQ(echo.RoundTripTime, 0);
        EXPECT_GE(echo.ElapsedNanos, 300'000'000);
        // Generous: a loaded machine may be slow to wake us; the figure is in bench/.
        EXPECT_LT(echo.ElapsedNanos, 800'000'000);
    }
}

// Here the error is already waiting when the next attempt begins: 0.5 s of timeout plus 3.6 s of
// sleep is 4.1 s, past the 3 s or so the lookup takes.
TEST_P(EchoEitherFamily, ErrorArrivingAfterATimeoutDoesNotSpoilTheNextAttempt) {
    // The neighbour lookup for an unused on-link address gives up after about 3 s and
    // reports host-unreachable then, long after the first attempt ended.
    const ProbeReport report =
        Probe({Attempt(UnusedOnLink(), 500), "sleep,3600", Attempt(Host(), 2000)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpSuccess}));
}

TEST_P(EchoEitherFamily, LateAnswerAboutAnEarlierAttemptIsIgnored) {
    // The responder answers each request only when the next one arrives: with the
    // reply itself, or with an ICMP (ICMPv6) error quoting the request.
    for (const auto& [mode, sent] : std::vector<std::pair<std::string, std::string>>{
             {"late", "sent late"}, {"late-error", "sent error-about"}}) {
        SCOPED_TRACE(mode);
        Responder responder(*net_, mode);
        ASSERT_EQ(responder.Problem(), "");
        const ProbeReport report =
            Probe({Attempt(Host(), 300), Attempt(Host(), 300), Attempt(Host(), 300)});
        EXPECT_EQ(Statuses(report),
                  (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut, kIpReqTimedOut}));
        const std::vector<std::string> log = responder.Log();
        const std::vector<SeenRequest> requests = Responder::Requests(log);
        ASSERT_EQ(requests.size(), 3u);
        // Stops at the second request, because the third has no successor whose arrival would
        // release its answer.
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(Responder::Logged(log, sent, requests[i].Sequence)) << i;
        }
    }
}

TEST_P(EchoEitherFamily, ForeignEchoTrafficIsIgnored) {
    Responder responder(*net_, "decoys");
    ASSERT_EQ(responder.Problem(), "");
    const ProbeReport report = Probe({Attempt(Host(), 300), Attempt(Host(), 300)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut}));
    const std::vector<std::string> log = responder.Log();
    const std::vector<SeenRequest> requests = Responder::Requests(log);
    ASSERT_EQ(requests.size(), 2u);
    const unsigned last = requests[1].Sequence;
    // The log has to show every decoy, or the timeouts could simply mean that nothing arrived.
    // Adding 65535 modulo 65536 steps back by one without going below zero: 7 gives 6, and 0 gives
    // 65535.
    for (const auto& [decoy, sequence] : std::vector<std::pair<std::string, unsigned>>{
             {"sent other-identifier", last},
             {"sent earlier-sequence", (last + 65535) % 65536},
             {"sent other-data", last},
             {"sent other-source", last}}) {
        EXPECT_TRUE(Responder::Logged(log, decoy, sequence)) << decoy;
    }
}

// The counterpart to the test above: a filter so strict that it dropped genuine replies too would
// pass that one and fail here.
TEST_P(EchoEitherFamily, TheRightReplyAmongForeignTrafficCounts) {
    Responder responder(*net_, "decoys-then-answer");
    ASSERT_EQ(responder.Problem(), "");
    const ProbeReport report = Probe({Attempt(Host(), 2000), Attempt(Host(), 2000)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpSuccess, kIpSuccess}));
}

TEST_P(EchoEitherFamily, RepliesSentAheadOfTheirRequestsAreNotCounted) {
    Responder responder(*net_, "ahead");
    ASSERT_EQ(responder.Problem(), "");
    // The replies for the next sequence numbers are queued while the probe sleeps.
    const ProbeReport report = Probe({Attempt(Host(), 300), "sleep,600", Attempt(Host(), 300),
                                      "sleep,600", Attempt(Host(), 300)});
    EXPECT_EQ(Statuses(report), (std::vector<int>{kIpReqTimedOut, kIpReqTimedOut, kIpReqTimedOut}));
    const std::vector<std::string> log = responder.Log();
    const std::vector<SeenRequest> requests = Responder::Requests(log);
    ASSERT_EQ(requests.size(), 3u);
    // Starts at the second request, since nothing can be sent ahead of the first one before the
    // responder has seen a sequence number. The logged numbers must equal those later used, or the
    // early replies would have been ignored merely for a wrong sequence.
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_TRUE(Responder::Logged(log, "sent ahead", requests[i].Sequence)) << i;
    }
}

TEST_P(EchoEitherFamily, EachRequestCarriesTheFixedTextThenAFreshNonce) {
    Responder responder(*net_, "answer");
    ASSERT_EQ(responder.Problem(), "");
    constexpr size_t kAttempts = 4;
    const ProbeReport report = Probe(std::vector<std::string>(kAttempts, Attempt(Host(), 2000)));
    EXPECT_EQ(Statuses(report), std::vector<int>(kAttempts, kIpSuccess));
    const std::vector<SeenRequest> requests = Responder::Requests(responder.Log());
    ASSERT_EQ(requests.size(), kAttempts);
    std::string text;
    for (size_t i = 0; i < kEchoRequestSize; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // The cast keeps a byte of 0x80 or more from turning into a negative index where char is
        // signed. Each byte becomes two digits, high half first, so 0x4f is written as "4f".
        const auto byte = static_cast<uint8_t>(kEchoRequestData[i]);
        text += {kDigits[byte >> 4], kDigits[byte & 0x0F]};
    }
    std::set<std::string> nonces;
    for (const SeenRequest& request : requests) {
        // The logged data is in hex, hence twice the byte count. The length is settled before the
        // substr calls below split it into text and nonce.
        ASSERT_EQ(request.Data.size(), 2 * (kEchoRequestSize + posix::kEchoNonceSize));
        EXPECT_EQ(request.Data.substr(0, text.size()), text);
        nonces.insert(request.Data.substr(text.size()));
    }
    // The set merges equal nonces, so its size matches the number of attempts only if no two
    // requests shared one.
    EXPECT_EQ(nonces.size(), kAttempts);
}

TEST_P(EchoEitherFamily, RepliesForgedFromOneSeenRequestKeepNoSilentHostGreen) {
    // The host's kernel answers nothing; a spoofer there saw the first request and forges
    // the replies of the next sequence numbers from it: one as each later request arrives,
    // or (blind) a round of them every 50 ms.
    constexpr size_t kAttempts = 6;
    for (const std::string mode : {"spoof", "spoof-blind"}) {
        SCOPED_TRACE(mode);
        Responder responder(*net_, mode);
        ASSERT_EQ(responder.Problem(), "");
        const ProbeReport report = Probe(std::vector<std::string>(kAttempts, Attempt(Host(), 300)));
        EXPECT_EQ(Statuses(report), std::vector<int>(kAttempts, kIpReqTimedOut));
        const std::vector<std::string> log = responder.Log();
        const std::vector<SeenRequest> requests = Responder::Requests(log);
        ASSERT_EQ(requests.size(), kAttempts);
        if (mode == "spoof") {
            // The first request is the one being copied, so forgeries exist only for the five
            // after it. Each had the sequence number of a waiting attempt, but data taken from the
            // first request and so an outdated nonce.
            for (size_t i = 1; i < kAttempts; ++i) {
                EXPECT_TRUE(Responder::Logged(log, "sent forged", requests[i].Sequence)) << i;
            }
        } else {
            // The sequence number right after the first request's stands for a whole round, so
            // counting its log lines counts the rounds. It wraps like the real one, from 65535 to
            // 0.
            const unsigned next = (requests[0].Sequence + 1) % 65536;
            const auto rounds = std::count(log.begin(), log.end(),
                                           "sent blind seq=" + std::to_string(next) + " ok=1");
            // About 30 rounds in the 1.8 s of waits; at least one a wait, however slow.
            EXPECT_GE(rounds, static_cast<std::ptrdiff_t>(kAttempts));
        }
    }
}

// Each test above runs for both families, which is why they ask for Host() and UnusedOnLink() and
// not for a fixed address.
INSTANTIATE_TEST_SUITE_P(BothFamilies, EchoEitherFamily,
                         testing::ValuesIn(EchoSettings({false, true})), EchoSettingName);

}  // namespace
}  // namespace tw::test
