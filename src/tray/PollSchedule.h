#pragma once
// When the tray form polls besides its interval: not across a system sleep, shortly
// after a resume, and soon after a network change (in a storm of changes no more often
// than the hold-off allows). The interval timer stays the form's; this only holds it off
// or starts a poll early.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/SystemEvents.h"
#include "platform/Timer.h"

namespace tw {

// After a resume Wi-Fi, DHCP and a VPN take a moment to come back; a poll at once would
// report an outage that is only the network waking up.
inline constexpr int32_t kResumeSettleMs = 2000;
// A network change comes as a burst (address, then its routes); this gathers one burst
// into one poll and still starts it well within a second.
inline constexpr int32_t kNetworkChangeDelayMs = 300;
// Changes can also come as a storm for minutes (a flapping link, a VPN or container
// manager adding and removing addresses hundreds of times a second). Polls brought forward
// by changes start at least this far apart: a storm costs at most 12 polls a minute
// besides the interval's, and the light is at most 5 s behind the network when it ends.
inline constexpr int32_t kNetworkHoldOffMs = 5000;
// If the wake-up is never reported (a lost signal), polling goes on after this long
// awake. The timer's clock stands still during sleep.
inline constexpr int32_t kMissedResumeMs = 60000;
// A poll whose sleeping time exceeds this spanned a system sleep, even if no service
// said so.
inline constexpr int64_t kSleptNanos = 1000000000;

class PollSchedule final : private ISystemEventsSink {
public:
    // `pausePolls` holds the interval timer off; `startPoll` starts a poll now.
    PollSchedule(std::function<void()> pausePolls, std::function<void()> startPoll);
    ~PollSchedule() override;
    PollSchedule(const PollSchedule&) = delete;
    PollSchedule& operator=(const PollSchedule&) = delete;

    // Starts taking the system's events (when the platform has them).
    void Watch();
    // No more events, no early poll.
    void Stop();

    // A poll starts; `abandon` stops its network part if the poll is dropped. Returns
    // the poll's number for PollReturned.
    uint64_t PollStarting(std::function<void()> abandon);
    // The network part of poll `poll` is back: true when its result counts. A poll that
    // spanned a sleep does not count; the next one then starts after settling.
    bool PollReturned(uint64_t poll);
    // The result was applied and the interval timer runs again.
    void PollApplied();

private:
    void SystemSuspending() override;
    void SystemResumed() override;
    void NetworkChanged() override;

    void Drop();
    void StartChangePoll();
    void StartEarly(int32_t milliseconds);
    void CancelEarly();
    void EarlyTick();

    std::function<void()> pausePolls_;
    std::function<void()> startPoll_;
    std::unique_ptr<ITimer> early_;
    std::shared_ptr<ISystemEvents> events_;
    std::unique_ptr<ISystemWatch> watch_;
    std::function<void()> abandon_;
    SleepClocks started_;
    uint64_t polls_ = 0;
    bool away_ = false;                      // poll number polls_ is away and counts
    bool asleep_ = false;                    // between suspend and resume
    bool changePending_ = false;             // the network changed while a poll was away
    bool changeWaiting_ = false;             // the early timer runs for a network change
    std::optional<int64_t> lastChangePoll_;  // awake clock at the start of the last poll
                                             // that a change brought forward
};

}  // namespace tw
