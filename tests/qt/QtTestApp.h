#pragma once
// The one application object of a Qt layer test process, and a way to run its event loop
// for a while.

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDevice>

namespace tw::qt::testing {

inline void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // Qt lists its input devices in a registry made on first use; made before the
        // application object, it is gone only after the devices the application owns, so
        // a test that showed a window or sent a key does not crash the process at its end.
        QInputDevice::devices();
        static int argc = 1;
        static char name[] = "tw_qt_tests";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
}

// Runs the event loop until `done` or `ms` pass; the last answer of `done`.
template <typename Done>
bool Spin(Done done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

}  // namespace tw::qt::testing
