#pragma once
// A routing socket that the kernel tells of every IPv4 and IPv6 address and route that
// comes or goes. Its descriptor goes into the UI loop; the messages are not parsed, as
// any of them may change whether the watched host is reachable.

#include <cstdint>

#include "platform/SystemEvents.h"
#include "platform/posix/UniqueFd.h"

namespace tw::posix {

class NetworkChangeSocket {
public:
    // An invalid socket (see Valid) when the kernel refuses one.
    NetworkChangeSocket();

    bool Valid() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.Get(); }
    // Reads every queued message; true when there was at least one, or when the kernel
    // dropped some because the queue overflowed (changes were lost, so something changed).
    bool Drain();

private:
    UniqueFd fd_;
};

// CLOCK_MONOTONIC stands still in suspend; CLOCK_BOOTTIME does not.
SleepClocks ReadSleepClocks();

}  // namespace tw::posix
