#pragma once
// The program's event log: time-stamped lines buffered in memory and appended to a UTF-8
// file.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ErrorRecord.h"
#include "platform/Files.h"
#include "platform/Timer.h"

namespace tw {

class csLog {
public:
    csLog();

    std::u16string Path() const { return mvarPath; }
    void Path(const std::u16string& vData);
    std::u16string FileNamePrefix() const { return mvarFileNamePrefix; }
    void FileNamePrefix(const std::u16string& vData);
    int32_t FileStyle() const { return mvarFileStyle; }
    void FileStyle(int32_t vData);
    std::u16string FileNameExtension() const { return mvarFileNameExtension; }
    void FileNameExtension(const std::u16string& vData);
    int32_t MaxBufferSize() const { return mvarMaxBufferSize; }
    void MaxBufferSize(int32_t vData);
    std::u16string FileName() const { return mvarFileName; }

    void LogEvent(const std::u16string& Text);
    void Start(bool RussianText);
    // Never fails towards the caller.
    void Dump(bool OpenLogFile, bool AddDelimiter);
    // Shell failures are reported to the support library's error log, never shown.
    void OpenInApp();

    // The text not yet written (for tests and diagnostics).
    const std::u16string& Buffer() const { return mvarBuffer; }

    // Every line of the file ends so, on every platform.
    static constexpr char16_t kLineEnd[] = u"\r\n";

    // Text that a failed Dump kept is tried again on a timer, 1 s after the failure and
    // then less and less often, up to every 30 s, so it does not wait for the next event.
    static constexpr int32_t kFirstRetryMs = 1000;
    static constexpr int32_t kLongestRetryMs = 30000;
    // At the end of the program the kept text gets one more attempt; together with the
    // closing Dump it waits for another writer at most this long.
    static constexpr std::chrono::milliseconds kExitWait{5000};
    void FlushBeforeExit();

private:
    void InitDefaults();
    void ScheduleRetry();
    void Retry();
    void RebuildFileName();
    std::u16string GetTimeStampPrefix() const;
    std::u16string FormatErrorInfo(const ErrorRecord& record) const;
    int32_t ReportError(const std::u16string& Message, const std::u16string& Source,
                        bool Retry) const;
    void AppendTextToFile(const std::u16string& path, const std::u16string& text);
    void AppendTextOnce(const std::u16string& path, const std::u16string& text);
    bool AppendBytesToFile(const std::u16string& path, const std::vector<uint8_t>& Bytes,
                           bool ReRaise);

    std::u16string mvarBuffer;
    std::u16string mvarFileName;
    std::u16string mvarPath;
    std::u16string mvarFileNamePrefix;
    int32_t mvarFileStyle = 1;
    std::u16string mvarFileNameExtension;
    int32_t mvarMaxBufferSize = 512000;

    std::chrono::milliseconds lockWait_ = kAppendLockWait;
    std::unique_ptr<ITimer> retryTimer_;
    int32_t retryInterval_ = kFirstRetryMs;
    bool ending_ = false;
};

// The one log object, created on first use and kept to the end of the program.
csLog& gLog();

// Drops the log object, so the next use creates a fresh one (for tests).
void ResetLog();

// FlushBeforeExit on the log object, if the program made one.
void FlushLogBeforeExit();

}  // namespace tw
