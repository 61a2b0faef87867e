"""A private bus standing in for the system bus, and on it a login manager that the test
makes announce a sleep and the wake-up (PrepareForSleep true, then false)."""

import os

import dbus
import dbus.lowlevel

from desktop import end_process, start_reporting
from session_bus import write_config

LOGIN1 = "org.freedesktop.login1"
LOGIN1_MANAGER = "org.freedesktop.login1.Manager"
LOGIN1_PATH = "/org/freedesktop/login1"


class SystemBus:
    def __init__(self, scratch):
        socket = os.path.join(scratch, "system_bus_socket")
        # The session policy lets anyone own any name: enough for a stand-in. Nothing is
        # started on demand: the machine's services stay out of the test.
        folder = os.path.join(scratch, "system_bus")
        os.makedirs(folder, exist_ok=True)
        config = write_config(folder, listen=f"unix:path={socket}")
        self.daemon, self.address = start_reporting(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address={fd}"],
            "the stand-in system bus")
        self.bus = dbus.bus.BusConnection(self.address)
        # Owned before the program starts, as the real one is.
        if self.bus.request_name(LOGIN1) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
            raise RuntimeError("could not own the login manager's name")

    def prepare_for_sleep(self, start):
        signal = dbus.lowlevel.SignalMessage(LOGIN1_PATH, LOGIN1_MANAGER, "PrepareForSleep")
        signal.append(dbus.Boolean(start))
        self.bus.send_message(signal)
        self.bus.flush()

    def close(self):
        self.bus.close()
        end_process(self.daemon)
