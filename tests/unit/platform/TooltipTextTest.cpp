// Tooltips shortened for a notification area that holds 127 UTF-16 units, also exactly at
// the boundaries of that room (a status line or a bracketed address that leaves one unit,
// or none: an off-by-one gives a tooltip over the limit or a status cut that had room),
// and balloon texts for one that holds 255.

#include <gtest/gtest.h>

#include <string>

#include "platform/TooltipText.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

constexpr size_t kLimit = 127;
const std::u16string kStatus = u"\r\nRTT: 3 ms, TR: 1";
// One unit longer: with it the room left for the address is even.
const std::u16string kStatus19 = u"\r\nRTT: 12 ms, TR: 1";
const std::u16string kIp = u" [192.168.100.200]";
const std::u16string kLossLine = u"\r\nПотери: 5% из 20, 3/4/9 мс";

std::u16string Repeat(std::u16string_view piece, size_t times) {
    std::u16string result;
    for (size_t i = 0; i < times; ++i) {
        result += piece;
    }
    return result;
}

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

struct TipCase {
    const char* Name;
    std::u16string Text;
    std::u16string Expected;
};

class FitTooltipCases : public ::testing::TestWithParam<TipCase> {};

TEST_P(FitTooltipCases, KeepTheStatusWholeAndShortenTheAddress) {
    const std::u16string fitted = FitTooltip(GetParam().Text, kLimit);
    EXPECT_EQ(Utf16ToUtf8(fitted), Utf16ToUtf8(GetParam().Expected));
    EXPECT_LE(fitted.size(), kLimit);
}

const std::u16string kName120 = Repeat(u"n", 120);
const std::u16string kName200 = Repeat(u"host-", 40);
// "😀" is a surrogate pair: two units each.
const std::u16string kEmoji = Repeat(u"\U0001F600", 60);

INSTANTIATE_TEST_SUITE_P(
    Table, FitTooltipCases,
    ::testing::Values(
        TipCase{"ShortTextStaysAsItIs", u"gateway [192.168.0.1]" + kStatus,
                u"gateway [192.168.0.1]" + kStatus},
        TipCase{"ExactlyTheLimitStaysAsItIs", Repeat(u"a", kLimit - kStatus.size()) + kStatus,
                Repeat(u"a", kLimit - kStatus.size()) + kStatus},
        // One unit over: the name loses two units (one for the mark), the address stays.
        TipCase{"NameIsShortenedBeforeTheBracketedAddress",
                Repeat(u"a", kLimit - kStatus.size() - kIp.size() + 1) + kIp + kStatus,
                Repeat(u"a", kLimit - kStatus.size() - kIp.size() - 1) + u"…" + kIp + kStatus},
        TipCase{
            "LongNameGetsTheRestOfTheRoom", kName200 + kIp + kStatus,
            kName200.substr(0, kLimit - kStatus.size() - kIp.size() - 1) + u"…" + kIp + kStatus},
        TipCase{"UnresolvedNameIsCutAtItsEnd", kName120 + u"\r\nTrying to resolve...",
                kName120.substr(0, kLimit - 22 - 1) + u"…\r\nTrying to resolve..."},
        // 127 - 19 = 108 units for the address, 107 before the mark: that would end
        // inside a pair, so one unit fewer.
        TipCase{"CutNeverSplitsASurrogatePair", kEmoji + kStatus19,
                kEmoji.substr(0, 106) + u"…" + kStatus19},
        TipCase{"CutNeverSplitsAPairBeforeTheBracketedAddress", kEmoji + kIp + kStatus19,
                kEmoji.substr(0, 88) + u"…" + kIp + kStatus19},
        // The bracketed part alone leaves no room: the whole address is cut.
        TipCase{"TooLongBracketedPartIsCutLikeAName", u"x [" + Repeat(u"9", 120) + u"]" + kStatus,
                u"x [" + Repeat(u"9", kLimit - kStatus.size() - 4) + u"…" + kStatus},
        // With the loss line both status lines stay whole.
        TipCase{"BothStatusLinesStayWhole", kName200 + kStatus + kLossLine,
                kName200.substr(0, kLimit - kStatus.size() - kLossLine.size() - 1) + u"…" +
                    kStatus + kLossLine},
        // Status lines too long together: the last one alone is kept.
        TipCase{"TooLongStatusLinesKeepTheLastWhole", u"host\r\n" + Repeat(u"s", 100) + kLossLine,
                u"host\r\n" + Repeat(u"s", kLimit - kLossLine.size() - 7) + u"…" + kLossLine},
        TipCase{"SingleLineIsCutAtItsEnd", Repeat(u"b", 200), Repeat(u"b", kLimit - 1) + u"…"},
        // At the boundaries of the room: one unit left, or none.
        TipCase{"ExactlyTheRoomWithABracketedAddressStays",
                Units(u'n', kLimit - kStatus.size() - 20) + BracketedOf(20) + kStatus,
                Units(u'n', kLimit - kStatus.size() - 20) + BracketedOf(20) + kStatus},
        TipCase{"OneUnitOverLosesTwoOfTheNameForTheMark",
                Units(u'n', kLimit - kStatus.size() + 1) + kStatus,
                Units(u'n', kLimit - kStatus.size() - 1) + u"…" + kStatus},
        // 126 units of status: the address shrinks to the mark alone.
        TipCase{"StatusLeavingOneUnitKeepsItWholeAfterTheMark", u"gateway" + StatusOf(kLimit - 1),
                u"…" + StatusOf(kLimit - 1)},
        // 127 units of status leave nothing for the address: all is cut as one text.
        TipCase{"StatusFillingTheRoomIsCutWithTheRest", u"gateway" + StatusOf(kLimit),
                (u"gateway" + StatusOf(kLimit)).substr(0, kLimit - 1) + u"…"},
        // 127 - 18 = 109 units for the address: 108 of bracket and one for the mark.
        TipCase{"BracketedAddressLeavingOneUnitKeepsItWholeAfterTheMark",
                u"gateway" + BracketedOf(108) + kStatus, u"…" + BracketedOf(108) + kStatus},
        TipCase{"BracketedAddressFillingTheRoomIsCutLikeAName",
                u"gateway" + BracketedOf(109) + kStatus,
                (u"gateway" + BracketedOf(109)).substr(0, 108) + u"…" + kStatus},
        // 127 - 19 = 108 units, 107 before the mark, would end inside a pair: the first
        // and the last character that take one are cut before their pair.
        TipCase{"CutNeverSplitsThePairOfU10000", Pairs(u"\U00010000", 60) + kStatus19,
                Pairs(u"\U00010000", 53) + u"…" + kStatus19},
        TipCase{"CutNeverSplitsThePairOfU10FFFF", Pairs(u"\U0010FFFF", 60) + kStatus19,
                Pairs(u"\U0010FFFF", 53) + u"…" + kStatus19},
        // 108 units before the mark end after a whole pair, whose second half (U+DC00)
        // is no first half.
        TipCase{"CutAfterAWholePairKeepsIt", Pairs(u"\U00010000", 60) + kStatus,
                Pairs(u"\U00010000", 54) + u"…" + kStatus},
        // Characters of one unit far above Latin ones are never taken for half a pair.
        TipCase{"CjkNameIsCutAtTheRoomLikeAnyOther", Units(u'中', 120) + kStatus,
                Units(u'中', 108) + u"…" + kStatus}),
    [](const ::testing::TestParamInfo<TipCase>& tip) { return std::string(tip.param.Name); });

TEST(FitTooltip, AnOddCutBeforeAPairLeavesOnlyWholeCharacters) {
    for (size_t limit = 20; limit <= 40; ++limit) {
        const std::u16string fitted = FitTooltip(kEmoji + kStatus, limit);
        ASSERT_LE(fitted.size(), limit);
        const std::u16string address = fitted.substr(0, fitted.size() - kStatus.size());
        ASSERT_EQ(address.back(), u'…') << limit;
        EXPECT_EQ(address.size() % 2, 1u) << "half a pair kept at limit " << limit;
        EXPECT_EQ(Utf16ToUtf8(address).find("\xEF\xBF\xBD"), std::string::npos);
    }
}

TEST(FitBalloonText, WholeLinesFromTheFirstAreKeptAndALineThatDoesNotFitIsLeftOut) {
    constexpr size_t kRoom = 255;
    const std::u16string address = u"Адрес: " + Repeat(u"a", 200);
    const std::u16string outage = u"\r\nНе отвечал 7 с, с 03:12:05";
    const struct {
        const char* Name;
        std::u16string Text;
        std::u16string Expected;
    } rows[] = {
        {"BothLinesFit", address + outage, address + outage},
        {"ExactlyTheRoom", Repeat(u"a", kRoom - outage.size()) + outage,
         Repeat(u"a", kRoom - outage.size()) + outage},
        {"SecondLineOneUnitOver", Repeat(u"a", kRoom - outage.size() + 1) + outage,
         Repeat(u"a", kRoom - outage.size() + 1)},
        {"ThirdLineLeftOut", address + outage + outage, address + outage},
        {"FirstLineAloneTooLong", Repeat(u"b", 300) + outage, Repeat(u"b", kRoom)},
        {"NoHalfPairAtTheCut", Repeat(u"b", kRoom - 1) + u"\U0001F600", Repeat(u"b", kRoom - 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::u16string fitted = FitBalloonText(row.Text, kRoom);
        EXPECT_EQ(Utf16ToUtf8(fitted), Utf16ToUtf8(row.Expected));
        EXPECT_LE(fitted.size(), kRoom);
    }
}

}  // namespace
}  // namespace tw::test
