#include "tray/HistoryGraph.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "platform/Utf.h"

namespace tw {

namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
// Time labels are at least this far apart, and the value scale's steps at least this high.
constexpr int32_t kTimeTickSpacing = 80;
constexpr int32_t kValueTickSpacing = 36;
// Half the room a time label takes.
constexpr int32_t kTimeLabelHalf = 22;
// Polls a reading of the history keeps from before the span, for the quality windows.
constexpr size_t kWarmUpSamples = kLossWindow;

constexpr int64_t kTimeSteps[] = {
    kMinute,   2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,
    2 * kHour, 3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,
};

std::u16string TwoDigits(int64_t value) {
    std::u16string text = DecimalText(value);
    return text.size() < 2 ? u"0" + text : text;
}

// A plot's pixels and the mapping of time and round trip onto them.
struct Plot {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int64_t From = 0, Span = 1, TopMs = 1;

    int32_t X(int64_t timeMs) const {
        const int64_t clamped = std::clamp(timeMs, From, From + Span);
        return Left + static_cast<int32_t>((clamped - From) * (Right - Left) / Span);
    }
    int32_t Y(int32_t roundTripMs) const {
        const int64_t value = std::clamp<int64_t>(roundTripMs, 0, TopMs);
        const int64_t rows = Bottom - 1 - Top;
        return Bottom - 1 - static_cast<int32_t>((value * rows * 2 + TopMs) / (TopMs * 2));
    }
};

// Bands of one colour, a band that touches the previous one joining it.
void AddBand(std::vector<GraphRect>& bands, const Plot& plot, int32_t left, int32_t right,
             GraphColor fill) {
    // At least a pixel wide, and never past the plot.
    left = std::min(left, plot.Right - 1);
    right = std::min(std::max(right, left + 1), plot.Right);
    if (!bands.empty() && bands.back().Fill == fill && left <= bands.back().Right) {
        bands.back().Right = std::max(bands.back().Right, right);
        return;
    }
    bands.push_back({left, plot.Top, right, plot.Bottom, fill});
}

// A run of connected points; where several fall in one column only the first, the lowest,
// the highest and the last are kept, in their order, so a week fits the window's width.
class RunBuilder {
public:
    explicit RunBuilder(std::vector<GraphLine>& lines) : lines_(lines) {}

    void Add(GraphPoint point) {
        if (!column_.empty() && column_.front().X != point.X) {
            FlushColumn();
        }
        column_.push_back(point);
    }

    void End() {
        FlushColumn();
        if (points_.size() == 1) {
            // A lone answer between gaps still shows, as a dot.
            points_.push_back({points_.front().X + 1, points_.front().Y});
        }
        if (!points_.empty()) {
            lines_.push_back({std::move(points_), kSeriesColor});
        }
        points_.clear();
    }

private:
    void FlushColumn() {
        if (column_.empty()) {
            return;
        }
        const auto [low, high] =
            std::minmax_element(column_.begin(), column_.end(),
                                [](const GraphPoint& a, const GraphPoint& b) { return a.Y < b.Y; });
        const auto& firstExtreme = low < high ? *low : *high;
        const auto& secondExtreme = low < high ? *high : *low;
        for (const GraphPoint& point :
             {column_.front(), firstExtreme, secondExtreme, column_.back()}) {
            if (points_.empty() || points_.back() != point) {
                points_.push_back(point);
            }
        }
        column_.clear();
    }

    std::vector<GraphLine>& lines_;
    std::vector<GraphPoint> points_;
    std::vector<GraphPoint> column_;
};

// The local offset in force at `timeMs`: that of the last sample at or before it, of the
// first one when it is earlier than all, and the present one after the last.
int32_t OffsetAt(std::span<const HistorySample> samples, int64_t timeMs, int32_t nowOffset) {
    const auto after = std::upper_bound(
        samples.begin(), samples.end(), timeMs,
        [](int64_t time, const HistorySample& sample) { return time < sample.TimeMs; });
    if (after == samples.end()) {
        return nowOffset;
    }
    if (after == samples.begin()) {
        return after->OffsetMinutes;
    }
    return std::prev(after)->OffsetMinutes;
}

std::u16string TimeLabel(int64_t utcMs, int32_t offsetMinutes, int64_t step) {
    const int64_t local = utcMs + int64_t{offsetMinutes} * kMinute;
    const int64_t days = local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
    const int64_t ofDay = local - days * kDay;
    if (step >= kDay) {
        int64_t year = 0;
        int32_t month = 0, day = 0;
        CivilFromDays(days, year, month, day);
        return TwoDigits(day) + u"." + TwoDigits(month);
    }
    return TwoDigits(ofDay / kHour) + u":" + TwoDigits(ofDay / kMinute % 60);
}

void AddTimeAxis(GraphScene& scene, const Plot& plot, std::span<const HistorySample> samples,
                 const GraphView& view) {
    const int32_t width = plot.Right - plot.Left;
    int64_t step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (const int64_t candidate : kTimeSteps) {
        if (candidate * width >= int64_t{kTimeTickSpacing} * plot.Span) {
            step = candidate;
            break;
        }
    }
    // A tick is where the local clock shows a whole step. Each offset seen in the span is
    // tried, and a tick counts where that offset was in force, so a change of the offset
    // moves the labels and never the samples.
    std::set<int32_t> offsets{view.NowOffsetMinutes};
    int32_t last = view.NowOffsetMinutes;
    for (const HistorySample& sample : samples) {
        if (sample.TimeMs >= plot.From && sample.OffsetMinutes != last) {
            last = sample.OffsetMinutes;
            offsets.insert(last);
        }
    }
    std::set<int64_t> ticks;
    const int64_t to = plot.From + plot.Span;
    for (const int32_t offset : offsets) {
        const int64_t shift = int64_t{offset} * kMinute;
        const int64_t firstLocal = plot.From + shift;
        int64_t local =
            firstLocal >= 0 ? (firstLocal + step - 1) / step * step : firstLocal / step * step;
        for (; local - shift <= to; local += step) {
            const int64_t utc = local - shift;
            if (OffsetAt(samples, utc, view.NowOffsetMinutes) == offset) {
                ticks.insert(utc);
            }
        }
    }
    int32_t lastX = -kTimeTickSpacing;
    for (const int64_t tick : ticks) {
        const int32_t x = plot.X(tick);
        if (x - lastX < kTimeTickSpacing / 2 || x - kTimeLabelHalf < 0 ||
            x + kTimeLabelHalf > view.Width) {
            continue;
        }
        lastX = x;
        scene.Lines.push_back({{{x, plot.Top}, {x, plot.Bottom - 1}}, kGridColor});
        scene.Labels.push_back(
            {TimeLabel(tick, OffsetAt(samples, tick, view.NowOffsetMinutes), step), x,
             plot.Bottom + 4, GraphAlign::Center, kTextColor});
    }
}

void AddValueAxis(GraphScene& scene, const Plot& plot, int64_t step) {
    for (int64_t value = 0; value <= plot.TopMs; value += step) {
        const int32_t y = plot.Y(static_cast<int32_t>(value));
        if (value > 0) {
            scene.Lines.push_back({{{plot.Left, y}, {plot.Right - 1, y}}, kGridColor});
        }
        scene.Labels.push_back({DecimalText(value) + u" мс", plot.Left - 6, y - kTextHeight / 2,
                                GraphAlign::Right, kTextColor});
    }
}

}  // namespace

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

int32_t LocalOffsetMinutes(int64_t localAsUtcMs, int64_t utcMs) {
    constexpr int64_t kQuarter = 15 * kMinute;
    const int64_t difference = localAsUtcMs - utcMs;
    const int64_t quarters = difference >= 0 ? (difference + kQuarter / 2) / kQuarter
                                             : -((-difference + kQuarter / 2) / kQuarter);
    return static_cast<int32_t>(quarters * 15);
}

GraphQuality::GraphQuality(const GraphSettings& settings)
    : settings_(settings), quality_(settings.Thresholds) {}

void GraphQuality::Replay(std::span<const HistorySample> samples) {
    quality_ = LinkQuality(settings_.Thresholds);
    degraded_.clear();
    degraded_.reserve(samples.size());
    for (const HistorySample& sample : samples) {
        Append(sample);
    }
}

void GraphQuality::Append(const HistorySample& sample) {
    // Before the first poll the windows are fresh already.
    if (sample.TimeMs - lastMs_ > settings_.GapMs) {
        quality_ = LinkQuality(settings_.Thresholds);
    }
    lastMs_ = sample.TimeMs;
    if (sample.Tries > 0) {
        quality_.Record({sample.Answered, sample.RoundTripMs});
    }
    degraded_.push_back(quality_.Degraded() ? 1 : 0);
}

void GraphQuality::DropFirst(size_t count) {
    degraded_.erase(degraded_.begin(), degraded_.begin() + static_cast<std::ptrdiff_t>(
                                                               std::min(count, degraded_.size())));
}

GraphScene BuildGraphScene(std::span<const HistorySample> samples, const GraphView& view,
                           const GraphSettings& settings) {
    GraphQuality quality(settings);
    quality.Replay(samples);
    return BuildGraphScene(samples, quality.Degraded(), view, settings);
}

GraphScene BuildGraphScene(std::span<const HistorySample> samples,
                           std::span<const uint8_t> degraded, const GraphView& view,
                           const GraphSettings& settings) {
    GraphScene scene;
    scene.Background = kGraphBackground;
    Plot plot;
    plot.Left = kPlotLeft;
    plot.Top = kPlotTop;
    plot.Right = view.Width - kPlotRight;
    plot.Bottom = view.Height - kPlotBottom;
    if (plot.Right - plot.Left < 16 || plot.Bottom - plot.Top < 16 || view.SpanMs <= 0) {
        return scene;  // no room for a plot
    }
    plot.Span = view.SpanMs;
    plot.From = view.NowMs - view.SpanMs;

    const auto first = std::lower_bound(
        samples.begin(), samples.end(), plot.From,
        [](const HistorySample& sample, int64_t time) { return sample.TimeMs < time; });
    const std::span<const HistorySample> shown(first, samples.end());

    std::vector<PollSample> counted;
    counted.reserve(shown.size());
    int32_t highest = 0;
    for (const HistorySample& sample : shown) {
        // A poll that sent no echo (the address did not resolve) is no sample.
        if (sample.Tries > 0) {
            counted.push_back({sample.Answered, sample.RoundTripMs});
        }
        if (sample.Answered) {
            highest = std::max(highest, sample.RoundTripMs);
        }
    }
    const int64_t rows = plot.Bottom - plot.Top;
    const int64_t step = RoundStep(std::max(highest, 1), rows / kValueTickSpacing);
    plot.TopMs = std::max<int64_t>(step, (highest + step - 1) / step * step);

    scene.Rects.push_back({plot.Left, plot.Top, plot.Right, plot.Bottom, kPlotBackground});
    AddValueAxis(scene, plot, step);
    AddTimeAxis(scene, plot, samples, view);

    // Bands and the series in one walk, from the last poll before the span, whose state
    // lasts into it.
    std::vector<GraphRect> degradedBands;
    std::vector<GraphRect> outageBands;
    const bool rated = settings.Thresholds.SlowMs > 0 || settings.Thresholds.LossPercent > 0;
    RunBuilder run(scene.Lines);
    const auto firstShown = static_cast<size_t>(first - samples.begin());
    for (size_t i = firstShown > 0 ? firstShown - 1 : 0; i < samples.size(); ++i) {
        const HistorySample& sample = samples[i];
        if (i > 0 && sample.TimeMs - samples[i - 1].TimeMs > settings.GapMs) {
            run.End();
        }
        // Each poll's state lasts until the next poll, or an interval when a gap follows.
        const bool nextClose =
            i + 1 < samples.size() && samples[i + 1].TimeMs - sample.TimeMs <= settings.GapMs;
        const int64_t until = nextClose ? samples[i + 1].TimeMs
                                        : std::min(sample.TimeMs + settings.IntervalMs,
                                                   std::max(view.NowMs, sample.TimeMs));
        if (until < plot.From || sample.TimeMs > plot.From + plot.Span) {
            continue;
        }
        if (sample.Tries == 0) {
            run.End();  // not resolved: nothing is known of the host
            continue;
        }
        if (!sample.Answered) {
            run.End();
            AddBand(outageBands, plot, plot.X(sample.TimeMs), plot.X(until), kOutageColor);
            continue;
        }
        if (rated && i < degraded.size() && degraded[i] != 0) {
            AddBand(degradedBands, plot, plot.X(sample.TimeMs), plot.X(until), kDegradedColor);
        }
        if (sample.TimeMs >= plot.From) {
            run.Add({plot.X(sample.TimeMs), plot.Y(sample.RoundTripMs)});
        }
    }
    run.End();
    scene.Rects.insert(scene.Rects.end(), degradedBands.begin(), degradedBands.end());
    scene.Rects.insert(scene.Rects.end(), outageBands.begin(), outageBands.end());
    // The axes over the bands.
    scene.Lines.push_back(
        {{{plot.Left, plot.Top}, {plot.Left, plot.Bottom - 1}, {plot.Right - 1, plot.Bottom - 1}},
         kAxisColor});

    scene.Labels.push_back(
        {LossLine(Summarize(counted)), plot.Left, 6, GraphAlign::Left, kTextColor});
    if (shown.empty()) {
        scene.Labels.push_back({kNoGraphData, (plot.Left + plot.Right) / 2,
                                (plot.Top + plot.Bottom - kTextHeight) / 2, GraphAlign::Center,
                                kTextColor});
    }
    return scene;
}

HistoryGraph::HistoryGraph(std::u16string path, HistoryOpener open, GraphSettings settings,
                           std::function<GraphNow()> now, std::u16string title)
    : path_(std::move(path)),
      open_(std::move(open)),
      settings_(settings),
      now_(std::move(now)),
      title_(std::move(title)),
      quality_(settings_) {}

void HistoryGraph::Open(IGraphWindow& window) {
    // An open window only comes to the front; what it shows is current already.
    if (!window.IsOpen() || window_ != &window) {
        window_ = &window;
        Load(kGraphSpans[chosen_].Ms);
    }
    std::vector<std::u16string> captions;
    for (const GraphSpan& span : kGraphSpans) {
        captions.emplace_back(span.Caption);
    }
    GraphWindowEvents events;
    events.Scene = [this](int32_t width, int32_t height) { return Scene(width, height); };
    events.SpanChosen = [this](int32_t index) { ChooseSpan(index); };
    events.Closed = [this] {
        // Read again at the next opening: the file has every poll by then.
        samples_.clear();
        samples_.shrink_to_fit();
        quality_ = GraphQuality(settings_);
        loadedMs_ = 0;
        unreadable_.clear();
    };
    window.Open(title_, captions, chosen_, std::move(events));
}

void HistoryGraph::Load(int64_t spanMs) {
    const GraphNow now = now_();
    unreadable_.clear();
    samples_ =
        ReadHistory(path_, open_, {now.UtcMs - spanMs, now.UtcMs, kWarmUpSamples}, &unreadable_);
    quality_.Replay(samples_);
    loadedMs_ = spanMs;
}

void HistoryGraph::ChooseSpan(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(std::size(kGraphSpans))) {
        return;
    }
    chosen_ = index;
    if (kGraphSpans[index].Ms > loadedMs_) {
        Load(kGraphSpans[index].Ms);
    }
    if (window_) {
        window_->Invalidate();
    }
}

bool HistoryGraph::TakesPolls() const {
    return window_ != nullptr && window_->IsOpen() && loadedMs_ != 0;
}

void HistoryGraph::PollFinished(const HistorySample& sample) {
    if (!TakesPolls()) {
        return;
    }
    if (!samples_.empty() && sample.TimeMs < samples_.back().TimeMs) {
        // The clock went back: the axis stays in time order.
        samples_.insert(std::upper_bound(samples_.begin(), samples_.end(), sample,
                                         [](const HistorySample& a, const HistorySample& b) {
                                             return a.TimeMs < b.TimeMs;
                                         }),
                        sample);
        quality_.Replay(samples_);
    } else {
        samples_.push_back(sample);
        quality_.Append(sample);
    }
    // What has left the loaded span, beyond the warm-up, goes now and then.
    const int64_t from = sample.TimeMs - loadedMs_;
    const auto first =
        std::lower_bound(samples_.begin(), samples_.end(), from,
                         [](const HistorySample& s, int64_t time) { return s.TimeMs < time; });
    const auto older = static_cast<size_t>(first - samples_.begin());
    if (older > 2 * kWarmUpSamples) {
        samples_.erase(samples_.begin(),
                       samples_.begin() + static_cast<std::ptrdiff_t>(older - kWarmUpSamples));
        quality_.DropFirst(older - kWarmUpSamples);
    }
    window_->Invalidate();
}

void HistoryGraph::Close() {
    if (window_ && window_->IsOpen()) {
        window_->Close();
    }
    samples_.clear();
    quality_ = GraphQuality(settings_);
    loadedMs_ = 0;
}

GraphScene HistoryGraph::Scene(int32_t width, int32_t height) {
    const GraphNow now = now_();
    GraphScene scene = BuildGraphScene(
        samples_, quality_.Degraded(),
        {width, height, kGraphSpans[chosen_].Ms, now.UtcMs, now.OffsetMinutes}, settings_);
    // Under the plot's middle, where "no data" stands when nothing could be read at all.
    int32_t y = (kPlotTop + height - kPlotBottom - kTextHeight) / 2 + kTextHeight;
    size_t begin = 0;
    while (begin < unreadable_.size()) {
        const size_t end = unreadable_.find(u'\n', begin);
        scene.Labels.push_back({kHistoryUnreadable + unreadable_.substr(begin, end - begin),
                                (kPlotLeft + width - kPlotRight) / 2, y, GraphAlign::Center,
                                kTextColor});
        y += kTextHeight;
        begin = end + 1;
    }
    return scene;
}

}  // namespace tw
