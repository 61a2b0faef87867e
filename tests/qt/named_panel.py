#!/usr/bin/python3
"""A panel's status-notifier watcher with a host registered, on the session bus, in a
process that goes by the name given: "gnome-shell" stands for GNOME Shell, whose
indicators show no tooltips, any other name for a panel that shows them. Prints "ready"
once it owns the watcher's name.

Usage: named_panel.py PROCESS_NAME"""

import ctypes
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"
PR_SET_NAME = 15
LIFETIME = 120  # seconds: a panel the test forgot ends by itself


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        self.items = []
        super().__init__(bus, "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append(str(sender) + (service if service.startswith("/") else ""))

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self._properties()[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties()


def main():
    # The name /proc/PID/comm shows, which is how the program tells the host.
    if ctypes.CDLL(None).prctl(PR_SET_NAME, sys.argv[1].encode(), 0, 0, 0) != 0:
        sys.exit("cannot set the process name")
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(LIFETIME, loop.quit)
    loop.run()
    del name, watcher


if __name__ == "__main__":
    main()
