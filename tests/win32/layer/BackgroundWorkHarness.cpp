// The background-work contract on the Win32 layer: its worker threads, the hidden window
// they post to, and the message loop that raises what a handler left uncaught.

#include "BackgroundWorkContract.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/Win32BackgroundWork.h"
#include "platform/win32/Win32EventLoop.h"

namespace tw::test {
namespace {

// A named CALLBACK: a lambda converts only to the default calling convention, which on
// 32-bit Windows is not the timer procedure's stdcall.
void CALLBACK EndLoop(HWND, UINT, UINT_PTR, DWORD) {
    PostQuitMessage(0);
}

class Win32Harness final : public BackgroundWorkHarness {
public:
    IBackgroundWork& Work() override { return work_; }
    std::optional<UncaughtError> RunUntilUncaughtError(std::chrono::milliseconds limit) override {
        // The loop ends at an error of a handler; the timer only ends a test that would hang.
        const UINT_PTR guard =
            SetTimer(window_->Handle(), 1, static_cast<UINT>(limit.count()), EndLoop);
        std::optional<UncaughtError> error;
        try {
            win32::Win32EventLoop::Run(*window_);
        } catch (...) {
            error = UncaughtError{CurrentErrorRecord(), std::this_thread::get_id()};
        }
        KillTimer(window_->Handle(), guard);
        return error;
    }

private:
    std::shared_ptr<win32::HiddenWindow> window_ = std::make_shared<win32::HiddenWindow>();
    win32::Win32BackgroundWork work_{window_};
};

}  // namespace

std::unique_ptr<BackgroundWorkHarness> MakeBackgroundWorkHarness() {
    return std::make_unique<Win32Harness>();
}

}  // namespace tw::test
