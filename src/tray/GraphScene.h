#pragma once
// The history graph's scene: everything the window draws, in pixels, worked out from the
// polls of a span as GraphColumns aggregates them. Portable; the layers only paint it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/GraphWindow.h"
#include "tray/GraphColumns.h"
#include "tray/History.h"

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
// Before "PATH: why" of a history file that may not be read (a link, a FIFO, a folder).
inline constexpr char16_t kHistoryUnreadable[] = u"История не читается: ";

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
    // A line "PATH: why" for each file of the history that may not be read.
    std::u16string Unreadable{};
};

// The scene for `samples` (oldest first; those before the span only carry the quality
// windows into it) in `view`.
GraphScene BuildGraphScene(std::span<const HistoryRow> samples, const GraphView& view,
                           const GraphSettings& settings);
// The same with the quality of each sample judged already (`degraded`, one flag per
// sample, as GraphQuality gives).
GraphScene BuildGraphScene(std::span<const HistoryRow> samples, std::span<const uint8_t> degraded,
                           const GraphView& view, const GraphSettings& settings);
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

}  // namespace tw
