#pragma once

#include <QApplication>

#include <memory>

namespace tw::qt {

// The Qt application on the user's display, or nullptr when there is none to open. Qt
// aborts the process when its platform cannot connect, so the display's own platform is
// asked for with Qt's offscreen one behind it: which of the two Qt opened tells, without
// a connection of the program's own. A platform chosen through QT_QPA_PLATFORM other than
// X is used as it is.
std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv);

}  // namespace tw::qt
