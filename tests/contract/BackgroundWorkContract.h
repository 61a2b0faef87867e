#pragma once
// The rules of IBackgroundWork that every platform layer follows, as one set of tests.
// Each layer's test program links BackgroundWorkContract.cpp and defines
// MakeBackgroundWorkHarness for its own work and event loop.

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/BackgroundWork.h"
#include "platform/ErrorRecord.h"

namespace tw::test {

// What reached the layer's top-level handler, and on which thread.
struct UncaughtError {
    ErrorRecord Record;
    std::thread::id Thread;
};

class BackgroundWorkHarness {
public:
    virtual ~BackgroundWorkHarness() = default;
    virtual IBackgroundWork& Work() = 0;
    // Runs the UI thread's events until an error reaches the top-level handler or `limit`
    // has passed.
    virtual std::optional<UncaughtError> RunUntilUncaughtError(std::chrono::milliseconds limit) = 0;
};

std::unique_ptr<BackgroundWorkHarness> MakeBackgroundWorkHarness();

}  // namespace tw::test
