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
import time

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
from desktop import BINARY, end_process, log_lines, start_reporting, wait_for  # noqa: E402

NOTIFYD = "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"
WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"
LIFETIME = 300  # seconds any component may live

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


class XfceDesktop:
    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="tw-xfce-")
        os.chmod(self.scratch, 0o755)
        self.home = os.path.join(self.scratch, "home")
        self.runtime = RUNTIME
        os.makedirs(self.home, mode=0o700)
        self.state = os.path.join(self.home, ".local", "state")
        channels = os.path.join(self.home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channels)
        with open(os.path.join(channels, "xfce4-notifyd.xml"), "w") as f:
            f.write(NOTIFYD_CHANNEL)
        self.processes = []
        self.program = None
        self._start_x()
        self.bus = dbus.SessionBus()
        # Started on demand components see the display and the scratch home.
        subprocess.run(["dbus-update-activation-environment", "DISPLAY", "HOME",
                        "XDG_RUNTIME_DIR"], env=self.environment(), check=True, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        a11y = self.bus.get_object("org.a11y.Bus", "/org/a11y/bus")
        a11y.GetAddress(dbus_interface="org.a11y.Bus", timeout=10)
        self.monitor_file = os.path.join(self.scratch, "monitor.txt")
        self._spawn(["dbus-monitor", "--session",
                     "type='method_call',interface='org.freedesktop.Notifications'"],
                    output=self.monitor_file)
        self._spawn([NOTIFYD], output=os.path.join(self.scratch, "notifyd.out"))
        if not wait_for(lambda: self._owned(NOTIFICATIONS), 15, 0.1):
            raise RuntimeError("xfce4-notifyd did not start")
        self._spawn(["xfce4-panel"], output=os.path.join(self.scratch, "panel.out"))
        if not wait_for(self._host_registered, 30, 0.2):
            raise RuntimeError("xfce4-panel's notification area did not start")

    def _start_x(self):
        # The whole desktop runs in one network namespace: the abstract socket only.
        xvfb, number = start_reporting(["timeout", str(LIFETIME), "Xvfb", "-displayfd", "{fd}",
                                        "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                        "-nolisten", "unix"], "Xvfb")
        self.processes.append(xvfb)
        self.display = ":" + number

    def _spawn(self, argv, output):
        out = open(output, "ab")
        process = subprocess.Popen(["timeout", str(LIFETIME)] + argv, env=self.environment(),
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        out.close()
        self.processes.append(process)
        return process

    def _owned(self, name):
        return bool(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                    .NameHasOwner(name, dbus_interface="org.freedesktop.DBus", timeout=5))

    def _host_registered(self):
        if not self._owned(WATCHER):
            return False
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        return bool(watcher.Get(WATCHER, "IsStatusNotifierHostRegistered",
                                dbus_interface="org.freedesktop.DBus.Properties", timeout=5))

    def environment(self):
        env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_STATE_HOME": self.state,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        }
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def start(self, *args):
        self.program = self._spawn([BINARY] + list(args),
                                   output=os.path.join(self.scratch, "program.out"))
        return self.program

    def close(self):
        for process in reversed(self.processes):
            end_process(process)
        self.processes = []
        shutil.rmtree(self.scratch, ignore_errors=True)

    # --- what the user and the bus see ---------------------------------------------

    def items(self):
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        return [str(i) for i in watcher.Get(WATCHER, "RegisteredStatusNotifierItems",
                                            dbus_interface="org.freedesktop.DBus.Properties",
                                            timeout=5)]

    def item_object(self):
        items = self.items()
        if not items:
            return None
        service, _, path = items[-1].partition("/")
        return self.bus.get_object(service, "/" + path if path else "/StatusNotifierItem")

    def item_property(self, name):
        return self.item_object().Get("org.kde.StatusNotifierItem", name,
                                      dbus_interface="org.freedesktop.DBus.Properties",
                                      timeout=5)

    def menu_click(self, label):
        item = self.item_object()
        path = item.Get("org.kde.StatusNotifierItem", "Menu",
                        dbus_interface="org.freedesktop.DBus.Properties", timeout=5)
        menu = self.bus.get_object(item.bus_name, path)
        _, layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu",
                                   timeout=5)
        for ident, props, _ in layout[2]:
            if str(props.get("label", "")) == label:
                menu.Event(dbus.Int32(ident), "clicked", dbus.String("", variant_level=1),
                           dbus.UInt32(0), dbus_interface="com.canonical.dbusmenu", timeout=5)
                return
        raise AssertionError(f"no menu item {label!r}")

    def screenshot(self, path, crop=None):
        argv = ["/usr/bin/import", "-window", "root"]
        if crop:
            argv += ["-crop", crop]
        subprocess.run(argv + [path], env=self.environment(), check=True, timeout=20)
        return path

    def colours(self, path):
        """(count, (r, g, b)) for every colour of the picture."""
        histogram = subprocess.run(["/usr/bin/convert", path, "-format", "%c",
                                    "histogram:info:-"], capture_output=True, text=True,
                                   check=True, timeout=20).stdout
        return [(int(m[1]), (int(m[2]), int(m[3]), int(m[4]))) for m in
                re.finditer(r"(\d+): \(\s*(\d+),\s*(\d+),\s*(\d+)", histogram)]

    def notify_calls(self):
        """The Notify calls dbus-monitor saw: (replaces_id, summary, body)."""
        try:
            with open(self.monitor_file, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        calls = []
        for block in text.split("method call ")[1:]:
            if "member=Notify" not in block.split("\n", 1)[0]:
                continue
            strings = re.findall(r'^\s+string "(.*)"$', block, re.M)
            replaces = re.search(r"^\s+uint32 (\d+)$", block, re.M)
            if len(strings) >= 4 and replaces:
                calls.append((int(replaces[1]), strings[2], strings[3]))
        return calls

    def log_lines(self):
        return log_lines(self.state)
