// The Linux program's entry: installs the platform, runs Main under the top-level
// handler, then the event loop for as long as the tray form is loaded.

#include <QApplication>

#include <cstdio>
#include <memory>

#include "platform/Utf.h"
#include "platform/posix/IcmpSocket.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/Privileges.h"
#include "platform/qt/ApplicationStart.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtAppServices.h"
#include "platform/qt/QtBackgroundWork.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtGraphWindow.h"
#include "platform/qt/QtIcmpHandle.h"
#include "platform/qt/QtMenuBinder.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtSystemEvents.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/QtWindowing.h"
#include "platform/qt/SessionEnd.h"
#include "platform/qt/ToolkitPlugins.h"
#include "startup/modMain.h"
#include "tray/frmTray.h"

int main(int argc, char** argv) {
    // The program needs no capability (the echo helper holds the one raw sockets need);
    // one given to its file by hand must not reach the code the toolkit loads.
    if (!tw::posix::ClearCapabilities()) {
        std::fputs("Не удалось отказаться от прав доступа к сети, полученных при запуске.\n",
                   stderr);
        return tw::kExitUncaughtError;
    }
    // Started set-user-id or set-group-id (by an administrator's choice, not the package's):
    // the user's environment must not choose code that runs with that identity.
    if (tw::posix::SecureExecution()) {
        tw::qt::ForgetPluginChoices(argc, argv);
    }
    // Its socket opens while the toolkit starts.
    tw::posix::StartEchoHelperEarly();
    // A display that never answers ends the program as an uncaught error of the tray icon
    // would, with the same box on standard error.
    const tw::qt::UnansweredDisplay unanswered{
        [](const QString& cause) {
            tw::ErrorRecord record;
            record.Number = tw::kErrInvalidCall;
            record.Description = tw::qt::QtTrayIcon::NowhereToShow(cause.toStdU16String());
            return tw::Utf16ToUtf8(
                tw::qt::QtMessageBox::StandardErrorText(tw::UncaughtErrorText(record)));
        },
        tw::kExitUncaughtError};
    tw::qt::OpenedApplication opened = tw::qt::OpenApplication(argc, argv, unanswered);
    std::unique_ptr<QApplication> app = std::move(opened.App);
    const bool haveDisplay = app != nullptr;
    if (haveDisplay) {
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName(QStringLiteral("tarnwell-watch"));
        QApplication::setDesktopFileName(QStringLiteral("tarnwell-watch"));
    }
    tw::PlatformPorts ports = tw::posix::MakePosixPorts(argc, argv);
    auto windowing = std::make_shared<tw::qt::QtWindowing>(haveDisplay);
    ports.MessageBox = std::make_shared<tw::qt::QtMessageBox>(haveDisplay);
    ports.Windowing = windowing;
    if (haveDisplay) {
        ports.AppServices = std::make_shared<tw::qt::QtAppServices>(ports.AppServices);
    }
    auto trayIcon = std::make_shared<tw::qt::QtTrayIcon>(haveDisplay);
    trayIcon->DisplayUnusable(opened.Cause.toStdU16String());
    ports.TrayIcon = trayIcon;
    ports.MenuBinders = std::make_shared<tw::qt::QtMenuBinderFactory>();
    ports.Timers = std::make_shared<tw::qt::QtTimerFactory>();
    ports.BackgroundWork = std::make_shared<tw::qt::QtBackgroundWork>();
    ports.Icmp = std::make_shared<tw::qt::QtIcmpService>();
    ports.EventLoop = std::make_shared<tw::qt::QtEventLoop>();
    if (haveDisplay) {
        ports.Graph = std::make_shared<tw::qt::QtGraphWindow>();
    }
#ifndef TW_INTERVAL_ONLY
    ports.SystemEvents = std::make_shared<tw::qt::QtSystemEvents>();
#endif
    tw::InstallPlatform(std::move(ports));

    // An error that an event handler leaves uncaught ends the program like one of Main.
    tw::qt::SetUncaughtErrorHandler([] { tw::ReportUncaughtError(tw::CurrentErrorRecord()); },
                                    [] { QCoreApplication::exit(tw::kExitUncaughtError); });

    // A signal or the end of the session unloads the form as Exit does, so the log ends
    // with its delimiter and the program with status 0.
    std::unique_ptr<tw::qt::SessionEnd> sessionEnd;
    if (haveDisplay) {
        sessionEnd = std::make_unique<tw::qt::SessionEnd>([windowing] {
            tw::qt::RunGuarded([&windowing] {
                if (!windowing->UnloadForms()) {
                    QCoreApplication::exit(0);  // before the form: ends a start-up box
                }
            });
        });
    }

    bool started = false;
    int status = tw::RunMain(started);
    if (started && app && tw::LoadedfrmTray()) {
        status = QApplication::exec();
    }
    sessionEnd.reset();
    tw::EndProgram();
    tw::InstallPlatform({});
    return status;
}
