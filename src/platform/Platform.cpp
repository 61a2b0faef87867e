/*
 * Holds the program's single set of ports, which starts empty and is replaced whole by
 * InstallPlatform.
 */
#include "platform/Platform.h"

namespace tw {

namespace {
PlatformPorts& Ports() {
    static PlatformPorts ports;
    return ports;
}
}  // namespace

PlatformPorts& Platform() {
    return Ports();
}

void InstallPlatform(PlatformPorts ports) {
    Ports() = std::move(ports);
}

}  // namespace tw
