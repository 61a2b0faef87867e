"""GNOME Shell for one test, nested in Xvfb, with the indicator extension that hosts
status-notifier items, and the program in it. GNOME Shell refuses root, so the shell, its
buses and the program run as nobody; the test (root) reads the session bus, which lets
any user in. Each component starts under a time-out and is ended by its process id."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
from desktop import BINARY, end_process, log_lines, start_reporting, wait_for  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPS = "org.freedesktop.DBus.Properties"
DBUSMENU = "com.canonical.dbusmenu"
EXTENSION = "ubuntu-appindicators@ubuntu.com"
NOBODY = 65534
LIFETIME = 300  # seconds any component may live
SCREEN = (1280, 800)
X11_SOCKETS = "/tmp/.X11-unix"

# The session bus of the desktop: services start on demand (dconf, the shell's
# notification and accessibility services need that) and root may connect too.
SESSION_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def as_nobody(argv):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
            "timeout", str(LIFETIME)] + argv


class GnomeDesktop:
    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="tw-gnome-")
        os.chmod(self.scratch, 0o755)
        self.home = os.path.join(self.scratch, "home")
        self.runtime = os.path.join(self.scratch, "runtime")
        for path in (self.home, self.runtime):
            os.makedirs(path, mode=0o700)
            os.chown(path, NOBODY, NOBODY)
        self.state = os.path.join(self.home, ".local", "state")
        self.processes = []
        self.program = None
        self.mounted = False
        self.ping_range = None
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        # mutter's XWayland claims a display and its socket in /tmp/.X11-unix: a folder of
        # this mount namespace's own keeps it from any other X server on the machine.
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", X11_SOCKETS],
                       check=True, timeout=10)
        self.mounted = True
        # The program runs as nobody: ping sockets for every group in this namespace.
        with open("/proc/sys/net/ipv4/ping_group_range") as f:
            self.ping_range = f.read().strip()
        with open("/proc/sys/net/ipv4/ping_group_range", "w") as f:
            f.write("0 2147483647")
        xvfb, number = start_reporting(
            ["timeout", str(LIFETIME), "Xvfb", "-displayfd", "{fd}", "+extension", "GLX",
             "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-nolisten",
             "unix"], "Xvfb")
        self.processes.append(xvfb)
        self.xvfb_display = ":" + number
        system_socket = os.path.join(self.runtime, "system_bus_socket")
        system, self.system_address = start_reporting(
            as_nobody(["dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf",
                       "--nofork", f"--address=unix:path={system_socket}",
                       "--print-address={fd}"]), "the stand-in system bus",
            env=self._base_environment())
        self.processes.append(system)
        config = os.path.join(self.scratch, "session.conf")
        with open(config, "w") as f:
            f.write(SESSION_CONFIG.format(socket=os.path.join(self.runtime, "bus")))
        session, self.address = start_reporting(
            as_nobody(["dbus-daemon", f"--config-file={config}", "--nofork",
                       "--print-address={fd}"]), "the session bus",
            env=self._base_environment())
        self.processes.append(session)
        self.bus = dbus.bus.BusConnection(self.address)
        self.monitor_file = os.path.join(self.scratch, "monitor.txt")
        self._spawn(["dbus-monitor", "--address", self.address,
                     "type='method_call',interface='org.freedesktop.Notifications'"],
                    self.monitor_file, nobody=False)
        # The extension on; no screen lock, whose notice (it needs a display manager)
        # would take the popups' place at start.
        for schema, key, value in (("org.gnome.shell", "enabled-extensions", f"['{EXTENSION}']"),
                                   ("org.gnome.desktop.screensaver", "lock-enabled", "false"),
                                   ("org.gnome.desktop.lockdown", "disable-lock-screen",
                                    "true")):
            subprocess.run(as_nobody(["gsettings", "set", schema, key, value]),
                           env=self._base_environment(), check=True, timeout=30,
                           stdin=subprocess.DEVNULL)
        self.shell_log = os.path.join(self.scratch, "shell.out")
        self.shell = self._spawn(["gnome-shell", "--nested", "--wayland"], self.shell_log,
                                 extra={"XDG_SESSION_TYPE": "wayland",
                                        "MUTTER_DEBUG_DUMMY_MODE_SPECS":
                                            f"{SCREEN[0]}x{SCREEN[1]}"})
        if not wait_for(self._host_registered, 60, 0.2):
            raise RuntimeError("GNOME Shell's indicator extension did not start: " +
                               self.shell_tail())
        self.display = wait_for(self._xwayland_display, 30, 0.2)
        self.xauthority = wait_for(
            lambda: (glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")) or
                     [None])[0], 10, 0.2)
        if not self.display or not self.xauthority:
            raise RuntimeError("GNOME Shell's XWayland did not start: " + self.shell_tail())

    def shell_tail(self, lines=15):
        try:
            with open(self.shell_log, encoding="utf-8", errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except FileNotFoundError:
            return "(no output)"

    def _xwayland_display(self):
        for name in os.listdir(X11_SOCKETS):
            match = re.fullmatch(r"X(\d+)", name)
            if match:
                return ":" + match[1]
        return None

    def _base_environment(self):
        return {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_STATE_HOME": self.state,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "DISPLAY": getattr(self, "xvfb_display", ""),
            "DBUS_SYSTEM_BUS_ADDRESS": getattr(self, "system_address", ""),
            "DBUS_SESSION_BUS_ADDRESS": getattr(self, "address", ""),
            "LANG": "C.UTF-8",
        }

    def _spawn(self, argv, output, nobody=True, extra=None, env=None):
        env = dict(env or self._base_environment(), **(extra or {}))
        out = open(output, "ab")
        argv = as_nobody(argv) if nobody else ["timeout", str(LIFETIME)] + argv
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=out)
        out.close()
        self.processes.append(process)
        return process

    def _owned(self, name):
        return bool(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                    .NameHasOwner(name, dbus_interface="org.freedesktop.DBus", timeout=5))

    def _host_registered(self):
        if self.shell.poll() is not None:
            raise RuntimeError(f"GNOME Shell ended with status {self.shell.returncode}: " +
                               self.shell_tail())
        if not self._owned(WATCHER):
            return False
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        return bool(watcher.Get(WATCHER, "IsStatusNotifierHostRegistered",
                                dbus_interface=PROPS, timeout=5))

    def program_environment(self):
        # As a program started in the session sees it, but without XDG_CURRENT_DESKTOP:
        # the program must know the host by the watcher's owner, not by the desktop's name.
        env = dict(self._base_environment(), DISPLAY=self.display, XAUTHORITY=self.xauthority,
                   WAYLAND_DISPLAY="wayland-0", QT_QPA_PLATFORM="xcb")
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def start(self, *args):
        self.program = self._spawn([BINARY] + list(args),
                                   os.path.join(self.scratch, "program.out"),
                                   env=self.program_environment())
        return self.program

    def close(self):
        for process in reversed(self.processes):
            end_process(process)
        self.processes = []
        if self.mounted:
            subprocess.run(["umount", X11_SOCKETS], timeout=10)
            self.mounted = False
        if self.ping_range is not None:
            with open("/proc/sys/net/ipv4/ping_group_range", "w") as f:
                f.write(self.ping_range)
            self.ping_range = None
        shutil.rmtree(self.scratch, ignore_errors=True)

    # --- what the user and the bus see ---------------------------------------------

    def items(self):
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        return [str(i) for i in watcher.Get(WATCHER, "RegisteredStatusNotifierItems",
                                            dbus_interface=PROPS, timeout=5)]

    def item_object(self):
        items = self.items()
        if not items:
            return None
        # The extension lists an item as "service@path".
        service, _, path = items[-1].partition("@")
        if not path:
            service, slash, rest = service.partition("/")
            path = "/" + rest if slash else "/StatusNotifierItem"
        return self.bus.get_object(service, path)

    def menu(self):
        item = self.item_object()
        path = item.Get(ITEM, "Menu", dbus_interface=PROPS, timeout=5)
        return self.bus.get_object(item.bus_name, path)

    def menu_items(self):
        """(id, label or '-', enabled) of the root's shown items, as the host reads them."""
        _, layout = self.menu().GetLayout(0, -1, [], dbus_interface=DBUSMENU, timeout=5)
        shown = []
        for ident, props, _ in layout[2]:
            if not bool(props.get("visible", True)):
                continue
            label = "-" if props.get("type") == "separator" else str(props.get("label", ""))
            shown.append((int(ident), label, bool(props.get("enabled", True))))
        return shown

    def menu_click(self, label):
        for ident, shown, _ in self.menu_items():
            if shown == label:
                self.menu().Event(dbus.Int32(ident), "clicked",
                                  dbus.String("", variant_level=1), dbus.UInt32(0),
                                  dbus_interface=DBUSMENU, timeout=5)
                return
        raise AssertionError(f"no menu item {label!r}")

    def screenshot(self, path, crop=None):
        """The Xvfb screen, which the nested shell's window fills."""
        argv = ["/usr/bin/import", "-window", "root"]
        if crop:
            argv += ["-crop", crop]
        subprocess.run(argv + [path], env=dict(self._base_environment(),
                                               DISPLAY=self.xvfb_display),
                       check=True, timeout=20)
        return path

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args),
                       env=dict(self._base_environment(), DISPLAY=self.xvfb_display),
                       check=True, timeout=10)

    def notify_calls(self):
        """The Notify calls dbus-monitor saw: (replaces_id, summary, body). Only those
        to the well-known name: the shell's notification service passes each on to the
        shell with a call of its own."""
        try:
            with open(self.monitor_file, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        calls = []
        for block in text.split("method call ")[1:]:
            head = block.split("\n", 1)[0]
            if "member=Notify" not in head or \
                    "destination=org.freedesktop.Notifications" not in head:
                continue
            strings = re.findall(r'^\s+string "(.*)"$', block, re.M)
            replaces = re.search(r"^\s+uint32 (\d+)$", block, re.M)
            if len(strings) >= 4 and replaces:
                calls.append((int(replaces[1]), strings[2], strings[3]))
        return calls

    def log_lines(self):
        return log_lines(self.state)
