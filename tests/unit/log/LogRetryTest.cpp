// Text that a failed write kept: tried again on a timer, and once more at the program's end.

#include "log/LogTest.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

using LogRetryTest = LogTest;

TEST_F(LogRetryTest, KeptTextIsRetriedOnATimerThatBacksOffFromOneTo30Seconds) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    for (int i = 0; i < 8; ++i) {
        fakes.Files->Failures.push_back(kHeld);
    }
    log.LogEvent(u"offline");
    ASSERT_EQ(fakes.Timers->Created.size(), 1u);
    const auto& timer = fakes.Timers->Last();
    std::vector<int32_t> intervals;
    while (!fakes.Files->Failures.empty()) {
        ASSERT_TRUE(timer.Enabled);
        intervals.push_back(timer.Interval);
        fakes.Timers->Tick();
    }
    EXPECT_EQ(intervals, (std::vector<int32_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_EQ(FileBytes(log.FileName()), "");
    // The ninth write finds the file free: the text is there, nothing waits any more.
    fakes.Timers->Tick();
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("offline"));
    EXPECT_TRUE(log.Buffer().empty());
    EXPECT_FALSE(timer.Enabled);
    // The failure was reported when it happened, not again at every try.
    EXPECT_EQ(Count(SupportErrorLog(), "Не удалось записать файл с сообщениями."), 1u);
}

TEST_F(LogRetryTest, BackOffStartsAgainFromOneSecondAfterARetryWrote) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    fakes.Files->Failures = {kHeld, kHeld, kHeld};
    log.LogEvent(u"first");
    fakes.Timers->Tick();
    fakes.Timers->Tick();
    ASSERT_EQ(fakes.Timers->Last().Interval, 4000);
    fakes.Timers->Tick();  // the fourth write gets through
    ASSERT_EQ(FileBytes(log.FileName()), kBom + Line("first"));
    ASSERT_FALSE(fakes.Timers->Last().Enabled);

    // A later failure is a new one: one second, then two, as at the first.
    fakes.Files->Failures = {kHeld, kHeld, kHeld};
    log.LogEvent(u"second");
    std::vector<int32_t> intervals;
    while (!fakes.Files->Failures.empty()) {
        ASSERT_TRUE(fakes.Timers->Last().Enabled);
        intervals.push_back(fakes.Timers->Last().Interval);
        fakes.Timers->Tick();
    }
    EXPECT_EQ(intervals, (std::vector<int32_t>{1000, 2000}));
    fakes.Timers->Tick();
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("first") + Line("second"));
}

TEST_F(LogRetryTest, RetriedTextKeepsItsOrderWithLinesThatCameMeanwhile) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    fakes.Files->Failures = {kHeld, kHeld};
    log.LogEvent(u"первая");
    log.LogEvent(u"вторая");  // its own write fails too and waits for the same timer
    EXPECT_EQ(fakes.Timers->Created.size(), 1u);
    EXPECT_EQ(fakes.Timers->Last().Interval, 1000);
    fakes.Timers->Tick();
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("первая") + Line("вторая"));
    log.LogEvent(u"третья");
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("первая") + Line("вторая") + Line("третья"));
}

TEST_F(LogRetryTest, SuccessfulEventWriteStopsTheRetries) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    fakes.Files->Failures = {kHeld};
    log.LogEvent(u"a");
    ASSERT_TRUE(fakes.Timers->Last().Enabled);
    log.LogEvent(u"b");
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("a") + Line("b"));
    // The timer went with the text it waited for.
    EXPECT_FALSE(fakes.Timers->Last().Tick);
}

TEST_F(LogRetryTest, ExitGivesKeptTextOneMoreAttemptWithTheRestOfTheFiveSeconds) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    fakes.Files->Failures = {kHeld, kHeld};
    log.LogEvent(u"offline");
    log.Dump(false, true);  // as the form's unload does
    ASSERT_EQ(fakes.Files->Calls.size(), 2u);
    EXPECT_EQ(fakes.Files->Calls[0].LockWait, std::chrono::milliseconds(2000));
    EXPECT_EQ(fakes.Files->Calls[1].LockWait, std::chrono::milliseconds(2000));
    FlushLogBeforeExit();
    ASSERT_EQ(fakes.Files->Calls.size(), 3u);
    EXPECT_EQ(fakes.Files->Calls[2].LockWait, std::chrono::milliseconds(3000));
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("offline") + Line(kDelimiterLine));
    // No timer outlives the end: the platform goes next.
    EXPECT_FALSE(fakes.Timers->Last().Tick);
}

TEST_F(LogRetryTest, ExitWithNothingKeptWritesNothingMore) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    log.LogEvent(u"a");
    log.Dump(false, true);
    const size_t calls = fakes.Files->Calls.size();
    FlushLogBeforeExit();
    EXPECT_EQ(fakes.Files->Calls.size(), calls);
    EXPECT_TRUE(fakes.Timers->Created.empty());
}

TEST_F(LogRetryTest, ExitThatStillFailsReportsItOnceAndStartsNoTimer) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    fakes.Files->Failures = {kHeld, kHeld};
    log.LogEvent(u"offline");
    fakes.Timers->Created.clear();
    FlushLogBeforeExit();
    EXPECT_EQ(Count(SupportErrorLog(), "Не удалось записать файл с сообщениями."), 2u);
    EXPECT_EQ(U8(log.Buffer()), Line("offline"));
    EXPECT_TRUE(fakes.Timers->Created.empty());
}

}  // namespace
}  // namespace tw::test
