#pragma once
// The history file read forwards in pieces, one poll at a time, for a reader that aggregates
// as it goes: a file of any size is read holding one piece and one line.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tray/History.h"

namespace tw {

// Calls `each` with the polls of `path` (and first of `path` + ".1", when `path` does not
// reach back to the query's FromMs), in the files' order, from at least the query's Before
// polls older than FromMs up to NowMs + kFutureSlackMs. Torn lines, garbage and the last line
// without its line end are skipped. `keepGoing` is asked between pieces; false stops. A file
// that may not be read is left out, and `unreadable`, when given, gets a line "PATH: why".
void StreamHistory(const std::u16string& path, const HistoryOpener& open, const HistoryQuery& query,
                   const std::function<void(const HistoryRow&)>& each,
                   const std::function<bool()>& keepGoing = {},
                   std::u16string* unreadable = nullptr);

// The time of the oldest poll the history holds (the first of `path` + ".1", else of
// `path`); nothing when it holds none. Files that may not be read are passed over.
std::optional<int64_t> OldestHistoryMs(const std::u16string& path, const HistoryOpener& open);

}  // namespace tw
