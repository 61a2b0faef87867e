#pragma once
// A line of the history file, written and read: `2026-12-19T10:15:03+03:00,12,0,1`, the
// local time with its offset, the round trip (empty when not answered), the IP_STATUS code
// (0 answered) and the tries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace tw {

// One finished poll as the history file keeps it. Times are UTC milliseconds since 1970;
// the local offset in force then is kept for the line's local time and the labels.
struct HistoryRow {
    int64_t TimeMs = 0;
    int32_t OffsetMinutes = 0;  // east positive
    bool Answered = false;      // the line has its round trip only then
    int32_t RoundTripMs = 0;
    int32_t Status = 0;  // the poll's IP_STATUS code, 0 for an answer
    int32_t Tries = 0;   // the echo requests the poll sent
    bool operator==(const HistoryRow&) const = default;
};

// The first line of every new file.
inline constexpr char kHistoryHeader[] = "time,rtt_ms,status,tries";
// IP_GENERAL_FAILURE: there is no IP_STATUS code for a name that did not resolve.
inline constexpr int32_t kHistoryUnresolvedStatus = 11050;

// The row of a poll finished at `time`.
HistoryRow HistoryRowAt(const ZonedTime& time, std::optional<int32_t> roundTripMs, int32_t status,
                        int32_t tries);

// ISO 8601 with seconds and the offset: "2026-12-19T10:15:03+03:00", "+00:00" for UTC.
std::string HistoryTime(int64_t utcMs, int32_t offsetMinutes);
// The row as its line in the file, with the log's line end.
std::string HistoryLine(const HistoryRow& row);

// The row of a line without its "\n" (a "\r" before it and a byte order mark are passed
// over); "Z" is read as UTC too. Nothing for the header, a torn line or anything else that
// is no such line.
std::optional<HistoryRow> ParseHistoryLine(std::string_view line);

// The UTC milliseconds of a local moment with its offset.
int64_t UtcMilliseconds(const ZonedTime& moment);

// The days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day);
void CivilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day);

}  // namespace tw
