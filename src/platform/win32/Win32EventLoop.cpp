/*
 * Pumps the thread's messages until WM_QUIT or a GetMessageW error, then rethrows the failure the
 * hidden window kept, if any.
 */
#include "platform/win32/Win32EventLoop.h"

namespace tw::win32 {

void Win32EventLoop::Quit() {
    PostQuitMessage(0);
}

void Win32EventLoop::Run(HiddenWindow& window) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (std::exception_ptr failure = window.TakeFailure()) {
        std::rethrow_exception(failure);
    }
}

}  // namespace tw::win32
