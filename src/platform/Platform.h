#pragma once
// The ports through which the portable core reaches its platform. The program's entry
// installs the real ones once; tests install fakes through the same call.

#include <memory>

#include "platform/AppServices.h"
#include "platform/BackgroundWork.h"
#include "platform/Clock.h"
#include "platform/ErrorRecord.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/GraphWindow.h"
#include "platform/HostQuestion.h"
#include "platform/IcmpEcho.h"
#include "platform/LoginStart.h"
#include "platform/MenuBinder.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Sockets.h"
#include "platform/SystemEvents.h"
#include "platform/Timer.h"
#include "platform/TrayIcon.h"
#include "platform/Windowing.h"

namespace tw {

struct PlatformPorts {
    std::shared_ptr<IMessageBox> MessageBox;
    std::shared_ptr<IAppServices> AppServices;
    std::shared_ptr<ISocketLibrary> Sockets;
    std::shared_ptr<IIcmpService> Icmp;
    std::shared_ptr<IClock> Clock;
    std::shared_ptr<IWindowing> Windowing;
    std::shared_ptr<IFileAppender> Files;
    std::shared_ptr<IShell> Shell;
    std::shared_ptr<ITrayIcon> TrayIcon;
    std::shared_ptr<IMenuBinderFactory> MenuBinders;
    std::shared_ptr<ITimerFactory> Timers;
    std::shared_ptr<IBackgroundWork> BackgroundWork;
    std::shared_ptr<IEventLoop> EventLoop;
    // Optional: without it polls follow the interval alone.
    std::shared_ptr<ISystemEvents> SystemEvents;
    // Optional: without it the menu offers no graph.
    std::shared_ptr<IGraphWindow> Graph;
    // Optional: without it the menu offers no start at login.
    std::shared_ptr<ILoginStart> LoginStart;
    // Optional: without it /Ask is no key the program knows.
    std::shared_ptr<IHostQuestion> HostQuestion;
};

PlatformPorts& Platform();
void InstallPlatform(PlatformPorts ports);

// The port, or an error when the entry never installed it (a programming error).
template <typename T>
T& RequirePort(const std::shared_ptr<T>& port) {
    if (!port) {
        RaiseError(kErrInvalidCall, u"Platform", u"Platform service is not installed");
    }
    return *port;
}

}  // namespace tw
