// The link's quality over its sliding windows: loss and round trips, the median, and the
// degraded state with its hysteresis at both thresholds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TooltipText.h"
#include "platform/Utf.h"
#include "support/ExpectedTexts.h"
#include "tray/LinkQuality.h"

namespace tw::test {
namespace {

PollSample Ok(int32_t ms) {
    return {true, ms};
}
const PollSample kLost{false, 0};

std::vector<PollSample> Repeat(PollSample sample, size_t times) {
    return std::vector<PollSample>(times, sample);
}

std::vector<PollSample> Join(std::initializer_list<std::vector<PollSample>> parts) {
    std::vector<PollSample> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct WindowCase {
    const char* Name;
    std::vector<PollSample> Recorded;
    LossSummary Expected;
    int32_t Percent;
    std::u16string Line;
};

class WindowRows : public ::testing::TestWithParam<WindowCase> {};

// The loss line's own test: its text is written out here, elsewhere it comes from
// ExpectedTexts.h.
TEST_P(WindowRows, LossAndRoundTripsCoverTheLastTwentyPolls) {
    const WindowCase& c = GetParam();
    LinkQuality quality;
    for (const PollSample& sample : c.Recorded) {
        quality.Record(sample);
    }
    const LossSummary loss = quality.Loss();
    EXPECT_EQ(loss, c.Expected);
    EXPECT_EQ(loss.LossPercent(), c.Percent);
    EXPECT_EQ(Utf16ToUtf8(LossLine(loss)), Utf16ToUtf8(c.Line));
    EXPECT_FALSE(quality.Degraded());  // no thresholds, never degraded
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowRows,
    ::testing::Values(
        WindowCase{"Empty", {}, {0, 0, 0, 0, 0}, 0, u"Потери: нет данных"},
        WindowCase{"OneAnswer", {Ok(7)}, {1, 0, 7, 7, 7}, 0, u"Потери: 0% из 1, 7/7/7 мс"},
        WindowCase{"OnlyLost", Repeat(kLost, 3), {3, 3, 0, 0, 0}, 100, u"Потери: 100% из 3"},
        // 1 of 3 is 33.3 %, 2 of 3 is 66.7 %; the average 3.5 rounds up.
        WindowCase{"PartialRoundsHalfUp",
                   {Ok(3), kLost, Ok(4)},
                   {3, 1, 3, 4, 4},
                   33,
                   u"Потери: 33% из 3, 3/4/4 мс"},
        WindowCase{"TwoOfThreeLost",
                   {kLost, Ok(10), kLost},
                   {3, 2, 10, 10, 10},
                   67,
                   u"Потери: 67% из 3, 10/10/10 мс"},
        // 1 of 20 lost, with answers of 3 to 9 ms.
        WindowCase{"Full",
                   Join({{Ok(3), Ok(9), kLost}, Repeat(Ok(4), 17)}),
                   {20, 1, 3, 4, 9},
                   5,
                   u"Потери: 5% из 20, 3/4/9 мс"},
        // 25 polls: the first five (all lost, one of them 1000 ms) are out of the window.
        WindowCase{"WrappingDropsTheOldest",
                   Join({Repeat(kLost, 4), {Ok(1000)}, Repeat(Ok(2), 19), {kLost}}),
                   {20, 1, 2, 2, 2},
                   5,
                   u"Потери: 5% из 20, 2/2/2 мс"},
        WindowCase{"WrappingKeepsTheNewestLost",
                   Join({Repeat(Ok(5), 30), Repeat(kLost, 10)}),
                   {20, 10, 5, 5, 5},
                   50,
                   u"Потери: 50% из 20, 5/5/5 мс"},
        // A 0 ms answer (loopback on Windows) is an answer, not a loss.
        WindowCase{"ZeroMillisecondsIsAnAnswer",
                   {Ok(0), Ok(0)},
                   {2, 0, 0, 0, 0},
                   0,
                   u"Потери: 0% из 2, 0/0/0 мс"},
        WindowCase{"LongestRoundTrips",
                   {Ok(86400000), Ok(86400000)},
                   {2, 0, 86400000, 86400000, 86400000},
                   0,
                   u"Потери: 0% из 2, 86400000/86400000/86400000 мс"}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(LinkQuality, TheMedianTakesTheLastFiveAnswersAndSkipsLostPolls) {
    LinkQuality quality;
    EXPECT_EQ(quality.Median(), std::nullopt);
    for (int32_t ms : {900, 800, 1, 2, 3}) {
        quality.Record(Ok(ms));
        quality.Record(kLost);  // not an answer: the median window holds answers only
    }
    EXPECT_EQ(quality.Median(), 3);  // of 900 800 1 2 3
    quality.Record(Ok(4));
    quality.Record(Ok(5));
    EXPECT_EQ(quality.Median(), 3);  // of 1 2 3 4 5: the two slow ones are out
}

TEST(LinkQuality, MedianOfAnEvenCountIsTheLowerMiddle) {
    const std::vector<int32_t> two{50, 10};
    const std::vector<int32_t> four{40, 10, 30, 20};
    const std::vector<int32_t> none;
    EXPECT_EQ(MedianMs(two), 10);
    EXPECT_EQ(MedianMs(four), 20);
    EXPECT_EQ(MedianMs(none), std::nullopt);
}

// The degraded state after each recorded sample, as a string of 'D' and '.'.
std::string States(QualityThresholds thresholds, const std::vector<PollSample>& samples) {
    LinkQuality quality(thresholds);
    std::string states;
    for (const PollSample& sample : samples) {
        quality.Record(sample);
        states += quality.Degraded() ? 'D' : '.';
    }
    return states;
}

struct RuleCase {
    const char* Name;
    QualityThresholds Thresholds;
    std::vector<PollSample> Samples;
    std::string States;
};

class RuleRows : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleRows, DegradedStateFollowsTheThresholdsWithAMargin) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(States(c.Thresholds, c.Samples), c.States);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleRows,
    ::testing::Values(
        // /Slow 100: degraded above 100, well again at 80 or less (four fifths).
        RuleCase{"MedianAtSlowIsNotSlow", {100, 0}, Repeat(Ok(100), 5), "....."},
        RuleCase{"MedianOneAboveSlowIsSlow", {100, 0}, {Ok(101)}, "D"},
        RuleCase{"OneSlowAnswerOfThreeIsNotSlow", {100, 0}, {Ok(10), Ok(500), Ok(10)}, "..."},
        RuleCase{"ThreeSlowOfFiveAreSlow",
                 {100, 0},
                 {Ok(10), Ok(10), Ok(500), Ok(500), Ok(500)},
                 "....D"},
        // Degraded, the median falls to 81: still degraded; at 80 well again.
        RuleCase{"SlowStaysUntilTheMedianIsFourFifths",
                 {100, 0},
                 Join({Repeat(Ok(200), 5), Repeat(Ok(81), 5), Repeat(Ok(80), 3)}),
                 "DDDDDDDDDDDD."},
        // At the threshold, after degraded: stays degraded (no flapping).
        RuleCase{"SlowHoveringAtTheThresholdDoesNotFlap",
                 {100, 0},
                 Join({Repeat(Ok(101), 1), Repeat(Ok(100), 4), Repeat(Ok(99), 4)}),
                 "DDDDDDDDD"},
        // /Loss 30: degraded when 30 % or more are lost (6 of 20), well again at 15 % or
        // less (3 of 20, half of /Loss).
        RuleCase{"LossJustUnderTheThresholdIsNotDegraded",
                 {0, 30},
                 Join({Repeat(Ok(5), 15), Repeat(kLost, 5)}),
                 std::string(20, '.')},
        RuleCase{"LossReachingTheThresholdIsDegraded",
                 {0, 30},
                 Join({Repeat(Ok(5), 14), Repeat(kLost, 6)}),
                 std::string(19, '.') + "D"},
        // Six lost in the window; each answer pushes one lost poll out: 5, 4 of 20 lost
        // keep it degraded, 3 of 20 (15 %) clear it.
        RuleCase{"LossClearsAtHalfTheThreshold",
                 {0, 30},
                 Join({Repeat(kLost, 6), Repeat(Ok(5), 14), Repeat(Ok(5), 3)}),
                 std::string(20, 'D') + "DD."},
        // In a partial window the share counts: 1 lost of 3 is 33 %.
        RuleCase{"PartialWindowCountsItsShare", {0, 30}, {Ok(5), Ok(5), kLost}, "..D"},
        // Both set: well again only when both clear.
        RuleCase{"BothMustClear",
                 {100, 30},
                 Join({Repeat(Ok(500), 5), Repeat(kLost, 2), Repeat(Ok(10), 5)}),
                 "DDDDDDDDDD"
                 "DD"},
        // Slow, then one lost poll (1 of 9, under half of /Loss): well again as soon as
        // the median is back.
        RuleCase{"SlowClearsWhileTheLossIsUnderHalf",
                 {100, 30},
                 {Ok(10), Ok(10), Ok(500), Ok(500), Ok(500), kLost, Ok(10), Ok(10), Ok(10)},
                 "....DDDD."}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(LinkQuality, TheLongestLossLineFitsUnderAnyAddressInTheWindowsTooltip) {
    LinkQuality quality;
    for (int i = 0; i < 25; ++i) {
        quality.Record(i % 2 == 0 ? Ok(86400000) : kLost);
    }
    const std::u16string line = LossLine(quality.Loss());
    const std::u16string status = U16(ExpectedRttStatus(86400000, 999999));
    const std::u16string address =
        std::u16string(255, u'h') + u" [ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255]";
    const std::u16string lines = U16(kTipSeparator) + status + U16(kTipSeparator) + line;
    const std::u16string fitted = FitTooltip(address + lines, 127);
    ASSERT_LE(fitted.size(), 127u);
    EXPECT_TRUE(fitted.ends_with(lines)) << Utf16ToUtf8(fitted);
    EXPECT_NE(fitted.find(u"…"), std::u16string::npos);
}

}  // namespace
}  // namespace tw::test
