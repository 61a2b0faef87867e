// The support library's window functions: the work is the windowing port's, so every
// platform shares them and only the port differs.

#include "platform/Platform.h"
#include "platform/SupportLibrary.h"

namespace tw {

namespace {
IWindowing* Windows() {
    return Platform().Windowing.get();
}
}  // namespace

TsStatus tsGetThunderMainHandle(WindowHandle& result) {
    if (Windows() == nullptr) {
        return kTsNoWindowSystem;
    }
    result = Windows()->MainWindowHandle();
    return kTsOk;
}

TsStatus tsSetWindowResIconAll(WindowHandle window, const std::u16string& iconName) {
    if (Windows() == nullptr) {
        return kTsNoWindowSystem;
    }
    return Windows()->SetWindowIcon(window, iconName) ? kTsOk : kTsResourceNotFound;
}

TsStatus tsFixUserControlsContainerWindow(int32_t& result) {
    result = 0;  // nothing to fix: our tray icons live in no container window
    return kTsOk;
}

TsStatus tsLoadResIconSmall(const std::u16string& iconName, PictureRef& result) {
    if (Windows() == nullptr) {
        return kTsNoWindowSystem;
    }
    PictureRef picture = Windows()->LoadIconSmall(iconName);
    if (!picture) {
        return kTsResourceNotFound;
    }
    result = std::move(picture);
    return kTsOk;
}

TsStatus tsUnloadForm(WindowHandle window) {
    if (Windows() == nullptr) {
        return kTsNoWindowSystem;
    }
    return Windows()->UnloadForm(window) ? kTsOk : kTsWindowNotFound;
}

}  // namespace tw
