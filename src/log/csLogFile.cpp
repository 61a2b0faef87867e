// The log's buffer, its file and its error reports.

#include <algorithm>
#include <span>

#include "log/ErrorInfo.h"
#include "log/ErrorReports.h"
#include "log/LogFolder.h"
#include "log/csLog.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/SupportLibrary.h"

namespace tw {

namespace {

constexpr char16_t kClassName[] = u"csLog";
constexpr const char16_t* kCrLf = csLog::kLineEnd;
constexpr char16_t kDelimiter[] = u"---------- ~ ----------";
constexpr char16_t kWriteFailed[] = u"Не удалось записать файл с сообщениями.";

}  // namespace

// One reading of the clock serves both parts, so the time and the date agree even at midnight.
std::u16string csLog::GetTimeStampPrefix() const {
    const SystemTime now = RequirePort(Platform().Clock).LocalNow();
    std::u16string time;
    RaiseOnFailure(tsSystemTimeToStringTime2(now, time), kClassName);
    std::u16string date;
    RaiseOnFailure(tsSystemTimeToStringDate2(now, 0, date), kClassName);
    return u"[" + time + u"] " + u"[" + date + u"] ";
}

// Each non-empty piece between line ends becomes a line with its own time stamp; empty pieces are
// dropped. "a\r\n\r\nb" adds two lines, an empty text none.
void csLog::LogEvent(const std::u16string& Text) {
    size_t begin = 0;
    // `<=` lets `begin` reach the size when the text ends with a line end. For "ab\r\n" the second
    // round starts at 4, finds an empty piece, and 4 + 2 ends the loop.
    while (begin <= Text.size()) {
        size_t end = Text.find(kCrLf, begin);
        if (end == std::u16string::npos) {
            end = Text.size();
        }
        if (end > begin) {
            mvarBuffer += GetTimeStampPrefix() + Text.substr(begin, end - begin) + kCrLf;
        }
        begin = end + 2;
    }
    // The limit counts UTF-16 units, not bytes, and is checked after the whole text, so an event
    // of several lines goes out in one write. With a limit of 1, an event that adds a line is
    // written at once.
    if (mvarMaxBufferSize > 0 && mvarBuffer.size() >= static_cast<size_t>(mvarMaxBufferSize)) {
        Dump(false, false);
    }
}

void csLog::Start(bool RussianText) {
    const ApplicationInfo app = RequirePort(Platform().AppServices).Application();
    std::u16string version;
    RaiseOnFailure(tsFormatVersion(app.Major, app.Minor, app.Revision, version), kClassName);
    LogEvent((RussianText ? u"Стартуем " : u"Starting ") + app.Title + u" " + version + u"...");
}

// The buffer is cleared only after a write that succeeded, so text from a failed one stays and
// goes out together with later events. ReportError answers kIdCancel here, so a failure leads to
// the retry timer, not to another round of the loop.
void csLog::Dump(bool OpenLogFile, bool AddDelimiter) {
    if (AddDelimiter) {
        try {
            mvarBuffer += GetTimeStampPrefix() + kDelimiter + kCrLf;
        } catch (...) {
            // The line is missing; the write still runs.
        }
    }
    for (;;) {
        // The record is filled inside the handler, while the exception is still current. The
        // report is put together after it, and a failure in formatting or reporting leaves
        // `answer` at kIdCancel, so the retry is still scheduled.
        ErrorRecord failure;
        try {
            AppendTextToFile(mvarFileName, mvarBuffer);
            break;
        } catch (...) {
            failure = CurrentErrorRecord();
        }
        std::u16string message = mvarFileName + kCrLf + kCrLf + kWriteFailed + kCrLf + kCrLf;
        try {
            message += FormatErrorInfo(failure);
        } catch (...) {
        }
        int32_t answer = kIdCancel;
        try {
            answer = ReportError(message, u"Dump", true);
        } catch (...) {
        }
        if (answer != kIdRetry) {
            ScheduleRetry();
            return;
        }
    }
    mvarBuffer.clear();
    retryTimer_.reset();
    retryInterval_ = kFirstRetryMs;
    if (OpenLogFile) {
        try {
            OpenInApp();
        } catch (...) {
        }
    }
}

// A timer that already exists keeps the interval it has reached, so an event whose Dump fails
// during the back-off does not bring the wait back to 1 s.
void csLog::ScheduleRetry() {
    if (ending_ || mvarBuffer.empty()) {
        return;
    }
    if (!retryTimer_) {
        const std::shared_ptr<ITimerFactory>& timers = Platform().Timers;
        if (!timers) {
            return;  // no event loop to retry on: the next event writes the text
        }
        retryTimer_ = timers->CreateTimer([this] { Retry(); });
        retryInterval_ = kFirstRetryMs;
    }
    retryTimer_->Interval(retryInterval_);
    retryTimer_->Enabled(true);
}

void csLog::Retry() {
    // Switched off first, so the timer does not fire again during the write; ScheduleRetry
    // switches it on if the write fails.
    retryTimer_->Enabled(false);
    // The failure was reported when it happened; a retry only writes or waits longer.
    try {
        AppendTextToFile(mvarFileName, mvarBuffer);
    } catch (...) {
        // The waits after repeated failures are 1000, 2000, 4000, 8000, 16000 and then 30000 ms,
        // where doubling would give 32000.
        retryInterval_ = std::min(retryInterval_ * 2, kLongestRetryMs);
        ScheduleRetry();
        return;
    }
    mvarBuffer.clear();
    retryInterval_ = kFirstRetryMs;
    // The timer is not destroyed here, as Dump does, because this code runs inside that timer's
    // own callback.
    retryTimer_->Enabled(false);
}

void csLog::FlushBeforeExit() {
    // Set before the Dump, whose failure path would otherwise start a new timer while the program
    // is ending.
    ending_ = true;
    retryTimer_.reset();
    if (mvarBuffer.empty()) {
        return;
    }
    // The closing Dump has already waited its share of the bound.
    lockWait_ = kExitWait - kAppendLockWait;
    Dump(false, false);
    // Dump keeps a write failure to itself, so the usual wait is restored after a failed attempt
    // too.
    lockWait_ = kAppendLockWait;
}

// There is at most one second attempt, and only for a missing folder that could be made again. If
// that attempt fails too, its error goes to the caller, which still has the text.
void csLog::AppendTextToFile(const std::u16string& path, const std::u16string& text) {
    try {
        AppendTextOnce(path, text);
    } catch (...) {
        // A folder removed while the program runs is made again, and the kept text goes in
        // at once; any other failure is the caller's.
        const ErrorRecord failure = CurrentErrorRecord();
        if (failure.Number != kErrPathNotFound || !MakeFolderAgain(FolderOf(path))) {
            RaiseError(failure);
        }
        AppendTextOnce(path, text);
    }
}

void csLog::AppendTextOnce(const std::u16string& path, const std::u16string& text) {
    bool exists = false;
    RaiseOnFailure(tsIsFileExist(path, exists), kClassName);
    double size = 0;
    // Only an existing file is asked for its size: asking a missing one would fail.
    if (exists) {
        RaiseOnFailure(tsGetFileSizeEx(path, size), kClassName);
    }
    std::u16string utf8;
    RaiseOnFailure(tsUNICODEToUTF8(text, utf8), kClassName);
    // The byte order mark belongs at the start of the file, so it is added for a missing or an
    // empty file and not on later appends. `utf8` holds one byte per UTF-16 unit until tsStrConvB,
    // hence three units here and not a single U+FEFF.
    if (!(exists && size > 0)) {
        utf8.insert(0, u"\u00EF\u00BB\u00BF");
    }
    std::vector<uint8_t> bytes;
    RaiseOnFailure(tsStrConvB(utf8, bytes), kClassName);
    AppendBytesToFile(path, bytes, true);
}

bool csLog::AppendBytesToFile(const std::u16string& path, const std::vector<uint8_t>& Bytes,
                              bool ReRaise) {
    try {
        // The platform opens, writes and closes in one call and never leaves the file open.
        RequirePort(Platform().Files)
            .Append(path, std::span<const uint8_t>(Bytes), kClassName, lockWait_);
        return true;
    } catch (...) {
        if (!ReRaise) {
            return false;
        }
        const ErrorRecord captured = CurrentErrorRecord();
        RaiseError(captured);
    }
}

std::u16string csLog::FormatErrorInfo(const ErrorRecord& record) const {
    return tw::FormatErrorInfo(record);
}

// Shows nothing and asks nobody: `Retry` just selects the answer returned. The report is stored
// before the debug print, so it is kept even if the print raises an error.
int32_t csLog::ReportError(const std::u16string& Message, const std::u16string& Source,
                           bool Retry) const {
    LogErrorReport(Message);
    RaiseOnFailure(tsDebugPrint(std::u16string(kClassName) + u"::" + Source + u"() ==> " + Message),
                   kClassName);
    return Retry ? kIdCancel : kIdOk;
}

}  // namespace tw
