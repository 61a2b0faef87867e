#pragma once
// Window housekeeping that the support library does for the program: the hidden main
// window, window icons, icon pictures, unloading the form.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tw {

using WindowHandle = std::intptr_t;

// An icon picture loaded from the program's resources; the platform knows its inside.
class Picture {
public:
    virtual ~Picture() = default;
};
using PictureRef = std::shared_ptr<const Picture>;

class IWindowing {
public:
    virtual ~IWindowing() = default;
    virtual void InitCommonControls() = 0;
    virtual WindowHandle MainWindowHandle() = 0;
    // false when the icon resource does not exist.
    virtual bool SetWindowIcon(WindowHandle window, const std::u16string& iconName) = 0;
    // The notification-area picture of an icon resource at the size the area shows on
    // this display (16x16 at 100 %; a platform may hand over every size and let the area
    // pick), or nullptr when the resource does not exist.
    virtual PictureRef LoadIconSmall(const std::u16string& iconName) = 0;
    // Gives a newly loaded form its window; UnloadForm(window) then runs `unload` once.
    // A platform without form windows gives 0 and never runs it.
    virtual WindowHandle RegisterForm(std::function<void()> unload) {
        static_cast<void>(unload);
        return 0;
    }
    // Unloads the form that owns `window`; false when no such form is loaded.
    virtual bool UnloadForm(WindowHandle window) = 0;
};

}  // namespace tw
