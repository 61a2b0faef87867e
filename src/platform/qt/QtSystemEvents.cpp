/*
 * Passes two kinds of system event on to the sink: sleep and wake-up from the login manager, and
 * network changes from the routing socket. The constructor hooks up each source only if it is
 * available, so a watch may run with one or none. Events come in through Qt and reach the sink
 * inside RunGuarded.
 */
#include "platform/qt/QtSystemEvents.h"

#include <QDBusConnection>

#include "platform/qt/EventGuard.h"

namespace tw::qt {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPrepareForSleep = QStringLiteral("PrepareForSleep");

}  // namespace

QtSystemWatch::QtSystemWatch(ISystemEventsSink& sink) : sink_(sink) {
    // No system bus (a container, a minimal session): the clocks still catch a sleep.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        sleepSignal_ = bus.connect(kLogin1, kLogin1Path, kLogin1Manager, kPrepareForSleep, this,
                                   SLOT(PrepareForSleep(bool)));
    }
    if (network_.Valid()) {
        notifier_ = std::make_unique<QSocketNotifier>(network_.Fd(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, this,
                         [this] { NetworkReadable(); });
    }
}

QtSystemWatch::~QtSystemWatch() {
    // With the notifier gone, no network event can reach the sink while the rest is taken down.
    notifier_.reset();
    if (sleepSignal_) {
        QDBusConnection::systemBus().disconnect(kLogin1, kLogin1Path, kLogin1Manager,
                                                kPrepareForSleep, this,
                                                SLOT(PrepareForSleep(bool)));
    }
}

void QtSystemWatch::PrepareForSleep(bool start) {
    RunGuarded([this, start] {
        // The login manager sends true just before the sleep and false after the wake-up.
        if (start) {
            sink_.SystemSuspending();
        } else {
            sink_.SystemResumed();
        }
    });
}

void QtSystemWatch::NetworkReadable() {
    if (network_.Drain()) {
        RunGuarded([this] { sink_.NetworkChanged(); });
    }
}

}  // namespace tw::qt
