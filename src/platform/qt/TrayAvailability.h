#pragma once

#include <QDBusPendingCall>

#include <optional>

namespace tw::qt {

// The watcher's answer to whether a status-notifier host is registered, asked ahead: the
// question goes out when this is made, so the program's start goes on while the bus and
// the watcher answer, and Answer() waits only for what is still on its way. Answered once.
class HostQuestion {
public:
    HostQuestion();
    bool Answer();

private:
    QDBusPendingCall registered_;
    std::optional<bool> answer_;
};

// Whether a notification area is running: a StatusNotifierWatcher with a host on the
// session bus, or an XEmbed tray owning the X selection of the screen. Asked without
// Qt's own check, because Qt remembers its first answer about the bus for the whole run
// and would never use a panel that starts later. Costs one bus call, or none where
// `asked` holds the watcher's answer, and, without a status-notifier host, one round trip
// on Qt's own X connection.
bool NotificationAreaRunning(HostQuestion* asked = nullptr);

// Whether the status-notifier host shows items' tooltips, asked once the icon is in a
// notification area. The question goes out at once and is answered by the first
// Answer(), which waits only for what is still on its way: the icon's registration need
// not wait for it. An XEmbed tray draws Qt's own tooltip, so it always does.
class TooltipQuestion {
public:
    TooltipQuestion();
    bool Answer();

private:
    QDBusPendingCall ownerProcess_;
    std::optional<bool> answer_;
};

}  // namespace tw::qt
