/*
 * Checks the drawing made from a poll history and the graph window around it. BuildGraphScene
 * turns rows, a GraphView and settings into rectangles, lines and labels, and the tests compare
 * their pixel positions exactly, with Series, Bands and Texts picking out the part in question.
 * The HistoryGraphTest fixture drives a whole HistoryGraph through opening, choosing a span, live
 * polls and closing, using an in-memory folder, a fake window and a clock the test moves. The
 * expected coordinates follow from the plot size below, so a change to it or to the layout
 * constants shifts them.
 */
#include "tray/HistoryGraph.h"

#include <gmock/gmock.h>

#include "support/CoreTest.h"
#include "tray/HistoryFiles.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A plot of 600 by 106 pixels from x 64 and y 30: ten minutes are a pixel a second (a
// moment s seconds before noon at x 664 - s), an hour 6 s a pixel (x 664 - s / 6), and
// round trips up to 100 ms a pixel a millisecond, 0 ms at y 130, five rows above the x-axis.
constexpr int32_t kWidth = kPlotLeft + 600 + kPlotRight;
constexpr int32_t kHeight = kPlotTop + 106 + kPlotBottom;
constexpr int32_t kAxisRow = kPlotTop + 105;
constexpr int64_t kTenMinutes = 10 * kMinuteMs;

GraphView View(int64_t spanMs = kTenMinutes, int64_t nowMs = kNoon, int32_t width = kWidth,
               int32_t height = kHeight) {
    // The closing 180 is the UTC offset at now in minutes, the same as Answer and Silence use by
    // default. It makes kNoon read 15:00 in the labels expected below.
    return {width, height, spanMs, nowMs, 180};
}

// IntervalMs is how long a poll's state lasts when a gap follows it, 30 s or 30 pixels on the
// ten-minute plot. GapMs is the longest distance between two polls that still belong together.
// Thresholds written as {100, 0} judge by slowness above 100 ms, {0, 30} by a loss of 30%; a 0
// switches that rule off.
GraphSettings Settings(int64_t gapMs = 90000, QualityThresholds thresholds = {}) {
    GraphSettings settings;
    settings.IntervalMs = 30000;
    settings.GapMs = gapMs;
    settings.Thresholds = thresholds;
    return settings;
}

// A scene's lines also hold the grid and the x-axis, told apart by colour. What is left is one
// line for each unbroken run of answers, so the size of the result tells how often the series was
// interrupted.
std::vector<GraphLine> Series(const GraphScene& scene) {
    std::vector<GraphLine> lines;
    for (const GraphLine& line : scene.Lines) {
        if (line.Color == kSeriesColor) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Half-open like the rectangles it is taken from: Right is the first column no longer painted, so
// two bands that touch share a number.
struct Band {
    int32_t Left;
    int32_t Right;
    bool operator==(const Band&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Band& band) {
    return out << "[" << band.Left << ", " << band.Right << ")";
}

// Besides collecting the bands of one colour in the order they are painted, it checks that each
// starts at the plot's top row, so the callers need not.
std::vector<Band> Bands(const GraphScene& scene, GraphColor fill) {
    std::vector<Band> bands;
    for (const GraphRect& rect : scene.Rects) {
        // The legend's swatches lie below the plot.
        if (rect.Fill == fill && rect.Top < kPlotTop + 106) {
            EXPECT_EQ(rect.Top, kPlotTop);
            bands.push_back({rect.Left, rect.Right});
        }
    }
    return bands;
}

// The alignment tells the kinds of label apart: the value scale and the read-out under the pointer
// are right-aligned, the times and the messages in the plot centred, the summary and the list of
// outages left-aligned.
std::vector<std::string> Texts(const GraphScene& scene, GraphAlign align) {
    std::vector<std::string> texts;
    for (const GraphLabel& label : scene.Labels) {
        if (label.Align == align) {
            texts.push_back(U8(label.Text));
        }
    }
    return texts;
}

// The step is the smallest round one with which the given number of ticks reaches the top. For 11
// in 5 ticks 2.2 is needed, so 5 is taken, not 2; for 101 in 2 it is 50.5, so 100. No ticks at all
// count as one: 3 in 0 gives 5.
TEST(GraphScaleTest, RoundStepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        int64_t Top, Ticks, Step;
    };
    const Case cases[] = {{1, 4, 1},
                          {7, 4, 2},
                          {10, 5, 2},
                          {11, 5, 5},
                          {100, 2, 50},
                          {101, 2, 100},
                          {999, 3, 500},
                          {1001, 2, 1000},
                          {2001, 1, 5000},
                          {3, 0, 5},
                          {86400000, 8, 20000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundStep(c.Top, c.Ticks), c.Step) << c.Top << " in " << c.Ticks;
    }
}

TEST(GraphScaleTest, EachAnswerIsDrawnAtItsTimeAndRoundTrip) {
    const std::vector<HistoryRow> samples = {Answer(kNoon - 590000, 0), Answer(kNoon - 300000, 50),
                                             Answer(kNoon - 10000, 100)};
    // The answers lie 290 s apart, so the usual gap of 90 s would cut them into three dots. With a
    // gap of ten minutes they stay one line.
    const GraphScene scene = BuildGraphScene(samples, View(), Settings(kTenMinutes));
    const std::vector<GraphLine> series = Series(scene);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_THAT(series[0].Points,
                ElementsAre(GraphPoint{74, 130}, GraphPoint{364, 80}, GraphPoint{654, 30}));
}

TEST(GraphScaleTest, TheValueScaleEndsAtTheFirstRoundStepAboveTheHighestAnswer) {
    struct Case {
        int32_t Highest;
        int32_t Height;
        std::vector<std::string> Labels;
        // The highest answer's row: the scale's top at y 30, 0 ms `rows` below it (100 rows
        // at kHeight, 234 at 400), the value rounded half up to a row.
        int32_t Y;
    };
    const Case cases[] = {
        {0, kHeight, {"0 мс", "1 мс"}, 130},
        {7, kHeight, {"0 мс", "5 мс", "10 мс"}, 60},  // 70.5 rows up
        {100, kHeight, {"0 мс", "50 мс", "100 мс"}, 30},
        {101, kHeight, {"0 мс", "100 мс", "200 мс"}, 79},  // 50.5 rows up
        // 144 rows hold four steps of 36: 7 of 8 ms is 120.75 of 138 rows up.
        {7, 304, {"0 мс", "2 мс", "4 мс", "6 мс", "8 мс"}, 47},
        {250, 400, {"0 мс", "50 мс", "100 мс", "150 мс", "200 мс", "250 мс"}, 30},
        // 2600 of 3000 ms: 202.8 rows up.
        {2600, 400, {"0 мс", "500 мс", "1000 мс", "1500 мс", "2000 мс", "2500 мс", "3000 мс"}, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Highest);
        // Two columns are too few for a spike to be left out of the scale, so the highest answer
        // decides it. At height 400, 2600 ms asks for a top of 3000; 203 of the 234 rows up from
        // row 264 is y 61. At height 304, 121 of 138 rows up from row 168 is y 47.
        const std::vector<HistoryRow> samples = {Answer(kNoon - 60000, 1),
                                                 Answer(kNoon - 30000, c.Highest)};
        const GraphScene scene =
            BuildGraphScene(samples, View(kTenMinutes, kNoon, kWidth, c.Height), Settings());
        EXPECT_EQ(Texts(scene, GraphAlign::Right), c.Labels);
        // The highest answer is at the height its value gives on that scale.
        EXPECT_EQ(Series(scene).at(0).Points.back().Y, c.Y);
    }
}

// The gap itself still joins: 90000 ms apart is one line, 90001 ms two. An unanswered poll breaks
// the line however close its neighbours are, whether it was lost or its address was not resolved.
TEST(GraphGapTest, PollsFurtherApartThanTheGapOrAnUnansweredOneBreakTheLine) {
    struct Case {
        const char* Name;
        std::vector<HistoryRow> Samples;
        size_t Lines;
    };
    const Case cases[] = {
        {"at the gap", {Answer(kNoon - 200000, 10), Answer(kNoon - 110000, 10)}, 1},
        {"past the gap", {Answer(kNoon - 200000, 10), Answer(kNoon - 109999, 10)}, 2},
        {"silence between",
         {Answer(kNoon - 90000, 10), Silence(kNoon - 60000), Answer(kNoon - 30000, 10)},
         2},
        {"not resolved between",
         {Answer(kNoon - 90000, 10),
          {kNoon - 60000, 180, false, 0, 11001, 0},
          Answer(kNoon - 30000, 10)},
         2},
        {"steady", Answers(kNoon - 300000, 30000, 10, 10), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const GraphScene scene = BuildGraphScene(c.Samples, View(), Settings());
        const std::vector<GraphLine> series = Series(scene);
        ASSERT_EQ(series.size(), c.Lines);
        // A gap is no outage.
        EXPECT_EQ(Bands(scene, kOutageColor).empty(),
                  std::none_of(c.Samples.begin(), c.Samples.end(),
                               [](const HistoryRow& s) { return !s.Answered && s.Tries > 0; }));
    }
    // A lone answer between gaps is a dot.
    const GraphScene lone = BuildGraphScene(
        std::vector<HistoryRow>{Answer(kNoon - 500000, 10), Answer(kNoon - 300000, 10),
                                Answer(kNoon - 100000, 10)},
        View(), Settings());
    ASSERT_EQ(Series(lone).size(), 3u);
    // A single point has no length to draw, so the dot is a line to the next pixel on the right.
    // The lone answer is also the highest, and the scale ends at its 10 ms, which puts it on the
    // top row.
    EXPECT_THAT(Series(lone)[1].Points, ElementsAre(GraphPoint{364, 30}, GraphPoint{365, 30}));
}

TEST(GraphOutageTest, UnansweredPollsAreOneRedBandUntilTheNextAnswer) {
    std::vector<HistoryRow> samples;
    for (int i = 0; i < 12; ++i) {
        // Poll 0 is six minutes before noon and poll 11 is 30 s before it, so the silences are
        // followed by answers and the outage has an end.
        const int64_t time = kNoon - 360000 + i * 30000;
        samples.push_back(i >= 5 && i <= 7 ? Silence(time) : Answer(time, 10));
    }
    const GraphScene scene = BuildGraphScene(samples, View(), Settings());
    // Poll i is 360 - 30 i seconds before noon: the silences 5 to 7 from x 454 to the next
    // answer's 544; the line before them ends at poll 4's 424.
    EXPECT_THAT(Bands(scene, kOutageColor), ElementsAre(Band{454, 544}));
    ASSERT_EQ(Series(scene).size(), 2u);
    // The 30 pixels from the last answer at 424 to the first silence at 454 stay without line or
    // band: an outage begins at the poll that got no answer, not at the answer before it.
    EXPECT_EQ(Series(scene)[0].Points.back().X, 424);
    EXPECT_EQ(Series(scene)[1].Points.front().X, 544);
    // Bands lie under the series and the labels: painted after the plot's background.
    EXPECT_EQ(scene.Rects.front().Fill, kPlotBackground);
    EXPECT_THAT(Bands(scene, kDegradedColor), IsEmpty());
}

TEST(GraphOutageTest, AnOutageGoingOnReachesNowAndOneBeforeAGapLastsAnInterval) {
    // Now is 20 s after the silence, well inside the gap, so the outage counts as still going on
    // and its band runs to the plot's right edge at 664.
    const std::vector<HistoryRow> live = {Answer(kNoon - 60000, 10), Silence(kNoon - 20000)};
    EXPECT_THAT(Bands(BuildGraphScene(live, View(), Settings()), kOutageColor),
                ElementsAre(Band{644, 664}));
    // The next poll comes 300 s later, past the gap, so nothing is known of the time between. The
    // band covers the one interval after the silence, 264 to 294, and does not reach the answer at
    // 564.
    const std::vector<HistoryRow> ended = {Silence(kNoon - 400000), Answer(kNoon - 100000, 10)};
    EXPECT_THAT(Bands(BuildGraphScene(ended, View(), Settings()), kOutageColor),
                ElementsAre(Band{264, 294}));
    // Begun before the span: from its left edge.
    const std::vector<HistoryRow> early = {Silence(kNoon - kTenMinutes - 10000),
                                           Answer(kNoon - kTenMinutes + 20000, 10)};
    EXPECT_THAT(Bands(BuildGraphScene(early, View(), Settings()), kOutageColor),
                ElementsAre(Band{64, 84}));
}

// Answers every 30 s over the last hour: `fast` ms, then `slow` ms from `from` for `count`.
std::vector<HistoryRow> SlowSpell(size_t from, size_t count, int32_t slow = 300,
                                  int32_t fast = 20) {
    std::vector<HistoryRow> samples;
    for (size_t i = 0; i < 120; ++i) {
        // Answer 0 falls 30 s into the hour and answer 119 exactly on now, which lets a band that
        // has not cleared run to x 664.
        samples.push_back(Answer(kNoon - kHourMs + 30000 + static_cast<int64_t>(i) * 30000,
                                 i >= from && i < from + count ? slow : fast));
    }
    return samples;
}

// In the slow spell answers 40 to 45 take 300 ms. At answer 42 the last five are 20, 20, 300, 300,
// 300 with a median of 300, so amber starts at 64 + 5 * 43 = 279. At answer 48 they are 300, 300,
// 20, 20, 20, and it ends at 64 + 5 * 49 = 309. Two slow answers never make three of five. In the
// hovering case 90 ms is under the 100 that enters but over the 80 that clears.
TEST(GraphQualityTest, ADegradedSpanIsAnAmberBandAsTheProgramsThresholdsRateIt) {
    struct Case {
        const char* Name;
        std::vector<HistoryRow> Samples;
        QualityThresholds Thresholds;
        // The band's edges; none when both are 0. Answer i lies 30 (i + 1) s into the
        // hour, at x 64 + 5 (i + 1).
        int32_t Left, Right;
    };
    // /Slow 100: the median of five is slow at the third slow answer (42) and clears at the
    // third fast one after them (48).
    const Case cases[] = {
        {"slow spell", SlowSpell(40, 6), {100, 0}, 279, 309},
        {"slow spell, no threshold", SlowSpell(40, 6), {0, 0}, 0, 0},
        {"two slow answers", SlowSpell(40, 2), {100, 0}, 0, 0},
        // Just above the threshold enters, four fifths of it clears; 90 ms stays amber up
        // to now.
        {"hovering", SlowSpell(40, 6, 101, 90), {100, 0}, 279, 664},
        {"at the threshold", SlowSpell(40, 6, 100), {100, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const GraphScene scene =
            BuildGraphScene(c.Samples, View(kHourMs), Settings(90000, c.Thresholds));
        // Zero can stand for no band because a real left edge is at least 64, where the plot
        // begins.
        if (c.Left == 0 && c.Right == 0) {
            EXPECT_THAT(Bands(scene, kDegradedColor), IsEmpty());
            continue;
        }
        EXPECT_THAT(Bands(scene, kDegradedColor), ElementsAre(Band{c.Left, c.Right}));
    }
}

TEST(GraphQualityTest, LossesDegradeTheAnswersBetweenThemAndRedStaysOnTheSilentPolls) {
    // /Loss 30 over 20 polls: every other poll lost. From the first loss on the share is
    // at least 30%, so every answer after it is amber and every silence red.
    std::vector<HistoryRow> samples;
    for (int i = 0; i < 10; ++i) {
        const int64_t time = kNoon - 300000 + i * 30000;
        // Even polls are answered and odd ones lost. The share of losses is lowest right after
        // poll 2, with 1 of 3 lost or 33%, and so stays above the threshold of 30.
        samples.push_back(i % 2 == 1 ? Silence(time) : Answer(time, 10));
    }
    const GraphScene scene = BuildGraphScene(samples, View(), Settings(90000, {0, 30}));
    // Poll i at x 364 + 30 i; the last silence's band reaches now, at 664.
    EXPECT_THAT(Bands(scene, kOutageColor),
                ElementsAre(Band{394, 424}, Band{454, 484}, Band{514, 544}, Band{574, 604},
                            Band{634, 664}));
    EXPECT_THAT(Bands(scene, kDegradedColor),
                ElementsAre(Band{424, 454}, Band{484, 514}, Band{544, 574}, Band{604, 634}));
    // Red over amber: the outages come after the degraded bands.
    size_t lastRed = 0, lastAmber = 0;
    // Later rectangles cover earlier ones, so the order in the list is the order of painting.
    // Those that start at the plot's top are looked at, which leaves out the legend's swatches of
    // the same colours, and the last index of each colour is kept.
    for (size_t i = 0; i < scene.Rects.size(); ++i) {
        if (scene.Rects[i].Top == kPlotTop) {
            lastRed = scene.Rects[i].Fill == kOutageColor ? i : lastRed;
            lastAmber = scene.Rects[i].Fill == kDegradedColor ? i : lastAmber;
        }
    }
    EXPECT_GT(lastRed, lastAmber);
}

TEST(GraphQualityTest, PollsBeforeTheSpanCarryTheStateIntoItAndAGapStartsAfresh) {
    // A slow spell from 13 min to 9 min ago, seen in the last ten minutes.
    std::vector<HistoryRow> samples;
    for (int i = 0; i < 10; ++i) {
        // Polls 0 to 7, from 780 to 570 s before noon, are slow and the last two fast. The span
        // starts 600 s before noon, so most of the spell lies ahead of it, and the polls there
        // have to be judged for the state at its left edge to be known.
        samples.push_back(Answer(kNoon - 780000 + i * 30000, i < 8 ? 300 : 20));
    }
    // Amber from the span's start; two fast answers leave the median slow.
    const GraphScene carried = BuildGraphScene(samples, View(), Settings(90000, {100, 0}));
    // Up to 8 min ago, x 184.
    EXPECT_THAT(Bands(carried, kDegradedColor), ElementsAre(Band{64, 184}));
    // The third one clears it.
    samples.push_back(Answer(kNoon - 480000, 20));
    // The band's end is the same as before but for another reason. Without the third fast answer
    // the last amber poll, 510 s before noon, lasts its 30-s interval; with it, the band stops
    // where that answer clears the state. Both are 480 s before noon.
    const GraphScene cleared = BuildGraphScene(samples, View(), Settings(90000, {100, 0}));
    EXPECT_THAT(Bands(cleared, kDegradedColor), ElementsAre(Band{64, 184}));
    // The same, but the program was started again two minutes after: fresh windows.
    std::vector<HistoryRow> restarted(samples.begin(), samples.begin() + 8);
    restarted.push_back(Answer(kNoon - 400000, 20));
    restarted.push_back(Answer(kNoon - 370000, 20));
    // The last slow poll is amber for an interval; the answers after the gap are not.
    EXPECT_THAT(
        Bands(BuildGraphScene(restarted, View(), Settings(90000, {100, 0})), kDegradedColor),
        ElementsAre(Band{64, 124}));  // 9 min ago
}

TEST(GraphTimeTest, AnOffsetChangeKeepsTheAxisEvenAndTheLabelsFollowTheLocalClock) {
    // 2026-10-25: the clocks go back from 04:00 +03:00 to 03:00 +02:00 at 01:00 UTC.
    const int64_t change = ParseHistoryLine("2026-10-25T01:00:00Z,1,0,1")->TimeMs;
    const int64_t now = change + 30 * kMinuteMs;
    std::vector<HistoryRow> samples;
    for (int64_t time = now - kHourMs; time <= now; time += 30000) {
        // Each poll carries the offset in force when it was made: 180 minutes before the change,
        // 120 from it on.
        samples.push_back(Answer(time, 10, time < change ? 180 : 120));
    }
    GraphView view = View(kHourMs, now);
    // Now lies after the change, so the view has to carry the later offset as well; View sets 180.
    view.NowOffsetMinutes = 120;
    const GraphScene scene = BuildGraphScene(samples, view, Settings());
    const std::vector<GraphLine> series = Series(scene);
    ASSERT_EQ(series.size(), 1u);
    ASSERT_EQ(series[0].Points.size(), samples.size());
    // The poll at now lies in the plot's last column, a pixel short of its edge.
    for (size_t i = 1; i < series[0].Points.size(); ++i) {
        // Thirty seconds are 5 pixels at 6 s a pixel. The last poll would fall on x 664, one past
        // the plot, and is drawn at 663, which leaves 4.
        EXPECT_EQ(series[0].Points[i].X - series[0].Points[i - 1].X,
                  i + 1 < series[0].Points.size() ? 5 : 4)
            << i;
    }
    // The change is 30 minutes before now, at x 364. The labels count up to 03:50 and start again
    // at 03:00 there, while their distance stays 100 pixels for ten minutes: the axis runs in real
    // time and only the texts follow the local clock.
    EXPECT_THAT(Texts(scene, GraphAlign::Center),
                ElementsAre("03:30", "03:40", "03:50", "03:00", "03:10", "03:20"));
    std::vector<int32_t> xs;
    for (const GraphLabel& label : scene.Labels) {
        if (label.Align == GraphAlign::Center) {
            xs.push_back(label.X);
            EXPECT_EQ(label.Y, kHeight - kPlotBottom + 4);
        }
    }
    EXPECT_THAT(xs, ElementsAre(64, 164, 264, 364, 464, 564));
}

TEST(GraphTimeTest, AWeekIsLabelledByDaysAtLocalMidnight) {
    // Seven days of 144 polls each, ten minutes apart. The settings below allow a gap of an hour,
    // so the polls are one run.
    std::vector<HistoryRow> samples = Answers(kNoon - 7 * kDayMs, 10 * kMinuteMs, 7 * 144, 10);
    GraphView view = View(7 * kDayMs, kNoon);
    // With 700 columns a day is 100 pixels wide, room enough for a label at each of the seven
    // midnights.
    view.Width = kPlotLeft + 700 + kPlotRight;
    const GraphScene scene = BuildGraphScene(samples, view, Settings(kHourMs));
    // Midnight +03:00 is 21:00 UTC, so the first after 12 Dec 12:00 UTC is on the 13th.
    EXPECT_THAT(Texts(scene, GraphAlign::Center),
                ElementsAre("13.12", "14.12", "15.12", "16.12", "17.12", "18.12", "19.12"));
}

TEST(GraphTimeTest, ADayIsAPointAColumnAndItsSpikeIsInTheEnvelopeClippedAndMarked) {
    std::vector<HistoryRow> samples = Answers(kNoon - kDayMs + 15000, 30000, 2880, 10);
    // Poll 1000 is 30015 s into the span. At 144 s a column that is column 208, or x 272. It
    // shares the column with other polls of 10 ms, so the median there does not move.
    samples[1000].RoundTripMs = 500;
    const GraphScene scene = BuildGraphScene(samples, View(kDayMs), Settings());
    const std::vector<GraphLine> series = Series(scene);
    ASSERT_EQ(series.size(), 1u);
    // The 2880 polls are gathered into one point for each of the 600 columns, 144 s of polls
    // apiece.
    EXPECT_EQ(series[0].Points.size(), 600u);
    // The scale follows the 10-ms rest, not the spike: 0, 10 and 20 ms.
    EXPECT_EQ(Texts(scene, GraphAlign::Right),
              (std::vector<std::string>{"0 мс", "10 мс", "20 мс"}));
    // Of 600 columns a single spike may raise the scale's target from 10 to 15 ms at most, and two
    // steps of 10 then reach 20. So 10 ms lies halfway up the 100 rows, at y 80.
    for (const GraphPoint& point : series[0].Points) {
        EXPECT_EQ(point.Y, 80);
    }
    // Its column: the envelope from 10 ms up to the plot's top, a mark over the top.
    std::vector<GraphRect> spike;
    for (const GraphRect& rect : scene.Rects) {
        if (rect.Fill == kEnvelopeColor || rect.Fill == kClipColor) {
            spike.push_back(rect);
        }
    }
    // More than two may be found, since the legend has a swatch in the envelope's colour; the
    // first two are the spike's. The envelope's bottom of 81 is exclusive and so includes the row
    // of the 10-ms median. The mark is 3 pixels wide with the spike's column in its middle.
    ASSERT_GE(spike.size(), 2u);
    EXPECT_EQ(spike[0], (GraphRect{272, 30, 273, 81, kEnvelopeColor}));
    EXPECT_EQ(spike[1], (GraphRect{271, 30, 274, 33, kClipColor}));
}

// The counts cover polls inside the span that were actually sent. In the case "some" the answer of
// 99 ms is older than the span, so 1 lost of 4 gives 25% and 99 is missing from the round trips.
// An unresolved poll has no tries and is left out, unlike in the availability line, which counts
// it.
TEST(GraphSummaryTest, TheSpansLossAndRoundTripsAreTheTooltipsLineOfItsPolls) {
    struct Case {
        const char* Name;
        std::vector<HistoryRow> Samples;
        const char* Line;
        bool NoData;
    };
    const Case cases[] = {
        {"none", {}, "Потери: нет данных", true},
        {"only before the span", {Answer(kNoon - 2 * kTenMinutes, 10)}, "Потери: нет данных", true},
        {"some",
         {Answer(kNoon - 2 * kTenMinutes, 99), Answer(kNoon - 120000, 10), Silence(kNoon - 90000),
          Answer(kNoon - 60000, 20), Answer(kNoon - 30000, 31)},
         "Потери: 25% из 4, 10/20/31 мс",
         false},
        {"all lost", {Silence(kNoon - 60000), Silence(kNoon - 30000)}, "Потери: 100% из 2", false},
        {"not resolved is not counted",
         {{kNoon - 60000, 180, false, 0, 11001, 0}, Answer(kNoon - 30000, 5)},
         "Потери: 0% из 1, 5/5/5 мс",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const GraphScene scene = BuildGraphScene(c.Samples, View(), Settings());
        const std::vector<std::string> left = Texts(scene, GraphAlign::Left);
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(left.front(), c.Line);
        const std::vector<std::string> center = Texts(scene, GraphAlign::Center);
        // The message is expected exactly once when there is nothing to count. With polls that
        // were all lost it must not appear, since a loss of 100% is data.
        EXPECT_EQ(std::count(center.begin(), center.end(), U8(kNoGraphData)), c.NoData ? 1 : 0);
        if (c.NoData) {
            EXPECT_THAT(Series(scene), IsEmpty());
        }
    }
}

TEST(GraphSummaryTest, APartialHistoryIsDrawnWhereItLiesAndAWindowTooSmallGetsNoPlot) {
    const std::vector<HistoryRow> samples = Answers(kNoon - 180000, 30000, 6, 10);
    const GraphScene scene = BuildGraphScene(samples, View(kHourMs), Settings());
    ASSERT_EQ(Series(scene).size(), 1u);
    // 180 s and 30 s before noon on an hour's plot: 30 and 5 pixels left of its right edge.
    EXPECT_EQ(Series(scene)[0].Points.front().X, 634);
    EXPECT_EQ(Series(scene)[0].Points.back().X, 659);
    // A window too small for the plot still gets its background colour, so there is something to
    // paint it with.
    const GraphScene tiny = BuildGraphScene(samples, View(kHourMs, kNoon, 90, 70), Settings());
    EXPECT_THAT(tiny.Rects, IsEmpty());
    EXPECT_THAT(tiny.Lines, IsEmpty());
    EXPECT_EQ(tiny.Background, kGraphBackground);
}

// The difference is rounded to the nearest quarter of an hour, so two clock readings taken a
// moment apart still give a whole offset: 5 h 45 min less 2 s is 345. The turn lies between 7
// minutes, which give 0, and 8, which give 15. Negative offsets round the same way.
TEST(GraphClockTest, TheLocalOffsetIsTheClocksDifferenceToTheQuarterHour) {
    struct Case {
        int64_t Difference;
        int32_t Offset;
    };
    const Case cases[] = {{0, 0},
                          {3 * kHourMs, 180},
                          {3 * kHourMs + 400, 180},
                          {-5 * kHourMs - 30 * kMinuteMs - 900, -330},
                          {5 * kHourMs + 45 * kMinuteMs - 2000, 345},
                          {7 * kMinuteMs, 0},
                          {8 * kMinuteMs, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(LocalOffsetMinutes(kNoon + c.Difference, kNoon), c.Offset) << c.Difference;
    }
}

class HistoryGraphTest : public ::testing::Test {
protected:
    // Without a reader the history is read within Open itself, so a test can look at the polls
    // right after it. With a FakeBackgroundWork the read waits until the test calls Finish. The
    // graph uses the fixture's folder and clock by reference, so it must not outlive the fixture.
    HistoryGraph Graph(std::shared_ptr<IBackgroundWork> reader = nullptr) {
        return HistoryGraph(
            u"/h/host.v2.csv", folder.Opener(), Settings(90000, {100, 0}),
            [this] {
                // Reads the member when called, not when the graph is made, so a test moves the
                // graph's clock by assigning to now.
                return GraphNow{now, 180};
            },
            u"Tarnwell watch — график: host", std::move(reader));
    }

    // The polls the graph holds for its span, and the buckets it keeps them in.
    static int32_t Polls(const HistoryGraph& graph) {
        int32_t polls = 0;
        if (graph.Columns() != nullptr) {
            for (const GraphBucket& bucket : graph.Columns()->Buckets()) {
                polls += bucket.Polls;
            }
        }
        return polls;
    }

    HistoryFolder folder;
    FakeGraphWindow window;
    int64_t now = kNoon;
};

TEST_F(HistoryGraphTest, OpeningReadsTheHistoryOnceAndAgainOnlyAfterTheWindowClosed) {
    folder.Files[u"/h/host.v2.csv"] = HistoryText(Answers(kNoon - 300000, 30000, 10, 10));
    HistoryGraph graph = Graph();
    graph.Open(window);
    ASSERT_EQ(window.Openings.size(), 1u);
    EXPECT_EQ(window.Openings[0].Title, u"Tarnwell watch — график: host");
    EXPECT_THAT(window.Openings[0].Spans, ElementsAre(u"10 мин", u"1 ч", u"24 ч", u"7 дней"));
    EXPECT_EQ(window.Openings[0].Chosen, 0);
    EXPECT_EQ(Polls(graph), 10);
    // The number is remembered rather than expected to be 1, because an opening may look for more
    // than the one file, such as the older one.
    const size_t opened = folder.Opened.size();

    // Again while open: to the front, nothing read.
    graph.Open(window);
    ASSERT_EQ(window.Openings.size(), 2u);
    EXPECT_TRUE(window.Openings[1].WasOpen);
    EXPECT_EQ(folder.Opened.size(), opened);

    window.UserCloses();
    EXPECT_EQ(graph.Columns(), nullptr);
    // One poll more than at the first opening, so that the count of 11 further down can only come
    // from a fresh read.
    folder.Files[u"/h/host.v2.csv"] = HistoryText(Answers(kNoon - 300000, 30000, 11, 10));
    graph.Open(window);
    EXPECT_GT(folder.Opened.size(), opened);
    EXPECT_EQ(Polls(graph), 11);
}

// Chosen is an index into 10 minutes, 1 hour, 24 hours and 7 days. Eleven minutes of history no
// longer fit the first and take the second; exactly an hour still fits the second. A day and a
// minute need the week, and a year gets the week too, as the longest there is.
TEST_F(HistoryGraphTest, TheWindowOpensOnTheShortestSpanThatHoldsTheHistory) {
    struct Case {
        const char* Name;
        std::vector<HistoryRow> Older;  // of the file kept from before the turn-over
        std::vector<HistoryRow> Current;
        int32_t Chosen;
    };
    const Case cases[] = {
        {"fresh start, no file", {}, {}, 0},
        {"nine minutes", {}, Answers(kNoon - 9 * kMinuteMs, 30000, 18, 10), 0},
        {"eleven minutes", {}, Answers(kNoon - 11 * kMinuteMs, 30000, 22, 10), 1},
        {"an hour exactly", {}, Answers(kNoon - kHourMs, 60000, 61, 10), 1},
        {"a day and a minute", {}, Answers(kNoon - kDayMs - kMinuteMs, kHourMs, 25, 10), 3},
        {"a year", {}, Answers(kNoon - 365 * kDayMs, kDayMs, 365, 10), 3},
        {"the older file reaches back", Answers(kNoon - 5 * kHourMs, kHourMs, 2, 10),
         Answers(kNoon - 3 * kHourMs, kHourMs, 3, 10), 2},
    };
    for (const Case& c : cases) {
        folder.Files.clear();
        if (!c.Current.empty()) {
            folder.Files[u"/h/host.v2.csv"] = HistoryText(c.Current);
        }
        if (!c.Older.empty()) {
            folder.Files[u"/h/host.v2.csv.1"] = HistoryText(c.Older);
        }
        // A window of its own for each case: a second Open on a window that is already open just
        // brings it to the front.
        FakeGraphWindow fresh;
        HistoryGraph graph = Graph();
        graph.Open(fresh);
        ASSERT_EQ(fresh.Openings.size(), 1u) << c.Name;
        EXPECT_EQ(fresh.Openings[0].Chosen, c.Chosen) << c.Name;
    }
}

TEST_F(HistoryGraphTest, EachFinishedPollIsKeptAndPaintedWhileTheWindowIsOpen) {
    folder.Files[u"/h/host.v2.csv"] = HistoryText(Answers(kNoon - 300000, 30000, 10, 10));
    HistoryGraph graph = Graph();
    // The poll is ignored because a closed graph holds no columns. An opening later reads the file
    // anyway, and a poll kept here could then be counted twice.
    graph.PollFinished(Answer(kNoon - 1000, 10));  // closed: not kept
    EXPECT_EQ(window.Invalidations, 0);
    graph.Open(window);
    const size_t opened = folder.Opened.size();
    const int before = window.Invalidations;
    // The clock moves along with the poll, so the plot's right edge is the moment of the new
    // answer. The oldest poll is then 330 s old, still inside the ten minutes, and nothing drops
    // out of the count.
    now = kNoon + 30000;
    graph.PollFinished(Answer(now, 40));
    EXPECT_EQ(window.Invalidations, before + 1);
    EXPECT_EQ(Polls(graph), 11);
    EXPECT_EQ(folder.Opened.size(), opened) << "the poll is not read from the file";
    const GraphScene scene = window.Paint(kWidth, kHeight);
    ASSERT_EQ(Series(scene).size(), 1u);
    // The scale reaches 40 ms in steps of 20: the new answer on the plot's top row, in its
    // last column.
    EXPECT_EQ(Series(scene)[0].Points.back(), (GraphPoint{663, 30}));

    window.UserCloses();
    graph.PollFinished(Answer(now + 30000, 10));
    EXPECT_EQ(Polls(graph), 0);
}

TEST_F(HistoryGraphTest, TheSpanTheUserChoosesIsReadAndKeptForEveryOpeningAfter) {
    // The 72 hourly polls end one hour before now. The week holds all of them, while the hour's
    // span holds just the last, which lies exactly on its start and is still counted.
    folder.Files[u"/h/host.v2.csv"] = HistoryText(Answers(kNoon - 3 * kDayMs, kHourMs, 72, 10));
    HistoryGraph graph = Graph();
    graph.Open(window);
    EXPECT_EQ(window.Openings.back().Chosen, 3);
    EXPECT_EQ(Polls(graph), 72);
    window.Events.SpanChosen(1);
    EXPECT_EQ(graph.Chosen(), 1);
    EXPECT_EQ(graph.Columns()->SpanMs(), kHourMs);
    EXPECT_EQ(Polls(graph), 1);
    window.Events.SpanChosen(7);  // no such span
    EXPECT_EQ(graph.Chosen(), 1);
    // The history grows, yet the span chosen is the one the next opening shows.
    window.UserCloses();
    // By its age the history would now ask for the longest span, index 3. That 1 is expected shows
    // the user's choice wins over the automatic one, even after closing.
    now += 10 * kDayMs;
    graph.Open(window);
    EXPECT_EQ(window.Openings.back().Chosen, 1);
}

TEST_F(HistoryGraphTest, EachSpanHoldsThePollsOfItsLengthUpToNow) {
    // Hourly polls over eight days, the last at now.
    folder.Files[u"/h/host.v2.csv"] = HistoryText(Answers(kNoon - 8 * kDayMs, kHourMs, 193, 10));
    HistoryGraph graph = Graph();
    graph.Open(window);
    struct Case {
        int32_t Span;
        int64_t SpanMs;
        int32_t Polls;
    };
    // Both ends of a span belong to it, so hourly polls give one more than the number of hours: 2
    // for an hour, 25 for a day and 169 for a week. Ten minutes hold just the poll at now.
    const Case cases[] = {{0, 600000, 1}, {1, 3600000, 2}, {2, 86400000, 25}, {3, 604800000, 169}};
    for (const Case& c : cases) {
        window.Events.SpanChosen(c.Span);
        ASSERT_NE(graph.Columns(), nullptr);
        EXPECT_EQ(graph.Columns()->SpanMs(), c.SpanMs) << c.Span;
        EXPECT_EQ(Polls(graph), c.Polls) << c.Span;
    }
}

TEST_F(HistoryGraphTest, ABigHistoryIsReadOnTheWorkerAndThePollsMeanwhileJoinIt) {
    int64_t read = 0;
    // A day of polls every 100 ms: 864000 lines, the last at `last`.
    const int64_t last = now - 1000;  // on a whole second, as the file has it
    // Made up as it is read, so the test needs no text of this size in memory. The read counter is
    // captured by reference and shows how far the graph has got at a given moment.
    folder.Made[u"/h/host.v2.csv"] = [&read, last] {
        return std::make_unique<SyntheticHistoryFile>(864000, last, 100, read);
    };
    auto journal = std::make_shared<CallJournal>();
    auto worker = std::make_shared<FakeBackgroundWork>(journal);
    HistoryGraph graph = Graph(worker);
    graph.Open(window);
    // Opening has to read the start of the file at once to learn how old the history is and choose
    // the span; the bulk then waits in the worker.
    ASSERT_EQ(worker->Pending.size(), 1u);
    EXPECT_TRUE(graph.Reading());
    const int64_t readAtOpening = read;
    EXPECT_LT(readAtOpening, 64 * 1024) << "only the file's head is read on the UI thread";
    EXPECT_THAT(Texts(window.Paint(kWidth, kHeight), GraphAlign::Center),
                ::testing::Contains(U8(kGraphReading)));
    now += 1000;
    // Both polls arrive while the read is still pending and have to be kept until it is done. The
    // first has the same time as the file's last line and must not count twice, which is why one
    // poll is added to the 864000 and not two.
    graph.PollFinished(Answer(last, 10));  // the file's last already
    graph.PollFinished(Answer(now, 10));
    worker->Finish();
    EXPECT_FALSE(graph.Reading());
    EXPECT_EQ(Polls(graph), 864000 + 1);
    // The buckets are the span's whatever the file.
    EXPECT_LE(graph.Columns()->Buckets().size(), static_cast<size_t>(kGraphBuckets) + 1);
}

TEST_F(HistoryGraphTest, AReadForASpanNoLongerShownIsDropped) {
    folder.Files[u"/h/host.v2.csv"] = HistoryText(Answers(kNoon - 300000, 30000, 10, 10));
    auto journal = std::make_shared<CallJournal>();
    auto worker = std::make_shared<FakeBackgroundWork>(journal);
    HistoryGraph graph = Graph(worker);
    graph.Open(window);
    // The first read is not taken back when the span changes. It stays pending beside the new one,
    // so its result has to be recognised as outdated when it arrives.
    window.Events.SpanChosen(2);
    ASSERT_EQ(worker->Pending.size(), 2u);
    worker->Finish();  // the 10-minute read: not wanted any more
    // The outdated result must not end the waiting either: the graph is still reading until the
    // second one is in.
    EXPECT_TRUE(graph.Reading());
    worker->Finish();
    ASSERT_NE(graph.Columns(), nullptr);
    EXPECT_EQ(graph.Columns()->SpanMs(), kDayMs);
    // Closed while a read runs: its result goes nowhere.
    window.Events.SpanChosen(0);
    window.UserCloses();
    worker->Finish();
    EXPECT_EQ(graph.Columns(), nullptr);
}

// The scene of all `samples` judged from the start, as a graph opened on them judges them.
GraphScene Replayed(const std::vector<HistoryRow>& samples, int64_t now) {
    return BuildGraphScene(samples, View(kTenMinutes, now), Settings(90000, {100, 0}));
}

TEST_F(HistoryGraphTest, LongOpenTheWindowKeepsTheSpansBucketsOnly) {
    // An empty history opens on the ten minutes, the span Replayed draws.
    folder.Files[u"/h/host.v2.csv"] = "";
    HistoryGraph graph = Graph();
    graph.Open(window);
    std::vector<HistoryRow> all;
    // These are 25 hours of polls for a span of ten minutes. Older polls must leave the buckets as
    // time goes on, or the bound checked after the loop would be broken.
    for (int i = 0; i < 3000; ++i) {
        now += 30000;
        all.push_back(Answer(now, 10));
        graph.PollFinished(all.back());
    }
    EXPECT_LE(graph.Columns()->Buckets().size(), static_cast<size_t>(kGraphBuckets) + 1);
    for (int i = 0; i < 6; ++i) {
        now += 30000;
        all.push_back(Answer(now, 300));
        graph.PollFinished(all.back());
    }
    const GraphScene painted = window.Paint(kWidth, kHeight);
    // Amber from the third slow answer, 90 s (pixels) before now, on.
    EXPECT_THAT(Bands(painted, kDegradedColor), ElementsAre(Band{574, 664}));
    // Compares whole scenes: what the graph kept in its buckets has to give the same picture as
    // judging all 3006 polls from the beginning.
    EXPECT_EQ(painted, Replayed(all, now));
}

TEST_F(HistoryGraphTest, PollsFinishedLiveAreRatedAsTheSameHistoryReadAgain) {
    std::vector<HistoryRow> all = Answers(kNoon - 300000, 30000, 10, 20);
    folder.Files[u"/h/host.v2.csv"] = HistoryText(all);
    HistoryGraph graph = Graph();
    graph.Open(window);
    // A slow spell with a silent poll in it, answers fast enough to clear it, and one poll
    // stamped before the last (the clock set back).
    const std::vector<int32_t> trips = {300, 300, -1, 300, 300, 20, 20, 20, 20};
    for (const int32_t trip : trips) {
        now += 30000;
        all.push_back(trip < 0 ? Silence(now) : Answer(now, trip));
        graph.PollFinished(all.back());
    }
    // Stamped 45 s before the poll ahead of it, yet added after it. The replay gets the polls in
    // the same order, so both sides have to treat the step back alike.
    all.push_back(Answer(now - 45000, 300));
    graph.PollFinished(all.back());
    now += 30000;
    all.push_back(Answer(now, 20));
    graph.PollFinished(all.back());
    const GraphScene painted = window.Paint(kWidth, kHeight);
    // Makes sure the spell did turn amber; two scenes without a band would also be equal and prove
    // little about the rating.
    EXPECT_THAT(Bands(painted, kDegradedColor), ::testing::Not(IsEmpty()));
    EXPECT_EQ(painted, Replayed(all, now));
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// The times stand 4 pixels under the plot and the dates a text line of 16 below them. It is worked
// out from kHeight, so it fits views of that height alone.
constexpr int32_t kDateRow = kHeight - kPlotBottom + 4 + 16;

// Takes seconds relative to noon, negative for before, and a kind: 'A' is answered in 10 ms, 'L'
// lost, and another letter, 'U' in the tests, a poll whose address was not resolved. The last kind
// differs from a lost one by its 0 tries.
std::vector<HistoryRow> Polls(std::initializer_list<std::pair<int64_t, char>> polls) {
    std::vector<HistoryRow> samples;
    for (const auto& [seconds, kind] : polls) {
        const int64_t time = kNoon + seconds * 1000;
        if (kind == 'A') {
            samples.push_back(Answer(time, 10));
        } else if (kind == 'L') {
            samples.push_back(Silence(time));
        } else {
            samples.push_back({time, 180, false, 0, 11050, 0});
        }
    }
    return samples;
}

TEST(GraphScaleTest, AZeroMsSeriesStandsFiveRowsClearOfTheAxisAndASpikeIsClippedAndMarked) {
    const GraphScene zero =
        BuildGraphScene(Answers(kNoon - 570000, 30000, 20, 0), View(), Settings());
    EXPECT_EQ(Texts(zero, GraphAlign::Right), (std::vector<std::string>{"0 мс", "1 мс"}));
    const std::vector<GraphLine> zeroSeries = Series(zero);
    ASSERT_EQ(zeroSeries.size(), 1u);
    for (const GraphPoint& point : zeroSeries[0].Points) {
        EXPECT_EQ(point.Y, 130);
    }
    // The x-axis is the last line of the scene, so it is drawn over the series. Its row, 135, is
    // five below the zeros, which keeps a flat series of 0 ms visible.
    EXPECT_EQ(zero.Lines.back().Points.back(), (GraphPoint{663, 135})) << "the x-axis";

    std::vector<HistoryRow> spiked = Answers(kNoon - 600000, 30000, 21, 20);
    // One spike in 21 columns is left out of the scale. The target is 30 ms, half as much again as
    // the other columns' 20, and two steps of 20 end at 40. So 20 ms is at y 80, the spike is cut
    // off at y 30, and its mark covers the columns 363 to 365.
    spiked[10].RoundTripMs = 1700;
    const GraphScene spike = BuildGraphScene(spiked, View(), Settings());
    EXPECT_EQ(Texts(spike, GraphAlign::Right),
              (std::vector<std::string>{"0 мс", "20 мс", "40 мс"}));
    const std::vector<GraphLine> spikeSeries = Series(spike);
    ASSERT_EQ(spikeSeries.size(), 1u);
    const std::vector<GraphPoint>& points = spikeSeries[0].Points;
    ASSERT_EQ(points.size(), 21u);
    EXPECT_EQ(points[9], (GraphPoint{334, 80}));
    EXPECT_EQ(points[10], (GraphPoint{364, 30})) << "clipped at the top";
    EXPECT_THAT(Bands(spike, kClipColor), ElementsAre(Band{363, 366}));
}

// The targets agree with one rule: the highest column, but no more than one and a half times the
// 99th percentile, and at least 1. Of 100 columns with one spike the 99th is still 20, so 1700
// becomes 30; with two spikes the 99th is a spike itself and counts in full. Nine columns are too
// few to leave their highest out.
TEST(GraphScaleTest, ScaleTargetFollowsTheNinetyNinthPercentileNeverOneColumnAlone) {
    struct Case {
        std::vector<int32_t> Highs;
        int64_t Target;
    };
    std::vector<int32_t> flat(100, 20);
    std::vector<int32_t> oneSpike = flat;
    oneSpike[50] = 1700;
    std::vector<int32_t> twoSpikes = oneSpike;
    twoSpikes[60] = 1700;
    std::vector<int32_t> fewSpikes(9, 20);
    fewSpikes[4] = 1700;
    // Of 300 columns the 297th is the 99th percentile: the three above it do not count.
    std::vector<int32_t> threeOfThreeHundred(297, 20);
    threeOfThreeHundred.insert(threeOfThreeHundred.end(), {100, 100, 1700});
    const Case cases[] = {
        {{}, 1},
        {{0, 0, 0}, 1},
        {flat, 20},
        {oneSpike, 30},
        {twoSpikes, 1700},
        {fewSpikes, 1700},
        {threeOfThreeHundred, 30},
        {std::vector<int32_t>(100, 0), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleTarget(c.Highs), c.Target) << c.Highs.size();
    }
}

TEST(GraphEnvelopeTest, AColumnOfSeveralAnswersIsTheirRangeBehindTheirMedian) {
    const int64_t from = kNoon - kDayMs;
    std::vector<HistoryRow> samples;
    // The three answers lie 1, 2 and 3 s into column 100, at x 164, and out of order on purpose,
    // so the median has to come from sorting.
    for (const int32_t trip : {20, 4, 8}) {
        samples.push_back(
            Answer(from + 100 * 144000 + 1000 + 1000 * static_cast<int64_t>(samples.size()), trip));
    }
    samples.push_back(Answer(from + 300 * 144000 + 1000, 12));
    const GraphScene scene = BuildGraphScene(samples, View(kDayMs), Settings());
    std::vector<GraphRect> envelope;
    for (const GraphRect& rect : scene.Rects) {
        if (rect.Fill == kEnvelopeColor && rect.Top < kPlotTop + 106) {
            envelope.push_back(rect);
        }
    }
    // The scale ends at 20 ms, 5 rows a millisecond. The envelope runs from 20 ms at y 30 to 4 ms
    // at y 110, its bottom edge one further. The median of 8 ms is at y 90, and the column with a
    // single answer gets no envelope.
    EXPECT_THAT(envelope, ElementsAre(GraphRect{164, 30, 165, 111, kEnvelopeColor}));
    // Hours apart: two runs, each a dot at its median.
    const std::vector<GraphLine> series = Series(scene);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_THAT(series[0].Points, ElementsAre(GraphPoint{164, 90}, GraphPoint{165, 90}));
    EXPECT_THAT(series[1].Points, ElementsAre(GraphPoint{364, 70}, GraphPoint{365, 70}));
}

// The dates stand in a row of their own under the times. A day's span gives the first time label
// its date and the next date to the label at midnight; the others go without. The week at the
// usual width has dates as its labels already, and the wide one has room for times with a date
// under each midnight.
TEST(GraphTimeTest, EveryWidthDatesTheLabelsWhereTheSpanCrossesMidnight) {
    struct Case {
        int64_t Span;
        int32_t Width;
        std::vector<std::string> Dates;
    };
    const Case cases[] = {
        {kTenMinutes, kWidth, {}},
        {kDayMs, kWidth, {"18.12", "19.12"}},
        {kDayMs, 1680, {"18.12", "19.12"}},
        {7 * kDayMs, kWidth, {}},  // labelled by dates already
        {7 * kDayMs, 1680, {"13.12", "14.12", "15.12", "16.12", "17.12", "18.12", "19.12"}},
    };
    for (const Case& c : cases) {
        const GraphScene scene = BuildGraphScene(Answers(kNoon - 60000, 30000, 2, 10),
                                                 View(c.Span, kNoon, c.Width), Settings());
        std::vector<std::string> dates;
        for (const GraphLabel& label : scene.Labels) {
            if (label.Y == kDateRow) {
                dates.push_back(U8(label.Text));
            }
        }
        EXPECT_EQ(dates, c.Dates) << c.Span << " at " << c.Width;
    }
    const GraphScene day =
        BuildGraphScene(Answers(kNoon - 60000, 30000, 2, 10), View(kDayMs), Settings());
    // The order of the labels shows which time a date belongs to: it follows directly after the
    // time it stands under.
    EXPECT_THAT(Texts(day, GraphAlign::Center),
                ElementsAre("18:00", "18.12", "00:00", "19.12", "06:00", "12:00"));
}

TEST(GraphSummaryTest, OutagesAndAvailabilityCountGapsAndUnresolvedPollsAsTheyWere) {
    // Six of the 16 polls are answered, and the two unresolved ones count against availability: 6
    // of 16 is 37.5%. The three outages are 510 to 420, 180 to 150 and 90 to 0 s before noon; the
    // last has no answer after it and is given as going on. The unresolved polls make no outage
    // but a band of their own colour, from 390 to 330 s before noon.
    const std::vector<HistoryRow> samples = Polls({{-570, 'A'},
                                                   {-540, 'A'},
                                                   {-510, 'L'},
                                                   {-480, 'L'},
                                                   {-450, 'L'},
                                                   {-420, 'A'},
                                                   {-390, 'U'},
                                                   {-360, 'U'},
                                                   {-330, 'A'},
                                                   {-180, 'L'},
                                                   {-150, 'A'},
                                                   {-120, 'A'},
                                                   {-90, 'L'},
                                                   {-60, 'L'},
                                                   {-30, 'L'},
                                                   {0, 'L'}});
    const GraphScene scene = BuildGraphScene(samples, View(), Settings());
    const std::vector<std::string> left = Texts(scene, GraphAlign::Left);
    EXPECT_THAT(left, ::testing::IsSupersetOf(
                          {"Доступность: 37,5 % (ответ на 6 из 16 опросов) · сбоев: 3",
                           "Сбой 14:58:30 – сейчас (1 мин 30 с)", "Сбой 14:57:00 – 14:57:30 (30 с)",
                           "Сбой 14:51:30 – 14:53:00 (1 мин 30 с)"}));
    EXPECT_THAT(Bands(scene, kUnresolvedColor), ElementsAre(Band{274, 334}));

    // Five outages are more than the list shows, so the line gives the full count and says that
    // the last three follow.
    const GraphScene flapping = BuildGraphScene(Polls({{-300, 'L'},
                                                       {-270, 'A'},
                                                       {-240, 'L'},
                                                       {-210, 'A'},
                                                       {-180, 'L'},
                                                       {-150, 'A'},
                                                       {-120, 'L'},
                                                       {-90, 'A'},
                                                       {-60, 'L'},
                                                       {-30, 'A'}}),
                                                View(), Settings());
    // An outage that a gap ends lasts the silent poll's interval.
    EXPECT_THAT(Texts(BuildGraphScene(Polls({{-300, 'L'}, {-60, 'A'}}), View(), Settings()),
                      GraphAlign::Left),
                ::testing::Contains("Сбой 14:55:00 – 14:55:30 (30 с)"));
    // Rounded down: a lost poll never reads as a higher share.
    EXPECT_THAT(
        Texts(BuildGraphScene(Polls({{-90, 'A'}, {-60, 'A'}, {-30, 'L'}}), View(), Settings()),
              GraphAlign::Left),
        ::testing::Contains("Доступность: 66,6 % (ответ на 2 из 3 опросов) · сбоев: 1"));
    EXPECT_THAT(Texts(flapping, GraphAlign::Left),
                ::testing::Contains(
                    "Доступность: 50,0 % (ответ на 5 из 10 опросов) · сбоев: 5, последние 3:"));
}

TEST(GraphOutageTest, AColumnOfManyPollsIsBandedWhereMostOfThemWereLost) {
    // Two hours at 1 s in a day's span: every hundredth poll lost, and a whole minute.
    const int64_t from = kNoon - kDayMs;
    std::vector<HistoryRow> samples;
    for (int64_t i = 0; i < 7200; ++i) {
        const int64_t time = from + i * 1000;
        // A day's plot has buckets of 36 s. Single losses are at most one poll in a bucket of 36
        // and must not show. The lost minute starts at 3600 s, fills a bucket entirely and falls
        // into column 25, so just x 89 is red.
        const bool lost = i % 100 == 0 || (i >= 3600 && i < 3660);
        samples.push_back(lost ? Silence(time) : Answer(time, 10));
    }
    const GraphScene scene = BuildGraphScene(samples, View(kDayMs), Settings(5000));
    EXPECT_THAT(Bands(scene, kOutageColor), ElementsAre(Band{89, 90}));
}

// Pointer 395 is one pixel beside the poll at 394 and still finds it. The texts differ by outcome:
// an answer gives its round trip, a lost poll its error code, and a poll without tries says the
// address was not found instead of naming the code.
TEST(GraphReadOutTest, ThePollUnderThePointerIsReadOutWithItsTriesOrError) {
    const std::vector<HistoryRow> samples = {Answer(kNoon - 300000, 12),
                                             {kNoon - 270000, 180, false, 0, 11010, 3},
                                             {kNoon - 240000, 180, false, 0, 11050, 0}};
    struct Case {
        int32_t Pointer;
        const char* Text;
    };
    const Case cases[] = {
        {364, "14:55:00 — 12 мс, попыток: 1"},
        {395, "14:55:30 — нет ответа, ошибка 11010, попыток: 3"},
        {424, "14:56:00 — адрес не найден, попыток: 0"},
    };
    for (const Case& c : cases) {
        GraphView view = View();
        view.PointerX = c.Pointer;
        EXPECT_THAT(Texts(BuildGraphScene(samples, view, Settings()), GraphAlign::Right),
                    ::testing::Contains(std::string(c.Text)))
            << c.Pointer;
    }
    GraphView away = View();
    away.PointerX = 164;  // no poll near
    const GraphScene scene = BuildGraphScene(samples, away, Settings());
    // Pointer 164 is 200 pixels from the nearest poll. For a highest answer of 12 ms the scale has
    // the labels 0, 10 and 20 ms, so a fourth right-aligned label would be a read-out that should
    // not be there.
    EXPECT_EQ(Texts(scene, GraphAlign::Right).size(), 3u) << "the scale's labels only";
}

TEST(GraphLayoutTest, TheLabelColumnAndTheRowsFollowTheFont) {
    GraphView view = View();
    view.Width = 1000;
    view.Height = 600;
    view.TextHeight = 24;
    view.CharWidth = 11;
    const GraphScene scene =
        BuildGraphScene(Answers(kNoon - 60000, 30000, 2, 10), view, Settings());
    // The plot's background: 9 digits and a pixel from the left, a line and 14 from the top.
    EXPECT_EQ(scene.Rects.front(), (GraphRect{100, 38, 984, 600 - 186, kPlotBackground}));
}

// Lengths are cut down, not rounded: 59999 ms are 59 s, and a millisecond short of an hour is
// still 59 min 59 s. From a minute up the second unit is written even when it is 0. A negative
// length reads as 0 s.
TEST(GraphSummaryTest, ALengthIsGivenInItsTwoLargestUnits) {
    struct Case {
        int64_t Ms;
        const char* Text;
    };
    const Case cases[] = {
        {-5000, "0 с"},         {0, "0 с"},
        {59999, "59 с"},        {60000, "1 мин 0 с"},
        {61000, "1 мин 1 с"},   {3599999, "59 мин 59 с"},
        {3600000, "1 ч 0 мин"}, {86399999, "23 ч 59 мин"},
        {86400000, "1 д 0 ч"},  {(2 * 86400 + 23 * 3600 + 59 * 60) * kSecond, "2 д 23 ч"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U8(LengthText(c.Ms)), c.Text) << c.Ms;
    }
}

TEST(GraphQualityTest, AColumnOfManyPollsIsBandedInTheStateMostOfABucketsPollsHad) {
    // In a day's span a bucket is 36 s and a pixel column 144 s: three polls a second apart
    // in the bucket at column 100, x 164. 'D' is an answer judged degraded.
    struct Case {
        const char* Polls;
        // An answer 34 s after the last: it lasts less than a bucket.
        bool Next;
        std::vector<Band> Amber, Violet, Red;
    };
    const std::vector<Band> none;
    const std::vector<Band> column = {{164, 165}};
    // Two of three polls decide the bucket. In the third case the lost poll is outvoted by two
    // degraded ones, so the column is amber and not red. In the last case one degraded poll of
    // three is not enough, and with the next answer 34 s away it is too short to be drawn by
    // itself.
    const Case cases[] = {
        {"DDA", false, column, none, none},
        {"UUA", false, none, column, none},
        {"DDL", true, column, none, none},
        {"AAD", true, none, none, none},
    };
    const int64_t at = kNoon - kDayMs + 100 * 144000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Polls);
        std::vector<HistoryRow> samples;
        std::vector<uint8_t> degraded;
        // The polls are 1, 2 and 3 s into the column, all in its first bucket. The flags must stay
        // in step with the samples, one for each, so lost and unresolved polls get a 0 as well.
        for (const char* kind = c.Polls; *kind != 0; ++kind) {
            const int64_t time = at + 1000 * static_cast<int64_t>(samples.size() + 1);
            samples.push_back(*kind == 'L'   ? Silence(time)
                              : *kind == 'U' ? HistoryRow{time, 180, false, 0, 11050, 0}
                                             : Answer(time, 10));
            degraded.push_back(*kind == 'D' ? 1 : 0);
        }
        if (c.Next) {
            samples.push_back(Answer(at + 37000, 10));
            degraded.push_back(0);
        }
        // This overload is handed the judgement of each poll instead of working it out from the
        // thresholds, which lets the test mix states in a bucket freely.
        const GraphScene scene =
            BuildGraphScene(samples, degraded, View(kDayMs), Settings(90000, {100, 0}));
        EXPECT_EQ(Bands(scene, kDegradedColor), c.Amber);
        EXPECT_EQ(Bands(scene, kUnresolvedColor), c.Violet);
        EXPECT_EQ(Bands(scene, kOutageColor), c.Red);
    }
}

TEST(GraphEnvelopeTest, AColumnsLineStandsAtTheLowerMedianOfItsBucketsWeightedByAnswers) {
    // Buckets of 36 s in the pixel column at x 164 of a day's span; the scale reaches 40 ms,
    // 0 ms at y 130, 2.5 rows a millisecond.
    struct Case {
        std::vector<std::vector<int32_t>> Buckets;
        int32_t Y;
    };
    // For the buckets 10 and 30 the lower one is taken: 10 ms is 25 rows up, y 105. In the last
    // case the bucket with three answers of 40 outweighs the one with a single 10, so the line is
    // at the top, y 30; without weights the lower median would be 10.
    const Case cases[] = {
        {{{10}, {30}}, 105},
        {{{10}, {20}, {30}}, 80},
        {{{40, 40, 40}, {10}}, 30},
    };
    for (const Case& c : cases) {
        std::vector<HistoryRow> samples;
        for (size_t b = 0; b < c.Buckets.size(); ++b) {
            for (size_t i = 0; i < c.Buckets[b].size(); ++i) {
                // Bucket b starts 36 s times b into the column and its answers follow a second
                // apart, so they do not spill into the next bucket.
                samples.push_back(Answer(kNoon - kDayMs + 100 * 144000 +
                                             static_cast<int64_t>(b) * 36000 +
                                             1000 * static_cast<int64_t>(i + 1),
                                         c.Buckets[b][i]));
            }
        }
        const std::vector<GraphLine> series =
            Series(BuildGraphScene(samples, View(kDayMs), Settings()));
        ASSERT_EQ(series.size(), 1u) << c.Y;
        EXPECT_THAT(series[0].Points, ElementsAre(GraphPoint{164, c.Y}, GraphPoint{165, c.Y}));
    }
}

TEST(GraphScaleTest, TheValueScalesGridLinesCrossThePlotToItsLastColumn) {
    const std::vector<HistoryRow> samples = {Answer(kNoon - 60000, 50), Answer(kNoon - 30000, 100)};
    const GraphScene scene = BuildGraphScene(samples, View(), Settings());
    std::vector<GraphLine> rows;
    for (const GraphLine& line : scene.Lines) {
        // The time scale's grid lines have the same colour but run from top to bottom; a line that
        // starts and ends in the same row belongs to the value scale.
        if (line.Color == kGridColor && line.Points.front().Y == line.Points.back().Y) {
            rows.push_back(line);
        }
    }
    // There is a line for 50 and 100 ms but none for 0. A line's end point is itself drawn, so it
    // ends at 663, where a band over the full width has 664 as its open edge.
    EXPECT_THAT(rows, ElementsAre(GraphLine{{{64, 80}, {663, 80}}, kGridColor},
                                  GraphLine{{{64, 30}, {663, 30}}, kGridColor}));
}

// Both outages would be zero pixels wide inside the plot: one ends exactly where the span starts,
// the other begins at now. Each is widened to one pixel, towards the inside, so it neither
// vanishes nor covers the label column or the margin.
TEST(GraphOutageTest, AnOutageAtEitherEdgeOfTheSpanIsAPixelInsideThePlot) {
    struct Case {
        const char* Name;
        std::vector<HistoryRow> Samples;
        Band Red;
    };
    const Case cases[] = {
        {"ended as the span starts",
         {Silence(kNoon - kTenMinutes - 30000), Answer(kNoon - kTenMinutes, 10)},
         {64, 65}},
        {"lost at now", {Answer(kNoon - 30000, 10), Silence(kNoon)}, {663, 664}},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(Bands(BuildGraphScene(c.Samples, View(), Settings()), kOutageColor),
                    ElementsAre(c.Red))
            << c.Name;
    }
    // The one that touches the span's start is listed and counted as well.
    EXPECT_THAT(
        Texts(BuildGraphScene(cases[0].Samples, View(), Settings()), GraphAlign::Left),
        ::testing::IsSupersetOf({"Доступность: 100,0 % (ответ на 1 из 1 опросов) · сбоев: 1",
                                 "Сбой 14:49:30 – 14:50:00 (30 с)"}));
}

TEST(GraphSummaryTest, AcrossMidnightTheOutagesGiveTheirDates) {
    const std::vector<HistoryRow> samples = {Answer(kNoon - 120000, 10), Silence(kNoon - 90000),
                                             Answer(kNoon - 60000, 10)};
    // The outage lies within one day, but the span crosses midnight, so both of its times get a
    // date; in the ten-minute view such entries have times alone.
    EXPECT_THAT(Texts(BuildGraphScene(samples, View(kDayMs), Settings()), GraphAlign::Left),
                ::testing::Contains("Сбой 19.12 14:58:30 – 19.12 14:59:00 (30 с)"));
}

TEST(GraphLayoutTest, NoDataAndTheFilesNotReadStandInThePlotsMiddle) {
    GraphView view = View();
    // Two files in one text, separated by a line break; each becomes a message of its own.
    view.Unreadable = u"/h/a.csv: нет доступа\n/h/b.csv: это папка";
    const GraphScene scene = BuildGraphScene(std::vector<HistoryRow>{}, view, Settings());
    std::vector<GraphLabel> middle;
    for (const GraphLabel& label : scene.Labels) {
        // The times along the axis are centred too. The plot's middle column, 64 + 300, picks out
        // the messages, which stand 16 pixels apart, a text line, starting with the one about
        // missing data.
        if (label.Align == GraphAlign::Center && label.X == 364) {
            middle.push_back(label);
        }
    }
    EXPECT_THAT(middle,
                ElementsAre(GraphLabel{kNoGraphData, 364, 75, GraphAlign::Center, kTextColor},
                            GraphLabel{u"История не читается: /h/a.csv: нет доступа", 364, 91,
                                       GraphAlign::Center, kTextColor},
                            GraphLabel{u"История не читается: /h/b.csv: это папка", 364, 107,
                                       GraphAlign::Center, kTextColor}));
}

TEST(GraphLayoutTest, TheLegendsSwatchesAndTextsRunAlongItsRow) {
    const GraphScene scene =
        BuildGraphScene(Answers(kNoon - 60000, 30000, 2, 10), View(), Settings());
    std::vector<GraphRect> swatches;
    for (const GraphRect& rect : scene.Rects) {
        // The legend is the part below the plot, so the top edge separates its swatches from bands
        // and envelopes of the same colours.
        if (rect.Top >= kPlotTop + 106) {
            swatches.push_back(rect);
        }
    }
    // Swatches of 10 px, 3 px to their text, 7 px a letter and 14 between the items; the
    // median's is a line 2 px high in the middle.
    EXPECT_THAT(swatches, ElementsAre(GraphRect{64, 185, 74, 187, kSeriesColor},
                                      GraphRect{140, 181, 150, 191, kEnvelopeColor},
                                      GraphRect{223, 181, 233, 191, kOutageColor},
                                      GraphRect{320, 181, 330, 191, kDegradedColor},
                                      GraphRect{410, 181, 420, 191, kUnresolvedColor}));
    std::vector<std::pair<std::string, int32_t>> texts;
    for (const GraphLabel& label : scene.Labels) {
        // The texts start 3 pixels above the square swatches, which centres a swatch of 10 in a
        // text line of 16.
        if (label.Y == 178) {
            texts.emplace_back(U8(label.Text), label.X);
        }
    }
    EXPECT_THAT(texts, ElementsAre(std::pair<std::string, int32_t>{"медиана", 77},
                                   std::pair<std::string, int32_t>{"мин–макс", 153},
                                   std::pair<std::string, int32_t>{"нет ответа", 236},
                                   std::pair<std::string, int32_t>{"ухудшение", 333},
                                   std::pair<std::string, int32_t>{"адрес не найден", 423}));
}

// One case each for too narrow, too low and an empty span. Unlike a history without polls, which
// keeps its plot and shows a message, these give no rectangles, lines or labels at all.
TEST(GraphLayoutTest, AWindowTooNarrowOrTooLowOrNoSpanGetsNoPlot) {
    struct Case {
        int32_t Width, Height;
        int64_t Span;
    };
    const Case cases[] = {{90, kHeight, kHourMs}, {kWidth, 150, kHourMs}, {kWidth, kHeight, 0}};
    const std::vector<HistoryRow> samples = Answers(kNoon - 180000, 30000, 6, 10);
    for (const Case& c : cases) {
        const GraphScene scene =
            BuildGraphScene(samples, View(c.Span, kNoon, c.Width, c.Height), Settings());
        EXPECT_THAT(scene.Rects, IsEmpty()) << c.Width << "x" << c.Height << ", " << c.Span;
        EXPECT_THAT(scene.Lines, IsEmpty()) << c.Width << "x" << c.Height << ", " << c.Span;
        EXPECT_THAT(scene.Labels, IsEmpty()) << c.Width << "x" << c.Height << ", " << c.Span;
    }
}

}  // namespace
}  // namespace tw::test
