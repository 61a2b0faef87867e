#include "platform/win32/Win32Dpi.h"

namespace tw::win32 {

namespace {

template <typename Function>
Function UserFunction(const char* name) {
    // user32 is loaded in every GUI process; the handle needs no release.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

UINT WindowDpi(HWND window) {
    // Windows 10 1607 and later.
    static const auto dpiForWindow = UserFunction<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (dpiForWindow != nullptr && window != nullptr) {
        if (const UINT dpi = dpiForWindow(window)) {
            return dpi;
        }
    }
    return SystemDpi();
}

int SmallIconSizeForDpi(UINT dpi) {
    static const auto metricsForDpi =
        UserFunction<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
    if (metricsForDpi != nullptr) {
        if (const int size = metricsForDpi(SM_CXSMICON, dpi); size > 0) {
            return size;
        }
    }
    // Before 1607 the metric is the system DPI's, which is what a window gets there.
    return MulDiv(GetSystemMetrics(SM_CXSMICON), static_cast<int>(dpi),
                  static_cast<int>(SystemDpi()));
}

LOGFONTW MessageFontForDpi(UINT dpi) {
    // Windows 10 1607 and later; before it the metrics are the system DPI's.
    static const auto parametersForDpi =
        UserFunction<BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT)>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (parametersForDpi != nullptr &&
        parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0) {
        return metrics.lfMessageFont;
    }
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != 0) {
        LOGFONTW font = metrics.lfMessageFont;
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
        return font;
    }
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font;
}

}  // namespace tw::win32
