// The poll cycle across a system sleep and network changes: a poll that spans a sleep
// leaves no trace, the poll after a resume waits for the network to settle, a network
// change brings one poll soon, and a storm of changes no more than one per hold-off.

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "log/csLog.h"
#include "platform/Utf.h"
#include "startup/Global.h"
#include "startup/modSettings.h"
#include "tray/PollSchedule.h"
#include "tray/TrayMenu.h"
#include "tray/TrayTest.h"
#include "tray/frmTray.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kMs = 1000000;
const std::string kGreenTip = ExpectedTooltip(kHostShown, ExpectedRttStatus(3, 1));

class PollScheduleTest : public TrayTest {
protected:
    // Loaded, with the host answering at the first poll.
    void StartGreen(int32_t tries = 1) {
        Start(kHostIp, tries);
        FinishFirstPoll({Answer(3)});
        ASSERT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    }
    // A fresh program at `interval`, the host answering at the first poll.
    void Restart(int32_t interval) {
        ResetProgramGlobals();
        // A poll still away holds a handle of these fakes: it goes before they do.
        fakes.BackgroundWork->Pending.clear();
        fakes = FakePlatform();
        InstallPlatform(fakes.Ports());
        LogIn(folder + "/run" + std::to_string(runs_++)).MaxBufferSize(1);
        std::filesystem::create_directories(Utf16ToUtf8(gLog().Path()));
        gInterval = interval;
        fakes.Sockets->Hosts[kHostIp] = Ipv4(10, 203, 1, 2);
        StartGreen();
    }
    FakeTimers::State& PollTimer() { return fakes.Timers->Last(); }
    // The form makes its early-poll timer just before its poll timer.
    FakeTimers::State& EarlyTimer() {
        return *fakes.Timers->Created[fakes.Timers->Created.size() - 2];
    }
    void TickEarly() {
        FakeTimers::State& early = EarlyTimer();
        ASSERT_TRUE(early.Enabled) << "no early poll is due";
        early.Tick();
    }
    size_t PollsAway() const { return fakes.BackgroundWork->Pending.size(); }
    // The tray calls that change what the user sees, from `from` on.
    std::vector<std::string> Shown(size_t from) const {
        std::vector<std::string> shown;
        for (const std::string& entry : Journal(from)) {
            if (!entry.starts_with("Timer") && !entry.starts_with("Work")) {
                shown.push_back(entry);
            }
        }
        return shown;
    }

private:
    int runs_ = 0;
};

// Runs the form's timers and the system's clock a millisecond at a time from the moment
// it is made (time 0, the interval timer just started): a timer ticks once its interval
// has passed since its countdown last began, network changes come at the given times,
// and each poll comes back with `reply` `pollMs` after it started.
class Timeline {
public:
    struct Poll {
        int64_t AtMs;
        bool Early;  // started by the early timer, not the interval
        bool operator==(const Poll&) const = default;
        friend void PrintTo(const Poll& poll, std::ostream* out) {
            *out << poll.AtMs << (poll.Early ? " ms early" : " ms interval");
        }
    };

    Timeline(FakePlatform& fakes, int64_t pollMs, EchoReply reply)
        : fakes_(fakes), pollMs_(pollMs), reply_(reply) {
        for (const auto& timer : fakes_.Timers->Created) {
            starts_[timer.get()] = timer->Starts;
            due_[timer.get()] = timer->Interval;
        }
    }

    // Advances to `untilMs` with network changes at `changes` (ascending).
    void Run(const std::vector<int64_t>& changes, int64_t untilMs) {
        size_t next = 0;
        while (now_ < untilMs) {
            ++now_;
            fakes_.SystemEvents->Pass(kMs);
            if (returnAt_ == now_) {
                fakes_.Icmp->Replies = {reply_};
                fakes_.BackgroundWork->Finish();
                Observe(false);
            }
            for (; next < changes.size() && changes[next] == now_; ++next) {
                fakes_.SystemEvents->NetworkChange();
                Observe(false);
            }
            const auto& created = fakes_.Timers->Created;
            for (size_t i = 0; i < created.size(); ++i) {
                FakeTimers::State* timer = created[i].get();
                if (timer->Enabled && due_[timer] == now_) {
                    timer->Tick();
                    Observe(i + 2 == created.size());
                }
            }
        }
    }

    std::vector<Poll> Polls;

private:
    void Observe(bool early) {
        for (const auto& timer : fakes_.Timers->Created) {
            if (timer->Starts != starts_[timer.get()]) {
                starts_[timer.get()] = timer->Starts;
                due_[timer.get()] = now_ + timer->Interval;
            }
        }
        if (fakes_.BackgroundWork->Pending.size() > away_) {
            Polls.push_back({now_, early});
            returnAt_ = now_ + pollMs_;
        }
        away_ = fakes_.BackgroundWork->Pending.size();
    }

    FakePlatform& fakes_;
    int64_t pollMs_;
    EchoReply reply_;
    int64_t now_ = 0;
    int64_t returnAt_ = -1;
    size_t away_ = 0;
    std::map<const FakeTimers::State*, int> starts_;
    std::map<const FakeTimers::State*, int64_t> due_;
};

// Changes every `everyMs` from `fromMs` to `toMs`.
std::vector<int64_t> Storm(int64_t fromMs, int64_t toMs, int64_t everyMs) {
    std::vector<int64_t> changes;
    for (int64_t t = fromMs; t <= toMs; t += everyMs) {
        changes.push_back(t);
    }
    return changes;
}

std::vector<int64_t> Joined(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(PollScheduleTest, APollThatSpansASleepChangesNothingAndWritesNothing) {
    struct Case {
        const char* Name;
        std::function<void(FakeSystemEvents&)> Sleep;
        bool Counts;         // the poll's silence is taken as the host's
        size_t EchoesSent;   // of the poll's three tries
        int CancelledWaits;  // the echo wait cut short
    };
    const std::vector<Case> cases = {
        {"suspend and resume reported",
         [](FakeSystemEvents& s) {
             s.Suspend();
             s.Pass(0, 40 * kSecond);
             s.Resume();
         },
         false, 1, 1},
        {"only the resume reported",
         [](FakeSystemEvents& s) {
             s.Pass(0, 40 * kSecond);
             s.Resume();
         },
         false, 1, 1},
        {"only suspend reported so far", [](FakeSystemEvents& s) { s.Suspend(); }, false, 1, 1},
        {"no service, the clocks show 1.2 s asleep",
         [](FakeSystemEvents& s) { s.Pass(kSecond / 5, kSecond * 6 / 5); }, false, 3, 0},
        {"no service, the clocks differ by 0.9 s",
         [](FakeSystemEvents& s) { s.Pass(0, kSecond * 9 / 10); }, true, 3, 0},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetProgramGlobals();
        // A poll still away holds a handle of these fakes: it goes before they do.
        fakes.BackgroundWork->Pending.clear();
        fakes = FakePlatform();
        InstallPlatform(fakes.Ports());
        LogIn(folder + "/row" + std::to_string(run++)).MaxBufferSize(1);
        std::filesystem::create_directories(Utf16ToUtf8(gLog().Path()));
        gInterval = 5000;
        fakes.Sockets->Hosts[kHostIp] = Ipv4(10, 203, 1, 2);

        StartGreen(3);
        const std::vector<std::string> linesBefore = LogLines();
        const size_t journalBefore = fakes.Journal->size();
        const size_t sentBefore = fakes.Icmp->Sent.size();

        fakes.Timers->Tick();
        ASSERT_EQ(PollsAway(), 1u);
        // The echo waits on the host while the system goes to sleep.
        fakes.BackgroundWork->Pending.front().Work =
            [work = fakes.BackgroundWork->Pending.front().Work, &c, this] {
                c.Sleep(*fakes.SystemEvents);
                work();
            };
        FinishPoll();

        EXPECT_EQ(fakes.Icmp->Sent.size() - sentBefore, c.EchoesSent);
        EXPECT_EQ(fakes.Icmp->CancelledWaits, c.CancelledWaits);
        if (c.Counts) {
            EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_RED");
            EXPECT_EQ(fakes.TrayIcon->Balloons.size(), 1u);
            EXPECT_EQ(LogLines().size(), linesBefore.size() + 1);
            continue;
        }
        EXPECT_THAT(Shown(journalBefore), IsEmpty());
        EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
        EXPECT_EQ(U8(fakes.TrayIcon->Tip), kGreenTip);
        EXPECT_THAT(fakes.TrayIcon->Balloons, IsEmpty());
        EXPECT_EQ(LogLines(), linesBefore);
        EXPECT_FALSE(PollTimer().Enabled);
    }
}

TEST_F(PollScheduleTest, ThePollAfterResumeStartsAfterTheSettlingTime) {
    StartGreen();
    fakes.SystemEvents->Suspend();
    EXPECT_FALSE(PollTimer().Enabled);
    fakes.SystemEvents->NetworkChange();  // the adapter goes down as the system sleeps
    EXPECT_EQ(EarlyTimer().Interval, kMissedResumeMs);

    fakes.SystemEvents->Resume();
    EXPECT_FALSE(PollTimer().Enabled);
    EXPECT_TRUE(EarlyTimer().Enabled);
    EXPECT_EQ(EarlyTimer().Interval, kResumeSettleMs);
    EXPECT_EQ(kResumeSettleMs, 2000);
    fakes.SystemEvents->NetworkChange();  // Wi-Fi comes back while settling
    EXPECT_EQ(EarlyTimer().Interval, kResumeSettleMs);
    EXPECT_EQ(PollsAway(), 0u);

    TickEarly();
    ASSERT_EQ(PollsAway(), 1u);
    EXPECT_FALSE(EarlyTimer().Enabled);
    fakes.Icmp->Replies = {Answer(7)};
    FinishPoll();
    EXPECT_EQ(U8(fakes.TrayIcon->Tip), ExpectedTooltip(kHostShown, ExpectedRttStatus(7, 1)));
    // From here on the interval rules again.
    EXPECT_TRUE(PollTimer().Enabled);
    EXPECT_EQ(PollTimer().Interval, 5000);
    EXPECT_FALSE(EarlyTimer().Enabled);
}

TEST_F(PollScheduleTest, AFirstPollDroppedBySleepLeavesTheFirstPollLinesToTheNextOne) {
    Start();
    fakes.SystemEvents->Suspend();
    fakes.SystemEvents->Resume();
    FinishFirstPoll({Silence()});
    EXPECT_THAT(LogLines(), IsEmpty());
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_YELLOW");

    TickEarly();
    fakes.Icmp->Replies = {Silence()};
    FinishPoll();
    EXPECT_THAT(LogLines(), ElementsAre(ExpectedAddressLine(kHostShown), kOfflineLine));
    EXPECT_THAT(fakes.TrayIcon->Balloons, IsEmpty());  // the first poll raises no event
}

TEST_F(PollScheduleTest, ABurstOfNetworkChangesDuringAPollGivesExactlyOneExtraPollAfterIt) {
    StartGreen();
    fakes.Timers->Tick();
    ASSERT_EQ(PollsAway(), 1u);
    for (int i = 0; i < 5; ++i) {
        fakes.SystemEvents->NetworkChange();
    }
    EXPECT_EQ(PollsAway(), 1u);
    EXPECT_FALSE(EarlyTimer().Enabled);

    fakes.Icmp->Replies = {Silence()};
    FinishPoll();
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_RED");
    ASSERT_TRUE(EarlyTimer().Enabled);
    EXPECT_LE(EarlyTimer().Interval, 1000);
    fakes.SystemEvents->NetworkChange();
    TickEarly();
    EXPECT_EQ(PollsAway(), 1u);
    EXPECT_FALSE(PollTimer().Enabled);

    fakes.Icmp->Replies = {Answer(3)};
    FinishPoll();
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    EXPECT_FALSE(EarlyTimer().Enabled);
    EXPECT_TRUE(PollTimer().Enabled);
    EXPECT_EQ(PollsAway(), 0u);
    EXPECT_EQ(fakes.TrayIcon->Balloons.size(), 2u);  // offline, then online: 1→2 and 2→1 only
}

TEST_F(PollScheduleTest, ANetworkChangeBetweenPollsStartsOnePollWithinASecond) {
    StartGreen();
    fakes.SystemEvents->NetworkChange();
    fakes.SystemEvents->NetworkChange();
    ASSERT_TRUE(EarlyTimer().Enabled);
    EXPECT_LE(EarlyTimer().Interval, 1000);
    EXPECT_EQ(PollsAway(), 0u);
    TickEarly();
    EXPECT_EQ(PollsAway(), 1u);
    EXPECT_FALSE(PollTimer().Enabled);
    EXPECT_FALSE(EarlyTimer().Enabled);
    FinishFirstPoll({Answer(3)});
    EXPECT_TRUE(PollTimer().Enabled);
    EXPECT_FALSE(EarlyTimer().Enabled);
}

TEST_F(PollScheduleTest, PollsBroughtForwardByChangesStartAtLeastTheHoldOffApart) {
    // The times are for changes polled 300 ms later and a hold-off of 5 s.
    using Poll = Timeline::Poll;
    struct Case {
        const char* Name;
        int32_t Interval;
        int64_t PollMs;  // how long each poll is away
        std::vector<int64_t> Changes;
        int64_t UntilMs;
        std::vector<Poll> Polls;
    };
    const std::vector<Case> cases = {
        {"one change after a quiet spell", 30000, 20, {1000}, 8000, {{1300, true}}},
        {"a burst of changes", 30000, 20, Storm(1000, 1290, 10), 8000, {{1300, true}}},
        {"changes all through the hold-off: one poll when it ends",
         30000,
         20,
         {1000, 1400, 3000, 4999, 6000, 6299},
         15000,
         {{1300, true}, {6300, true}}},
        {"a storm of 500 changes a second for 30 s",
         30000,
         20,
         Storm(1000, 31000, 2),
         40000,
         {{1300, true},
          {6300, true},
          {11300, true},
          {16300, true},
          {21300, true},
          {26300, true},
          {31300, true}}},
        {"after a storm and a quiet spell a change is polled at the delay again",
         30000,
         20,
         Joined(Storm(1000, 11000, 2), {20000}),
         25000,
         {{1300, true}, {6300, true}, {11300, true}, {20300, true}}},
        // Both rules meet 300 ms before the hold-off ends.
        {"a change 301 ms before the hold-off ends waits for its end",
         30000,
         20,
         {1000, 5999},
         9000,
         {{1300, true}, {6300, true}}},
        {"a change 300 ms before the hold-off ends is polled at its end",
         30000,
         20,
         {1000, 6000},
         9000,
         {{1300, true}, {6300, true}}},
        {"a change 299 ms before the hold-off ends is polled 300 ms later",
         30000,
         20,
         {1000, 6001},
         9000,
         {{1300, true}, {6301, true}}},
        {"a change 1 ms before the hold-off ends",
         30000,
         20,
         {1000, 6299},
         9000,
         {{1300, true}, {6599, true}}},
        {"a change as the hold-off ends",
         30000,
         20,
         {1000, 6300},
         9000,
         {{1300, true}, {6600, true}}},
        {"a change 1 ms after the hold-off ends",
         30000,
         20,
         {1000, 6301},
         9000,
         {{1300, true}, {6601, true}}},
        {"a change while the poll it brought is away",
         30000,
         20,
         {1000, 1310},
         9000,
         {{1300, true}, {6300, true}}},
        {"a change as that poll comes back",
         30000,
         20,
         {1000, 1320},
         9000,
         {{1300, true}, {6300, true}}},
        {"a change during a poll longer than the hold-off: 300 ms after it",
         30000,
         7000,
         {1000, 2000},
         12000,
         {{1300, true}, {8600, true}}},
        {"a change while an interval poll is away: 300 ms after it",
         3000,
         20,
         {3010},
         5000,
         {{3000, false}, {3320, true}}},
        {"an interval tick first serves the change and starts the hold-off",
         3000,
         20,
         {2800, 4000},
         10000,
         {{3000, false}, {6020, false}, {9040, false}}},
        {"the interval goes on through a storm, which adds one poll",
         3000,
         20,
         Storm(1000, 16000, 2),
         20000,
         {{1300, true},
          {4320, false},
          {7340, false},
          {10360, false},
          {13380, false},
          {16400, false},
          {19420, false}}},
        {"the interval goes on after a storm",
         6000,
         20,
         Storm(1000, 11000, 2),
         30000,
         {{1300, true},
          {6300, true},
          {11300, true},
          {17320, false},
          {23340, false},
          {29360, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Restart(c.Interval);
        Timeline timeline(fakes, c.PollMs, Answer(3));
        timeline.Run(c.Changes, c.UntilMs);
        EXPECT_THAT(timeline.Polls, ElementsAreArray(c.Polls));
        // Whatever the pattern: the early polls after the first start the hold-off apart.
        int64_t lastEarly = -kNetworkHoldOffMs;
        for (const Poll& poll : timeline.Polls) {
            if (poll.Early) {
                EXPECT_GE(poll.AtMs - lastEarly, kNetworkHoldOffMs) << poll.AtMs;
                lastEarly = poll.AtMs;
            }
        }
    }
}

TEST_F(PollScheduleTest, AnIntervalTickBeforeTheEarlyPollTakesItsPlace) {
    StartGreen();
    fakes.SystemEvents->NetworkChange();
    fakes.Timers->Tick();
    EXPECT_EQ(PollsAway(), 1u);
    EXPECT_FALSE(EarlyTimer().Enabled);
}

TEST_F(PollScheduleTest, AWakeUpNeverReportedStillLetsPollingGoOn) {
    StartGreen();
    fakes.SystemEvents->Suspend();
    EXPECT_EQ(PollsAway(), 0u);
    TickEarly();  // kMissedResumeMs awake since the suspend
    EXPECT_EQ(PollsAway(), 1u);
    FinishFirstPoll({Answer(3)});
    EXPECT_TRUE(PollTimer().Enabled);
    fakes.SystemEvents->NetworkChange();
    EXPECT_TRUE(EarlyTimer().Enabled);  // awake again: changes count
}

TEST_F(PollScheduleTest, UnloadingStopsTheWatchAndTheEarlyPoll) {
    StartGreen();
    fakes.SystemEvents->NetworkChange();
    ASSERT_NE(fakes.SystemEvents->Sink, nullptr);
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_EQ(fakes.SystemEvents->Sink, nullptr);
    EXPECT_FALSE(EarlyTimer().Enabled);
}

}  // namespace
}  // namespace tw::test
