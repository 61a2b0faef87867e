/*
 * Reads the system clocks as single nanosecond counts and arms a timerfd on the monotonic one, so
 * a deadline computed from MonotonicNanos can go to ArmAt unchanged.
 */
#include "platform/posix/DeadlineTimer.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace tw::posix {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

int64_t ClockNanos(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

}  // namespace

int64_t MonotonicNanos() {
    return ClockNanos(CLOCK_MONOTONIC);
}
int64_t RealtimeNanos() {
    return ClockNanos(CLOCK_REALTIME);
}

DeadlineTimer::DeadlineTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

bool DeadlineTimer::ArmAt(int64_t monotonicNanos) {
    itimerspec setting{};
    // An all-zero value would disarm the timer instead of firing at once.
    if (monotonicNanos <= 0) {
        monotonicNanos = 1;
    }
    // 1500000000 ns splits into 1 s and 500000000 ns; the remainder stays below a full second, as
    // timerfd_settime demands of tv_nsec.
    setting.it_value.tv_sec = static_cast<time_t>(monotonicNanos / kNanosPerSecond);
    setting.it_value.tv_nsec = static_cast<long>(monotonicNanos % kNanosPerSecond);
    return timerfd_settime(fd_.Get(), TFD_TIMER_ABSTIME, &setting, nullptr) == 0;
}

void DeadlineTimer::Acknowledge() {
    // The descriptor is non-blocking, so this returns at once even when the timer has not fired.
    uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_.Get(), &expirations, sizeof expirations);
}

}  // namespace tw::posix
