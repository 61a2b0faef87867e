/*
 * Assembles the Linux implementations of the platform interfaces into one bundle of shared
 * pointers. Each call builds fresh objects, so state such as the socket library's start count is
 * not shared between two bundles; callers that must share it have to copy the same bundle.
 */
#include "platform/posix/PosixPlatform.h"

#include "platform/posix/IcmpSocket.h"
#include "platform/posix/PosixAppServices.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixFileAppender.h"
#include "platform/posix/PosixLoginStart.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/PosixSockets.h"

namespace tw::posix {

PlatformPorts MakePosixPorts(int argc, const char* const* argv) {
    PlatformPorts ports;
    ports.AppServices = std::make_shared<PosixAppServices>(argc, argv);
    ports.Clock = std::make_shared<PosixClock>();
    ports.Sockets = std::make_shared<PosixSocketLibrary>();
    ports.Icmp = std::make_shared<PosixIcmpService>();
    ports.Files = std::make_shared<PosixFileAppender>();
    ports.Shell = std::make_shared<PosixShell>();
    ports.LoginStart = std::make_shared<PosixLoginStart>();
    return ports;
}

}  // namespace tw::posix
