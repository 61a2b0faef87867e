/*
 * Lets a test play the platform's timers by hand. CreateTimer keeps a shared State for the timer
 * it makes, so the test can inspect and tick it through Last and Tick while the code under test
 * owns the Timer itself. Turning a timer on or off goes into the shared journal, which puts it in
 * order with whatever else is written there; a changed interval does not.
 */
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "support/fakes/CallJournal.h"

namespace tw::test {

// Timers that tick only when the test says so.
class FakeTimers final : public ITimerFactory {
public:
    struct State {
        std::function<void()> Tick;
        int32_t Interval = 0;
        bool Enabled = false;
        int Starts = 0;  // countdowns begun: enabling, or a new interval while enabled
    };
    class Timer final : public ITimer {
    public:
        Timer(std::shared_ptr<State> state, std::shared_ptr<CallJournal> journal)
            : state_(std::move(state)), journal_(std::move(journal)) {}
        // Created still holds the State after the timer is gone, so the callback is cleared here
        // to keep a later Tick from calling into a destroyed owner.
        ~Timer() override { state_->Tick = nullptr; }
        void Interval(int32_t milliseconds) override {
            state_->Interval = milliseconds;
            state_->Starts += state_->Enabled ? 1 : 0;
        }
        void Enabled(bool enabled) override {
            state_->Enabled = enabled;
            // Enabling a timer that already runs begins another countdown: on twice in a row gives
            // 2 starts.
            state_->Starts += enabled ? 1 : 0;
            journal_->push_back(enabled ? u"Timer on" : u"Timer off");
        }
        bool Enabled() const override { return state_->Enabled; }

    private:
        std::shared_ptr<State> state_;
        std::shared_ptr<CallJournal> journal_;
    };

    explicit FakeTimers(std::shared_ptr<CallJournal> journal) : Journal(std::move(journal)) {}
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> tick) override {
        Created.push_back(std::make_shared<State>());
        Created.back()->Tick = std::move(tick);
        return std::make_unique<Timer>(Created.back(), Journal);
    }
    // Ticks the last timer made, as the platform would once its interval passed.
    void Tick() {
        // Needs a CreateTimer call before it, as does Last.
        State& timer = *Created.back();
        if (timer.Enabled && timer.Tick) {
            timer.Tick();
        }
    }
    State& Last() { return *Created.back(); }

    std::shared_ptr<CallJournal> Journal;
    std::vector<std::shared_ptr<State>> Created;
};

}  // namespace tw::test
