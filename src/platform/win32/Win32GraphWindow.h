#pragma once
// The history graph's window: a top-level window with a row of span buttons above the
// plot, which is painted with GDI from the scene the core works out for it.

#include <memory>
#include <string>
#include <vector>

#include "platform/GraphWindow.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

// 0xRRGGBB as GDI wants it, 0x00BBGGRR.
constexpr COLORREF ToColorRef(GraphColor color) {
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

// Paints `scene` on `dc`, whose origin is the plot's top left corner and whose plot is
// `width` x `height` pixels; labels in `font`.
void PaintGraphScene(HDC dc, const GraphScene& scene, int width, int height, HFONT font);

class Win32GraphWindow final : public IGraphWindow {
public:
    // Errors of the core's calls end the program's message loop through `failures`, as
    // those of the hidden window's handlers do.
    explicit Win32GraphWindow(std::shared_ptr<HiddenWindow> failures);
    Win32GraphWindow(const Win32GraphWindow&) = delete;
    Win32GraphWindow& operator=(const Win32GraphWindow&) = delete;
    ~Win32GraphWindow() override;

    void Open(const std::u16string& title, const std::vector<std::u16string>& spans, int32_t chosen,
              GraphWindowEvents events) override;
    bool IsOpen() const override;
    void Invalidate() override;
    void Close() override;

    // The window (null while closed) and the plot's place in its client area.
    HWND Window() const { return window_.Get(); }
    RECT PlotRect() const;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ButtonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR data);
    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The span buttons, the size and the icons of a window just made.
    void Furnish(const std::vector<std::u16string>& spans, int32_t chosen);
    void UseDpi(UINT dpi);
    // Sizes the frame to width x height, within the work area of its monitor.
    void FitWorkArea(int width, int height);
    void DrawButton(const DRAWITEMSTRUCT& item);
    // Checks the button of span `chosen` and unchecks the others.
    void Mark(int32_t chosen);
    void Layout();
    void Paint(HDC target);
    void CloseByUser();
    // Destroys the window and forgets what Open was given.
    void Destroy();

    std::shared_ptr<HiddenWindow> failures_;
    GraphWindowEvents events_;
    std::vector<HWND> buttons_;  // children: they go with the window
    int32_t chosen_ = -1;
    int stripHeight_ = 0;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    int textHeight_ = 16;
    int charWidth_ = 7;
    bool tracking_ = false;  // asked for WM_MOUSELEAVE
    UniqueFont font_;
    UniqueFont boldFont_;
    UniqueIcon bigIcon_;
    UniqueIcon smallIcon_;
    // Last, so the window goes before the font and the icons it shows.
    UniqueWindow window_;
};

}  // namespace tw::win32
