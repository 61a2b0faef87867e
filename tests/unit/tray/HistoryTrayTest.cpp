// The tray form with /History: one line for every finished poll beside the log, none for a
// poll dropped across a sleep, and no file at all without the key.

#include <filesystem>

#include "log/csLog.h"
#include "platform/Utf.h"
#include "startup/modSettings.h"
#include "tray/TrayMenu.h"
#include "tray/TrayTest.h"
#include "tray/frmTray.h"

namespace tw::test {
namespace {

constexpr char kHeader[] = "time,rtt_ms,status,tries\r\n";
constexpr char kTime[] = "2015-03-07T09:05:02+03:00";
// Polls this far apart are written one by one.
constexpr int32_t kLongInterval = 30000;

class HistoryTrayTest : public TrayTest {
protected:
    std::string HistoryPath() const { return Joined(folder, "10.203.1.2.v2.csv"); }
    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    static std::string Row(const std::string& rest) { return kTime + ("," + rest + "\r\n"); }
};

TEST_F(HistoryTrayTest, EveryFinishedPollAddsItsLine) {
    gHistory = true;
    gInterval = kLongInterval;
    Start(kHostIp, 3);
    FinishFirstPoll({Answer(12)});
    Poll({Silence(), Silence(), Silence()});
    Poll({Silence(), Answer(40)});
    fakes.Clock->UtcOffsetMinutes = -210;
    // The poll's status is its last echo's, as the tooltip shows it.
    Poll({Silence(), Silence(), {kIpDestHostUnreachable, 0, 0}});
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("12,0,1") + Row(",11010,3") + Row("40,0,2") +
                                            "2015-03-07T09:05:02-03:30,,11003,3\r\n");
}

TEST_F(HistoryTrayTest, AnAddressNotResolvedIsWrittenWithoutTriesOrRoundTrip) {
    gHistory = true;
    gInterval = kLongInterval;
    fakes.Sockets->Hosts.clear();
    Start(u"router.example");
    FinishPoll();
    fakes.Sockets->Hosts[u"router.example"] = Ipv4(10, 203, 1, 2);
    Poll({Answer(7)});
    EXPECT_EQ(FileBytes(Joined(folder, "router.example.v2.csv")),
              kHeader + Row(",11050,0") + Row("7,0,1"));
}

TEST_F(HistoryTrayTest, APollDroppedAcrossASleepLeavesNoLine) {
    gHistory = true;
    gInterval = kLongInterval;
    Start();
    FinishFirstPoll({Answer(3)});
    PollAcrossASleep();
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1"));
}

// The timer that writes the lines kept in the quiet time after a write.
FakeTimers::State* QuietTimer(FakeTimers& timers) {
    for (const auto& timer : timers.Created) {
        if (timer->Interval == csHistory::kBatchMs) {
            return timer.get();
        }
    }
    return nullptr;
}

// The poll timer, by its interval: the quiet timer was made after it.
void TickTimerOf(FakeTimers& timers, int32_t interval) {
    for (const auto& timer : timers.Created) {
        if (timer->Interval == interval && timer->Enabled && timer->Tick) {
            timer->Tick();
            return;
        }
    }
    ADD_FAILURE() << "no running timer of " << interval << " ms";
}

TEST_F(HistoryTrayTest, AtAShortIntervalThePollsOfTenSecondsGoInOneWrite) {
    gHistory = true;
    gInterval = 1000;
    Start();
    FinishFirstPoll({Answer(3)});
    const size_t writes = fakes.Files->Calls.size();
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1"));
    FakeTimers::State* quiet = QuietTimer(*fakes.Timers);
    ASSERT_NE(quiet, nullptr);
    EXPECT_TRUE(quiet->Enabled);
    for (int32_t rtt : {4, 5}) {
        fakes.Icmp->Replies = {Answer(rtt)};
        TickTimerOf(*fakes.Timers, gInterval);
        FinishPoll();
    }
    EXPECT_EQ(fakes.Files->Calls.size(), writes);  // kept, not yet written
    quiet->Tick();
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1") + Row("4,0,1") + Row("5,0,1"));
    EXPECT_EQ(fakes.Files->Calls.size(), writes + 1);
    // The write started the next quiet time; what it keeps, Exit writes.
    EXPECT_TRUE(quiet->Enabled);
    fakes.Icmp->Replies = {Answer(6)};
    TickTimerOf(*fakes.Timers, gInterval);
    FinishPoll();
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_EQ(FileBytes(HistoryPath()),
              kHeader + Row("3,0,1") + Row("4,0,1") + Row("5,0,1") + Row("6,0,1"));
}

TEST_F(HistoryTrayTest, OpeningTheGraphWritesTheLinesKeptFirst) {
    gHistory = true;
    gInterval = 1000;
    Start();
    FinishFirstPoll({Answer(3)});
    fakes.Icmp->Replies = {Answer(4)};
    TickTimerOf(*fakes.Timers, gInterval);
    FinishPoll();
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1"));
    fakes.MenuBinders->Click(kMnuContext, kMnuContextGraph);
    ASSERT_EQ(fakes.Graph->Openings.size(), 1u);
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1") + Row("4,0,1"));
}

TEST_F(HistoryTrayTest, WithoutTheKeyNoFileIsWrittenAndTheLogIsAsBefore) {
    Start();
    FinishFirstPoll({Answer(12)});
    Poll({Silence()});
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"host.log"});
    for (const auto& call : fakes.Files->Calls) {
        EXPECT_EQ(U8(call.Path), Joined(folder, "host.log"));
    }
    EXPECT_TRUE(fakes.Files->Renames.empty());
}

TEST_F(HistoryTrayTest, ExitWritesLinesKeptFromAFailedWriteWithoutWaiting) {
    gHistory = true;
    Start();
    // A folder in the file's place makes its append fail.
    std::filesystem::create_directory(HistoryPath());
    FinishFirstPoll({Answer(12)});
    ASSERT_TRUE(std::filesystem::is_directory(HistoryPath()));
    std::filesystem::remove(HistoryPath());
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("12,0,1"));
    bool sawZeroWait = false;
    for (const auto& call : fakes.Files->Calls) {
        sawZeroWait |= U8(call.Path) == HistoryPath() && call.LockWait.count() == 0;
    }
    EXPECT_TRUE(sawZeroWait);
}

}  // namespace
}  // namespace tw::test
