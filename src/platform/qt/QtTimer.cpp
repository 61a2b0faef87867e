/*
 * Forwards interval and on/off state to a QTimer and runs the tick inside RunGuarded at each
 * timeout.
 */
#include "platform/qt/QtTimer.h"

#include "platform/qt/EventGuard.h"

namespace tw::qt {

QtTimer::QtTimer(std::function<void()> tick) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { RunGuarded(tick); });
}

void QtTimer::Interval(int32_t milliseconds) {
    timer_.setInterval(milliseconds);
}

void QtTimer::Enabled(bool enabled) {
    if (enabled) {
        // Starting a running timer begins its interval anew.
        timer_.start();
    } else {
        timer_.stop();
    }
}

}  // namespace tw::qt
