#include "platform/win32/Win32TrayIcon.h"

#include <algorithm>

#include "platform/ErrorRecord.h"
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
        case kBalloonWarning: return NIIF_WARNING;
        default: return NIIF_NONE;
    }
}

}  // namespace

Win32TrayIcon::Win32TrayIcon(std::shared_ptr<HiddenWindow> window)
    : window_(std::move(window)), taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {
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
    if (taskbarCreated_ != 0) {
        // Explorer restarted: its notification area is new and empty.
        window_->On(taskbarCreated_, [this](WPARAM, LPARAM) -> LRESULT {
            if (visible_) {
                Add();
            }
            return 0;
        });
    }
}

Win32TrayIcon::~Win32TrayIcon() {
    if (visible_) {
        NOTIFYICONDATAW record = Record(0);
        Shell_NotifyIconW(NIM_DELETE, &record);
    }
    window_->On(kTrayCallbackMessage, nullptr);
    if (taskbarCreated_ != 0) {
        window_->On(taskbarCreated_, nullptr);
    }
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
    record.hIcon = IconOf(picture_);
    CopyText(record.szTip, tip_);
    if (Shell_NotifyIconW(NIM_ADD, &record) == 0) {
        return false;
    }
    // Version 4: the standard tooltip (NIF_SHOWTIP) and the mouse events with the icon id.
    record.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &record);
    return true;
}

void Win32TrayIcon::TipText(const std::u16string& text) {
    tip_ = Wide(text);
    if (visible_) {
        NOTIFYICONDATAW record = Record(NIF_TIP | NIF_SHOWTIP);
        CopyText(record.szTip, tip_);
        Shell_NotifyIconW(NIM_MODIFY, &record);
    }
}

void Win32TrayIcon::TrayIcon(const PictureRef& picture) {
    PictureRef previous = std::exchange(picture_, picture);
    if (visible_) {
        NOTIFYICONDATAW record = Record(NIF_ICON);
        record.hIcon = IconOf(picture_);
        Shell_NotifyIconW(NIM_MODIFY, &record);
    }
    // `previous` goes only now, after the notification area has the new one.
}

void Win32TrayIcon::IconVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    if (visible) {
        if (!Add()) {
            RaiseError(kErrInvalidCall, kSource, u"The notification area cannot show the icon");
        }
        visible_ = true;
    } else {
        NOTIFYICONDATAW record = Record(0);
        Shell_NotifyIconW(NIM_DELETE, &record);
        visible_ = false;
    }
}

void Win32TrayIcon::ShowBalloon(const std::u16string& text, const std::u16string& title,
                                int32_t iconKind) {
    if (!visible_) {
        return;  // a balloon needs the icon it points at
    }
    NOTIFYICONDATAW record = Record(NIF_INFO);
    CopyText(record.szInfo, Wide(text));
    CopyText(record.szInfoTitle, Wide(title));
    record.dwInfoFlags = BalloonFlags(iconKind);
    Shell_NotifyIconW(NIM_MODIFY, &record);
}

}  // namespace tw::win32
