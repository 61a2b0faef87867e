#include "tray/GraphColumns.h"

#include <gtest/gtest.h>

#include "tray/HistoryFiles.h"

namespace tw::test {
namespace {

// Ten minutes in 2400 buckets: a bucket is 250 ms.
constexpr int64_t kSpan = 10 * kMinuteMs;
constexpr int64_t kFrom = kNoon - kSpan;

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
    for (const auto& [offset, trip] : {std::pair{0, 30}, {50, 10}, {100, 40}, {150, 20}}) {
        columns.Add(Answer(start + offset, trip));
    }
    EXPECT_EQ(columns.MedianOf(IndexOf(columns, start)), 20);
}

}  // namespace
}  // namespace tw::test
