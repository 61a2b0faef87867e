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

EchoReply QtIcmpHandle::SendEcho(uint32_t address, std::span<const uint8_t> data,
                                 uint32_t timeoutMs) {
    done_ = nullptr;
    known_.reset();
    ++attempt_;
    return socket_->SendEcho(address, data, timeoutMs);
}

void QtIcmpHandle::Watch() {
    // Made at the first attempt, when the event loop exists.
    if (readable_) {
        return;
    }
    readable_ = std::make_unique<QSocketNotifier>(socket_->V4().Fd(), QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, context_.get(),
                     [this] { Readable(); });
    deadlineReached_ =
        std::make_unique<QSocketNotifier>(socket_->V4().Timer().Fd(), QSocketNotifier::Read);
    deadlineReached_->setEnabled(false);
    QObject::connect(deadlineReached_.get(), &QSocketNotifier::activated, context_.get(),
                     [this] { DeadlineReached(); });
    nearDeadline_ = std::make_unique<QTimer>();
    nearDeadline_->setSingleShot(true);
    nearDeadline_->setTimerType(Qt::PreciseTimer);
    QObject::connect(nearDeadline_.get(), &QTimer::timeout, context_.get(),
                     [this] { NearDeadline(); });
}

void QtIcmpHandle::StartEcho(uint32_t address, std::span<const uint8_t> data, uint32_t timeoutMs,
                             std::function<void(const EchoReply&)> done) {
    Watch();
    ++attempt_;
    done_ = std::move(done);
    deadlineReached_->setEnabled(false);
    known_ = socket_->V4().Begin(address, data, timeoutMs);
    if (known_) {
        // Delivered from the loop, never inside StartEcho: a caller that starts the next
        // attempt from the completion would otherwise recurse once per try.
        nearDeadline_->start(0);
        return;
    }
    const int64_t early =
        socket_->V4().Deadline() - DeadlineLead(timeoutMs) - posix::MonotonicNanos();
    nearDeadline_->start(static_cast<int>(std::max<int64_t>(0, early / kNanosPerMilli)));
}

void QtIcmpHandle::CancelWait() {
    // An ICMPv6 wait blocks on a worker.
    socket_->CancelWait();
    // May come from another thread; the attempt it means is the one pending now.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, attempt = attempt_] {
            if (attempt == attempt_ && socket_->V4().Pending()) {
                Finish(socket_->V4().Fail(kIpReqTimedOut));
            }
        },
        Qt::QueuedConnection);
}

void QtIcmpHandle::Readable() {
    if (const auto reply = socket_->V4().Collect(false)) {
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
    if (!socket_->V4().Pending()) {
        return;
    }
    if (posix::MonotonicNanos() >= socket_->V4().Deadline()) {
        Finish(socket_->V4().Fail(kIpReqTimedOut));
        return;
    }
    if (!socket_->V4().Timer().ArmAt(socket_->V4().Deadline())) {
        Finish(socket_->V4().Fail(kIpGeneralFailure));
        return;
    }
    deadlineReached_->setEnabled(true);
}

void QtIcmpHandle::DeadlineReached() {
    socket_->V4().Timer().Acknowledge();
    if (!socket_->V4().Pending()) {
        deadlineReached_->setEnabled(false);
        return;
    }
    if (posix::MonotonicNanos() >= socket_->V4().Deadline()) {
        Finish(socket_->V4().Fail(kIpReqTimedOut));
    }
}

void QtIcmpHandle::Finish(const EchoReply& reply) {
    nearDeadline_->stop();
    deadlineReached_->setEnabled(false);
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
