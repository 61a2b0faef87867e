// Text going out as UTF-8: every length of encoding, and units that are no character;
// texts compared unit for unit.

#include <gtest/gtest.h>

#include <string>

#include "platform/Utf.h"

namespace tw::test {
namespace {

// Runs tables of texts through the conversion to UTF-8 and through the text comparison. A
// conversion row gives the exact bytes expected, and the result is also converted back to check
// its length. A comparison row is tried in both orders.
TEST(Utf16ToUtf8Test, EachCharacterTakesItsEncodingsLength) {
    struct Case {
        const char* Name;
        std::u16string In;
        std::string Out;
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"127.0.0.1,12,0,1\r\n", "127.0.0.1,12,0,1\r\n"},
        {"two bytes", u"Потери", "\xD0\x9F\xD0\xBE\xD1\x82\xD0\xB5\xD1\x80\xD0\xB8"},
        {"three bytes, the highest unit", u"\u20AC\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBF"},
        {"a pair makes four bytes", u"a\U0001F600b",
         "a\xF0\x9F\x98\x80"
         "b"},
        {"a lone high surrogate at the end", std::u16string(u"x") + char16_t(0xD83D),
         "x\xEF\xBF\xBD"},
        {"a lone low surrogate", std::u16string(1, char16_t(0xDE00)) + u"y", "\xEF\xBF\xBDy"},
        {"only pairs: the longest output a unit", u"\U0010FFFF\U0010FFFF",
         "\xF4\x8F\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"only three-byte units", std::u16string(40, u'\u4E2D'),
         [] {
             std::string out;
             // Each of the 40 units gives three bytes, 120 in all; a surrogate pair gives only two
             // bytes a unit.
             for (int i = 0; i < 40; ++i) {
                 out += "\xE4\xB8\xAD";
             }
             return out;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.In), c.Out) << c.Name;
        // Only the length is compared, because a lone surrogate comes back as U+FFFD: a different
        // unit, but still one. The row with the pair goes from 4 units to 6 bytes and back to 4.
        EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(c.In)).size(), c.In.size()) << c.Name;
    }
}

TEST(SameTextTest, TextsAreTheSameOnlyUnitForUnit) {
    struct Case {
        std::u16string A;
        std::u16string B;
        bool Same;
    };
    const Case cases[] = {
        {u"", u"", true},
        {u"RTT: 1 ms", u"RTT: 1 ms", true},
        {u"RTT: 1 ms", u"RTT: 2 ms", false},
        {u"xRTT: 1 ms", u"yRTT: 1 ms", false},
        {u"RTT: 1 ms", u"RTT: 1 ms ", false},
        {u"", u"a", false},
        // Units that differ only in their high byte.
        {u"\u0441", u"\u0041", false},
        {u"\u0441", u"\u0442", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameText(c.A, c.B), c.Same) << Utf16ToUtf8(c.A) << " | " << Utf16ToUtf8(c.B);
        // The swapped order catches a comparison that stops at the end of its first text, as with
        // "" and "a".
        EXPECT_EQ(SameText(c.B, c.A), c.Same) << Utf16ToUtf8(c.A) << " | " << Utf16ToUtf8(c.B);
    }
}

}  // namespace
}  // namespace tw::test
