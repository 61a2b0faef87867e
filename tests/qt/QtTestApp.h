#pragma once
// The one application object of a Qt layer test process, and a way to run its event loop
// for a while.

#include <QApplication>
#include <QElapsedTimer>

namespace tw::qt::testing {

inline void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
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
