"""What the tests of the program on a real desktop (xfce, Plasma, GNOME Shell, sway) share:
the test host from the environment, the colours they look for, and a test case that brings
the host back before each test, starts the desktop and takes screenshots of it."""

import os
import subprocess
import unittest

from topology import HOST_IP, from_environment

TOPOLOGY = from_environment()
NAME = TOPOLOGY.host_name
SHOWN = f"{NAME} [{HOST_IP}]"
GREEN, RED = (0x2E, 0xB8, 0x3A), (0xE0, 0x25, 0x25)
# Where screenshots are kept for a person to look at, when asked for.
KEEP = os.environ.get("TW_KEEP_SCREENSHOTS")


def near(colour, expected, slack=40):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


def largest_patch(path, colour):
    """The number of pixels in the picture's largest connected patch near `colour`: a
    popup's picture is one such patch, far larger than any small icon beside it."""
    out = subprocess.run(["/usr/bin/convert", path, "+repage", "-depth", "8", "-format",
                          "%w %h\n", "-write", "info:-", "rgb:-"], capture_output=True,
                         check=True, timeout=30).stdout
    size, raw = out.split(b"\n", 1)
    width, height = (int(v) for v in size.split())
    inside = [near(raw[3 * i:3 * i + 3], colour) for i in range(width * height)]
    seen = [False] * len(inside)
    largest = 0
    for start, wanted in enumerate(inside):
        if not wanted or seen[start]:
            continue
        seen[start] = True
        stack, count = [start], 0
        while stack:
            point = stack.pop()
            count += 1
            x = point % width
            for other in (point - 1 if x > 0 else -1, point + 1 if x < width - 1 else -1,
                          point - width, point + width):
                if 0 <= other < len(inside) and inside[other] and not seen[other]:
                    seen[other] = True
                    stack.append(other)
        largest = max(largest, count)
    return largest


class RealDesktopTest(unittest.TestCase):
    """Each test on a desktop of its own, made by make_desktop(); one that cannot start on
    this machine fails the test there, with its reason."""

    def make_desktop(self):
        raise NotImplementedError

    def setUp(self):
        TOPOLOGY.host_silent(False)
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable(), "the test host does not answer")
        self.desktop = self.make_desktop()
        self.shots = 0

    def tearDown(self):
        self.desktop.close()
        TOPOLOGY.host_silent(False)

    def shot(self, crop=None):
        self.shots += 1
        path = os.path.join(self.desktop.scratch, f"shot-{self.shots}.png")
        return self.desktop.screenshot(path, crop)

    def keep_screen(self, name):
        if KEEP:
            os.makedirs(KEEP, exist_ok=True)
            self.desktop.screenshot(os.path.join(KEEP, name))
