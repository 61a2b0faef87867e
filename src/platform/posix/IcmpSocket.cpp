#include "platform/posix/IcmpSocket.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>

#include "platform/posix/IcmpReplyFilter.h"
#include "platform/posix/PosixIcmpHandle.h"

namespace tw::posix {

namespace {

bool EnableReceiveTimestamps(int fd) {
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

// Allowed where net.ipv4.ping_group_range holds the user's group.
UniqueFd OpenDatagramSocket() {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    const int on = 1;
    // ICMP errors about our requests reach a datagram socket only through its error queue.
    if (!fd || !EnableReceiveTimestamps(fd.Get()) ||
        ::setsockopt(fd.Get(), SOL_IP, IP_RECVERR, &on, sizeof on) != 0) {
        return UniqueFd();
    }
    return fd;
}

// Needs CAP_NET_RAW.
UniqueFd OpenRawSocket(uint16_t identifier) {
    UniqueFd fd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!fd || !EnableReceiveTimestamps(fd.Get())) {
        return UniqueFd();
    }
    // Only replies and the errors that can quote a request; not the host's own requests
    // (which loop back to us when pinging a local address), redirects and the like.
    icmp_filter filter{};
    filter.data =
        ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH) | (1U << ICMP_SOURCE_QUENCH) |
          (1U << ICMP_TIME_EXCEEDED) | (1U << ICMP_PARAMETERPROB));
    if (::setsockopt(fd.Get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
        return UniqueFd();
    }
    // Only a cost, not a rule: without it the socket still works.
    AttachReplyFilter(fd.Get(), identifier);
    return fd;
}

// Identifiers and first sequence numbers that an off-path sender cannot predict.
uint16_t RandomWord() {
    std::random_device source;
    return static_cast<uint16_t>(source());
}

}  // namespace

std::unique_ptr<PosixIcmpHandle> OpenIcmpHandle() {
    DeadlineTimer timer;
    if (!timer.Valid()) {
        return nullptr;
    }
    if (UniqueFd fd = OpenDatagramSocket()) {
        return std::make_unique<PosixIcmpHandle>(std::move(fd), IcmpSocketKind::Datagram, 0,
                                                 RandomWord(), std::move(timer));
    }
    const uint16_t identifier = RandomWord();
    if (UniqueFd fd = OpenRawSocket(identifier)) {
        return std::make_unique<PosixIcmpHandle>(std::move(fd), IcmpSocketKind::Raw, identifier,
                                                 RandomWord(), std::move(timer));
    }
    return nullptr;
}

std::unique_ptr<IIcmpHandle> PosixIcmpService::IcmpCreateFile() {
    return OpenIcmpHandle();
}

}  // namespace tw::posix
