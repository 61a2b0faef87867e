#pragma once

#include <QApplication>
#include <QString>

#include <memory>

namespace tw::qt {

struct OpenedApplication {
    // nullptr when no display could be used.
    std::unique_ptr<QApplication> App;
    // The display that is there but could not be opened (no platform plugin for it, or
    // it refused the connection); empty when there is none at all.
    QString RefusedDisplay;
};

// The Qt application on the user's display. Qt aborts the process when none of the
// platforms it is given can start, so the display's own platform is asked for with Qt's
// offscreen one behind it: which of the two Qt opened tells, without a connection of the
// program's own. A platform chosen through QT_QPA_PLATFORM gets the same fallback; only an
// explicit offscreen or minimal platform is used as it is.
OpenedApplication OpenApplication(int& argc, char** argv);

}  // namespace tw::qt
