#pragma once
// ICMP echo: one handle per ping object, one request per SendEcho.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/IpAddress.h"

namespace tw {

// Status values, as the IP_STATUS codes of the Windows ICMP service.
enum IpStatus : int32_t {
    kIpSuccess = 0,
    kIpBufTooSmall = 11001,
    kIpDestNetUnreachable = 11002,
    kIpDestHostUnreachable = 11003,
    kIpDestProtUnreachable = 11004,
    kIpDestPortUnreachable = 11005,
    kIpNoResources = 11006,
    kIpBadOption = 11007,
    kIpHwError = 11008,
    kIpPacketTooBig = 11009,
    kIpReqTimedOut = 11010,
    kIpBadReq = 11011,
    kIpBadRoute = 11012,
    kIpTtlExpiredTransit = 11013,
    kIpTtlExpiredReassem = 11014,
    kIpParamProblem = 11015,
    kIpSourceQuench = 11016,
    kIpOptionTooBig = 11017,
    kIpBadDestination = 11018,
    kIpGeneralFailure = 11050,
};

struct EchoReply {
    int32_t Status = kIpSuccess;
    int32_t RoundTripTime = 0;   // whole milliseconds, as the tooltip shows it
    int64_t RoundTripNanos = 0;  // the same measurement at full precision
};

class IIcmpHandle {
public:
    virtual ~IIcmpHandle() = default;
    // Sends one echo request with `data` to `address` (IPv4, network byte order) and
    // waits at most `timeoutMs` for its reply. Used by one thread at a time, any thread.
    virtual EchoReply SendEcho(uint32_t address, std::span<const uint8_t> data,
                               uint32_t timeoutMs) = 0;
    // The same over ICMPv6, with the same statuses (an ICMPv6 error maps onto the IP_STATUS
    // code Windows reports for it). The handle opens its IPv6 endpoint at the first call;
    // when it cannot, the status is kIpGeneralFailure.
    virtual EchoReply SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                                uint32_t timeoutMs) = 0;
    // From any thread: a SendEcho now waiting for its reply returns at once with
    // kIpReqTimedOut (its poll was dropped and nobody needs the answer). One that has not
    // begun waiting yet is not affected. Where the platform cannot cut a wait short this
    // does nothing, and the next SendEcho must not wait for the abandoned one.
    virtual void CancelWait() {}

    // True when this handle can wait for a reply on the UI thread's event loop
    // (StartEcho); otherwise a poll runs SendEcho off the UI thread.
    virtual bool Asynchronous() const { return false; }
    // On the UI thread, where Asynchronous(): sends one echo request as SendEcho does and
    // returns at once. `done` then runs once on the UI thread with what SendEcho would
    // have returned, always from the event loop and never inside StartEcho; when the
    // handle ends first it never runs. CancelWait ends a pending attempt as timed out.
    // One attempt at a time, and no SendEcho on another thread meanwhile.
    virtual void StartEcho(uint32_t /*address*/, std::span<const uint8_t> /*data*/,
                           uint32_t /*timeoutMs*/, std::function<void(const EchoReply&)> /*done*/) {
    }
    // The same over ICMPv6, as SendEcho6 sends it.
    virtual void StartEcho6(const Ipv6Address& /*address*/, std::span<const uint8_t> /*data*/,
                            uint32_t /*timeoutMs*/,
                            std::function<void(const EchoReply&)> /*done*/) {}
};

class IIcmpService {
public:
    virtual ~IIcmpService() = default;
    // A handle for echo requests, or nullptr when none can be opened.
    virtual std::unique_ptr<IIcmpHandle> IcmpCreateFile() = 0;
};

}  // namespace tw
