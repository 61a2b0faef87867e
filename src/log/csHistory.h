#pragma once
// The history file: one line for every finished poll, beside the log, for the graph and
// for the user's own tools. A poll that could not resolve the address is finished too: it
// is written with the status kHistoryUnresolvedStatus, no round trip and 0 tries, so the
// graph shows the time the address was missing. A poll dropped across a sleep is not
// finished and leaves no line.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/HistoryLine.h"
#include "platform/ErrorRecord.h"
#include "platform/Timer.h"

namespace tw {

// The history file for `address` in `folder`: the log's name with "csv" for "log" in its
// extension. The name is cut to leave room for the ".1" of the rotated file.
std::u16string HistoryFileName(const std::u16string& folder, const std::u16string& address);
std::u16string HistoryFileExtension(const std::u16string& prefix);
std::u16string RotatedHistoryFileName(const std::u16string& fileName);

class csHistory {
public:
    // `batchPolls` above 1: after a write, the lines of the next polls wait until there are
    // `batchPolls` of them and go in one write, made on that poll's own turn. At a short
    // interval an open, lock, write and close for every poll would cost more than the poll
    // itself, and a timer of the batch's own would wake the program once more. Polls that
    // come slower than expected (a silent host's polls last their time-outs) leave no line
    // waiting longer than `longestWaitMs`: a timer then writes what waits.
    explicit csHistory(std::u16string fileName, int32_t batchPolls = 1, int32_t longestWaitMs = 0);
    csHistory(const csHistory&) = delete;
    csHistory& operator=(const csHistory&) = delete;

    const std::u16string& FileName() const { return fileName_; }
    // Appends the line of a poll finished now. Never fails towards the caller: a line that
    // cannot be written is kept and tried again on a timer, as the log's text is.
    void Record(std::optional<int32_t> roundTripMs, int32_t status, int32_t tries);
    // Writes the lines kept now, unless a failed write's back-off holds them (for a reader
    // of the file that wants every poll so far).
    void Flush();
    // One last attempt at the lines kept, waiting for another writer up to csLog::kExitWait
    // as the log's closing writes do; lines that still cannot go in are reported as lost.
    void FlushBeforeExit();

    // The lines not yet written, UTF-8 (for tests and diagnostics).
    const std::string& Pending();

    // An append that would take the file to this size or more first renames it to the
    // rotated name, replacing the older one, and starts a new file.
    static constexpr uint64_t kRotateAtBytes = 10ull * 1024 * 1024;
    // While that rename fails (a folder or another program's file at the rotated name) the
    // lines go on into the current file, and the rename is tried again at each write, up to
    // this size; an append that would take the file beyond it is not made, and the lines
    // wait in memory (kMaxPendingBytes) for the rename. A fifth over the rotation: some
    // hours of 1 s polls for the user to clear the way, and never an unbounded file.
    static constexpr uint64_t kLongestFileBytes = 12ull * 1024 * 1024;
    // Lines kept while the file cannot be written; the oldest go first beyond this.
    static constexpr size_t kMaxPendingBytes = 1024 * 1024;
    // Polls kept as rows before they are made lines and the byte limit applied: a poll only
    // keeps its row, and the lines are made together when they are written.
    static constexpr size_t kMaxPendingRows = 4096;
    // The time the program lets a batch of lines span when it polls more often than this,
    // and twice that the longest a line waits.
    static constexpr int32_t kBatchMs = 10000;
    // The polls whose lines go in one write at `intervalMs` between polls.
    static int32_t BatchPolls(int32_t intervalMs);

private:
    bool Write(std::chrono::milliseconds lockWait);
    void WriteOnce(std::chrono::milliseconds lockWait);
    bool Rotate();
    void ReportFailure() const;
    void Report(const std::u16string& message) const;
    void WriteOrRetry();
    void WaitForBatch();
    void ScheduleRetry();
    void Retry();
    void TakeRows();
    void DropOldest();

    std::u16string fileName_;
    int32_t batchPolls_;
    int32_t longestWaitMs_;
    std::string pending_;
    std::vector<HistoryRow> rows_;
    // Lines kept since the last write. It starts one short of a batch, so the first line of
    // all is written at once.
    int32_t waiting_;
    ErrorRecord failure_;
    std::unique_ptr<ITimer> retryTimer_;
    std::unique_ptr<ITimer> longestWaitTimer_;
    int32_t retryInterval_;
    // Between a failure, reported once, and the next write that gets through.
    bool failing_ = false;
    // Between a rename that failed, reported once, and the next one that gets through.
    bool rotationFailing_ = false;
    ErrorRecord rotationFailure_;
    // The last write was not made because the file is at its cap.
    bool heldAtCap_ = false;
};

}  // namespace tw
