/*
 * Shows a graph window: a row of span buttons above a plot that is painted from a scene the core
 * works out on request. Opening creates the window hidden, furnishes it with buttons, fonts, size
 * and icons, and only then shows it. The system's messages come in through a static procedure,
 * which finds the object in the window's user data and passes them on; repaints, clicks and
 * pointer moves become calls of the stored events. Such a call may close the window, so the
 * handlers must not count on it being open afterwards. Errors raised on the way go to the hidden
 * window, which ends the message loop.
 */
#include "platform/win32/Win32GraphWindow.h"

#include <algorithm>

#include "platform/ErrorRecord.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Picture.h"

namespace tw::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TarnwellWatchGraphWindow";
constexpr char16_t kSource[] = u"GraphWindow";
// A button's control id is this plus its index: a click from id 102 means span 2.
constexpr UINT_PTR kFirstSpanId = 100;
// The chosen span's fill: the series' colour.
constexpr GraphColor kChosenFill = 0x1F5FAF;
// The client area a new window gets, and the spacing of the span row, at 96 DPI.
constexpr int kClientWidth = 720;
constexpr int kClientHeight = 420;
// These four are also lengths at 96 DPI and go through Scaled before use.
constexpr int kStripMargin = 6;
constexpr int kButtonGap = 4;
constexpr int kButtonPadding = 12;
constexpr int kButtonExtraHeight = 10;
// How far a label may reach from its anchor; DT_NOCLIP draws it whole anyway.
constexpr int kLabelReach = 0x4000;

// MulDiv rounds to the nearest pixel: 6 px at 144 DPI is 6 * 144 / 96 = 9.
int Scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// A window's DC from GetDC, released at the end of the scope.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (dc_ != nullptr) {
            ReleaseDC(window_, dc_);
        }
    }
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// BeginPaint and EndPaint.
class PaintDc {
public:
    // BeginPaint also marks the window's area as painted; without it the system would send
    // WM_PAINT again and again. EndPaint in the destructor pairs with it even when painting raises
    // an error.
    explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    ~PaintDc() { EndPaint(window_, &paint_); }
    HDC Get() const { return dc_; }

private:
    HWND window_;
    // Has to stay declared before `dc_`: members are initialised in this order, and zeroing the
    // structure after BeginPaint had filled it would leave EndPaint with nothing to work from.
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// Registered by the first call; later calls return the stored atom and ignore their argument,
// since a class name can be registered only once per module.
ATOM RegisterWindowClass(WNDPROC procedure) {
    static const ATOM atom = [procedure] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = procedure;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // No background brush: every paint covers the whole client area itself, so
        // nothing is erased first and then drawn over (which would flicker).
        cls.lpszClassName = kClassName;
        return RegisterClassExW(&cls);
    }();
    return atom;
}

UINT DrawTextAlign(GraphAlign align) {
    switch (align) {
        case GraphAlign::Center: return DT_CENTER;
        case GraphAlign::Right: return DT_RIGHT;
        case GraphAlign::Left: break;
    }
    return DT_LEFT;
}

}  // namespace

// Paints in layers, each over the one before: background, rects, lines, labels. Coordinates start
// at the DC's origin, so a caller that wants the scene elsewhere moves the origin first. The stock
// brush and pen belong to the system and are not deleted.
void PaintGraphScene(HDC dc, const GraphScene& scene, int width, int height, HFONT font) {
    // The DC's own brush and pen take any colour without an object per colour.
    HBRUSH brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
    SetDCBrushColor(dc, ToColorRef(scene.Background));
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    // FillRect leaves out the right and bottom edges, as the scene's rects do.
    for (const GraphRect& rect : scene.Rects) {
        SetDCBrushColor(dc, ToColorRef(rect.Fill));
        const RECT area{rect.Left, rect.Top, rect.Right, rect.Bottom};
        FillRect(dc, &area, brush);
    }
    {
        // The block ends with the lines, so the DC has its former pen back before the labels are
        // drawn.
        SelectionGuard pen(dc, GetStockObject(DC_PEN));
        std::vector<POINT> points;
        for (const GraphLine& line : scene.Lines) {
            // The last point is read below, so a line without points must be left out here.
            if (line.Points.empty()) {
                continue;
            }
            const COLORREF colour = ToColorRef(line.Color);
            SetDCPenColor(dc, colour);
            points.clear();
            for (const GraphPoint& point : line.Points) {
                points.push_back({point.X, point.Y});
            }
            // Polyline needs at least two points; a single one is drawn by the pixel below alone.
            if (points.size() > 1) {
                Polyline(dc, points.data(), static_cast<int>(points.size()));
            }
            // Polyline stops short of its last point; a run of one point would not show.
            SetPixelV(dc, points.back().x, points.back().y, colour);
        }
    }
    SelectionGuard text(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (const GraphLabel& label : scene.Labels) {
        SetTextColor(dc, ToColorRef(label.Color));
        // The box only gives DrawTextW an edge or a middle to align to. With X at 300, a left
        // label gets 300 to 16684, a right one -16084 to 300, and a centred one -16084 to 16684,
        // whose middle is 300 again.
        RECT box{label.X, label.Y, label.X + kLabelReach, label.Y + kLabelReach};
        if (label.Align == GraphAlign::Center) {
            box.left = label.X - kLabelReach;
        } else if (label.Align == GraphAlign::Right) {
            box.left = label.X - kLabelReach;
            box.right = label.X;
        }
        const std::wstring wide = Wide(label.Text);
        // The label's Y is the top of its text, and an ampersand is drawn as it stands instead of
        // underlining the next letter.
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
                  DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_TOP | DrawTextAlign(label.Align));
    }
}

Win32GraphWindow::Win32GraphWindow(std::shared_ptr<HiddenWindow> failures)
    : failures_(std::move(failures)) {}

// Ends the window without calling the Closed event.
Win32GraphWindow::~Win32GraphWindow() {
    Destroy();
}

// When the window is already open, it is only brought to the front: the title, spans, choice and
// events given here are then ignored. A `chosen` that matches no index leaves every button
// unmarked.
void Win32GraphWindow::Open(const std::u16string& title, const std::vector<std::u16string>& spans,
                            int32_t chosen, GraphWindowEvents events) {
    if (window_) {
        if (IsIconic(window_.Get())) {
            ShowWindow(window_.Get(), SW_RESTORE);
        }
        SetForegroundWindow(window_.Get());
        return;
    }
    if (RegisterWindowClass(&Procedure) == 0) {
        RaiseError(kErrInvalidCall, kSource, u"Cannot register the window class");
    }
    const std::wstring caption = Wide(title);
    // Created hidden: its size follows from the DPI of the monitor it lands on.
    UniqueWindow window(CreateWindowExW(0, kClassName, caption.c_str(),
                                        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), this));
    if (!window) {
        RaiseError(kErrInvalidCall, kSource, u"Cannot create the graph window");
    }
    // Set before furnishing, which works on `window_` and whose messages already reach Dispatch.
    window_ = std::move(window);
    events_ = std::move(events);
    chosen_ = chosen;
    try {
        Furnish(spans, chosen);
    } catch (...) {
        // A half-furnished window is taken down again, so IsOpen is false after the error and the
        // next Open starts afresh.
        Destroy();
        throw;
    }
    ShowWindow(window_.Get(), SW_SHOWNORMAL);
    SetForegroundWindow(window_.Get());
}

// The order matters: the buttons must exist before UseDpi gives them a font and a place, and
// UseDpi sets the `dpi_` from which the window's size is then worked out.
void Win32GraphWindow::Furnish(const std::vector<std::u16string>& spans, int32_t chosen) {
    HWND handle = window_.Get();
    for (size_t i = 0; i < spans.size(); ++i) {
        const std::wstring text = Wide(spans[i]);
        // Drawn by this window, so the chosen span is filled in the series' colour as on
        // every platform; their check state is kept by the subclass.
        const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | (i == 0 ? WS_GROUP : 0);
        // Created without a size; Layout places the buttons once the font is known. For a child
        // window the menu argument is its control id, which comes back in WM_COMMAND.
        HWND button = CreateWindowExW(0, L"BUTTON", text.c_str(), style, 0, 0, 0, 0, handle,
                                      reinterpret_cast<HMENU>(kFirstSpanId + i),
                                      GetModuleHandleW(nullptr), nullptr);
        if (button == nullptr) {
            RaiseError(kErrInvalidCall, kSource, u"Cannot create the span buttons");
        }
        // A pressed button keeps the focus; Escape there closes the window all the same.
        SetWindowSubclass(button, &ButtonProcedure, 0, 0);
        // Sent after the subclass is in place, because an owner-drawn button keeps no check state
        // of its own.
        if (static_cast<int32_t>(i) == chosen) {
            SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
        }
        buttons_.push_back(button);
    }
    UseDpi(WindowDpi(handle));
    // The client area wanted, 1080 by 630 at 144 DPI. AdjustWindowRectEx grows it outwards by the
    // frame, so left and top turn negative and the size has to be taken as differences.
    RECT frame{0, 0, Scaled(kClientWidth, dpi_), Scaled(kClientHeight, dpi_)};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    FitWorkArea(frame.right - frame.left, frame.bottom - frame.top);
    // Held by this object because WM_SETICON does not take ownership: the icons must live as long
    // as the window shows them.
    bigIcon_ = LoadResourceIcon(u"A_MAIN", GetSystemMetrics(SM_CXICON));
    smallIcon_ = LoadResourceIcon(u"A_MAIN", GetSystemMetrics(SM_CXSMICON));
    SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
    SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));
}

// Gives the window this outer size, cut down to the work area of its monitor. If the monitor
// cannot be asked, the size is set as given and the place left alone.
void Win32GraphWindow::FitWorkArea(int width, int height) {
    HWND handle = window_.Get();
    RECT placed{};
    GetWindowRect(handle, &placed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor) == 0) {
        SetWindowPos(handle, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // Never past the work area, at any DPI: smaller, and moved in where it would stick out.
    const RECT& work = monitor.rcWork;
    // The size is cut first, so the upper bound of each clamp is never below the lower one. In a
    // work area of 1366 by 728 from 0,0, a window of 1500 by 500 at 100,300 becomes 1366 wide and
    // moves to 0,228.
    width = std::min<int>(width, work.right - work.left);
    height = std::min<int>(height, work.bottom - work.top);
    const int x = std::clamp<int>(placed.left, work.left, work.right - width);
    const int y = std::clamp<int>(placed.top, work.top, work.bottom - height);
    SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Paints the whole button each time, in the chosen or the plain look. The choice is read from the
// button's user data, where ButtonProcedure keeps it, and not from `chosen_`.
void Win32GraphWindow::DrawButton(const DRAWITEMSTRUCT& item) {
    const bool chosen = GetWindowLongPtrW(item.hwndItem, GWLP_USERDATA) == BST_CHECKED;
    RECT box = item.rcItem;
    if (chosen) {
        SetDCBrushColor(item.hDC, ToColorRef(kChosenFill));
        FillRect(item.hDC, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    } else {
        FillRect(item.hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(item.hDC, &box, (item.itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED,
                 BF_RECT);
    }
    wchar_t text[256] = {};
    const int length = GetWindowTextW(item.hwndItem, text, 256);
    // Layout measured the caption in the normal font; whatever more the bold one needs comes out
    // of the padding.
    SelectionGuard font(item.hDC, chosen ? boldFont_.Get() : font_.Get());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, chosen ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNTEXT));
    DrawTextW(item.hDC, text, length, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Drawn last, because DrawFocusRect inverts the pixels that are already there.
    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item.hDC, &focus);
    }
}

// Sends every button its state, so marking one span clears the others. It leaves `chosen_` alone;
// the caller sets that.
void Win32GraphWindow::Mark(int32_t chosen) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        SendMessageW(buttons_[i], BM_SETCHECK,
                     static_cast<int32_t>(i) == chosen ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

bool Win32GraphWindow::IsOpen() const {
    return static_cast<bool>(window_);
}

// Marks the plot only, so the buttons are not redrawn for new data. The scene is asked for later,
// in WM_PAINT, and several calls before that end in one repaint.
void Win32GraphWindow::Invalidate() {
    if (window_) {
        const RECT plot = PlotRect();
        InvalidateRect(window_.Get(), &plot, FALSE);
    }
}

// Closing from the program's side does not call the Closed event; that is for a window ended by
// the user or by the system.
void Win32GraphWindow::Close() {
    Destroy();
}

// The client area below the button strip. The top is held at the bottom edge, so a client area of
// 30 px under a strip of 37 px gives a height of 0 and not -7.
RECT Win32GraphWindow::PlotRect() const {
    RECT client{};
    GetClientRect(window_.Get(), &client);
    client.top = std::min(static_cast<LONG>(stripHeight_), client.bottom);
    return client;
}

// Makes both fonts before any button is touched, so when one cannot be made the buttons keep a
// font that still exists.
void Win32GraphWindow::UseDpi(UINT dpi) {
    dpi_ = dpi;
    LOGFONTW face = MessageFontForDpi(dpi);
    UniqueFont font(CreateFontIndirectW(&face));
    face.lfWeight = FW_BOLD;
    UniqueFont bold(CreateFontIndirectW(&face));
    if (!font || !bold) {
        RaiseError(kErrOutOfMemory, kSource);
    }
    // Passed on before `font_` is replaced, since replacing it deletes the old font.
    for (HWND button : buttons_) {
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    }
    // Only now that no button shows the old font any more.
    font_ = std::move(font);
    boldFont_ = std::move(bold);
    Layout();
}

// Places the buttons in one row and derives the strip's height, and with it the top of the plot.
// It also measures the text height and digit width that Paint hands to the scene. Without spans
// there is no strip and the plot fills the client area.
void Win32GraphWindow::Layout() {
    if (buttons_.empty()) {
        stripHeight_ = 0;
        return;
    }
    WindowDc dc(window_.Get());
    // Declared after the DC, so the font is taken out of it before the DC is released.
    SelectionGuard font(dc.Get(), font_.Get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.Get(), &metrics);
    SIZE digit{};
    GetTextExtentPoint32W(dc.Get(), L"0", 1, &digit);
    textHeight_ = metrics.tmHeight;
    charWidth_ = digit.cx;
    const int margin = Scaled(kStripMargin, dpi_);
    // With a text height of 15 px at 96 DPI a button is 15 + 10 = 25 px high and the strip 6 + 25
    // + 6 = 37.
    const int height = metrics.tmHeight + Scaled(kButtonExtraHeight, dpi_);
    int x = margin;
    for (HWND button : buttons_) {
        wchar_t text[256] = {};
        const int length = GetWindowTextW(button, text, 256);
        SIZE extent{};
        GetTextExtentPoint32W(dc.Get(), text, length, &extent);
        // A caption 40 px wide at 96 DPI gives 40 + 2 * 12 = 64, so the button after the first
        // starts at 6 + 64 + 4 = 74.
        const int width = extent.cx + 2 * Scaled(kButtonPadding, dpi_);
        MoveWindow(button, x, margin, width, height, TRUE);
        x += width + Scaled(kButtonGap, dpi_);
    }
    stripHeight_ = margin + height + margin;
}

// Fills the strip behind the buttons, then asks for a scene of exactly the plot's size and draws
// it. Serves WM_PAINT and WM_PRINTCLIENT alike, so it draws on `target` and not on a DC of its
// own.
void Win32GraphWindow::Paint(HDC target) {
    RECT client{};
    GetClientRect(window_.Get(), &client);
    const RECT plot = PlotRect();
    const RECT strip{0, 0, client.right, plot.top};
    FillRect(target, &strip, GetSysColorBrush(COLOR_BTNFACE));
    const int width = plot.right - plot.left;
    const int height = plot.bottom - plot.top;
    // No room for a plot, as when the window is lower than the strip: the scene is not asked for
    // at all.
    if (width <= 0 || height <= 0) {
        return;
    }
    // Without a Scene event the empty scene still paints its background, which nothing else would
    // do.
    const GraphScene scene =
        events_.Scene ? events_.Scene(GraphCanvas{width, height, textHeight_, charWidth_})
                      : GraphScene{};
    if (!window_) {
        return;  // the core closed the window while it worked out the scene
    }
    // Drawn off screen and copied in one go, so the window never shows a half-drawn plot.
    UniqueMemoryDc memory(CreateCompatibleDC(target));
    // Stays null when there is no memory DC either, so the one test below covers both failures.
    UniqueBitmap bitmap(memory ? CreateCompatibleBitmap(target, width, height) : nullptr);
    if (!bitmap) {
        // Too big for one more bitmap: drawn straight on the window instead.
        POINT origin{};
        // Moves the origin to the plot's corner, because the scene counts from 0,0; it is put back
        // afterwards for whoever uses the DC next.
        SetViewportOrgEx(target, plot.left, plot.top, &origin);
        PaintGraphScene(target, scene, width, height, font_.Get());
        SetViewportOrgEx(target, origin.x, origin.y, nullptr);
        return;
    }
    // Declared last and so undone first: the bitmap leaves the DC, then is deleted, then the DC
    // goes.
    SelectionGuard selected(memory.Get(), bitmap.Get());
    PaintGraphScene(memory.Get(), scene, width, height, font_.Get());
    BitBlt(target, plot.left, plot.top, width, height, memory.Get(), 0, 0, SRCCOPY);
}

// Reports the end only after Destroy, so the core finds IsOpen false and an Open from the event
// makes a new window.
void Win32GraphWindow::CloseByUser() {
    // Copied: the core may open the window again from this very call.
    const std::function<void()> closed = events_.Closed;
    Destroy();
    if (closed) {
        closed();
    }
}

// Brings the object back to its closed state and may be called when nothing is open. The fonts
// stay until UseDpi replaces them or the object ends.
void Win32GraphWindow::Destroy() {
    // Taken out first, so the messages of the window's end find it closed already.
    UniqueWindow window = std::move(window_);
    if (window) {
        // Cuts the window off from this object: the messages that DestroyWindow sends find no
        // object and get the default handling, so the WM_NCDESTROY branch in Dispatch does not run
        // for our own closing.
        SetWindowLongPtrW(window.Get(), GWLP_USERDATA, 0);
    }
    window.Reset();
    // The system destroys child windows with their parent, so only the handles are forgotten here.
    buttons_.clear();
    tracking_ = false;
    events_ = {};
    chosen_ = -1;
    stripHeight_ = 0;
    // Freed after the window that was showing them is gone.
    bigIcon_.Reset();
    smallIcon_.Reset();
}

// Returns at once where a message is fully dealt with; a `break` leads to the system's default
// handling below.
LRESULT Win32GraphWindow::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PaintDc dc(window);
            Paint(dc.Get());
            return 0;
        }
        // The sender supplies the DC in wParam, so BeginPaint has no place here.
        case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
        case WM_ERASEBKGND: return 1;  // the paint covers it all
        case WM_SIZE: {
            // The scene is worked out for the plot's size: all of it changes.
            const RECT plot = PlotRect();
            InvalidateRect(window, &plot, FALSE);
            return 0;
        }
        // The new DPI comes in wParam and a suggested frame in lParam. The window is moved there
        // first, because FitWorkArea takes the place and the monitor from where the window then
        // is.
        case WM_DPICHANGED: {
            UseDpi(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            FitWorkArea(suggested->right - suggested->left, suggested->bottom - suggested->top);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_COMMAND: {
            const UINT_PTR id = LOWORD(wParam);
            if (HIWORD(wParam) == BN_CLICKED && id >= kFirstSpanId &&
                id < kFirstSpanId + buttons_.size()) {
                const auto index = static_cast<int32_t>(id - kFirstSpanId);
                // A click on the span already chosen does nothing. Otherwise the choice and the
                // marks are updated before the core is told.
                if (index != chosen_) {
                    chosen_ = index;
                    Mark(index);
                    if (events_.SpanChosen) {
                        // Copied: the core may close the window from this call.
                        const auto spanChosen = events_.SpanChosen;
                        spanChosen(index);
                    }
                }
                return 0;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType == ODT_BUTTON) {
                DrawButton(*item);
                return TRUE;
            }
            break;
        }
        case WM_MOUSEMOVE: {
            // A tracking request is used up by one WM_MOUSELEAVE, so it is made again on the first
            // move after that. If it fails, the flag stays false and the next move tries again.
            if (!tracking_) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                tracking_ = TrackMouseEvent(&track) != FALSE;
            }
            // The casts keep the sign, as client coordinates can be negative: 0xFFFF is -1 and not
            // 65535.
            const int x = static_cast<short>(LOWORD(lParam));
            const int y = static_cast<short>(HIWORD(lParam)) - stripHeight_;
            if (events_.Pointer) {
                const auto pointer = events_.Pointer;
                // The core gets plot coordinates, with -1,-1 for a pointer not over the plot.
                // Under a strip of 37 px, y 100 is passed as 63, while y 20 would be -17 and
                // counts as outside.
                y >= 0 ? pointer(x, y) : pointer(-1, -1);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            tracking_ = false;
            if (events_.Pointer) {
                const auto pointer = events_.Pointer;
                pointer(-1, -1);
            }
            return 0;
        // Arrives only while the window itself has the focus; a focused button handles Escape in
        // ButtonProcedure.
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                CloseByUser();
                return 0;
            }
            break;
        // Not left to the default handling, which would destroy the window behind this object's
        // back.
        case WM_CLOSE: CloseByUser(); return 0;
        case WM_NCDESTROY:
            // Destroyed by someone else than this object: it no longer owns the handle.
            if (window_.Get() == window) {
                // Given up without closing, as the window is already on its way out. Destroy then
                // finds no window and only clears the state, which is why the event is copied
                // before it.
                window_.Release();
                const std::function<void()> closed = events_.Closed;
                Destroy();
                if (closed) {
                    closed();
                }
            }
            break;
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The object's address travels as the creation parameter and is stored at WM_NCCREATE. Messages
// before that, and those after Destroy has cleared it, get the default handling.
LRESULT CALLBACK Win32GraphWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32GraphWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return self->Dispatch(window, message, wParam, lParam);
    } catch (...) {
        // Errors must not cross the system's frames; the program's loop ends and the
        // top-level handler reports the first one.
        if (message == WM_PAINT) {
            // An area still marked as unpainted would bring WM_PAINT back at once, and the same
            // error with it.
            ValidateRect(window, nullptr);
        }
        // `self` is used after Dispatch has raised, so an event may close the window but must not
        // delete this object.
        self->failures_->Fail(std::current_exception());
        return 0;
    }
}

// Sits in front of each span button's own procedure, to pass Escape on to the window and to keep
// the check state that an owner-drawn button lacks.
LRESULT CALLBACK Win32GraphWindow::ButtonProcedure(HWND button, UINT message, WPARAM wParam,
                                                   LPARAM lParam, UINT_PTR /*id*/,
                                                   DWORD_PTR /*data*/) {
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        // Posted: the button must not be destroyed under its own key message.
        PostMessageW(GetParent(button), WM_CLOSE, 0, 0);
        return 0;
    }
    // Stored in the button's user data, where DrawButton looks it up; the repaint then shows the
    // new state. The message goes no further, as the button's own procedure has no use for it.
    if (message == BM_SETCHECK) {
        SetWindowLongPtrW(button, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
        InvalidateRect(button, nullptr, TRUE);
        return 0;
    }
    if (message == BM_GETCHECK) {
        return GetWindowLongPtrW(button, GWLP_USERDATA);
    }
    // A subclass has to be removed before its window is gone; the message still goes on to the
    // button's own procedure below.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(button, &ButtonProcedure, 0);
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

}  // namespace tw::win32
