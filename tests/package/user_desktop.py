"""The tray tests' virtual desktop (tests/e2e/tray/desktop.py) for a program run by an
unprivileged user inside a network namespace: a session bus of its own that lets that
user in, the X server inside the namespace, and home and runtime folders the user owns.
The test panel and the test itself stay root, outside the namespace."""

import os
import pwd
import shutil
import subprocess
import tempfile

import dbus
import dbus.bus

from desktop import Desktop, start_reporting
from session_bus import open_bus_config


class UserDesktop(Desktop):
    def __init__(self, user, namespace):
        self.account = pwd.getpwnam(user)
        self.namespace = namespace
        self.bus_folder = tempfile.mkdtemp(prefix="tw-bus-")
        os.chmod(self.bus_folder, 0o755)
        config = os.path.join(self.bus_folder, "bus.conf")
        # Any user may connect. A socket in a folder, not an abstract one: those are per
        # namespace.
        with open(config, "w") as f:
            f.write(open_bus_config(f"unix:dir={self.bus_folder}"))
        daemon, address = start_reporting(["dbus-daemon", f"--config-file={config}", "--nofork",
                                           "--print-address={fd}"], "the session bus")
        self.saved_address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address  # for the panel, which inherits it
        try:
            super().__init__(accessibility=False)
        except BaseException:
            for process in getattr(self, "processes", []) + [daemon]:
                process.kill()
                process.wait()
            self._restore()
            raise
        self.processes.insert(0, daemon)  # ended last, after the panel and the program
        # dbus.SessionBus() is one connection per process; this one is this desktop's.
        self.bus = dbus.bus.BusConnection(address)
        for top in (self.home, self.runtime):
            for folder, dirs, names in os.walk(top):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + names]:
                    os.lchown(name, self.account.pw_uid, self.account.pw_gid)

    def _start_x(self):
        # Inside the namespace, reachable only through its own abstract socket: no other
        # X server on the machine can answer for the display.
        xvfb, number = start_reporting(["ip", "netns", "exec", self.namespace, "Xvfb",
                                        "-displayfd", "{fd}", "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp", "-nolisten", "unix"], "Xvfb")
        self.processes.append(xvfb)
        self.display = ":" + number

    def start(self, *args, binary, env=None):
        """The program, run by the user (no groups, no capabilities but the file's own) in
        the namespace; `env` adds to or replaces the desktop's variables."""
        out = open(os.path.join(self.scratch, "program.out"), "ab")
        argv = ["ip", "netns", "exec", self.namespace, "setpriv",
                f"--reuid={self.account.pw_uid}", f"--regid={self.account.pw_gid}",
                "--clear-groups", "--", binary] + list(args)
        self.program = subprocess.Popen(argv, env={**self.environment(), **(env or {})},
                                        stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=out)
        out.close()
        self.processes.append(self.program)
        return self.program

    def output(self):
        with open(os.path.join(self.scratch, "program.out"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    def _restore(self):
        if self.saved_address is None:
            os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        else:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.saved_address
        shutil.rmtree(self.bus_folder, ignore_errors=True)

    def close(self):
        super().close()
        self._restore()
