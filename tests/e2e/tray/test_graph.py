"""The history graph on a virtual desktop: opened from the menu with /History, it follows
the polls while it is open. After an outage (the test host silenced) and a slow spell (a
wirefilter's delay on the host's second path) a screenshot shows a red band left of an
amber one. Escape closes it; the menu opens it again."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import wait_for  # noqa: E402
from test_link_quality import AMBER, GREEN, SLOW_IP, BehindTheDelay, near  # noqa: E402
from topology import from_environment, run  # noqa: E402

TOPOLOGY = from_environment()
GRAPH_ITEM = "График…"
TITLE = f"Tarnwell watch — график: {SLOW_IP}"
# The bands' fills as the scene gives them.
OUTAGE = (0xF0, 0x8C, 0x8C)
DEGRADED = (0xFF, 0xC8, 0x64)
SERIES = (0x1F, 0x5F, 0xAF)


class Picture:
    """A window's pixels from a screenshot of the whole screen."""

    def __init__(self, desktop, window, name):
        self.path = os.path.join(desktop.scratch, name)
        subprocess.run(["/usr/bin/import", "-window", "root", self.path],
                       env=desktop.environment(), check=True, timeout=20)
        keep = os.environ.get("TW_KEEP_SCREENSHOTS")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(self.path, keep)
        out = desktop.xdotool("getwindowgeometry", "--shell", str(window))
        geometry = dict(line.split("=", 1) for line in out.split() if "=" in line)
        self.x, self.y = int(geometry["X"]), int(geometry["Y"])
        self.width, self.height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        raw = subprocess.run(
            ["/usr/bin/convert", self.path, "-crop",
             f"{self.width}x{self.height}+{self.x}+{self.y}", "+repage", "-depth", "8", "rgb:-"],
            capture_output=True, check=True, timeout=20).stdout
        self.pixels = raw

    def at(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])

    def columns(self, colour, slack=12):
        """The columns in which at least a third of the window's height has `colour`."""
        found = []
        for x in range(self.width):
            count = sum(1 for y in range(0, self.height, 3) if near(self.at(x, y), colour, slack))
            if count * 3 * 3 >= self.height:
                found.append(x)
        return found

    def count(self, colour, slack=12):
        return sum(1 for i in range(0, len(self.pixels), 3)
                   if near(tuple(self.pixels[i:i + 3]), colour, slack))


class HistoryGraph(BehindTheDelay):
    def setUp(self):
        super().setUp()
        self.addCleanup(TOPOLOGY.host_silent, False)

    def graph_windows(self):
        out = self.desktop.xdotool("search", "--onlyvisible", "--pid",
                                   str(self.desktop.program.pid), "--name", "график")
        return sorted(int(w) for w in out.split())

    def tooltip_matches(self, pattern):
        return re.search(pattern, self.desktop.tooltip())

    def test_the_graph_shows_an_outage_red_and_a_slow_spell_amber_as_they_happen(self):
        self.desktop.start("/Address", SLOW_IP, "/Interval", "1000", "/Timeout", "700",
                           "/Slow", "150", "/History")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        self.assertTrue(wait_for(lambda: self.tooltip_matches(r"RTT: \d+ ms"), 15),
                        self.desktop.tooltip())
        labels = [item[1] for item in self.desktop.menu_items()]
        self.assertEqual(labels[:3], ["Открыть файл журнала...", "Открыть каталог журналов...",
                                      GRAPH_ITEM])
        self.desktop.click(GRAPH_ITEM)
        windows = wait_for(self.graph_windows, 10)
        self.assertTrue(windows, "no graph window opened")
        self.assertEqual(len(windows), 1)
        window = windows[0]
        self.assertEqual(self.desktop.xdotool("getwindowname", str(window)).strip(), TITLE)
        # The shortest span, "10 мин", is the first button at the window's top left.
        self.desktop.xdotool("mousemove", "--window", str(window), "30", "18", "click", "1")
        time.sleep(3)

        TOPOLOGY.host_silent()
        self.assertTrue(wait_for(lambda: self.tooltip_matches(r"Err: 11010"), 10),
                        self.desktop.tooltip())
        time.sleep(4)
        TOPOLOGY.host_silent(False)
        self.assertTrue(wait_for(lambda: self.tooltip_matches(r"RTT: \d+ ms"), 10),
                        self.desktop.tooltip())
        time.sleep(4)
        self.path.delay(300)
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), AMBER), 20),
                        self.desktop.icon_colour())
        time.sleep(5)
        self.path.delay(1)
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 20),
                        self.desktop.icon_colour())
        time.sleep(3)

        picture = Picture(self.desktop, window, "graph.png")
        red = picture.columns(OUTAGE)
        amber = picture.columns(DEGRADED)
        self.assertGreaterEqual(len(red), 3, f"no red band in {picture.path}")
        self.assertGreaterEqual(len(amber), 3, f"no amber band in {picture.path}")
        # The outage came first: its band lies left of the slow spell's, and both left of
        # the answers since.
        self.assertLess(max(red), min(amber), (red, amber))
        self.assertGreater(picture.count(SERIES, 30), 50, "no round trips drawn")
        self.assertGreater(max(amber) + 10, picture.width // 2)

        # Chosen again: the same one window.
        self.desktop.click(GRAPH_ITEM)
        time.sleep(1)
        self.assertEqual(self.graph_windows(), [window])

        self.desktop.xdotool("windowfocus", "--sync", str(window), "key", "Escape")
        self.assertTrue(wait_for(lambda: not self.graph_windows(), 5), "Escape left it open")
        self.assertIsNone(self.desktop.program.poll())
        self.desktop.click(GRAPH_ITEM)
        self.assertTrue(wait_for(self.graph_windows, 10), "the graph did not open again")
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(5), 0)


if __name__ == "__main__":
    unittest.main()
