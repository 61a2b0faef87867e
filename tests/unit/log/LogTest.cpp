/*
 * Gives log tests a folder to write to and reads back what landed on disk. The constructor notes
 * the error log's length, and SupportErrorLog later returns only what was added behind that point.
 * Expected paths are joined by tsBuildFileName, so they get the platform's own separators.
 */
#include "log/LogTest.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/SupportLibrary.h"
#include "platform/Utf.h"

namespace tw::test {

namespace {

std::string AppDataFolder() {
    std::u16string appData;
    RaiseOnFailure(tsGetSpecialFolder(kCsidlAppData, appData), u"test");
    return Utf16ToUtf8(appData);
}

std::string ErrorLogFile() {
    return Joined(AppDataFolder(), "Orvantis Works\\support-errors.log");
}

}  // namespace

LogTest::LogTest() {
    folder = stateHome + "/logs";
    std::filesystem::create_directories(folder);
    // A missing error log reads as empty, which makes the start 0.
    errorLogStart_ = FileBytes(ErrorLogFile()).size();
}

std::string LogTest::SupportErrorLog() const {
    const std::string all = FileBytes(ErrorLogFile());
    return all.size() > errorLogStart_ ? all.substr(errorLogStart_) : std::string();
}

bool LogTest::OwnAppDataFolder() const {
    return AppDataFolder().rfind(stateHome, 0) == 0;
}

std::u16string LogTest::Folder16() const {
    return Utf8ToUtf16(folder);
}

csLog& LogTest::LogIn(const std::string& where) {
    csLog& log = gLog();
    log.Path(Utf8ToUtf16(where));
    log.FileNamePrefix(u"host");
    log.FileNameExtension(u"log");
    // Style 5 keeps the time out of the name, so tests can move the clock and still find the same
    // file.
    log.FileStyle(5);
    return log;
}

std::string Joined(const std::string& folder, const std::string& name) {
    std::u16string joined;
    RaiseOnFailure(tsBuildFileName(Utf8ToUtf16(folder), Utf8ToUtf16(name), joined), u"test");
    return Utf16ToUtf8(joined);
}

std::string InitLoggingFolder() {
    return Joined(AppDataFolder(), "Orvantis Works\\Tarnwell Watch");
}

std::string FileBytes(const std::string& path) {
    // Binary mode keeps CR LF and the mark as they were written.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileBytes(const std::u16string& path) {
    return FileBytes(Utf16ToUtf8(path));
}

}  // namespace tw::test
