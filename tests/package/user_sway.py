"""The sway desktop of the Wayland tests (tests/e2e/sway/sway_desktop.py) inside a network
namespace the caller made, for an installed program: sway, waybar and mako run by nobody
in that namespace, whose ping range this desktop leaves as it is, and the program started
there by path with variables of the caller's added."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e", "sway"))
from sway_desktop import BAR, USER, WIDTH, SwayDesktop  # noqa: E402
from desktop_base import LIFETIME  # noqa: E402


class NamespaceSway(SwayDesktop):
    def __init__(self, namespace):
        self.namespace = namespace
        self.make_folders("tw-sway-", owner=USER)
        self.shots = self.own_folder("shots")
        try:
            self._start()
        except Exception:
            self.close()
            raise

    def as_user(self, argv, wayland=True, bus=True, timeout=LIFETIME):
        return ["ip", "netns", "exec", self.namespace] + super().as_user(argv, wayland, bus,
                                                                         timeout)

    def start_installed(self, binary, *args, env=None):
        """The program at `binary` as nobody on the Wayland display, `env` added."""
        extra = ["env"] + [f"{k}={v}" for k, v in (env or {}).items()]
        self.program = self.spawn(extra + [binary] + list(args), "program")
        return self.program

    def bar_pixels(self):
        """The bar's picture as one list of (r, g, b)."""
        return [c for row in self.screenshot("bar", 0, 0, WIDTH, BAR) for c in row]
