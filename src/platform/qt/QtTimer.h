/*
 * A repeating timer that calls a given function from the Qt event loop, and the factory that makes
 * it; a new one stands still until Enabled(true).
 */
#pragma once

#include <QTimer>

#include <functional>
#include <memory>

#include "platform/Timer.h"

namespace tw::qt {

class QtTimer final : public ITimer {
public:
    explicit QtTimer(std::function<void()> tick);
    void Interval(int32_t milliseconds) override;
    void Enabled(bool enabled) override;
    bool Enabled() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class QtTimerFactory final : public ITimerFactory {
public:
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> tick) override {
        return std::make_unique<QtTimer>(std::move(tick));
    }
};

}  // namespace tw::qt
