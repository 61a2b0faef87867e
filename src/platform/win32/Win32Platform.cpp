/*
 * Builds the Win32 implementation of each port and hands them back together with the hidden window
 * they share. The ports built on window messages hold shared ownership of that window, so it
 * outlives their destructors, which still unregister handlers on it.
 */
#include "platform/win32/Win32Platform.h"

#include "platform/win32/Win32AppServices.h"
#include "platform/win32/Win32BackgroundWork.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32GraphWindow.h"
#include "platform/win32/Win32HostQuestion.h"
#include "platform/win32/Win32Icmp.h"
#include "platform/win32/Win32LoginStart.h"
#include "platform/win32/Win32MenuBinder.h"
#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32Sockets.h"
#include "platform/win32/Win32SystemEvents.h"
#include "platform/win32/Win32Timer.h"
#include "platform/win32/Win32TrayIcon.h"
#include "platform/win32/Win32Windowing.h"

namespace tw::win32 {

Win32Platform MakeWin32Platform() {
    Win32Platform platform;
    // Must come first: the tray icon's constructor already reads the window's handle for its DPI
    // and registers message handlers on it.
    platform.Window = std::make_shared<HiddenWindow>();
    // Kept as the concrete type because the menu binder factory needs OnMouse, declared on
    // Win32TrayIcon; no icon shows until IconVisible(true).
    auto tray = std::make_shared<Win32TrayIcon>(platform.Window);
    PlatformPorts& ports = platform.Ports;
    ports.MessageBox = std::make_shared<Win32MessageBox>();
    ports.AppServices = std::make_shared<Win32AppServices>();
    ports.Sockets = std::make_shared<Win32SocketLibrary>();
    ports.Icmp = std::make_shared<Win32IcmpService>();
    ports.Clock = std::make_shared<Win32Clock>();
    // Handles WM_CLOSE and WM_ENDSESSION from here on, though neither unloads anything until
    // RegisterForm has supplied a callback.
    ports.Windowing = std::make_shared<Win32Windowing>(platform.Window);
    ports.Files = std::make_shared<Win32FileAppender>();
    ports.Shell = std::make_shared<Win32Shell>();
    ports.TrayIcon = tray;
    // Must be the same object as ports.TrayIcon, or clicks on the visible icon would never reach
    // the menu.
    ports.MenuBinders = std::make_shared<Win32MenuBinderFactory>(tray);
    ports.Timers = std::make_shared<Win32TimerFactory>(platform.Window);
    ports.BackgroundWork = std::make_shared<Win32BackgroundWork>(platform.Window);
    ports.EventLoop = std::make_shared<Win32EventLoop>();
    ports.SystemEvents = std::make_shared<Win32SystemEvents>(platform.Window);
    ports.Graph = std::make_shared<Win32GraphWindow>(platform.Window);
    ports.LoginStart = std::make_shared<Win32LoginStart>();
    ports.HostQuestion = std::make_shared<Win32HostQuestion>();
    return platform;
}

}  // namespace tw::win32
