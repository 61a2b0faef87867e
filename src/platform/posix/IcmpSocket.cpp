/*
 * Chooses how echo requests leave the machine: through a datagram ICMP socket where the kernel
 * permits one, otherwise through the helper process. Only a refusal for want of rights leads to
 * the helper; other failures give no endpoint. An IPv4 helper may be started ahead of need and
 * waits in gEarly, under its lock, until an IPv4 open takes it.
 */
#include "platform/posix/IcmpSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "platform/posix/EchoHelperProcess.h"
#include "platform/posix/HelperEndpoint.h"
#include "platform/posix/IcmpEndpoint.h"
#include "platform/posix/PosixIcmpHandle.h"
#include "platform/posix/RawIcmpSocket.h"

namespace tw::posix {

namespace {

// Allowed where net.ipv4.ping_group_range holds the user's group (for ICMPv6 too).
// `refused` says the kernel refused it for want of rights.
UniqueFd OpenDatagramSocket(IcmpFamily family, bool& refused) {
    const bool v4 = family == IcmpFamily::V4;
    UniqueFd fd(::socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC,
                         v4 ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6}));
    // errno has to be read before another call can change it.
    refused = !fd && errno == EACCES;
    const int on = 1;
    // ICMP errors about our requests reach a datagram socket only through its error queue.
    if (!fd || ::setsockopt(fd.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
        ::setsockopt(fd.Get(), v4 ? SOL_IP : SOL_IPV6, v4 ? IP_RECVERR : IPV6_RECVERR, &on,
                     sizeof on) != 0) {
        return UniqueFd();
    }
    return fd;
}

// The IPv4 helper started early, until the first IPv4 endpoint takes it.
std::mutex gEarlyLock;
std::optional<EchoHelperProcess> gEarly;

}  // namespace

// Opens a socket only to learn whether the helper will be needed. The spawned helper is not waited
// for here; OpenIcmpEndpoint does that when it takes it.
void StartEchoHelperEarly() {
    bool refused = false;
    if (OpenDatagramSocket(IcmpFamily::V4, refused) || !refused) {
        return;
    }
    std::lock_guard guard(gEarlyLock);
    if (!gEarly) {
        gEarly = EchoHelperProcess::Spawn(EchoHelperPath(), IcmpFamily::V4);
    }
}

std::unique_ptr<EchoEndpoint> OpenIcmpEndpoint(IcmpFamily family, const std::string& helperPath) {
    DeadlineTimer timer;
    if (!timer.Valid()) {
        return nullptr;
    }
    bool refused = false;
    if (UniqueFd fd = OpenDatagramSocket(family, refused)) {
        // The identifier is 0 because a datagram socket learns its own after the first send.
        return std::make_unique<IcmpEndpoint>(std::move(fd), family, IcmpSocketKind::Datagram, 0,
                                              RandomWord(), std::move(timer));
    }
    if (!refused) {
        return nullptr;
    }
    if (family == IcmpFamily::V4) {
        std::optional<EchoHelperProcess> early;
        {
            // Taken out under the lock but waited for outside it, so a slow start does not block
            // other callers. If it never becomes ready, a new helper is opened below.
            std::lock_guard guard(gEarlyLock);
            early.swap(gEarly);
        }
        if (early && early->WaitReady()) {
            return HelperEndpoint::Adopt(helperPath, family, std::move(*early), std::move(timer));
        }
    }
    return HelperEndpoint::Open(helperPath, family, std::move(timer));
}

std::unique_ptr<EchoEndpoint> OpenIcmpEndpoint(IcmpFamily family) {
    return OpenIcmpEndpoint(family, EchoHelperPath());
}

// Only IPv4 is opened here and must succeed. IPv6 is left to the callback, so its failure does not
// prevent the handle.
std::unique_ptr<PosixIcmpHandle> OpenIcmpHandle() {
    std::unique_ptr<EchoEndpoint> v4 = OpenIcmpEndpoint(IcmpFamily::V4);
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
