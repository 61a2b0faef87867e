// The log object's settings and the file name derived from them.

#include <regex>

#include "log/LogTest.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

using LogFileNameTest = LogTest;

// Goes to gLog directly, since LogIn would replace the very defaults checked here. The name is
// already complete without any setter call, and the time in it has hyphens where a clock shows
// colons.
TEST_F(LogFileNameTest, NewLogTakesTheApplicationFolderAndNameWithTheCreationTime) {
    csLog& log = gLog();
    EXPECT_EQ(log.Path(), u"/opt/tw");
    EXPECT_EQ(log.FileNamePrefix(), u"tarnwell-watch");
    EXPECT_EQ(log.FileStyle(), 1);
    EXPECT_EQ(log.FileNameExtension(), u"LOG");
    EXPECT_EQ(log.MaxBufferSize(), 512000);
    EXPECT_EQ(U8(log.FileName()), Joined("/opt/tw", "tarnwell-watch 2015-03-07 09-05-02.LOG"));
    EXPECT_TRUE(log.Buffer().empty());
}

TEST_F(LogFileNameTest, TheOneLogIsCreatedOnFirstUseAndKept) {
    csLog* first = &gLog();
    // The changed prefix tells the kept object from one built anew, which would have the
    // application's name again.
    first->FileNamePrefix(u"kept");
    EXPECT_EQ(&gLog(), first);
    EXPECT_EQ(gLog().FileNamePrefix(), u"kept");
}

// One row of the table below: three settings and the file name they must give.
struct NameCase {
    int32_t Style;
    const char16_t* Prefix;
    const char16_t* Extension;
    const char* Expected;  // after the folder and its separator; "*" stands for the GUID
};

class FileNameStyles : public LogTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FileNameStyles, NameFollowsStylePrefixAndExtension) {
    const NameCase& c = GetParam();
    csLog& log = gLog();
    log.Path(u"/var/logs");
    log.FileNamePrefix(c.Prefix);
    log.FileNameExtension(c.Extension);
    // Each setter rebuilds the name from all the settings, so the last call leaves a name that
    // reflects the whole row.
    log.FileStyle(c.Style);
    const std::string name = U8(log.FileName());
    const std::string expected = Joined("/var/logs", c.Expected);
    // A GUID can't be known beforehand. The text on both sides of the star is compared exactly,
    // and what lies between them only by its form: braces and upper-case hex digits in groups of
    // 8, 4, 4, 4 and 12.
    const size_t star = expected.find('*');
    if (star == std::string::npos) {
        EXPECT_EQ(name, expected);
    } else {
        const std::string before = expected.substr(0, star);
        const std::string after = expected.substr(star + 1);
        // Must stop the test here: with a shorter name the subtractions below would wrap around,
        // since size_t has no negative values.
        ASSERT_GT(name.size(), before.size() + after.size()) << name;
        EXPECT_EQ(name.substr(0, before.size()), before);
        EXPECT_EQ(name.substr(name.size() - after.size()), after);
        const std::string guid =
            name.substr(before.size(), name.size() - before.size() - after.size());
        EXPECT_TRUE(std::regex_match(
            guid,
            std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
            << name;
    }
}

// From style 1 to 4 the time gets coarser: second, day, month, year. Style 0 adds a GUID to the
// full time, and style 5 has no time at all. A blank joins prefix and time, so the prefix "host "
// with style 2 gives two blanks in a row.
INSTANTIATE_TEST_SUITE_P(
    Table, FileNameStyles,
    ::testing::Values(
        NameCase{0, u"host", u"LOG", "host 2015-03-07 09-05-02 *.LOG"},
        NameCase{1, u"host", u"LOG", "host 2015-03-07 09-05-02.LOG"},
        NameCase{2, u"host", u"LOG", "host 2015-03-07.LOG"},
        NameCase{3, u"host", u"LOG", "host 2015-03.LOG"},
        NameCase{4, u"host", u"LOG", "host 2015.LOG"}, NameCase{5, u"host", u"LOG", "host.LOG"},
        // No prefix: no leading blank.
        NameCase{1, u"", u"LOG", "2015-03-07 09-05-02.LOG"},
        NameCase{0, u"", u"LOG", "2015-03-07 09-05-02 *.LOG"}, NameCase{4, u"", u"log", "2015.log"},
        NameCase{5, u"", u"LOG", ".LOG"}, NameCase{5, u"", u"", ""},
        // No extension: no dot.
        NameCase{1, u"host", u"", "host 2015-03-07 09-05-02"}, NameCase{5, u"host", u"", "host"},
        // Style 5 takes away only the blank it added.
        NameCase{5, u"host ", u"LOG", "host .LOG"},
        NameCase{2, u"host ", u"LOG", "host  2015-03-07.LOG"},
        NameCase{5, u"my.host", u"v2.log", "my.host.v2.log"}));

TEST_F(LogFileNameTest, StyleOneMovesOnWithTheClock) {
    csLog& log = gLog();
    log.FileStyle(1);
    const std::u16string first = log.FileName();
    fakes.Clock->Now.Second = 3;
    // Moving the clock does not touch the name; this call does, although the style is already 1.
    // The second goes from 02 to 03.
    log.FileStyle(1);
    EXPECT_NE(log.FileName(), first);
    EXPECT_EQ(U8(log.FileName()), Joined("/opt/tw", "tarnwell-watch 2015-03-07 09-05-03.LOG"));
}

// The fake clock stands still here, so the GUID alone makes the names differ. Assigning the prefix
// it already has draws a new one just as setting the style does.
TEST_F(LogFileNameTest, StyleZeroGivesANewNameOnEveryRebuildWithinOneSecond) {
    csLog& log = gLog();
    log.FileStyle(0);
    const std::u16string first = log.FileName();
    log.FileStyle(0);
    const std::u16string second = log.FileName();
    log.FileNamePrefix(u"tarnwell-watch");
    EXPECT_NE(first, second);
    EXPECT_NE(second, log.FileName());
}

// Each setter gets a minute of its own, 6 to 9, so a setter that skipped the rebuild would leave
// the previous minute in the name. MaxBufferSize rebuilds too, although the limit is no part of
// the name.
TEST_F(LogFileNameTest, AssigningTheSameTextStillRebuildsTheName) {
    csLog& log = gLog();
    const std::u16string before = log.FileName();
    fakes.Clock->Now.Minute = 6;
    log.Path(log.Path());
    EXPECT_EQ(U8(log.FileName()), Joined("/opt/tw", "tarnwell-watch 2015-03-07 09-06-02.LOG"));
    fakes.Clock->Now.Minute = 7;
    log.FileNamePrefix(log.FileNamePrefix());
    EXPECT_EQ(U8(log.FileName()), Joined("/opt/tw", "tarnwell-watch 2015-03-07 09-07-02.LOG"));
    fakes.Clock->Now.Minute = 8;
    log.FileNameExtension(log.FileNameExtension());
    EXPECT_EQ(U8(log.FileName()), Joined("/opt/tw", "tarnwell-watch 2015-03-07 09-08-02.LOG"));
    fakes.Clock->Now.Minute = 9;
    log.MaxBufferSize(log.MaxBufferSize());
    EXPECT_EQ(U8(log.FileName()), Joined("/opt/tw", "tarnwell-watch 2015-03-07 09-09-02.LOG"));
    EXPECT_NE(before, log.FileName());
}

TEST_F(LogFileNameTest, WritingNeverChangesTheName) {
    csLog& log = LogIn(folder);
    log.FileStyle(1);
    const std::u16string name = log.FileName();
    // With style 1 a rebuild would now put hour 23 into the name. The event stays below the
    // default limit, so the single write comes from Dump and carries both lines.
    fakes.Clock->Now.Hour = 23;
    log.LogEvent(u"line");
    log.Dump(false, true);
    EXPECT_EQ(log.FileName(), name);
    ASSERT_EQ(fakes.Files->Calls.size(), 1u);
    EXPECT_EQ(fakes.Files->Calls[0].Path, name);
}

struct RejectedSetting {
    const char* Name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*Set)(csLog&);
};

class RejectedSettings : public LogTest, public ::testing::WithParamInterface<RejectedSetting> {};

TEST_P(RejectedSettings, RaiseInvalidPropertyValueAndChangeNothing) {
    csLog& log = gLog();
    const std::u16string name = log.FileName();
    fakes.Clock->Now.Second = 40;  // a rebuild would show in the name
    try {
        GetParam().Set(log);
        // FAIL leaves the test at once, so a setter that accepts the value is reported here and
        // the checks below do not run.
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Record().Number, 380);
        EXPECT_EQ(e.Record().Source, u"csLog");
        EXPECT_EQ(e.Record().Description, u"Invalid property value");
    }
    // Style 1 and 512000 are what a new log starts with. A setter that stored the value before
    // checking it would show here, and one that rebuilt the name first would show second 40 below.
    EXPECT_EQ(log.FileStyle(), 1);
    EXPECT_EQ(log.MaxBufferSize(), 512000);
    EXPECT_EQ(log.FileName(), name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedSettings,
    ::testing::Values(RejectedSetting{"StyleSix", [](csLog& l) { l.FileStyle(6); }},
                      RejectedSetting{"StyleMinusOne", [](csLog& l) { l.FileStyle(-1); }},
                      RejectedSetting{"StyleMin", [](csLog& l) { l.FileStyle(INT32_MIN); }},
                      RejectedSetting{"BufferMinusOne", [](csLog& l) { l.MaxBufferSize(-1); }}),
    [](const auto& param) { return std::string(param.param.Name); });

// The outermost values that still pass: 0 and 5 for the style, 0 and INT32_MAX for the limit.
// Their neighbours 6 and -1 are among the rejected ones above.
TEST_F(LogFileNameTest, BoundaryValuesAreAccepted) {
    csLog& log = gLog();
    log.FileStyle(0);
    EXPECT_EQ(log.FileStyle(), 0);
    log.FileStyle(5);
    EXPECT_EQ(log.FileStyle(), 5);
    log.MaxBufferSize(0);
    EXPECT_EQ(log.MaxBufferSize(), 0);
    log.MaxBufferSize(INT32_MAX);
    EXPECT_EQ(log.MaxBufferSize(), INT32_MAX);
}

TEST_F(LogFileNameTest, TextSettingsAreStoredUnchanged) {
    csLog& log = gLog();
    // Blanks at either end of the prefix are kept, not trimmed, and an empty extension counts as a
    // value.
    log.FileNamePrefix(u"  spaced  ");
    log.FileNameExtension(u"");
    log.Path(u"/var/x");
    EXPECT_EQ(log.FileNamePrefix(), u"  spaced  ");
    EXPECT_EQ(log.FileNameExtension(), u"");
    EXPECT_EQ(log.Path(), u"/var/x");
}

}  // namespace
}  // namespace tw::test
