#pragma once
// Ends the process when a step of start-up that can block for ever has not finished in
// time: a display whose socket accepts the connection and never answers keeps the
// toolkit's connect waiting with no timeout of its own.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw::posix {

class StartWatchdog {
public:
    // Armed at once: unless disarmed within `limitMs`, writes `reports[stage]` (the stage
    // the watched step has reached, the last report beyond them) to standard error as it
    // is and ends the process with `status`, from its own thread.
    StartWatchdog(int limitMs, std::vector<std::string> reports, int status);
    ~StartWatchdog();
    StartWatchdog(const StartWatchdog&) = delete;
    StartWatchdog& operator=(const StartWatchdog&) = delete;

    void Stage(size_t stage) { stage_.store(stage); }
    void Disarm();

private:
    void Watch();

    int limitMs_;
    std::vector<std::string> reports_;
    int status_;
    std::atomic<size_t> stage_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::thread thread_;
};

}  // namespace tw::posix
