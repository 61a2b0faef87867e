#pragma once

#include <functional>
#include <map>

#include "platform/Windowing.h"

namespace tw::qt {

// Window housekeeping on Qt. The Linux program has no visible main window; its handle
// stands for the application, whose icon Qt gives every window. A form's window is a
// number that finds its unload procedure.
class QtWindowing final : public IWindowing {
public:
    explicit QtWindowing(bool haveDisplay) : haveDisplay_(haveDisplay) {}
    void InitCommonControls() override {}
    WindowHandle MainWindowHandle() override { return kMainWindow; }
    bool SetWindowIcon(WindowHandle window, const std::u16string& iconName) override;
    PictureRef LoadIconSmall(const std::u16string& iconName) override;
    WindowHandle RegisterForm(std::function<void()> unload) override;
    bool UnloadForm(WindowHandle window) override;
    // The session ends: every loaded form unloads as its Exit would. False when none was
    // loaded.
    bool UnloadForms();

    static constexpr WindowHandle kMainWindow = 1;

private:
    bool haveDisplay_;
    WindowHandle nextForm_ = kMainWindow + 1;
    std::map<WindowHandle, std::function<void()>> forms_;
};

}  // namespace tw::qt
