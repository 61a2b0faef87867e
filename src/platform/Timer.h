#pragma once
// A timer on the UI thread with a millisecond interval that can be disabled and enabled.

#include <cstdint>
#include <functional>
#include <memory>

namespace tw {

class ITimer {
public:
    virtual ~ITimer() = default;
    // Changing the interval of an enabled timer starts its countdown afresh.
    virtual void Interval(int32_t milliseconds) = 0;
    // Enabling starts the countdown afresh; a disabled timer never ticks.
    virtual void Enabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
};

class ITimerFactory {
public:
    virtual ~ITimerFactory() = default;
    // A disabled timer that calls `tick` on the UI thread at each tick.
    virtual std::unique_ptr<ITimer> CreateTimer(std::function<void()> tick) = 0;
};

}  // namespace tw
