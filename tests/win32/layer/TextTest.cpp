// Case mapping and the ANSI code page at the Windows boundary.

#include <gtest/gtest.h>

#include "platform/TextServices.h"
#include "platform/Utf.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {
namespace {

struct CaseCase {
    const char16_t* Text;
    const char16_t* Upper;
    const char16_t* Lower;
};

TEST(TextServices, CaseMappingFollowsUnicodeAndKeepsTheLength) {
    const CaseCase cases[] = {
        {u"/Addr", u"/ADDR", u"/addr"},
        {u"/NoOfflineLog", u"/NOOFFLINELOG", u"/noofflinelog"},
        {u"Шлюз-Ёлка", u"ШЛЮЗ-ЁЛКА", u"шлюз-ёлка"},
        {u"MyRouter.v2", u"MYROUTER.V2", u"myrouter.v2"},
        {u"10.0.0.1", u"10.0.0.1", u"10.0.0.1"},
        {u"", u"", u""},
    };
    for (const CaseCase& c : cases) {
        // The row's text goes out as UTF-8 on a failure, to tell which row broke.
        EXPECT_EQ(UpperCase(c.Text), c.Upper) << Utf16ToUtf8(c.Text);
        EXPECT_EQ(LowerCase(c.Text), c.Lower) << Utf16ToUtf8(c.Text);
    }
}

TEST(AnsiText, EndsAtTheFirstNulAsACStringWould) {
    // The length is given because a plain literal would end at the NUL before ToAnsi saw it: 4
    // letters, the NUL and 5 more characters make 10.
    EXPECT_EQ(ToAnsi(std::u16string(u"host\0.evil", 10)), "host");
    EXPECT_EQ(ToAnsi(u"10.203.1.2"), "10.203.1.2");
    EXPECT_EQ(ToAnsi(u""), "");
}

TEST(AnsiText, AsciiTravelsBothWaysUnchanged) {
    EXPECT_EQ(FromAnsi(ToAnsi(u"gateway.example")), u"gateway.example");
}

TEST(AnsiText, CodePage1251DecodesCyrillic) {
    // The page is passed by number, so the result does not depend on the ANSI code page of the
    // machine.
    EXPECT_EQ(FromCodePage("\xCF\xF0\xE8\xE2\xE5\xF2", 1251), u"Привет");
}

}  // namespace
}  // namespace tw::win32
