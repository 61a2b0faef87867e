// The poll schedule's thresholds around a system sleep that no service reported: a poll
// still counts with up to one second asleep and is dropped beyond it, and the poll after
// such a sleep waits the same settling time as one after a reported wake-up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CoreTest.h"
#include "tray/PollSchedule.h"

namespace tw::test {
namespace {

constexpr int64_t kSecond = 1000000000;

class SleepThresholdTest : public CoreTest {
protected:
    SleepThresholdTest() : schedule([this] { ++pauses; }, [this] { ++earlyPolls; }) {}

    // The schedule's one timer: the early poll.
    FakeTimers::State& Early() { return *fakes.Timers->Created.at(0); }
    // One poll whose network part takes `awake` nanoseconds and `asleep` more asleep.
    bool PollSpanning(int64_t awake, int64_t asleep) {
        const uint64_t poll = schedule.PollStarting([this] { ++abandoned; });
        fakes.SystemEvents->Pass(awake, asleep);
        return schedule.PollReturned(poll);
    }

    PollSchedule schedule;
    int pauses = 0;
    int earlyPolls = 0;
    int abandoned = 0;
};

TEST_F(SleepThresholdTest, APollCountsWithUpToOneSecondAsleepAndIsDroppedBeyondIt) {
    struct Row {
        const char* Name;
        int64_t Awake;
        int64_t Asleep;
        bool Counts;
    };
    const std::vector<Row> rows = {
        {"never asleep, a long wait", 20 * kSecond, 0, true},
        {"just under a second asleep", kSecond / 2, kSecond - 1, true},
        {"exactly one second asleep", kSecond / 2, kSecond, true},
        {"one nanosecond more", kSecond / 2, kSecond + 1, false},
        {"one nanosecond more, no time awake", 0, kSecond + 1, false},
        {"a tenth of a second more", 3 * kSecond, kSecond + kSecond / 10, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const int pollsBefore = earlyPolls;
        EXPECT_EQ(PollSpanning(row.Awake, row.Asleep), row.Counts);
        if (row.Counts) {
            EXPECT_FALSE(Early().Enabled);
            continue;
        }
        // The next poll comes after the settling time, not at the interval.
        ASSERT_TRUE(Early().Enabled);
        EXPECT_EQ(Early().Interval, 2000);
        Early().Tick();
        EXPECT_EQ(earlyPolls, pollsBefore + 1);
        EXPECT_FALSE(Early().Enabled);
    }
    // The poll had already come back: nothing was left to abandon, nothing paused.
    EXPECT_EQ(abandoned, 0);
    EXPECT_EQ(pauses, 0);
}

TEST_F(SleepThresholdTest, ASleepSeenOnlyByTheClocksSettlesLikeAReportedWakeUp) {
    schedule.Watch();
    fakes.SystemEvents->Suspend();
    fakes.SystemEvents->Resume();
    ASSERT_TRUE(Early().Enabled);
    const int32_t reported = Early().Interval;
    Early().Tick();

    EXPECT_FALSE(PollSpanning(0, 5 * kSecond));
    ASSERT_TRUE(Early().Enabled);
    EXPECT_EQ(Early().Interval, reported);
    EXPECT_EQ(Early().Interval, 2000);
}

TEST_F(SleepThresholdTest, ANetworkChangeDuringAPollThatSpannedASleepBringsNoSecondEarlyPoll) {
    schedule.Watch();
    const uint64_t first = schedule.PollStarting([] {});
    fakes.SystemEvents->NetworkChange();  // the adapter went down as the lid closed
    fakes.SystemEvents->Pass(0, 30 * kSecond);
    EXPECT_FALSE(schedule.PollReturned(first));
    EXPECT_EQ(Early().Interval, 2000);
    Early().Tick();
    ASSERT_EQ(earlyPolls, 1);

    // The poll after settling sees the network as it is now: the interval goes on.
    const uint64_t second = schedule.PollStarting([] {});
    fakes.SystemEvents->Pass(kSecond / 10);
    EXPECT_TRUE(schedule.PollReturned(second));
    schedule.PollApplied();
    EXPECT_FALSE(Early().Enabled);
    EXPECT_EQ(earlyPolls, 1);
}

}  // namespace
}  // namespace tw::test
