#pragma once
// The tray icon: one NOTIFYICONDATAW icon of the hidden window, with its tooltip and
// balloons, drawn at the small icon size of the monitor's DPI.

#include <functional>
#include <memory>
#include <string>

#include "platform/TrayIcon.h"
#include "platform/win32/HiddenWindow.h"

namespace tw::win32 {

// How long IconVisible(true) waits for the notification area, and how often it asks.
struct TrayWaiting {
    DWORD TotalMs = kNotificationAreaWaitMs;
    UINT RetryMs = 500;
};

class Win32TrayIcon final : public ITrayIcon {
public:
    // The notification area's call (Shell_NotifyIconW); tests put one of their own here.
    using Notify = std::function<bool(DWORD message, NOTIFYICONDATAW& record)>;
    explicit Win32TrayIcon(std::shared_ptr<HiddenWindow> window, Notify notify = nullptr,
                           TrayWaiting waiting = {});
    ~Win32TrayIcon() override;
    Win32TrayIcon(const Win32TrayIcon&) = delete;
    Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

    void TipText(const std::u16string& text) override;
    void TrayIcon(const PictureRef& picture) override;
    void IconVisible(bool visible) override;
    void ShowBalloon(const std::u16string& text, const std::u16string& title,
                     int32_t iconKind) override;
    // Explorer's notification area shows every icon's tooltip.
    bool ShowsTooltips() const override { return true; }

    // The mouse or the keyboard on the icon: the notification area's event
    // (WM_CONTEXTMENU, NIN_SELECT, NIN_KEYSELECT, ...) and its anchor point in screen
    // coordinates. One listener, the menu binder.
    using MouseListener = std::function<void(UINT event, POINT at)>;
    void OnMouse(MouseListener listener) { mouse_ = std::move(listener); }

    HWND Window() const { return window_->Handle(); }
    // The size in pixels the picture is shown at.
    int IconSize() const { return iconSize_; }

private:
    NOTIFYICONDATAW Record(UINT flags) const;
    bool Add();
    // NIM_MODIFY; when the notification area no longer knows the icon, it is added again
    // whole and the change repeated.
    void Modify(NOTIFYICONDATAW& record);
    void WaitForNotificationArea();
    void SetIconSize(UINT dpi);

    std::shared_ptr<HiddenWindow> window_;
    Notify notify_;
    TrayWaiting waiting_;
    UINT taskbarCreated_ = 0;
    bool visible_ = false;
    bool waitingForArea_ = false;
    bool added_ = false;
    int iconSize_ = 0;
    std::wstring tip_;
    PictureRef picture_;  // held while the notification area shows it
    MouseListener mouse_;
};

}  // namespace tw::win32
