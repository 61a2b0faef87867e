// The floor for the start-to-icon time under Wine: a bare Win32 program that puts one
// icon into the notification area and waits to be closed (WM_CLOSE), nothing else.

#include "platform/win32/Win32Api.h"

namespace {

constexpr UINT kIconId = 1;

NOTIFYICONDATAW Record(HWND window) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = kIconId;
    return record;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        NOTIFYICONDATAW record = Record(window);
        Shell_NotifyIconW(NIM_DELETE, &record);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = Procedure;
    cls.hInstance = instance;
    cls.lpszClassName = L"TarnwellWatchBareTray";
    RegisterClassW(&cls);
    HWND window =
        CreateWindowExW(0, cls.lpszClassName, L"bare", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    NOTIFYICONDATAW record = Record(window);
    record.uFlags = NIF_ICON | NIF_TIP;
    record.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpyW(record.szTip, L"bare");
    if (!Shell_NotifyIconW(NIM_ADD, &record)) {
        return 1;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    return 0;
}
