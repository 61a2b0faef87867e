#include "platform/posix/RawIcmpSocket.h"

#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>

#include "platform/posix/IcmpReplyFilter.h"

namespace tw::posix {

namespace {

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

// The kernel fills in an ICMPv6 raw socket's checksums itself.
UniqueFd OpenRawSocket(IcmpFamily family, uint16_t identifier) {
    const bool v4 = family == IcmpFamily::V4;
    UniqueFd fd(::socket(v4 ? AF_INET : AF_INET6, SOCK_RAW | SOCK_CLOEXEC,
                         v4 ? IPPROTO_ICMP : IPPROTO_ICMPV6));
    const int on = 1;
    if (!fd || ::setsockopt(fd.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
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
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on) != 0) {
        return UniqueFd();
    }
    return fd;
}

}  // namespace

uint16_t RandomWord() {
    std::random_device source;
    return static_cast<uint16_t>(source());
}

std::unique_ptr<IcmpEndpoint> OpenRawIcmpEndpoint(IcmpFamily family) {
    DeadlineTimer timer;
    const uint16_t identifier = RandomWord();
    UniqueFd fd = OpenRawSocket(family, identifier);
    if (!timer.Valid() || !fd) {
        return nullptr;
    }
    return std::make_unique<IcmpEndpoint>(std::move(fd), family, IcmpSocketKind::Raw, identifier,
                                          RandomWord(), std::move(timer));
}

}  // namespace tw::posix
