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

// The Linux ICMP socket waited on by the UI thread's event loop: a send, then nothing
// until the socket is readable or the deadline comes. The socket's notifier stays
// enabled between polls, so whatever arrives unasked is read and dropped at once. The
// deadline is a single-shot timer set a little early, because the loop's timers are
// rounded to milliseconds and slackened by the kernel; the last few milliseconds go to
// the socket layer's timer descriptor, armed only for attempts that get that far.
class QtIcmpHandle final : public IIcmpHandle {
public:
    explicit QtIcmpHandle(std::unique_ptr<posix::PosixIcmpHandle> socket);
    ~QtIcmpHandle() override;

    // From the UI thread only while the event loop is not waiting on this handle.
    EchoReply SendEcho(uint32_t address, std::span<const uint8_t> data,
                       uint32_t timeoutMs) override;
    // IPv6 waits block on the socket layer's own ICMPv6 socket (off the UI thread).
    EchoReply SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                        uint32_t timeoutMs) override {
        return socket_->SendEcho6(address, data, timeoutMs);
    }
    void CancelWait() override;
    bool Asynchronous() const override { return true; }
    // A StartEcho while an attempt is pending drops that attempt: its completion never
    // runs.
    void StartEcho(uint32_t address, std::span<const uint8_t> data, uint32_t timeoutMs,
                   std::function<void(const EchoReply&)> done) override;

private:
    void Watch();
    void Readable();
    void NearDeadline();
    void DeadlineReached();
    void Finish(const EchoReply& reply);

    std::unique_ptr<posix::PosixIcmpHandle> socket_;
    std::unique_ptr<QObject> context_;  // receives queued calls; they die with it
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> deadlineReached_;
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
