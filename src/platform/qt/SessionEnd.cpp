/*
 * Carries a signal from its handler to the event loop: OnSignal writes a byte to a pipe, the
 * notifier sees the read end become readable, and Drain empties the pipe and calls the end
 * function. The application's aboutToQuit calls the same function directly. The handler reaches
 * the pipe through a global, as it gets no object.
 */
#include "platform/qt/SessionEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>

namespace tw::qt {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gWriteFd = -1;

void OnSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(gWriteFd, &byte, 1);
    // The interrupted code may be about to read errno, which write can change.
    errno = saved;
}

}  // namespace

SessionEnd::SessionEnd(std::function<void()> end) : end_(std::move(end)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // the signals keep their default action: the program still ends
    }
    read_.Reset(fds[0]);
    write_.Reset(fds[1]);
    // Set before the handlers are installed, since a signal may come right after.
    gWriteFd = write_.Get();
    notifier_ = std::make_unique<QSocketNotifier>(read_.Get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    if (QCoreApplication::instance() != nullptr) {
        quitting_ = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                     [this] { end_(); });
    }
}

SessionEnd::~SessionEnd() {
    QObject::disconnect(quitting_);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    gWriteFd = -1;
}

void SessionEnd::Drain() {
    unsigned char bytes[64];
    // Several waiting bytes lead to one call of end_.
    while (::read(read_.Get(), bytes, sizeof bytes) > 0) {
    }
    end_();
}

}  // namespace tw::qt
