#pragma once
// ICMP echo over Linux sockets: an unprivileged ICMP datagram ("ping") socket first, a
// raw socket second.

#include <memory>

#include "platform/IcmpEcho.h"

namespace tw::posix {

class PosixIcmpHandle;

// A datagram socket where allowed, else a raw one; nullptr when neither opens.
std::unique_ptr<PosixIcmpHandle> OpenIcmpHandle();

class PosixIcmpService final : public IIcmpService {
public:
    // nullptr when neither kind of socket can be opened.
    std::unique_ptr<IIcmpHandle> IcmpCreateFile() override;
};

}  // namespace tw::posix
