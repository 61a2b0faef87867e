#pragma once
// One ICMP or ICMPv6 socket: sends an echo request and decides what each packet it reads
// means for the attempt in progress. The program's datagram socket, or the echo helper's
// raw one.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/IcmpEcho.h"
#include "platform/posix/DeadlineTimer.h"
#include "platform/posix/EchoEndpoint.h"
#include "platform/posix/IcmpPacket.h"
#include "platform/posix/UniqueFd.h"

namespace tw::posix {

class IcmpEndpoint final : public EchoEndpoint {
public:
    // `identifier` (wire order) is used on a raw socket; a datagram socket learns its own.
    // Sequence numbers count up from `firstSequence`, which should be hard to guess.
    IcmpEndpoint(UniqueFd socket, IcmpFamily family, IcmpSocketKind kind, uint16_t identifier,
                 uint16_t firstSequence, DeadlineTimer timer);

    IcmpSocketKind Kind() const override { return kind_; }
    IcmpFamily Family() const override { return family_; }

    // Sends the request, `data` followed by a nonce drawn for it alone that the reply must
    // echo; the reply at once when the attempt is over already (the send failed, or the
    // address is not of this socket's family), otherwise the attempt is pending until
    // Deadline().
    std::optional<EchoReply> Begin(uint32_t address, std::span<const uint8_t> data,
                                   uint32_t timeoutMs) override;
    std::optional<EchoReply> Begin6(const Ipv6Address& address, std::span<const uint8_t> data,
                                    uint32_t timeoutMs) override;
    // When Fd() is readable or in error (`errorReported` when the poll said so): reads
    // what is queued, and the pending attempt's reply or error once it is there. What
    // belongs to no pending attempt is dropped.
    std::optional<EchoReply> Collect(bool errorReported) override;
    // Ends the pending attempt with `status`.
    EchoReply Fail(int32_t status) override;
    bool Pending() const override { return pending_; }
    int64_t Deadline() const override { return deadline_; }
    int Fd() const override { return socket_.Get(); }
    DeadlineTimer& Timer() override { return timer_; }

private:
    // Whatever is queued before a send came before the question: an error about an
    // earlier attempt would fail this send, and a reply sent ahead would pass for its
    // answer.
    void DrainBeforeSend();
    std::optional<EchoReply> Send(const std::vector<uint8_t>& request, const void* to,
                                  size_t toSize, uint32_t timeoutMs);
    EchoReply End(EchoReply reply);
    // Reads the receive queue, matching against the pending attempt; the number of
    // packets read. Sets `errorSeen` when the socket reported an error instead.
    int ReadQueue(bool& errorSeen);
    // Reads the error queue empty, ending the pending attempt with the first error that
    // quotes its request.
    void ReadErrorQueue();
    void LearnIdentifier();
    // A new nonce for the request about to go out, from the kernel's random source. The
    // kernel is asked for a batch at a time, so a poll costs no extra system call.
    void DrawNonce();

    UniqueFd socket_;
    IcmpFamily family_;
    IcmpSocketKind kind_;
    uint16_t identifier_;
    bool identifierKnown_;
    uint16_t sequence_ = 0;
    DeadlineTimer timer_;

    bool pending_ = false;
    std::vector<uint8_t> data_;
    std::array<uint8_t, kEchoNonceSize> nonce_{};
    // Nonces not sent yet; each is wiped as it is taken.
    std::array<uint8_t, kEchoNonceSize * 32> nonces_{};
    size_t noncesUsed_ = nonces_.size();
    EchoAttempt attempt_;
    Echo6Attempt attempt6_;
    int64_t sentRealtime_ = 0;   // the clock of the kernel's receive stamps
    int64_t sentMonotonic_ = 0;  // the clock of the deadline
    int64_t deadline_ = 0;
    EchoReply reply_;
};

}  // namespace tw::posix
