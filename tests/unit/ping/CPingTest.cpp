// The ping object over scripted echo replies: its state after each poll, the events it
// raises, and how it starts and ends the socket library and the ICMP handle.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ping/CPing.h"
#include "support/CoreTest.h"

namespace tw::test {
namespace {

// Records each event with the state the receiver could read at that moment.
class RecordingReceiver final : public IPingEvents {
public:
    // IconIndex is a copy taken when the event arrives, not read later. This lets a test prove
    // that the object had already changed its state before it called the receiver.
    struct Event {
        bool Online;
        int32_t IconIndex;
        CPing* Caller;
    };
    void ComputerGoesOnline(CPing& Caller) override { Record(true, Caller); }
    void ComputerGoesOffline(CPing& Caller) override { Record(false, Caller); }

    std::vector<Event> Events;
    bool ThrowOnEvent = false;

private:
    void Record(bool online, CPing& caller) {
        // The event is stored before the possible throw, so a call that fails still counts in
        // Events. The test with the failing receiver relies on this when it expects two entries.
        Events.push_back({online, caller.IconIndex(), &caller});
        if (ThrowOnEvent) {
            throw std::runtime_error("receiver failed");
        }
    }
};

// The second value is what RoundTripTime() gives back after a poll that ended with this reply,
// here 3.
const EchoReply kAnswer{kIpSuccess, 3, 3'200'000};
const EchoReply kTimedOut{kIpReqTimedOut, 0, 0};

class CPingTest : public CoreTest {
protected:
    // A name that is not in Hosts does not resolve, which is how the tests get an unresolved host.
    // The dotted address is entered as well, so that a lookup of that text succeeds.
    CPingTest() {
        fakes.Sockets->Hosts[u"gateway"] = Ipv4(192, 168, 0, 1);
        fakes.Sockets->Hosts[u"10.0.0.7"] = Ipv4(10, 0, 0, 7);
    }
    // The timeout is fixed at 250, and the checks of TimeoutMs depend on it. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    std::unique_ptr<CPing> Ready(const std::u16string& address = u"gateway", int32_t tries = 1) {
        auto ping = std::make_unique<CPing>();
        EXPECT_TRUE(ping->Init(address, 250, tries));
        return ping;
    }
    // Replies are added at the end of a queue and taken in order, one for each request sent. What
    // one poll leaves over is there for the next, so a script must match the number of requests
    // expected.
    void Script(std::initializer_list<EchoReply> replies) {
        fakes.Icmp->Replies.insert(fakes.Icmp->Replies.end(), replies);
    }
};

TEST_F(CPingTest, InitRefusesEmptyAddressAndNonPositiveLimitsSilently) {
    struct Case {
        std::u16string Address;
        int32_t Timeout;
        int32_t Tries;
    };
    // Each case breaks one argument and keeps the others valid, so a refusal can be traced to that
    // argument.
    for (const Case& c : {Case{u"", 100, 1}, Case{u"h", 0, 1}, Case{u"h", -5, 1},
                          Case{u"h", 100, 0}, Case{u"h", 100, -1}}) {
        // A new object for each case lets the getters show the defaults: a refused Init must store
        // nothing, not even the arguments that were valid.
        CPing ping;
        EXPECT_FALSE(ping.Init(c.Address, c.Timeout, c.Tries));
        EXPECT_EQ(ping.Address(), u"");
        EXPECT_EQ(ping.Timeout(), 10000);
        EXPECT_EQ(ping.Tries(), 1);
    }
    EXPECT_TRUE(fakes.MessageBox->Shown.empty());
    // The arguments are checked before the socket library is touched. No startup took place, so no
    // cleanup may follow when the objects end.
    EXPECT_TRUE(fakes.Sockets->StartupVersions.empty());
    EXPECT_EQ(fakes.Sockets->Cleanups, 0);
}

TEST_F(CPingTest, InitStartsSocketsAtVersion11AndStoresItsArguments) {
    CPing ping;
    ASSERT_TRUE(ping.Init(u"gateway", 1234, 5));
    // The version word holds 1 in both bytes, which is version 1.1. The vector comparison also
    // proves that there was just one startup.
    EXPECT_EQ(fakes.Sockets->StartupVersions, std::vector<uint16_t>{0x0101});
    EXPECT_EQ(ping.Address(), u"gateway");
    EXPECT_EQ(ping.Timeout(), 1234);
    EXPECT_EQ(ping.Tries(), 5);
    // Init does no lookup that changes the state, so the object counts as unresolved until a poll
    // has been applied.
    EXPECT_EQ(ping.IconIndex(), kIconUnresolved);
}

TEST_F(CPingTest, SocketLibraryThatWillNotStartIsReportedAndNeverCleanedUp) {
    fakes.Sockets->StartupResult = 10091;
    {
        // The inner block ends the object before the counts below are read, so a cleanup made by
        // its destructor would be seen.
        CPing ping;
        EXPECT_FALSE(ping.Init(u"gateway", 100, 1));
        ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
        EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Error);
        EXPECT_EQ(fakes.MessageBox->Shown[0].Text,
                  u"Не удаётся проинициализировать Windows Socket Library!\r\n\r\n"
                  u"Адрес: gateway.");
    }
    // The sockets come first: when they fail, Init returns before it asks for an ICMP handle.
    EXPECT_EQ(fakes.Icmp->Created, 0);
    EXPECT_EQ(fakes.Sockets->Cleanups, 0);
}

TEST_F(CPingTest, IcmpHandleThatWillNotOpenCleansUpSocketsExactlyOnce) {
    fakes.Icmp->FailCreate = true;
    {
        CPing ping;
        // The blanks around the name show that the message quotes the address as given, which
        // explains the two blanks before "odd" and the one before the full stop in the expected
        // text.
        EXPECT_FALSE(ping.Init(u" odd host ", 100, 1));
        ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
        EXPECT_EQ(fakes.MessageBox->Shown[0].Text,
                  u"Не удаётся открыть порт для отправки ICMP сообщений.\r\n\r\n"
                  u"Адрес:  odd host .");
        // Init itself undoes the socket startup when the handle cannot be opened, while the object
        // still lives.
        EXPECT_EQ(fakes.Sockets->Cleanups, 1);
    }
    // The destructor must know that the cleanup is already done. A second one would raise the
    // count to 2.
    EXPECT_EQ(fakes.Sockets->Cleanups, 1);
    EXPECT_EQ(fakes.Sockets->Started, 0);
}

TEST_F(CPingTest, EndOfObjectClosesTheIcmpHandleBeforeEndingSockets) {
    // The start value -1 cannot be a count, so it would reveal a hook that never ran.
    int closedAtCleanup = -1;
    // The hook notes how many handles are closed at the moment of the cleanup. The value 1 means
    // the handle went first; the reverse order would give 0.
    fakes.Sockets->OnCleanup = [&] { closedAtCleanup = fakes.Icmp->Closed; };
    Ready().reset();
    EXPECT_EQ(fakes.Sockets->Cleanups, 1);
    EXPECT_EQ(closedAtCleanup, 1);
}

TEST_F(CPingTest, FailingSocketCleanupOnlyWritesADebugLine) {
    // The failing result must neither throw out of the object's end nor lead to another attempt,
    // so the count stays at 1.
    fakes.Sockets->CleanupResult = 10093;
    EXPECT_NO_THROW(Ready().reset());
    EXPECT_EQ(fakes.Sockets->Cleanups, 1);
}

// The same poll through either driver: ExecutePoll in one call (the Windows layer, on a
// worker), or StartPoll with the attempts completing one by one on the event loop.
enum class Driver { Synchronous, Asynchronous };

// Each TEST_P of this fixture runs once per driver with the same expectations, so the two ways of
// polling cannot drift apart unnoticed. Tests about one driver's inner steps use other fixtures.
class CPingPollTest : public CPingTest, public testing::WithParamInterface<Driver> {
protected:
    // Async decides whether the handle can wait on the event loop. It is set in the constructor,
    // so it holds before a test body opens a handle.
    CPingPollTest() { fakes.Icmp->Async = GetParam() == Driver::Asynchronous; }

    void Poll(CPing& ping) {
        if (GetParam() == Driver::Synchronous) {
            ping.Ping();
            return;
        }
        bool done = false;
        // Nothing completes inside StartPoll, so the callback runs from the loop below. It may
        // refer to the local variables because the loop goes on until it has run.
        CPing::StartPoll(ping.MakePollPlan(), [&](const PollResult& result) {
            done = true;
            // ApplyPollResult raises the events, so an exception from a receiver passes through
            // here and out of Poll(). The test with the failing receiver expects that from both
            // drivers.
            ping.ApplyPollResult(result);
        });
        // The event loop: the lookup's continuation, then each attempt's completion.
        while (!done) {
            // Finish() carries out the lookup if it has not run yet and then calls its
            // continuation, which sends the first request. After that, each Complete() ends one
            // attempt and may start the next.
            if (!fakes.BackgroundWork->Pending.empty()) {
                fakes.BackgroundWork->Finish();
            } else if (!fakes.Icmp->Completions.empty()) {
                fakes.Icmp->Complete();
            } else {
                // With neither work nor a completion waiting, the callback can no longer come.
                // Failing here returns from the function instead of looping forever.
                FAIL() << "the poll waits for nothing and never ends";
            }
        }
    }
};

INSTANTIATE_TEST_SUITE_P(BothDrivers, CPingPollTest,
                         testing::Values(Driver::Synchronous, Driver::Asynchronous),
                         [](const testing::TestParamInfo<Driver>& param) {
                             // The result becomes part of the test name, where letters and digits
                             // are allowed but blanks are not.
                             return param.param == Driver::Synchronous ? "ExecutePoll"
                                                                       : "StartPoll";
                         });

TEST_P(CPingPollTest, FirstPollOfAnAnsweringHostIsGreenWithOneTryAndNoEvent) {
    auto ping = Ready();
    auto receiver = std::make_shared<RecordingReceiver>();
    ping->Callback(receiver);
    Script({kAnswer});
    Poll(*ping);
    EXPECT_EQ(ping->IconIndex(), kIconAnswering);
    EXPECT_EQ(ping->TriesUsed(), 1);
    EXPECT_EQ(ping->ErrorCode(), 0);
    EXPECT_EQ(ping->RoundTripTime(), 3);
    // The first completed poll has no earlier state to compare with, so it sets the starting point
    // and raises nothing.
    EXPECT_TRUE(receiver->Events.empty());
    ASSERT_EQ(fakes.Icmp->Sent.size(), 1u);
    const SentEcho& sent = fakes.Icmp->Sent[0];
    EXPECT_EQ(sent.Address, Ipv4(192, 168, 0, 1));
    EXPECT_EQ(std::string(sent.Data.begin(), sent.Data.end()), "Konnichi-wa ~desu! ^_^");
    // The 22 bytes are the characters of the text alone; no terminating zero is sent.
    EXPECT_EQ(sent.Data.size(), 22u);
    EXPECT_EQ(sent.TimeoutMs, 250u);
}

TEST_P(CPingPollTest, SilentHostUsesEveryTryAndKeepsTheLastStatus) {
    auto ping = Ready(u"gateway", 3);
    // Three different statuses make it visible which one is kept: the last, not the first.
    Script({{kIpDestHostUnreachable, 0, 0}, {kIpDestNetUnreachable, 0, 0}, kTimedOut});
    Poll(*ping);
    EXPECT_EQ(fakes.Icmp->Sent.size(), 3u);
    EXPECT_EQ(ping->TriesUsed(), 3);
    EXPECT_EQ(ping->IconIndex(), kIconSilent);
    EXPECT_EQ(ping->RoundTripTime(), 0);
    EXPECT_EQ(ping->ErrorCode(), kIpReqTimedOut);
}

TEST_P(CPingPollTest, PollStopsAtTheFirstAnswer) {
    auto ping = Ready(u"gateway", 3);
    // The second reply answers, so the third try is not used and the last reply stays in the
    // queue. The unusual time 17 shows that the result comes from the answering attempt.
    Script({kTimedOut, {kIpSuccess, 17, 17'400'000}, kAnswer});
    Poll(*ping);
    EXPECT_EQ(fakes.Icmp->Sent.size(), 2u);
    EXPECT_EQ(ping->TriesUsed(), 2);
    EXPECT_EQ(ping->ErrorCode(), 0);
    EXPECT_EQ(ping->RoundTripTime(), 17);
    EXPECT_EQ(ping->IconIndex(), kIconAnswering);
}

TEST_P(CPingPollTest, AnsweringSilentSilentAnsweringRaisesOneOfflineThenOneOnline) {
    auto ping = Ready();
    auto receiver = std::make_shared<RecordingReceiver>();
    ping->Callback(receiver);
    // Poll 1 sets the starting point, poll 2 goes offline, poll 3 changes nothing and poll 4 goes
    // online. The event counts after them are 0, 1, 1 and 2.
    Script({kAnswer, kTimedOut, kTimedOut, kAnswer});
    for (int poll = 1; poll <= 4; ++poll) {
        Poll(*ping);
        // The count is checked after every poll, so an event raised one poll too early or too late
        // fails here. ASSERT also guards the indexing after the loop.
        ASSERT_EQ(receiver->Events.size(), poll < 2 ? 0u : poll < 4 ? 1u : 2u) << poll;
    }
    EXPECT_FALSE(receiver->Events[0].Online);
    EXPECT_EQ(receiver->Events[0].IconIndex, kIconSilent);  // state is new when called
    EXPECT_EQ(receiver->Events[0].Caller, ping.get());
    EXPECT_TRUE(receiver->Events[1].Online);
    EXPECT_EQ(receiver->Events[1].IconIndex, kIconAnswering);
}

TEST_P(CPingPollTest, WithoutCallbackStateChangesAndNothingIsCalled) {
    auto ping = Ready();
    Script({kAnswer, kTimedOut, kAnswer});
    std::vector<int32_t> states;
    for (int poll = 0; poll < 3; ++poll) {
        Poll(*ping);
        states.push_back(ping->IconIndex());
    }
    // The states are written as numbers: 2 is the answering icon and 1 the silent one.
    EXPECT_EQ(states, (std::vector<int32_t>{2, 1, 2}));
}

// A silent first poll is a starting point like an answering one. The next answer is therefore a
// change and goes online.
TEST_P(CPingPollTest, SilentFirstPollRaisesNothingAndAnswerAfterItGoesOnline) {
    auto ping = Ready();
    auto receiver = std::make_shared<RecordingReceiver>();
    ping->Callback(receiver);
    Script({kTimedOut, kAnswer});
    Poll(*ping);
    EXPECT_TRUE(receiver->Events.empty());
    Poll(*ping);
    ASSERT_EQ(receiver->Events.size(), 1u);
    EXPECT_TRUE(receiver->Events[0].Online);
}

TEST_P(CPingPollTest, UnresolvedNameStaysYellowAndIsLookedUpAgainUntilItResolves) {
    auto ping = Ready(u"late.example");
    auto receiver = std::make_shared<RecordingReceiver>();
    ping->Callback(receiver);
    // Two polls show that a failed lookup is not remembered: each asks the resolver again, which
    // gives the 2 lookups checked below.
    for (int poll = 0; poll < 2; ++poll) {
        Poll(*ping);
        EXPECT_EQ(ping->IconIndex(), kIconUnresolved);
        EXPECT_EQ(ping->IPStr(), u"");
        EXPECT_EQ(ping->IP(), 0);
        EXPECT_EQ(ping->GetFormattedAddress(), u"late.example");
        EXPECT_EQ(ping->TriesUsed(), 0);
    }
    EXPECT_TRUE(fakes.Icmp->Sent.empty());
    EXPECT_EQ(fakes.Sockets->Lookups.size(), 2u);

    // The same object is used on, so this shows recovery without another Init. The third lookup is
    // the first that succeeds.
    fakes.Sockets->Hosts[u"late.example"] = Ipv4(10, 1, 2, 3);
    Script({kAnswer, kTimedOut});
    Poll(*ping);
    EXPECT_EQ(ping->IconIndex(), kIconAnswering);
    EXPECT_EQ(ping->GetFormattedAddress(), u"late.example [10.1.2.3]");
    // The two unresolved polls did not count as a starting point either, or this change to
    // answering would have raised an event.
    EXPECT_TRUE(receiver->Events.empty());  // the first completed poll raises nothing

    // Never looked up again, even when the name now points elsewhere.
    fakes.Sockets->Hosts[u"late.example"] = Ipv4(10, 9, 9, 9);
    Poll(*ping);
    // Four polls made three lookups: two that failed, one that succeeded and none in the last
    // poll.
    EXPECT_EQ(fakes.Sockets->Lookups.size(), 3u);
    EXPECT_EQ(fakes.Icmp->Sent.back().Address, Ipv4(10, 1, 2, 3));
    ASSERT_EQ(receiver->Events.size(), 1u);
    EXPECT_FALSE(receiver->Events[0].Online);
}

TEST_F(CPingTest, Ipv6HostsAreEchoedOverIpv6AndShownAsLiteralOrNameWithAddress) {
    struct Case {
        std::u16string Address;
        std::u16string Lookup;  // what the resolver is asked
        Ipv6Address Resolved;
        std::u16string IPStr;
        std::u16string Formatted;
    };
    const Ipv6Address doc = Ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1});
    // The scope 2 belongs to the resolved address. A name shows it as "%2", while a literal keeps
    // the zone it was written with, such as "%eth0".
    const Ipv6Address linkLocal = Ipv6({0xfe80, 0, 0, 0, 0, 0, 0, 1}, 2);
    const Case cases[] = {
        {u"2001:db8::1", u"2001:db8::1", doc, u"2001:db8::1", u"2001:db8::1"},
        {u"[2001:db8::1]", u"2001:db8::1", doc, u"2001:db8::1", u"2001:db8::1"},
        // A literal is kept as written, not rewritten into the recommended form.
        {u"2001:DB8:0::1", u"2001:DB8:0::1", doc, u"2001:DB8:0::1", u"2001:DB8:0::1"},
        {u"fe80::1%eth0", u"fe80::1%eth0", linkLocal, u"fe80::1%eth0", u"fe80::1%eth0"},
        {u"v6only.example", u"v6only.example", doc, u"2001:db8::1",
         u"v6only.example [2001:db8::1]"},
        {u"link.example", u"link.example", linkLocal, u"fe80::1%2", u"link.example [fe80::1%2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.Address));
        // The fakes are shared by all cases, so the records are emptied to let each case count
        // from zero.
        fakes.Icmp->Sent.clear();
        fakes.Sockets->Lookups.clear();
        // The host is entered only under the text the resolver should be asked for. A lookup with
        // the brackets still on would find nothing.
        fakes.Sockets->Hosts[c.Lookup] = c.Resolved;
        auto ping = Ready(c.Address);
        Script({kAnswer});
        ping->Ping();
        EXPECT_EQ(fakes.Sockets->Lookups, std::vector<std::u16string>{c.Lookup});
        EXPECT_EQ(ping->IconIndex(), kIconAnswering);
        EXPECT_EQ(ping->IPStr(), c.IPStr);
        // IP() holds IPv4 addresses only, so it is 0 here although the host is resolved. It must
        // not be taken as a sign of an unresolved host.
        EXPECT_EQ(ping->IP(), 0);
        EXPECT_EQ(U8(ping->GetFormattedAddress()), U8(c.Formatted));
        ASSERT_EQ(fakes.Icmp->Sent.size(), 1u);
        EXPECT_EQ(fakes.Icmp->Sent[0].Address6, c.Resolved);
        EXPECT_EQ(fakes.Icmp->Sent[0].Data.size(), 22u);
        EXPECT_EQ(fakes.Icmp->Sent[0].TimeoutMs, 250u);
    }
}

TEST_F(CPingTest, Ipv6HostIsResolvedOnceAndItsFailuresAreTheEchoStatuses) {
    fakes.Sockets->Hosts[u"v6only.example"] = Ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 5});
    auto ping = Ready(u"v6only.example", 2);
    auto receiver = std::make_shared<RecordingReceiver>();
    ping->Callback(receiver);
    Script({kAnswer});
    ping->Ping();
    // The name now points to an IPv4 host. The second poll must not notice, since the address
    // found first is kept.
    fakes.Sockets->Hosts[u"v6only.example"] = Ipv4(10, 0, 0, 9);
    Script({{kIpDestNetUnreachable, 0, 0}, {kIpTtlExpiredTransit, 0, 0}});
    ping->Ping();
    EXPECT_EQ(fakes.Sockets->Lookups.size(), 1u);
    EXPECT_EQ(ping->IconIndex(), kIconSilent);
    EXPECT_EQ(ping->TriesUsed(), 2);
    EXPECT_EQ(ping->ErrorCode(), kIpTtlExpiredTransit);
    // One request from the first poll and two from the second, because both tries failed. All
    // three must go to the first IPv6 address.
    ASSERT_EQ(fakes.Icmp->Sent.size(), 3u);
    for (const SentEcho& sent : fakes.Icmp->Sent) {
        EXPECT_EQ(sent.Address, 0u);
        EXPECT_EQ(sent.Address6, Ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 5}));
    }
    ASSERT_EQ(receiver->Events.size(), 1u);
    EXPECT_FALSE(receiver->Events[0].Online);
}

TEST_F(CPingTest, BracketsAroundANameAreNotTakenOff) {
    // The name without brackets can be resolved, so taking the brackets off by mistake would turn
    // the unresolved result into a resolved one.
    fakes.Sockets->Hosts[u"gateway"] = Ipv4(192, 168, 0, 1);
    auto ping = Ready(u"[gateway]");
    ping->Ping();
    EXPECT_EQ(fakes.Sockets->Lookups, std::vector<std::u16string>{u"[gateway]"});
    EXPECT_EQ(ping->IconIndex(), kIconUnresolved);
    EXPECT_EQ(ping->GetFormattedAddress(), u"[gateway]");
}

TEST_P(CPingPollTest, UnresolvedPollSendsNothingAndReportsNoAttempt) {
    auto ping = Ready(u"nowhere");
    // A reply is waiting: a poll that sent a request anyway would take it.
    Script({kTimedOut});
    for (int poll = 0; poll < 2; ++poll) {
        Poll(*ping);
        EXPECT_EQ(ping->RoundTripTime(), 0);
        EXPECT_EQ(ping->ErrorCode(), 0);
        EXPECT_EQ(ping->TriesUsed(), 0);
    }
    EXPECT_TRUE(fakes.Icmp->Sent.empty());
    // The scripted reply is still in the queue, which proves that no attempt took it.
    EXPECT_EQ(fakes.Icmp->Replies.size(), 1u);
}

TEST_P(CPingPollTest, FormattedAddressIsANameWithItsAddressOrADottedAddressAlone) {
    struct Case {
        const char* Name;
        std::u16string Address;
        std::u16string IPStr;
        std::u16string Shown;
    };
    const Case cases[] = {
        {"dotted", u"10.0.0.7", u"10.0.0.7", u"10.0.0.7"},
        {"name", u"gateway", u"192.168.0.1", u"gateway [192.168.0.1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto ping = Ready(c.Address);
        Script({kAnswer});
        Poll(*ping);
        EXPECT_EQ(ping->IPStr(), c.IPStr);
        EXPECT_EQ(ping->GetFormattedAddress(), c.Shown);
    }
}

TEST_P(CPingPollTest, AddressThatIsNoValidUnicastTextCountsAsUnresolved) {
    fakes.Sockets->Hosts[u"bcast"] = 0xFFFFFFFFu;
    auto ping = Ready(u"bcast");
    Poll(*ping);
    EXPECT_EQ(ping->IconIndex(), kIconUnresolved);
    EXPECT_EQ(ping->IP(), 0);
    EXPECT_EQ(ping->IPStr(), u"255.255.255.255");
    EXPECT_TRUE(fakes.Icmp->Sent.empty());
    Poll(*ping);
    // The address was not accepted, so the next poll looks the name up again as it does for an
    // unknown host.
    EXPECT_EQ(fakes.Sockets->Lookups.size(), 2u);
}

TEST_P(CPingPollTest, FailingReceiverPropagatesAndTheSameChangeIsReportedAgain) {
    auto ping = Ready();
    auto receiver = std::make_shared<RecordingReceiver>();
    ping->Callback(receiver);
    Script({kAnswer, kTimedOut, kTimedOut});
    Poll(*ping);
    // Poll 2 is the first change, from answering to silent, and its event is the one that throws.
    receiver->ThrowOnEvent = true;
    EXPECT_THROW(Poll(*ping), std::runtime_error);
    // The new state is stored before the receiver is called, so it survives the exception.
    EXPECT_EQ(ping->IconIndex(), kIconSilent);
    receiver->ThrowOnEvent = false;
    // The host is still silent, yet offline is raised again, because a report that failed does not
    // count as made. The two entries are the failed call and this one.
    Poll(*ping);
    ASSERT_EQ(receiver->Events.size(), 2u);
    EXPECT_FALSE(receiver->Events[1].Online);
}

TEST_F(CPingTest, NetworkPartOnAnotherThreadGivesTheSameOutcome) {
    auto ping = Ready(u"gateway", 2);
    auto receiver = std::make_shared<RecordingReceiver>();
    ping->Callback(receiver);
    Script({kAnswer, kTimedOut, kTimedOut});
    for (int poll = 0; poll < 2; ++poll) {
        // The plan is made and the result applied on the test's own thread. Only ExecutePoll runs
        // on the other one, and it works on the plan, not on the object.
        PollPlan plan = ping->MakePollPlan();
        PollResult result;
        std::thread worker([&] { result = CPing::ExecutePoll(plan); });
        // The join must come before the result is read; until then the worker may still be writing
        // it.
        worker.join();
        ping->ApplyPollResult(result);
    }
    EXPECT_EQ(ping->IconIndex(), kIconSilent);
    EXPECT_EQ(ping->TriesUsed(), 2);
    ASSERT_EQ(receiver->Events.size(), 1u);
}

TEST_F(CPingTest, PollPlanOutlivesTheObjectThatMadeIt) {
    auto ping = Ready();
    PollPlan plan = ping->MakePollPlan();
    ping.reset();
    EXPECT_EQ(fakes.Icmp->Closed, 0);  // the running poll still holds the handle
    Script({kAnswer});
    PollResult result = CPing::ExecutePoll(plan);
    EXPECT_EQ(result.IconIndex, kIconAnswering);
    // The plan held the last share of the handle, so emptying it closes the handle.
    plan = {};
    EXPECT_EQ(fakes.Icmp->Closed, 1);
}

TEST_F(CPingTest, ResolverFailureIsCarriedBackAndRaisedWhereTheResultIsApplied) {
    class ThrowingSockets final : public ISocketLibrary {
    public:
        // Startup succeeds so that Init passes and the error first arises in the lookup.
        int32_t Startup(uint16_t) override { return 0; }
        int32_t Cleanup() override { return 0; }
        std::optional<HostAddress> ResolveName(const std::u16string&) override {
            // RaiseError leaves by an exception, so the function needs no return value.
            RaiseError(kErrOutOfMemory, u"resolver");
        }
    };
    PlatformPorts ports = fakes.Ports();
    ports.Sockets = std::make_shared<ThrowingSockets>();
    // The replaced port is installed before Ready(), so that the object made there works with it.
    InstallPlatform(ports);
    auto ping = Ready();
    // ExecutePoll does not throw here. It puts the exception into Failure, so that a worker can
    // hand it over, and ApplyPollResult throws it on the side that applies the result.
    PollResult result = CPing::ExecutePoll(ping->MakePollPlan());
    ASSERT_TRUE(result.Failure);
    EXPECT_THROW(ping->ApplyPollResult(result), RuntimeError);
    EXPECT_EQ(ping->IconIndex(), kIconUnresolved);
}

// StartPoll where the handle waits on the event loop.
class StartPollTest : public CPingTest {
protected:
    StartPollTest() { fakes.Icmp->Async = true; }
    // The callback only collects results and does not apply them, so a test can look between the
    // steps. It refers to the fixture and must not be called after the test has ended.
    std::function<void(const PollResult&)> Keep() {
        return [this](const PollResult& result) { results.push_back(result); };
    }
    std::vector<PollResult> results;
};

TEST_F(StartPollTest, ResolvedAddressIsPolledWithoutAWorker) {
    auto ping = Ready(u"10.0.0.7");
    // This makes the lookup alone and stores the address in the object. The next plan then starts
    // from a resolved address.
    ping->ApplyPollResult(CPing::ResolvePoll(ping->MakePollPlan()));
    ASSERT_NE(ping->IP(), 0);
    Script({kAnswer});
    CPing::StartPoll(ping->MakePollPlan(), Keep());
    // With the address known there is nothing for the worker, so the request is sent right inside
    // StartPoll.
    EXPECT_TRUE(fakes.BackgroundWork->Pending.empty());
    ASSERT_EQ(fakes.Icmp->Sent.size(), 1u);
    EXPECT_TRUE(results.empty());  // nothing completes inside StartPoll
    fakes.Icmp->Complete();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].IconIndex, kIconAnswering);
}

TEST_F(StartPollTest, OnlyTheLookupRunsOnTheWorker) {
    auto ping = Ready(u"gateway");
    Script({kAnswer});
    CPing::StartPoll(ping->MakePollPlan(), Keep());
    ASSERT_EQ(fakes.BackgroundWork->Pending.size(), 1u);
    // RunWork() does the worker's part without the continuation, which makes the state between the
    // two visible.
    fakes.BackgroundWork->RunWork();
    EXPECT_EQ(fakes.Sockets->Lookups.size(), 1u);
    EXPECT_TRUE(fakes.Icmp->Sent.empty());  // the worker never touches the handle
    // The continuation runs on the event loop and is what sends the request to the address just
    // found.
    fakes.BackgroundWork->Finish();
    ASSERT_EQ(fakes.Icmp->Sent.size(), 1u);
    EXPECT_EQ(fakes.Icmp->Sent[0].Address, Ipv4(192, 168, 0, 1));
    fakes.Icmp->Complete();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ResolutionRan);
    EXPECT_EQ(results[0].TriesUsed, 1);
}

TEST_F(StartPollTest, Ipv6HostIsPolledOnTheEventLoopAsAnIpv4HostIs) {
    const Ipv6Address address = Ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 5});
    fakes.Sockets->Hosts[u"v6only.example"] = address;
    auto ping = Ready(u"v6only.example", 2);
    // The first attempt times out and the second answers, so the poll has to go through the event
    // loop twice.
    Script({{kIpReqTimedOut, 0, 0}, kAnswer});
    CPing::StartPoll(ping->MakePollPlan(), Keep());
    ASSERT_EQ(fakes.BackgroundWork->Pending.size(), 1u);
    fakes.BackgroundWork->Finish();
    EXPECT_TRUE(fakes.BackgroundWork->Pending.empty());  // only the lookup went there
    ASSERT_EQ(fakes.Icmp->Sent.size(), 1u);
    fakes.Icmp->Complete();
    // The end of the first attempt sends the second request. No result may be reported until that
    // one ends too.
    ASSERT_EQ(fakes.Icmp->Sent.size(), 2u);
    EXPECT_TRUE(results.empty());
    fakes.Icmp->Complete();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].TriesUsed, 2);
    EXPECT_EQ(results[0].IconIndex, kIconAnswering);
    // Without this step the object would not learn the address, and the next plan would need a
    // lookup again.
    ping->ApplyPollResult(results[0]);

    // Resolved now: the next poll needs no worker at all.
    Script({kAnswer});
    CPing::StartPoll(ping->MakePollPlan(), Keep());
    EXPECT_TRUE(fakes.BackgroundWork->Pending.empty());
    fakes.Icmp->Complete();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].ResolutionRan);
    ASSERT_EQ(fakes.Icmp->Sent.size(), 3u);
    for (const SentEcho& sent : fakes.Icmp->Sent) {
        EXPECT_EQ(sent.Address6, address);
    }
}

TEST_F(StartPollTest, HandleWithoutEventLoopWaitRunsTheWholePollOnTheWorker) {
    // This undoes what the fixture's constructor set, so the handle cannot wait on the event loop.
    fakes.Icmp->Async = false;
    auto ping = Ready(u"10.0.0.7");
    Script({kAnswer});
    CPing::StartPoll(ping->MakePollPlan(), Keep());
    ASSERT_EQ(fakes.BackgroundWork->Pending.size(), 1u);
    fakes.BackgroundWork->RunWork();
    // Unlike with a waiting handle, the request is already sent in the worker's part. The result
    // still arrives only with Finish(), on the event loop.
    EXPECT_EQ(fakes.Icmp->Sent.size(), 1u);
    EXPECT_TRUE(results.empty());
    fakes.BackgroundWork->Finish();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].IconIndex, kIconAnswering);
}

TEST_F(StartPollTest, ObjectEndingWhileTheLookupRunsEndsThePollWithoutResult) {
    auto ping = Ready(u"gateway");
    CPing::StartPoll(ping->MakePollPlan(), Keep());
    ping.reset();
    EXPECT_EQ(fakes.Icmp->Closed, 1);  // the worker's share does not keep the handle
    // The lookup still comes to its end, but its continuation finds the handle gone, sends nothing
    // and does not call back.
    fakes.BackgroundWork->Finish();
    EXPECT_TRUE(fakes.Icmp->Sent.empty());
    EXPECT_TRUE(results.empty());
}

TEST_F(StartPollTest, ObjectEndingDuringAnAttemptDropsThePoll) {
    auto ping = Ready(u"10.0.0.7", 3);
    ping->ApplyPollResult(CPing::ResolvePoll(ping->MakePollPlan()));
    // The plan is a temporary, so after this line the object is what keeps the handle open.
    CPing::StartPoll(ping->MakePollPlan(), Keep());
    ASSERT_EQ(fakes.Icmp->Completions.size(), 1u);
    ping.reset();
    EXPECT_EQ(fakes.Icmp->Closed, 1);
    // Closing the handle also removes the waiting completion, so the callback is not called, not
    // even with a failure.
    EXPECT_TRUE(fakes.Icmp->Completions.empty());
    EXPECT_TRUE(results.empty());
}

TEST_F(StartPollTest, AbandonedPollSendsNoFurtherRequest) {
    auto ping = Ready(u"10.0.0.7", 3);
    ping->ApplyPollResult(CPing::ResolvePoll(ping->MakePollPlan()));
    // The plan is kept in a variable because AbandonPoll must get the same plan that was started.
    const PollPlan plan = ping->MakePollPlan();
    CPing::StartPoll(plan, Keep());
    AbandonPoll(plan);
    EXPECT_EQ(fakes.Icmp->CancelledWaits, 1);
    // The attempt under way ends as timed out and is reported. The two tries left are given up,
    // which is why one request and one try are expected.
    fakes.Icmp->Complete();
    EXPECT_EQ(fakes.Icmp->Sent.size(), 1u);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].TriesUsed, 1);
    EXPECT_EQ(results[0].ErrorCode, kIpReqTimedOut);
}

}  // namespace
}  // namespace tw::test
