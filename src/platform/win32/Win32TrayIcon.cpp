#include "platform/win32/Win32TrayIcon.h"

#include <algorithm>
#include <iterator>

#include "platform/ErrorRecord.h"
#include "platform/SupportLibrary.h"
#include "platform/TooltipText.h"
#include "platform/Utf.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Picture.h"

namespace tw::win32 {

namespace {

constexpr UINT kIconId = 1;
constexpr char16_t kSource[] = u"TrayIcon";

// Copies as much of `text` as fits, always NUL-terminated.
template <size_t N>
void CopyText(wchar_t (&field)[N], std::wstring_view text) {
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), n, field);
    field[n] = L'\0';
}

DWORD BalloonFlags(int32_t iconKind) {
    switch (iconKind) {
        case kBalloonInfo: return NIIF_INFO;
        case kBalloonWarning:
        case kBalloonDegraded: return NIIF_WARNING;
        default: return NIIF_NONE;
    }
}

// An elevated program gets no messages from Explorer's lower integrity level unless it
// lets them through; without this, its icon would not come back after Explorer restarts.
void AllowFromExplorer(HWND window, UINT message) {
    using FilterEx = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);  // Windows 7 and later
    using Filter = BOOL(WINAPI*)(UINT, DWORD);                 // Vista
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (auto filterEx = reinterpret_cast<FilterEx>(
            reinterpret_cast<void (*)()>(GetProcAddress(user, "ChangeWindowMessageFilterEx")))) {
        filterEx(window, message, MSGFLT_ALLOW, nullptr);
    } else if (auto filter = reinterpret_cast<Filter>(reinterpret_cast<void (*)()>(
                   GetProcAddress(user, "ChangeWindowMessageFilter")))) {
        filter(message, MSGFLT_ADD);
    }
}

bool ShellNotify(DWORD message, NOTIFYICONDATAW& record) {
    return Shell_NotifyIconW(message, &record) != 0;
}

}  // namespace

Win32TrayIcon::Win32TrayIcon(std::shared_ptr<HiddenWindow> window, Notify notify,
                             TrayWaiting waiting)
    : window_(std::move(window)),
      notify_(notify ? std::move(notify) : Notify(ShellNotify)),
      waiting_(waiting),
      taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {
    SetIconSize(WindowDpi(window_->Handle()));
    window_->On(kTrayCallbackMessage, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Version 4: the event in the low word of lParam, the anchor point in wParam.
        if (mouse_ && HIWORD(lParam) == kIconId) {
            const POINT at{static_cast<short>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam))};
            // Copied: choosing Exit releases the binder, and with it `mouse_`, mid-call.
            MouseListener listener = mouse_;
            listener(LOWORD(lParam), at);
        }
        return 0;
    });
    // The monitor's DPI changed: the picture is loaded again at the new small icon size.
    window_->On(WM_DPICHANGED, [this](WPARAM wParam, LPARAM) -> LRESULT {
        const int before = iconSize_;
        SetIconSize(LOWORD(wParam));
        if (visible_ && iconSize_ != before) {
            NOTIFYICONDATAW record = Record(NIF_ICON);
            record.hIcon = IconOf(picture_, iconSize_);
            Modify(record);
        }
        return 0;
    });
    if (taskbarCreated_ != 0) {
        AllowFromExplorer(window_->Handle(), taskbarCreated_);
        // Explorer started (at logon, after the program) or restarted: its notification
        // area is new and empty.
        window_->On(taskbarCreated_, [this](WPARAM, LPARAM) -> LRESULT {
            SetIconSize(WindowDpi(window_->Handle()));
            if (waitingForArea_) {
                added_ = added_ || Add();
            } else if (visible_) {
                Add();
            }
            return 0;
        });
    }
}

Win32TrayIcon::~Win32TrayIcon() {
    if (visible_) {
        NOTIFYICONDATAW record = Record(0);
        notify_(NIM_DELETE, record);
    }
    window_->On(kTrayCallbackMessage, nullptr);
    window_->On(WM_DPICHANGED, nullptr);
    if (taskbarCreated_ != 0) {
        window_->On(taskbarCreated_, nullptr);
    }
}

void Win32TrayIcon::SetIconSize(UINT dpi) {
    const int size = SmallIconSizeForDpi(dpi);
    if (size != iconSize_) {
        tsOutputDebugString(u"Win32TrayIcon::SetIconSize() ==> " + DecimalText(size) + u" px at " +
                            DecimalText(dpi) + u" dpi");
    }
    iconSize_ = size;
}

NOTIFYICONDATAW Win32TrayIcon::Record(UINT flags) const {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window_->Handle();
    record.uID = kIconId;
    record.uFlags = flags;
    return record;
}

bool Win32TrayIcon::Add() {
    NOTIFYICONDATAW record = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    record.uCallbackMessage = kTrayCallbackMessage;
    record.hIcon = IconOf(picture_, iconSize_);
    CopyText(record.szTip, tip_);
    if (!notify_(NIM_ADD, record)) {
        // A busy Explorer (at logon) can add the icon yet answer NIM_ADD with a time-out;
        // every NIM_ADD after that fails, a NIM_MODIFY finds the icon.
        NOTIFYICONDATAW existing = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
        existing.uCallbackMessage = record.uCallbackMessage;
        existing.hIcon = record.hIcon;
        CopyText(existing.szTip, tip_);
        if (!notify_(NIM_MODIFY, existing)) {
            return false;
        }
    }
    // Version 4: the standard tooltip (NIF_SHOWTIP), the mouse and keyboard events with
    // the icon id and the anchor point.
    record.uVersion = NOTIFYICON_VERSION_4;
    notify_(NIM_SETVERSION, record);
    return true;
}

void Win32TrayIcon::Modify(NOTIFYICONDATAW& record) {
    if (notify_(NIM_MODIFY, record)) {
        return;
    }
    if (Add()) {
        notify_(NIM_MODIFY, record);
    }
}

void Win32TrayIcon::WaitForNotificationArea() {
    // A thread timer: its WM_TIMER has no window, so no handler of the hidden window
    // (the form's timers) sees it.
    const UINT_PTR retry = SetTimer(nullptr, 0, waiting_.RetryMs, nullptr);
    const ULONGLONG deadline = GetTickCount64() + waiting_.TotalMs;
    waitingForArea_ = true;
    added_ = false;
    bool quit = false;
    while (!added_ && GetTickCount64() < deadline) {
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            // The program is ending (the session, or a failed handler): the main loop
            // must see the quit too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            quit = true;
            break;
        }
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == retry) {
            added_ = Add();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, retry);
    waitingForArea_ = false;
    if (!added_ && !quit) {
        RaiseError(kErrInvalidCall, kSource, kNoNotificationAreaText);
    }
}

void Win32TrayIcon::TipText(const std::u16string& text) {
    NOTIFYICONDATAW record = Record(NIF_TIP | NIF_SHOWTIP);
    tip_ = Wide(FitTooltip(text, std::size(record.szTip) - 1));
    if (visible_) {
        CopyText(record.szTip, tip_);
        Modify(record);
    }
}

void Win32TrayIcon::TrayIcon(const PictureRef& picture) {
    PictureRef previous = std::exchange(picture_, picture);
    if (visible_) {
        NOTIFYICONDATAW record = Record(NIF_ICON);
        record.hIcon = IconOf(picture_, iconSize_);
        Modify(record);
    }
    // `previous` goes only now, after the notification area has the new one.
}

void Win32TrayIcon::IconVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    if (visible) {
        if (!Add()) {
            WaitForNotificationArea();
            if (!added_) {
                return;  // the program is ending
            }
        }
        visible_ = true;
    } else {
        NOTIFYICONDATAW record = Record(0);
        notify_(NIM_DELETE, record);
        visible_ = false;
    }
}

void Win32TrayIcon::ShowBalloon(const std::u16string& text, const std::u16string& title,
                                int32_t iconKind) {
    if (!visible_) {
        return;  // a balloon needs the icon it points at
    }
    NOTIFYICONDATAW record = Record(NIF_INFO);
    CopyText(record.szInfo, Wide(FitBalloonText(text, std::size(record.szInfo) - 1)));
    CopyText(record.szInfoTitle, Wide(title));
    record.dwInfoFlags = BalloonFlags(iconKind);
    Modify(record);
}

}  // namespace tw::win32
