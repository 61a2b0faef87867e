#include "platform/qt/DisplayProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tw::qt {

bool CanOpenDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0) {
        return true;  // another platform plugin was chosen on purpose; Qt reports its own
    }
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool ok = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        if (ok) {
            return true;
        }
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return platform == nullptr && wayland != nullptr && *wayland != '\0';
}

}  // namespace tw::qt
