#pragma once
// Runs the test thread's messages, as the program's loop would.

#include <chrono>
#include <functional>

#include "platform/win32/Win32Api.h"

namespace tw::win32 {

// Handles the thread's messages until `done` or until `limit` has passed.
inline void PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace tw::win32
