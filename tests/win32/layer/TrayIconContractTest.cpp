// The tray icon's rules that every layer follows, on the Win32 layer. Needs a display
// and a notification area (the stage runs it under Xvfb with Wine's).

#include <gtest/gtest.h>

#include <memory>

#include "../../contract/TrayIconContract.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/Win32TrayIcon.h"

namespace tw::win32 {
namespace {

// Whether the notification area holds the icon of `window` with id 1.
bool IconPresent(HWND window) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &record) != 0;
}

// The notification area does not tell which balloons it showed.
class Win32TrayIconUnderTest final : public contract::TrayIconUnderTest {
public:
    ITrayIcon& Icon() override { return icon_; }
    void WaitUntilShown() override { ASSERT_TRUE(IconPresent(window_->Handle())); }
    int BalloonsShown() override { return -1; }

private:
    std::shared_ptr<HiddenWindow> window_ = std::make_shared<HiddenWindow>();
    Win32TrayIcon icon_{window_};
};

TEST(TrayIconContract, ABalloonWithoutTheIconShownIsDroppedQuietly) {
    Win32TrayIconUnderTest layer;
    contract::BalloonWithoutTheIconIsDroppedQuietly(layer);
}

}  // namespace
}  // namespace tw::win32
