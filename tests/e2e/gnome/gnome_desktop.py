"""GNOME Shell for one test, nested in Xvfb, with the indicator extension that hosts
status-notifier items, and the program in it. GNOME Shell refuses root, so the shell, its
buses and the program run as nobody; the test (root) reads the session bus, which lets
any user in. Each component starts under a time-out and is ended by its process id."""

import ctypes
import glob
import os
import re
import subprocess
import sys

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
from desktop import BINARY, start_reporting, wait_for  # noqa: E402
from desktop_base import (DesktopBase, tail, under_time_out,  # noqa: E402
                          with_sanitizer_options)
from session_bus import open_bus_config  # noqa: E402

EXTENSION = "ubuntu-appindicators@ubuntu.com"
NOBODY = 65534
SCREEN = (1280, 800)
X11_SOCKETS = "/tmp/.X11-unix"
LIBC = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS, MS_BIND, MS_REC, MS_SLAVE = 0x20000, 0x1000, 0x4000, 0x80000


def _check(result):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


def private_tmp(keep):
    """What a child runs before it starts: a mount namespace of its own whose /tmp is empty
    but for the folder `keep`. mutter numbers its displays by the lock files in /tmp and
    puts their sockets in /tmp/.X11-unix: so they are the session's alone, none taken from
    another X server on the machine, none left behind."""
    def enter():
        _check(LIBC.unshare(CLONE_NEWNS))
        _check(LIBC.mount(b"none", b"/", None, MS_REC | MS_SLAVE, None))
        kept = os.open(keep, os.O_PATH | os.O_DIRECTORY)
        _check(LIBC.mount(b"tmpfs", b"/tmp", b"tmpfs", 0, b"mode=1777"))
        os.makedirs(keep)
        _check(LIBC.mount(f"/proc/self/fd/{kept}".encode(), keep.encode(), None, MS_BIND,
                          None))
        os.close(kept)
        os.mkdir(X11_SOCKETS)
        os.chmod(X11_SOCKETS, 0o1777)
    return enter


def as_nobody(argv):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + \
        under_time_out(argv)


class GnomeDesktop(DesktopBase):
    # The shell's notification service passes each call on to the shell with one of its
    # own: only those to the well-known name count.
    notify_destination_only = True

    def __init__(self):
        self.make_folders("tw-gnome-", owner=NOBODY)
        self.ping_range = None
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        # The program runs as nobody: ping sockets for every group in this namespace.
        with open("/proc/sys/net/ipv4/ping_group_range") as f:
            self.ping_range = f.read().strip()
        with open("/proc/sys/net/ipv4/ping_group_range", "w") as f:
            f.write("0 2147483647")
        self.xvfb_display = self.start_xvfb(SCREEN, ["+extension", "GLX"])
        system_socket = os.path.join(self.runtime, "system_bus_socket")
        system, self.system_address = start_reporting(
            as_nobody(["dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf",
                       "--nofork", f"--address=unix:path={system_socket}",
                       "--print-address={fd}"]), "the stand-in system bus",
            env=self._base_environment())
        self.processes.append(system)
        config = os.path.join(self.scratch, "session.conf")
        # Services start on demand (dconf, the shell's notification and accessibility
        # services need that) and root may connect too.
        with open(config, "w") as f:
            f.write(open_bus_config(f"unix:path={os.path.join(self.runtime, 'bus')}",
                                    standard_services=True))
        session, self.address = start_reporting(
            as_nobody(["dbus-daemon", f"--config-file={config}", "--nofork",
                       "--print-address={fd}"]), "the session bus",
            env=self._base_environment())
        self.processes.append(session)
        self.bus = dbus.bus.BusConnection(self.address)
        self.monitor_notifications(["--address", self.address], self._base_environment())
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
                                            f"{SCREEN[0]}x{SCREEN[1]}"},
                                 preexec_fn=private_tmp(self.scratch))
        if not wait_for(self._host_registered, 60, 0.2):
            raise RuntimeError("GNOME Shell's indicator extension did not start: " +
                               self.shell_tail())
        self.display = wait_for(self._xwayland_display, 30, 0.2)
        self.xauthority = wait_for(
            lambda: (glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")) or
                     [None])[0], 10, 0.2)
        if not self.display or not self.xauthority:
            raise RuntimeError("GNOME Shell's XWayland did not start: " + self.shell_tail())

    def shell_tail(self):
        return tail(self.shell_log)

    def _xwayland_display(self):
        # The shell's own /tmp, as its processes see it; programs reach the display through
        # its abstract socket in this network namespace. mutter claims two displays, the
        # one it gives programs first: the lowest, whatever order the folder lists them in.
        numbers = [int(m[1]) for m in (re.fullmatch(r"X(\d+)", name) for name in
                                       os.listdir(f"/proc/{self.shell.pid}/root{X11_SOCKETS}"))
                   if m]
        return f":{min(numbers)}" if numbers else None

    def _base_environment(self):
        return dict(self.home_environment(), DISPLAY=getattr(self, "xvfb_display", ""),
                    DBUS_SYSTEM_BUS_ADDRESS=getattr(self, "system_address", ""),
                    DBUS_SESSION_BUS_ADDRESS=getattr(self, "address", ""))

    def _spawn(self, argv, output, extra=None, env=None, **popen):
        env = dict(env or self._base_environment(), **(extra or {}))
        return self.launch(as_nobody(argv), output, env, **popen)

    def _host_registered(self):
        if self.shell.poll() is not None:
            raise RuntimeError(f"GNOME Shell ended with status {self.shell.returncode}: " +
                               self.shell_tail())
        return super()._host_registered()

    def program_environment(self):
        # As a program started in the session sees it, but without XDG_CURRENT_DESKTOP:
        # the program must know the host by the watcher's owner, not by the desktop's name.
        return with_sanitizer_options(dict(
            self._base_environment(), DISPLAY=self.display, XAUTHORITY=self.xauthority,
            WAYLAND_DISPLAY="wayland-0", QT_QPA_PLATFORM="xcb"))

    def start(self, *args):
        self.program = self._spawn([BINARY] + list(args),
                                   os.path.join(self.scratch, "program.out"),
                                   env=self.program_environment())
        return self.program

    def restore(self):
        if self.ping_range is not None:
            with open("/proc/sys/net/ipv4/ping_group_range", "w") as f:
                f.write(self.ping_range)
            self.ping_range = None

    # --- what the user and the bus see ---------------------------------------------

    def screen_environment(self):
        """The Xvfb screen, which the nested shell's window fills."""
        return dict(self._base_environment(), DISPLAY=self.xvfb_display)
