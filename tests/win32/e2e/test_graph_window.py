"""The history graph's window under Wine, seen on the X display as a person sees it: the
bands in their colours where the scene puts them, a span chosen with the real mouse, the
window closed with the real Escape key. Keeps a screenshot of the window for a person to
look at (BUILD/test-artefacts/graph-window.png, and in TW_WIN_SHOTS when that names a
folder). Runs where test_windows.py runs, with WINEPREFIX, DISPLAY and TW_WIN_BUILD set."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from test_windows import BUILD, screenshot, wait_for

SHOW = os.path.join(BUILD, "tests", "win32", "tw_win32_graph_show.exe")
ARTEFACTS = os.path.join(BUILD, "test-artefacts")

# The layer test's scene (tests/win32/layer/GraphTestScene.h), in pixels of the plot.
RED = (0xE0, 0x25, 0x25)
AMBER = (0xF0, 0xA0, 0x20)
LINE = (0x1F, 0x4F, 0xBF)
WHITE = (0xFF, 0xFF, 0xFF)
SPOTS = [
    (20, 20, RED, "the red band's top left pixel"),
    (119, 79, RED, "the red band's bottom right pixel"),
    (120, 50, WHITE, "right of the red band"),
    (140, 20, AMBER, "the amber band's top left pixel"),
    (239, 79, AMBER, "the amber band's bottom right pixel"),
    (190, 80, WHITE, "below the amber band"),
    (130, 120, LINE, "the line"),
    (240, 160, LINE, "the line's last point"),
    (600, 300, WHITE, "the background"),
]


class GraphWindowOnScreen(unittest.TestCase):
    def setUp(self):
        self.out = tempfile.TemporaryFile()
        self.show = subprocess.Popen(["timeout", "60", "wine", SHOW], stdin=subprocess.DEVNULL,
                                     stdout=self.out, stderr=subprocess.DEVNULL)

    def tearDown(self):
        # SIGTERM, which `timeout` passes on: killed outright, it would leave the program
        # running in the prefix.
        if self.show.poll() is None:
            self.show.terminate()
        try:
            self.show.wait(20)
        except subprocess.TimeoutExpired:
            self.show.kill()
            self.show.wait(10)
        self.out.close()

    def lines(self):
        self.out.seek(0)
        return self.out.read().decode("utf-8", "replace").splitlines()

    def rects(self, name):
        """[(left, top, right, bottom, caption)] of the "name:" lines."""
        found = []
        for line in self.lines():
            if line.startswith(name + ": "):
                fields = line[len(name) + 2:].split(" ", 4)
                found.append(tuple(int(v) for v in fields[:4]) + (" ".join(fields[4:]),))
        return found

    def keep_screenshot(self):
        os.makedirs(ARTEFACTS, exist_ok=True)
        path = os.path.join(ARTEFACTS, "graph-window.png")
        subprocess.run(["import", "-window", "root", path], timeout=30, check=True)
        if os.environ.get("TW_WIN_SHOTS"):
            shutil.copy(path, os.environ["TW_WIN_SHOTS"])
        print(f"screenshot of the graph window: {path}")

    def test_bands_show_in_their_colours_a_click_chooses_a_span_and_escape_closes(self):
        self.assertTrue(wait_for(lambda: "shown" in self.lines(), 30),
                        f"the window never painted: {self.lines()}")
        (left, top, right, bottom, _), = self.rects("plot")
        buttons = self.rects("button")
        self.assertEqual([b[4] for b in buttons], ["1 час", "24 часа", "7 дней"])
        for button in buttons:
            self.assertLessEqual(button[3], top, f"{button[4]} reaches into the plot")
        time.sleep(0.5)  # X draws what Wine sent it
        self.keep_screenshot()

        width, height, pixels = screenshot()
        for x, y, colour, what in SPOTS:
            at = ((top + y) * width + left + x) * 3
            self.assertEqual(tuple(pixels[at:at + 3]), colour, f"{what} at {x},{y}")

        # The real mouse on the third button, then the real Escape key: the button that
        # was clicked has the keyboard focus.
        b_left, b_top, b_right, b_bottom, _ = buttons[2]
        subprocess.run(["xdotool", "mousemove", str((b_left + b_right) // 2),
                        str((b_top + b_bottom) // 2), "click", "1"], timeout=10, check=True)
        self.assertTrue(wait_for(lambda: "span: 2" in self.lines(), 10),
                        f"no span chosen: {self.lines()}")
        subprocess.run(["xdotool", "key", "Escape"], timeout=10, check=True)
        self.assertEqual(self.show.wait(20), 0)
        self.assertIn("closed", self.lines())
        self.assertEqual([line for line in self.lines() if line.startswith("span:")],
                         ["span: 2"])


if __name__ == "__main__":
    unittest.main()
