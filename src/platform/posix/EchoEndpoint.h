#pragma once
// What a poll's echo goes through, whichever way it reaches the network: a socket of the
// program's own, or the echo helper. It never blocks; the caller waits on Fd() and keeps
// the deadline (PosixIcmpHandle on a thread, QtIcmpHandle on the event loop).

#include <cstdint>
#include <optional>
#include <span>

#include "platform/IcmpEcho.h"
#include "platform/posix/DeadlineTimer.h"

namespace tw::posix {

enum class IcmpSocketKind {
    Datagram,  // unprivileged "ping" socket: the kernel owns the identifier
    Raw,       // sees every ICMP packet of the host; we filter ourselves (the helper's)
    Helper,    // the echo helper's raw socket, reached over its socket pair
};

enum class IcmpFamily { V4, V6 };

class EchoEndpoint {
public:
    virtual ~EchoEndpoint() = default;

    virtual IcmpSocketKind Kind() const = 0;
    virtual IcmpFamily Family() const = 0;

    // Sends the request; the reply at once when the attempt is over already (the send
    // failed, or the address is not of this endpoint's family), otherwise the attempt is
    // pending until Deadline().
    virtual std::optional<EchoReply> Begin(uint32_t address, std::span<const uint8_t> data,
                                           uint32_t timeoutMs) = 0;
    virtual std::optional<EchoReply> Begin6(const Ipv6Address& address,
                                            std::span<const uint8_t> data, uint32_t timeoutMs) = 0;
    // When Fd() is readable or in error (`errorReported` when the poll said so): reads
    // what is queued, and the pending attempt's reply or error once it is there. What
    // belongs to no pending attempt is dropped.
    virtual std::optional<EchoReply> Collect(bool errorReported) = 0;
    // Ends the pending attempt with `status`.
    virtual EchoReply Fail(int32_t status) = 0;
    virtual bool Pending() const = 0;
    // Monotonic nanoseconds (see MonotonicNanos).
    virtual int64_t Deadline() const = 0;
    // The one descriptor to wait on; its number stays the same for the endpoint's life.
    virtual int Fd() const = 0;
    virtual DeadlineTimer& Timer() = 0;
};

}  // namespace tw::posix
