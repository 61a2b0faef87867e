#pragma once

#include <QApplication>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace tw::qt {

struct OpenedApplication {
    // nullptr when no display could be used.
    std::unique_ptr<QApplication> App;
    // Why no display could be used, as a clause naming it ("Не удаётся подключиться к
    // дисплею ..."); empty when there is none at all.
    QString Cause;
};

// How start-up ends when a display never answers: the bytes for standard error made from
// the cause, and the exit status.
struct UnansweredDisplay {
    std::function<std::string(const QString& cause)> Report;
    int Status = 1;
};

// The Qt application on the user's display. Qt aborts the process when none of the
// platforms it is given can start, so it gets every display of the session in turn with
// its offscreen platform last: which one Qt opened tells, without a connection of the
// program's own.
//
// The rule: the platforms chosen through QT_QPA_PLATFORM come first (a value that starts
// with offscreen or minimal is used as it is, alone); then X11 when DISPLAY is set, then
// Wayland when WAYLAND_DISPLAY is set. X asked for without DISPLAY has nothing to connect to and is
// left out. The first that opens is used, so a stale DISPLAY beside a working Wayland
// runs on Wayland and the other way round. When none opens, the cause names each display
// tried: the one that refused, or the one whose platform plugin Qt did not find (with the
// Debian package that holds it). A display whose socket accepts and never answers blocks
// Qt's connect for ever: a watchdog armed before Qt starts ends the process after 8 s
// with `unanswered`, naming the display being connected to.
OpenedApplication OpenApplication(int& argc, char** argv, const UnansweredDisplay& unanswered);

}  // namespace tw::qt
