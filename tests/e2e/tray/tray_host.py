#!/usr/bin/python3
"""A stand-in for a desktop's panel on the test's private bus: a StatusNotifierWatcher
with a host registered, and a notification server. What programs ask of it is written
as JSON lines to the file named by the first argument.

Usage: tray_host.py EVENTS_FILE [--no-watcher] [--no-notifications]
                    [--notify-fails | --notify-never-answers] [--expire]
--expire: each popup expires after its time-out, and the server says so."""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"

# dbus-python's own Introspect lists no properties, and a program that finds none falls
# back to XEmbed; so the watcher describes itself.
WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


def centre_colour(image):
    """The RGB of the centre pixel of an image-data hint (w, h, stride, alpha, bits,
    channels, bytes), as "rrggbb"; None without one."""
    if image is None or len(image) != 7:
        return None
    width, height, stride, _, _, channels, data = image
    at = int(height) // 2 * int(stride) + int(width) // 2 * int(channels)
    return "".join(f"{int(b):02x}" for b in data[at:at + 3])


class Recorder:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def write(self, **event):
        event["t"] = time.monotonic()  # the system-wide clock, comparable between processes
        self.file.write(json.dumps(event, ensure_ascii=False) + "\n")
        self.file.flush()


class Watcher(dbus.service.Object):
    def __init__(self, bus, recorder):
        self.bus = bus
        self.recorder = recorder
        self.items = []
        super().__init__(bus, "/StatusNotifierWatcher")
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged",
                                "org.freedesktop.DBus", "org.freedesktop.DBus",
                                "/org/freedesktop/DBus")

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names either its service or its object path on the caller's connection.
        if service.startswith("/"):
            item = f"{sender}{service}"
        else:
            item = service
        if item not in self.items:
            self.items.append(item)
        self.recorder.write(event="registered", item=item, sender=sender)
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def owner_changed(self, name, old, new):
        if new:
            return
        for item in list(self.items):
            service = item.split("/", 1)[0]
            if service == name:
                self.items.remove(item)
                self.recorder.write(event="unregistered", item=item)
                self.StatusNotifierItemUnregistered(item)

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                         out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s",
                         out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()


class Notifications(dbus.service.Object):
    def __init__(self, bus, recorder, behaviour, expire=False):
        self.recorder = recorder
        self.behaviour = behaviour
        self.expire = expire
        self.next_id = 1
        self.shown = set()
        super().__init__(bus, "/org/freedesktop/Notifications")

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout, reply,
               error):
        # A shown notification that is named again is replaced in place, keeping its id.
        if replaces in self.shown:
            nid = int(replaces)
        else:
            nid = self.next_id
            self.next_id += 1
        self.recorder.write(
            event="notify", app=str(app), replaces=int(replaces), id=nid, icon=str(icon),
            summary=str(summary), body=str(body), timeout=int(timeout),
            actions=[str(a) for a in actions],
            hints={str(k): (f"{len(v)}-field struct" if k == "image-data" else
                            int(v) if isinstance(v, (dbus.Byte, dbus.Int32)) else str(v))
                   for k, v in hints.items()},
            picture=centre_colour(hints.get("image-data")))
        if self.behaviour == "fails":
            error(dbus.exceptions.DBusException("the test server fails",
                                                name="org.example.Error.Failed"))
        elif self.behaviour == "never":
            pass  # the caller waits for an answer that never comes
        else:
            self.shown.add(nid)
            reply(nid)
            if self.expire and timeout > 0:
                GLib.timeout_add(int(timeout), self.expired, nid)

    def expired(self, nid):
        if nid in self.shown:
            self.shown.discard(nid)
            self.recorder.write(event="expired", id=nid)
            self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(1))
        return False

    @dbus.service.signal(NOTIFICATIONS, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(NOTIFICATIONS, in_signature="u")
    def CloseNotification(self, nid):
        self.shown.discard(int(nid))
        self.recorder.write(event="closed", id=int(nid))

    @dbus.service.method(NOTIFICATIONS, out_signature="as")
    def GetCapabilities(self):
        self.recorder.write(event="capabilities")
        return ["body", "body-markup", "icon-static"]

    @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
    def GetServerInformation(self):
        return ("test-notifications", "tarnwell-tests", "1.0", "1.2")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    recorder = Recorder(sys.argv[1])
    keep = []
    if "--no-notifications" not in sys.argv:
        keep.append(dbus.service.BusName(NOTIFICATIONS, bus))
        behaviour = ("fails" if "--notify-fails" in sys.argv else
                     "never" if "--notify-never-answers" in sys.argv else "answers")
        keep.append(Notifications(bus, recorder, behaviour, "--expire" in sys.argv))
    if "--no-watcher" not in sys.argv:
        keep.append(Watcher(bus, recorder))
        keep.append(dbus.service.BusName(WATCHER, bus))
    recorder.write(event="ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
