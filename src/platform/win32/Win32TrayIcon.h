#pragma once
// The tray icon: one NOTIFYICONDATAW icon of the hidden window, with its tooltip and
// balloons.

#include <functional>
#include <memory>
#include <string>

#include "platform/TrayIcon.h"
#include "platform/win32/HiddenWindow.h"

namespace tw::win32 {

class Win32TrayIcon final : public ITrayIcon {
public:
    explicit Win32TrayIcon(std::shared_ptr<HiddenWindow> window);
    ~Win32TrayIcon() override;
    Win32TrayIcon(const Win32TrayIcon&) = delete;
    Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

    void TipText(const std::u16string& text) override;
    void TrayIcon(const PictureRef& picture) override;
    void IconVisible(bool visible) override;
    void ShowBalloon(const std::u16string& text, const std::u16string& title,
                     int32_t iconKind) override;

    // The mouse on the icon: the notification area's event (WM_CONTEXTMENU, NIN_SELECT,
    // ...) and where it happened, in screen coordinates. One listener, the menu binder.
    using MouseListener = std::function<void(UINT event, POINT at)>;
    void OnMouse(MouseListener listener) { mouse_ = std::move(listener); }

    HWND Window() const { return window_->Handle(); }

private:
    NOTIFYICONDATAW Record(UINT flags) const;
    bool Add();

    std::shared_ptr<HiddenWindow> window_;
    UINT taskbarCreated_ = 0;
    bool visible_ = false;
    std::wstring tip_;
    PictureRef picture_;  // held while the notification area shows it
    MouseListener mouse_;
};

}  // namespace tw::win32
