// The history file's line: the exact text the writer makes of a poll, and the rows the
// reader takes from a line and the lines it takes for none.

#include "log/HistoryLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "log/LogTest.h"

namespace tw::test {
namespace {

// 2026-12-19T12:00:00Z
constexpr int64_t kNoon = 1797681600000;

// The rows are made through HistoryRowAt from a local time and an offset in minutes, so each line
// must come back to the same local time after the moment was kept in UTC. The sign belongs to the
// whole offset, not to its hours: -150 is -02:30, and -30 is -00:30, where a sign taken from the
// hour 0 would be lost.
TEST(HistoryLineTest, EachRowHasItsExactLine) {
    struct Row {
        const char* Name;
        HistoryRow Poll;
        const char* Line;
    };
    // An empty round trip leaves its field empty, while an answer in 0 ms writes 0; the reader
    // tells silence from a fast answer by that. The strings hold the CR LF too, so a changed line
    // end fails here.
    const Row rows[] = {
        {"answered, east of UTC", HistoryRowAt(At(2026, 12, 19, 10, 15, 3, 180), 12, 0, 1),
         "2026-12-19T10:15:03+03:00,12,0,1\r\n"},
        {"UTC is +00:00, never Z", HistoryRowAt(At(2026, 1, 2, 3, 4, 5, 0), 0, 0, 2),
         "2026-01-02T03:04:05+00:00,0,0,2\r\n"},
        {"unanswered, west of UTC by half hours",
         HistoryRowAt(At(2026, 7, 1, 23, 59, 59, -150), {}, 11010, 3),
         "2026-07-01T23:59:59-02:30,,11010,3\r\n"},
        {"half an hour east", HistoryRowAt(At(2026, 12, 19, 15, 45, 3, 330), 250, 0, 999999),
         "2026-12-19T15:45:03+05:30,250,0,999999\r\n"},
        {"three quarters east", HistoryRowAt(At(2026, 12, 19, 16, 0, 3, 345), 7, 0, 1),
         "2026-12-19T16:00:03+05:45,7,0,1\r\n"},
        {"less than an hour west", HistoryRowAt(At(2026, 12, 19, 9, 45, 3, -30), {}, 11003, 1),
         "2026-12-19T09:45:03-00:30,,11003,1\r\n"},
        {"far west", HistoryRowAt(At(1999, 12, 31, 14, 0, 0, -600), {}, 11002, 2),
         "1999-12-31T14:00:00-10:00,,11002,2\r\n"},
        {"far east", HistoryRowAt(At(2027, 1, 1, 0, 0, 0, 840), 86400000, 0, 1),
         "2027-01-01T00:00:00+14:00,86400000,0,1\r\n"},
        {"every field shorter than its width", HistoryRowAt(At(987, 1, 2, 3, 4, 5, 65), 5, 0, 1),
         "0987-01-02T03:04:05+01:05,5,0,1\r\n"},
        {"not resolved",
         HistoryRowAt(At(2026, 12, 19, 10, 15, 3, 180), {}, kHistoryUnresolvedStatus, 0),
         "2026-12-19T10:15:03+03:00,,11050,0\r\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HistoryLine(row.Poll), row.Line) << row.Name;
    }
}

// The constant has no line end of its own; whoever writes it to the file has to add one.
TEST(HistoryLineTest, TheHeaderNamesTheFourColumns) {
    EXPECT_STREQ(kHistoryHeader, "time,rtt_ms,status,tries");
}

// Here the rows hold UTC milliseconds directly, and the writer has to add the offset before it
// splits the moment into date and time. kNoon with 180 minutes is 15:00, and with -330 it is
// 06:30.
TEST(HistoryLineTest, ARowOfUtcMillisecondsIsWrittenInItsLocalTime) {
    struct Row {
        HistoryRow Poll;
        const char* Line;
    };
    // Milliseconds must go downwards, also before 1970. -1500 with +60 minutes is 3598500 ms, or
    // 00:59:58.5, written as 00:59:58; cutting -1500 to -1 second before adding the offset would
    // give 00:59:59.
    const Row rows[] = {
        {{kNoon, 180, true, 12, 0, 1}, "2026-12-19T15:00:00+03:00,12,0,1\r\n"},
        {{kNoon, -330, false, 0, 11010, 1}, "2026-12-19T06:30:00-05:30,,11010,1\r\n"},
        // Behind UTC across midnight, and the milliseconds dropped, never rounded.
        {{kNoon - 12 * 3600000 - 1, -60, true, 5, 0, 2}, "2026-12-18T22:59:59-01:00,5,0,2\r\n"},
        // Ahead of UTC into the next day.
        {{kNoon + 12 * 3600000 - 1000 + 999, 780, true, 1, 0, 1},
         "2026-12-20T12:59:59+13:00,1,0,1\r\n"},
        // Either side of a new year.
        {{1798761600000, 0, true, 7, 0, 1}, "2027-01-01T00:00:00+00:00,7,0,1\r\n"},
        {{1798761600000 - 1, 0, true, 7, 0, 1}, "2026-12-31T23:59:59+00:00,7,0,1\r\n"},
        // A leap day, and a time before 1970.
        {{1709208000000, 0, false, 0, 11003, 1}, "2024-02-29T12:00:00+00:00,,11003,1\r\n"},
        {{-1500, 60, true, 3, 0, 1}, "1970-01-01T00:59:58+01:00,3,0,1\r\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HistoryLine(row.Poll), row.Line);
    }
}

// The reader takes more than the writer makes: Z for +00:00, a line without its CR, and a UTF-8
// byte-order mark in front. The LF is not part of these lines.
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
    // The offset is taken off to reach UTC and is also kept in the row: 15:00 less 180 minutes is
    // kNoon, and 06:30 less -330 minutes is kNoon as well. A line with an empty round trip gives
    // Answered false and a round trip of 0.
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
        const std::optional<HistoryRow> row = ParseHistoryLine(c.Line);
        // This must stop the test, since the next check dereferences the row.
        ASSERT_TRUE(row);
        EXPECT_EQ(*row,
                  (HistoryRow{c.TimeMs, c.Offset, c.Answered, c.RoundTrip, c.Status, c.Tries}));
    }
}

TEST(HistoryLineTest, TheHeaderTornLinesAndGarbageAreNoRows) {
    // Most of these differ from a good line in one place, so each holds one rule of the reader.
    // Status 0 needs a round trip and any other status forbids one. 1234567890 would still fit an
    // int32_t, so its refusal is a limit of the format and not an overflow. Offsets end before
    // +15:00, though +14:00 is written above.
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

// The calendar's rules as a line meets them: every month's last day and the day after it,
// the first of a month, leap days by the four rules, and eras either side of 1970.
struct CalendarDay {
    const char* Date;  // YYYY-MM-DD
    int64_t Days;      // since 1970-01-01, worked out with another calendar
};

// Both the reader and the day arithmetic are checked against this one table. Year 0 counts as a
// leap year: -719162 less -719528 is 366 days. 2400-02-29 and 2400-03-01 are neighbours, 157113
// and 157114.
constexpr CalendarDay kCalendarDays[] = {
    {"2026-01-01", 20454},   {"2026-01-31", 20484},   {"2026-02-28", 20512},
    {"2026-03-31", 20543},   {"2026-04-30", 20573},   {"2026-05-31", 20604},
    {"2026-06-30", 20634},   {"2026-07-31", 20665},   {"2026-08-31", 20696},
    {"2026-09-30", 20726},   {"2026-10-31", 20757},   {"2026-11-30", 20787},
    {"2026-12-31", 20818},   {"2024-02-29", 19782},   {"2000-02-29", 11016},
    {"1969-12-31", -1},      {"1600-02-29", -135081}, {"2400-02-29", 157113},
    {"2400-03-01", 157114},  {"0000-01-01", -719528}, {"0001-01-01", -719162},
    {"9999-12-31", 2932896},
};

// Noon is half a day after the day's start on both sides of 1970: for 1969-12-31 that is -86400000
// + 43200000 = -43200000. Days is 64 bits wide, which the product needs.
TEST(HistoryLineTest, EveryMonthsLastDayAndEveryLeapDayReadAsTheirMoment) {
    for (const CalendarDay& c : kCalendarDays) {
        const std::string line = std::string(c.Date) + "T12:00:00+00:00,5,0,1";
        const std::optional<HistoryRow> row = ParseHistoryLine(line);
        ASSERT_TRUE(row) << line;
        EXPECT_EQ(row->TimeMs, c.Days * 86400000 + 12 * 3600000) << line;
    }
}

// These are the other side of the table above. 1900 and 2100 divide by 100 but not by 400, so they
// have no 29 February, while 1600, 2000 and 2400 do. Day 0 is refused as well as a day too many.
TEST(HistoryLineTest, TheDayAfterAMonthsLastAndALeapDayOutsideALeapYearAreNoRows) {
    const char* const dates[] = {"2026-01-32", "2025-02-29", "2026-03-32", "2026-04-31",
                                 "2026-05-32", "2026-06-31", "2026-07-32", "2026-08-32",
                                 "2026-09-31", "2026-10-32", "2026-11-31", "2026-12-32",
                                 "1900-02-29", "2100-02-29", "2024-02-30", "2026-01-00"};
    for (const char* date : dates) {
        const std::string line = std::string(date) + "T12:00:00+00:00,5,0,1";
        EXPECT_FALSE(ParseHistoryLine(line)) << line;
    }
}

TEST(CivilDaysTest, DaysSince1970AndBackAgreeWithTheCalendar) {
    for (const CalendarDay& c : kCalendarDays) {
        const std::string date = c.Date;
        // The fixed positions hold because every year in the table is written with four digits.
        // std::stoi reads base 10 here, so "08" is 8.
        const int64_t year = std::stoll(date.substr(0, 4));
        const int32_t month = std::stoi(date.substr(5, 2));
        const int32_t day = std::stoi(date.substr(8, 2));
        EXPECT_EQ(DaysFromCivil(year, month, day), c.Days) << date;
        int64_t y = 0;
        // No date has month or day 0, so an output that was left unset fails below.
        int32_t m = 0, d = 0;
        CivilFromDays(c.Days, y, m, d);
        EXPECT_EQ(y, year) << date;
        EXPECT_EQ(m, month) << date;
        EXPECT_EQ(d, day) << date;
    }
}

// The moments are whole seconds, since a line drops the milliseconds and such a row would not come
// back equal. For the same reason the unanswered rows carry a round trip of 0, which is what the
// reader fills in.
TEST(HistoryLineTest, AWrittenLineReadsBackAsTheSameRow) {
    const HistoryRow rows[] = {
        {kNoon, 180, true, 12, 0, 1},
        {kNoon + 30000, -330, false, 0, 11010, 1},
        {kNoon - 5000, 0, false, 0, kHistoryUnresolvedStatus, 0},
        {kNoon + 999000, 840, true, 65535, 0, 1},
        {kNoon - 1000, -720, true, 0, 0, 3},
    };
    for (const HistoryRow& row : rows) {
        std::string line = HistoryLine(row);
        SCOPED_TRACE(line);
        ASSERT_TRUE(line.ends_with('\n'));
        // Only the LF goes, as when a file is read line by line; the CR stays and the reader has
        // to accept it.
        line.pop_back();
        EXPECT_EQ(ParseHistoryLine(line), row);
    }
}

}  // namespace
}  // namespace tw::test
