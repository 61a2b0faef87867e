// The support library's Windows functions: paths, folders, files, environment, texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "TempFolder.h"
#include "platform/SupportLibrary.h"
#include "platform/SupportPaths.h"
#include "platform/Utf.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32AppServices.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32Paths.h"

namespace tw::win32 {
namespace {

using test::TempFolder;

// Calls the support library's functions directly and checks the two things they give back: the
// returned status and the value in the output argument. The file tests work in a TempFolder of
// their own, while the error log test appends to the log under the application data folder. Output
// variables are mostly preset to a value the test does not expect, so a function that forgets to
// write its result is caught.
std::string U8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

// One join to try. Between them the rows put the backslash on neither side, at the end of the
// folder or at the start of the name, and the expected path has a single one there each time.
struct JoinCase {
    const char16_t* Folder;
    const char16_t* Name;
    const char16_t* Expected;
};

TEST(SupportLibrary, BuildFileNameJoinsWithExactlyOneBackslash) {
    const JoinCase cases[] = {
        {u"C:\\logs", u"a.log", u"C:\\logs\\a.log"},
        {u"C:\\logs\\", u"a.log", u"C:\\logs\\a.log"},
        {u"C:\\logs", u"\\a.log", u"C:\\logs\\a.log"},
        {u"C:\\", u"ReadMe.TXT", u"C:\\ReadMe.TXT"},
        {u"C:\\Users\\Иван\\AppData\\Roaming", u"Orvantis Works\\Tarnwell Watch",
         u"C:\\Users\\Иван\\AppData\\Roaming\\Orvantis Works\\Tarnwell Watch"},
    };
    for (const JoinCase& c : cases) {
        std::u16string joined;
        ASSERT_EQ(tsBuildFileName(c.Folder, c.Name, joined), kTsOk);
        EXPECT_EQ(joined, c.Expected) << U8(c.Folder) << " + " << U8(c.Name);
    }
}

TEST(SupportLibrary, CreateComplexDirectoryMakesEveryMissingParent) {
    TempFolder temp;
    const std::u16string deep = temp.File(u"Orvantis Works\\Журналы\\Tarnwell Watch");
    // Starts as true so that the false expected below must have been written by the call.
    bool exists = true;
    ASSERT_EQ(tsIsDirectoryExist(deep, exists), kTsOk);
    EXPECT_FALSE(exists);
    int32_t result = -1;
    // Several levels are missing here, one of them with a Cyrillic name; a plain CreateDirectoryW
    // would fail on the first missing parent.
    ASSERT_EQ(tsCreateComplexDirectory(deep, result), kTsOk);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(tsIsDirectoryExist(deep, exists), kTsOk);
    EXPECT_TRUE(exists);
    // Again, on a folder that is there: nothing to do, no failure.
    ASSERT_EQ(tsCreateComplexDirectory(deep, result), kTsOk);
    EXPECT_EQ(result, 0);
}

TEST(SupportLibrary, CreateComplexDirectoryReportsAFileInTheWayInItsResult) {
    TempFolder temp;
    // Puts an ordinary file where the path below needs a folder.
    Win32FileAppender().Append(temp.File(u"file"), std::vector<uint8_t>{'x'}, u"test",
                               kAppendLockWait);
    int32_t result = 0;
    // The call itself still returns kTsOk. The failure is told through result, which turns
    // negative, so a caller has to look at both.
    EXPECT_EQ(tsCreateComplexDirectory(temp.File(u"file\\sub"), result), kTsOk);
    EXPECT_LT(result, 0);
}

TEST(SupportLibrary, FileAndFolderExistenceAreToldApart) {
    TempFolder temp;
    const std::u16string file = temp.File(u"пять.txt");
    Win32FileAppender().Append(file, std::vector<uint8_t>{'1', '2', '3', '4', '5'}, u"test",
                               kAppendLockWait);
    // Both flags start as the opposite of what the file should give.
    bool isFile = false;
    bool isFolder = true;
    ASSERT_EQ(tsIsFileExist(file, isFile), kTsOk);
    ASSERT_EQ(tsIsDirectoryExist(file, isFolder), kTsOk);
    EXPECT_TRUE(isFile);
    EXPECT_FALSE(isFolder);
    // The same flags are used again for a folder, where the two answers must change places.
    ASSERT_EQ(tsIsFileExist(temp.Path(), isFile), kTsOk);
    ASSERT_EQ(tsIsDirectoryExist(temp.Path(), isFolder), kTsOk);
    EXPECT_FALSE(isFile);
    EXPECT_TRUE(isFolder);
    ASSERT_EQ(tsIsFileExist(temp.File(u"missing"), isFile), kTsOk);
    EXPECT_FALSE(isFile);

    double size = 0;
    // The size comes back as a double and is expected to be the 5 bytes written above.
    ASSERT_EQ(tsGetFileSizeEx(file, size), kTsOk);
    EXPECT_EQ(size, 5.0);
}

TEST(SupportLibrary, SizeOfAMissingFileIsTheSystemsFailure) {
    TempFolder temp;
    double size = -1;
    const TsStatus status = tsGetFileSizeEx(temp.File(u"missing"), size);
    // A failure of the system is returned as its error code with the sign turned:
    // ERROR_FILE_NOT_FOUND is 2, so the status is -2.
    EXPECT_EQ(status, -static_cast<TsStatus>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(size, -1);
    const std::u16string text = TsStatusDescription(status);
    EXPECT_TRUE(text.starts_with(u"Support library: ")) << U8(text);
    // Longer than the prefix alone, so some description of the error must follow it.
    EXPECT_GT(text.size(), std::u16string(u"Support library: ").size());
}

TEST(SupportLibrary, ApplicationDataFolderIsAnExistingAbsoluteFolder) {
    std::u16string folder;
    ASSERT_EQ(tsGetSpecialFolder(kCsidlAppData, folder), kTsOk);
    // Guards the lines below, which take characters 1 and 2 and the last one.
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder.substr(1, 2), u":\\") << U8(folder);
    // Callers such as the error log test add a backslash and a name themselves, so the folder must
    // come without one at its end.
    EXPECT_NE(folder.back(), u'\\');
    bool exists = false;
    ASSERT_EQ(tsIsDirectoryExist(folder, exists), kTsOk);
    EXPECT_TRUE(exists) << U8(folder);
    EXPECT_EQ(tsGetSpecialFolder(5, folder), kTsUnknownFolder);
}

TEST(SupportLibrary, ErrorLogKeepsEachReportAsAUtf8LineUnderApplicationData) {
    const std::u16string log = AppDataFolder() + u"\\Orvantis Works\\support-errors.log";
    // The log may hold lines from earlier runs. Its length beforehand marks where the new report
    // starts: with 120 bytes before and 200 after, the last 80 are examined.
    const size_t before = test::ReadAll(log).size();
    int32_t result = -1;
    ASSERT_EQ(tsLogError(u"Не удалось записать файл с сообщениями.", result), kTsOk);
    EXPECT_EQ(result, 0);
    const std::vector<unsigned char> after = test::ReadAll(log);
    ASSERT_GT(after.size(), before);
    const std::string added(after.begin() + static_cast<std::ptrdiff_t>(before), after.end());
    // Only the end of the line is compared, because what stands before the bracket is not fixed
    // here.
    EXPECT_TRUE(added.ends_with(U8(u"] Не удалось записать файл с сообщениями.\r\n"))) << added;
    // A single line feed in the added part shows that one call added one line.
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1);
}

TEST(SupportLibrary, NewGuidsAreBracedUpperCaseAndDistinct) {
    std::u16string a;
    std::u16string b;
    ASSERT_EQ(tsGetNewGUID(a), kTsOk);
    ASSERT_EQ(tsGetNewGUID(b), kTsOk);
    // Groups of 8, 4, 4, 4 and 12 hexadecimal digits in braces. Lower-case letters do not match.
    const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    EXPECT_TRUE(std::regex_match(U8(a), form)) << U8(a);
    EXPECT_NE(a, b);
}

TEST(SupportLibrary, AppPathIsTheRunningExecutable) {
    int32_t result = -1;
    ASSERT_EQ(tsRegisterAppPath(result), kTsOk);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(AppExecutablePath().ends_with(u"\\tw_win32_tests.exe")) << U8(AppExecutablePath());
    const ApplicationInfo app = Win32AppServices().Application();
    EXPECT_EQ(app.ExeName, u"tw_win32_tests");
    // Path has no backslash at its end and ExeName no extension, so the full path is put together
    // again with both added.
    EXPECT_EQ(app.Path + u"\\tw_win32_tests.exe", AppExecutablePath());
}

TEST(SupportLibrary, AWindowsNtHostIsNoWindows9xHost) {
    // Starts as true, so the call has to write false for the test to pass.
    bool win9x = true;
    ASSERT_EQ(tsIsHostWin9x(win9x), kTsOk);
    EXPECT_FALSE(win9x);
}

TEST(SupportLibrary, AnsiStringAtAnAddressBecomesText) {
    std::u16string text;
    ASSERT_EQ(tsGetStringFromPointerA("10.203.1.2", text), kTsOk);
    EXPECT_EQ(text, u"10.203.1.2");
    EXPECT_EQ(tsGetStringFromPointerA(nullptr, text), kTsInvalidArgument);
}

// A command line and the text that must remain once the program's name and the blanks after it are
// removed.
struct CommandLineCase {
    const char16_t* CommandLine;
    const char16_t* Arguments;
};

TEST(AppServices, ArgumentTextIsTheCommandLineWithoutTheProgram) {
    const CommandLineCase cases[] = {
        {u"tarnwell-watch.exe /Addr 10.0.0.1", u"/Addr 10.0.0.1"},
        {u"\"C:\\Program Files\\tw\\tarnwell-watch.exe\"   /?", u"/?"},
        {u"\"C:\\Program Files\\tw\\tarnwell-watch.exe\"", u""},
        {u"tarnwell-watch.exe", u""},
        {u"C:\\tw\\tw.exe\t/Addr \"my host\"", u"/Addr \"my host\""},
    };
    for (const CommandLineCase& c : cases) {
        // A quoted program name ends at its closing quote, so the space in Program Files does not
        // cut it short. A tab separates as well as spaces do, and quotes within the arguments are
        // kept: /Addr "my host" comes back as it was typed.
        EXPECT_EQ(Win32AppServices::StripProgramName(c.CommandLine), c.Arguments)
            << U8(c.CommandLine);
    }
}

}  // namespace
}  // namespace tw::win32
