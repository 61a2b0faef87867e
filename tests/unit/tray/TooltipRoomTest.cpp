// Tooltips that sit exactly on a boundary of the 127 units the notification area holds:
// the status line that leaves one unit, or none, and the bracketed address that leaves
// one unit for the mark, or none. An off-by-one there gives a tooltip over the limit or
// a status cut that had room.

#include <gtest/gtest.h>

#include <string>

#include "platform/TooltipText.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

constexpr size_t kRoom = 127;
const std::u16string kStatus = u"\r\nRTT: 3 ms, TR: 1";     // 18 units
const std::u16string kStatus19 = u"\r\nRTT: 12 ms, TR: 1";  // 19 units

std::u16string Units(char16_t c, size_t count) {
    return std::u16string(count, c);
}

std::u16string Pairs(std::u16string_view pair, size_t count) {
    std::u16string text;
    for (size_t i = 0; i < count; ++i) {
        text += pair;
    }
    return text;
}

// A status line of `units` units, its line break included.
std::u16string StatusOf(size_t units) {
    return u"\r\n" + Units(u's', units - 2);
}

// " [ddd...]" of `units` units.
std::u16string BracketedOf(size_t units) {
    return u" [" + Units(u'9', units - 3) + u"]";
}

struct RoomCase {
    const char* Name;
    std::u16string Text;
    std::u16string Expected;
};

class TooltipAtItsRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(TooltipAtItsRoom, FillsTheRoomAndNoMore) {
    const std::u16string fitted = FitTooltip(GetParam().Text, kRoom);
    EXPECT_EQ(Utf16ToUtf8(fitted), Utf16ToUtf8(GetParam().Expected));
    EXPECT_LE(fitted.size(), kRoom);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TooltipAtItsRoom,
    ::testing::Values(
        RoomCase{"ExactlyTheRoomWithABracketedAddressStays",
                 Units(u'n', kRoom - kStatus.size() - 20) + BracketedOf(20) + kStatus,
                 Units(u'n', kRoom - kStatus.size() - 20) + BracketedOf(20) + kStatus},
        RoomCase{"OneUnitOverLosesTwoOfTheNameForTheMark",
                 Units(u'n', kRoom - kStatus.size() + 1) + kStatus,
                 Units(u'n', kRoom - kStatus.size() - 1) + u"…" + kStatus},
        // 126 units of status: the address shrinks to the mark alone.
        RoomCase{"StatusLeavingOneUnitKeepsItWholeAfterTheMark", u"gateway" + StatusOf(kRoom - 1),
                 u"…" + StatusOf(kRoom - 1)},
        // 127 units of status leave nothing for the address: all is cut as one text.
        RoomCase{"StatusFillingTheRoomIsCutWithTheRest", u"gateway" + StatusOf(kRoom),
                 (u"gateway" + StatusOf(kRoom)).substr(0, kRoom - 1) + u"…"},
        // 127 - 18 = 109 units for the address: 108 of bracket and one for the mark.
        RoomCase{"BracketedAddressLeavingOneUnitKeepsItWholeAfterTheMark",
                 u"gateway" + BracketedOf(108) + kStatus, u"…" + BracketedOf(108) + kStatus},
        RoomCase{"BracketedAddressFillingTheRoomIsCutLikeAName",
                 u"gateway" + BracketedOf(109) + kStatus,
                 (u"gateway" + BracketedOf(109)).substr(0, 108) + u"…" + kStatus},
        // 127 - 19 = 108 units, 107 before the mark, would end inside a pair: the first
        // and the last character that take one are cut before their pair.
        RoomCase{"CutNeverSplitsThePairOfU10000", Pairs(u"\U00010000", 60) + kStatus19,
                 Pairs(u"\U00010000", 53) + u"…" + kStatus19},
        RoomCase{"CutNeverSplitsThePairOfU10FFFF", Pairs(u"\U0010FFFF", 60) + kStatus19,
                 Pairs(u"\U0010FFFF", 53) + u"…" + kStatus19},
        // 108 units before the mark end after a whole pair, whose second half (U+DC00)
        // is no first half.
        RoomCase{"CutAfterAWholePairKeepsIt", Pairs(u"\U00010000", 60) + kStatus,
                 Pairs(u"\U00010000", 54) + u"…" + kStatus},
        // Characters of one unit far above Latin ones are never taken for half a pair.
        RoomCase{"CjkNameIsCutAtTheRoomLikeAnyOther", Units(u'中', 120) + kStatus,
                 Units(u'中', 108) + u"…" + kStatus}),
    [](const ::testing::TestParamInfo<RoomCase>& c) { return std::string(c.param.Name); });

}  // namespace
}  // namespace tw::test
