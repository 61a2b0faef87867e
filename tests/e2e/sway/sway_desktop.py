"""A real Wayland desktop for one test: sway on a headless output, waybar with its tray
(the status-notifier host), mako for notifications, all run by an unprivileged user (sway
refuses root) on a session bus of that user's own, and the program started with
WAYLAND_DISPLAY alone. Clicks go through the virtual-pointer client built here, pictures
come from grim. Each component starts under a time-out and is ended by its process id."""

import glob
import json
import os
import subprocess
import sys

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
from desktop import BINARY, start_reporting, wait_for  # noqa: E402
from desktop_base import (LIFETIME, NOTIFICATIONS, DesktopBase, under_time_out,  # noqa: E402
                          with_sanitizer_options)
from session_bus import open_bus_config  # noqa: E402

USER = 65534  # nobody and nogroup
WIDTH, HEIGHT, BAR = 1280, 800, 30
PING_RANGE = "/proc/sys/net/ipv4/ping_group_range"

SWAY_CONFIG = f"""output HEADLESS-1 resolution {WIDTH}x{HEIGHT} position 0 0
output HEADLESS-1 background #303030 solid_color
xwayland disable
default_border none
"""
WAYBAR_CONFIG = {"layer": "top", "position": "top", "height": BAR,
                 "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 6}}


def build_pointer(folder):
    """The virtual-pointer client, compiled into `folder`."""
    binary = os.path.join(folder, "virtual-pointer")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "wayland-client"],
                           capture_output=True, text=True, check=True, timeout=30).stdout.split()
    subprocess.run(["cc", "-std=c11", "-D_POSIX_C_SOURCE=200809L", "-Wall", "-Wextra",
                    "-Werror", "-o", binary, os.path.join(HERE, "virtual_pointer.c")] + flags,
                   check=True, timeout=60)
    return binary


class SwayDesktop(DesktopBase):
    def __init__(self):
        self.make_folders("tw-sway-", owner=USER)
        self.shots = self.own_folder("shots")
        self.pointer = build_pointer(self.scratch)
        with open(PING_RANGE) as f:
            self.ping_range = f.read().strip()
        # The user's ICMP sockets, in this test's own network namespace only.
        with open(PING_RANGE, "w") as f:
            f.write(f"{USER} {USER}")
        try:
            self._start()
        except Exception:
            self.close()
            raise

    def _write(self, name, text):
        path = os.path.join(self.scratch, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o644)
        return path

    def _start(self):
        # The bus lets root in beside its user, so the test can read the item as a panel
        # does.
        bus_config = self._write("bus.conf", open_bus_config(
            f"unix:path={os.path.join(self.runtime, 'bus')}", users=("root", "nobody")))
        bus, address = start_reporting(
            self.as_user(["dbus-daemon", f"--config-file={bus_config}", "--nofork",
                          "--print-address={fd}"], bus=False), "the session bus")
        self.processes.append(bus)
        self.bus_address = address
        sway_config = self._write("sway.conf", SWAY_CONFIG)
        self.sway = self.spawn(["sway", "-c", sway_config], "sway", wayland=False)
        socket = wait_for(lambda: glob.glob(os.path.join(self.runtime, "wayland-[0-9]")), 20,
                          0.1)
        if not socket or self.sway.poll() is not None:
            raise RuntimeError("sway did not start: " + self.output("sway")[-2000:])
        self.wayland = os.path.basename(socket[0])
        self.bus = dbus.bus.BusConnection(self.bus_address)
        waybar = self._write("waybar.json", json.dumps(WAYBAR_CONFIG))
        self.spawn(["waybar", "-c", waybar], "waybar")
        # Popups at the bottom right, away from the tray in the bar.
        self.spawn(["mako", "--anchor", "bottom-right"], "mako")
        if not wait_for(self._host_registered, 30, 0.2):
            raise RuntimeError("waybar's tray did not start: " + self.output("waybar")[-2000:])
        if not wait_for(lambda: self._owned(NOTIFICATIONS), 15, 0.1):
            raise RuntimeError("mako did not start: " + self.output("mako")[-2000:])

    def environment(self, wayland=True, bus=True):
        env = dict(self.home_environment(), WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
        if bus and getattr(self, "bus_address", None):
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if wayland and getattr(self, "wayland", None):
            env["WAYLAND_DISPLAY"] = self.wayland
        return with_sanitizer_options(env)

    def as_user(self, argv, wayland=True, bus=True, timeout=LIFETIME):
        env = self.environment(wayland, bus)
        return under_time_out(["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups",
                               "env", "-i"] + [f"{k}={v}" for k, v in env.items()] + list(argv),
                              timeout)

    def spawn(self, argv, name, wayland=True):
        return self.launch(self.as_user(argv, wayland), os.path.join(self.scratch, f"{name}.out"),
                           None)

    def run(self, argv, timeout=20):
        return subprocess.run(self.as_user(argv, timeout=timeout), capture_output=True,
                              text=True, timeout=timeout + 10)

    def output(self, name):
        try:
            with open(os.path.join(self.scratch, f"{name}.out"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def start(self, *args):
        """The program as the user, on the Wayland display alone (no DISPLAY)."""
        self.program = self.spawn([BINARY] + list(args), "program")
        return self.program

    def restore(self):
        if getattr(self, "ping_range", None):
            with open(PING_RANGE, "w") as f:
                f.write(self.ping_range)

    # --- what the user and the bus see ---------------------------------------------

    def click(self, x, y, button="left"):
        done = self.run([self.pointer, str(WIDTH), str(HEIGHT), "move", str(x), str(y),
                         "wait", "100", "click", button, "wait", "300"])
        if done.returncode != 0:
            raise RuntimeError("virtual-pointer: " + done.stderr)

    def move(self, x, y):
        self.run([self.pointer, str(WIDTH), str(HEIGHT), "move", str(x), str(y)])

    def screenshot(self, name, x=0, y=0, width=WIDTH, height=HEIGHT):
        """The screen's (x, y, width, height) part as rows of (r, g, b)."""
        path = os.path.join(self.shots, name + ".png")
        done = self.run(["grim", "-g", f"{x},{y} {width}x{height}", path])
        if done.returncode != 0:
            raise RuntimeError("grim: " + done.stderr)
        raw = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"],
                             capture_output=True, check=True, timeout=30).stdout
        w, h = width, len(raw) // (3 * width)
        return [[tuple(raw[3 * (r * w + c):3 * (r * w + c) + 3]) for c in range(w)]
                for r in range(h)]

    def windows(self):
        """The application windows sway manages: (app_id, pid)."""
        done = self.run(["swaymsg", "-s", self.sway_socket(), "-t", "get_tree", "-r"])
        found = []

        def walk(node):
            if node.get("pid"):
                found.append((node.get("app_id"), node.get("pid")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(done.stdout))
        return found

    def sway_socket(self):
        return glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))[0]

    def popups(self, which="list"):
        """What mako shows (list) or has shown (history): (summary, body) each."""
        done = self.run(["makoctl", which])
        if done.returncode != 0:
            return []
        data = json.loads(done.stdout)["data"][0]
        return [(n["summary"]["data"], n["body"]["data"]) for n in data]
