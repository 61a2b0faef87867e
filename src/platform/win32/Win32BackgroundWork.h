#pragma once

#include <memory>

#include "platform/BackgroundWork.h"
#include "platform/win32/HiddenWindow.h"

namespace tw::win32 {

// Each piece of work runs on a thread of its own, which then posts the continuation to
// the hidden window. A post the queue refuses (it is full) is sent instead, which no
// queue limit stops: a poll's continuation re-arms its timer, so it must arrive. A thread
// still waiting on the network when the program ends is ended with the process, and its
// continuation never runs.
class Win32BackgroundWork final : public IBackgroundWork {
public:
    // PostMessageW; tests put a refusing one here.
    using Post = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

    explicit Win32BackgroundWork(std::shared_ptr<HiddenWindow> window, Post post = PostMessageW);
    ~Win32BackgroundWork() override;
    void Run(std::function<void()> work, std::function<void()> then) override;

private:
    std::shared_ptr<HiddenWindow> window_;
    Post post_;
};

}  // namespace tw::win32
