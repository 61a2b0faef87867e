"""A virtual desktop for one test: Xvfb, the test panel (StatusNotifierWatcher and
notification server), the accessibility bus, fake handlers for text files and folders,
and the program, all on the private session bus the test runs on."""

import json
import os
import shutil
import struct
import subprocess
import tempfile
import time

import dbus

from texts import PROGRAM_TITLE, unstamped

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
BINARY = os.path.abspath(os.environ.get("TW_BINARY", os.path.join(TOP, "build", "tarnwell-watch")))
TITLE = PROGRAM_TITLE
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPS = "org.freedesktop.DBus.Properties"
DBUSMENU = "com.canonical.dbusmenu"

RECORDER = """#!/bin/sh
printf '%s %s\\n' "$1" "$2" >> "{log}"
"""
HANDLER = """[Desktop Entry]
Type=Application
Name=Test {kind} handler
Exec={recorder} {kind} %f
MimeType={mime};
"""


def wait_for(what, timeout, step=0.05):
    """Polls what() until it gives something true; returns it, or None after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


def end_process(process, grace=5):
    """Asks a process to end, and kills it if it is still there after `grace` seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def log_folder(state):
    return os.path.join(state, "Orvantis Works", "Tarnwell Watch")


def log_lines(state):
    """The log's lines without their time stamps, all files together."""
    folder = log_folder(state)
    if not os.path.isdir(folder):
        return []
    lines = []
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith(".log"):
            continue  # the history file of /History
        with open(os.path.join(folder, name), encoding="utf-8-sig", newline="") as f:
            lines += [unstamped(line) for line in f.read().split("\r\n") if line]
    return lines


def start_reporting(argv, what, **popen):
    """Starts a program that writes one line to the pipe whose number stands for "{fd}" in
    its arguments (Xvfb -displayfd, dbus-daemon --print-address); returns the process and
    that line."""
    read, write = os.pipe()
    process = subprocess.Popen([a.replace("{fd}", str(write)) for a in argv],
                               pass_fds=(write,), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **popen)
    os.close(write)
    line = b""
    while not line.endswith(b"\n"):
        chunk = os.read(read, 256)
        if not chunk:
            os.close(read)
            raise RuntimeError(f"{what} did not start")
        line += chunk
    os.close(read)
    return process, line.decode().strip()


class Desktop:
    def __init__(self, watcher=True, notifications=True, accessibility=True, server=()):
        self.accessibility = accessibility
        self.scratch = tempfile.mkdtemp(prefix="tw-desktop-")
        os.chmod(self.scratch, 0o755)
        self.home = os.path.join(self.scratch, "home")
        self.runtime = os.path.join(self.scratch, "runtime")
        for path in (self.home, self.runtime):
            os.makedirs(path, mode=0o700)
        self.state = os.path.join(self.home, ".local", "state")
        self.events_file = os.path.join(self.scratch, "panel.jsonl")
        self.opened_file = os.path.join(self.scratch, "opened.txt")
        self.processes = []
        self.program = None
        self.system_bus = None
        self._start_x()
        self._install_handlers()
        self.bus = dbus.SessionBus()
        if accessibility:
            # The accessibility bus must exist before the program starts.
            a11y = self.bus.get_object("org.a11y.Bus", "/org/a11y/bus")
            a11y.GetAddress(dbus_interface="org.a11y.Bus", timeout=10)
        if watcher or notifications:
            self.start_panel(watcher, notifications, server)

    # --- setup ---------------------------------------------------------------------

    def _start_x(self):
        # Reached through its abstract socket only, which no other network namespace sees:
        # a socket in /tmp/.X11-unix could be one another X server on the machine claims.
        xvfb, number = start_reporting(["Xvfb", "-displayfd", "{fd}", "-screen", "0",
                                        "1024x768x24", "-nolisten", "tcp", "-nolisten",
                                        "unix"], "Xvfb")
        self.processes.append(xvfb)
        self.display = ":" + number
        os.environ["DISPLAY"] = self.display

    def _install_handlers(self):
        data = os.path.join(self.home, ".local", "share")
        config = os.path.join(self.home, ".config")
        apps = os.path.join(data, "applications")
        os.makedirs(apps)
        os.makedirs(config)
        recorder = os.path.join(self.scratch, "recorder.sh")
        with open(recorder, "w") as f:
            f.write(RECORDER.format(log=self.opened_file))
        os.chmod(recorder, 0o755)
        for kind, mime in (("text", "text/plain"), ("folder", "inode/directory")):
            with open(os.path.join(apps, f"tw-test-{kind}.desktop"), "w") as f:
                f.write(HANDLER.format(kind=kind, recorder=recorder, mime=mime))
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/plain=tw-test-text.desktop\n"
                    "inode/directory=tw-test-folder.desktop\n")
        self.data_home, self.config_home = data, config

    def start_panel(self, watcher=True, notifications=True, server=(), process_name=None):
        """The test panel; `server` holds its notification server's options
        (tray_host.py --notify-fails, --notify-never-answers). With `process_name` its
        process goes by that name, as a host that the program knows by its name."""
        python = "/usr/bin/python3"
        if process_name:
            python = os.path.join(self.scratch, process_name)
            os.symlink("/usr/bin/python3", python)
        argv = [python, os.path.join(HERE, "tray_host.py"), self.events_file]
        argv += list(server)
        if not watcher:
            argv.append("--no-watcher")
        if not notifications:
            argv.append("--no-notifications")
        panel = subprocess.Popen(argv, stdin=subprocess.DEVNULL)
        self.processes.append(panel)
        if not wait_for(lambda: any(e["event"] == "ready" for e in self.events()), 10):
            raise RuntimeError("the test panel did not start")
        return panel

    def environment(self):
        env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_STATE_HOME": self.state,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        }
        if not self.accessibility:
            del env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"]
        if self.system_bus is not None:
            env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus.address
        # A sanitizer build of the program keeps the options it was run with.
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def without_text_handler(self):
        """Leaves the program no handler for text files: only the folder handler stays,
        and the system's applications are out of reach (its MIME database is kept)."""
        os.remove(os.path.join(self.data_home, "applications", "tw-test-text.desktop"))
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ninode/directory=tw-test-folder.desktop\n")
        self.data_dirs = os.path.join(self.scratch, "sysdata")
        os.makedirs(self.data_dirs)
        os.symlink("/usr/share/mime", os.path.join(self.data_dirs, "mime"))

    def start(self, *args, binary=BINARY):
        # Output goes to files: a pipe nobody reads could stall a chatty program.
        out = open(os.path.join(self.scratch, "program.out"), "ab")
        env = self.environment()
        if getattr(self, "data_dirs", None):
            env["XDG_DATA_DIRS"] = self.data_dirs
        self.program = subprocess.Popen([binary] + list(args), env=env,
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        out.close()
        self.processes.append(self.program)
        return self.program

    def close(self):
        if self.system_bus is not None:
            self.system_bus.close()
            self.system_bus = None
        for process in reversed(self.processes):
            end_process(process)
        self.processes = []
        os.environ.pop("DISPLAY", None)
        shutil.rmtree(self.scratch, ignore_errors=True)

    # --- the panel's view ----------------------------------------------------------

    def events(self, kind=None):
        try:
            with open(self.events_file, encoding="utf-8") as f:
                events = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [e for e in events if kind is None or e["event"] == kind]

    def notifications(self):
        return self.events("notify")

    def item(self, timeout=10):
        """The program's StatusNotifierItem once registered: (service, path)."""
        def registered():
            live = [e["item"] for e in self.events("registered")
                    if e["item"] not in [u["item"] for u in self.events("unregistered")]]
            return live[-1] if live else None
        item = wait_for(registered, timeout)
        if item is None:
            return None
        service, _, path = item.partition("/")
        return service, "/" + path if path else "/StatusNotifierItem"

    def item_property(self, name):
        service, path = self.item()
        obj = self.bus.get_object(service, path)
        return obj.Get(ITEM, name, dbus_interface=PROPS, timeout=5)

    def item_properties(self):
        service, path = self.item()
        obj = self.bus.get_object(service, path)
        return obj.GetAll(ITEM, dbus_interface=PROPS, timeout=5)

    def call_item(self, method, *args):
        service, path = self.item()
        obj = self.bus.get_object(service, path)
        obj.get_dbus_method(method, ITEM)(*[dbus.Int32(a) for a in args], timeout=5)

    # --- the program's windows on the X display ----------------------------------

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.environment(),
                              capture_output=True, text=True, timeout=20).stdout

    def visible_windows(self):
        """The program's mapped windows, sorted."""
        out = self.xdotool("search", "--onlyvisible", "--pid", str(self.program.pid))
        return sorted(int(w) for w in out.split())

    def window_position(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def tooltip(self):
        icon, images, title, text = self.item_property("ToolTip")
        return str(title)

    def icon_colour(self):
        """The colour at the centre of the item's largest picture, as (r, g, b)."""
        pixmaps = self.item_property("IconPixmap")
        width, height, data = max(pixmaps, key=lambda p: int(p[0]))
        width, height = int(width), int(height)
        data = bytes(data)
        offset = 4 * ((height // 2) * width + width // 2)
        a, r, g, b = struct.unpack("BBBB", data[offset:offset + 4])
        return r, g, b

    def menu(self):
        service, _ = self.item()
        path = self.item_property("Menu")
        return self.bus.get_object(service, path)

    def menu_items(self):
        """(id, label or '-', children) of the root's shown items."""
        revision, layout = self.menu().GetLayout(0, -1, [], dbus_interface=DBUSMENU, timeout=5)

        def convert(node):
            ident, props, children = node
            if not bool(props.get("visible", True)):
                return None
            label = "-" if props.get("type") == "separator" else str(props.get("label", ""))
            kids = [c for c in (convert(child) for child in children) if c is not None]
            return int(ident), label, kids
        return convert(layout)[2]

    def click(self, *labels):
        """Chooses the item reached through `labels`, as a panel does on a click."""
        items = self.menu_items()
        for depth, label in enumerate(labels):
            match = [item for item in items if item[1] == label]
            if not match:
                raise AssertionError(f"no menu item {label!r} in {[i[1] for i in items]}")
            ident, _, children = match[0]
            if depth == len(labels) - 1:
                self.menu().Event(dbus.Int32(ident), "clicked", dbus.String("", variant_level=1),
                                  dbus.UInt32(0), dbus_interface=DBUSMENU, timeout=5)
            items = children

    # --- the program's files -------------------------------------------------------

    def log_folder(self):
        return log_folder(self.state)

    def log_lines(self):
        return log_lines(self.state)

    def log_files(self):
        folder = self.log_folder()
        return [os.path.join(folder, n) for n in sorted(os.listdir(folder))]

    def opened(self):
        try:
            with open(self.opened_file, encoding="utf-8") as f:
                return [line.rstrip("\n").split(" ", 1) for line in f if line.strip()]
        except FileNotFoundError:
            return []
