#pragma once
// One ICMP socket sending echo requests and waiting for the matching reply.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/IcmpEcho.h"
#include "platform/posix/DeadlineTimer.h"
#include "platform/posix/IcmpPacket.h"
#include "platform/posix/UniqueFd.h"

namespace tw::posix {

enum class IcmpSocketKind {
    Datagram,  // unprivileged "ping" socket: the kernel owns the identifier
    Raw,       // sees every ICMP packet of the host; we filter ourselves
};

class PosixIcmpHandle final : public IIcmpHandle {
public:
    // `identifier` (wire order) is used on a raw socket; a datagram socket learns its own.
    // Sequence numbers count up from `firstSequence`, which should be hard to guess.
    PosixIcmpHandle(UniqueFd socket, IcmpSocketKind kind, uint16_t identifier,
                    uint16_t firstSequence, DeadlineTimer timer);

    EchoReply SendEcho(uint32_t address, std::span<const uint8_t> data,
                       uint32_t timeoutMs) override;
    EchoReply SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                        uint32_t timeoutMs) override;
    // Ends a SendEcho waiting on another thread (the event loop's wait is QtIcmpHandle's).
    void CancelWait() override;

    IcmpSocketKind Kind() const { return kind_; }

    // SendEcho in steps, for an event loop that watches Fd() and keeps the deadline.
    // Sends the request; the reply at once when the attempt is over already (the send
    // failed), otherwise the attempt is pending until Deadline().
    std::optional<EchoReply> Begin(uint32_t address, std::span<const uint8_t> data,
                                   uint32_t timeoutMs);
    // When Fd() is readable or in error (`errorReported` when the poll said so): reads
    // what is queued, and the pending attempt's reply or error once it is there. What
    // belongs to no pending attempt is dropped.
    std::optional<EchoReply> Collect(bool errorReported);
    // Ends the pending attempt with `status`.
    EchoReply Fail(int32_t status);
    bool Pending() const { return pending_; }
    // Monotonic nanoseconds (see MonotonicNanos).
    int64_t Deadline() const { return deadline_; }
    int Fd() const { return socket_.Get(); }
    DeadlineTimer& Timer() { return timer_; }

private:
    EchoReply End(EchoReply reply);
    // Reads the receive queue, matching against the pending attempt; the number of
    // packets read. Sets `errorSeen` when the socket reported an error instead.
    int ReadQueue(bool& errorSeen);
    // Reads the error queue empty, ending the pending attempt with the first error that
    // quotes its request.
    void ReadErrorQueue();
    void LearnIdentifier();

    std::mutex lock_;
    UniqueFd socket_;
    IcmpSocketKind kind_;
    uint16_t identifier_;
    bool identifierKnown_;
    uint16_t sequence_ = 0;
    DeadlineTimer timer_;
    UniqueFd cancel_;  // an eventfd in the blocking wait's poll set
    std::atomic<bool> waiting_ = false;

    bool pending_ = false;
    std::vector<uint8_t> data_;
    EchoAttempt attempt_;
    int64_t sentRealtime_ = 0;   // the clock of the kernel's receive stamps
    int64_t sentMonotonic_ = 0;  // the clock of the deadline
    int64_t deadline_ = 0;
    EchoReply reply_;
};

}  // namespace tw::posix
