#pragma once
// Fakes of the platform ports: they record what the core asked for and answer from a
// script, so tests assert what the user would see.

#include <initializer_list>
#include <memory>

#include "platform/Platform.h"
#include "support/fakes/CallJournal.h"
#include "support/fakes/FakeAppServices.h"
#include "support/fakes/FakeBackgroundWork.h"
#include "support/fakes/FakeClock.h"
#include "support/fakes/FakeEventLoop.h"
#include "support/fakes/FakeFileAppender.h"
#include "support/fakes/FakeGraphWindow.h"
#include "support/fakes/FakeHostQuestion.h"
#include "support/fakes/FakeIcmp.h"
#include "support/fakes/FakeLoginStart.h"
#include "support/fakes/FakeMenuBinders.h"
#include "support/fakes/FakeMessageBox.h"
#include "support/fakes/FakeShell.h"
#include "support/fakes/FakeSockets.h"
#include "support/fakes/FakeSystemEvents.h"
#include "support/fakes/FakeTimers.h"
#include "support/fakes/FakeTrayIcon.h"
#include "support/fakes/FakeWindowing.h"

namespace tw::test {

// Every fake, installed as the platform for one test.
struct FakePlatform {
    std::shared_ptr<FakeMessageBox> MessageBox = std::make_shared<FakeMessageBox>();
    std::shared_ptr<FakeAppServices> AppServices = std::make_shared<FakeAppServices>();
    std::shared_ptr<FakeSockets> Sockets = std::make_shared<FakeSockets>();
    std::shared_ptr<FakeIcmp> Icmp = std::make_shared<FakeIcmp>();
    std::shared_ptr<FakeClock> Clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeWindowing> Windowing = std::make_shared<FakeWindowing>();
    std::shared_ptr<CallJournal> Journal = std::make_shared<CallJournal>();
    std::shared_ptr<FakeTrayIcon> TrayIcon = std::make_shared<FakeTrayIcon>(Journal);
    std::shared_ptr<FakeTimers> Timers = std::make_shared<FakeTimers>(Journal);
    std::shared_ptr<FakeBackgroundWork> BackgroundWork =
        std::make_shared<FakeBackgroundWork>(Journal);
    std::shared_ptr<FakeMenuBinders> MenuBinders = std::make_shared<FakeMenuBinders>();
    std::shared_ptr<FakeEventLoop> EventLoop = std::make_shared<FakeEventLoop>();
    std::shared_ptr<FakeFileAppender> Files = std::make_shared<FakeFileAppender>();
    std::shared_ptr<FakeShell> Shell = std::make_shared<FakeShell>();
    std::shared_ptr<FakeSystemEvents> SystemEvents = std::make_shared<FakeSystemEvents>();
    std::shared_ptr<FakeGraphWindow> Graph = std::make_shared<FakeGraphWindow>();
    // Cancelled unless a test scripts its answers.
    std::shared_ptr<FakeHostQuestion> HostQuestion = std::make_shared<FakeHostQuestion>();

    PlatformPorts Ports() const {
        PlatformPorts ports;
        ports.MessageBox = MessageBox;
        ports.AppServices = AppServices;
        ports.Sockets = Sockets;
        ports.Icmp = Icmp;
        ports.Clock = Clock;
        ports.Windowing = Windowing;
        ports.TrayIcon = TrayIcon;
        ports.Timers = Timers;
        ports.BackgroundWork = BackgroundWork;
        ports.MenuBinders = MenuBinders;
        ports.EventLoop = EventLoop;
        ports.Files = Files;
        ports.Shell = Shell;
        ports.SystemEvents = SystemEvents;
        ports.Graph = Graph;
        ports.HostQuestion = HostQuestion;
        return ports;
    }
};

// An IPv4 address in network byte order from its four parts.
uint32_t Ipv4(int a, int b, int c, int d);
// An IPv6 address from its eight 16-bit groups (fewer leave the rest zero).
Ipv6Address Ipv6(std::initializer_list<uint16_t> groups, uint32_t scope = 0);

}  // namespace tw::test
