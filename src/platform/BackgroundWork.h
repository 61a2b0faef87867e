#pragma once
// Work that must not block the UI thread: it runs on a worker, and its continuation runs
// afterwards on the UI thread.

#include <functional>

namespace tw {

class IBackgroundWork {
public:
    virtual ~IBackgroundWork() = default;
    // Runs `work` on a worker thread, then `then` on the UI thread. `work` may touch only
    // what it owns or shares by counted reference: the program may end while it runs,
    // and then `then` never runs. An error raised by `then` goes to the top-level
    // handler. Work that throws does not end the process from its worker: `then` is
    // skipped and the error is raised on the UI thread in its place, so it reaches the
    // same handler.
    virtual void Run(std::function<void()> work, std::function<void()> then) = 0;
};

}  // namespace tw
