/*
 * Turns bucketed polls and a view into rectangles, lines and labels, without drawing anything
 * itself. BuildGraphScene lays out the plot, folds the buckets into one Column per pixel, derives
 * the value scale from the columns' highs, then adds axes, bands, ranges, the median line,
 * summary, legend and read-out. The plot's edges, From and Span must be set before anything is
 * mapped through X, and TopMs before Y. Rectangles are appended from the background up: plot,
 * bands, ranges, then clip marks.
 */
#include "tray/GraphScene.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "platform/Utf.h"

namespace tw {

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
// At the default text (16 px lines, 7 px digits): time labels at least this far apart,
// the value scale's steps at least this high, half the room a time label takes.
constexpr int32_t kTimeTickSpacing = 80;
constexpr int32_t kValueTickSpacing = 36;
constexpr int32_t kTimeLabelHalf = 22;
// A spike is told from the rest only among at least this many columns of answers.
constexpr size_t kSpikeColumns = 10;

// Must stay in rising order, since AddTimeAxis takes the first step that is wide enough.
constexpr int64_t kTimeSteps[] = {
    kMinute,   2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,
    2 * kHour, 3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,
};

std::u16string TwoDigits(int64_t value) {
    std::u16string text = DecimalText(value);
    return text.size() < 2 ? u"0" + text : text;
}

// Scales a size meant for the default text to the actual one: 80 px at 7 px digits become 160 at
// 14. The product is taken in 64 bits so it cannot overflow, and an actual size below 1 counts as
// 1.
int32_t ScaleBy(int32_t pixels, int32_t actual, int32_t standard) {
    return static_cast<int32_t>(int64_t{pixels} * std::max(actual, 1) / standard);
}

// A plot's pixels and the mapping of time and round trip onto them.
struct Plot {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int64_t From = 0, Span = 1, TopMs = 1;

    int32_t X(int64_t timeMs) const {
        // Times outside the span land on its edges. The very end maps to Right, one past the last
        // column, which AddBand and Columns pull back inside.
        const int64_t clamped = std::clamp(timeMs, From, From + Span);
        return Left + static_cast<int32_t>((clamped - From) * (Right - Left) / Span);
    }
    // 0 ms lies kZeroLift above the x-axis, TopMs on the plot's top row.
    int32_t Y(int64_t roundTripMs) const {
        // Rounds to the nearest row: with 100 rows and TopMs 200, 50 ms gives (50 * 100 * 2 + 200)
        // / 400 = 25 rows above zero. TopMs must be above 0; larger values stay on the top row.
        const int64_t value = std::clamp<int64_t>(roundTripMs, 0, TopMs);
        const int64_t zero = Bottom - 1 - kZeroLift;
        const int64_t rows = zero - Top;
        return static_cast<int32_t>(zero - (value * rows * 2 + TopMs) / (TopMs * 2));
    }
};

// Bands of one colour, a band that touches the previous one joining it.
void AddBand(std::vector<GraphRect>& bands, const Plot& plot, int32_t left, int32_t right,
             GraphColor fill, int32_t top, int32_t bottom) {
    // At least a pixel wide, and never past the plot.
    left = std::min(left, plot.Right - 1);
    right = std::min(std::max(right, left + 1), plot.Right);
    // Only the last band is compared, so bands must be added from left to right to join. Touching
    // is enough: 10 to 12 followed by 12 to 15 becomes 10 to 15. The joined band keeps the top and
    // bottom of the first.
    if (!bands.empty() && bands.back().Fill == fill && left <= bands.back().Right &&
        right >= bands.back().Left) {
        bands.back().Left = std::min(bands.back().Left, left);
        bands.back().Right = std::max(bands.back().Right, right);
        return;
    }
    bands.push_back({left, top, right, bottom, fill});
}

void AddBand(std::vector<GraphRect>& bands, const Plot& plot, int32_t left, int32_t right,
             GraphColor fill) {
    AddBand(bands, plot, left, right, fill, plot.Top, plot.Bottom);
}

// A run of connected points; a lone one shows as a dot.
class RunBuilder {
public:
    explicit RunBuilder(std::vector<GraphLine>& lines) : lines_(lines) {}

    void Add(GraphPoint point) { points_.push_back(point); }

    void End() {
        if (points_.size() == 1) {
            points_.push_back({points_.front().X + 1, points_.front().Y});
        }
        if (!points_.empty()) {
            lines_.push_back({std::move(points_), kSeriesColor});
        }
        // A moved-from vector has no specified content; clearing it makes it ready for the next
        // run.
        points_.clear();
    }

private:
    std::vector<GraphLine>& lines_;
    std::vector<GraphPoint> points_;
};

// The local offset along the buckets: where it changed, and the present one after the last
// poll.
class Offsets {
public:
    // Walks the buckets in time order and notes an offset only where it differs from the one
    // before, at that bucket's first poll. A change is therefore placed to within one bucket.
    Offsets(const GraphColumns& columns, int32_t nowOffset) : now_(nowOffset) {
        for (const GraphBucket& bucket : columns.Buckets()) {
            if (bucket.Polls > 0 &&
                (changes_.empty() || changes_.back().second != bucket.Last.OffsetMinutes)) {
                changes_.emplace_back(bucket.FirstMs, bucket.Last.OffsetMinutes);
            }
            if (bucket.Polls > 0) {
                last_ = bucket.Last.TimeMs;
            }
        }
        if (changes_.empty() && columns.Before()) {
            changes_.emplace_back(columns.Before()->Last.TimeMs,
                                  columns.Before()->Last.OffsetMinutes);
            last_ = columns.Before()->Last.TimeMs;
        }
    }

    // Finds the last change not later than `timeMs`. With 60 from time 100 and 120 from time 500,
    // time 300 gives 60. Time 50 gives 60 too, as the first known offset is taken to reach back.
    // After the last poll the present offset holds.
    int32_t At(int64_t timeMs) const {
        if (changes_.empty() || timeMs > last_) {
            return now_;
        }
        const auto after =
            std::upper_bound(changes_.begin(), changes_.end(), timeMs,
                             [](int64_t time, const std::pair<int64_t, int32_t>& change) {
                                 return time < change.first;
                             });
        return after == changes_.begin() ? after->second : std::prev(after)->second;
    }

    std::set<int32_t> All() const {
        std::set<int32_t> all{now_};
        for (const auto& change : changes_) {
            all.insert(change.second);
        }
        return all;
    }

private:
    std::vector<std::pair<int64_t, int32_t>> changes_;
    int64_t last_ = 0;
    int32_t now_;
};

// Counts local days from the zero of the time scale, rounding down: -1 ms lies on day -1, where
// plain division would give day 0.
int64_t LocalDay(int64_t utcMs, int32_t offsetMinutes) {
    const int64_t local = utcMs + int64_t{offsetMinutes} * kMinute;
    return local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
}

std::u16string DateLabel(int64_t utcMs, int32_t offsetMinutes) {
    int64_t year = 0;
    int32_t month = 0, day = 0;
    CivilFromDays(LocalDay(utcMs, offsetMinutes), year, month, day);
    return TwoDigits(day) + u"." + TwoDigits(month);
}

std::u16string ClockLabel(int64_t utcMs, int32_t offsetMinutes, bool seconds) {
    const int64_t local = utcMs + int64_t{offsetMinutes} * kMinute;
    // LocalDay rounds down, so what remains is 0 to 86399999 even for negative times. For 23:00 on
    // day 0 at offset 120, local time is 25 hours; day 1 takes off 24 and the label reads 01:00.
    const int64_t ofDay = local - LocalDay(utcMs, offsetMinutes) * kDay;
    std::u16string text = TwoDigits(ofDay / kHour) + u":" + TwoDigits(ofDay / kMinute % 60);
    if (seconds) {
        text += u":" + TwoDigits(ofDay / kSecond % 60);
    }
    return text;
}

// A moment as the read-out and the outage list give it: with its date when the span
// crosses midnight.
std::u16string MomentText(int64_t utcMs, int32_t offsetMinutes, bool withDate) {
    return (withDate ? DateLabel(utcMs, offsetMinutes) + u" " : u"") +
           ClockLabel(utcMs, offsetMinutes, true);
}

struct Layout {
    Plot Frame;
    int32_t TextHeight = 16;
    int32_t CharWidth = 7;
    int32_t TimeRow = 0, DateRow = 0, LegendRow = 0, AvailabilityRow = 0, OutageRow = 0;
    bool CrossesMidnight = false;
};

void AddTimeAxis(GraphScene& scene, const Layout& layout, const Offsets& offsets,
                 const GraphView& view) {
    const Plot& plot = layout.Frame;
    const int32_t width = plot.Right - plot.Left;
    const int32_t spacing = ScaleBy(kTimeTickSpacing, layout.CharWidth, 7);
    const int32_t half = ScaleBy(kTimeLabelHalf, layout.CharWidth, 7);
    int64_t step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (const int64_t candidate : kTimeSteps) {
        // Compares step * width / Span with the spacing, without dividing. An hour over 800 px at
        // 80 px spacing needs at least 6 minutes, so 10 minutes is taken. If nothing fits, the
        // longest step stays.
        if (candidate * width >= int64_t{spacing} * plot.Span) {
            step = candidate;
            break;
        }
    }
    // A tick is where the local clock shows a whole step. Each offset seen in the span is
    // tried, and a tick counts where that offset was in force, so a change of the offset
    // moves the labels and never the samples.
    std::set<int64_t> ticks;
    const int64_t to = plot.From + plot.Span;
    for (const int32_t offset : offsets.All()) {
        const int64_t shift = int64_t{offset} * kMinute;
        const int64_t firstLocal = plot.From + shift;
        // Rounds the start up to a whole step of local time, 10:07 to 10:10 for ten minutes. Below
        // zero the division already rounds up, so nothing is added.
        int64_t local =
            firstLocal >= 0 ? (firstLocal + step - 1) / step * step : firstLocal / step * step;
        for (; local - shift <= to; local += step) {
            const int64_t utc = local - shift;
            if (offsets.At(utc) == offset) {
                ticks.insert(utc);
            }
        }
    }
    int32_t lastX = -spacing;
    // Equals no real day, so the first label counts as a change of day.
    int64_t lastDay = INT64_MIN;
    for (const int64_t tick : ticks) {
        const int32_t x = plot.X(tick);
        // Ticks can crowd where the offset changes. One nearer than half the spacing to the last
        // one drawn, or whose label would run off the picture, loses both grid line and label.
        if (x - lastX < spacing / 2 || x - half < 0 || x + half > view.Width) {
            continue;
        }
        lastX = x;
        const int32_t offset = offsets.At(tick);
        scene.Lines.push_back({{{x, plot.Top}, {x, plot.Bottom - 1}}, kGridColor});
        if (step >= kDay) {
            scene.Labels.push_back(
                {DateLabel(tick, offset), x, layout.TimeRow, GraphAlign::Center, kTextColor});
            continue;
        }
        scene.Labels.push_back(
            {ClockLabel(tick, offset, false), x, layout.TimeRow, GraphAlign::Center, kTextColor});
        // Under the first label and wherever the day changes, its date.
        const int64_t day = LocalDay(tick, offset);
        if (layout.CrossesMidnight && day != lastDay) {
            scene.Labels.push_back(
                {DateLabel(tick, offset), x, layout.DateRow, GraphAlign::Center, kTextColor});
        }
        lastDay = day;
    }
}

void AddValueAxis(GraphScene& scene, const Plot& plot, int64_t step, int32_t textHeight,
                  int32_t charWidth) {
    // TopMs is a multiple of step, so the last label stands on the top row. The loop needs a step
    // above 0, and RoundStep gives at least 1.
    for (int64_t value = 0; value <= plot.TopMs; value += step) {
        const int32_t y = plot.Y(value);
        if (value > 0) {
            scene.Lines.push_back({{{plot.Left, y}, {plot.Right - 1, y}}, kGridColor});
        }
        scene.Labels.push_back({DecimalText(value) + u" мс", plot.Left - charWidth,
                                y - textHeight / 2, GraphAlign::Right, kTextColor});
    }
}

// What the buckets in one pixel column hold.
struct Column {
    int32_t Polls = 0;
    int32_t Answered = 0;
    int32_t MinMs = 0, MaxMs = 0, MedianMs = 0;
    bool Breaks = false;
    HistoryRow Last;
    PollState LastState = PollState::None;
};

// The weighted median of the buckets' medians: exact where a column holds one bucket.
int32_t WeightedMedian(std::vector<std::pair<int32_t, int32_t>>& values) {
    // Sorts the caller's vector of medians, each paired with its number of answers. For (10, 1),
    // (20, 3), (50, 2) the total is 6; the running sum is 1, then 4, and 4 * 2 >= 6 gives 20.
    std::sort(values.begin(), values.end());
    int64_t total = 0;
    for (const auto& value : values) {
        total += value.second;
    }
    int64_t seen = 0;
    for (const auto& value : values) {
        seen += value.second;
        if (seen * 2 >= total) {
            return value.first;
        }
    }
    return values.empty() ? 0 : values.back().first;
}

std::vector<Column> Columns(const GraphColumns& columns, const Plot& plot) {
    std::vector<Column> out(static_cast<size_t>(plot.Right - plot.Left));
    std::vector<std::pair<int32_t, int32_t>> medians;
    int32_t open = -1;
    // Gives the column just left its median. That has to wait until all its buckets are in,
    // because a weighted median cannot be updated in passing as a minimum can.
    const auto finish = [&] {
        if (open >= 0 && !medians.empty()) {
            out[static_cast<size_t>(open)].MedianMs = WeightedMedian(medians);
        }
        medians.clear();
    };
    const std::deque<GraphBucket>& buckets = columns.Buckets();
    for (size_t i = 0; i < buckets.size(); ++i) {
        const GraphBucket& bucket = buckets[i];
        // A bucket belongs to the column of its first poll; if that poll lies outside the span,
        // the whole bucket is left out.
        if (bucket.Polls == 0 || bucket.FirstMs < plot.From ||
            bucket.FirstMs > plot.From + plot.Span) {
            continue;
        }
        const int32_t x =
            std::min(plot.X(bucket.FirstMs) - plot.Left, static_cast<int32_t>(out.size()) - 1);
        // Buckets come oldest first, so those of one column follow each other and a new x means
        // the previous column is complete.
        if (x != open) {
            finish();
            open = x;
        }
        Column& column = out[static_cast<size_t>(x)];
        if (bucket.Answered > 0) {
            // Answered still holds the old count here: at 0 the bucket's range replaces the
            // column's initial zeros, which would otherwise win every minimum.
            column.MinMs =
                column.Answered == 0 ? bucket.MinMs : std::min(column.MinMs, bucket.MinMs);
            column.MaxMs =
                column.Answered == 0 ? bucket.MaxMs : std::max(column.MaxMs, bucket.MaxMs);
            column.Answered += bucket.Answered;
            medians.emplace_back(columns.MedianOf(i), bucket.Answered);
        }
        column.Polls += bucket.Polls;
        column.Breaks = column.Breaks || bucket.Breaks;
        if (column.LastState == PollState::None || bucket.Last.TimeMs >= column.Last.TimeMs) {
            column.Last = bucket.Last;
            column.LastState = bucket.LastState;
        }
    }
    finish();
    return out;
}

GraphColor StateColor(PollState state) {
    switch (state) {
        case PollState::Lost: return kOutageColor;
        case PollState::Degraded: return kDegradedColor;
        case PollState::Unresolved: return kUnresolvedColor;
        case PollState::Answered:
        case PollState::None: break;
    }
    return 0;
}

// The bands: each poll's state lasts until the next poll, or an interval when a gap
// follows; the last poll before the span carries its state into it.
void AddBands(GraphScene& scene, const GraphColumns& columns, const Plot& plot,
              const GraphView& view, const GraphSettings& settings) {
    std::vector<GraphRect> bands[3];  // degraded, unresolved, outage: drawn in this order
    const auto bandsOf = [&](GraphColor colour) -> std::vector<GraphRect>& {
        return colour == kDegradedColor     ? bands[0]
               : colour == kUnresolvedColor ? bands[1]
                                            : bands[2];
    };
    std::vector<const GraphBucket*> filled;
    // Goes first, so the state left before the window is followed by the first filled bucket like
    // any other.
    if (columns.Before()) {
        filled.push_back(&*columns.Before());
    }
    for (const GraphBucket& bucket : columns.Buckets()) {
        if (bucket.Polls > 0) {
            filled.push_back(&bucket);
        }
    }
    const int64_t to = plot.From + plot.Span;
    for (size_t i = 0; i < filled.size(); ++i) {
        const GraphBucket& bucket = *filled[i];
        const GraphBucket* next = i + 1 < filled.size() ? filled[i + 1] : nullptr;
        const int64_t last = bucket.Last.TimeMs;
        const bool nextClose = next != nullptr && next->FirstMs - last <= settings.GapMs;
        // Without a close next poll the state lasts one interval, but not beyond now: a poll at
        // 12:00:00 with a 30 s interval, seen at 12:00:10, lasts until 12:00:10. The inner max
        // keeps the end from falling before the poll when the clock has gone back.
        const int64_t until =
            nextClose ? next->FirstMs
                      : std::min(last + settings.IntervalMs, std::max(view.NowMs, last));
        if (until < plot.From || bucket.FirstMs > to) {
            continue;
        }
        // A bucket is banded where at least half its polls were so: a lost poll here and
        // there in a week at 1 s would otherwise paint every column red. The list of
        // outages and the availability still count each one.
        const int32_t first = plot.X(bucket.FirstMs);
        const int32_t end = plot.X(last) + 1;
        const bool degraded = bucket.Degraded * 2 >= bucket.Polls && bucket.Degraded > 0;
        const bool unresolved = bucket.Unresolved * 2 >= bucket.Polls && bucket.Unresolved > 0;
        const bool lost = bucket.Lost * 2 >= bucket.Polls && bucket.Lost > 0;
        if (degraded) {
            AddBand(bands[0], plot, first, end, kDegradedColor);
        }
        if (unresolved) {
            AddBand(bands[1], plot, first, end, kUnresolvedColor);
        }
        if (lost) {
            AddBand(bands[2], plot, first, end, kOutageColor);
        }
        // The last poll's state lasts until the next one: banded when the bucket is, or
        // when it lasts past the bucket.
        const bool banded = (bucket.LastState == PollState::Degraded && degraded) ||
                            (bucket.LastState == PollState::Unresolved && unresolved) ||
                            (bucket.LastState == PollState::Lost && lost);
        // In an hour's span a bucket is 1500 ms, so with a 30 s interval a lost poll's state
        // outlasts its bucket and is banded up to the next poll. In a long span a single lost poll
        // among many answers in a bucket stays without a band.
        if (const GraphColor colour = StateColor(bucket.LastState);
            colour != 0 && (banded || until - last > columns.BucketMs())) {
            AddBand(bandsOf(colour), plot, plot.X(last), plot.X(until), colour);
        }
    }
    for (const auto& group : bands) {
        scene.Rects.insert(scene.Rects.end(), group.begin(), group.end());
    }
}

// Share of answered polls, rounded down to a tenth so a lost poll never reads 100 %.
std::u16string PercentText(int64_t part, int64_t whole) {
    // 1999 of 2000 gives 999 tenths and reads 99,9 %. A whole of 0 gives 0,0 %.
    const int64_t tenths = whole > 0 ? part * 1000 / whole : 0;
    return DecimalText(tenths / 10) + u"," + DecimalText(tenths % 10) + u" %";
}

void AddLegend(GraphScene& scene, const Layout& layout, bool clipped) {
    const Plot& plot = layout.Frame;
    const int32_t swatch = std::max(layout.TextHeight - 6, 6);
    const int32_t gap = layout.CharWidth * 2;
    struct Item {
        GraphColor Colour;
        const char16_t* Text;
        bool Line;
    };
    std::vector<Item> items = {{kSeriesColor, u"медиана", true},
                               {kEnvelopeColor, u"мин–макс", false},
                               {kOutageColor, u"нет ответа", false},
                               {kDegradedColor, u"ухудшение", false},
                               {kUnresolvedColor, u"адрес не найден", false}};
    if (clipped) {
        items.push_back({kClipColor, u"выше шкалы", false});
    }
    int32_t x = plot.Left;
    int32_t y = layout.LegendRow;
    for (const Item& item : items) {
        const std::u16string text = item.Text;
        const int32_t width =
            swatch + layout.CharWidth / 2 + static_cast<int32_t>(text.size()) * layout.CharWidth;
        if (x + width > plot.Right && x > plot.Left) {
            break;  // no room left on the row: the rest is plain from the plot
        }
        const int32_t top = y + (layout.TextHeight - swatch) / 2;
        if (item.Line) {
            scene.Rects.push_back(
                {x, top + swatch / 2 - 1, x + swatch, top + swatch / 2 + 1, item.Colour});
        } else {
            scene.Rects.push_back({x, top, x + swatch, top + swatch, item.Colour});
        }
        scene.Labels.push_back(
            {text, x + swatch + layout.CharWidth / 2, y, GraphAlign::Left, kTextColor});
        x += width + gap;
    }
}

void AddSummary(GraphScene& scene, const GraphColumns& columns, const Layout& layout,
                const Offsets& offsets, const GraphView& view) {
    const Plot& plot = layout.Frame;
    const int64_t to = plot.From + plot.Span;
    LossSummary loss;
    int64_t polls = 0, answered = 0, sum = 0, outageStarts = 0;
    for (const GraphBucket& bucket : columns.Buckets()) {
        // Chooses the same buckets as Columns, so the figures match what is plotted.
        if (bucket.Polls == 0 || bucket.FirstMs < plot.From || bucket.FirstMs > to) {
            continue;
        }
        polls += bucket.Polls;
        outageStarts += bucket.OutageStarts;
        // Loss counts only polls that sent an echo, availability all of them. With 8 answered, 1
        // lost and 1 unresolved, the loss is 1 of 9 while the availability is 80,0 %.
        loss.Polls += bucket.Answered + bucket.Lost;
        loss.Lost += bucket.Lost;
        if (bucket.Answered > 0) {
            loss.MinMs = answered == 0 ? bucket.MinMs : std::min(loss.MinMs, bucket.MinMs);
            loss.MaxMs = answered == 0 ? bucket.MaxMs : std::max(loss.MaxMs, bucket.MaxMs);
            answered += bucket.Answered;
            sum += bucket.SumMs;
        }
    }
    if (answered > 0) {
        // Rounds a half up: 25 ms over 10 answers gives (50 + 10) / 20 = 3.
        loss.AvgMs = static_cast<int32_t>((sum * 2 + answered) / (answered * 2));
    }
    scene.Labels.push_back({LossLine(loss), plot.Left, 6, GraphAlign::Left, kTextColor});
    if (polls == 0) {
        return;
    }
    // The outages that reach into the span; one that began before it counts too.
    std::vector<GraphOutage> shown;
    for (const GraphOutage& outage : columns.Outages()) {
        // An ongoing outage reaches to now, not just to its last silent poll.
        const int64_t end = outage.Ongoing ? std::max(view.NowMs, outage.EndMs) : outage.EndMs;
        if (end >= plot.From) {
            shown.push_back({outage.StartMs, end, outage.Ongoing});
        }
    }
    // OutageStarts covers outages that began in the plotted buckets; one that began earlier and
    // reaches in is added here. The list holds at most kKeptOutages, so the count can exceed it:
    // with 5 starts and 3 kept, the line says 5 and announces the last 3.
    const int64_t count =
        outageStarts + (!shown.empty() && shown.front().StartMs < plot.From ? 1 : 0);
    std::u16string line = u"Доступность: " + PercentText(answered, polls) + u" (ответ на " +
                          DecimalText(answered) + u" из " + DecimalText(polls) + u" опросов)";
    line += u" · сбоев: " + DecimalText(count);
    if (count > static_cast<int64_t>(shown.size()) && !shown.empty()) {
        line += u", последние " + DecimalText(static_cast<int64_t>(shown.size())) + u":";
    }
    scene.Labels.push_back({line, plot.Left, layout.AvailabilityRow, GraphAlign::Left, kTextColor});
    int32_t y = layout.OutageRow;
    for (auto outage = shown.rbegin(); outage != shown.rend(); ++outage) {
        // The start's offset serves both ends, so the two clock times differ by the length shown.
        const int32_t offset = offsets.At(outage->StartMs);
        std::u16string text =
            u"Сбой " + MomentText(outage->StartMs, offset, layout.CrossesMidnight) + u" – " +
            (outage->Ongoing ? std::u16string(u"сейчас")
                             : MomentText(outage->EndMs, offset, layout.CrossesMidnight)) +
            u" (" + LengthText(outage->EndMs - outage->StartMs) + u")";
        scene.Labels.push_back({text, plot.Left, y, GraphAlign::Left, kTextColor});
        y += layout.TextHeight;
    }
}

void AddReadOut(GraphScene& scene, const std::vector<Column>& cells, const Layout& layout,
                const GraphView& view) {
    const Plot& plot = layout.Frame;
    if (view.PointerX < plot.Left || view.PointerX >= plot.Right) {
        return;
    }
    // The column under the pointer, or the nearest with polls a few pixels away.
    const int32_t at = view.PointerX - plot.Left;
    const int32_t reach = std::max(layout.CharWidth / 2, 2);
    int32_t found = -1;
    // The distance grows from 0, so the nearest column with polls wins, the left one on a tie.
    for (int32_t d = 0; d <= reach && found < 0; ++d) {
        for (const int32_t x : {at - d, at + d}) {
            if (x >= 0 && x < static_cast<int32_t>(cells.size()) &&
                cells[static_cast<size_t>(x)].Polls > 0) {
                found = x;
                break;
            }
        }
    }
    // The cursor stands at the pointer itself, even when the text comes from a neighbouring column
    // or there is none.
    scene.Lines.push_back(
        {{{view.PointerX, plot.Top}, {view.PointerX, plot.Bottom - 1}}, kCursorColor});
    if (found < 0) {
        return;
    }
    const Column& cell = cells[static_cast<size_t>(found)];
    const HistoryRow& poll = cell.Last;
    std::u16string text =
        MomentText(poll.TimeMs, poll.OffsetMinutes, layout.CrossesMidnight) + u" — ";
    if (poll.Tries == 0) {
        text += u"адрес не найден";
    } else if (poll.Answered) {
        text += DecimalText(poll.RoundTripMs) + u" мс";
    } else {
        text += u"нет ответа, ошибка " + DecimalText(poll.Status);
    }
    text += u", попыток: " + DecimalText(poll.Tries);
    if (cell.Polls > 1 && cell.Answered > 0) {
        text += u"; в столбце " + DecimalText(cell.Polls) + u" опросов, " +
                DecimalText(cell.MinMs) + u"–" + DecimalText(cell.MaxMs) + u" мс";
    }
    scene.Labels.push_back({text, plot.Right, 6, GraphAlign::Right, kTextColor});
}

}  // namespace

// Gives the smallest 1, 2 or 5 times a power of ten with which `ticks` steps cover `top`. For 230
// and 5, rough is 46; 1, 2, 5, 10 and 20 are too small, so 50 is returned. A `ticks` below 1
// counts as 1, which also keeps the division off zero.
int64_t RoundStep(int64_t top, int64_t ticks) {
    ticks = std::max<int64_t>(ticks, 1);
    const int64_t rough = std::max<int64_t>((top + ticks - 1) / ticks, 1);
    for (int64_t power = 1;; power *= 10) {
        for (const int64_t factor : {1, 2, 5}) {
            if (factor * power >= rough) {
                return factor * power;
            }
        }
    }
}

int64_t ScaleTarget(std::vector<int32_t> columnHighs) {
    if (columnHighs.empty()) {
        return 1;
    }
    std::sort(columnHighs.begin(), columnHighs.end());
    const size_t n = columnHighs.size();
    const int32_t highest = columnHighs.back();
    // Among a few polls each one counts.
    if (n < kSpikeColumns) {
        return std::max(highest, 1);
    }
    // The 99th percentile, but never the highest column alone.
    const size_t index = std::min((n * 99 + 99) / 100 - 1, n - 2);
    // With 10 columns the index is min(9, 8) = 8, the second highest; with 200 it is 197.
    const int64_t reference = columnHighs[index];
    // Nine columns at 20 ms and one at 500: 500 is over 40, so the scale aims at (60 + 1) / 2 = 30
    // and the spike is clipped. A highest of 35 would be taken in whole.
    if (highest <= 2 * reference) {
        return std::max(highest, 1);
    }
    return std::max<int64_t>((reference * 3 + 1) / 2, 1);
}

// Picks the index of the first span that holds the whole history, which needs kGraphSpans in
// rising order. No history gives 0, and one longer than every span gives the last index.
int32_t OpeningSpan(std::optional<int64_t> oldestMs, int64_t nowMs) {
    if (!oldestMs) {
        return 0;
    }
    const int64_t extent = nowMs - *oldestMs;
    for (size_t i = 0; i < std::size(kGraphSpans); ++i) {
        if (kGraphSpans[i].Ms >= extent) {
            return static_cast<int32_t>(i);
        }
    }
    return static_cast<int32_t>(std::size(kGraphSpans)) - 1;
}

// Shows the two largest units and cuts off the rest: 3725000 ms is 3725 s, so 1 hour and 2
// minutes. Under a minute only seconds appear, and a negative length counts as 0.
std::u16string LengthText(int64_t ms) {
    const int64_t seconds = std::max<int64_t>(ms, 0) / kSecond;
    if (seconds < 60) {
        return DecimalText(seconds) + u" с";
    }
    if (seconds < 3600) {
        return DecimalText(seconds / 60) + u" мин " + DecimalText(seconds % 60) + u" с";
    }
    if (seconds < 86400) {
        return DecimalText(seconds / 3600) + u" ч " + DecimalText(seconds / 60 % 60) + u" мин";
    }
    return DecimalText(seconds / 86400) + u" д " + DecimalText(seconds / 3600 % 24) + u" ч";
}

// Rounds to the nearest quarter hour, so two clock readings slightly apart still give a whole
// offset: (7199990 + 450000) / 900000 is 8 quarters, or 120 minutes. Negative differences are
// mirrored so they round the same way.
int32_t LocalOffsetMinutes(int64_t localAsUtcMs, int64_t utcMs) {
    constexpr int64_t kQuarter = 15 * kMinute;
    const int64_t difference = localAsUtcMs - utcMs;
    const int64_t quarters = difference >= 0 ? (difference + kQuarter / 2) / kQuarter
                                             : -((-difference + kQuarter / 2) / kQuarter);
    return static_cast<int32_t>(quarters * 15);
}

GraphScene BuildGraphScene(std::span<const HistoryRow> samples, const GraphView& view,
                           const GraphSettings& settings) {
    GraphColumns columns(view.SpanMs, view.NowMs - view.SpanMs, settings);
    for (const HistoryRow& sample : samples) {
        columns.Add(sample);
    }
    return BuildGraphScene(columns, view, settings);
}

GraphScene BuildGraphScene(std::span<const HistoryRow> samples, std::span<const uint8_t> degraded,
                           const GraphView& view, const GraphSettings& settings) {
    GraphColumns columns(view.SpanMs, view.NowMs - view.SpanMs, settings);
    for (size_t i = 0; i < samples.size(); ++i) {
        // A poll without an entry in `degraded` counts as not degraded, so that list may be
        // shorter than the samples.
        columns.Add(samples[i], i < degraded.size() && degraded[i] != 0);
    }
    return BuildGraphScene(columns, view, settings);
}

GraphScene BuildGraphScene(const GraphColumns& columns, const GraphView& view,
                           const GraphSettings& settings) {
    GraphScene scene;
    scene.Background = kGraphBackground;
    Layout layout;
    // The lower limits keep row heights and scaled distances above zero even when the view gives
    // no text size.
    layout.TextHeight = std::max(view.TextHeight, 8);
    layout.CharWidth = std::max(view.CharWidth, 4);
    const int32_t th = layout.TextHeight;
    Plot& plot = layout.Frame;
    plot.Left = ScaleBy(kPlotLeft - 1, layout.CharWidth, 7) + 1;
    plot.Top = th + 14;
    plot.Right = view.Width - kPlotRight;
    // Leaves seven text rows below the plot: times, dates, legend, availability and the three
    // outages of kKeptOutages. Keeping more outages needs more rows here.
    plot.Bottom = view.Height - (7 * th + 18);
    // The scene then holds only its background. Past this check the plot is at least 16 px each
    // way and the span is positive, which the division in Plot::X and the array in Columns rely
    // on.
    if (plot.Right - plot.Left < 16 || plot.Bottom - plot.Top < 16 || view.SpanMs <= 0) {
        return scene;  // no room for a plot
    }
    plot.Span = view.SpanMs;
    plot.From = view.NowMs - view.SpanMs;
    layout.TimeRow = plot.Bottom + 4;
    layout.DateRow = layout.TimeRow + th;
    layout.LegendRow = layout.DateRow + th + 6;
    layout.AvailabilityRow = layout.LegendRow + th + 4;
    layout.OutageRow = layout.AvailabilityRow + th;
    const Offsets offsets(columns, view.NowOffsetMinutes);
    layout.CrossesMidnight =
        LocalDay(plot.From, offsets.At(plot.From)) != LocalDay(view.NowMs, view.NowOffsetMinutes);

    // Uses only the horizontal mapping, since TopMs is not known until the columns' highs are.
    const std::vector<Column> cells = Columns(columns, plot);
    std::vector<int32_t> highs;
    bool any = false;
    for (const Column& cell : cells) {
        any = any || cell.Polls > 0;
        if (cell.Answered > 0) {
            highs.push_back(cell.MaxMs);
        }
    }
    const int64_t target = ScaleTarget(highs);
    const int64_t rows = plot.Bottom - plot.Top;
    const int64_t step = RoundStep(target, rows / ScaleBy(kValueTickSpacing, th, 16));
    // Rounds the target up to a whole step, 230 with step 50 to 250, so the top row carries a
    // label.
    plot.TopMs = std::max<int64_t>(step, (target + step - 1) / step * step);

    scene.Rects.push_back({plot.Left, plot.Top, plot.Right, plot.Bottom, kPlotBackground});
    AddValueAxis(scene, plot, step, th, layout.CharWidth);
    AddTimeAxis(scene, layout, offsets, view);
    AddBands(scene, columns, plot, view, settings);

    // Where a column holds several answers, their range behind the line of the medians;
    // what lies above the scale is marked at the top.
    RunBuilder run(scene.Lines);
    std::vector<GraphRect> marks;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Column& cell = cells[i];
        const int32_t x = plot.Left + static_cast<int32_t>(i);
        // Ends the line before this column's own point, so a column with both a break and answers
        // starts a new run.
        if (cell.Breaks) {
            run.End();
        }
        if (cell.Answered > 0) {
            if (cell.MaxMs > cell.MinMs) {
                scene.Rects.push_back(
                    {x, plot.Y(cell.MaxMs), x + 1, plot.Y(cell.MinMs) + 1, kEnvelopeColor});
            }
            // Y holds such a value on the top row, where it would pass for TopMs. The mark reaches
            // one pixel to either side, so those of neighbouring columns join into one.
            if (cell.MaxMs > plot.TopMs) {
                AddBand(marks, plot, x - 1, x + 2, kClipColor, plot.Top, plot.Top + 3);
            }
            run.Add({x, plot.Y(cell.MedianMs)});
        }
        // A column that ends in silence cuts the line after its point too, so the next answer is
        // not joined to it across the outage.
        if (cell.LastState == PollState::Lost || cell.LastState == PollState::Unresolved) {
            run.End();
        }
    }
    run.End();
    // The axes over the bands, the marks over the axes.
    scene.Lines.push_back(
        {{{plot.Left, plot.Top}, {plot.Left, plot.Bottom - 1}, {plot.Right - 1, plot.Bottom - 1}},
         kAxisColor});
    scene.Rects.insert(scene.Rects.end(), marks.begin(), marks.end());

    AddSummary(scene, columns, layout, offsets, view);
    AddLegend(scene, layout, !marks.empty());
    AddReadOut(scene, cells, layout, view);
    if (view.Reading || !any) {
        scene.Labels.push_back({view.Reading ? kGraphReading : kNoGraphData,
                                (plot.Left + plot.Right) / 2, (plot.Top + plot.Bottom - th) / 2,
                                GraphAlign::Center, kTextColor});
    }
    // Under the plot's middle, where "no data" stands when nothing could be read at all.
    int32_t y = (plot.Top + plot.Bottom - th) / 2 + th;
    // One label for each line of the text. After the last line break find gives npos, which min
    // turns into the text's end; begin then passes it and the loop stops. A trailing line break
    // adds no empty label.
    for (size_t begin = 0; begin < view.Unreadable.size();) {
        const size_t end = std::min(view.Unreadable.find(u'\n', begin), view.Unreadable.size());
        scene.Labels.push_back({kHistoryUnreadable + view.Unreadable.substr(begin, end - begin),
                                (plot.Left + plot.Right) / 2, y, GraphAlign::Center, kTextColor});
        y += th;
        begin = end + 1;
    }
    return scene;
}

}  // namespace tw
