"""KDE Plasma 5.27 on X11 for one test: Xvfb, kwin_x11 and plasmashell, which is both the
notification area and the notification server and keeps a history of notifications, on the
private session bus the test runs on, and dbus-monitor recording every Notify call. Each
component starts under a time-out and is ended by its process id."""

import os
import subprocess
import sys

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "xfce"))
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
from desktop import wait_for  # noqa: E402
from desktop_base import NOTIFICATIONS, tail  # noqa: E402
from xfce_desktop import XfceDesktop  # noqa: E402

SCREEN = (1280, 800)


class PlasmaDesktop(XfceDesktop):
    def __init__(self):
        self.make_folders("tw-plasma-")
        try:
            self.display = self.start_xvfb(SCREEN)
            self.bus = dbus.SessionBus()
            # Services started on demand (kglobalaccel, kactivitymanagerd, kded5) see the
            # display, the scratch home and the system's programs only: kded5's update
            # scripts would otherwise run the first python3 on the developer's PATH.
            subprocess.run(["dbus-update-activation-environment", "PATH", "DISPLAY", "HOME",
                            "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                            "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                            "XDG_SESSION_TYPE"], env=self.environment(), check=True, timeout=10,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.monitor_notifications(["--session"], self.environment())
            self.kwin = self._spawn(["kwin_x11"], output=os.path.join(self.scratch, "kwin.out"))
            if not wait_for(lambda: self._owned("org.kde.KWin"), 20, 0.2):
                raise RuntimeError("kwin_x11 did not start: " + self._tail("kwin.out"))
            self.shell = self._spawn(["plasmashell", "--no-respawn"],
                                     output=os.path.join(self.scratch, "plasma.out"))
            if not wait_for(self._ready, 60, 0.2):
                raise RuntimeError("plasmashell did not start its notification area and "
                                   "server: " + self._tail("plasma.out"))
        except BaseException:
            self.close()
            raise

    def _tail(self, name):
        return tail(os.path.join(self.scratch, name))

    def _ready(self):
        if self.shell.poll() is not None:
            raise RuntimeError(f"plasmashell ended with status {self.shell.returncode}: " +
                               self._tail("plasma.out"))
        if not (self._host_registered() and self._owned(NOTIFICATIONS)):
            return False
        owner = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus") \
            .GetConnectionUnixProcessID(NOTIFICATIONS, dbus_interface="org.freedesktop.DBus")
        with open(f"/proc/{int(owner)}/comm") as f:
            if f.read().strip() != "plasmashell":
                raise RuntimeError("another notification server answered first")
        return True

    def environment(self):
        env = super().environment()
        env.update({"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true",
                    "KDE_SESSION_VERSION": "5", "XDG_SESSION_TYPE": "x11"})
        return env
