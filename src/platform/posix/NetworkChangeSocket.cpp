/*
 * Reduces kernel messages about addresses and routes to a yes or no answer, and reads two clocks
 * that together reveal time spent in suspend.
 */
#include "platform/posix/NetworkChangeSocket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <time.h>

#include <array>
#include <cerrno>

namespace tw::posix {

namespace {

int64_t Nanos(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

NetworkChangeSocket::NetworkChangeSocket()
    : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (!fd_) {
        return;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups =
        RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    // Binding is what joins the groups; without it no change would be reported, so a failure drops
    // the descriptor and Valid() turns false.
    if (::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        fd_.Reset();
    }
}

bool NetworkChangeSocket::Drain() {
    bool changed = false;
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t n = ::recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            changed = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == ENOBUFS) {
            // The loop goes on, as messages may still be queued behind the overflow.
            changed = true;
        } else {
            return changed;
        }
    }
}

SleepClocks ReadSleepClocks() {
    // If the first value grows by 5 s between two readings and the second by 65 s, the system
    // slept for about 60 s.
    return SleepClocks{Nanos(CLOCK_MONOTONIC), Nanos(CLOCK_BOOTTIME)};
}

}  // namespace tw::posix
