#pragma once

#include <memory>

#include "platform/Platform.h"

namespace tw::test {

// The system's sleep and network events when the test says so, and clocks it sets.
class FakeSystemEvents final : public ISystemEvents {
public:
    class Watching final : public ISystemWatch {
    public:
        explicit Watching(FakeSystemEvents& owner) : owner_(owner) {}
        ~Watching() override { owner_.Sink = nullptr; }

    private:
        FakeSystemEvents& owner_;
    };
    std::unique_ptr<ISystemWatch> Watch(ISystemEventsSink& sink) override {
        Sink = &sink;
        return std::make_unique<Watching>(*this);
    }
    SleepClocks ReadClocks() override { return Clocks; }

    void Suspend() {
        if (Sink) {
            Sink->SystemSuspending();
        }
    }
    void Resume() {
        if (Sink) {
            Sink->SystemResumed();
        }
    }
    void NetworkChange() {
        if (Sink) {
            Sink->NetworkChanged();
        }
    }
    // Time passes, `asleep` of it with the system asleep.
    void Pass(int64_t awakeNanos, int64_t asleepNanos = 0) {
        Clocks.Awake += awakeNanos;
        Clocks.Total += awakeNanos + asleepNanos;
    }

    ISystemEventsSink* Sink = nullptr;
    SleepClocks Clocks{5000000000, 7000000000};
};

}  // namespace tw::test
