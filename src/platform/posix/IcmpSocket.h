#pragma once
// ICMP echo over Linux: an unprivileged ICMP datagram ("ping") socket where the kernel
// admits one, else the echo helper's raw socket, for IPv4 and for IPv6 alike. The program
// itself never holds a raw socket.

#include <memory>
#include <string>

#include "platform/IcmpEcho.h"
#include "platform/posix/EchoEndpoint.h"

namespace tw::posix {

class PosixIcmpHandle;

// A datagram socket of the family where allowed, else (where the kernel refuses it for
// want of rights) the helper at `helperPath`; nullptr when neither opens.
std::unique_ptr<EchoEndpoint> OpenIcmpEndpoint(IcmpFamily family, const std::string& helperPath);
// The same with the helper beside the program's own executable.
std::unique_ptr<EchoEndpoint> OpenIcmpEndpoint(IcmpFamily family);

// Where the kernel refuses the IPv4 datagram socket, starts the IPv4 echo helper now, so
// that it opens its socket while the program starts its toolkit; the first
// OpenIcmpEndpoint for IPv4 takes it.
void StartEchoHelperEarly();

// A handle on an ICMP endpoint that opens its ICMPv6 endpoint when first asked; nullptr
// when no ICMP endpoint opens.
std::unique_ptr<PosixIcmpHandle> OpenIcmpHandle();

class PosixIcmpService final : public IIcmpService {
public:
    // nullptr when neither kind of socket can be had.
    std::unique_ptr<IIcmpHandle> IcmpCreateFile() override;
};

}  // namespace tw::posix
