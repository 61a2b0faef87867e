// The history graph's window on the real system: one window however often it is opened,
// the span buttons above the plot, closing by Escape and the close button, and the
// pixels GDI paints from the scene. Needs a display (the stage runs it under Xvfb).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GraphTestScene.h"
#include "MessagePump.h"
#include "platform/ErrorRecord.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32GraphWindow.h"
#include "tray/HistoryGraph.h"

namespace tw::win32 {
namespace {

using namespace std::chrono_literals;
namespace scene = graphtest;

// Must equal the class name the window registers: GraphWindows finds windows by it, and with
// another name its list would stay empty.
constexpr wchar_t kGraphClass[] = L"TarnwellWatchGraphWindow";

// Reads up to 511 characters, and a longer text comes back cut. A window without text gives length
// 0 and so an empty string.
std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    const int length = GetWindowTextW(window, text, 512);
    return std::wstring(text, static_cast<size_t>(length));
}

// The graph windows of this process.
std::vector<HWND> GraphWindows() {
    std::vector<HWND> found;
    // EnumWindows visits top-level windows only. The lambda captures nothing, as a callback
    // pointer requires, so the result vector travels through the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            wchar_t name[128] = {};
            GetClassNameW(window, name, 128);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // The process check keeps out windows of the same class that another running program
            // may have opened.
            if (process == GetCurrentProcessId() && std::wstring(name) == kGraphClass) {
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            }
            // TRUE goes on with the enumeration; stopping at the first match would hide a second
            // window, which is what the tests look for.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The window's child windows, left to right.
std::vector<HWND> Buttons(HWND window) {
    // Child windows are walked in z-order, which need not be their order on the screen, so each is
    // paired with its left edge and sorted. Screen coordinates will do, as all children share the
    // same offset.
    std::vector<std::pair<LONG, HWND>> placed;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        placed.emplace_back(rect.left, child);
    }
    std::sort(placed.begin(), placed.end());
    std::vector<HWND> buttons;
    for (const auto& [left, child] : placed) {
        buttons.push_back(child);
    }
    return buttons;
}

// A rectangle in the client coordinates of its parent.
RECT ClientRectOfChild(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // A null source window means screen coordinates. The RECT is passed as its two corner points,
    // hence the count of 2.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The client area's pixels as 0xRRGGBB, read back the way a screen reader of pixels
// would: from the window's DC after it painted, or by asking the window to print itself.
enum class CaptureWay { WindowDc, PrintWindow };

// Pixels lie row by row from the top: with a Width of 600, (10, 2) is element 1210. At drops the
// unused high byte and checks no bounds, so x and y must lie within Width and Height.
struct Capture {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
    GraphColor At(int x, int y) const {
        return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) +
                      static_cast<size_t>(x)] &
               0xFFFFFF;
    }
};

// Copies the client area into a 32-bit bitmap whose memory can be read directly. At four bytes a
// pixel the rows need no padding, so Width times Height values follow one another without gaps. If
// the bitmap or the DC cannot be made, the test is marked failed and Pixels stays empty.
Capture CaptureClient(HWND window, CaptureWay way) {
    RECT client{};
    GetClientRect(window, &client);
    Capture capture;
    capture.Width = client.right;
    capture.Height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = capture.Width;
    info.bmiHeader.biHeight = -capture.Height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueMemoryDc memory(CreateCompatibleDC(nullptr));
    if (!dib || !memory) {
        ADD_FAILURE() << "no bitmap to read the window into";
        return capture;
    }
    {
        // The guard's scope ends before the pixels are read and before the bitmap and the DC are
        // released, so the bitmap is no longer selected by then.
        SelectionGuard selected(memory.Get(), dib.Get());
        if (way == CaptureWay::WindowDc) {
            // Paints whatever is still due at once; without it the copy could show the window as
            // it was before its last change.
            UpdateWindow(window);
            HDC dc = GetDC(window);
            BitBlt(memory.Get(), 0, 0, capture.Width, capture.Height, dc, 0, 0, SRCCOPY);
            ReleaseDC(window, dc);
        } else {
            // Here the window draws into the memory DC itself. PW_CLIENTONLY leaves out the frame,
            // so the pixel coordinates match those of the other way.
            EXPECT_TRUE(PrintWindow(window, memory.Get(), PW_CLIENTONLY));
        }
        // GDI may batch its drawing calls, and the bits are read without a further GDI call, so
        // the batch has to be flushed first.
        GdiFlush();
    }
    const auto* first = static_cast<const uint32_t*>(bits);
    // The bits belong to the bitmap, which is destroyed on return, so they are copied out.
    capture.Pixels.assign(
        first, first + static_cast<size_t>(capture.Width) * static_cast<size_t>(capture.Height));
    return capture;
}

// The columns, within [from, to) and the rows of a label, where anything but the
// background was painted: (leftmost, rightmost), or (-1, -1).
std::pair<int, int> InkColumns(const Capture& capture, int top, int from, int to, int rows) {
    int left = -1;
    int right = -1;
    for (int y = top; y < top + rows && y < capture.Height; ++y) {
        for (int x = std::max(from, 0); x < to && x < capture.Width; ++x) {
            // Any difference from the background counts, so the softened edge pixels of smoothed
            // text are ink too. That is one reason the label checks allow a few pixels either way.
            if (capture.At(x, y) != scene::kBackground) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

// Owns the window under test and records what it reports. The callbacks from Events write into the
// fields below, and the tests pump messages until those fields, or the window's state, show what
// they wait for.
class GraphWindowTest : public ::testing::Test {
public:
    GraphWindowEvents Events() {
        GraphWindowEvents events;
        // Each request for a scene adds one entry to sizes, so sizes.size() serves the tests as a
        // count of paints and sizes.back() as the plot size last asked for.
        events.Scene = [this](const GraphCanvas& canvas) {
            sizes.emplace_back(canvas.Width, canvas.Height);
            text = {canvas.TextHeight, canvas.CharWidth};
            // A build function takes precedence over the fixed scene. Since shown is read at each
            // request, a test can change it and invalidate to see the change painted.
            return build ? build(canvas) : shown;
        };
        events.SpanChosen = [this](int32_t index) { spans.push_back(index); };
        events.Closed = [this] { ++closed; };
        return events;
    }

    // Opens the window with the fixed scene and waits for its first paint.
    HWND OpenAndPaint(int32_t chosen = 1) {
        graph.Open(scene::kTitle, scene::kSpans, chosen, Events());
        // Waits for any entry in sizes, so a test that opens the window a second time must clear
        // sizes first, or this returns before the new window has painted.
        PumpUntil([&] { return !sizes.empty(); }, 5s);
        EXPECT_FALSE(sizes.empty()) << "the window never painted";
        return graph.Window();
    }

    // Works for the window itself or a button in it. The keys are posted, not sent, so they pass
    // through the message loop as real ones do.
    void PressEscapeOn(HWND focus) {
        SetFocus(focus);
        ASSERT_EQ(GetFocus(), focus);
        // As the system delivers a key: to the window that has the focus.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        // Bits 30 and 31 mark a key that was down and is now released; the low part repeats the
        // key-down's count of 1 and scan code 1.
        PostMessageW(GetFocus(), WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001));
        PumpUntil([&] { return !graph.IsOpen(); }, 2s);
    }

    // Declared before graph, which is built from it; the test of a failing scene also hands it to
    // the event loop.
    std::shared_ptr<HiddenWindow> hidden = std::make_shared<HiddenWindow>();
    Win32GraphWindow graph{hidden};
    GraphScene shown = scene::FixedScene();
    // When set, the scene is the core's for the canvas asked.
    std::function<GraphScene(const GraphCanvas&)> build;
    // The text height and character width of the last canvas, in that order.
    std::pair<int32_t, int32_t> text;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<int32_t> spans;
    int closed = 0;
};

// A COLORREF keeps red in its lowest byte, so the outer bytes change places: 0x123456 becomes
// 0x563412. Green alone and white read the same either way, so the uneven values are the ones that
// would expose a missing swap.
TEST(GraphColour, RrGgBbBecomesGdisBlueGreenRedOrder) {
    const std::pair<GraphColor, COLORREF> cases[] = {
        {0xFF0000, 0x0000FF}, {0x00FF00, 0x00FF00}, {0x0000FF, 0xFF0000},
        {0xE02525, 0x2525E0}, {0x123456, 0x563412}, {0xFFFFFF, 0xFFFFFF},
    };
    for (const auto& [colour, expected] : cases) {
        EXPECT_EQ(ToColorRef(colour), expected) << std::hex << colour;
        EXPECT_EQ(GetRValue(ToColorRef(colour)), (colour >> 16) & 0xFF) << std::hex << colour;
        EXPECT_EQ(GetBValue(ToColorRef(colour)), colour & 0xFF) << std::hex << colour;
    }
}

TEST_F(GraphWindowTest, OpenShowsATopLevelWindowWithTheTitleAndTheSpansAboveThePlot) {
    HWND window = OpenAndPaint(1);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(graph.IsOpen());
    EXPECT_TRUE(IsWindowVisible(window));
    // A top-level window's parent is the desktop. Together with the missing owner, this shows that
    // the graph does not hang on the hidden window it was built with.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(TextOf(window), Wide(scene::kTitle));
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);

    const std::vector<HWND> buttons = Buttons(window);
    ASSERT_EQ(buttons.size(), scene::kSpans.size());
    RECT client{};
    GetClientRect(window, &client);
    const RECT plot = graph.PlotRect();
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(TextOf(buttons[i]), Wide(scene::kSpans[i]));
        // OpenAndPaint passed 1 as the chosen span, so the second button alone starts checked.
        EXPECT_EQ(SendMessageW(buttons[i], BM_GETCHECK, 0, 0), i == 1 ? BST_CHECKED : BST_UNCHECKED)
            << i;
        const RECT button = ClientRectOfChild(buttons[i]);
        EXPECT_LE(button.bottom, plot.top) << "button " << i << " reaches into the plot";
        EXPECT_GT(button.right - button.left, 0);
    }
    // The scene is asked for the plot alone: the client area below the buttons.
    EXPECT_GT(plot.top, 0);
    EXPECT_EQ(plot.left, 0);
    EXPECT_EQ(plot.right, client.right);
    EXPECT_EQ(plot.bottom, client.bottom);
    // The canvas is as wide as the client area but shorter by the row of buttons: a client area of
    // 800 by 600 with the plot starting at 40 must ask for 800 by 560.
    EXPECT_EQ(sizes.back(), std::make_pair(static_cast<int32_t>(client.right),
                                           static_cast<int32_t>(client.bottom - plot.top)));
}

TEST_F(GraphWindowTest, OpeningAgainKeepsTheOneWindowBringsItBackAndChangesNothingElse) {
    HWND window = OpenAndPaint(1);
    ShowWindow(window, SW_MINIMIZE);
    // A condition that is never true makes PumpUntil handle messages for the whole time given.
    PumpUntil([] { return false; }, 100ms);
    ASSERT_TRUE(IsIconic(window));

    // The second Open differs in title, spans, chosen index and scene source, so anything it
    // wrongly took over would show in one of the checks below.
    int otherScenes = 0;
    GraphWindowEvents other;
    other.Scene = [&](const GraphCanvas&) {
        ++otherScenes;
        return GraphScene{};
    };
    graph.Open(u"другой заголовок", {u"1 час"}, 0, other);
    PumpUntil([] { return false; }, 200ms);

    EXPECT_EQ(GraphWindows(), std::vector<HWND>{window});
    EXPECT_EQ(graph.Window(), window);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(TextOf(window), Wide(scene::kTitle));
    const std::vector<HWND> buttons = Buttons(window);
    ASSERT_EQ(buttons.size(), scene::kSpans.size());
    EXPECT_EQ(SendMessageW(buttons[1], BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(buttons[0], BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // The first Open's events still serve the window.
    const size_t before = sizes.size();
    // A repaint shows whose events are in use: sizes must grow through the first Open's scene
    // while otherScenes stays 0.
    graph.Invalidate();
    PumpUntil([&] { return sizes.size() > before; }, 2s);
    EXPECT_GT(sizes.size(), before);
    EXPECT_EQ(otherScenes, 0);
}

// One way for a user to close the window. Name becomes part of the test's name, so it must be
// unique and made of letters and digits. Do is a plain function pointer, so the fixture is handed
// to it as an argument.
struct UserClose {
    const char* Name;
    void (*Do)(GraphWindowTest&, HWND window);
};

class GraphWindowUserClose : public GraphWindowTest,
                             public ::testing::WithParamInterface<UserClose> {
public:
    static void EscapeOnTheWindow(GraphWindowTest& test, HWND window) {
        test.PressEscapeOn(window);
    }
    // The click chooses a span other than the default 1, and the focus is then on the button.
    // Escape therefore arrives at a child window and must still close its parent.
    static void EscapeOnAPressedSpanButton(GraphWindowTest& test, HWND window) {
        HWND button = Buttons(window).at(2);
        SendMessageW(button, BM_CLICK, 0, 0);
        test.PressEscapeOn(button);
    }
    static void TheCloseButton(GraphWindowTest&, HWND window) {
        // What the caption's close button (and Alt+F4) sends.
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
};

TEST_P(GraphWindowUserClose, ClosesTheWindowAndCallsClosedOnce) {
    HWND window = OpenAndPaint();
    GetParam().Do(*this, window);
    // Escape was already waited for in PressEscapeOn and the close command is sent synchronously,
    // so this normally ends at once.
    PumpUntil([&] { return !graph.IsOpen(); }, 2s);
    EXPECT_FALSE(graph.IsOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(GraphWindows().empty());
    // Closed: a repaint asks for nothing.
    const size_t before = sizes.size();
    // Invalidate is allowed on a closed window, and the scene callback must not be asked again.
    graph.Invalidate();
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(sizes.size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GraphWindowUserClose,
    ::testing::Values(UserClose{"EscapeOnTheWindow", &GraphWindowUserClose::EscapeOnTheWindow},
                      UserClose{"EscapeOnAPressedSpanButton",
                                &GraphWindowUserClose::EscapeOnAPressedSpanButton},
                      UserClose{"TheCloseButton", &GraphWindowUserClose::TheCloseButton}),
    [](const ::testing::TestParamInfo<UserClose>& way) { return std::string(way.param.Name); });

// Closed reports only a close that came from outside the program's own call. Close must destroy
// the window before it returns and stay silent, also during the messages handled afterwards.
TEST_F(GraphWindowTest, CloseEndsTheWindowWithoutAClosedCallAndItOpensAgain) {
    HWND window = OpenAndPaint();
    graph.Close();
    EXPECT_FALSE(graph.IsOpen());
    EXPECT_FALSE(IsWindow(window));
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(closed, 0);
    graph.Close();  // closed already: nothing

    // Otherwise the first window's entries would satisfy the wait in OpenAndPaint before the new
    // window has painted.
    sizes.clear();
    HWND again = OpenAndPaint(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GraphWindows(), std::vector<HWND>{again});
    EXPECT_EQ(SendMessageW(Buttons(again).at(0), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// Closed runs while the first window is still being closed. By then the graph must count itself as
// closed, or the Open in the handler would take the path that only brings the existing window
// back.
TEST_F(GraphWindowTest, ClosedMayOpenTheWindowAgain) {
    GraphWindowEvents reopening = Events();
    int reopened = 0;
    reopening.Closed = [&] {
        ++reopened;
        // Passes the fixture's plain events, not reopening, so closing this second window would
        // not open a third.
        graph.Open(scene::kTitle, scene::kSpans, 2, Events());
    };
    graph.Open(scene::kTitle, scene::kSpans, 0, reopening);
    HWND first = graph.Window();
    // SendMessageW returns only after the close has been handled, so reopened can be checked
    // without pumping.
    SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_EQ(reopened, 1);
    ASSERT_TRUE(graph.IsOpen());
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(GraphWindows(), std::vector<HWND>{graph.Window()});
    EXPECT_EQ(SendMessageW(Buttons(graph.Window()).at(2), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// Here no WM_CLOSE comes first, so the state has to be cleared and Closed called from the
// destruction itself.
TEST_F(GraphWindowTest, AWindowDestroyedFromOutsideCountsAsClosed) {
    HWND window = OpenAndPaint();
    DestroyWindow(window);
    EXPECT_FALSE(graph.IsOpen());
    EXPECT_EQ(graph.Window(), nullptr);
    EXPECT_EQ(closed, 1);
    graph.Close();  // the handle is not destroyed a second time
    EXPECT_EQ(closed, 1);
}

TEST_F(GraphWindowTest, ANewDpiGivesTheSuggestedFrameAndTheMessageFontAtThatDpi) {
    HWND window = OpenAndPaint();
    const RECT before = ClientRectOfChild(Buttons(window).at(0));
    RECT suggested{};
    GetWindowRect(window, &suggested);
    // The suggested frame is made larger than the present one, so a window that ignored the
    // suggestion could not match it.
    suggested.right += 200;
    suggested.bottom += 100;
    // What Windows sends when the window moves to a monitor at 150 %.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_TRUE(EqualRect(&frame, &suggested));
    const RECT after = ClientRectOfChild(Buttons(window).at(0));
    // 144 DPI is one and a half times the usual 96, so a button 24 pixels high should become about
    // 36. The 3 pixels allow for rounding in the font and the layout.
    EXPECT_NEAR(after.bottom - after.top, (before.bottom - before.top) * 3 / 2, 3);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    const RECT plot = graph.PlotRect();
    EXPECT_LE(after.bottom, plot.top);
    const std::pair<int32_t, int32_t> size{plot.right, plot.bottom - plot.top};
    // The move to the new frame already gives the plot another size, but the scene is asked for it
    // only when the paint comes round.
    PumpUntil([&] { return sizes.back() == size; }, 2s);
    EXPECT_EQ(sizes.back(), size);
}

TEST_F(GraphWindowTest, ClickingASpanReportsItsIndexAndMarksIt) {
    HWND window = OpenAndPaint(1);
    const std::vector<HWND> buttons = Buttons(window);
    ASSERT_EQ(buttons.size(), 3u);
    // BM_CLICK is handled before SendMessageW returns, so the reported index and the check marks
    // can be read straight away.
    SendMessageW(buttons[2], BM_CLICK, 0, 0);
    EXPECT_EQ(spans, std::vector<int32_t>{2});
    EXPECT_EQ(SendMessageW(buttons[2], BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(buttons[1], BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The span shown already: nothing to choose.
    SendMessageW(buttons[2], BM_CLICK, 0, 0);
    SendMessageW(buttons[0], BM_CLICK, 0, 0);
    // Three clicks, on 2, 2 and 0, give two reports: the repeated click on the checked span adds
    // no entry.
    EXPECT_EQ(spans, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(graph.IsOpen());
}

class GraphWindowPixels : public GraphWindowTest,
                          public ::testing::WithParamInterface<CaptureWay> {};

TEST_P(GraphWindowPixels, ShowTheSceneWhereItPutsIt) {
    HWND window = OpenAndPaint();
    // The scene's coordinates start at the plot's corner and the capture's at the client area's,
    // so top is added to each y below.
    const int top = graph.PlotRect().top;
    const Capture shot = CaptureClient(window, GetParam());
    ASSERT_GT(shot.Width, 520);
    ASSERT_GT(shot.Height, top + 220);

    struct Spot {
        int X;
        int Y;
        GraphColor Expected;
        const char* What;
    };
    using namespace graphtest;
    // Bands leave out their right and bottom edges: the red one runs from 20 to 120 and from 20 to
    // 80, so (119, 79) is its last pixel and (120, 50) is background. Lines include their last
    // point, (240, 160), which GDI's LineTo by itself leaves unpainted. The lone point must still
    // show as one pixel.
    const Spot spots[] = {
        {20, 20, kRed, "the red band's top left pixel"},
        {119, 79, kRed, "the red band's bottom right pixel"},
        {70, 50, kRed, "the red band's middle"},
        {120, 50, kBackground, "right of the red band"},
        {70, 80, kBackground, "below the red band"},
        {19, 50, kBackground, "left of the red band"},
        {70, 19, kBackground, "above the red band"},
        {140, 20, kAmber, "the amber band's top left pixel"},
        {239, 79, kAmber, "the amber band's bottom right pixel"},
        {130, 50, kBackground, "between the bands"},
        {240, 50, kBackground, "right of the amber band"},
        {20, 120, kLineColor, "the line's first point"},
        {130, 120, kLineColor, "the line's first run"},
        {130, 119, kBackground, "above the line: one pixel wide"},
        {130, 121, kBackground, "below the line: one pixel wide"},
        {240, 140, kLineColor, "the line after its corner"},
        {240, 160, kLineColor, "the line's last point"},
        {240, 161, kBackground, "past the line's last point"},
        {300, 140, kLineColor, "a run of one point"},
        {301, 140, kBackground, "beside the run of one point"},
        {600, 300, kBackground, "the background"},
    };
    for (const Spot& spot : spots) {
        EXPECT_EQ(shot.At(spot.X, top + spot.Y), spot.Expected)
            << spot.What << " at " << spot.X << "," << spot.Y << std::hex << ": 0x"
            << shot.At(spot.X, top + spot.Y);
    }

    // Each label at its anchor as its alignment says, and below its top.
    constexpr int kRows = 30;
    const int labels = top + kLabelTop;
    // The column ranges keep the three labels apart, so each measurement sees one label's ink
    // only.
    const auto [leftFrom, leftTo] = InkColumns(shot, labels, 0, 160, kRows);
    EXPECT_NEAR(leftFrom, kLeftAnchor, 2) << "left-aligned label";
    EXPECT_GT(leftTo - leftFrom, 20) << "left-aligned label";
    const auto [centreFrom, centreTo] = InkColumns(shot, labels, 200, 400, kRows);
    // Font and text width may vary from system to system, so the middle of the ink is compared
    // with the anchor, not its edges.
    EXPECT_NEAR((centreFrom + centreTo) / 2.0, kCenterAnchor, 3) << "centred label";
    EXPECT_GT(centreTo - centreFrom, 20) << "centred label";
    const auto [rightFrom, rightTo] = InkColumns(shot, labels, 400, 560, kRows);
    // The right anchor is the first column past the text: with 460 the last ink is expected near
    // 459.
    EXPECT_NEAR(rightTo, kRightAnchor - 1, 3) << "right-aligned label";
    EXPECT_GT(rightTo - rightFrom, 8) << "right-aligned label";
    // These are the ten plot rows 170 to 179. The line ends at 160, so ink found here could come
    // only from a label starting too high.
    EXPECT_EQ(InkColumns(shot, labels - 10, 0, shot.Width, 10), std::make_pair(-1, -1))
        << "a label reaches above its top";
}

// Both ways must give the same pixels, so the window has to draw correctly into a DC it is handed
// as well as on the screen.
INSTANTIATE_TEST_SUITE_P(ReadBack, GraphWindowPixels,
                         ::testing::Values(CaptureWay::WindowDc, CaptureWay::PrintWindow),
                         [](const ::testing::TestParamInfo<CaptureWay>& way) {
                             return std::string(way.param == CaptureWay::WindowDc
                                                    ? "FromTheWindowDc"
                                                    : "ByPrintWindow");
                         });

TEST_F(GraphWindowTest, InvalidatePaintsOnALaterTurnWithTheNewScene) {
    HWND window = OpenAndPaint();
    PumpUntil([] { return false; }, 100ms);  // any paint still due is done
    const size_t before = sizes.size();
    shown.Background = 0x336699;
    graph.Invalidate();
    // Invalidate may only mark the plot for painting. Asking for the scene here would run the
    // caller's callback inside its own call.
    EXPECT_EQ(sizes.size(), before) << "painted inside Invalidate";
    PumpUntil([&] { return sizes.size() > before; }, 2s);
    // Exactly one more request: painting once must not ask for the scene twice.
    EXPECT_EQ(sizes.size(), before + 1);
    const int top = graph.PlotRect().top;
    EXPECT_EQ(CaptureClient(window, CaptureWay::WindowDc).At(600, top + 300), 0x336699u);
}

// The parameter is the change in width in pixels; the height changes by half of it, so 100 adds 50
// rows and -100 takes 50 away.
class GraphWindowResize : public GraphWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(GraphWindowResize, PaintsTheWholePlotAgainWithTheSceneOfItsNewSize) {
    HWND window = OpenAndPaint();
    PumpUntil([] { return false; }, 100ms);
    // What the core draws depends on the size; the part that was on the screen before
    // must change too.
    shown.Background = 0x00AA00;
    const int change = GetParam();
    RECT frame{};
    GetWindowRect(window, &frame);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + change,
                 frame.bottom - frame.top + change / 2, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(window, &client);
    const std::pair<int32_t, int32_t> plot{client.right, client.bottom - graph.PlotRect().top};
    PumpUntil([&] { return sizes.back() == plot; }, 2s);
    EXPECT_EQ(sizes.back(), plot);
    const Capture shot = CaptureClient(window, CaptureWay::WindowDc);
    const int top = graph.PlotRect().top;
    // This pixel was on the screen before the resize. Windows by default repaints only what a
    // resize uncovers, and shrinking uncovers nothing, so the old colour would stay here unless
    // the whole plot is invalidated.
    EXPECT_EQ(shot.At(10, top + 10), 0x00AA00u) << "the plot's old top left";
    EXPECT_EQ(shot.At(shot.Width - 1, shot.Height - 1), 0x00AA00u) << "the plot's new corner";
}

INSTANTIATE_TEST_SUITE_P(LargerAndSmaller, GraphWindowResize, ::testing::Values(100, -100),
                         [](const ::testing::TestParamInfo<int>& change) {
                             return std::string(change.param > 0 ? "Larger" : "Smaller");
                         });

TEST_F(GraphWindowTest, AnErrorOfTheCoresSceneEndsTheLoopAndIsRaisedThere) {
    // The first window shows that painting works with a good scene. It must be closed again, since
    // an Open on an open window would ignore the failing events.
    OpenAndPaint();
    GraphWindowEvents failing = Events();
    graph.Close();
    failing.Scene = [](const GraphCanvas&) -> GraphScene {
        RaiseError(kErrSubscriptOutOfRange, u"frmGraph");
    };
    // Stands outside the try block: Open must return normally, and the error may come only from
    // the paint handled later by the loop.
    graph.Open(scene::kTitle, scene::kSpans, 0, failing);
    try {
        // The scene fails inside a window procedure, which Windows calls, so the error has to be
        // kept and raised again by the loop. Run gets the same hidden window the graph was built
        // with.
        Win32EventLoop::Run(*hidden);  // a loop that never ends fails on the run's time-out
        FAIL() << "the loop ended without the error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Record().Number, kErrSubscriptOutOfRange);
        EXPECT_EQ(e.Record().Source, u"frmGraph");
    }
}

}  // namespace
}  // namespace tw::win32

namespace tw::win32 {
namespace {

TEST_F(GraphWindowTest, AZeroMsSeriesIsPaintedClearOfTheAxisAtTheFontsSize) {
    constexpr int64_t kNow = 1797681600000;
    int bottom = 0;
    build = [&](const GraphCanvas& canvas) {
        std::vector<HistoryRow> samples;
        // Gives 60 samples, one every 10 seconds, the last at kNow itself. They reach across the
        // 600000 ms view, so the middle column lies on the series.
        for (int64_t t = kNow - 590000; t <= kNow; t += 10000) {
            samples.push_back({t, 0, true, 0, 0, 1});
        }
        GraphView view{canvas.Width, canvas.Height, 600000, kNow, 0};
        view.TextHeight = canvas.TextHeight;
        view.CharWidth = canvas.CharWidth;
        // Repeats the scene's own layout sum to find the plot's lower edge, so it has to change
        // along with that layout. With a text height of 16 the edge lies 7 * 16 + 18 = 130 pixels
        // above the bottom of the canvas.
        bottom = canvas.Height - (7 * canvas.TextHeight + 18);
        return BuildGraphScene(samples, view, GraphSettings{});
    };
    HWND window = OpenAndPaint(0);
    // The text columns follow the window's font.
    EXPECT_GE(text.first, 12);
    EXPECT_GE(text.second, 5);
    const int top = graph.PlotRect().top;
    const Capture shot = CaptureClient(window, CaptureWay::PrintWindow);
    const int x = shot.Width / 2;
    // The lower edge is exclusive, so the axis occupies the row just above it.
    const int axis = top + bottom - 1;
    EXPECT_EQ(shot.At(x, axis), kAxisColor);
    EXPECT_EQ(shot.At(x, axis - 5), kSeriesColor);
    // The four rows between the axis and the series must be plain background; a line of zeros
    // drawn lower would merge with the axis.
    for (int y = axis - 4; y < axis; ++y) {
        EXPECT_EQ(shot.At(x, y), kPlotBackground) << y;
    }
}

TEST_F(GraphWindowTest, TheChosenSpanIsFilledInTheSeriesColourAndTheOthersAreNot) {
    HWND window = OpenAndPaint(1);
    const std::vector<HWND> buttons = Buttons(window);
    ASSERT_EQ(buttons.size(), 3u);
    // Gives the percentage of a button's pixels that have exactly the series colour, rounded down:
    // in a button of 90 by 30, 1080 such pixels give 40, and fewer than 27 give 0. Smoothed text
    // edges in blended shades do not count.
    auto share = [&](HWND button) {
        RECT box{};
        GetWindowRect(button, &box);
        // The capture starts at the client corner, so the button's screen rectangle is moved to
        // the same origin before its pixels are looked up.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
        const Capture shot = CaptureClient(window, CaptureWay::WindowDc);
        int found = 0;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                found += shot.At(x, y) == kSeriesColor ? 1 : 0;
            }
        }
        return found * 100 / std::max<int>(1, (box.right - box.left) * (box.bottom - box.top));
    };
    EXPECT_GE(share(buttons[1]), 40);
    EXPECT_EQ(share(buttons[0]), 0);
    SendMessageW(buttons[2], BM_CLICK, 0, 0);
    // The click changes the state at once, but both buttons still have to be repainted, the newly
    // chosen one and the one that loses the fill.
    PumpUntil([] { return false; }, 200ms);
    EXPECT_GE(share(buttons[2]), 40);
    EXPECT_EQ(share(buttons[1]), 0);
}

TEST_F(GraphWindowTest, TheWindowFitsTheWorkAreaOfItsMonitor) {
    HWND window = OpenAndPaint(1);
    RECT frame{};
    GetWindowRect(window, &frame);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the caller has set the size first.
    monitor.cbSize = sizeof monitor;
    ASSERT_NE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor), 0);
    // Both rectangles are in screen coordinates. The work area leaves out the taskbar and need not
    // start at 0, so all four edges are compared with it and not with the screen size.
    EXPECT_GE(frame.left, monitor.rcWork.left);
    EXPECT_GE(frame.top, monitor.rcWork.top);
    EXPECT_LE(frame.right, monitor.rcWork.right);
    EXPECT_LE(frame.bottom, monitor.rcWork.bottom);
}

}  // namespace
}  // namespace tw::win32
