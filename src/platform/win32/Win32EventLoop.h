#pragma once

#include "platform/EventLoop.h"
#include "platform/win32/HiddenWindow.h"

namespace tw::win32 {

// The thread's message loop.
class Win32EventLoop final : public IEventLoop {
public:
    void Quit() override;

    // Runs until Quit, or until a handler of `window` raised an error, which is then
    // raised here.
    static void Run(HiddenWindow& window);
};

}  // namespace tw::win32
