#include "log/csHistory.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "log/ErrorInfo.h"
#include "log/ErrorReports.h"
#include "log/LogFolder.h"
#include "log/csLog.h"
#include "log/modLogging.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SupportLibrary.h"
#include "platform/SupportPaths.h"
#include "platform/Utf.h"

namespace tw {

namespace {

constexpr char16_t kClassName[] = u"csHistory";
constexpr char16_t kWriteFailed[] = u"Не удалось записать файл истории.";
constexpr char16_t kRotateFailed[] =
    u"Не удалось заменить этот файл предыдущей частью истории. Строки дописываются в "
    u"текущий файл, пока он меньше 12 МиБ, дальше ждут в памяти; замена повторяется.";
constexpr char16_t kExitWriteFailed[] =
    u"Не удалось записать файл истории перед выходом. Потеряно строк: ";

const std::string& LineEnd() {
    static const std::string end = Utf16ToUtf8(csLog::kLineEnd);
    return end;
}

}  // namespace

std::u16string HistoryFileExtension(const std::u16string& prefix) {
    return LogFileExtension(prefix) == u"v2.log" ? u"v2.csv" : u"v2.CSV";
}

std::u16string RotatedHistoryFileName(const std::u16string& fileName) {
    return fileName + u".1";
}

std::u16string HistoryFileName(const std::u16string& folder, const std::u16string& address) {
    const std::u16string whole =
        DeviceFreeLogFilePrefix(LogFilePrefix(address), FileSystemReservesDeviceNames());
    const std::u16string extension = HistoryFileExtension(whole);
    const std::u16string prefix =
        FittingLogFilePrefix(whole, RotatedHistoryFileName(extension), address);
    std::u16string fileName;
    RaiseOnFailure(tsBuildFileName(folder, prefix + u"." + extension, fileName), kClassName);
    return fileName;
}

// A batch size below 1 counts as 1. waiting_ is computed from batchPolls_, so that member must
// stay declared before it. With a batch of 4, waiting_ starts at 3 and the first Record brings it
// to 4, which is enough to write.
csHistory::csHistory(std::u16string fileName, int32_t batchPolls, int32_t longestWaitMs)
    : fileName_(std::move(fileName)),
      batchPolls_(std::max(batchPolls, 1)),
      longestWaitMs_(longestWaitMs),
      waiting_(batchPolls_ - 1),
      retryInterval_(csLog::kFirstRetryMs) {}

// Rounds up, so a batch spans at least kBatchMs: 3000 ms gives 12999 / 3000 = 4 polls. The check
// before it also keeps 0 out of the division.
int32_t csHistory::BatchPolls(int32_t intervalMs) {
    if (intervalMs <= 0 || intervalMs >= kBatchMs) {
        return 1;
    }
    return (kBatchMs + intervalMs - 1) / intervalMs;
}

void csHistory::Record(std::optional<int32_t> roundTripMs, int32_t status, int32_t tries) {
    try {
        rows_.push_back(
            HistoryRowAt(RequirePort(Platform().Clock).ZonedNow(), roundTripMs, status, tries));
    } catch (...) {
        return;  // without the time there is no line
    }
    if (rows_.size() >= kMaxPendingRows) {
        TakeRows();
    }
    ++waiting_;
    // While a retry is due the timer writes: a file held by another writer would otherwise
    // hold up every poll for the whole lock wait.
    if (retryTimer_ && retryTimer_->Enabled()) {
        return;
    }
    if (waiting_ < batchPolls_) {
        WaitForBatch();
        return;
    }
    WriteOrRetry();
}

void csHistory::Flush() {
    if (retryTimer_ && retryTimer_->Enabled()) {
        return;  // the retry's back-off holds
    }
    WriteOrRetry();
}

void csHistory::WriteOrRetry() {
    if (pending_.empty() && rows_.empty()) {
        return;
    }
    if (Write(kAppendLockWait)) {
        return;
    }
    // Only the first failure of a series is reported; failing_ stays set until Write succeeds.
    if (!failing_) {
        ReportFailure();
        failing_ = true;
    }
    ScheduleRetry();
}

void csHistory::WaitForBatch() {
    if (longestWaitMs_ <= 0) {
        return;
    }
    if (!longestWaitTimer_) {
        const std::shared_ptr<ITimerFactory>& timers = Platform().Timers;
        if (!timers) {
            return;  // no event loop: the batch's last poll writes
        }
        longestWaitTimer_ = timers->CreateTimer([this] {
            // Switched off before the write, so it fires once for a batch; the next waiting line
            // enables it again.
            longestWaitTimer_->Enabled(false);
            WriteOrRetry();
        });
        longestWaitTimer_->Interval(longestWaitMs_);
    }
    // Started by the batch's first line, stopped by its write: at polls as frequent as
    // expected it never fires.
    if (!longestWaitTimer_->Enabled()) {
        longestWaitTimer_->Enabled(true);
    }
}

const std::string& csHistory::Pending() {
    TakeRows();
    return pending_;
}

void csHistory::TakeRows() {
    for (const HistoryRow& row : rows_) {
        pending_ += HistoryLine(row);
    }
    rows_.clear();
    DropOldest();
}

bool csHistory::Write(std::chrono::milliseconds lockWait) {
    TakeRows();
    if (pending_.empty()) {
        return true;
    }
    try {
        try {
            WriteOnce(lockWait);
        } catch (...) {
            // A folder removed while the program runs is made again, and the lines go in.
            const ErrorRecord failure = CurrentErrorRecord();
            if (failure.Number != kErrPathNotFound || !MakeFolderAgain(FolderOf(fileName_))) {
                throw;
            }
            WriteOnce(lockWait);
        }
    } catch (...) {
        failure_ = CurrentErrorRecord();
        return false;
    }
    pending_.clear();
    waiting_ = 0;
    if (longestWaitTimer_) {
        longestWaitTimer_->Enabled(false);
    }
    failing_ = false;
    retryInterval_ = csLog::kFirstRetryMs;
    if (retryTimer_) {
        retryTimer_->Enabled(false);
    }
    return true;
}

void csHistory::WriteOnce(std::chrono::milliseconds lockWait) {
    heldAtCap_ = false;
    IFileAppender& files = RequirePort(Platform().Files);
    bool exists = false;
    RaiseOnFailure(tsIsFileExist(fileName_, exists), kClassName);
    double size = 0;
    if (exists) {
        RaiseOnFailure(tsGetFileSizeEx(fileName_, size), kClassName);
    }
    const double after = size + static_cast<double>(pending_.size());
    if (size > 0 && after >= kRotateAtBytes) {
        if (Rotate()) {
            size = 0;
        } else if (after > kLongestFileBytes) {
            // The cap: the lines wait in memory, bounded, and every retry tries the
            // rotation again. Its failure was reported; this is the same one.
            heldAtCap_ = true;
            RaiseError(rotationFailure_);
        }
    }
    if (size == 0) {
        std::string text = kHistoryHeader + LineEnd() + pending_;
        files.Append(
            fileName_,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
            kClassName, lockWait);
        return;
    }
    files.Append(fileName_,
                 std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pending_.data()),
                                          pending_.size()),
                 kClassName, lockWait);
}

bool csHistory::Rotate() {
    const std::u16string rotated = RotatedHistoryFileName(fileName_);
    try {
        RequirePort(Platform().Files).Rename(fileName_, rotated, kClassName);
    } catch (...) {
        rotationFailure_ = CurrentErrorRecord();
        if (!rotationFailing_) {
            rotationFailing_ = true;
            Report(rotated + u"\r\n\r\n" + kRotateFailed + u"\r\n\r\n" +
                   FormatErrorInfo(rotationFailure_));
        }
        return false;
    }
    rotationFailing_ = false;
    return true;
}

void csHistory::ReportFailure() const {
    // A write held back at the cap was reported as the rotation's failure.
    if (heldAtCap_) {
        return;
    }
    Report(fileName_ + u"\r\n\r\n" + kWriteFailed + u"\r\n\r\n" + FormatErrorInfo(failure_));
}

void csHistory::Report(const std::u16string& message) const {
    try {
        LogErrorReport(message);
        RaiseOnFailure(tsDebugPrint(std::u16string(kClassName) + u"::Record() ==> " + message),
                       kClassName);
    } catch (...) {
        // The lines stay kept whether or not the report could be made.
    }
}

void csHistory::ScheduleRetry() {
    if (!retryTimer_) {
        const std::shared_ptr<ITimerFactory>& timers = Platform().Timers;
        if (!timers) {
            return;  // no event loop to retry on: the next poll writes the lines
        }
        retryTimer_ = timers->CreateTimer([this] { Retry(); });
        retryInterval_ = csLog::kFirstRetryMs;
    }
    retryTimer_->Interval(retryInterval_);
    retryTimer_->Enabled(true);
    // The retry's back-off holds for the lines of a batch too.
    if (longestWaitTimer_) {
        longestWaitTimer_->Enabled(false);
    }
}

// Each failed retry doubles the wait up to the limit: 1, 2, 4, 8, 16, then 30 s. It reports
// nothing, since WriteOrRetry did so before the timer was first started.
void csHistory::Retry() {
    retryTimer_->Enabled(false);
    if (Write(kAppendLockWait)) {
        return;
    }
    retryInterval_ = std::min(retryInterval_ * 2, csLog::kLongestRetryMs);
    ScheduleRetry();
}

void csHistory::FlushBeforeExit() {
    retryTimer_.reset();
    longestWaitTimer_.reset();
    // Another instance for the same address may be writing its own last lines at this very
    // moment (one signal ends them all at a logout): wait for it as the log's closing
    // writes wait, within the same bound.
    if (Write(csLog::kExitWait)) {
        return;
    }
    size_t lines = 0;
    for (const char c : pending_) {
        lines += c == '\n' ? 1 : 0;
    }
    Report(fileName_ + u"\r\n\r\n" + kExitWriteFailed + Utf8ToUtf16(std::to_string(lines)) + u"." +
           u"\r\n\r\n" + FormatErrorInfo(failure_));
}

void csHistory::DropOldest() {
    if (pending_.size() <= kMaxPendingBytes) {
        return;
    }
    // Whole lines only, so what is written later still reads line by line.
    const size_t excess = pending_.size() - kMaxPendingBytes;
    // The search starts at the last byte that has to go. With an excess of 10 and a line end at
    // index 9, exactly 10 bytes are erased; starting at 10 would lose the next line too. The
    // excess is at least 1 here, so the subtraction cannot wrap.
    const size_t cut = pending_.find('\n', excess - 1);
    pending_.erase(0, cut == std::string::npos ? pending_.size() : cut + 1);
}

}  // namespace tw
