#include "platform/posix/PosixIcmpHandle.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tw::posix {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;
constexpr size_t kPacketBuffer = 4096;
constexpr size_t kControlBuffer = 512;
constexpr int kDrainLimit = 1024;

sockaddr* AsSockaddr(sockaddr_in* address) {
    return reinterpret_cast<sockaddr*>(address);
}

EchoReply Failed(int32_t status) {
    return EchoReply{status, 0, 0};
}

// The kernel's receive time of a message, when it stamped one.
std::optional<int64_t> ReceiveTimestamp(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            return static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
        }
    }
    return std::nullopt;
}

const sock_extended_err* ExtendedError(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR &&
            c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
            return reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        }
    }
    return nullptr;
}

// One message read from the socket, with its sender and its control data.
struct Received {
    std::array<uint8_t, kPacketBuffer> data{};
    alignas(cmsghdr) std::array<uint8_t, kControlBuffer> control{};
    sockaddr_in from{};
    iovec io{};
    msghdr message{};

    ssize_t From(int socket, int flags) {
        io = {data.data(), data.size()};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        return ::recvmsg(socket, &message, flags);
    }
};

}  // namespace

PosixIcmpHandle::PosixIcmpHandle(UniqueFd socket, IcmpSocketKind kind, uint16_t identifier,
                                 uint16_t firstSequence, DeadlineTimer timer)
    : socket_(std::move(socket)),
      kind_(kind),
      identifier_(identifier),
      identifierKnown_(kind == IcmpSocketKind::Raw),
      sequence_(static_cast<uint16_t>(firstSequence - 1)),
      timer_(std::move(timer)),
      cancel_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void PosixIcmpHandle::CancelWait() {
    if (cancel_ && waiting_.load()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(cancel_.Get(), &one, sizeof one);
    }
}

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

EchoReply PosixIcmpHandle::SendEcho(uint32_t address, std::span<const uint8_t> data,
                                    uint32_t timeoutMs) {
    std::lock_guard guard(lock_);
    // A cancel meant for an earlier wait that ended by itself must not cut this one.
    if (cancel_) {
        DrainEventFd(cancel_);
    }
    waiting_.store(true);
    const WaitingScope waitingScope{waiting_};
    if (const auto over = Begin(address, data, timeoutMs)) {
        return *over;
    }
    if (!timer_.ArmAt(deadline_)) {
        return End(Failed(kIpGeneralFailure));
    }
    for (;;) {
        std::array<pollfd, 3> fds{
            {{socket_.Get(), POLLIN, 0}, {timer_.Fd(), POLLIN, 0}, {cancel_.Get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return End(Failed(kIpGeneralFailure));
        }
        if (fds[0].revents & (POLLIN | POLLERR)) {
            if (const auto reply = Collect((fds[0].revents & POLLERR) != 0)) {
                return *reply;
            }
        }
        if (fds[0].revents & POLLNVAL) {
            return End(Failed(kIpGeneralFailure));
        }
        if (fds[2].revents & POLLIN) {
            DrainEventFd(cancel_);
            return Fail(kIpReqTimedOut);
        }
        if (fds[1].revents & POLLIN) {
            timer_.Acknowledge();
            if (MonotonicNanos() >= deadline_) {
                return Fail(kIpReqTimedOut);
            }
        }
    }
}

std::optional<EchoReply> PosixIcmpHandle::Begin(uint32_t address, std::span<const uint8_t> data,
                                                uint32_t timeoutMs) {
    pending_ = false;
    if (address == 0) {
        return Failed(kIpBadDestination);
    }
    // Whatever is queued now came before the question: an error about an earlier attempt
    // would fail this send, and a reply sent ahead would pass for its answer.
    bool error = false;
    ReadQueue(error);
    if (error) {
        ReadErrorQueue();
    }

    data_.assign(data.begin(), data.end());
    attempt_ = EchoAttempt{address, identifier_, htons(++sequence_), data_};
    const std::vector<uint8_t> request = BuildEchoRequest(attempt_);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;

    sentRealtime_ = RealtimeNanos();
    sentMonotonic_ = MonotonicNanos();
    ssize_t sent = 0;
    do {
        sent =
            ::sendto(socket_.Get(), request.data(), request.size(), 0, AsSockaddr(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return Failed(StatusFromSendErrno(errno));
    }
    if (!identifierKnown_) {
        LearnIdentifier();
    }
    attempt_.Identifier = identifier_;
    deadline_ = sentMonotonic_ + static_cast<int64_t>(timeoutMs) * kNanosPerMilli;
    pending_ = true;
    return std::nullopt;
}

std::optional<EchoReply> PosixIcmpHandle::Collect(bool errorReported) {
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

EchoReply PosixIcmpHandle::Fail(int32_t status) {
    return End(Failed(status));
}

EchoReply PosixIcmpHandle::End(EchoReply reply) {
    pending_ = false;
    reply_ = reply;
    return reply;
}

EchoReply PosixIcmpHandle::SendEcho6(const Ipv6Address&, std::span<const uint8_t>, uint32_t) {
    // No ICMPv6 socket yet: the host stays red with the failure rather than yellow.
    return Failed(kIpGeneralFailure);
}

void PosixIcmpHandle::LearnIdentifier() {
    // A datagram ICMP socket is bound on its first send; its port is the identifier.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(socket_.Get(), AsSockaddr(&local), &size) == 0) {
        identifier_ = local.sin_port;
        identifierKnown_ = true;
    }
}

int PosixIcmpHandle::ReadQueue(bool& errorSeen) {
    int packets = 0;
    bool errorRead = false;
    // Bounded, so a flood cannot hold the caller; the rest waits for the next call.
    while (packets < kDrainLimit) {
        Received in;
        const ssize_t n = in.From(socket_.Get(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A pending socket error is reported once, in place of a packet.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errorRead) {
                break;
            }
            errorRead = errorSeen = true;
            continue;
        }
        ++packets;
        if (!pending_) {
            continue;
        }
        const std::span<const uint8_t> packet(in.data.data(), static_cast<size_t>(n));
        const PacketVerdict verdict =
            kind_ == IcmpSocketKind::Raw
                ? ClassifyRawPacket(packet, attempt_)
                : ClassifyEchoReply(packet, in.from.sin_addr.s_addr, attempt_);
        if (verdict.What == PacketVerdict::Kind::Error) {
            End(Failed(verdict.Status));
            break;
        }
        if (verdict.What == PacketVerdict::Kind::Reply) {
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

void PosixIcmpHandle::ReadErrorQueue() {
    for (;;) {
        Received in;
        const ssize_t n = in.From(socket_.Get(), MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        const sock_extended_err* error = ExtendedError(in.message);
        // The queued data is our request's ICMP header as the error quoted it; the name is
        // the destination it was sent to.
        if (pending_ && error != nullptr && error->ee_origin == SO_EE_ORIGIN_ICMP &&
            in.from.sin_addr.s_addr == attempt_.Destination &&
            QuotesEchoRequest(std::span<const uint8_t>(in.data.data(), static_cast<size_t>(n)),
                              attempt_)) {
            End(Failed(StatusFromIcmpError(error->ee_type, error->ee_code)));
        }
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    ::getsockopt(socket_.Get(), SOL_SOCKET, SO_ERROR, &pending, &size);
}

}  // namespace tw::posix
