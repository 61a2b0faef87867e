#include "platform/posix/StartWatchdog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace tw::posix {

StartWatchdog::StartWatchdog(int limitMs, std::vector<std::string> reports, int status)
    : limitMs_(limitMs), reports_(std::move(reports)), status_(status) {
    try {
        thread_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        // No thread to spare: the start goes on unguarded rather than not at all.
    }
}

StartWatchdog::~StartWatchdog() {
    Disarm();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StartWatchdog::Disarm() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disarmed_ = true;
    }
    wake_.notify_all();
}

void StartWatchdog::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::milliseconds(limitMs_), [this] { return disarmed_; })) {
        return;
    }
    // The blocked thread holds whatever locks the toolkit took: only write and _exit
    // from here, with text made before the wait.
    if (!reports_.empty()) {
        const std::string& report = reports_[std::min(stage_.load(), reports_.size() - 1)];
        size_t written = 0;
        while (written < report.size()) {
            const ssize_t n =
                ::write(STDERR_FILENO, report.data() + written, report.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            written += static_cast<size_t>(n);
        }
    }
    ::_exit(status_);
}

}  // namespace tw::posix
