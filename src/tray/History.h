#pragma once
// Reading the history file (`ADDRESS.v2.csv`, one line per finished poll) back for the graph.
// Only its tail is read: a file of a year of polls opens as fast as one of a day.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace tw {

// One finished poll as the history file keeps it. Times are UTC milliseconds since 1970;
// the local offset in force then is kept for the labels only.
struct HistorySample {
    int64_t TimeMs = 0;
    int32_t OffsetMinutes = 0;
    bool Answered = false;
    int32_t RoundTripMs = 0;
    int32_t Status = 0;
    int32_t Tries = 0;
    bool operator==(const HistorySample&) const = default;
};

// A line `2026-12-19T10:15:03+03:00,12,0,1`: local time with its offset, the round trip
// (empty when not answered), the IP_STATUS code (0 answered) and the tries. Nothing for
// the header, a torn line or anything else that is no such line.
std::optional<HistorySample> ParseHistoryLine(std::string_view line);

// The line the history file holds for `sample`, without its line end.
std::string HistorySampleLine(const HistorySample& sample);

// Random access to one history file.
class IHistoryFile {
public:
    virtual ~IHistoryFile() = default;
    virtual int64_t Size() = 0;
    // Reads up to into.size() bytes at `offset`; returns how many were read.
    virtual size_t ReadAt(int64_t offset, std::span<char> into) = 0;
};

// Opens a file for reading; nothing when there is none. A file that is there but may not be
// read raises an error whose description says why, in the user's words.
using HistoryOpener = std::function<std::unique_ptr<IHistoryFile>(const std::u16string& path)>;

// The opener on the platform's files, by the writer's rules: no link, a regular file only,
// in a folder of the user's own; nothing waits on a FIFO or a device.
std::unique_ptr<IHistoryFile> OpenHistoryFile(const std::u16string& path);

// Why a file was not read, for the graph window.
std::u16string HistoryRefusalText(ReadRefusal refusal, int32_t error);

// A line stamped later than the present by more than this is from a clock set wrong and is
// left out.
inline constexpr int64_t kFutureSlackMs = 2 * 60 * 1000;
// The tail is read backwards in pieces of this size.
inline constexpr size_t kHistoryChunk = 64 * 1024;

struct HistoryQuery {
    int64_t FromMs = 0;
    int64_t NowMs = 0;
    // How many samples older than FromMs to keep as well, so that state carried from poll
    // to poll (the quality windows) starts the span as the program had it.
    size_t Before = 0;
};

// The samples of `path` (and of `path` + ".1", the file kept from before the last turn-over,
// when `path` does not reach back far enough) from the query's Before samples older than
// FromMs up to NowMs + kFutureSlackMs, oldest first. Reads backwards from the end only as
// far as the query needs. A file that may not be read is left out, and `unreadable`, when
// given, gets a line "PATH: why" for it.
std::vector<HistorySample> ReadHistory(const std::u16string& path, const HistoryOpener& open,
                                       const HistoryQuery& query,
                                       std::u16string* unreadable = nullptr);

// The days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day);
void CivilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day);

}  // namespace tw
