#pragma once

#include <memory>

#include "platform/Platform.h"
#include "platform/win32/HiddenWindow.h"

namespace tw::win32 {

// Every port served by Win32, around one hidden window.
struct Win32Platform {
    std::shared_ptr<HiddenWindow> Window;
    PlatformPorts Ports;
};

Win32Platform MakeWin32Platform();

}  // namespace tw::win32
