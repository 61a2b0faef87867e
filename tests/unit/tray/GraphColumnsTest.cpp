/*
 * Checks how GraphColumns sorts polls into time buckets and what it keeps of them: counts, lowest
 * and highest round trip, median, latest poll and outages. The tests feed polls through Add, at
 * times out of time order, then find the bucket of a moment with IndexOf and read it back.
 */
#include "tray/GraphColumns.h"

#include <gmock/gmock.h>

#include "tray/HistoryFiles.h"

namespace tw::test {
namespace {

// Ten minutes in 2400 buckets: a bucket is 250 ms.
constexpr int64_t kSpan = 10 * kMinuteMs;
constexpr int64_t kFrom = kNoon - kSpan;

// The division rounds down to the bucket that holds the moment. The time must not lie before the
// first bucket, or the cast turns a negative index into a huge one.
size_t IndexOf(const GraphColumns& columns, int64_t timeMs) {
    return static_cast<size_t>((timeMs - columns.FirstBucketMs()) / columns.BucketMs());
}

TEST(GraphColumnsTest, AnswersStampedIntoAClosedBucketGiveItAMedianOnlyWhenItHadNone) {
    GraphColumns columns(kSpan, kFrom, GraphSettings{});
    ASSERT_EQ(columns.BucketMs(), 250);
    const int64_t silent = kNoon - 5 * kMinuteMs;
    const int64_t answered = silent + 30000;
    columns.Add(Silence(silent));
    columns.Add(Answer(answered, 10));
    // The clock set back: two answers land in the silent poll's bucket, closed by now.
    columns.Add(Answer(silent + 100, 42));
    // The second late answer still raises Answered and MaxMs, while the median stays at the 42
    // that came first.
    columns.Add(Answer(silent + 200, 99));
    const size_t bucket = IndexOf(columns, silent);
    EXPECT_EQ(columns.Buckets()[bucket].Polls, 3);
    EXPECT_EQ(columns.Buckets()[bucket].Answered, 2);
    EXPECT_EQ(columns.MedianOf(bucket), 42);
    EXPECT_EQ(columns.Buckets()[bucket].MinMs, 42);
    EXPECT_EQ(columns.Buckets()[bucket].MaxMs, 99);
    EXPECT_EQ(columns.MedianOf(IndexOf(columns, answered)), 10);
}

TEST(GraphColumnsTest, TheOpenBucketsMedianIsTheLowerMiddleOfItsAnswers) {
    GraphColumns columns(kSpan, kFrom, GraphSettings{});
    const int64_t start = kNoon - kMinuteMs;
    // The four stamps lie within 150 ms, inside one 250-ms bucket. Sorted they are 10, 20, 30, 40,
    // and of an even count the lower middle, 20, is taken rather than the average of 25.
    for (const auto& [offset, trip] : {std::pair{0, 30}, {50, 10}, {100, 40}, {150, 20}}) {
        columns.Add(Answer(start + offset, trip));
    }
    EXPECT_EQ(columns.MedianOf(IndexOf(columns, start)), 20);
}

TEST(GraphColumnsTest, ASpanIsSplitIntoItsBucketsAndOneShorterThanAMillisecondIsOne) {
    struct Case {
        int64_t Span;
        int64_t SpanMs, BucketMs;
    };
    // The bucket is the span divided by 2400, rounded down but at least 1 ms: 2399 ms would give 0
    // and is raised to 1, seven days give 252000. A span of 0 counts as 1 ms.
    const Case cases[] = {{0, 1, 1},
                          {1, 1, 1},
                          {2399, 2399, 1},
                          {kSpan, 600000, 250},
                          {7 * kDayMs, 604800000, 252000}};
    for (const Case& c : cases) {
        const GraphColumns columns(c.Span, kFrom, GraphSettings{});
        EXPECT_EQ(columns.SpanMs(), c.SpanMs) << c.Span;
        EXPECT_EQ(columns.BucketMs(), c.BucketMs) << c.Span;
    }
}

TEST(GraphColumnsTest, OfPollsStampedAlikeTheOneAddedLastIsTheLatest) {
    GraphColumns columns(kSpan, kFrom, GraphSettings{});
    // Five seconds ahead of the span, so these two polls land in Before and not in a bucket.
    const int64_t before = kFrom - 5000;
    const int64_t inSpan = kNoon - kMinuteMs;
    columns.Add(Answer(before, 10));
    columns.Add(Silence(before));
    columns.Add(Answer(inSpan, 10));
    columns.Add(Silence(inSpan));
    ASSERT_TRUE(columns.Before().has_value());
    EXPECT_EQ(columns.Before()->LastState, PollState::Lost);
    EXPECT_EQ(columns.Before()->Last, Silence(before));
    const GraphBucket& bucket = columns.Buckets()[IndexOf(columns, inSpan)];
    EXPECT_EQ(bucket.Polls, 2);
    EXPECT_EQ(bucket.LastState, PollState::Lost);
    EXPECT_EQ(bucket.Last, Silence(inSpan));
}

TEST(GraphColumnsTest, ByDefaultAnOutageAGapEndsLastsThirtySecondsAfterItsSilentPoll) {
    GraphColumns columns(kSpan, kFrom, GraphSettings{});
    columns.Add(Silence(kNoon - 300000));
    columns.Add(Answer(kNoon - 100000, 10));  // 200 s on: past the 90-s gap
    EXPECT_THAT(columns.Outages(),
                ::testing::ElementsAre(GraphOutage{kNoon - 300000, kNoon - 270000, false}));
}

}  // namespace
}  // namespace tw::test
