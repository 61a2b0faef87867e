// Drives the program's windows from inside the same Wine prefix, as a user would:
//
//   tw_win32_helper box CAPTION TIMEOUT_MS BUTTON_ID
//       waits for the message box with that caption, prints its text and where its icon
//       is on the screen (icon: left top right bottom), and presses the button with that
//       id (1 = OK; 0 leaves the box open).
//   tw_win32_helper menu TIMEOUT_MS [HOW] KEY...
//       opens the tray icon's context menu as a right click does, prints its items where
//       the system lets another process read them and where it is on the screen (rect:
//       left top right bottom), and chooses one with the keys (up, down, right, left,
//       return, escape). HOW: "select X Y", "keyselect X Y" or "contextmenu X Y" send
//       that event of the notification area with the anchor point X, Y; "shown" sends
//       nothing and waits for a menu that a real click opened.
//   tw_win32_helper balloon TIMEOUT_MS
//       waits for a balloon at the notification area and prints its title, its text and
//       its place on the screen (rect: left top right bottom).
//   tw_win32_helper tooltip TIMEOUT_MS
//       waits for a tooltip (one the mouse raised, not a balloon) and prints its text.
//   tw_win32_helper hold PATH MILLISECONDS
//       opens the file for writing, sharing it for reading only, as another writer would,
//       prints "held", keeps it that long and closes it.
//   tw_win32_helper close TEXT TIMEOUT_MS
//       waits for a visible top-level window whose caption holds TEXT, prints its caption
//       and asks it to close.
//   tw_win32_helper windows
//       lists the top-level windows (class, caption, visibility).
//   tw_win32_helper metrics
//       prints the screen's DPI and the small icon size there (dpi: N, small-icon: N).
//   tw_win32_helper quit CLASS TIMEOUT_MS
//       waits for a top-level window of that class and asks it to close (WM_CLOSE).
//   tw_win32_helper power suspend|resume
//       sends the program's window the power broadcast the system sends before a sleep
//       (PBT_APMSUSPEND) or after the wake-up (PBT_APMRESUMEAUTOMATIC).
//
// Texts are printed as UTF-8, one "name: value" line each; CR LF in them becomes "\n".
// Exit status 0 when the window was found and handled, 1 otherwise.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/Win32Api.h"

namespace {

using tw::win32::FromWide;

void Print(const char* name, const std::wstring& text) {
    std::u16string escaped;
    for (wchar_t c : text) {
        if (c == L'\r') {
            continue;
        }
        if (c == L'\n') {
            escaped += u"\\n";
        } else {
            escaped.push_back(static_cast<char16_t>(c));
        }
    }
    std::printf("%s: %s\n", name, tw::Utf16ToUtf8(escaped).c_str());
    std::fflush(stdout);
}

std::wstring WindowText(HWND window) {
    wchar_t buffer[4096] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    return std::wstring(buffer, static_cast<size_t>(copied));
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Polls `find` every 50 ms for up to `timeoutMs`.
template <typename Find>
HWND WaitFor(DWORD timeoutMs, Find find) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = find()) {
            return found;
        }
        if (GetTickCount() - start >= timeoutMs) {
            return nullptr;
        }
        Sleep(50);
    }
}

int Box(const std::wstring& caption, DWORD timeoutMs, int buttonId) {
    HWND box = WaitFor(timeoutMs, [&] {
        HWND w = FindWindowW(L"#32770", caption.c_str());
        return w != nullptr && IsWindowVisible(w) ? w : nullptr;
    });
    if (box == nullptr) {
        std::printf("error: no box\n");
        return 1;
    }
    HWND text = GetDlgItem(box, 0xFFFF);
    Print("text", text != nullptr ? WindowText(text) : std::wstring());
    // The icon is the box's one static control that shows an icon.
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Static" &&
            (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            RECT rect{};
            GetWindowRect(child, &rect);
            std::printf("icon: %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
        }
    }
    if (buttonId == 0) {
        return 0;  // only looked at
    }
    HWND button = GetDlgItem(box, buttonId);
    if (button == nullptr) {
        std::printf("error: no button %d\n", buttonId);
        return 1;
    }
    // A click on a box that is not the active window yet can be lost: press again until
    // the box is gone, then tell the dialog directly, as the click would have.
    HWND gone = nullptr;
    for (int attempt = 0; attempt < 5 && gone == nullptr; ++attempt) {
        DWORD_PTR ignored = 0;
        if (attempt < 4) {
            SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
        } else {
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
        }
        gone = WaitFor(1500, [&] { return IsWindow(box) ? nullptr : box; });
    }
    std::printf("closed: %s\n", gone != nullptr ? "yes" : "no");
    return gone != nullptr ? 0 : 1;
}

WORD KeyCode(const std::wstring& name) {
    if (name == L"up")
        return VK_UP;
    if (name == L"down")
        return VK_DOWN;
    if (name == L"left")
        return VK_LEFT;
    if (name == L"right")
        return VK_RIGHT;
    if (name == L"return")
        return VK_RETURN;
    if (name == L"escape")
        return VK_ESCAPE;
    return 0;
}

void PressKey(WORD key) {
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = key;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
    Sleep(150);
}

void PrintMenu(HMENU menu, const std::wstring& indent) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t caption[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU | MIIM_STATE;
        info.dwTypeData = caption;
        info.cch = 255;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        Print("item", indent + ((info.fType & MFT_SEPARATOR) != 0 ? L"-" : caption) +
                          ((info.fState & MFS_CHECKED) != 0 ? L" [checked]" : L""));
        if (info.hSubMenu != nullptr) {
            PrintMenu(info.hSubMenu, indent + L"  ");
        }
    }
}

UINT TrayEvent(const std::wstring& name) {
    if (name == L"select")
        return NIN_SELECT;
    if (name == L"keyselect")
        return NIN_KEYSELECT;
    if (name == L"contextmenu")
        return WM_CONTEXTMENU;
    return 0;
}

int Menu(DWORD timeoutMs, std::vector<std::wstring> keys) {
    HWND program =
        WaitFor(timeoutMs, [] { return FindWindowW(L"TarnwellWatchHiddenWindow", nullptr); });
    if (program == nullptr) {
        std::printf("error: no program window\n");
        return 1;
    }
    POINT at{};
    GetCursorPos(&at);
    UINT event = WM_CONTEXTMENU;
    if (!keys.empty() && keys[0] == L"shown") {
        event = 0;
        keys.erase(keys.begin());
    } else if (keys.size() >= 3 && TrayEvent(keys[0]) != 0) {
        event = TrayEvent(keys[0]);
        at = {_wtoi(keys[1].c_str()), _wtoi(keys[2].c_str())};
        keys.erase(keys.begin(), keys.begin() + 3);
    }
    // What the notification area sends for the icon (version 4): the event and the icon
    // id in lParam, the anchor point in wParam.
    if (event != 0) {
        PostMessageW(program, tw::win32::kTrayCallbackMessage,
                     MAKEWPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)),
                     MAKELPARAM(event, 1));
    }
    HWND popup = WaitFor(timeoutMs, [] {
        HWND w = FindWindowW(L"#32768", nullptr);
        return w != nullptr && IsWindowVisible(w) ? w : nullptr;
    });
    if (popup == nullptr) {
        std::printf("error: no menu\n");
        return 1;
    }
    DWORD_PTR menu = 0;
    SendMessageTimeoutW(popup, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 2000, &menu);
    // Menus belong to their process under Wine: another process may not read them.
    if (menu != 0 && GetMenuItemCount(reinterpret_cast<HMENU>(menu)) > 0) {
        PrintMenu(reinterpret_cast<HMENU>(menu), L"");
    }
    RECT rect{};
    GetWindowRect(popup, &rect);
    std::printf("rect: %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    std::fflush(stdout);
    for (const std::wstring& key : keys) {
        if (WORD code = KeyCode(key)) {
            PressKey(code);
        }
    }
    const HWND open = WaitFor(3000, [&] { return IsWindowVisible(popup) ? nullptr : popup; });
    std::printf("menu closed: %s\n", open != nullptr ? "yes" : "no");
    return open != nullptr ? 0 : 1;
}

// The program's question for a host: types `address`, sets the start-at-login box, then
// presses OK, or Escape on the focused dialog.
int Ask(const std::wstring& caption, DWORD timeoutMs, const std::wstring& address, bool atLogin,
        const std::wstring& button) {
    HWND dialog = WaitFor(timeoutMs, [&] {
        HWND w = FindWindowW(L"#32770", caption.c_str());
        return w != nullptr && IsWindowVisible(w) && GetDlgItem(w, 101) != nullptr ? w : nullptr;
    });
    if (dialog == nullptr) {
        std::printf("error: no question\n");
        return 1;
    }
    Print("address", WindowText(GetDlgItem(dialog, 101)));
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, 101), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(address.c_str()), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
    SendMessageTimeoutW(GetDlgItem(dialog, 102), BM_SETCHECK, atLogin ? BST_CHECKED : BST_UNCHECKED,
                        0, SMTO_ABORTIFHUNG, 2000, &ignored);
    if (button == L"escape") {
        SetForegroundWindow(dialog);
        SetFocus(GetDlgItem(dialog, 101));
        PressKey(VK_ESCAPE);
        HWND gone = WaitFor(3000, [&] { return IsWindow(dialog) ? nullptr : dialog; });
        std::printf("closed: %s\n", gone != nullptr ? "yes" : "no");
        return gone != nullptr ? 0 : 1;
    }
    return Box(caption, timeoutMs, IDOK);
}

struct TipSearch {
    bool Balloon;
    HWND Found = nullptr;
};

BOOL CALLBACK FindTip(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<TipSearch*>(search);
    const bool balloon = (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON) != 0;
    if (IsWindowVisible(window) && ClassOf(window) == L"tooltips_class32" &&
        balloon == wanted->Balloon && !WindowText(window).empty()) {
        wanted->Found = window;
        return FALSE;
    }
    return TRUE;
}

int Tooltip(DWORD timeoutMs) {
    HWND tip = WaitFor(timeoutMs, [] {
        TipSearch search{false};
        EnumWindows(FindTip, reinterpret_cast<LPARAM>(&search));
        return search.Found;
    });
    if (tip == nullptr) {
        std::printf("error: no tooltip\n");
        return 1;
    }
    Print("text", WindowText(tip));
    return 0;
}

// The title lives in the balloon's own process: ask for it through memory there. (Wine 8
// does not answer TTM_GETTITLE; the title then reads empty.)
std::wstring BalloonTitle(HWND balloon) {
    DWORD pid = 0;
    GetWindowThreadProcessId(balloon, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process == nullptr) {
        return {};
    }
    constexpr SIZE_T kChars = 128;
    const SIZE_T size = sizeof(TTGETTITLE) + kChars * sizeof(wchar_t);
    auto* remote = static_cast<unsigned char*>(
        VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    std::wstring title;
    if (remote != nullptr) {
        TTGETTITLE request{};
        request.dwSize = sizeof request;
        request.cch = kChars;
        request.pszTitle = reinterpret_cast<wchar_t*>(remote + sizeof(TTGETTITLE));
        WriteProcessMemory(process, remote, &request, sizeof request, nullptr);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(balloon, TTM_GETTITLE, 0, reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 2000, &ignored);
        wchar_t text[kChars + 1] = {};
        ReadProcessMemory(process, remote + sizeof(TTGETTITLE), text, kChars * sizeof(wchar_t),
                          nullptr);
        title = text;
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return title;
}

int Balloon(DWORD timeoutMs) {
    HWND balloon = WaitFor(timeoutMs, [] {
        TipSearch search{true};
        EnumWindows(FindTip, reinterpret_cast<LPARAM>(&search));
        return search.Found;
    });
    if (balloon == nullptr) {
        std::printf("error: no balloon\n");
        return 1;
    }
    Print("title", BalloonTitle(balloon));
    Print("text", WindowText(balloon));
    RECT rect{};
    GetWindowRect(balloon, &rect);
    std::printf("rect: %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}

int Hold(const std::wstring& path, DWORD milliseconds) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("error: cannot open (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(milliseconds);
    CloseHandle(file);
    std::printf("released\n");
    return 0;
}

struct CaptionSearch {
    std::wstring Text;
    HWND Found = nullptr;
};

BOOL CALLBACK FindCaption(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<CaptionSearch*>(search);
    if (IsWindowVisible(window) && WindowText(window).find(wanted->Text) != std::wstring::npos) {
        wanted->Found = window;
        return FALSE;
    }
    return TRUE;
}

int Close(const std::wstring& text, DWORD timeoutMs) {
    HWND window = WaitFor(timeoutMs, [&] {
        CaptionSearch search{text};
        EnumWindows(FindCaption, reinterpret_cast<LPARAM>(&search));
        return search.Found;
    });
    if (window == nullptr) {
        std::printf("error: no window\n");
        return 1;
    }
    Print("caption", WindowText(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    const HWND gone = WaitFor(5000, [&] { return IsWindow(window) ? nullptr : window; });
    std::printf("closed: %s\n", gone != nullptr ? "yes" : "no");
    return 0;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t line[64];
    swprintf(line, 64, L"%p pid %lu %ls", static_cast<void*>(window), pid,
             IsWindowVisible(window) ? L"visible" : L"hidden");
    Print("window",
          std::wstring(line) + L" " + ClassOf(window) + L" '" + WindowText(window) + L"'");
    return TRUE;
}

int Metrics() {
    HDC screen = GetDC(nullptr);
    std::printf("dpi: %d\n", GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    std::printf("small-icon: %d\n", GetSystemMetrics(SM_CXSMICON));
    return 0;
}

int Quit(const std::wstring& windowClass, DWORD timeoutMs) {
    HWND window = WaitFor(timeoutMs, [&] { return FindWindowW(windowClass.c_str(), nullptr); });
    if (window == nullptr) {
        std::printf("error: no window\n");
        return 1;
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

int Power(const std::wstring& event) {
    HWND program = FindWindowW(L"TarnwellWatchHiddenWindow", nullptr);
    if (program == nullptr) {
        std::printf("error: no program window\n");
        return 1;
    }
    const WPARAM kind = event == L"suspend" ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC;
    // Sent, not posted, as the system sends it: the program has handled it on return.
    DWORD_PTR answer = 0;
    const bool sent =
        SendMessageTimeoutW(program, WM_POWERBROADCAST, kind, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    std::printf("sent: %s\n", sent ? "yes" : "no");
    return sent ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"box" && argc == 5) {
        return Box(argv[2], static_cast<DWORD>(_wtoi(argv[3])), _wtoi(argv[4]));
    }
    if (command == L"menu" && argc >= 3) {
        return Menu(static_cast<DWORD>(_wtoi(argv[2])),
                    std::vector<std::wstring>(argv + 3, argv + argc));
    }
    if (command == L"ask" && argc == 7) {
        return Ask(argv[2], static_cast<DWORD>(_wtoi(argv[3])), argv[4],
                   std::wstring(argv[5]) == L"1", argv[6]);
    }
    if (command == L"balloon" && argc == 3) {
        return Balloon(static_cast<DWORD>(_wtoi(argv[2])));
    }
    if (command == L"hold" && argc == 4) {
        return Hold(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
    }
    if (command == L"tooltip" && argc == 3) {
        return Tooltip(static_cast<DWORD>(_wtoi(argv[2])));
    }
    if (command == L"close" && argc == 4) {
        return Close(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
    }
    if (command == L"metrics") {
        return Metrics();
    }
    if (command == L"quit" && argc == 4) {
        return Quit(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
    }
    if (command == L"windows") {
        EnumWindows(ListWindow, 0);
        return 0;
    }
    if (command == L"power" && argc == 3 &&
        (std::wstring(argv[2]) == L"suspend" || std::wstring(argv[2]) == L"resume")) {
        return Power(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: box CAPTION TIMEOUT_MS BUTTON_ID | menu TIMEOUT_MS KEY... | "
                 "ask CAPTION TIMEOUT_MS ADDRESS 0|1 ok|escape | "
                 "balloon TIMEOUT_MS | tooltip TIMEOUT_MS | hold PATH MS | close TEXT TIMEOUT_MS | "
                 "windows | metrics | quit CLASS TIMEOUT_MS | "
                 "power suspend|resume\n");
    return 2;
}
