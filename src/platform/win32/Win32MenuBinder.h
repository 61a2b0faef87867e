#pragma once
// The menu binder: a right click on the tray icon opens the form's context menu at the
// cursor; the chosen item becomes the form's click event.

#include <memory>

#include "platform/MenuBinder.h"
#include "platform/win32/Win32TrayIcon.h"

namespace tw::win32 {

class Win32MenuBinderFactory final : public IMenuBinderFactory {
public:
    explicit Win32MenuBinderFactory(std::shared_ptr<Win32TrayIcon> icon) : icon_(std::move(icon)) {}
    std::unique_ptr<ITrayMenuBinder> CreateMenuBinder() override;

private:
    std::shared_ptr<Win32TrayIcon> icon_;
};

}  // namespace tw::win32
