#pragma once
// A fixture for the log: a folder of its own for the log file, and what the support
// library's error log and the debugger output received.

#include <string>

#include "log/csLog.h"
#include "support/CoreTest.h"
#include "support/ExpectedTexts.h"

namespace tw::test {

class LogTest : public CoreTest {
protected:
    LogTest();

    // Points gLog at `folder` with the prefix "host", style 5 and extension "log".
    csLog& LogIn(const std::string& folder);

    // What the support library's error log received since the test began.
    std::string SupportErrorLog() const;
    // Whether InitLogging's folder is this test's own (the platform's application-data
    // folder follows $XDG_STATE_HOME; on Windows it is the user's real one).
    bool OwnAppDataFolder() const;

    std::string folder;  // an existing, empty folder inside the test's state home
    std::u16string Folder16() const;

private:
    size_t errorLogStart_ = 0;
};

// `name` in `folder`, joined the way the platform's support library joins them.
std::string Joined(const std::string& folder, const std::string& name);

// The log folder InitLogging picks on this platform.
std::string InitLoggingFolder();

// The whole content of a file; empty when it cannot be read.
std::string FileBytes(const std::string& path);

// How often `part` stands in `text`.
inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The error of a file that another writer holds.
inline const ErrorRecord kHeld{kErrPermissionDenied, u"Permission denied", {}, {}, 0};
std::string FileBytes(const std::u16string& path);

// The time-stamp prefix of the fake clock's moment, UTF-8.
inline const std::string kStamp = ExpectedStamp(2015, 3, 7, 9, 5, 2);
// One line of the log file written at that moment.
inline std::string Line(std::string_view text) {
    return ExpectedLogLine(kStamp, text);
}
inline constexpr char kBom[] = "\xEF\xBB\xBF";

// A local moment with its offset east of UTC, 999 ms past its second.
inline ZonedTime At(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                    int16_t second, int32_t offset) {
    SystemTime t;
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    t.Milliseconds = 999;  // never shown: the time has seconds precision
    return {t, offset};
}

}  // namespace tw::test
