/*
 * Sends one echo request at a time over an ICMP or ICMPv6 socket and turns what the socket later
 * delivers into one outcome. Begin or Begin6 discards old input and fills in the attempt, then
 * Send stamps two clocks, sends and sets pending_. The caller waits on the descriptor and calls
 * Collect until it returns an outcome, or ends the attempt with Fail. Packets and ICMP errors sit
 * in separate queues, and the first match from either goes through End, which clears pending_.
 * While pending_ is false, both readers throw away what they read.
 */
#include "platform/posix/IcmpEndpoint.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>

namespace tw::posix {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;
// recvmsg cuts a longer message to this size and drops the rest of it.
constexpr size_t kPacketBuffer = 4096;
constexpr size_t kControlBuffer = 512;
constexpr int kDrainLimit = 1024;

EchoReply Failed(int32_t status) {
    return EchoReply{status, 0, 0};
}

// The kernel's receive time of a message, when it stamped one.
std::optional<int64_t> ReceiveTimestamp(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            // Copied out rather than read through a cast, because control data need not be aligned
            // for the type it holds.
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            return static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
        }
    }
    return std::nullopt;
}

// The error queue's report of an ICMP (`level` SOL_IP) or ICMPv6 (SOL_IPV6) error.
std::optional<sock_extended_err> ExtendedError(msghdr& message, int level, int type) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == level && c->cmsg_type == type &&
            c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
            sock_extended_err error{};
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            return error;
        }
    }
    return std::nullopt;
}

// One message read from the socket, with its sender and its control data. The buffers
// are left uninitialised: each read fills what it returns, and clearing 4.6 KB per read
// cost more than the rest of the read.
struct Received {
    std::array<uint8_t, kPacketBuffer> data;
    // The CMSG macros read this buffer as cmsghdr records, so it needs their alignment.
    alignas(cmsghdr) std::array<uint8_t, kControlBuffer> control;
    sockaddr_storage from{};
    iovec io{};
    msghdr message{};

    // Sets every field again on each call, because recvmsg overwrites the name and control lengths
    // with what it delivered. Without that, a second read into the same object would have only the
    // room the first one used.
    ssize_t From(int socket, int flags) {
        // A read that names no sender leaves this as it is, so the previous message's sender must
        // not remain here.
        from.ss_family = AF_UNSPEC;
        io = {data.data(), data.size()};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        return ::recvmsg(socket, &message, flags);
    }

    // No sender (a read that named none) matches no destination.
    uint32_t Source4() const {
        sockaddr_in address{};
        if (from.ss_family != AF_INET) {
            return 0;
        }
        std::memcpy(&address, &from, sizeof address);
        return address.sin_addr.s_addr;
    }

    // All zeros when the message has no IPv6 sender; Begin6 refuses that address, so it cannot
    // equal a pending attempt's destination.
    std::array<uint8_t, 16> Source6() const {
        sockaddr_in6 address{};
        std::array<uint8_t, 16> bytes{};
        if (from.ss_family != AF_INET6) {
            return bytes;
        }
        std::memcpy(&address, &from, sizeof address);
        std::memcpy(bytes.data(), &address.sin6_addr, bytes.size());
        return bytes;
    }
};

}  // namespace

// Begin increments before use, so the counter starts one below firstSequence: a first sequence of
// 0 is stored as 65535 and wraps back to 0 on the first request.
IcmpEndpoint::IcmpEndpoint(UniqueFd socket, IcmpFamily family, IcmpSocketKind kind,
                           uint16_t identifier, uint16_t firstSequence, DeadlineTimer timer)
    : socket_(std::move(socket)),
      family_(family),
      kind_(kind),
      identifier_(identifier),
      identifierKnown_(kind == IcmpSocketKind::Raw),
      sequence_(static_cast<uint16_t>(firstSequence - 1)),
      timer_(std::move(timer)) {}

// The batch is 32 nonces of 16 bytes. noncesUsed_ starts at 512, so the first call fills the
// batch, and it moves in steps of 16, so it meets the size exactly again after 32 requests.
void IcmpEndpoint::DrawNonce() {
    if (noncesUsed_ == nonces_.size()) {
        size_t filled = 0;
        while (filled < nonces_.size()) {
            const ssize_t n = ::getrandom(nonces_.data() + filled, nonces_.size() - filled, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            filled += static_cast<size_t>(n);
        }
        if (filled < nonces_.size()) {
            // The kernel refused (it should not): another fresh source, never a nonce
            // already sent, which a spoofer may have seen.
            std::random_device source;
            for (size_t i = filled; i < nonces_.size(); ++i) {
                nonces_[i] = static_cast<uint8_t>(source());
            }
        }
        noncesUsed_ = 0;
    }
    const auto next = nonces_.begin() + static_cast<std::ptrdiff_t>(noncesUsed_);
    std::copy(next, next + kEchoNonceSize, nonce_.begin());
    std::fill(next, next + kEchoNonceSize, uint8_t{0});
    noncesUsed_ += kEchoNonceSize;
}

// pending_ must be false before the reads, or a queued packet could still settle the previous
// attempt. The error queue is read only when the receive queue reported an error.
void IcmpEndpoint::DrainBeforeSend() {
    pending_ = false;
    bool error = false;
    ReadQueue(error);
    if (error) {
        ReadErrorQueue();
    }
}

std::optional<EchoReply> IcmpEndpoint::Begin(uint32_t address, std::span<const uint8_t> data,
                                             uint32_t timeoutMs) {
    // Cleared ahead of the checks, so even a refused call abandons the attempt before it.
    pending_ = false;
    if (family_ != IcmpFamily::V4) {
        return Failed(kIpGeneralFailure);
    }
    if (address == 0) {
        return Failed(kIpBadDestination);
    }
    DrainBeforeSend();
    // The attempt holds spans, not copies, so the data is kept in a member that outlives the
    // caller's buffer. This has to come before the attempt is built, since assign may move the
    // storage.
    data_.assign(data.begin(), data.end());
    DrawNonce();
    attempt_ = EchoAttempt{address, identifier_, htons(++sequence_), data_, nonce_};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    return Send(BuildEchoRequest(attempt_), &to, sizeof to, timeoutMs);
}

std::optional<EchoReply> IcmpEndpoint::Begin6(const Ipv6Address& address,
                                              std::span<const uint8_t> data, uint32_t timeoutMs) {
    pending_ = false;
    if (family_ != IcmpFamily::V6) {
        return Failed(kIpGeneralFailure);
    }
    if (address.Bytes == std::array<uint8_t, 16>{}) {
        return Failed(kIpBadDestination);
    }
    DrainBeforeSend();
    data_.assign(data.begin(), data.end());
    DrawNonce();
    attempt6_ = Echo6Attempt{address.Bytes, identifier_, htons(++sequence_), data_, nonce_};
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    std::memcpy(&to.sin6_addr, address.Bytes.data(), address.Bytes.size());
    // The scope selects the interface for a link-local address. The attempt keeps only the 16
    // address bytes, so the scope plays no part in matching.
    to.sin6_scope_id = address.ScopeId;
    return Send(BuildEcho6Request(attempt6_), &to, sizeof to, timeoutMs);
}

std::optional<EchoReply> IcmpEndpoint::Send(const std::vector<uint8_t>& request, const void* to,
                                            size_t toSize, uint32_t timeoutMs) {
    // Both clocks are read before the send; a stamp taken after it could be later than a fast
    // reply's receive time, and RoundTripNanos gives nothing for such a reply.
    sentRealtime_ = RealtimeNanos();
    sentMonotonic_ = MonotonicNanos();
    ssize_t sent = 0;
    do {
        sent = ::sendto(socket_.Get(), request.data(), request.size(), 0,
                        static_cast<const sockaddr*>(to), static_cast<socklen_t>(toSize));
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return Failed(StatusFromSendErrno(errno));
    }
    // The socket has its port only after the first send, so the attempt was built with a
    // provisional identifier. It is corrected below, before any reply is matched against it.
    if (!identifierKnown_) {
        LearnIdentifier();
    }
    attempt_.Identifier = identifier_;
    attempt6_.Identifier = identifier_;
    // The time limit runs from just before the send: a timeout of 1000 adds 1000000000 ns to the
    // monotonic stamp.
    deadline_ = sentMonotonic_ + static_cast<int64_t>(timeoutMs) * kNanosPerMilli;
    pending_ = true;
    return std::nullopt;
}

std::optional<EchoReply> IcmpEndpoint::Collect(bool errorReported) {
    // Remembered so that an outcome is returned only by the call that produced it; with no attempt
    // on entry, this just empties the queues.
    const bool waiting = pending_;
    const int packets = ReadQueue(errorReported);
    // A wake with nothing to read means the error queue woke us. Once the attempt has
    // its outcome, what else is queued waits for the next wake.
    if ((pending_ || !waiting) && (errorReported || packets == 0)) {
        ReadErrorQueue();
    }
    if (waiting && !pending_) {
        return reply_;
    }
    return std::nullopt;
}

// Does not check for a pending attempt. A reply that arrives afterwards is dropped, as pending_ is
// false until the next successful send.
EchoReply IcmpEndpoint::Fail(int32_t status) {
    return End(Failed(status));
}

EchoReply IcmpEndpoint::End(EchoReply reply) {
    pending_ = false;
    reply_ = reply;
    return reply;
}

void IcmpEndpoint::LearnIdentifier() {
    // A datagram ICMP socket is bound on its first send; its port is the identifier.
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    // On failure identifierKnown_ stays false, so the next send tries again.
    if (::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return;
    }
    if (family_ == IcmpFamily::V4) {
        sockaddr_in address{};
        std::memcpy(&address, &local, sizeof address);
        // The port is already in network order, as the attempt's identifier must be, so it is not
        // converted.
        identifier_ = address.sin_port;
    } else {
        sockaddr_in6 address{};
        std::memcpy(&address, &local, sizeof address);
        identifier_ = address.sin6_port;
    }
    identifierKnown_ = true;
}

int IcmpEndpoint::ReadQueue(bool& errorSeen) {
    int packets = 0;
    bool errorRead = false;
    // Bounded, so a flood cannot hold the caller; the rest waits for the next call.
    Received in;
    while (packets < kDrainLimit) {
        const ssize_t n = in.From(socket_.Get(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A pending socket error is reported once, in place of a packet.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errorRead) {
                break;
            }
            // A second error ends the loop, so a socket that keeps failing cannot spin here.
            // errorSeen is only ever set, so a true value passed in by the caller survives.
            errorRead = errorSeen = true;
            continue;
        }
        // Dropped and unrelated packets count too; Collect takes zero to mean that something other
        // than a packet caused the wake.
        ++packets;
        if (!pending_) {
            continue;
        }
        const std::span<const uint8_t> packet(in.data.data(), static_cast<size_t>(n));
        // Both kinds of ICMPv6 socket deliver the message without the IPv6 header.
        const PacketVerdict verdict =
            family_ == IcmpFamily::V6      ? ClassifyIcmp6Packet(packet, in.Source6(), attempt6_)
            : kind_ == IcmpSocketKind::Raw ? ClassifyRawPacket(packet, attempt_)
                                           : ClassifyEchoReply(packet, in.Source4(), attempt_);
        if (verdict.What == PacketVerdict::Kind::Error) {
            End(Failed(verdict.Status));
            break;
        }
        if (verdict.What == PacketVerdict::Kind::Reply) {
            // Without a kernel stamp the current wall clock stands in. When no round trip results,
            // the packet is passed over and the attempt stays pending.
            const std::optional<int64_t> nanos =
                RoundTripNanos(ReceiveTimestamp(in.message).value_or(RealtimeNanos()),
                               sentRealtime_, MonotonicNanos() - sentMonotonic_);
            if (nanos) {
                // Whole milliseconds, cut as the Windows service reports them.
                End(EchoReply{kIpSuccess, static_cast<int32_t>(*nanos / kNanosPerMilli), *nanos});
                break;
            }
        }
    }
    return packets;
}

// Keeps reading after an error has ended the attempt, so the remaining entries are discarded and
// do not cause another wake.
void IcmpEndpoint::ReadErrorQueue() {
    Received in;
    for (;;) {
        const ssize_t n = in.From(socket_.Get(), MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (!pending_) {
            continue;
        }
        // The queued data is our request's ICMP header as the error quoted it; the name is
        // the destination it was sent to.
        const std::span<const uint8_t> quoted(in.data.data(), static_cast<size_t>(n));
        if (family_ == IcmpFamily::V4) {
            const auto error = ExtendedError(in.message, SOL_IP, IP_RECVERR);
            // Type and code are ICMP values only for this origin; errors raised by the local host
            // carry another one and are skipped.
            if (error && error->ee_origin == SO_EE_ORIGIN_ICMP &&
                in.Source4() == attempt_.Destination && QuotesEchoRequest(quoted, attempt_)) {
                End(Failed(StatusFromIcmpError(error->ee_type, error->ee_code)));
            }
        } else {
            const auto error = ExtendedError(in.message, SOL_IPV6, IPV6_RECVERR);
            if (error && error->ee_origin == SO_EE_ORIGIN_ICMP6 &&
                in.Source6() == attempt6_.Destination && QuotesEcho6Request(quoted, attempt6_)) {
                End(Failed(StatusFromIcmp6Error(error->ee_type, error->ee_code)));
            }
        }
    }
    // Reading SO_ERROR clears it, which is the purpose here; the value is ignored. Left set, it
    // would fail the next send or read.
    int pending = 0;
    socklen_t size = sizeof pending;
    ::getsockopt(socket_.Get(), SOL_SOCKET, SO_ERROR, &pending, &size);
}

}  // namespace tw::posix
