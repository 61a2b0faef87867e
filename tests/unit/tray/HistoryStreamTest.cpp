#include "tray/HistoryStream.h"

#include <gmock/gmock.h>

#include "tray/HistoryFiles.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;

constexpr char16_t kPath[] = u"/h/host.v2.csv";
constexpr char16_t kOlderPath[] = u"/h/host.v2.csv.1";

std::vector<HistoryRow> Streamed(HistoryFolder& folder, const HistoryQuery& query) {
    std::vector<HistoryRow> samples;
    StreamHistory(kPath, folder.Opener(), query,
                  [&](const HistoryRow& sample) { samples.push_back(sample); });
    return samples;
}

std::vector<HistoryRow> From(const std::vector<HistoryRow>& samples, int64_t fromMs) {
    std::vector<HistoryRow> kept;
    for (const HistoryRow& sample : samples) {
        if (sample.TimeMs >= fromMs) {
            kept.push_back(sample);
        }
    }
    return kept;
}

TEST(HistoryStreamTest, TornGarbageFutureAndUnfinishedLinesAreSkippedAndTheRestGivenInOrder) {
    HistoryFolder folder;
    std::string text =
        "time,rtt_ms,status,tries\r\n"
        "2026-12-19T14:58:30+03:00,1,0,1\r\n"
        "2026-12-19T14:59:00+03:00,2,0,1\r\n"
        "2026-12-19T14:59:"                              // a write cut short
        "2026-12-19T14:59:30+03:00,3,0,1\n";             // the next one after it
    text += std::string(3 * kHistoryChunk, 'x') + "\n";  // a long run of garbage
    text += std::string("\x00\x01,,,\n", 6);
    text +=
        "2026-12-19T14:59:40+03:00,4,0,1\r\n"
        "2026-12-19T15:02:01+03:00,5,0,1\n"  // from a clock set wrong
        "2026-12-19T15:01:59+03:00,6,0,1\n"  // within the slack
        "2026-12-19T15:00:01+03:00,7,0,1";   // still being written: no line end yet
    folder.Files[kPath] = text;
    std::vector<int32_t> roundTrips;
    for (const HistoryRow& sample : Streamed(folder, {kNoon - kHourMs, kNoon, 0})) {
        roundTrips.push_back(sample.RoundTripMs);
    }
    EXPECT_THAT(roundTrips, ElementsAre(1, 2, 4, 6));
}

TEST(HistoryStreamTest, LinesAcrossThePiecesAreGivenWholeWithTheWarmUpBeforeTheSpan) {
    // Round trips of one to five digits move the line ends across the pieces' bounds.
    std::vector<HistoryRow> samples;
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
        for (const size_t before : {size_t{0}, size_t{20}}) {
            SCOPED_TRACE(std::to_string(kNoon - from) + " ms, " + std::to_string(before));
            const std::vector<HistoryRow> got = Streamed(folder, {from, kNoon, before});
            EXPECT_EQ(From(got, from), From(samples, from));
            // Before the span: the polls just before it, at least the warm-up where there are.
            const size_t older = got.size() - From(got, from).size();
            const size_t available = samples.size() - From(samples, from).size();
            EXPECT_GE(older, std::min<size_t>(before, available));
            // One run of the file's polls up to its last: none left out, none twice.
            ASSERT_LE(got.size(), samples.size());
            EXPECT_EQ(got,
                      std::vector<HistoryRow>(
                          samples.end() - static_cast<std::ptrdiff_t>(got.size()), samples.end()));
        }
    }
}

TEST(HistoryStreamTest, AFileFarLargerThanTheSpanIsReadOnlyAboutTwiceTheSpansBytes) {
    struct Case {
        int64_t Bytes;
        int64_t SpanMs;
        size_t InSpan;
    };
    // A line every 30 s, the last 15 s ago: the day holds 2880 of them.
    const Case cases[] = {
        {int64_t{10} << 20, kDayMs, 2880},
        {int64_t{1} << 30, 10 * kMinuteMs, 20},
        {int64_t{1} << 30, kDayMs, 2880},
        {int64_t{1} << 30, 7 * kDayMs, 7 * 2880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SpanMs);
        HistoryFolder folder;
        const int64_t width = static_cast<int64_t>(HistoryLine(Answer(kNoon, 10)).size());
        const int64_t lines = c.Bytes / width;
        folder.Made[kPath] = [&] {
            return std::make_unique<SyntheticHistoryFile>(lines, kNoon - 15000, 30000, folder.Read);
        };
        const std::vector<HistoryRow> got = Streamed(folder, {kNoon - c.SpanMs, kNoon, 20});
        const std::vector<HistoryRow> inSpan = From(got, kNoon - c.SpanMs);
        ASSERT_EQ(inSpan.size(), c.InSpan);
        SyntheticHistoryFile file(lines, kNoon - 15000, 30000, folder.Read);
        EXPECT_EQ(inSpan.back(), file.Sample(lines - 1));
        EXPECT_EQ(inSpan.front(), file.Sample(lines - static_cast<int64_t>(c.InSpan)));
        EXPECT_GE(got.size(), c.InSpan + 20);
        // Back over the span to the piece before it, then forwards from there.
        const int64_t span = static_cast<int64_t>(c.InSpan) * width;
        EXPECT_GE(folder.Read, span);
        EXPECT_LE(folder.Read, 2 * span + 4 * static_cast<int64_t>(kHistoryChunk));
        EXPECT_THAT(folder.Opened, ElementsAre(kPath));
    }
}

TEST(HistoryStreamTest, ASpanReachingBeforeTheTurnOverGivesTheOlderFileFirst) {
    HistoryFolder folder;
    folder.Files[kOlderPath] = HistoryText(Answers(kNoon - 50 * kMinuteMs, kMinuteMs, 30, 1));
    folder.Files[kPath] = HistoryText(Answers(kNoon - 20 * kMinuteMs, kMinuteMs, 20, 2));
    const std::vector<HistoryRow> got = Streamed(folder, {kNoon - 40 * kMinuteMs, kNoon, 0});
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

TEST(HistoryStreamTest, AnOffsetChangeInTheFileKeepsTheMomentsInOrder) {
    // The clocks go back an hour at 04:00 local: 03:59:30 +03:00 is followed by 03:00:00
    // +02:00, thirty seconds later.
    HistoryFolder folder;
    folder.Files[kPath] =
        "time,rtt_ms,status,tries\n"
        "2026-10-25T03:59:00+03:00,10,0,1\n"
        "2026-10-25T03:59:30+03:00,11,0,1\n"
        "2026-10-25T03:00:00+02:00,12,0,1\n"
        "2026-10-25T03:00:30+02:00,13,0,1\n";
    // 2026-10-25T01:00:30Z
    const int64_t lastMs = 1792890030000;
    const std::vector<HistoryRow> samples = Streamed(folder, {lastMs - kHourMs, lastMs, 0});
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples.back().TimeMs, lastMs);
    for (size_t i = 1; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].TimeMs - samples[i - 1].TimeMs, 30000) << i;
        EXPECT_EQ(samples[i].RoundTripMs, static_cast<int32_t>(10 + i));
    }
    EXPECT_EQ(samples[1].OffsetMinutes, 180);
    EXPECT_EQ(samples[2].OffsetMinutes, 120);
}

TEST(HistoryStreamTest, AMissingEmptyOrHeaderOnlyHistoryHasNoPolls) {
    for (const char* text : {"", "time,rtt_ms,status,tries\r\n", "time,rtt_ms,status,tries"}) {
        HistoryFolder folder;
        folder.Files[kPath] = text;
        EXPECT_THAT(Streamed(folder, {kNoon - kDayMs, kNoon, 20}), ::testing::IsEmpty())
            << '"' << text << '"';
    }
    HistoryFolder none;
    EXPECT_THAT(Streamed(none, {kNoon - kDayMs, kNoon, 20}), ::testing::IsEmpty());
    EXPECT_THAT(none.Opened, ElementsAre(kPath, kOlderPath));
}

TEST(HistoryStreamTest, TheWarmUpComesFromWhicheverFileHoldsThePollsBeforeTheSpan) {
    HistoryFolder folder;
    // The older file ends where the newer one starts, two hours ago.
    folder.Files[kOlderPath] = HistoryText(Answers(kNoon - 30 * kHourMs, 60000, 28 * 60, 20));
    folder.Files[kPath] = HistoryText(Answers(kNoon - 2 * kHourMs, 60000, 120, 10));
    const std::vector<HistoryRow> day = Streamed(folder, {kNoon - kDayMs, kNoon, 5});
    const std::vector<HistoryRow> dayInSpan = From(day, kNoon - kDayMs);
    ASSERT_EQ(dayInSpan.size(), 24u * 60);
    EXPECT_GE(day.size(), 24u * 60 + 5);
    EXPECT_EQ(dayInSpan.front().TimeMs, kNoon - kDayMs);
    EXPECT_EQ(day.back().TimeMs, kNoon - 60000);
    for (size_t i = 1; i < day.size(); ++i) {
        ASSERT_EQ(day[i].TimeMs - day[i - 1].TimeMs, 60000) << i;
    }
    EXPECT_EQ(day[day.size() - 121].RoundTripMs, 20);
    EXPECT_EQ(day[day.size() - 120].RoundTripMs, 10);
    EXPECT_THAT(folder.Opened, ElementsAre(kPath, kOlderPath));

    // An hour is within the newer file, which also has the five before it.
    folder.Opened.clear();
    const std::vector<HistoryRow> hour = Streamed(folder, {kNoon - kHourMs, kNoon, 5});
    EXPECT_EQ(From(hour, kNoon - kHourMs).size(), 60u);
    EXPECT_GE(hour.size(), 65u);
    EXPECT_THAT(folder.Opened, ElementsAre(kPath));

    // The newer file has just the five before the span: the older one is not wanted.
    folder.Opened.clear();
    const std::vector<HistoryRow> five =
        Streamed(folder, {kNoon - 2 * kHourMs + 5 * 60000, kNoon, 5});
    EXPECT_EQ(five.size(), 120u);
    EXPECT_THAT(folder.Opened, ElementsAre(kPath));

    // A span starting at the newer file's first poll takes its warm-up from the older one.
    folder.Opened.clear();
    const std::vector<HistoryRow> edge = Streamed(folder, {kNoon - 2 * kHourMs, kNoon, 1});
    EXPECT_EQ(From(edge, kNoon - 2 * kHourMs).size(), 120u);
    ASSERT_GE(edge.size(), 121u);
    EXPECT_EQ(edge[edge.size() - 121].TimeMs, kNoon - 2 * kHourMs - 60000);
    EXPECT_THAT(folder.Opened, ElementsAre(kPath, kOlderPath));

    // Just turned over: the newer file is not there yet.
    folder.Files.erase(kPath);
    EXPECT_EQ(From(Streamed(folder, {kNoon - kDayMs, kNoon, 0}), kNoon - kDayMs).size(), 22u * 60);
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
        {"a torn first line", std::nullopt, "2026-12-19T1\n2026-12-19T14:59:57+03:00,1,0,1\r\n",
         kNoon - 3000},
        {"no header, a poll first", std::nullopt,
         "2026-12-19T14:59:55+03:00,1,0,1\n2026-12-19T14:59:57+03:00,1,0,1\n", kNoon - 5000},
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

TEST(HistoryStreamTest, APieceStartingRightAtALineStillGivesTheWarmUpBeforeTheSpan) {
    // Lines of 32 bytes after the header: every piece from the end starts at a line, which
    // belongs to the piece before it as a cut one would.
    std::string text = "time,rtt_ms,status,tries\n";
    const int64_t count = 3 * static_cast<int64_t>(kHistoryChunk) / 32;
    for (int64_t i = 0; i < count; ++i) {
        std::string line = HistoryLine(Answer(kNoon - (count - i) * 1000, 1));
        if (line.size() > 1 && line[line.size() - 2] == '\r') {
            line.erase(line.size() - 2, 1);
        }
        ASSERT_EQ(line.size(), 32u);
        text += line;
    }
    HistoryFolder folder;
    folder.Files[kPath] = text;
    // The last piece holds 2048 lines; the span starts at its second one.
    const int64_t from = kNoon - 2047 * 1000;
    const std::vector<HistoryRow> got = Streamed(folder, {from, kNoon, 1});
    EXPECT_EQ(From(got, from).size(), 2047u);
    ASSERT_GE(got.size(), 2048u);
    EXPECT_EQ(got[got.size() - 2048].TimeMs, kNoon - 2048 * 1000);
}

}  // namespace
}  // namespace tw::test
