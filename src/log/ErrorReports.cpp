/*
 * Puts a new report behind those still waiting and writes from the front, so the error log gets
 * them in order; the one queue is shared by all functions here.
 */
#include "log/ErrorReports.h"

#include <cstdint>
#include <deque>

#include "platform/SupportLibrary.h"

namespace tw {

namespace {

std::deque<std::u16string>& Kept() {
    static std::deque<std::u16string> kept;
    return kept;
}

bool WriteKept() {
    std::deque<std::u16string>& kept = Kept();
    while (!kept.empty()) {
        int32_t result = -1;
        // The library answers a failure to write in `result`; its status is for bad calls.
        if (tsLogError(kept.front(), result) != kTsOk || result != 0) {
            return false;
        }
        // Removed only after a confirmed write, so a failure leaves this report in front for the
        // next attempt.
        kept.pop_front();
    }
    return true;
}

}  // namespace

bool LogErrorReport(const std::u16string& message) {
    std::deque<std::u16string>& kept = Kept();
    try {
        kept.push_back(message);
        // Trimmed before writing: with 64 waiting, a new report pushes out the oldest unwritten.
        while (kept.size() > kMaxKeptReports) {
            kept.pop_front();
        }
        return WriteKept();
    } catch (...) {
        return false;
    }
}

void FlushErrorReports() {
    try {
        WriteKept();
    } catch (...) {
    }
}

size_t KeptErrorReports() {
    return Kept().size();
}

void ResetErrorReports() {
    Kept().clear();
}

}  // namespace tw
