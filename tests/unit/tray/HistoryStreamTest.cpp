#include "tray/HistoryStream.h"

#include <gmock/gmock.h>

#include "tray/HistoryFiles.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;

constexpr char16_t kPath[] = u"/h/host.v2.csv";
constexpr char16_t kOlderPath[] = u"/h/host.v2.csv.1";

std::vector<HistorySample> Streamed(HistoryFolder& folder, const HistoryQuery& query) {
    std::vector<HistorySample> samples;
    StreamHistory(kPath, folder.Opener(), query,
                  [&](const HistorySample& sample) { samples.push_back(sample); });
    return samples;
}

std::vector<HistorySample> From(const std::vector<HistorySample>& samples, int64_t fromMs) {
    std::vector<HistorySample> kept;
    for (const HistorySample& sample : samples) {
        if (sample.TimeMs >= fromMs) {
            kept.push_back(sample);
        }
    }
    return kept;
}

TEST(HistoryStreamTest, TornGarbageFutureAndUnfinishedLinesAreSkippedAndTheRestGivenInOrder) {
    HistoryFolder folder;
    std::string text = HistoryText({Answer(kNoon - 90000, 1), Answer(kNoon - 60000, 2)});
    text += "2026-12-19T14:59:";                                 // a write cut short
    text += HistorySampleLine(Answer(kNoon - 30000, 3)) + "\n";  // the next one after it
    text += std::string(3 * kHistoryChunk, 'x') + "\n";          // a long run of garbage
    text += std::string("\x00\x01,,,\n", 6);
    text += HistorySampleLine(Answer(kNoon - 20000, 4)) + "\r\n";
    text += HistorySampleLine(Answer(kNoon + 121000, 5)) + "\n";
    text += HistorySampleLine(Answer(kNoon + 119000, 6)) + "\n";
    text += HistorySampleLine(Answer(kNoon + 1000, 7));  // still being written
    folder.Files[kPath] = text;
    std::vector<int32_t> roundTrips;
    for (const HistorySample& sample : Streamed(folder, {kNoon - kHourMs, kNoon, 0})) {
        roundTrips.push_back(sample.RoundTripMs);
    }
    EXPECT_THAT(roundTrips, ElementsAre(1, 2, 4, 6));
}

TEST(HistoryStreamTest, LinesAcrossThePiecesAreGivenWholeWithTheWarmUpBeforeTheSpan) {
    // Round trips of one to five digits move the line ends across the pieces' bounds.
    std::vector<HistorySample> samples;
    const size_t count = 3 * kHistoryChunk / 30;
    for (size_t i = 0; i < count; ++i) {
        samples.push_back(Answer(kNoon - static_cast<int64_t>(count - i) * 1000,
                                 static_cast<int32_t>((i * 7919) % 99999)));
    }
    HistoryFolder folder;
    folder.Files[kPath] = HistoryText(samples);
    const int64_t froms[] = {kNoon - 60000, kNoon - static_cast<int64_t>(count / 2) * 1000,
                             kNoon - static_cast<int64_t>(count) * 1000 + 5000,
                             kNoon - 2 * static_cast<int64_t>(count) * 1000};
    for (const int64_t from : froms) {
        SCOPED_TRACE(kNoon - from);
        const std::vector<HistorySample> got = Streamed(folder, {from, kNoon, 20});
        EXPECT_EQ(From(got, from), From(samples, from));
        // Before the span: the polls just before it, at least the warm-up where there are.
        const size_t older = got.size() - From(got, from).size();
        const size_t available = samples.size() - From(samples, from).size();
        EXPECT_GE(older, std::min<size_t>(20, available));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), samples.back());
    }
}

TEST(HistoryStreamTest, AFileFarLargerThanTheSpanIsReadOnlyAboutTwiceTheSpansBytes) {
    struct Case {
        int64_t Bytes;
        int64_t SpanMs;
        size_t InSpan;
    };
    const Case cases[] = {
        {int64_t{1} << 30, 10 * kMinuteMs, 20},
        {int64_t{1} << 30, kDayMs, 2880},
        {int64_t{1} << 30, 7 * kDayMs, 7 * 2880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SpanMs);
        HistoryFolder folder;
        const int64_t width = static_cast<int64_t>(HistorySampleLine(Answer(kNoon, 10)).size()) + 1;
        const int64_t lines = c.Bytes / width;
        folder.Made[kPath] = [&] {
            return std::make_unique<SyntheticHistoryFile>(lines, kNoon - 15000, 30000, folder.Read);
        };
        const std::vector<HistorySample> got = Streamed(folder, {kNoon - c.SpanMs, kNoon, 20});
        EXPECT_EQ(From(got, kNoon - c.SpanMs).size(), c.InSpan);
        // Back over the span to the piece before it, then forwards from there.
        const int64_t span = static_cast<int64_t>(c.InSpan) * width;
        EXPECT_LE(folder.Read, 2 * span + 4 * static_cast<int64_t>(kHistoryChunk));
        EXPECT_THAT(folder.Opened, ElementsAre(kPath));
    }
}

TEST(HistoryStreamTest, ASpanReachingBeforeTheTurnOverGivesTheOlderFileFirst) {
    HistoryFolder folder;
    folder.Files[kOlderPath] = HistoryText(Answers(kNoon - 50 * kMinuteMs, kMinuteMs, 30, 1));
    folder.Files[kPath] = HistoryText(Answers(kNoon - 20 * kMinuteMs, kMinuteMs, 20, 2));
    const std::vector<HistorySample> got = Streamed(folder, {kNoon - 40 * kMinuteMs, kNoon, 0});
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(From(got, kNoon - 40 * kMinuteMs).size(), 40u);
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_LT(got[i - 1].TimeMs, got[i].TimeMs) << i;
    }
    // The current file alone when it reaches back far enough.
    folder.Opened.clear();
    Streamed(folder, {kNoon - 10 * kMinuteMs, kNoon, 5});
    EXPECT_THAT(folder.Opened, ElementsAre(kPath));
}

TEST(HistoryStreamTest, TheOldestPollIsTheOlderFilesFirstElseTheCurrentOnes) {
    struct Case {
        const char* Name;
        std::optional<std::string> Older;
        std::optional<std::string> Current;
        std::optional<int64_t> Oldest;
    };
    const Case cases[] = {
        {"no history", std::nullopt, std::nullopt, std::nullopt},
        {"a header only", std::nullopt, std::string("time,rtt_ms,status,tries\n"), std::nullopt},
        {"the current file", std::nullopt, HistoryText(Answers(kNoon - 5000, 1000, 3, 1)),
         kNoon - 5000},
        {"a torn first line", std::nullopt,
         "2026-12-19T1\n" + HistorySampleLine(Answer(kNoon - 3000, 1)) + "\n", kNoon - 3000},
        {"the older file", HistoryText(Answers(kNoon - kDayMs, 1000, 3, 1)),
         HistoryText(Answers(kNoon - 5000, 1000, 3, 1)), kNoon - kDayMs},
        {"an empty older file", std::string(), HistoryText(Answers(kNoon - 5000, 1000, 3, 1)),
         kNoon - 5000},
    };
    for (const Case& c : cases) {
        HistoryFolder folder;
        if (c.Older) {
            folder.Files[kOlderPath] = *c.Older;
        }
        if (c.Current) {
            folder.Files[kPath] = *c.Current;
        }
        EXPECT_EQ(OldestHistoryMs(kPath, folder.Opener()), c.Oldest) << c.Name;
    }
}

}  // namespace
}  // namespace tw::test
