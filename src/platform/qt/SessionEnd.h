#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

#include "platform/posix/UniqueFd.h"

namespace tw::qt {

// The system asking the program to end: SIGTERM (logout, shutdown, kill), SIGINT (Ctrl+C),
// SIGHUP (its terminal went away), and the session manager ending the session (Qt then
// ends the event loop on its own). Each runs `end` once on the event loop, where the
// program unloads as Exit from the menu does. A signal only writes its number to a pipe:
// nothing else is safe inside a handler. One instance at a time.
class SessionEnd {
public:
    explicit SessionEnd(std::function<void()> end);
    ~SessionEnd();  // the signals' default actions come back
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    void Drain();

    std::function<void()> end_;
    posix::UniqueFd read_;
    posix::UniqueFd write_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QMetaObject::Connection quitting_;
};

}  // namespace tw::qt
