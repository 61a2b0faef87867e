#include "platform/posix/IcmpSocket.h"

#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <optional>
#include <random>

#include "platform/posix/IcmpReplyFilter.h"
#include "platform/posix/PosixIcmpHandle.h"

namespace tw::posix {

namespace {

bool EnableReceiveTimestamps(int fd) {
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

// Allowed where net.ipv4.ping_group_range holds the user's group (for ICMPv6 too).
UniqueFd OpenDatagramSocket(IcmpFamily family) {
    const bool v4 = family == IcmpFamily::V4;
    UniqueFd fd(::socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC,
                         v4 ? IPPROTO_ICMP : IPPROTO_ICMPV6));
    const int on = 1;
    // ICMP errors about our requests reach a datagram socket only through its error queue.
    if (!fd || !EnableReceiveTimestamps(fd.Get()) ||
        ::setsockopt(fd.Get(), v4 ? SOL_IP : SOL_IPV6, v4 ? IP_RECVERR : IPV6_RECVERR, &on,
                     sizeof on) != 0) {
        return UniqueFd();
    }
    return fd;
}

// Only replies and the errors that can quote a request; not the host's own requests
// (which loop back to us when pinging a local address), redirects and the like.
bool FilterRawIcmp(int fd) {
    icmp_filter filter{};
    filter.data =
        ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH) | (1U << ICMP_SOURCE_QUENCH) |
          (1U << ICMP_TIME_EXCEEDED) | (1U << ICMP_PARAMETERPROB));
    return ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
}

// The same for ICMPv6, whose raw socket would also see neighbour discovery.
bool FilterRawIcmp6(int fd) {
    icmp6_filter filter{};
    ICMP6_FILTER_SETBLOCKALL(&filter);
    for (const int type : {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG,
                           ICMP6_TIME_EXCEEDED, ICMP6_PARAM_PROB}) {
        ICMP6_FILTER_SETPASS(type, &filter);
    }
    return ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) == 0;
}

// Needs CAP_NET_RAW. The kernel fills in an ICMPv6 raw socket's checksums itself.
UniqueFd OpenRawSocket(IcmpFamily family, uint16_t identifier) {
    const bool v4 = family == IcmpFamily::V4;
    UniqueFd fd(::socket(v4 ? AF_INET : AF_INET6, SOCK_RAW | SOCK_CLOEXEC,
                         v4 ? IPPROTO_ICMP : IPPROTO_ICMPV6));
    if (!fd || !EnableReceiveTimestamps(fd.Get()) ||
        !(v4 ? FilterRawIcmp(fd.Get()) : FilterRawIcmp6(fd.Get()))) {
        return UniqueFd();
    }
    // Only a cost, not a rule: without it the socket still works.
    if (v4) {
        AttachReplyFilter(fd.Get(), identifier);
    } else {
        AttachReplyFilter6(fd.Get(), identifier);
    }
    // Locked even when no filter could be attached: then none can be attached later either.
    const int on = 1;
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on) != 0) {
        return UniqueFd();
    }
    return fd;
}

// Identifiers and first sequence numbers that an off-path sender cannot predict.
uint16_t RandomWord() {
    std::random_device source;
    return static_cast<uint16_t>(source());
}

struct RawSocket {
    UniqueFd fd;
    uint16_t identifier = 0;
};

RawSocket NewRawSocket(IcmpFamily family) {
    RawSocket raw;
    raw.identifier = RandomWord();
    raw.fd = OpenRawSocket(family, raw.identifier);
    return raw;
}

// Taken from the UI thread or a worker, whichever opens the family first.
std::mutex gReserveLock;
std::optional<RawSocket> gReserved[2];

std::optional<RawSocket>& Reserved(IcmpFamily family) {
    return gReserved[family == IcmpFamily::V4 ? 0 : 1];
}

}  // namespace

void ReserveRawIcmpSockets() {
    std::lock_guard guard(gReserveLock);
    for (const IcmpFamily family : {IcmpFamily::V4, IcmpFamily::V6}) {
        std::optional<RawSocket>& slot = Reserved(family);
        if (slot || OpenDatagramSocket(family)) {
            continue;
        }
        if (RawSocket raw = NewRawSocket(family); raw.fd) {
            slot = std::move(raw);
        }
    }
}

std::unique_ptr<IcmpEndpoint> OpenIcmpEndpoint(IcmpFamily family) {
    DeadlineTimer timer;
    if (!timer.Valid()) {
        return nullptr;
    }
    if (UniqueFd fd = OpenDatagramSocket(family)) {
        return std::make_unique<IcmpEndpoint>(std::move(fd), family, IcmpSocketKind::Datagram, 0,
                                              RandomWord(), std::move(timer));
    }
    RawSocket raw;
    {
        std::lock_guard guard(gReserveLock);
        if (std::optional<RawSocket>& slot = Reserved(family)) {
            raw = std::move(*slot);
            slot.reset();
        }
    }
    if (!raw.fd) {
        raw = NewRawSocket(family);
    }
    if (raw.fd) {
        return std::make_unique<IcmpEndpoint>(std::move(raw.fd), family, IcmpSocketKind::Raw,
                                              raw.identifier, RandomWord(), std::move(timer));
    }
    return nullptr;
}

std::unique_ptr<PosixIcmpHandle> OpenIcmpHandle() {
    std::unique_ptr<IcmpEndpoint> v4 = OpenIcmpEndpoint(IcmpFamily::V4);
    if (!v4) {
        return nullptr;
    }
    return std::make_unique<PosixIcmpHandle>(std::move(v4),
                                             [] { return OpenIcmpEndpoint(IcmpFamily::V6); });
}

std::unique_ptr<IIcmpHandle> PosixIcmpService::IcmpCreateFile() {
    return OpenIcmpHandle();
}

}  // namespace tw::posix
