#include "platform/qt/QtIcmpHandle.h"

#include <QMetaObject>

#include <algorithm>

#include "platform/posix/DeadlineTimer.h"
#include "platform/posix/IcmpSocket.h"
#include "platform/qt/EventGuard.h"

namespace tw::qt {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;

// How early the loop's timer is set: a millisecond of rounding up, the kernel's slack of
// 0.1 % of a poll's timeout (at most 100 ms), and room for a late wake-up.
int64_t DeadlineLead(uint32_t timeoutMs) {
    return 2 * kNanosPerMilli +
           std::min<int64_t>(int64_t{timeoutMs} * kNanosPerMilli / 500, 200 * kNanosPerMilli);
}

}  // namespace

QtIcmpHandle::QtIcmpHandle(std::unique_ptr<posix::PosixIcmpHandle> socket)
    : socket_(std::move(socket)), context_(std::make_unique<QObject>()) {}

QtIcmpHandle::~QtIcmpHandle() = default;

void QtIcmpHandle::Forget() {
    done_ = nullptr;
    known_.reset();
    active_ = nullptr;
    ++attempt_;
}

EchoReply QtIcmpHandle::SendEcho(uint32_t address, std::span<const uint8_t> data,
                                 uint32_t timeoutMs) {
    Forget();
    return socket_->SendEcho(address, data, timeoutMs);
}

EchoReply QtIcmpHandle::SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                                  uint32_t timeoutMs) {
    Forget();
    return socket_->SendEcho6(address, data, timeoutMs);
}

void QtIcmpHandle::MakeTimer() {
    // Made at the first attempt, when the event loop exists.
    if (nearDeadline_) {
        return;
    }
    nearDeadline_ = std::make_unique<QTimer>();
    nearDeadline_->setSingleShot(true);
    nearDeadline_->setTimerType(Qt::PreciseTimer);
    QObject::connect(nearDeadline_.get(), &QTimer::timeout, context_.get(),
                     [this] { NearDeadline(); });
}

void QtIcmpHandle::WatchEndpoint(Watch& watch, posix::EchoEndpoint& endpoint) {
    if (watch.Endpoint) {
        return;
    }
    watch.Endpoint = &endpoint;
    watch.Readable = std::make_unique<QSocketNotifier>(endpoint.Fd(), QSocketNotifier::Read);
    QObject::connect(watch.Readable.get(), &QSocketNotifier::activated, context_.get(),
                     [this, &watch] { Readable(watch); });
    watch.DeadlineReached =
        std::make_unique<QSocketNotifier>(endpoint.Timer().Fd(), QSocketNotifier::Read);
    watch.DeadlineReached->setEnabled(false);
    QObject::connect(watch.DeadlineReached.get(), &QSocketNotifier::activated, context_.get(),
                     [this, &watch] { DeadlineReached(watch); });
}

void QtIcmpHandle::StartEcho(uint32_t address, std::span<const uint8_t> data, uint32_t timeoutMs,
                             std::function<void(const EchoReply&)> done) {
    WatchEndpoint(v4_, socket_->V4());
    Start(
        &v4_, [&] { return v4_.Endpoint->Begin(address, data, timeoutMs); }, timeoutMs,
        std::move(done));
}

void QtIcmpHandle::StartEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                              uint32_t timeoutMs, std::function<void(const EchoReply&)> done) {
    if (posix::EchoEndpoint* endpoint = socket_->V6()) {
        WatchEndpoint(v6_, *endpoint);
    }
    Start(
        v6_.Endpoint ? &v6_ : nullptr,
        [&] { return v6_.Endpoint->Begin6(address, data, timeoutMs); }, timeoutMs, std::move(done));
}

void QtIcmpHandle::Start(Watch* watch, const std::function<std::optional<EchoReply>()>& begin,
                         uint32_t timeoutMs, std::function<void(const EchoReply&)> done) {
    MakeTimer();
    if (active_) {
        active_->DeadlineReached->setEnabled(false);
        // An attempt pending on the other socket is dropped too: its reply must not
        // complete this one.
        if (active_ != watch && active_->Endpoint->Pending()) {
            active_->Endpoint->Fail(kIpReqTimedOut);
        }
    }
    Forget();
    done_ = std::move(done);
    active_ = watch;
    known_ = watch ? begin() : EchoReply{kIpGeneralFailure, 0, 0};
    if (known_) {
        // Delivered from the loop, never inside StartEcho: a caller that starts the next
        // attempt from the completion would otherwise recurse once per try.
        nearDeadline_->start(0);
        return;
    }
    const int64_t early =
        watch->Endpoint->Deadline() - DeadlineLead(timeoutMs) - posix::MonotonicNanos();
    nearDeadline_->start(static_cast<int>(std::max<int64_t>(0, early / kNanosPerMilli)));
}

void QtIcmpHandle::CancelWait() {
    // A SendEcho blocking on another thread.
    socket_->CancelWait();
    // May come from another thread; the attempt it means is the one pending now.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, attempt = attempt_] {
            if (attempt == attempt_ && active_ && active_->Endpoint->Pending()) {
                Finish(active_->Endpoint->Fail(kIpReqTimedOut));
            }
        },
        Qt::QueuedConnection);
}

void QtIcmpHandle::Readable(Watch& watch) {
    // Only the socket of the pending attempt can give a reply; the other one is drained.
    if (const auto reply = watch.Endpoint->Collect(false)) {
        Finish(*reply);
    }
}

void QtIcmpHandle::NearDeadline() {
    if (known_) {
        const EchoReply reply = *known_;
        known_.reset();
        Finish(reply);
        return;
    }
    if (!active_ || !active_->Endpoint->Pending()) {
        return;
    }
    posix::EchoEndpoint& endpoint = *active_->Endpoint;
    if (posix::MonotonicNanos() >= endpoint.Deadline()) {
        Finish(endpoint.Fail(kIpReqTimedOut));
        return;
    }
    if (!endpoint.Timer().ArmAt(endpoint.Deadline())) {
        Finish(endpoint.Fail(kIpGeneralFailure));
        return;
    }
    active_->DeadlineReached->setEnabled(true);
}

void QtIcmpHandle::DeadlineReached(Watch& watch) {
    watch.Endpoint->Timer().Acknowledge();
    if (&watch != active_ || !watch.Endpoint->Pending()) {
        watch.DeadlineReached->setEnabled(false);
        return;
    }
    if (posix::MonotonicNanos() >= watch.Endpoint->Deadline()) {
        Finish(watch.Endpoint->Fail(kIpReqTimedOut));
    }
}

void QtIcmpHandle::Finish(const EchoReply& reply) {
    nearDeadline_->stop();
    if (active_) {
        active_->DeadlineReached->setEnabled(false);
    }
    active_ = nullptr;
    std::function<void(const EchoReply&)> done = std::move(done_);
    done_ = nullptr;
    if (done) {
        // The completion may start the next attempt, or end this handle: nothing of it
        // is touched afterwards.
        RunGuarded([&done, reply] { done(reply); });
    }
}

std::unique_ptr<IIcmpHandle> QtIcmpService::IcmpCreateFile() {
    std::unique_ptr<posix::PosixIcmpHandle> socket = posix::OpenIcmpHandle();
    if (!socket) {
        return nullptr;
    }
    return std::make_unique<QtIcmpHandle>(std::move(socket));
}

}  // namespace tw::qt
