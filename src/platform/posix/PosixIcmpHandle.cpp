/*
 * Sends one echo at a time and blocks the calling thread until a reply, a failure, the deadline or
 * a cancel ends it. SendEcho and SendEcho6 pass their attempt to Serialized, which holds lock_
 * throughout; Wait then polls the endpoint, its timer and the cancel eventfd. CancelWait takes no
 * lock, as the waiting thread holds it, and reaches that poll through the eventfd.
 */
#include "platform/posix/PosixIcmpHandle.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <array>
#include <cerrno>

namespace tw::posix {

namespace {

// Clears the handle's waiting flag however SendEcho returns.
struct WaitingScope {
    std::atomic<bool>& waiting;
    ~WaitingScope() { waiting.store(false); }
};

void DrainEventFd(const UniqueFd& fd) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd.Get(), &count, sizeof count);
}

}  // namespace

PosixIcmpHandle::PosixIcmpHandle(std::unique_ptr<EchoEndpoint> v4, EndpointOpener openV6)
    : v4_(std::move(v4)),
      openV6_(std::move(openV6)),
      cancel_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void PosixIcmpHandle::CancelWait() {
    if (cancel_ && waiting_.load()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(cancel_.Get(), &one, sizeof one);
    }
}

EchoEndpoint* PosixIcmpHandle::V6() {
    if (!v6_ && openV6_) {
        v6_ = openV6_();
    }
    return v6_.get();
}

EchoReply PosixIcmpHandle::Serialized(const std::function<EchoReply()>& attempt) {
    std::lock_guard guard(lock_);
    // A cancel meant for an earlier wait that ended by itself must not cut this one.
    if (cancel_) {
        DrainEventFd(cancel_);
    }
    // Raised after the drain: in the other order a cancel written between the two would be drained
    // and lost.
    waiting_.store(true);
    // Destroyed before guard, so the flag falls while lock_ is still held and cannot clear the
    // next caller's.
    const WaitingScope waitingScope{waiting_};
    return attempt();
}

EchoReply PosixIcmpHandle::SendEcho(uint32_t address, std::span<const uint8_t> data,
                                    uint32_t timeoutMs) {
    return Serialized([&] { return Wait(*v4_, v4_->Begin(address, data, timeoutMs)); });
}

EchoReply PosixIcmpHandle::SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                                     uint32_t timeoutMs) {
    return Serialized([&] {
        EchoEndpoint* v6 = V6();
        if (v6 == nullptr) {
            return EchoReply{kIpGeneralFailure, 0, 0};
        }
        return Wait(*v6, v6->Begin6(address, data, timeoutMs));
    });
}

EchoReply PosixIcmpHandle::Wait(EchoEndpoint& endpoint, std::optional<EchoReply> over) {
    // A value here means the attempt was settled when it began, so there is nothing to wait for.
    if (over) {
        return *over;
    }
    DeadlineTimer& timer = endpoint.Timer();
    if (!timer.ArmAt(endpoint.Deadline())) {
        return endpoint.Fail(kIpGeneralFailure);
    }
    for (;;) {
        std::array<pollfd, 3> fds{
            {{endpoint.Fd(), POLLIN, 0}, {timer.Fd(), POLLIN, 0}, {cancel_.Get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return endpoint.Fail(kIpGeneralFailure);
        }
        // Looked at before the cancel and the timer, so a reply that arrives together with either
        // still counts. Collect may give nothing, and the wait goes on.
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (const auto reply = endpoint.Collect((fds[0].revents & POLLERR) != 0)) {
                return *reply;
            }
        }
        if (fds[0].revents & POLLNVAL) {
            return endpoint.Fail(kIpGeneralFailure);
        }
        if (fds[2].revents & POLLIN) {
            DrainEventFd(cancel_);
            return endpoint.Fail(kIpReqTimedOut);
        }
        if (fds[1].revents & POLLIN) {
            timer.Acknowledge();
            // The clock decides: a wake-up before the deadline only leads back to poll.
            if (MonotonicNanos() >= endpoint.Deadline()) {
                return endpoint.Fail(kIpReqTimedOut);
            }
        }
    }
}

}  // namespace tw::posix
