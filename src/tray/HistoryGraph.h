#pragma once
// The history graph: the scene drawn from the samples of a span, and the window's owner that
// reads the history once when the window opens and keeps it current as polls finish.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/GraphWindow.h"
#include "tray/History.h"
#include "tray/LinkQuality.h"

namespace tw {

struct GraphSpan {
    const char16_t* Caption;
    int64_t Ms;
};

inline constexpr GraphSpan kGraphSpans[] = {
    {u"10 мин", 10 * 60 * 1000LL},
    {u"1 ч", 60 * 60 * 1000LL},
    {u"24 ч", 24 * 60 * 60 * 1000LL},
    {u"7 дней", 7 * 24 * 60 * 60 * 1000LL},
};
// The span a window opens with.
inline constexpr int32_t kDefaultGraphSpan = 2;

inline constexpr GraphColor kGraphBackground = 0xFFFFFF;
inline constexpr GraphColor kPlotBackground = 0xF6F6F6;
inline constexpr GraphColor kGridColor = 0xDDDDDD;
inline constexpr GraphColor kAxisColor = 0x808080;
inline constexpr GraphColor kSeriesColor = 0x1F5FAF;
inline constexpr GraphColor kOutageColor = 0xF08C8C;
inline constexpr GraphColor kDegradedColor = 0xFFC864;
inline constexpr GraphColor kTextColor = 0x202020;

// Room around the plot for the labels, in pixels, and the height a line of text is given.
inline constexpr int32_t kPlotLeft = 64;
inline constexpr int32_t kPlotRight = 16;
inline constexpr int32_t kPlotTop = 30;
inline constexpr int32_t kPlotBottom = 26;
inline constexpr int32_t kTextHeight = 16;

inline constexpr char16_t kNoGraphData[] = u"Нет данных за выбранный период";
// Before "PATH: why" of a history file that may not be read (a link, a FIFO, a folder).
inline constexpr char16_t kHistoryUnreadable[] = u"История не читается: ";

struct GraphSettings {
    // The time from one poll's start to the next one's when nothing waits.
    int64_t IntervalMs = 30000;
    // Two polls further apart than this have a gap between them: the program was not
    // running, or the computer slept.
    int64_t GapMs = 90000;
    // The program's thresholds; without any, no span is degraded.
    QualityThresholds Thresholds;
};

struct GraphView {
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t SpanMs = 0;
    int64_t NowMs = 0;
    // The local offset now, for labels after the last sample.
    int32_t NowOffsetMinutes = 0;
};

// The link's quality as the program judged it after each of `samples` (oldest first),
// one flag each: degraded or not. The quality windows start again after a gap, as they did
// in the program that was started again. A poll that sent no echo keeps the state before it.
class GraphQuality {
public:
    explicit GraphQuality(const GraphSettings& settings);
    // Judges `samples` from the start.
    void Replay(std::span<const HistorySample> samples);
    // Judges one more poll after the last one judged.
    void Append(const HistorySample& sample);
    // Forgets the first `count` flags: their polls left the samples.
    void DropFirst(size_t count);
    const std::vector<uint8_t>& Degraded() const { return degraded_; }

private:
    GraphSettings settings_;
    LinkQuality quality_;
    std::vector<uint8_t> degraded_;
    int64_t lastMs_ = 0;  // of the last poll judged
};

// The scene for `samples` (oldest first; those before the span only carry the quality
// windows into it) in `view`.
GraphScene BuildGraphScene(std::span<const HistorySample> samples, const GraphView& view,
                           const GraphSettings& settings);
// The same with the quality of each sample judged already (`degraded`, one flag per
// sample, as GraphQuality gives): only the span's samples are walked.
GraphScene BuildGraphScene(std::span<const HistorySample> samples,
                           std::span<const uint8_t> degraded, const GraphView& view,
                           const GraphSettings& settings);

// The step of a scale with about `ticks` steps up to `top`: 1, 2 or 5 times a power of ten.
int64_t RoundStep(int64_t top, int64_t ticks);

// The local offset, in minutes, of a clock showing `localAsUtcMs` (its reading taken as if
// it were UTC) at the UTC moment `utcMs`, rounded to a quarter hour as offsets are.
int32_t LocalOffsetMinutes(int64_t localAsUtcMs, int64_t utcMs);

struct GraphNow {
    int64_t UtcMs = 0;
    int32_t OffsetMinutes = 0;
};

// Owns what the graph window shows while it is open.
class HistoryGraph {
public:
    HistoryGraph(std::u16string path, HistoryOpener open, GraphSettings settings,
                 std::function<GraphNow()> now, std::u16string title);

    // Opens the window, reading the history first, or brings it to the front.
    void Open(IGraphWindow& window);
    // Whether a finished poll is wanted now: only while the window is open, so the caller
    // reads the clock for a sample only then.
    bool TakesPolls() const;
    // A finished poll: kept while the window is open, and the window painted again.
    void PollFinished(const HistorySample& sample);
    // Closes the window when it is open.
    void Close();

    GraphScene Scene(int32_t width, int32_t height);
    int32_t Chosen() const { return chosen_; }
    const std::vector<HistorySample>& Samples() const { return samples_; }

private:
    void Load(int64_t spanMs);
    void ChooseSpan(int32_t index);

    std::u16string path_;
    HistoryOpener open_;
    GraphSettings settings_;
    std::function<GraphNow()> now_;
    std::u16string title_;
    IGraphWindow* window_ = nullptr;
    int32_t chosen_ = kDefaultGraphSpan;
    // The span the samples reach back, 0 when nothing is read.
    int64_t loadedMs_ = 0;
    std::vector<HistorySample> samples_;
    // A line "PATH: why" for each file of the history that may not be read.
    std::u16string unreadable_;
    // Judged once per poll, not at every repaint.
    GraphQuality quality_;
};

}  // namespace tw
