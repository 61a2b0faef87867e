#pragma once
// A one-shot timer on CLOCK_MONOTONIC whose descriptor goes into a poll set. A bare
// poll timeout is rounded up and slackened (about 1 ms per second); a timerfd armed for
// an absolute deadline fires within a fraction of a millisecond.

#include <cstdint>

#include "platform/posix/UniqueFd.h"

namespace tw::posix {

// Monotonic and real time now, in nanoseconds.
int64_t MonotonicNanos();
int64_t RealtimeNanos();

class DeadlineTimer {
public:
    // An invalid timer (see Valid) when the system has no timer descriptor to give.
    DeadlineTimer();

    bool Valid() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.Get(); }
    // Arms the timer for an absolute monotonic time; false when the system refuses.
    bool ArmAt(int64_t monotonicNanos);
    // Clears a fired timer's readiness.
    void Acknowledge();

private:
    UniqueFd fd_;
};

}  // namespace tw::posix
