/*
 * Settles once, in the constructor, whether Qt has a display to open. Only X is tried by
 * connecting, and a connection that works stays in connection_; a platform chosen by name and
 * Wayland are accepted on their variables alone.
 */
#include "platform/qt/DisplayProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tw::qt {

void DisplayProbe::Disconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

DisplayProbe::DisplayProbe() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0) {
        canOpen_ = true;  // another platform plugin was chosen on purpose; Qt reports its own
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        connection_.reset(xcb_connect(nullptr, nullptr));
        // xcb_connect returns an object even when it fails, so the error state is what tells, and
        // the failed one still has to be disconnected.
        if (xcb_connection_has_error(connection_.get()) == 0) {
            canOpen_ = true;
            return;
        }
        connection_.reset();
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    canOpen_ = platform == nullptr && wayland != nullptr && *wayland != '\0';
}

DisplayProbe::~DisplayProbe() = default;

}  // namespace tw::qt
