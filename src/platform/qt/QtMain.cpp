// The Linux program's entry: installs the platform, runs Main under the top-level
// handler, then the event loop for as long as the tray form is loaded.

#include <QApplication>

#include <memory>

#include "platform/posix/PosixPlatform.h"
#include "platform/qt/DisplayProbe.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtAppServices.h"
#include "platform/qt/QtBackgroundWork.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtMenuBinder.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtSystemEvents.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/QtWindowing.h"
#include "startup/modMain.h"
#include "tray/frmTray.h"

int main(int argc, char** argv) {
    auto probe = std::make_unique<tw::qt::DisplayProbe>();
    const bool haveDisplay = probe->CanOpenDisplay();
    std::unique_ptr<QApplication> app;
    if (haveDisplay) {
        app = std::make_unique<QApplication>(argc, argv);
        probe.reset();  // Qt holds its own connection now
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName(QStringLiteral("tarnwell-watch"));
        QApplication::setDesktopFileName(QStringLiteral("tarnwell-watch"));
    }
    tw::PlatformPorts ports = tw::posix::MakePosixPorts(argc, argv);
    ports.MessageBox = std::make_shared<tw::qt::QtMessageBox>(haveDisplay);
    ports.Windowing = std::make_shared<tw::qt::QtWindowing>(haveDisplay);
    if (haveDisplay) {
        ports.AppServices = std::make_shared<tw::qt::QtAppServices>(ports.AppServices);
    }
    ports.TrayIcon = std::make_shared<tw::qt::QtTrayIcon>(haveDisplay);
    ports.MenuBinders = std::make_shared<tw::qt::QtMenuBinderFactory>();
    ports.Timers = std::make_shared<tw::qt::QtTimerFactory>();
    ports.BackgroundWork = std::make_shared<tw::qt::QtBackgroundWork>();
    ports.EventLoop = std::make_shared<tw::qt::QtEventLoop>();
#ifndef TW_INTERVAL_ONLY
    ports.SystemEvents = std::make_shared<tw::qt::QtSystemEvents>();
#endif
    tw::InstallPlatform(std::move(ports));

    // An error that an event handler leaves uncaught ends the program like one of Main.
    tw::qt::SetUncaughtErrorHandler([] {
        tw::ReportUncaughtError(tw::CurrentErrorRecord());
        QCoreApplication::exit(tw::kExitUncaughtError);
    });

    bool started = false;
    int status = tw::RunMain(started);
    if (started && app && tw::LoadedfrmTray()) {
        status = QApplication::exec();
    }
    tw::EndProgram();
    tw::InstallPlatform({});
    return status;
}
