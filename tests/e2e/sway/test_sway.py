"""The program on sway with waybar's tray and mako, as a user of that desktop sees it:
the light's colour in pictures of the bar, the popups as mako shows them, the menu that
waybar draws on a click, all against a test host that goes silent and comes back. The
program runs as the desktop's user with WAYLAND_DISPLAY alone."""

import glob
import os
import shutil
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
from desktop import TITLE, wait_for  # noqa: E402
from sway_desktop import BAR, WIDTH, SwayDesktop  # noqa: E402
from real_desktop import GREEN, KEEP, NAME, RED, SHOWN, TOPOLOGY, near  # noqa: E402
from texts import (DELIMITER, OFFLINE, OFFLINE_LINE, ONLINE, ONLINE_AGAIN_LINE,  # noqa: E402
                   back_online_text, outage_masked, popup_text)

BODY = popup_text(SHOWN)
POPUP_LIFE = 10  # seconds the program asks a popup to stay
MENU_AREA = 400  # rows under the bar where the menu opens


def pixels_near(picture, colour):
    return [(x, y) for y, row in enumerate(picture) for x, c in enumerate(row)
            if near(c, colour)]


def changed_box(before, after, slack=24):
    """The bounding box (left, top, right, bottom) of what differs, or None."""
    points = [(x, y) for y, (r0, r1) in enumerate(zip(before, after))
              for x, (a, b) in enumerate(zip(r0, r1))
              if any(abs(p - q) > slack for p, q in zip(a, b))]
    if len(points) < 200:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


class SwayTest(unittest.TestCase):
    def setUp(self):
        TOPOLOGY.host_silent(False)
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable(), "the test host does not answer")
        self.desktop = SwayDesktop()
        self.shots = 0

    def tearDown(self):
        if KEEP:
            os.makedirs(KEEP, exist_ok=True)
            for path in glob.glob(os.path.join(self.desktop.shots, "*.png")):
                shutil.copy(path, os.path.join(KEEP, f"sway-{self._testMethodName[5:30]}-"
                                                     + os.path.basename(path)))
        self.desktop.close()
        TOPOLOGY.host_silent(False)

    def start(self):
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700")
        self.assertTrue(wait_for(self.desktop.items, 15),
                        "the item never registered: " + self.desktop.output("program"))

    def bar(self):
        self.shots += 1
        return self.desktop.screenshot(f"bar-{self.shots}", 0, 0, WIDTH, BAR)

    def light_is(self, colour, other):
        picture = self.bar()
        return len(pixels_near(picture, colour)) >= 12 and len(pixels_near(picture, other)) < 12

    def light_position(self):
        """The centre of the green light in the bar."""
        points = pixels_near(self.bar(), GREEN)
        self.assertGreaterEqual(len(points), 12, "no green light in the bar")
        return (sum(p[0] for p in points) // len(points),
                sum(p[1] for p in points) // len(points))

    def below_bar(self, name):
        return self.desktop.screenshot(name, 0, BAR, WIDTH, MENU_AREA)

    def test_the_light_and_a_popup_for_each_outage(self):
        self.start()
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15), "no green light")
        self.assertEqual(self.desktop.item_property("Title"), TITLE)
        TOPOLOGY.host_silent()
        self.assertTrue(wait_for(lambda: self.light_is(RED, GREEN), 10), "no red light")
        first = wait_for(lambda: [p for p in self.desktop.popups() if p[0] == OFFLINE], 10)
        self.assertEqual(first, [(OFFLINE, BODY)], self.desktop.popups())
        # The popup goes after its time (mako's history keeps only those it ended itself,
        # not those the program closed).
        self.assertTrue(wait_for(lambda: not self.desktop.popups(), POPUP_LIFE + 10),
                        self.desktop.popups())
        TOPOLOGY.host_silent(False)
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15), "no green light again")
        back = (ONLINE, back_online_text(SHOWN))
        self.assertTrue(wait_for(lambda: back in [(title, outage_masked(body))
                                                  for title, body in self.desktop.popups()], 10),
                        self.desktop.popups())
        TOPOLOGY.host_silent()
        second = wait_for(lambda: [p for p in self.desktop.popups() if p[0] == OFFLINE], 15)
        self.assertEqual(second, [(OFFLINE, BODY)],
                         f"no second outage popup: {self.desktop.popups()}, "
                         f"history {self.desktop.popups('history')}")
        self.assertTrue(wait_for(lambda: self.light_is(RED, GREEN), 5), "no red light again")
        self.assertEqual(self.desktop.log_lines()[-3:],
                         [OFFLINE_LINE, ONLINE_AGAIN_LINE, OFFLINE_LINE])

    def test_a_left_click_shows_the_hosts_menu_and_exit_from_it_ends_the_program(self):
        self.start()
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15), "no green light")
        x, y = self.light_position()
        plain = self.below_bar("plain")
        self.desktop.click(x, y)
        menu = wait_for(lambda: changed_box(plain, self.below_bar("menu")), 5, 0.2)
        self.assertIsNotNone(menu, "a left click opened no menu")
        left, top, right, bottom = menu
        # waybar's menu, at the panel beside the light; no window of the program's own.
        self.assertLess(top, 40, menu)
        self.assertLessEqual(left, x + 10, menu)
        self.assertGreater(right, x - 300, menu)
        self.assertGreater(bottom - top, 60, menu)
        pid = self.desktop.program.pid
        self.assertEqual(self.desktop.windows(), [], "a window opened in sway")
        # A click elsewhere closes it.
        self.desktop.click(WIDTH // 2, 600)
        self.assertTrue(wait_for(lambda: changed_box(plain, self.below_bar("closed")) is None,
                                 5, 0.2), "the menu stayed open")
        self.assertIsNone(self.desktop.program.poll())
        # Opened again, its last item is Exit.
        time.sleep(1)
        self.desktop.click(x, y)
        menu = wait_for(lambda: changed_box(plain, self.below_bar("again")), 5, 0.2)
        self.assertIsNotNone(menu, "the second left click opened no menu")
        left, top, right, bottom = menu
        self.desktop.click((left + right) // 2, BAR + bottom - 10)
        self.assertEqual(self.desktop.program.wait(5), 0, pid)
        self.assertEqual(self.desktop.log_lines()[-1], DELIMITER)
        self.assertTrue(wait_for(lambda: not self.desktop.items(), 5))


if __name__ == "__main__":
    unittest.main()
