#include "platform/qt/EventGuard.h"

namespace tw::qt {

namespace {
std::function<void()> gOnUncaught;
bool gEnding = false;
}  // namespace

void SetUncaughtErrorHandler(std::function<void()> onUncaught) {
    gOnUncaught = std::move(onUncaught);
    gEnding = false;
}

void RunGuarded(const std::function<void()>& handler) {
    if (gEnding) {
        return;
    }
    try {
        handler();
    } catch (...) {
        gEnding = true;
        if (gOnUncaught) {
            gOnUncaught();  // reads the error being handled
        }
    }
}

}  // namespace tw::qt
