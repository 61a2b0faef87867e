#pragma once
// The history graph's window. The core works out everything drawn (scales, gaps, bands,
// labels) as a scene in pixels of the window's client area; a layer only opens the window,
// paints the scene it is given and reports what the user does. Both layers follow the rules
// written here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

// Colours as 0xRRGGBB.
using GraphColor = uint32_t;

struct GraphPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const GraphPoint&) const = default;
};

// A filled rectangle, left/top inclusive, right/bottom exclusive: bands of outages and of
// degraded spans, the plot's background.
struct GraphRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    GraphColor Fill = 0;
    bool operator==(const GraphRect&) const = default;
};

// A run of connected points, drawn one pixel wide; a gap in the series starts a new line.
struct GraphLine {
    std::vector<GraphPoint> Points;
    GraphColor Color = 0;
    bool operator==(const GraphLine&) const = default;
};

enum class GraphAlign : uint8_t { Left, Center, Right };

// One line of text; Y is the top of its line box.
struct GraphLabel {
    std::u16string Text;
    int32_t X = 0;
    int32_t Y = 0;
    GraphAlign Align = GraphAlign::Left;
    GraphColor Color = 0;
    bool operator==(const GraphLabel&) const = default;
};

// Painted in this order: the background, Rects, Lines, Labels.
struct GraphScene {
    GraphColor Background = 0xFFFFFF;
    std::vector<GraphRect> Rects;
    std::vector<GraphLine> Lines;
    std::vector<GraphLabel> Labels;
    bool operator==(const GraphScene&) const = default;
};

// The area the scene is asked for, and the text the layer paints labels with: its line
// height and the advance of a digit, in pixels, so every column of text can follow the
// font (and with it the DPI).
struct GraphCanvas {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t TextHeight = 16;
    int32_t CharWidth = 7;
};

// What the window asks of the core. Every call comes on the UI thread.
struct GraphWindowEvents {
    // The scene for a client area of this size; asked on every paint.
    std::function<GraphScene(const GraphCanvas& canvas)> Scene;
    // The pointer moved to (x, y) of that area, or left it (-1, -1).
    std::function<void(int32_t x, int32_t y)> Pointer;
    // The user chose the span with this index of the captions given to Open.
    std::function<void(int32_t spanIndex)> SpanChosen;
    // The window closed (Escape, its close button, or Close).
    std::function<void()> Closed;
};

class IGraphWindow {
public:
    virtual ~IGraphWindow() = default;
    // Opens the window titled `title` with one choice per caption in `spans`, `chosen`
    // marked plainly (filled in the series' colour, its text bold and white, on every
    // platform) and kept marked as the user chooses; when it is open already, brings it to
    // the front and changes nothing else. The window fits the screen's work area.
    virtual void Open(const std::u16string& title, const std::vector<std::u16string>& spans,
                      int32_t chosen, GraphWindowEvents events) = 0;
    virtual bool IsOpen() const = 0;
    // Paints again soon (the next event-loop turn, not inside this call); nothing when
    // closed.
    virtual void Invalidate() = 0;
    // Closes without a Closed call; nothing when closed.
    virtual void Close() = 0;
};

}  // namespace tw
