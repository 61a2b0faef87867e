"""The history graph on a virtual desktop: opened from the menu with /History, it follows
the polls while it is open. After an outage (the test host silenced) and a slow spell (a
wirefilter's delay on the host's second path) a screenshot shows a red band left of an
amber one. Escape closes it; the menu opens it again. A loopback host answering in 0 ms
draws its line clear of the axis; a day of ten million polls opens in bounded memory."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, wait_for  # noqa: E402
from history_files import write_day_of_polls  # noqa: E402
from process_stats import reset_peak, status_kib, until_idle  # noqa: E402
from test_link_quality import AMBER, GREEN, SLOW_IP, BehindTheDelay, near  # noqa: E402
from topology import from_environment, run  # noqa: E402

TOPOLOGY = from_environment()
GRAPH_ITEM = "График…"
TITLE = f"Tarnwell watch — график: {SLOW_IP}"
# The bands' fills as the scene gives them.
OUTAGE = (0xF0, 0x8C, 0x8C)
DEGRADED = (0xFF, 0xC8, 0x64)
SERIES = (0x1F, 0x5F, 0xAF)
AXIS = (0x80, 0x80, 0x80)
LOOPBACK = "127.0.0.1"
MIB = 1024 * 1024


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


class GraphOnLoopback(unittest.TestCase):
    """The program against 127.0.0.1, which answers in well under a millisecond."""

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def graph_window(self):
        out = self.desktop.xdotool("search", "--onlyvisible", "--pid",
                                   str(self.desktop.program.pid), "--name", "график")
        windows = out.split()
        return int(windows[0]) if windows else None

    def test_a_host_answering_in_0_ms_draws_its_line_clear_of_the_axis(self):
        self.desktop.start("/Address", LOOPBACK, "/Interval", "1000", "/History")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        self.assertTrue(wait_for(lambda: re.search(r"RTT: 0 ms", self.desktop.tooltip()), 15),
                        self.desktop.tooltip())
        time.sleep(float(os.environ.get("TW_GRAPH_POLL_SECONDS", "40")))
        self.desktop.click(GRAPH_ITEM)
        window = wait_for(self.graph_window, 10)
        self.assertTrue(window, "no graph window opened")
        time.sleep(2)
        picture = Picture(self.desktop, window, "loopback-graph.png")
        # The x-axis: the longest row of its grey; the line in rows above it, not on it.
        axis_rows = [y for y in range(picture.height)
                     if sum(1 for x in range(0, picture.width, 2)
                            if near(picture.at(x, y), AXIS, 6)) * 2 > picture.width // 2]
        self.assertTrue(axis_rows, f"no x-axis in {picture.path}")
        axis = max(axis_rows)
        series = [(x, y) for y in range(picture.height) for x in range(picture.width)
                  if near(picture.at(x, y), SERIES, 20)]
        line = [(x, y) for (x, y) in series if axis - 8 <= y < axis - 2]
        self.assertGreater(len(line), 20, f"no line above the axis in {picture.path}")
        self.assertFalse([p for p in series if p[1] == axis], "the line lies on the axis")
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(5), 0)

    def test_a_day_of_ten_million_polls_opens_in_bounded_memory(self):
        history = os.path.join(self.desktop.log_folder(), f"{LOOPBACK}.v2.csv")
        lines = write_day_of_polls(history)
        self.assertGreaterEqual(lines, 10_000_000)
        self.desktop.start("/Address", LOOPBACK, "/Interval", "30000", "/History")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        pid = self.desktop.program.pid
        time.sleep(2)
        reset_peak(pid)
        before = status_kib(pid, "VmRSS")
        self.desktop.click(GRAPH_ITEM)
        window = wait_for(self.graph_window, 10)
        self.assertTrue(window, "no graph window opened")
        # Read when the program's CPU time stands still.
        until_idle(pid)
        peak = status_kib(pid, "VmHWM")
        growth = (peak - before) * 1024
        print(f"peak memory opening {lines} polls: +{growth / MIB:.1f} MiB", file=sys.stderr)
        self.assertLess(growth, 32 * MIB, f"+{growth / MIB:.1f} MiB")
        picture = Picture(self.desktop, window, "ten-million.png")
        self.assertGreater(picture.count(SERIES, 30), 200, f"no line in {picture.path}")
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(10), 0)


if __name__ == "__main__":
    unittest.main()
