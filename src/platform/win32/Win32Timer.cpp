/*
 * Runs any number of timers on one hidden window. Each timer puts its tick in a table shared with
 * the factory, whose single WM_TIMER handler finds it by the id in the message. Timers and handler
 * share ownership of the table, so either may go first. A new timer ticks only after both a
 * positive interval and Enabled(true), in either order.
 */
#include "platform/win32/Win32Timer.h"

namespace tw::win32 {

namespace {

class Win32Timer final : public ITimer {
public:
    Win32Timer(std::shared_ptr<HiddenWindow> window,
               std::shared_ptr<Win32TimerFactory::TickTable> ticks, UINT_PTR id,
               std::function<void()> tick)
        : window_(std::move(window)), ticks_(std::move(ticks)), id_(id) {
        (*ticks_)[id_] = std::move(tick);
    }
    // KillTimer leaves a WM_TIMER already queued; with the entry erased, the handler finds nothing
    // to call for it.
    ~Win32Timer() override {
        Stop();
        ticks_->erase(id_);
    }
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void Interval(int32_t milliseconds) override {
        interval_ = milliseconds;
        if (enabled_) {
            Start();
        }
    }
    void Enabled(bool enabled) override {
        enabled_ = enabled;
        if (enabled) {
            Start();
        } else {
            Stop();
        }
    }
    bool Enabled() const override { return enabled_; }

private:
    // SetTimer on a running id restarts its countdown.
    void Start() {
        // SetTimer would raise 0 to its minimum period and tick fast; here zero or less pauses the
        // timer, still enabled.
        if (interval_ > 0) {
            SetTimer(window_->Handle(), id_, static_cast<UINT>(interval_), nullptr);
        } else {
            Stop();
        }
    }
    void Stop() { KillTimer(window_->Handle(), id_); }

    std::shared_ptr<HiddenWindow> window_;
    std::shared_ptr<Win32TimerFactory::TickTable> ticks_;
    UINT_PTR id_;
    int32_t interval_ = 0;
    bool enabled_ = false;
};

}  // namespace

Win32TimerFactory::Win32TimerFactory(std::shared_ptr<HiddenWindow> window)
    : window_(std::move(window)) {
    window_->On(WM_TIMER, [ticks = ticks_](WPARAM id, LPARAM) -> LRESULT {
        auto it = ticks->find(id);
        if (it != ticks->end()) {
            // Copied: the tick may release its own timer.
            std::function<void()> tick = it->second;
            tick();
        }
        return 0;
    });
}

Win32TimerFactory::~Win32TimerFactory() {
    window_->On(WM_TIMER, nullptr);
}

std::unique_ptr<ITimer> Win32TimerFactory::CreateTimer(std::function<void()> tick) {
    return std::make_unique<Win32Timer>(window_, ticks_, nextId_++, std::move(tick));
}

}  // namespace tw::win32
