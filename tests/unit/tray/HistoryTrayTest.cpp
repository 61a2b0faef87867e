// The tray form with /History: one line for every finished poll beside the log, none for a
// poll dropped across a sleep, and no file at all without the key.

#include <chrono>
#include <filesystem>
#include <fstream>

#include "log/csLog.h"
#include "platform/Utf.h"
#include "startup/modSettings.h"
#include "tray/GraphScene.h"
#include "tray/History.h"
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
    gSettings.History = true;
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
    gSettings.History = true;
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
    gSettings.History = true;
    gInterval = kLongInterval;
    Start();
    FinishFirstPoll({Answer(3)});
    PollAcrossASleep();
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1"));
}

// The timer that writes the lines of a batch whose polls come slower than expected.
FakeTimers::State* LongestWaitTimer(FakeTimers& timers) {
    for (const auto& timer : timers.Created) {
        if (timer->Interval == 2 * csHistory::kBatchMs) {
            return timer.get();
        }
    }
    return nullptr;
}

// The poll timer, by its interval: the history's timer was made after it.
void TickTimerOf(FakeTimers& timers, int32_t interval) {
    for (const auto& timer : timers.Created) {
        if (timer->Interval == interval && timer->Enabled && timer->Tick) {
            timer->Tick();
            return;
        }
    }
    ADD_FAILURE() << "no running timer of " << interval << " ms";
}

TEST_F(HistoryTrayTest, AtAShortIntervalThePollsOfTenSecondsGoInOneWriteOnThePollsOwnTurn) {
    gSettings.History = true;
    gInterval = 1000;
    Start();
    FinishFirstPoll({Answer(3)});
    const size_t writes = fakes.Files->Calls.size();
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1"));
    std::string expected = kHeader + Row("3,0,1");
    for (int32_t rtt = 4; rtt < 13; ++rtt) {
        fakes.Icmp->Replies = {Answer(rtt)};
        TickTimerOf(*fakes.Timers, gInterval);
        FinishPoll();
        expected += Row(std::to_string(rtt) + ",0,1");
    }
    EXPECT_EQ(fakes.Files->Calls.size(), writes);  // nine kept, not yet written
    FakeTimers::State* longest = LongestWaitTimer(*fakes.Timers);
    ASSERT_NE(longest, nullptr);
    EXPECT_TRUE(longest->Enabled);
    fakes.Icmp->Replies = {Answer(13)};
    TickTimerOf(*fakes.Timers, gInterval);
    FinishPoll();
    expected += Row("13,0,1");
    EXPECT_EQ(FileBytes(HistoryPath()), expected);
    EXPECT_EQ(fakes.Files->Calls.size(), writes + 1);
    // No timer of the history's is left to wake the program; what the next batch keeps,
    // Exit writes.
    EXPECT_FALSE(longest->Enabled);
    fakes.Icmp->Replies = {Answer(14)};
    TickTimerOf(*fakes.Timers, gInterval);
    FinishPoll();
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_EQ(FileBytes(HistoryPath()), expected + Row("14,0,1"));
}

TEST_F(HistoryTrayTest, LinesOfPollsSlowerThanTheIntervalWaitAtMostTwiceTheBatchTime) {
    gSettings.History = true;
    gInterval = 1000;
    Start();
    FinishFirstPoll({Answer(3)});
    // A silent host's polls last their time-outs: the batch would take far longer.
    Poll({Silence()});
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1"));
    FakeTimers::State* longest = LongestWaitTimer(*fakes.Timers);
    ASSERT_NE(longest, nullptr);
    ASSERT_TRUE(longest->Enabled);
    longest->Tick();
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("3,0,1") + Row(",11010,1"));
    EXPECT_FALSE(longest->Enabled);
}

TEST_F(HistoryTrayTest, OpeningTheGraphWritesTheLinesKeptFirst) {
    gSettings.History = true;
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

TEST_F(HistoryTrayTest, WithoutTheKeyOnlyTheLogIsWritten) {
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

TEST_F(HistoryTrayTest, ExitWritesLinesKeptFromAFailedWriteWaitingAsTheLogDoes) {
    gSettings.History = true;
    Start();
    // A folder in the file's place makes its append fail.
    std::filesystem::create_directory(HistoryPath());
    FinishFirstPoll({Answer(12)});
    ASSERT_TRUE(std::filesystem::is_directory(HistoryPath()));
    std::filesystem::remove(HistoryPath());
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_EQ(FileBytes(HistoryPath()), kHeader + Row("12,0,1"));
    bool sawExitWait = false;
    for (const auto& call : fakes.Files->Calls) {
        sawExitWait |= U8(call.Path) == HistoryPath() && call.LockWait == csLog::kExitWait;
    }
    EXPECT_TRUE(sawExitWait);
}

// The graph the menu opens breaks its line where two polls stand further apart than twice
// the longest time from one poll's start to the next (interval and every try's time-out)
// and 5 s more: 2 × (5000 + 1000) + 5000 = 17000 ms for this fixture. The file keeps whole
// seconds, so the polls stand on whole seconds, at the rule and one second past it.
class GraphGapTrayTest : public HistoryTrayTest {
protected:
    // The series lines of the graph opened on two answers `apart` ms apart.
    size_t SeriesLinesForPollsApart(int64_t apart) {
        gSettings.History = true;
        gInterval = 5000;
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        {
            std::ofstream file(HistoryPath(), std::ios::binary | std::ios::trunc);
            file << kHeader;
            const int64_t first = now / 1000 * 1000 - 120000;
            for (const int64_t at : {first, first + apart}) {
                file << HistoryLine({at, 0, true, 10, 0, 1});
            }
        }
        Start();
        fakes.MenuBinders->Click(kMnuContext, kMnuContextGraph);
        while (!fakes.BackgroundWork->Pending.empty()) {
            fakes.BackgroundWork->Finish();
        }
        EXPECT_TRUE(fakes.Graph->Events.Scene);
        if (!fakes.Graph->Events.Scene) {
            return 0;
        }
        const GraphScene scene = fakes.Graph->Events.Scene({640, 400, 16, 7});
        size_t series = 0;
        for (const GraphLine& line : scene.Lines) {
            series += line.Color == kSeriesColor ? 1 : 0;
        }
        return series;
    }
};

TEST_F(GraphGapTrayTest, PollsAtTwoLongestPollsAndFiveSecondsKeepOneLine) {
    EXPECT_EQ(SeriesLinesForPollsApart(17000), 1u);
}

TEST_F(GraphGapTrayTest, PollsFurtherApartBreakTheLine) {
    EXPECT_EQ(SeriesLinesForPollsApart(18000), 2u);
}

}  // namespace
}  // namespace tw::test
