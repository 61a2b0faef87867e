#pragma once
// The history graph: the scene drawn from the samples of a span, and the window's owner that
// reads the history once when the window opens and keeps it current as polls finish.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/BackgroundWork.h"
#include "platform/GraphWindow.h"
#include "tray/GraphColumns.h"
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

inline constexpr GraphColor kGraphBackground = 0xFFFFFF;
inline constexpr GraphColor kPlotBackground = 0xF6F6F6;
inline constexpr GraphColor kGridColor = 0xDDDDDD;
inline constexpr GraphColor kAxisColor = 0x808080;
inline constexpr GraphColor kSeriesColor = 0x1F5FAF;
inline constexpr GraphColor kEnvelopeColor = 0xA9C4E8;
inline constexpr GraphColor kOutageColor = 0xF08C8C;
inline constexpr GraphColor kDegradedColor = 0xFFC864;
inline constexpr GraphColor kUnresolvedColor = 0xC3B4DC;
inline constexpr GraphColor kClipColor = 0xA01010;
inline constexpr GraphColor kCursorColor = 0x505050;
inline constexpr GraphColor kTextColor = 0x202020;

// Room around the plot at the default text, in pixels: a label column at the left, a line
// of totals above, below the time labels with their dates, the legend, the availability
// and the last outages.
inline constexpr int32_t kPlotLeft = 64;
inline constexpr int32_t kPlotRight = 16;
inline constexpr int32_t kPlotTop = 30;
inline constexpr int32_t kPlotBottom = 4 + 2 * 16 + 6 + 16 + 4 + 16 + 3 * 16 + 4;
inline constexpr int32_t kTextHeight = 16;
// A round trip of 0 ms is drawn this many pixels above the x-axis, so it stays in sight.
inline constexpr int32_t kZeroLift = 5;

inline constexpr char16_t kNoGraphData[] = u"Нет данных за выбранный период";
inline constexpr char16_t kGraphReading[] = u"Читается история…";

struct GraphView {
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t SpanMs = 0;
    int64_t NowMs = 0;
    // The local offset now, for labels after the last sample.
    int32_t NowOffsetMinutes = 0;
    // The layer's text: every column of text and the room around the plot follow it.
    int32_t TextHeight = 16;
    int32_t CharWidth = 7;
    // The pointer over the canvas, X < 0 when it is elsewhere.
    int32_t PointerX = -1;
    // The history is still being read.
    bool Reading = false;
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
// sample, as GraphQuality gives).
GraphScene BuildGraphScene(std::span<const HistorySample> samples,
                           std::span<const uint8_t> degraded, const GraphView& view,
                           const GraphSettings& settings);
// The scene of polls aggregated already, as the window's owner keeps them.
GraphScene BuildGraphScene(const GraphColumns& columns, const GraphView& view,
                           const GraphSettings& settings);

// The step of a scale with about `ticks` steps up to `top`: 1, 2 or 5 times a power of ten.
int64_t RoundStep(int64_t top, int64_t ticks);

// The round trip the value scale reaches for the highest round trips of the plot's columns.
// It follows the 99th percentile of them, never the single highest alone; when the highest
// is more than twice that, the scale reaches one and a half times it and what lies above is
// drawn clipped, marked at the plot's top. So one spike never flattens the rest. Among fewer
// than ten columns of answers each one counts and the scale reaches the highest.
int64_t ScaleTarget(std::vector<int32_t> columnHighs);

// The span a window opens on: the shortest that holds the history from `oldestMs` to
// `nowMs`, the shortest of all without any history, the longest when none holds it.
int32_t OpeningSpan(std::optional<int64_t> oldestMs, int64_t nowMs);

// "2 мин 37 с": a length of time as the outage list gives it.
std::u16string LengthText(int64_t ms);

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
    // With `reader`, the history is read on its worker; without one, at once.
    HistoryGraph(std::u16string path, HistoryOpener open, GraphSettings settings,
                 std::function<GraphNow()> now, std::u16string title,
                 std::shared_ptr<IBackgroundWork> reader = nullptr);
    ~HistoryGraph();

    // Opens the window, reading the history, or brings it to the front.
    void Open(IGraphWindow& window);
    // Whether a finished poll is wanted now: only while the window is open, so the caller
    // reads the clock for a sample only then.
    bool TakesPolls() const;
    // A finished poll: kept while the window is open, and the window painted again.
    void PollFinished(const HistorySample& sample);
    // Closes the window when it is open.
    void Close();

    GraphScene Scene(const GraphCanvas& canvas);
    // The span shown, and whether the user chose it.
    int32_t Chosen() const { return chosen_; }
    bool Reading() const { return reading_; }
    // The polls aggregated for the span shown; nothing while closed.
    const GraphColumns* Columns() const { return columns_.get(); }

private:
    struct Read;
    void Load(int32_t index);
    void Loaded(std::unique_ptr<GraphColumns> columns);
    void ChooseSpan(int32_t index);
    void Forget();

    std::u16string path_;
    HistoryOpener open_;
    GraphSettings settings_;
    std::function<GraphNow()> now_;
    std::u16string title_;
    std::shared_ptr<IBackgroundWork> reader_;
    IGraphWindow* window_ = nullptr;
    int32_t chosen_ = 0;
    // Kept while the program runs once the user picks a span.
    bool userChose_ = false;
    std::unique_ptr<GraphColumns> columns_;
    bool reading_ = false;
    // Polls finished while a read runs, added when it ends.
    std::vector<HistorySample> pending_;
    // Tells a read's continuation whether it is still wanted.
    std::shared_ptr<std::atomic<uint64_t>> generation_;
    int32_t pointerX_ = -1;
};

}  // namespace tw
