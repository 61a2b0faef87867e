"""What the real desktops of the tests (xfce, Plasma, GNOME Shell, sway) have in common: a
scratch folder with a home and a runtime folder, components started under a time-out with
their output in files and ended by their process ids in reverse order, the environment of
a home of their own, and what they read on their session bus (whether a name has an owner,
the notification area's watcher and its items, the Notify calls dbus-monitor saw) and in
the program's log. Each desktop keeps what is its own: how its components start and how it
is clicked and pictured."""

import os
import re
import shutil
import subprocess
import tempfile

import dbus

from desktop import end_process, log_lines, start_reporting

LIFETIME = 300  # seconds any component may live
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPS = "org.freedesktop.DBus.Properties"
DBUSMENU = "com.canonical.dbusmenu"
NOTIFICATIONS = "org.freedesktop.Notifications"
# A sanitizer build of the program keeps the options it was run with.
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


def with_sanitizer_options(env):
    for name in SANITIZER_OPTIONS:
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def under_time_out(argv, seconds=LIFETIME):
    return ["timeout", str(seconds)] + list(argv)


def tail(path, lines=15):
    """The last lines of a component's output, for a failure's message."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except FileNotFoundError:
        return "(no output)"


class DesktopBase:
    # Notify calls to count: all, or only those to the well-known name (a shell whose
    # service passes each call on to the shell with one of its own).
    notify_destination_only = False

    def make_folders(self, prefix, owner=None, runtime=None):
        """The scratch folder (readable by all) with a home and, unless `runtime` names one
        shared by several tests, a runtime folder that only `owner` (a user id) may enter."""
        self.scratch = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.scratch, 0o755)
        self.owner = owner
        self.home = self.own_folder("home")
        self.runtime = runtime or self.own_folder("runtime")
        self.state = os.path.join(self.home, ".local", "state")
        self.processes = []
        self.program = None

    def own_folder(self, name):
        path = os.path.join(self.scratch, name)
        os.makedirs(path, mode=0o700)
        if self.owner is not None:
            os.chown(path, self.owner, self.owner)
        return path

    def home_environment(self):
        """The variables that put a component in this desktop's home."""
        return {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_STATE_HOME": self.state,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LANG": "C.UTF-8",
        }

    def start_xvfb(self, size, options=()):
        """Xvfb reachable through its abstract socket only (the desktop runs in a network
        namespace of its own); its display."""
        xvfb, number = start_reporting(under_time_out(
            ["Xvfb", "-displayfd", "{fd}", *options, "-screen", "0", f"{size[0]}x{size[1]}x24",
             "-nolisten", "tcp", "-nolisten", "unix"]), "Xvfb")
        self.processes.append(xvfb)
        return ":" + number

    def launch(self, argv, output, env, **popen):
        """A component with its output appended to the file `output`."""
        out = open(output, "ab")
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=out, **popen)
        out.close()
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            end_process(process)
        self.processes = []
        self.restore()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def restore(self):
        """Puts back what the desktop changed outside its scratch folder."""

    # --- what the user and the bus see ---------------------------------------------

    def _owned(self, name):
        return bool(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                    .NameHasOwner(name, dbus_interface="org.freedesktop.DBus", timeout=5))

    def _host_registered(self):
        if not self._owned(WATCHER):
            return False
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        return bool(watcher.Get(WATCHER, "IsStatusNotifierHostRegistered",
                                dbus_interface=PROPS, timeout=5))

    def items(self):
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        return [str(i) for i in watcher.Get(WATCHER, "RegisteredStatusNotifierItems",
                                            dbus_interface=PROPS, timeout=5)]

    def item_object(self):
        """The program's item, the last one registered, or None."""
        items = self.items()
        if not items:
            return None
        # "service/path", or "service@path" as GNOME Shell's extension lists an item.
        service, _, path = items[-1].partition("@")
        if not path:
            service, slash, rest = service.partition("/")
            path = "/" + rest if slash else "/StatusNotifierItem"
        return self.bus.get_object(service, path)

    def item_property(self, name):
        return self.item_object().Get(ITEM, name, dbus_interface=PROPS, timeout=5)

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
        """Chooses the root's item `label`, as the host does on a click."""
        for ident, shown, _ in self.menu_items():
            if shown == label:
                self.menu().Event(dbus.Int32(ident), "clicked",
                                  dbus.String("", variant_level=1), dbus.UInt32(0),
                                  dbus_interface=DBUSMENU, timeout=5)
                return
        raise AssertionError(f"no menu item {label!r}")

    def monitor_notifications(self, bus_arguments, env):
        """dbus-monitor recording every Notify call on the bus that `bus_arguments` name
        (["--session"], or ["--address", ADDRESS])."""
        self.monitor_file = os.path.join(self.scratch, "monitor.txt")
        self.launch(under_time_out(["dbus-monitor", *bus_arguments,
                                    f"type='method_call',interface='{NOTIFICATIONS}'"]),
                    self.monitor_file, env)

    def notify_calls(self):
        """The Notify calls dbus-monitor saw: (replaces_id, summary, body)."""
        try:
            with open(self.monitor_file, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        calls = []
        for block in text.split("method call ")[1:]:
            head = block.split("\n", 1)[0]
            if "member=Notify" not in head:
                continue
            if self.notify_destination_only and f"destination={NOTIFICATIONS}" not in head:
                continue
            # dbus-monitor prints a string's line breaks as they are.
            strings = re.findall(r'^\s+string "(.*?)"$', block, re.M | re.S)
            replaces = re.search(r"^\s+uint32 (\d+)$", block, re.M)
            if len(strings) >= 4 and replaces:
                calls.append((int(replaces[1]), strings[2], strings[3]))
        return calls

    def log_lines(self):
        return log_lines(self.state)

    # --- on an X display -------------------------------------------------------------

    def screen_environment(self):
        """The environment of a client of the X display the screen is taken from."""
        raise NotImplementedError

    def screenshot(self, path, crop=None):
        argv = ["/usr/bin/import", "-window", "root"]
        if crop:
            argv += ["-crop", crop]
        subprocess.run(argv + [path], env=self.screen_environment(), check=True, timeout=20)
        return path

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.screen_environment(), check=True,
                       timeout=10)
