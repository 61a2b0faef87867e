// The poll cycle across a system sleep and network changes: a poll that spans a sleep
// leaves no trace, the poll after a resume waits for the network to settle, and a
// network change brings one poll soon.

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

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
using ::testing::IsEmpty;

constexpr int64_t kSecond = 1000000000;
constexpr char kGreenTip[] = "10.203.1.2\r\nRTT: 3 ms, TR: 1";

class PollScheduleTest : public TrayTest {
protected:
    // Loaded, with the host answering at the first poll.
    void StartGreen(int32_t tries = 1) {
        Start(kHostIp, tries);
        FinishFirstPoll({Answer(3)});
        ASSERT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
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
};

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
    EXPECT_EQ(U8(fakes.TrayIcon->Tip), "10.203.1.2\r\nRTT: 7 ms, TR: 1");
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
    EXPECT_THAT(LogLines(),
                ElementsAre("Пингуем адрес: 10.203.1.2", "Пингуемый хост не доступен."));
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
