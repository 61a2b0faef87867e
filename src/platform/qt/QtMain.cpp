// The Linux program's entry: installs the platform, runs Main under the top-level
// handler.

#include <QApplication>

#include <memory>

#include "platform/posix/PosixPlatform.h"
#include "platform/qt/DisplayProbe.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtWindowing.h"
#include "startup/modMain.h"

int main(int argc, char** argv) {
    const bool haveDisplay = tw::qt::CanOpenDisplay();
    std::unique_ptr<QApplication> app;
    if (haveDisplay) {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    tw::PlatformPorts ports = tw::posix::MakePosixPorts(argc, argv);
    ports.MessageBox = std::make_shared<tw::qt::QtMessageBox>(haveDisplay);
    ports.Windowing = std::make_shared<tw::qt::QtWindowing>(haveDisplay);
    tw::InstallPlatform(std::move(ports));

    bool started = false;
    const int status = tw::RunMain(started);
    tw::InstallPlatform({});
    return status;
}
