"""The program on GNOME Shell 43 with the indicator extension, against a test host that
answers, goes silent, answers again and goes silent once more. Watched from outside: the
light's colour in screenshots of the top bar, the popups in screenshots and in the Notify
calls, the menu as the extension reads it over the bus, the log on disk. The extension
shows no tooltips: the status must be readable in the menu."""

import os
import re
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
from desktop import TITLE, wait_for  # noqa: E402
from gnome_desktop import GnomeDesktop  # noqa: E402
from real_desktop import (  # noqa: E402
    GREEN, NAME, RED, SHOWN, TOPOLOGY, RealDesktopTest, near)
from texts import (DELIMITER, OFFLINE, OFFLINE_LINE, ONLINE, ONLINE_AGAIN_LINE,  # noqa: E402
                   back_online_text, err_status, loss_pattern, outage_masked, outage_seconds,
                   rtt_pattern)

TOP_BAR = "1280x32+0+0"
BANNER = "520x110+380+36"  # where the shell shows a notification, under the clock
HISTORY_LIGHTS = "60x340+300+50"  # the pictures of the message list's entries


def pixels(path):
    """{(x, y): (r, g, b)} of a picture."""
    text = subprocess.run(["/usr/bin/convert", path, "txt:-"], capture_output=True, text=True,
                          check=True, timeout=30).stdout
    found = {}
    for m in re.finditer(r"^(\d+),(\d+): \(\s*(\d+),\s*(\d+),\s*(\d+)", text, re.M):
        found[(int(m[1]), int(m[2]))] = (int(m[3]), int(m[4]), int(m[5]))
    return found


class GnomeShellTest(RealDesktopTest):
    def make_desktop(self):
        return GnomeDesktop()

    def coloured(self, crop, colour):
        """The points of the cropped screen near `colour`."""
        return [p for p, c in pixels(self.shot(crop)).items() if near(c, colour)]

    def light_is(self, colour, other):
        return (len(self.coloured(TOP_BAR, colour)) >= 12 and
                len(self.coloured(TOP_BAR, other)) < 12)

    def picture_is(self, colour, other):
        """Whether the popup's picture has `colour` and not `other`."""
        shown = pixels(self.shot(BANNER)).values()
        return (sum(1 for c in shown if near(c, colour)) >= 30 and
                sum(1 for c in shown if near(c, other)) < 30)

    def light_position(self, colour):
        points = self.coloured(TOP_BAR, colour)
        self.assertGreaterEqual(len(points), 12, "no light in the top bar")
        return (sum(x for x, _ in points) // len(points),
                sum(y for _, y in points) // len(points))

    def banner_differs(self, baseline, minimum=2000):
        now = pixels(self.shot(BANNER))
        return sum(1 for p, c in now.items() if not near(c, baseline.get(p, c), 24)) >= minimum

    def banner_gone(self, baseline):
        # The shell keeps a banner on screen while the user is idle: a user moving the
        # pointer (away from the banner) lets it expire.
        self.moves = getattr(self, "moves", 0) + 1
        self.desktop.xdotool("mousemove", str(600 + self.moves % 2 * 20), "500")
        return not self.banner_differs(baseline)

    def status_lines(self, count=2):
        """The first `count` shown items of the menu when all are disabled and a separator
        follows, else None."""
        items = self.desktop.menu_items()
        if (len(items) <= count or any(enabled for _, _, enabled in items[:count]) or
                items[count][1] != "-"):
            return None
        return tuple(label for _, label, _ in items[:count])

    def test_status_light_popups_menu_and_exit_on_gnome_shell(self):
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700")
        self.assertTrue(wait_for(self.desktop.items, 20), "the item never registered")
        if not wait_for(lambda: self.light_is(GREEN, RED), 20):
            self.keep_screen("gnome-no-light.png")
            self.fail(f"the light never turned green: items {self.desktop.items()}, "
                      f"{len(self.coloured(TOP_BAR, GREEN))} green and "
                      f"{len(self.coloured(TOP_BAR, RED))} red points in the top bar; "
                      f"menu {self.desktop.menu_items()[:2]}, log {self.desktop.log_lines()}")
        with self.subTest("the item is titled by the program"):
            title = self.desktop.item_object().Get("org.kde.StatusNotifierItem", "Title",
                                                   dbus_interface="org.freedesktop.DBus"
                                                   ".Properties", timeout=5)
            self.assertEqual(str(title), TITLE)
        # No tooltip here: the tooltip's two lines lead the menu, disabled, kept current.
        lines = wait_for(lambda: self.status_lines(), 10)
        self.assertTrue(lines, self.desktop.menu_items())
        self.assertEqual(lines[0], SHOWN)
        self.assertRegex(lines[1], f"^{rtt_pattern()}$")
        labels = [label for _, label, _ in self.desktop.menu_items()[3:]]
        self.assertEqual(labels, ["Открыть файл журнала...", "Открыть каталог журналов...", "-",
                                  "Справка", "-", "Выход"])
        self.keep_screen("gnome-online.png")
        # Whatever the shell itself announced at start has expired after a few seconds
        # of a user moving the pointer.
        deadline = time.monotonic() + 7
        while time.monotonic() < deadline:
            self.banner_gone({})
            time.sleep(0.5)
        quiet_banner = pixels(self.shot(BANNER))

        # First outage: the light turns red, the popup shows, the menu says why.
        TOPOLOGY.host_silent()
        self.assertTrue(wait_for(lambda: self.light_is(RED, GREEN), 15),
                        "the light never turned red")
        self.assertTrue(wait_for(lambda: [c for c in self.desktop.notify_calls()
                                          if c[1] == OFFLINE], 10), self.desktop.notify_calls())
        self.assertTrue(wait_for(lambda: self.banner_differs(quiet_banner), 5),
                        "no popup on screen")
        self.keep_screen("gnome-offline.png")
        self.assertEqual(wait_for(lambda: self.status_lines(), 5),
                         (SHOWN, err_status(11010)))
        # Its popup expires; the host answers again, then goes silent a second time.
        self.assertTrue(wait_for(lambda: self.banner_gone(quiet_banner), 20, 0.5),
                        "the first popup never expired")
        TOPOLOGY.host_silent(False)
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15))
        self.assertTrue(wait_for(lambda: [c for c in self.desktop.notify_calls()
                                          if c[1] == ONLINE], 10), self.desktop.notify_calls())
        online_seen = time.monotonic()
        self.assertTrue(wait_for(lambda: self.banner_gone(quiet_banner), 20, 0.5),
                        "the online popup never expired")
        # Past the time the popup was asked to show (10 s): the shell never said it closed
        # it, so the next change still replaces it, in the banner and in the shell's list.
        time.sleep(max(0.0, online_seen + 11 - time.monotonic()))
        TOPOLOGY.host_silent()
        self.assertTrue(wait_for(lambda: self.light_is(RED, GREEN), 15))
        self.assertTrue(wait_for(lambda: [c for c in self.desktop.notify_calls()
                                          if c[1] == OFFLINE][1:], 10),
                        self.desktop.notify_calls())
        with self.subTest("the second popup shows after the first expired"):
            self.assertTrue(wait_for(lambda: self.banner_differs(quiet_banner), 5),
                            "the second popup is not on screen")
        self.keep_screen("gnome-second-offline.png")
        with self.subTest("the popup's picture is red for offline"):
            self.assertTrue(self.picture_is(RED, GREEN))
        TOPOLOGY.host_silent(False)
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15))
        with self.subTest("the popup's picture is green for online"):
            self.assertTrue(wait_for(lambda: self.picture_is(GREEN, RED), 10))
        calls = self.desktop.notify_calls()
        self.assertEqual([c[1] for c in calls], [OFFLINE, ONLINE, OFFLINE, ONLINE])
        self.assertEqual([c[0] == 0 for c in calls], [True, False, False, False], calls)
        self.assertEqual(outage_masked(calls[-1][2]), back_online_text(SHOWN))
        wait_for(lambda: self.banner_gone(quiet_banner), 20, 0.5)

        # A left click on the light opens the menu under the top bar; a click elsewhere
        # closes it.
        x, y = self.light_position(GREEN)
        below = f"300x260+{max(0, x - 280)}+34"
        closed = pixels(self.shot(below))
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "1")
        opened = wait_for(lambda: self._differs(below, closed), 5)
        self.keep_screen("gnome-menu.png")
        with self.subTest("a left click on the light opens the menu"):
            self.assertTrue(opened, "a left click on the light opened no menu")
        if opened:
            self.desktop.xdotool("mousemove", "640", "500", "click", "1")
            self.assertTrue(wait_for(lambda: not self._differs(below, closed), 5),
                            "a click elsewhere did not close the menu")

        # The clock opens the shell's message list, which keeps the popup that left the
        # screen: the latest change, which tells of the outage it replaced.
        self.desktop.xdotool("mousemove", "640", "15", "click", "1")
        entries = wait_for(lambda: self.history_entries(), 5)
        self.keep_screen("gnome-history.png")
        with self.subTest("the latest change is in the shell's list"):
            self.assertEqual(entries or self.history_entries(), 1)
        self.desktop.xdotool("key", "Escape")

        self.desktop.menu_click("Выход")
        self.assertEqual(self.desktop.program.wait(10), 0)
        self.assertEqual(self.desktop.log_lines()[-1], DELIMITER)
        self.assertTrue(wait_for(lambda: not self.desktop.items(), 5))

    def test_an_idle_users_banner_always_shows_the_latest_change(self):
        # Nobody moves the pointer: the shell keeps the banner up and never says it closed
        # it, so each change must replace what it shows.
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700", "/Stats")
        self.assertTrue(wait_for(self.desktop.items, 20), "the item never registered")
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 20), "no green light")
        # The tooltip's /Stats line leads the menu too.
        lines = wait_for(lambda: self.status_lines(3), 10)
        self.assertTrue(lines, self.desktop.menu_items())
        self.assertRegex(lines[2], loss_pattern())
        # Whatever the shell itself announced at start goes first, then the user leaves.
        deadline = time.monotonic() + 7
        while time.monotonic() < deadline:
            self.banner_gone({})
            time.sleep(0.5)
        quiet_banner = pixels(self.shot(BANNER))
        rounds = []
        for outage in range(2):
            if outage:
                time.sleep(12)  # past the time a popup was asked to show
            TOPOLOGY.host_silent()
            self.assertTrue(wait_for(lambda: self.light_is(RED, GREEN), 15), "no red light")
            red_seen = time.monotonic()
            with self.subTest("the banner turns red with the light", outage=outage):
                self.assertTrue(wait_for(lambda: self.banner_differs(quiet_banner) and
                                         self.picture_is(RED, GREEN), 2, 0.2),
                                "the banner does not show the outage")
            self.keep_screen(f"gnome-idle-offline-{outage}.png")
            time.sleep(max(0.0, red_seen + 7 - time.monotonic()))  # a 7-s outage
            TOPOLOGY.host_silent(False)
            self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15), "no green light")
            with self.subTest("the banner turns green with the light", outage=outage):
                self.assertTrue(wait_for(lambda: self.picture_is(GREEN, RED), 2, 0.2),
                                "the banner still shows the outage")
            self.keep_screen(f"gnome-idle-online-{outage}.png")
            rounds.append(time.monotonic())
        calls = self.desktop.notify_calls()
        self.assertEqual([c[1] for c in calls], [OFFLINE, ONLINE, OFFLINE, ONLINE], calls)
        # One popup replaced throughout: only the first call asks for a new one.
        self.assertEqual([c[0] == 0 for c in calls], [True, False, False, False], calls)
        self.assertEqual(len({c[0] for c in calls[1:]}), 1, calls)
        # Each back-online popup tells of the outage it took the place of.
        for call in (calls[1], calls[3]):
            self.assertEqual(outage_masked(call[2]), back_online_text(SHOWN), call)
            self.assertTrue(6 <= outage_seconds(call[2]) <= 10, call)
        self.assertEqual(self.desktop.log_lines()[-4:],
                         [OFFLINE_LINE, ONLINE_AGAIN_LINE, OFFLINE_LINE, ONLINE_AGAIN_LINE])
        self.desktop.menu_click("Выход")
        self.assertEqual(self.desktop.program.wait(10), 0)

    def history_entries(self):
        """The entries of the shell's message list, counted by the lights at their left."""
        rows = sorted({y for (_, y), c in pixels(self.shot(HISTORY_LIGHTS)).items()
                       if near(c, GREEN) or near(c, RED)})
        return sum(1 for i, y in enumerate(rows) if i == 0 or y - rows[i - 1] > 15)

    def _differs(self, crop, baseline, minimum=1500):
        now = pixels(self.shot(crop))
        return sum(1 for p, c in now.items() if not near(c, baseline.get(p, c), 24)) >= minimum


if __name__ == "__main__":
    unittest.main()
