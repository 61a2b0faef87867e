// The log object's settings and the name of its file.

#include "log/csLog.h"

#include <cstdio>
#include <memory>

#include "log/ErrorReports.h"
#include "platform/Platform.h"
#include "platform/SupportLibrary.h"

namespace tw {

namespace {

constexpr char16_t kClassName[] = u"csLog";

// The holder may be empty: gLog fills it on demand, ResetLog empties it, and FlushLogBeforeExit
// just looks, so an exit without a log does not create one.
std::unique_ptr<csLog>& Instance() {
    static std::unique_ptr<csLog> log;
    return log;
}

// `width` is a minimum, not a cut: Digits(7, 2) gives "07", Digits(2024, 2) would give "2024".
std::u16string Digits(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The moment in the patterns "yyyy\-mm\-dd hh\-nn\-ss", "yyyy\-mm\-dd", "yyyy\-mm", "yyyy".
std::u16string DateTimeText(const SystemTime& t) {
    return Digits(t.Year, 4) + u"-" + Digits(t.Month, 2) + u"-" + Digits(t.Day, 2) + u" " +
           Digits(t.Hour, 2) + u"-" + Digits(t.Minute, 2) + u"-" + Digits(t.Second, 2);
}
std::u16string DateText(const SystemTime& t) {
    return Digits(t.Year, 4) + u"-" + Digits(t.Month, 2) + u"-" + Digits(t.Day, 2);
}
std::u16string MonthText(const SystemTime& t) {
    return Digits(t.Year, 4) + u"-" + Digits(t.Month, 2);
}

}  // namespace

csLog::csLog() {
    InitDefaults();
}

// The fields are set directly, not through the setters, so the name is built once, when all its
// parts are there.
void csLog::InitDefaults() {
    const ApplicationInfo app = RequirePort(Platform().AppServices).Application();
    mvarPath = app.Path;
    mvarFileNamePrefix = app.ExeName;
    mvarFileStyle = 1;
    mvarFileNameExtension = u"LOG";
    mvarMaxBufferSize = 512000;
    RebuildFileName();
}

void csLog::Path(const std::u16string& vData) {
    mvarPath = vData;
    RebuildFileName();
}

void csLog::FileNamePrefix(const std::u16string& vData) {
    mvarFileNamePrefix = vData;
    RebuildFileName();
}

// The range is checked before the field is set, so a refused value leaves the style and the file
// name as they were.
void csLog::FileStyle(int32_t vData) {
    if (vData < 0 || vData > 5) {
        RaiseError(kErrInvalidPropertyValue, kClassName);
    }
    mvarFileStyle = vData;
    RebuildFileName();
}

void csLog::FileNameExtension(const std::u16string& vData) {
    mvarFileNameExtension = vData;
    RebuildFileName();
}

// 0 is accepted and turns off the writing that LogEvent does by itself; the text then waits for a
// Dump.
void csLog::MaxBufferSize(int32_t vData) {
    if (vData < 0) {
        RaiseError(kErrInvalidPropertyValue, kClassName);
    }
    mvarMaxBufferSize = vData;
    RebuildFileName();
}

// Under styles 0 to 4 the clock is read anew, so any setter, even MaxBufferSize, can move the log
// to another file. Prefix "host", style 2 and extension "LOG" give "host 2024-03-05.LOG" on that
// day.
void csLog::RebuildFileName() {
    std::u16string name = mvarFileNamePrefix;
    if (!name.empty()) {
        name += u' ';
    }
    const SystemTime now = RequirePort(Platform().Clock).LocalNow();
    switch (mvarFileStyle) {
        case 0: {
            std::u16string guid;
            RaiseOnFailure(tsGetNewGUID(guid), kClassName);
            name += DateTimeText(now) + u" " + guid;
            break;
        }
        case 1: name += DateTimeText(now); break;
        case 2: name += DateText(now); break;
        case 3: name += MonthText(now); break;
        case 4: name += Digits(now.Year, 4); break;
        default:
            // Style 5 has no date, so the space put after the prefix is taken off again: "host "
            // becomes "host". An empty prefix got no space.
            if (!name.empty()) {
                name.pop_back();
            }
            break;
    }
    if (!mvarFileNameExtension.empty()) {
        name += u"." + mvarFileNameExtension;
    }
    // Built in a local first: if the call fails, mvarFileName keeps its last good value.
    std::u16string fileName;
    RaiseOnFailure(tsBuildFileName(mvarPath, name, fileName), kClassName);
    mvarFileName = std::move(fileName);
}

csLog& gLog() {
    std::unique_ptr<csLog>& log = Instance();
    if (!log) {
        log = std::make_unique<csLog>();
    }
    return *log;
}

// References got from gLog are dangling after this, and text still in the buffer is dropped
// unwritten.
void ResetLog() {
    Instance().reset();
}

void FlushLogBeforeExit() {
    if (Instance()) {
        Instance()->FlushBeforeExit();
    }
    // Last, so that the reports of the closing writes are among them.
    FlushErrorReports();
}

}  // namespace tw
