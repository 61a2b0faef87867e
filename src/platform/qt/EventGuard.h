#pragma once

#include <functional>

namespace tw::qt {

// Runs an event handler of the core. Qt cannot pass an exception through its event loop,
// so an error the handler does not catch is reported by `report` and the program is then
// ended by `end` (both set by main); after that no handler runs any more.
void RunGuarded(const std::function<void()>& handler);
void SetUncaughtErrorHandler(std::function<void()> report, std::function<void()> end = {});

// Reports the error that `raise` raises as an uncaught one, but lets the program go on
// when `resolved` says, once the report is over, that its cause went away meanwhile.
// Handlers keep running while the report (a box) is shown.
void ReportUnlessResolved(const std::function<void()>& raise,
                          const std::function<bool()>& resolved);

}  // namespace tw::qt
