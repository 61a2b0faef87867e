/*
 * Checks the text form of a poll and the reading of a span of polls back out of the history's
 * files. Lines go through ParseHistoryLine and HistorySampleLine, singly and as a round trip.
 * ReadHistory then gets a path, an opener from a HistoryFolder and a query: the span's start, the
 * present moment and how many warm-up samples to add before the span. The folder is filled before
 * a read and afterwards tells which paths were opened, so a test that reads several times clears
 * Opened in between. ReadWhole is a plain second reader whose result the chunked one must equal.
 */
#include "tray/History.h"

#include <gmock/gmock.h>

#include "tray/HistoryFiles.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;

constexpr char16_t kPath[] = u"/h/host.v2.csv";
// ReadHistory is handed kPath alone and finds this name itself, so the ".1" ending must match the
// reader's own or the expected openings fail.
constexpr char16_t kOlderPath[] = u"/h/host.v2.csv.1";

TEST(HistoryLineTest, ALineGivesItsMomentInUtcWithTheOffsetAndThePoll) {
    struct Case {
        const char* Line;
        int64_t TimeMs;
        int32_t Offset;
        bool Answered;
        int32_t RoundTrip;
        int32_t Status;
        int32_t Tries;
    };
    // The offset is taken off the local time: 06:30 at -05:30 is 12:00 UTC, and 00:59:59 on the
    // 20th at +13:00 is 11:59:59 UTC on the 19th, kNoon - 1000. A status other than 0 means no
    // answer, and the empty round trip then reads as 0. The byte order mark is a literal of its
    // own because a hex escape takes in the hex digits that follow it, here the year's.
    const Case cases[] = {
        {"2026-12-19T15:00:00+03:00,12,0,1", kNoon, 180, true, 12, 0, 1},
        {"2026-12-19T06:30:00-05:30,0,0,3", kNoon, -330, true, 0, 0, 3},
        {"2026-12-19T12:00:00Z,7,0,1", kNoon, 0, true, 7, 0, 1},
        {"2026-12-19T12:00:00+00:00,,11010,4", kNoon, 0, false, 0, 11010, 4},
        {"2026-12-19T12:00:01+00:00,5,0,1\r", kNoon + 1000, 0, true, 5, 0, 1},
        {"2026-12-20T00:59:59+13:00,1,0,1", kNoon - 1000, 780, true, 1, 0, 1},
        {"2024-02-29T12:00:00+00:00,,11003,1", 1709208000000, 0, false, 0, 11003, 1},
        {"\xEF\xBB\xBF"
         "2026-12-19T12:00:00Z,7,0,1",
         kNoon, 0, true, 7, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::optional<HistorySample> sample = ParseHistoryLine(c.Line);
        // Stops the test here on a refused line, since the next check dereferences the sample.
        ASSERT_TRUE(sample);
        EXPECT_EQ(*sample,
                  (HistorySample{c.TimeMs, c.Offset, c.Answered, c.RoundTrip, c.Status, c.Tries}));
    }
}

TEST(HistoryLineTest, TheHeaderTornLinesAndGarbageAreNoSamples) {
    // A line is taken whole or not at all: where a torn line runs into the next, the good poll at
    // its end is lost too. 1234567890 would fit an int32_t and is still refused, and 2026-02-29
    // fails because 2026 is no leap year.
    const char* const lines[] = {
        "time,rtt_ms,status,tries",
        "",
        "2026-12-19T15:00:00+03:00,12,0",                   // torn before its last field
        "2026-12-19T15:00:00+03:00,12,0,",                  // torn at its last field
        "2026-12-19T15:0",                                  // torn in the time
        "2026-12-19T15:02026-12-19T15:00:30+03:00,12,0,1",  // a torn line and the next
        "2026-12-19T15:00:00+03:00,12,0,1,1",               // a field too many
        "2026-12-19T15:00:00+03:00,,0,1",                   // an answer without its round trip
        "2026-12-19T15:00:00+03:00,12,11010,1",             // a silence with a round trip
        "2026-12-19T15:00:00+03:00,-1,0,1",
        "2026-12-19T15:00:00+03:00,+1,0,1",
        "2026-12-19T15:00:00+03:00,1x,0,1",
        "2026-12-19T15:00:00+03:00,1234567890,0,1",
        "2026-13-19T15:00:00+03:00,12,0,1",
        "2026-02-29T15:00:00+03:00,12,0,1",
        "2026-12-19T24:00:00+03:00,12,0,1",
        "2026-12-19T15:60:00+03:00,12,0,1",
        "2026-12-19T15:00:60+03:00,12,0,1",
        "2026-12-19T15:00:00+15:00,12,0,1",
        "2026-12-19T15:00:00+0300,12,0,1",
        "2026-12-19T15:00:00,12,0,1",
        "2026-12-19 15:00:00+03:00,12,0,1",
        "\x01\xFF\xFE garbage, more, garbage, !",
    };
    for (const char* line : lines) {
        EXPECT_FALSE(ParseHistoryLine(line)) << line;
    }
}

TEST(HistoryLineTest, AWrittenLineReadsBackAsTheSameSample) {
    // The moments stand on whole seconds because the line has no place for milliseconds. The third
    // sample has no tries at all, and the last has an offset of 840 minutes, +14:00, which moves
    // its local time to 02:16:39 on the next day.
    const HistorySample samples[] = {
        Answer(kNoon, 12),
        Silence(kNoon + 30000, -330),
        {kNoon - 5000, 0, false, 0, 11003, 0},
        Answer(kNoon + 999000, 65535, 840),
    };
    for (const HistorySample& sample : samples) {
        const std::string line = HistorySampleLine(sample);
        SCOPED_TRACE(line);
        EXPECT_EQ(ParseHistoryLine(line), sample);
    }
    // Reading back what was written would also pass if writer and parser shared a mistake, so the
    // exact text is fixed here. It carries no line end; callers add their own.
    EXPECT_EQ(HistorySampleLine(Answer(kNoon, 12)), "2026-12-19T15:00:00+03:00,12,0,1");
    EXPECT_EQ(HistorySampleLine(Silence(kNoon, -330)), "2026-12-19T06:30:00-05:30,,11010,1");
}

TEST(HistoryReadTest, AnOffsetChangeInTheFileKeepsTheMomentsInOrder) {
    // The clocks go back an hour at 04:00 local: 03:59:30 +03:00 is followed by 03:00:00
    // +02:00, thirty seconds later.
    HistoryFolder folder;
    folder.Files[kPath] =
        "time,rtt_ms,status,tries\n"
        "2026-10-25T03:59:00+03:00,10,0,1\n"
        "2026-10-25T03:59:30+03:00,11,0,1\n"
        "2026-10-25T03:00:00+02:00,12,0,1\n"
        "2026-10-25T03:00:30+02:00,13,0,1\n";
    // The same moment as the file's last line, 03:00:30 at +02:00, written in UTC.
    const int64_t lastMs = ParseHistoryLine("2026-10-25T01:00:30Z,1,0,1")->TimeMs;
    const std::vector<HistorySample> samples =
        ReadHistory(kPath, folder.Opener(), {lastMs - kHourMs, lastMs, 0});
    ASSERT_EQ(samples.size(), 4u);
    for (size_t i = 1; i < samples.size(); ++i) {
        // By local time the third line stands 59 min 30 s before the second; with the offsets
        // taken off they are 01:00:00 and 00:59:30 UTC, 30 s apart in the right order.
        EXPECT_EQ(samples[i].TimeMs - samples[i - 1].TimeMs, 30000) << i;
        EXPECT_EQ(samples[i].RoundTripMs, static_cast<int32_t>(10 + i));
    }
    EXPECT_EQ(samples[1].OffsetMinutes, 180);
    EXPECT_EQ(samples[2].OffsetMinutes, 120);
}

TEST(HistoryReadTest, AMissingEmptyOrHeaderOnlyHistoryHasNoSamples) {
    for (const char* text : {"", "time,rtt_ms,status,tries\n", "time,rtt_ms,status,tries"}) {
        HistoryFolder folder;
        folder.Files[kPath] = text;
        EXPECT_THAT(ReadHistory(kPath, folder.Opener(), {kNoon - kDayMs, kNoon, 20}),
                    ::testing::IsEmpty())
            << '"' << text << '"';
    }
    HistoryFolder none;
    EXPECT_THAT(ReadHistory(kPath, none.Opener(), {kNoon - kDayMs, kNoon, 20}),
                ::testing::IsEmpty());
    // A missing current file does not end the search: the older one is still tried, after it.
    EXPECT_THAT(none.Opened, ElementsAre(kPath, kOlderPath));
}

TEST(HistoryReadTest, TornGarbageAndFutureLinesAreSkippedAndTheRestKept) {
    HistoryFolder folder;
    std::string text = HistoryText({Answer(kNoon - 90000, 1), Answer(kNoon - 60000, 2)});
    // Without a line end this runs into the next line, so the poll with round trip 3 is lost with
    // it.
    text += "2026-12-19T14:59:";                                 // a write cut short
    text += HistorySampleLine(Answer(kNoon - 30000, 3)) + "\n";  // the next one after it
    // Longer than a chunk, so the reader meets whole chunks without a line end and must still find
    // the lines before them.
    text += std::string(3 * kHistoryChunk, 'x') + "\n";          // a long run of garbage
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end.
    text += std::string("\x00\x01,,,\n", 6);
    text += HistorySampleLine(Answer(kNoon - 20000, 4)) + "\n";
    // This and the next line hold the slack to at least 119 s and less than 121 s past the query's
    // present moment.
    text += HistorySampleLine(Answer(kNoon + 121000, 5)) + "\n";  // from a wrong clock
    text += HistorySampleLine(Answer(kNoon + 119000, 6)) + "\n";  // within the slack
    // Well formed and within the slack, so the missing line end is the one reason to leave it out.
    text += HistorySampleLine(Answer(kNoon + 1000, 7));  // still being written: no line end yet
    folder.Files[kPath] = text;
    const std::vector<HistorySample> samples =
        ReadHistory(kPath, folder.Opener(), {kNoon - kHourMs, kNoon, 0});
    std::vector<int32_t> roundTrips;
    for (const HistorySample& sample : samples) {
        roundTrips.push_back(sample.RoundTripMs);
    }
    EXPECT_THAT(roundTrips, ElementsAre(1, 2, 4, 6));
}

// Everything a plain reading of every line of the file gives for the query.
std::vector<HistorySample> ReadWhole(const std::string& text, const HistoryQuery& query) {
    std::vector<HistorySample> all;
    size_t begin = 0;
    while (true) {
        const size_t end = text.find('\n', begin);
        // What follows the last line end is an unfinished line and is not counted, as in
        // ReadHistory.
        if (end == std::string::npos) {
            break;
        }
        if (auto sample = ParseHistoryLine(std::string_view(text).substr(begin, end - begin));
            sample && sample->TimeMs <= query.NowMs + kFutureSlackMs) {
            all.push_back(*sample);
        }
        begin = end + 1;
    }
    std::vector<HistorySample> kept;
    size_t before = 0;
    for (const HistorySample& sample : all) {
        before += sample.TimeMs < query.FromMs ? 1 : 0;
    }
    // Guarded because the counts are unsigned and would wrap. With 30 samples before the span and
    // 20 wanted, the first 10 are skipped; with 5 there, none is. The skipping goes by place in
    // the file, so it drops the oldest only when the file runs in time order.
    size_t skip = before > query.Before ? before - query.Before : 0;
    for (const HistorySample& sample : all) {
        if (skip > 0) {
            --skip;
            continue;
        }
        kept.push_back(sample);
    }
    return kept;
}

TEST(HistoryReadTest, LinesAcrossTheChunksReadAsAPlainReadingOfTheWholeFileGivesThem) {
    // Round trips of one to five digits move the line ends across the chunks' bounds.
    std::vector<HistorySample> samples;
    // A line takes more than 30 bytes, 25 of them the time, so the text is longer than three
    // chunks.
    const size_t count = 3 * kHistoryChunk / 30;
    for (size_t i = 0; i < count; ++i) {
        samples.push_back(Answer(kNoon - static_cast<int64_t>(count - i) * 1000,
                                 static_cast<int32_t>((i * 7919) % 99999)));
    }
    const std::string text = HistoryText(samples);
    struct Case {
        int64_t FromMs;
        size_t Before;
    };
    // The fifth span starts 5 s after the first sample, so 5 samples stand before it though 20 are
    // asked for. The last starts before the file does and takes the whole of it.
    const Case cases[] = {{kNoon - 60000, 0},
                          {kNoon - 60000, 20},
                          {kNoon - static_cast<int64_t>(count / 2) * 1000, 0},
                          {kNoon - static_cast<int64_t>(count / 2) * 1000, 20},
                          {kNoon - static_cast<int64_t>(count) * 1000 + 5000, 20},
                          {kNoon - 2 * static_cast<int64_t>(count) * 1000, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kNoon - c.FromMs);
        HistoryFolder folder;
        folder.Files[kPath] = text;
        const HistoryQuery query{c.FromMs, kNoon, c.Before};
        EXPECT_EQ(ReadHistory(kPath, folder.Opener(), query), ReadWhole(text, query));
    }
}

TEST(HistoryReadTest, AFileFarLargerThanTheSpanIsReadOnlyAsFarBackAsTheSpanNeeds) {
    // A line every 30 s, the last 15 s ago: the day holds 2880 of them.
    struct Case {
        int64_t Bytes;
        int64_t SpanMs;
        size_t InSpan;
    };
    // The 15 s keep samples off the span's edge, so the counts are exact: in 10 minutes the oldest
    // is 19 × 30 + 15 = 585 s old, which makes 20.
    const Case cases[] = {
        {int64_t{10} << 20, kDayMs, 2880},
        {int64_t{1} << 30, kDayMs, 2880},
        {int64_t{1} << 30, 10 * kMinuteMs, 20},
        {int64_t{1} << 30, 7 * kDayMs, 7 * 2880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bytes) + " bytes, " + std::to_string(c.SpanMs) + " ms");
        HistoryFolder folder;
        // The written line lacks its line end, hence the 1: 32 + 1 = 33 bytes.
        const int64_t width = static_cast<int64_t>(HistorySampleLine(Answer(kNoon, 10)).size()) + 1;
        const int64_t lines = c.Bytes / width;
        folder.Made[kPath] = [&] {
            return std::make_unique<SyntheticHistoryFile>(lines, kNoon - 15000, 30000, folder.Read);
        };
        const std::vector<HistorySample> samples =
            ReadHistory(kPath, folder.Opener(), {kNoon - c.SpanMs, kNoon, 20});
        ASSERT_EQ(samples.size(), c.InSpan + 20);
        SyntheticHistoryFile file(lines, kNoon - 15000, 30000, folder.Read);
        EXPECT_EQ(samples.back(), file.Sample(lines - 1));
        EXPECT_EQ(samples.front(), file.Sample(lines - static_cast<int64_t>(c.InSpan) - 20));
        // What the span and the warm-up take, and at most one chunk more.
        const int64_t needed = static_cast<int64_t>(c.InSpan + 20) * width;
        // For the 10 minutes that is 40 × 33 = 1320 bytes out of 1 GiB. The lower bound also shows
        // that the bytes are being counted, without which the upper one would prove nothing.
        EXPECT_GE(folder.Read, needed);
        EXPECT_LE(folder.Read, needed + static_cast<int64_t>(kHistoryChunk));
        // The older file is not wanted.
        EXPECT_THAT(folder.Opened, ElementsAre(kPath));
    }
}

TEST(HistoryReadTest, ASpanReachingBeforeTheTurnOverReadsTheOlderFileToo) {
    HistoryFolder folder;
    // The older file ends where the newer one starts, two hours ago.
    folder.Files[kOlderPath] = HistoryText(Answers(kNoon - 30 * kHourMs, 60000, 28 * 60, 20));
    // The round trips, 20 in the older file and 10 in this one, tell which file a sample came
    // from.
    folder.Files[kPath] = HistoryText(Answers(kNoon - 2 * kHourMs, 60000, 120, 10));
    const std::vector<HistorySample> day =
        ReadHistory(kPath, folder.Opener(), {kNoon - kDayMs, kNoon, 5});
    // 120 from the newer file, 22 × 60 = 1320 from the older one and 5 of warm-up. The indexes
    // below rely on this size.
    ASSERT_EQ(day.size(), 24u * 60 + 5);
    EXPECT_EQ(day.front().TimeMs, kNoon - kDayMs - 5 * 60000);
    EXPECT_EQ(day.back().TimeMs, kNoon - 60000);
    for (size_t i = 1; i < day.size(); ++i) {
        // Even steps across the join show that no poll is lost or given twice there.
        ASSERT_EQ(day[i].TimeMs - day[i - 1].TimeMs, 60000) << i;
    }
    EXPECT_EQ(day[day.size() - 121].RoundTripMs, 20);
    EXPECT_EQ(day[day.size() - 120].RoundTripMs, 10);
    // The newer file is opened first, although its samples come last in the result.
    EXPECT_THAT(folder.Opened, ElementsAre(kPath, kOlderPath));

    // An hour is within the newer file, which also has the five before it.
    folder.Opened.clear();
    EXPECT_EQ(ReadHistory(kPath, folder.Opener(), {kNoon - kHourMs, kNoon, 5}).size(), 65u);
    EXPECT_THAT(folder.Opened, ElementsAre(kPath));

    // The newer file has just the five before the span: the older one is not wanted.
    folder.Opened.clear();
    // 115 polls in the span and 5 before it use up the newer file exactly; a reader wanting one
    // more would open the older file.
    EXPECT_EQ(
        ReadHistory(kPath, folder.Opener(), {kNoon - 2 * kHourMs + 5 * 60000, kNoon, 5}).size(),
        120u);
    EXPECT_THAT(folder.Opened, ElementsAre(kPath));
    // A span starting at the newer file's first poll takes its warm-up from the older one.
    folder.Opened.clear();
    // A poll right at the span's start belongs to the span, so the newer file has none left for
    // the warm-up.
    const std::vector<HistorySample> edge =
        ReadHistory(kPath, folder.Opener(), {kNoon - 2 * kHourMs, kNoon, 1});
    ASSERT_EQ(edge.size(), 121u);
    EXPECT_EQ(edge.front().TimeMs, kNoon - 2 * kHourMs - 60000);
    EXPECT_THAT(folder.Opened, ElementsAre(kPath, kOlderPath));

    // Just turned over: the newer file is not there yet.
    folder.Files.erase(kPath);
    // The older file ends two hours ago, so 22 of the day's 24 hours have polls.
    EXPECT_EQ(ReadHistory(kPath, folder.Opener(), {kNoon - kDayMs, kNoon, 0}).size(), 22u * 60);
}

}  // namespace
}  // namespace tw::test
