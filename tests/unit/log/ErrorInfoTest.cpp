// The text form of an error record and of the shell's error codes.

#include <gtest/gtest.h>

#include "log/ErrorInfo.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

// Compares whole strings for two formatters: the text built from an error record, and the text of
// a shell error code. The first half is table-driven: an InfoCase pairs a record with its expected
// text, and the parameterized test formats the record, compares, and then looks at both ends of
// the result. The second half loops over a table of codes in one test. No state is shared between
// cases, so their order does not matter.
struct InfoCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and made of letters
    // and digits.
    const char* Name;
    ErrorRecord Record;
    const char16_t* Expected;
};

class ErrorInfoText : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ErrorInfoText, ListsThePresentFieldsWithoutOuterLineBreaks) {
    const std::u16string text = FormatErrorInfo(GetParam().Record);
    EXPECT_EQ(text, GetParam().Expected) << Utf16ToUtf8(text);
    // Stops here on an empty text, because front() and back() below are undefined for an empty
    // string.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.front(), u'\r');
    EXPECT_NE(text.front(), u'\n');
    EXPECT_NE(text.back(), u'\r');
    EXPECT_NE(text.back(), u'\n');
}

// A zero number or empty text drops its whole line, and values start at column 14 after padded
// labels. In a description a CR LF pair turns into one space, so "ends\r\n" keeps a trailing
// space, while the source keeps its leading break.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorInfoText,
    ::testing::Values(
        InfoCase{"Empty", {}, u"Unknown run-time error."},
        InfoCase{"All",
                 {70, u"Permission denied", u"csLog", u"help.chm", 1234},
                 u"Error number: 70\r\n"
                 u"Description:  Permission denied\r\n\r\n"
                 u"Source:       csLog\r\n"
                 u"Help file:    help.chm\r\n"
                 u"Help context: 1234"},
        InfoCase{"NumberOnly", {53, u"", u"", u"", 0}, u"Error number: 53"},
        InfoCase{"NegativeNumber", {-2, u"", u"", u"", 0}, u"Error number: -2"},
        // The empty line after the description is the last thing: it goes with the trim.
        InfoCase{"DescriptionOnly", {0, u"Disk full", u"", u"", 0}, u"Description:  Disk full"},
        InfoCase{"DescriptionOverLines",
                 {0, u"first\r\nsecond\r\nthird", u"", u"", 0},
                 u"Description:  first second third"},
        InfoCase{"LoneBreaksStay", {0, u"a\rb\nc", u"", u"", 0}, u"Description:  a\rb\nc"},
        InfoCase{"DescriptionEndingInBreak",
                 {0, u"ends\r\n", u"src", u"", 0},
                 u"Description:  ends \r\n\r\nSource:       src"},
        InfoCase{"SourceOnly", {0, u"", u"Dump", u"", 0}, u"Source:       Dump"},
        InfoCase{"HelpFileOnly", {0, u"", u"", u"x.hlp", 0}, u"Help file:    x.hlp"},
        InfoCase{"HelpContextOnly", {0, u"", u"", u"", 7}, u"Help context: 7"},
        InfoCase{"NumberAndSource",
                 {76, u"", u"csLog", u"", 0},
                 u"Error number: 76\r\nSource:       csLog"},
        InfoCase{"BreaksAtBothEndsOfTexts",
                 {0, u"", u"\r\nsrc", u"file\r\n", 0},
                 u"Source:       \r\nsrc\r\nHelp file:    file"}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(ShellErrorTexts, KnownCodesHaveTheirTextsAndOthersTheirNumber) {
    // Code 4 sits in the gap between 3 and 5 and 33 just past the last known code, so a lookup by
    // range instead of by exact code would fail.
    const std::pair<int32_t, const char16_t*> table[] = {
        {2, u"File not found"},
        {3, u"Path not found"},
        {5, u"Access denied"},
        {8, u"Out of memory"},
        {26, u"Cannot share open file"},
        {27, u"File association information not complete"},
        {28, u"DDE operation timed out"},
        {29, u"DDE operation failed"},
        {30, u"DDE operation busy"},
        {31, u"File association not available"},
        {32, u"Dynamic-link library not found"},
        {0, u"Error code: 0"},
        {4, u"Error code: 4"},
        {33, u"Error code: 33"},
        {-1, u"Error code: -1"},
    };
    for (const auto& [code, text] : table) {
        EXPECT_EQ(ShellErrorText(code), text) << code;
    }
}

}  // namespace
}  // namespace tw::test
