#include "platform/qt/QtWindowing.h"

namespace tw::qt {

bool QtWindowing::SetWindowIcon(WindowHandle /*window*/, const std::u16string& /*iconName*/) {
    // The icons arrive with the tray layer; until then every window keeps Qt's default.
    return true;
}

PictureRef QtWindowing::LoadIconSmall(const std::u16string& /*iconName*/) { return nullptr; }

bool QtWindowing::UnloadForm(WindowHandle /*window*/) { return false; }

}  // namespace tw::qt
