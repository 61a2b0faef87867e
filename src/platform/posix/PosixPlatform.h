#pragma once

#include "platform/Platform.h"

namespace tw::posix {

// The ports Linux serves without a GUI: arguments, clock, sockets, ICMP. The GUI layer
// adds the message box and the windowing.
PlatformPorts MakePosixPorts(int argc, const char* const* argv);

}  // namespace tw::posix
