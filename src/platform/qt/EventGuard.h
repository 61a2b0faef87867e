#pragma once

#include <functional>

namespace tw::qt {

// Runs an event handler of the core. Qt cannot pass an exception through its event loop,
// so an error the handler does not catch goes to `onUncaught` (set by main), which
// reports it and ends the program; after that no handler runs any more.
void RunGuarded(const std::function<void()>& handler);
void SetUncaughtErrorHandler(std::function<void()> onUncaught);

}  // namespace tw::qt
