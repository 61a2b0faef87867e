#pragma once
// ICMP echo over Linux sockets: an unprivileged ICMP datagram ("ping") socket first, a
// raw socket second, for IPv4 and for IPv6 alike.

#include <memory>

#include "platform/IcmpEcho.h"
#include "platform/posix/IcmpEndpoint.h"

namespace tw::posix {

class PosixIcmpHandle;

// A datagram socket of the family where allowed, else a raw one (the one reserved at
// start, else a new one); nullptr when neither opens.
std::unique_ptr<IcmpEndpoint> OpenIcmpEndpoint(IcmpFamily family);

// Opens a raw socket for each family whose datagram socket is refused, while the process
// may still hold CAP_NET_RAW, and keeps it for OpenIcmpEndpoint, which takes each once.
// Its kernel filters are attached and locked: code that later shares the process cannot
// widen what the socket receives.
void ReserveRawIcmpSockets();

// A handle on an ICMP socket that opens its ICMPv6 socket when first asked; nullptr when
// no ICMP socket opens.
std::unique_ptr<PosixIcmpHandle> OpenIcmpHandle();

class PosixIcmpService final : public IIcmpService {
public:
    // nullptr when neither kind of socket can be opened.
    std::unique_ptr<IIcmpHandle> IcmpCreateFile() override;
};

}  // namespace tw::posix
