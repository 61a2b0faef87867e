/*
 * Checks how TextToLong turns typed text into a 32-bit number, or into nullopt when the text is
 * not a plain decimal number or its rounded value does not fit.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "startup/NumberConversion.h"
#include "support/CoreTest.h"

namespace tw::test {
namespace {

struct ConversionCase {
    std::u16string Text;
    std::optional<int32_t> Expected;
};

// A half goes to the even neighbour, so 1.5 and 2.5 both give 2, and -3.5 gives -4. The range
// applies after rounding: 2147483646.5 becomes 2147483646 and fits, while 2147483647.5 becomes
// 2147483648, one above kMax, and is refused.
TEST(NumberConversion, FollowsTheTableOfCases) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const std::vector<ConversionCase> cases = {
        {u"5", 5},
        {u" 5 ", 5},
        {u"\t7\t", 7},
        {u"+5", 5},
        {u"-5", -5},
        {u"007", 7},
        {u"1.5", 2},
        {u"2.5", 2},
        {u"3.5", 4},
        {u"2.51", 3},
        {u"2.500001", 3},
        {u"2.49999", 2},
        {u"2,5", 2},
        {u"-2.5", -2},
        {u"-3.5", -4},
        {u"0.5", 0},
        {u".5", 0},
        {u".6", 1},
        {u"5.", 5},
        {u"2147483647", kMax},
        {u"2147483646.5", 2147483646},
        {u"-2147483648", kMin},
        {u"2147483648", std::nullopt},
        {u"2147483647.5", std::nullopt},
        {u"-2147483649", std::nullopt},
        {u"4294967296", std::nullopt},
        {u"99999999999999999999999999", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"abc", std::nullopt},
        {u"5a", std::nullopt},
        {u"1 2", std::nullopt},
        {u"0x10", std::nullopt},
        {u"1e3", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u".", std::nullopt},
        {u"--5", std::nullopt},
        {u"1.2.3", std::nullopt},
        {u"１２", std::nullopt},  // full-width digits are not digits here
        {u"/NoOnline", std::nullopt},
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(TextToLong(c.Text), c.Expected) << "text: \"" << U8(c.Text) << "\"";
    }
}

// Length alone is no reason to refuse. A hundred thousand nines are out of range and must not wrap
// round to some valid number, but as many zeros after the point leave the value at 1.
TEST(NumberConversion, VeryLongDigitRunsNeitherOverflowNorPass) {
    EXPECT_EQ(TextToLong(std::u16string(100000, u'9')), std::nullopt);
    EXPECT_EQ(TextToLong(u"1." + std::u16string(100000, u'0')), 1);
}

}  // namespace
}  // namespace tw::test
