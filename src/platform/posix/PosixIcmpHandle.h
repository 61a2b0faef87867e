#pragma once
// The ICMP echo handle of the Linux layer: an ICMP endpoint (a datagram socket or the echo
// helper), and an ICMPv6 one opened at the first IPv6 request. SendEcho waits on the
// calling thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/IcmpEcho.h"
#include "platform/posix/EchoEndpoint.h"
#include "platform/posix/UniqueFd.h"

namespace tw::posix {

class PosixIcmpHandle final : public IIcmpHandle {
public:
    using EndpointOpener = std::function<std::unique_ptr<EchoEndpoint>()>;

    // `openV6` gives the ICMPv6 socket, or nullptr when none can be opened; it is called
    // at the first IPv6 request, and again at later ones while it fails.
    PosixIcmpHandle(std::unique_ptr<EchoEndpoint> v4, EndpointOpener openV6);

    EchoReply SendEcho(uint32_t address, std::span<const uint8_t> data,
                       uint32_t timeoutMs) override;
    EchoReply SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                        uint32_t timeoutMs) override;
    // Ends a SendEcho waiting on another thread (the event loop's wait is QtIcmpHandle's).
    void CancelWait() override;

    // The kind of the ICMP socket; of the ICMPv6 socket once it is open.
    IcmpSocketKind Kind() const { return v4_->Kind(); }
    const EchoEndpoint* OpenedV6() const { return v6_.get(); }

    // For a caller that waits on the event loop, one thread at a time with no SendEcho.
    EchoEndpoint& V4() { return *v4_; }
    // nullptr when no ICMPv6 socket can be opened.
    EchoEndpoint* V6();

private:
    // One waiting SendEcho at a time, whichever the family; `attempt` starts and waits.
    EchoReply Serialized(const std::function<EchoReply()>& attempt);
    EchoReply Wait(EchoEndpoint& endpoint, std::optional<EchoReply> over);

    std::mutex lock_;
    std::unique_ptr<EchoEndpoint> v4_;
    std::unique_ptr<EchoEndpoint> v6_;
    EndpointOpener openV6_;
    UniqueFd cancel_;  // an eventfd in the blocking wait's poll set
    std::atomic<bool> waiting_ = false;
};

}  // namespace tw::posix
