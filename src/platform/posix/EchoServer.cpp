/*
 * Serves the program's echo requests one at a time, in a poll loop over the channel and the ICMP
 * socket. A request read by ReadChannel passes the checks in Handle, is held until notBefore_ and
 * goes out in SendNow; its result goes back in a frame with the request's serial. current_ belongs
 * to a held or a pending request, never to both at once. The first accepted address binds the
 * server for its lifetime.
 */
#include "platform/posix/EchoServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/IcmpPacket.h"

namespace tw::posix {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;
// Frames read per wake: a flood cannot hold the socket's replies back.
constexpr int kFramesPerWake = 64;

std::span<const uint8_t> EchoData() {
    return {reinterpret_cast<const uint8_t*>(kHelperEchoData.data()), kHelperEchoData.size()};
}

bool AllZero(const uint8_t* bytes, size_t size) {
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// Rounds up, so that poll does not wake just short of the time and spin: 1,500,000 ns left gives 2
// ms, 1 ns gives 1 ms. The cap keeps the result within int.
int MillisUntil(int64_t monotonic) {
    const int64_t left = monotonic - MonotonicNanos();
    if (left <= 0) {
        return 0;
    }
    return static_cast<int>(
        std::min<int64_t>((left + kNanosPerMilli - 1) / kNanosPerMilli, int64_t{1} << 30));
}

}  // namespace

// echoType_ reads the member endpoint_, since the parameter has been moved from by then; endpoint_
// must stay declared before echoType_.
EchoServer::EchoServer(UniqueFd channel, std::unique_ptr<IcmpEndpoint> endpoint)
    : channel_(std::move(channel)),
      endpoint_(std::move(endpoint)),
      echoType_(endpoint_->Family() == IcmpFamily::V4 ? kIcmpEchoRequest : kIcmp6EchoRequest) {}

void EchoServer::Reply(uint32_t serial, EchoOutcome outcome, int32_t status, int64_t nanos) {
    EchoReplyFrame frame;
    frame.Serial = serial;
    frame.Outcome = static_cast<uint32_t>(outcome);
    frame.Status = status;
    frame.RoundTripNanos = nanos;
    // A program that reads nothing loses replies, not the helper's time.
    [[maybe_unused]] const ssize_t sent =
        ::send(channel_.Get(), &frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// The reason travels in the status field, so a reader must check the outcome before using Status.
void EchoServer::Refuse(uint32_t serial, RefusalReason reason) {
    Reply(serial, EchoOutcome::Refused, static_cast<int32_t>(reason), 0);
}

int EchoServer::WaitMs() const {
    if (held_) {
        return MillisUntil(notBefore_);
    }
    if (endpoint_->Pending()) {
        return MillisUntil(endpoint_->Deadline());
    }
    return -1;
}

void EchoServer::Run() {
    // Serial 0 marks the ready frame. It must be the first one sent, as WaitForReadyFrame judges
    // the first message it reads.
    Reply(0, EchoOutcome::Done, kIpSuccess, 0);
    for (;;) {
        std::array<pollfd, 2> fds{{{channel_.Get(), POLLIN, 0}, {endpoint_->Fd(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), WaitMs()) < 0 && errno != EINTR) {
            return;
        }
        // The socket comes before the channel: a finished echo is no longer pending when the next
        // request is read, which would otherwise be refused as Busy. wasPending keeps a result
        // that belongs to no request from going out under an old serial.
        if (fds[1].revents & (POLLIN | POLLERR)) {
            const bool wasPending = endpoint_->Pending();
            if (const auto reply = endpoint_->Collect((fds[1].revents & POLLERR) != 0);
                reply && wasPending) {
                Reply(current_.Serial, EchoOutcome::Done, reply->Status, reply->RoundTripNanos);
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && !ReadChannel()) {
            return;
        }
        // Deadlines come after the socket, so a reply collected in this wake wins over the
        // timeout.
        const int64_t now = MonotonicNanos();
        if (held_ && now >= notBefore_) {
            SendNow();
        }
        if (endpoint_->Pending() && now >= endpoint_->Deadline()) {
            endpoint_->Fail(kIpReqTimedOut);
            Reply(current_.Serial, EchoOutcome::Done, kIpReqTimedOut, 0);
        }
    }
}

bool EchoServer::ReadChannel() {
    for (int i = 0; i < kFramesPerWake; ++i) {
        // One byte more than a frame: a longer message shows as too long, not cut to size.
        alignas(EchoRequestFrame) uint8_t buffer[sizeof(EchoRequestFrame) + 1];
        const ssize_t n = ::recv(channel_.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (n == 0) {
            return false;  // the program ended
        }
        if (static_cast<size_t>(n) != sizeof(EchoRequestFrame)) {
            Refuse(0, RefusalReason::Malformed);
            continue;
        }
        EchoRequestFrame frame;
        std::memcpy(&frame, buffer, sizeof frame);
        Handle(frame);
    }
    // Frames beyond the limit stay queued, and the next poll reports them at once.
    return true;
}

// Nothing is stored until the last check has passed, so a refused first request does not bind the
// address.
void EchoServer::Handle(const EchoRequestFrame& frame) {
    if (frame.Magic != kEchoFrameMagic || frame.Reserved != 0 || frame.Serial == 0) {
        Refuse(frame.Serial, RefusalReason::Malformed);
        return;
    }
    const bool busy = held_ || endpoint_->Pending();
    // Handled before the type, timeout and address checks, because the cancel frame HelperEndpoint
    // sends sets none of those fields. notBefore_ is left alone, so cancelling does not bring the
    // next send forward.
    if (frame.Op == static_cast<uint8_t>(EchoOp::Cancel)) {
        // Only the attempt it names; a cancel is never answered.
        if (busy && frame.Serial == current_.Serial) {
            held_ = false;
            if (endpoint_->Pending()) {
                endpoint_->Fail(kIpReqTimedOut);
            }
        }
        return;
    }
    if (frame.Op != static_cast<uint8_t>(EchoOp::Echo)) {
        Refuse(frame.Serial, RefusalReason::Malformed);
        return;
    }
    if (frame.IcmpType != echoType_) {
        Refuse(frame.Serial, RefusalReason::OtherType);
        return;
    }
    if (frame.TimeoutMs < kHelperMinTimeoutMs || frame.TimeoutMs > kHelperMaxTimeoutMs) {
        Refuse(frame.Serial, RefusalReason::BadTimeout);
        return;
    }
    // An IPv4 address takes the first 4 of the 16 bytes. The other 12 and the scope must be zero,
    // which leaves one form to compare with address_.
    const bool v4 = endpoint_->Family() == IcmpFamily::V4;
    if ((v4 && (!AllZero(frame.Address + 4, 12) || frame.ScopeId != 0)) ||
        AllZero(frame.Address, 16)) {
        Refuse(frame.Serial, RefusalReason::Malformed);
        return;
    }
    std::array<uint8_t, 16> address{};
    std::memcpy(address.data(), frame.Address, address.size());
    if (bound_ && (address != address_ || frame.ScopeId != scopeId_)) {
        Refuse(frame.Serial, RefusalReason::OtherAddress);
        return;
    }
    if (busy) {
        Refuse(frame.Serial, RefusalReason::Busy);
        return;
    }
    bound_ = true;
    address_ = address;
    scopeId_ = frame.ScopeId;
    current_ = frame;
    held_ = true;
    if (MonotonicNanos() >= notBefore_) {
        SendNow();
    }
}

// A value from Begin means the attempt is already over and is answered here. Without one it stays
// pending, and Run answers it from Collect or at the deadline.
void EchoServer::SendNow() {
    held_ = false;
    std::optional<EchoReply> over;
    if (endpoint_->Family() == IcmpFamily::V4) {
        uint32_t address = 0;
        std::memcpy(&address, address_.data(), sizeof address);
        over = endpoint_->Begin(address, EchoData(), current_.TimeoutMs);
    } else {
        over = endpoint_->Begin6(Ipv6Address{address_, scopeId_}, EchoData(), current_.TimeoutMs);
    }
    // Set after a failed send too, so quick failures are spaced like any other attempt.
    notBefore_ = MonotonicNanos() + kHelperTrySpacingNanos;
    if (over) {
        Reply(current_.Serial, EchoOutcome::Done, over->Status, 0);
    }
}

}  // namespace tw::posix
