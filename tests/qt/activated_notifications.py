#!/usr/bin/python3
"""A notification server that a test's bus starts on demand. It waits the seconds written
in FOLDER/delay (none: at once) before it takes the name, as a slow server does, then
answers GetCapabilities and Notify. Every start and every Notify is written as a JSON
line to FOLDER/record.jsonl with this process's id, so the test tells one life of the
server from the next.

Usage: activated_notifications.py FOLDER"""

import json
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
LIFETIME = 120  # seconds: a server the test forgot ends by itself


class Server(dbus.service.Object):
    def __init__(self, bus, record):
        self.record = record
        self.next_id = 1
        super().__init__(bus, "/org/freedesktop/Notifications")

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        nid = int(replaces) if replaces else self.next_id
        if not replaces:
            self.next_id += 1
        self.record(event="notify", replaces=int(replaces), id=nid, summary=str(summary))
        return nid

    @dbus.service.method(NOTIFICATIONS, out_signature="as")
    def GetCapabilities(self):
        self.record(event="capabilities")
        return ["body"]


def main():
    folder = sys.argv[1]
    try:
        with open(os.path.join(folder, "delay")) as f:
            time.sleep(float(f.read()))
    except FileNotFoundError:
        pass
    out = open(os.path.join(folder, "record.jsonl"), "a", encoding="utf-8")

    def record(**event):
        event["pid"] = os.getpid()
        out.write(json.dumps(event) + "\n")
        out.flush()

    DBusGMainLoop(set_as_default=True)
    # The bus that started this process, not the session bus it inherited.
    bus = dbus.bus.BusConnection(os.environ["DBUS_STARTER_ADDRESS"])
    server = Server(bus, record)
    name = dbus.service.BusName(NOTIFICATIONS, bus)
    record(event="start")
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(LIFETIME, loop.quit)
    loop.run()
    del name, server


if __name__ == "__main__":
    main()
