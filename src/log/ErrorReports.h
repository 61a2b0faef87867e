#pragma once
// Reports for the support library's error log that survive a moment when that log cannot
// be written (its disk full or read-only, its folder gone): a report that did not get in
// is kept and written ahead of the next one, or at Exit.

#include <cstddef>
#include <string>

namespace tw {

// Writes the reports kept so far, then `message`, to the error log, oldest first. What
// cannot be written stays kept, at most kMaxKeptReports of them (the oldest dropped first).
// True when everything got in. Never fails towards the caller.
bool LogErrorReport(const std::u16string& message);

// One more attempt at the kept reports, for the end of the program.
void FlushErrorReports();

// The reports waiting for the error log (for tests and diagnostics).
size_t KeptErrorReports();
// Drops them (for tests).
void ResetErrorReports();

// A disk that stays full produces one report per failure kind, not one per poll; this
// bounds what a long outage of the error log keeps in memory all the same.
inline constexpr size_t kMaxKeptReports = 64;

}  // namespace tw
