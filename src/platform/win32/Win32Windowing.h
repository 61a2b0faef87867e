#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/Windowing.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/UniqueHandle.h"

namespace tw::win32 {

// Window housekeeping on the hidden window: it is the program's main window and the
// tray form's window at once.
class Win32Windowing final : public IWindowing {
public:
    explicit Win32Windowing(std::shared_ptr<HiddenWindow> window);
    ~Win32Windowing() override;
    void InitCommonControls() override;
    WindowHandle MainWindowHandle() override;
    bool SetWindowIcon(WindowHandle window, const std::u16string& iconName) override;
    PictureRef LoadIconSmall(const std::u16string& iconName) override;
    WindowHandle RegisterForm(std::function<void()> unload) override;
    bool UnloadForm(WindowHandle window) override;

private:
    std::shared_ptr<HiddenWindow> window_;
    std::function<void()> unload_;
    // The icons a window shows live as long as the window shows them.
    std::map<HWND, std::pair<UniqueIcon, UniqueIcon>> windowIcons_;
};

}  // namespace tw::win32
