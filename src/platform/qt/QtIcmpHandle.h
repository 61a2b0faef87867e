#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/IcmpEcho.h"
#include "platform/posix/PosixIcmpHandle.h"

namespace tw::qt {

// The Linux ICMP endpoints waited on by the UI thread's event loop: a send, then nothing
// until the socket (or the echo helper's socket pair) is readable or the deadline comes.
// A socket's notifier stays enabled between polls, so whatever arrives unasked is read
// and dropped at once. The deadline is a single-shot timer set a little early, because
// the loop's timers are rounded to milliseconds and slackened by the kernel; the last few
// milliseconds go to the socket layer's timer descriptor, armed only for attempts that
// get that far. The ICMPv6 socket is opened and watched from the first IPv6 attempt on.
class QtIcmpHandle final : public IIcmpHandle {
public:
    explicit QtIcmpHandle(std::unique_ptr<posix::PosixIcmpHandle> socket);
    ~QtIcmpHandle() override;

    // From the UI thread only while the event loop is not waiting on this handle.
    EchoReply SendEcho(uint32_t address, std::span<const uint8_t> data,
                       uint32_t timeoutMs) override;
    EchoReply SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                        uint32_t timeoutMs) override;
    void CancelWait() override;
    bool Asynchronous() const override { return true; }
    // A StartEcho while an attempt is pending drops that attempt: its completion never
    // runs.
    void StartEcho(uint32_t address, std::span<const uint8_t> data, uint32_t timeoutMs,
                   std::function<void(const EchoReply&)> done) override;
    void StartEcho6(const Ipv6Address& address, std::span<const uint8_t> data, uint32_t timeoutMs,
                    std::function<void(const EchoReply&)> done) override;

private:
    // One socket's notifiers: readable, and its timer descriptor fired.
    struct Watch {
        posix::EchoEndpoint* Endpoint = nullptr;
        std::unique_ptr<QSocketNotifier> Readable;
        std::unique_ptr<QSocketNotifier> DeadlineReached;
    };

    void MakeTimer();
    void WatchEndpoint(Watch& watch, posix::EchoEndpoint& endpoint);
    // Starts the attempt that `begin` sends on `watch`'s socket (none: it could not open).
    void Start(Watch* watch, const std::function<std::optional<EchoReply>()>& begin,
               uint32_t timeoutMs, std::function<void(const EchoReply&)> done);
    void Forget();
    void Readable(Watch& watch);
    void NearDeadline();
    void DeadlineReached(Watch& watch);
    void Finish(const EchoReply& reply);

    std::unique_ptr<posix::PosixIcmpHandle> socket_;
    std::unique_ptr<QObject> context_;  // receives queued calls; they die with it
    Watch v4_;
    Watch v6_;
    Watch* active_ = nullptr;  // the socket of the pending attempt
    std::unique_ptr<QTimer> nearDeadline_;
    std::function<void(const EchoReply&)> done_;
    std::optional<EchoReply> known_;  // the outcome known at the start (a failed send)
    uint64_t attempt_ = 0;
};

class QtIcmpService final : public IIcmpService {
public:
    std::unique_ptr<IIcmpHandle> IcmpCreateFile() override;
};

}  // namespace tw::qt
