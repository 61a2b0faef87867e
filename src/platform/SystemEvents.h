#pragma once
// Sleep, resume and network changes as the system reports them, and the two clocks that
// tell afterwards whether the system slept.

#include <cstdint>
#include <memory>

namespace tw {

// Receives the system's events, on the UI thread.
class ISystemEventsSink {
public:
    virtual ~ISystemEventsSink() = default;
    // The system is about to sleep.
    virtual void SystemSuspending() = 0;
    // The system is back from sleep (also when the suspend was called off).
    virtual void SystemResumed() = 0;
    // An address or a route came or went; a burst of changes may come as several calls.
    virtual void NetworkChanged() = 0;
};

// Delivery goes on while this lives.
class ISystemWatch {
public:
    virtual ~ISystemWatch() = default;
};

// Both clocks read at one moment, in nanoseconds from an arbitrary origin.
struct SleepClocks {
    int64_t Awake = 0;  // stands still while the system sleeps
    int64_t Total = 0;  // runs on through sleep
};

class ISystemEvents {
public:
    virtual ~ISystemEvents() = default;
    // Delivers the system's events to `sink` until the watch is destroyed. A source the
    // system does not offer (no system bus, no power service) is left out silently: the
    // clocks still show a sleep afterwards.
    virtual std::unique_ptr<ISystemWatch> Watch(ISystemEventsSink& sink) = 0;
    virtual SleepClocks ReadClocks() = 0;
};

}  // namespace tw
