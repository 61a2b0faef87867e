#include "platform/win32/Win32BackgroundWork.h"

#include <exception>
#include <thread>

namespace tw::win32 {

namespace {

using Continuation = std::function<void()>;

// The continuation travels in lParam; whoever takes the message owns it.
std::unique_ptr<Continuation> TakeContinuation(LPARAM lParam) {
    return std::unique_ptr<Continuation>(reinterpret_cast<Continuation*>(lParam));
}

}  // namespace

Win32BackgroundWork::Win32BackgroundWork(std::shared_ptr<HiddenWindow> window, Post post)
    : window_(std::move(window)), post_(post) {
    window_->On(kWorkDoneMessage, [](WPARAM, LPARAM lParam) -> LRESULT {
        std::unique_ptr<Continuation> then = TakeContinuation(lParam);
        if (then && *then) {
            (*then)();
        }
        return 0;
    });
}

Win32BackgroundWork::~Win32BackgroundWork() {
    window_->On(kWorkDoneMessage, nullptr);
    // Continuations that arrived but never ran are dropped, not leaked.
    MSG msg;
    while (PeekMessageW(&msg, window_->Handle(), kWorkDoneMessage, kWorkDoneMessage, PM_REMOVE)) {
        TakeContinuation(msg.lParam);
    }
}

void Win32BackgroundWork::Run(std::function<void()> work, std::function<void()> then) {
    const HWND target = window_->Handle();
    auto pending = std::make_unique<Continuation>(std::move(then));
    std::thread([target, post = post_, work = std::move(work),
                 pending = std::move(pending)]() mutable {
        try {
            work();
        } catch (...) {
            // Work should not fail; if it does, the failure is raised on the UI thread.
            *pending = [failure = std::current_exception()] { std::rethrow_exception(failure); };
        }
        const auto message = reinterpret_cast<LPARAM>(pending.get());
        if (post(target, kWorkDoneMessage, 0, message)) {
            pending.release();  // the window's queue owns it now
        } else if (DWORD_PTR answer = 0; SendMessageTimeoutW(target, kWorkDoneMessage, 0, message,
                                                             SMTO_NORMAL, INFINITE, &answer)) {
            // Handled: the handler took it (and freed it, even if it raised). Without a
            // handler, at the program's end, it stays unfreed rather than freed twice.
            pending.release();
        }
        // Otherwise the window is gone with the program, and the continuation with it.
    }).detach();
}

}  // namespace tw::win32
