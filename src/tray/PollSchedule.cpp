#include "tray/PollSchedule.h"

#include <algorithm>

#include "platform/Platform.h"

namespace tw {

PollSchedule::PollSchedule(std::function<void()> pausePolls, std::function<void()> startPoll)
    : pausePolls_(std::move(pausePolls)),
      startPoll_(std::move(startPoll)),
      early_(RequirePort(Platform().Timers).CreateTimer([this] { EarlyTick(); })),
      events_(Platform().SystemEvents) {}

PollSchedule::~PollSchedule() = default;

void PollSchedule::Watch() {
    if (events_ && !watch_) {
        watch_ = events_->Watch(*this);
    }
}

void PollSchedule::Stop() {
    watch_.reset();
    CancelEarly();
    changeWaiting_ = false;
    away_ = false;
    abandon_ = nullptr;
}

uint64_t PollSchedule::PollStarting(std::function<void()> abandon) {
    // This poll does what an early one was waiting to do.
    CancelEarly();
    asleep_ = false;
    away_ = true;
    abandon_ = std::move(abandon);
    if (events_) {
        started_ = events_->ReadClocks();
        // Also an interval tick that comes first: it sees the changes all the same.
        if (changeWaiting_) {
            lastChangePoll_ = started_.Awake;
        }
    }
    changeWaiting_ = false;
    return ++polls_;
}

bool PollSchedule::PollReturned(uint64_t poll) {
    if (!away_ || poll != polls_) {
        return false;
    }
    away_ = false;
    abandon_ = nullptr;
    if (events_) {
        const SleepClocks now = events_->ReadClocks();
        const int64_t slept = (now.Total - started_.Total) - (now.Awake - started_.Awake);
        if (slept > kSleptNanos) {
            changePending_ = false;
            StartEarly(kResumeSettleMs);
            return false;
        }
    }
    return true;
}

void PollSchedule::PollApplied() {
    if (changePending_) {
        changePending_ = false;
        StartChangePoll();
    }
}

void PollSchedule::SystemSuspending() {
    asleep_ = true;
    Drop();
    StartEarly(kMissedResumeMs);
}

void PollSchedule::SystemResumed() {
    asleep_ = false;
    // A resume without a suspend seen first still means the poll away spanned the sleep.
    Drop();
    StartEarly(kResumeSettleMs);
}

void PollSchedule::NetworkChanged() {
    if (asleep_ || early_->Enabled()) {
        return;  // the poll that comes anyway sees the change
    }
    if (away_) {
        changePending_ = true;
    } else {
        StartChangePoll();
    }
}

void PollSchedule::Drop() {
    pausePolls_();
    changePending_ = false;
    if (away_) {
        away_ = false;
        if (auto abandon = std::move(abandon_)) {
            abandon_ = nullptr;
            abandon();
        }
    }
}

void PollSchedule::StartChangePoll() {
    int64_t wait = kNetworkChangeDelayMs;
    if (lastChangePoll_ && events_) {
        // Whole milliseconds down, so the hold-off is never cut short by a fraction.
        const int64_t sinceMs = (events_->ReadClocks().Awake - *lastChangePoll_) / 1000000;
        wait = std::max(wait, kNetworkHoldOffMs - sinceMs);
    }
    StartEarly(static_cast<int32_t>(wait));
    changeWaiting_ = true;
}

void PollSchedule::StartEarly(int32_t milliseconds) {
    changeWaiting_ = false;
    early_->Interval(milliseconds);
    early_->Enabled(true);
}

void PollSchedule::CancelEarly() {
    if (early_->Enabled()) {
        early_->Enabled(false);
    }
}

void PollSchedule::EarlyTick() {
    early_->Enabled(false);
    startPoll_();
}

}  // namespace tw
