#pragma once

namespace tw::qt {

// Whether a notification area is running: a StatusNotifierWatcher with a host on the
// session bus, or an XEmbed tray owning the X selection of the screen. Asked without
// Qt's own check, because Qt remembers its first answer about the bus for the whole run
// and would never use a panel that starts later. Costs one bus call and, without a
// status-notifier host, one round trip on Qt's own X connection.
bool NotificationAreaRunning();

// Whether the status-notifier host shows items' tooltips; asked once the icon is in a
// notification area. An XEmbed tray draws Qt's own tooltip, so it always does.
bool HostShowsTooltips();

}  // namespace tw::qt
