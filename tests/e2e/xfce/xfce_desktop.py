"""A real desktop for one test: Xvfb, the session's accessibility bus, xfce4-notifyd and
xfce4-panel (its default panel, whose systray plugin hosts status-notifier items), and
dbus-monitor recording every Notify call, all on the private session bus the test runs
on. Each component starts under a time-out."""

import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
from desktop import BINARY, wait_for  # noqa: E402
from desktop_base import (NOTIFICATIONS, DesktopBase, under_time_out,  # noqa: E402
                          with_sanitizer_options)

NOTIFYD = "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"

# One runtime folder for the whole run: services the bus activates for one test (the
# accessibility bus, xfconf) outlive it and keep their sockets there.
RUNTIME = tempfile.mkdtemp(prefix="tw-xfce-runtime-")
atexit.register(shutil.rmtree, RUNTIME, True)

# Popups at the bottom right, away from the panel at the top, so a screenshot of the
# panel sees the light whatever the popup covers.
NOTIFYD_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-notifyd" version="1.0">
  <property name="notify-location" type="uint" value="3"/>
</channel>
"""


class XfceDesktop(DesktopBase):
    def __init__(self):
        self.make_folders("tw-xfce-", runtime=RUNTIME)
        channels = os.path.join(self.home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channels)
        with open(os.path.join(channels, "xfce4-notifyd.xml"), "w") as f:
            f.write(NOTIFYD_CHANNEL)
        self.display = self.start_xvfb((1024, 768))
        self.bus = dbus.SessionBus()
        # Started on demand components see the display and the scratch home.
        subprocess.run(["dbus-update-activation-environment", "DISPLAY", "HOME",
                        "XDG_RUNTIME_DIR"], env=self.environment(), check=True, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        a11y = self.bus.get_object("org.a11y.Bus", "/org/a11y/bus")
        a11y.GetAddress(dbus_interface="org.a11y.Bus", timeout=10)
        self.monitor_notifications(["--session"], self.environment())
        self._spawn([NOTIFYD], output=os.path.join(self.scratch, "notifyd.out"))
        if not wait_for(lambda: self._owned(NOTIFICATIONS), 15, 0.1):
            raise RuntimeError("xfce4-notifyd did not start")
        self._spawn(["xfce4-panel"], output=os.path.join(self.scratch, "panel.out"))
        if not wait_for(self._host_registered, 30, 0.2):
            raise RuntimeError("xfce4-panel's notification area did not start")

    def _spawn(self, argv, output):
        return self.launch(under_time_out(argv), output, self.environment())

    def environment(self):
        return with_sanitizer_options(dict(
            self.home_environment(), DISPLAY=self.display,
            DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"],
            QT_QPA_PLATFORM="xcb"))

    def start(self, *args):
        self.program = self._spawn([BINARY] + list(args),
                                   output=os.path.join(self.scratch, "program.out"))
        return self.program

    # --- what the user and the bus see ---------------------------------------------

    def screen_environment(self):
        return self.environment()

    def colours(self, path):
        """(count, (r, g, b)) for every colour of the picture."""
        histogram = subprocess.run(["/usr/bin/convert", path, "-format", "%c",
                                    "histogram:info:-"], capture_output=True, text=True,
                                   check=True, timeout=20).stdout
        return [(int(m[1]), (int(m[2]), int(m[3]), int(m[4]))) for m in
                re.finditer(r"(\d+): \(\s*(\d+),\s*(\d+),\s*(\d+)", histogram)]
