#pragma once
// One ICMP socket sending echo requests and waiting for the matching reply.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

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
    void CancelWait() override;

    IcmpSocketKind Kind() const { return kind_; }

private:
    struct SendTime {
        int64_t Realtime;   // the clock of the kernel's receive stamps
        int64_t Monotonic;  // the clock of the deadline
    };

    EchoReply WaitForReply(const EchoAttempt& attempt, SendTime sent, int64_t deadline);
    // Reads the receive queue empty, discarding what it holds.
    void DrainReplies();
    // Reads the error queue empty; the status of the first error about `attempt`.
    std::optional<int32_t> ReadErrorQueue(const EchoAttempt* attempt);
    std::optional<EchoReply> ReadReplies(const EchoAttempt& attempt, SendTime sent);
    void LearnIdentifier();

    std::mutex lock_;
    UniqueFd socket_;
    IcmpSocketKind kind_;
    uint16_t identifier_;
    bool identifierKnown_;
    uint16_t sequence_ = 0;
    DeadlineTimer timer_;
    UniqueFd cancel_;  // an eventfd in the wait's poll set
    std::atomic<bool> waiting_ = false;
};

}  // namespace tw::posix
