// The portable parts of the support library's paths, and names decoded from outside.

#include <gtest/gtest.h>

#include "platform/SupportPaths.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

constexpr PathSyntax kLinux{u'/', u"/"};
constexpr PathSyntax kWindows{u'\\', u"\\/"};

struct JoinCase {
    PathSyntax Syntax;
    const char16_t* Folder;
    const char16_t* Name;
    const char16_t* Expected;
};

class JoinFileNameTable : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinFileNameTable, JoinsWithExactlyOneSeparator) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(Utf16ToUtf8(JoinFileName(c.Folder, c.Name, c.Syntax)), Utf16ToUtf8(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, JoinFileNameTable,
    ::testing::Values(
        JoinCase{kLinux, u"/var/log", u"a.log", u"/var/log/a.log"},
        JoinCase{kLinux, u"/var/log/", u"/a.log", u"/var/log/a.log"},
        JoinCase{kLinux, u"/", u"a.log", u"/a.log"}, JoinCase{kLinux, u"", u"a.log", u"/a.log"},
        // The program's own relative path is written with backslashes.
        JoinCase{kLinux, u"/home/u/.local/state", u"Orvantis Works\\Tarnwell Watch",
                 u"/home/u/.local/state/Orvantis Works/Tarnwell Watch"},
        // A backslash in a folder from the environment is a character of its name.
        JoinCase{kLinux, u"/home/a\\b/state", u"x\\y", u"/home/a\\b/state/x/y"},
        JoinCase{kLinux, u"/home/trail\\", u"x", u"/home/trail\\/x"},
        JoinCase{kWindows, u"C:\\logs", u"a.log", u"C:\\logs\\a.log"},
        JoinCase{kWindows, u"C:\\logs\\", u"\\a.log", u"C:\\logs\\a.log"},
        JoinCase{kWindows, u"C:/logs/", u"a.log", u"C:/logs\\a.log"},
        JoinCase{kWindows, u"C:\\", u"ReadMe.TXT", u"C:\\ReadMe.TXT"},
        JoinCase{kWindows, u"C:\\Users\\Иван\\AppData\\Roaming", u"Orvantis Works\\Tarnwell Watch",
                 u"C:\\Users\\Иван\\AppData\\Roaming\\Orvantis Works\\Tarnwell Watch"}));

TEST(SupportErrorLogEntry, StampsTheTextAndEndsItsLine) {
    const SystemTime moment{2015, 3, 6, 7, 9, 5, 2, 0};
    EXPECT_EQ(SupportErrorLogEntry(moment, u"Сбой\r\nдальше", "\r\n"),
              "[2015-03-07 09:05:02] Сбой\r\nдальше\r\n");
    EXPECT_EQ(SupportErrorLogEntry(moment, u"", "\n"), "[2015-03-07 09:05:02] \n");
}

struct DecodeCase {
    const char* Bytes;
    const char16_t* Kept;      // Utf8ToUtf16KeepingBadBytes
    const char16_t* Replaced;  // Utf8ToUtf16
};

class BadBytes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BadBytes, AreKeptOneByOneOrReplacedBySequence) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(Utf8ToUtf16KeepingBadBytes(c.Bytes), c.Kept);
    EXPECT_EQ(Utf8ToUtf16(c.Bytes), c.Replaced);
    // Kept bytes never reach a file or a display as such: going out, each is U+FFFD.
    std::string out;
    for (char16_t unit : std::u16string(c.Kept)) {
        out += unit >= 0xDC80 && unit <= 0xDCFF ? "\xEF\xBF\xBD"
                                                : Utf16ToUtf8(std::u16string(1, unit));
    }
    EXPECT_EQ(Utf16ToUtf8(c.Kept), out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadBytes,
    ::testing::Values(DecodeCase{"caf\xC3\xA9", u"café", u"café"},
                      DecodeCase{"caf\xE9", u"caf\xDCE9", u"caf\xFFFD"},
                      // A cut sequence: one replacement, but each byte kept.
                      DecodeCase{"\xE2\x82x", u"\xDCE2\xDC82x", u"\xFFFDx"},
                      DecodeCase{"\xFF\xFE", u"\xDCFF\xDCFE", u"\xFFFD\xFFFD"},
                      // An encoded surrogate and an overlong form are not UTF-8 either.
                      DecodeCase{"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", u"\xFFFD"},
                      DecodeCase{"\xC0\xAF", u"\xDCC0\xDCAF", u"\xFFFD"}));

}  // namespace
}  // namespace tw::test
