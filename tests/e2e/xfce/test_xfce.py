"""The program on a real desktop: xfce4-panel with its notification area and
xfce4-notifyd, against a test host that answers, then goes silent. Watched from outside:
the light's colour in screenshots of the panel, the popup's texts through the
accessibility bus, the Notify calls through dbus-monitor, the log on disk."""

import os
import signal
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
import pyatspi  # noqa: E402

import accessibility  # noqa: E402
from desktop import wait_for  # noqa: E402
from real_desktop import (  # noqa: E402
    GREEN, NAME, RED, SHOWN, TOPOLOGY, RealDesktopTest, near)
from texts import (DELIMITER, OFFLINE, ONLINE, back_online_text, outage_masked,  # noqa: E402
                   popup_text)
from xfce_desktop import XfceDesktop  # noqa: E402

PANEL = "1024x27+0+0"  # the default panel along the top


def popups():
    """The texts of every notification popup on screen, one list per popup."""
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    accessibility._refresh(desktop)
    for app in desktop:
        if app is None or app.name != "xfce4-notifyd":
            continue
        for window in app:
            try:
                if not window.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                texts = [n.name for n in accessibility._walk(window)
                         if n.getRole() == pyatspi.ROLE_LABEL and n.name]
            except Exception:  # a popup that went away meanwhile
                continue
            if texts:
                found.append(texts)
    return found


class XfceDesktopTest(RealDesktopTest):
    def make_desktop(self):
        return XfceDesktop()

    def start(self):
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700")
        self.assertTrue(wait_for(self.desktop.items, 15), "the item never registered")

    def panel_colours(self):
        self.shots += 1
        shot = os.path.join(self.desktop.scratch, f"panel-{self.shots}.png")
        self.desktop.screenshot(shot, PANEL)
        return [colour for count, colour in self.desktop.colours(shot) if count >= 12]

    def light_is(self, colour, other):
        colours = self.panel_colours()
        return (any(near(c, colour) for c in colours) and
                not any(near(c, other) for c in colours))

    def test_the_light_keeps_its_colour_while_the_popup_shows_the_texts(self):
        self.start()
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15), self.panel_colours())
        silent_at = time.monotonic()
        TOPOLOGY.host_silent()
        shown = wait_for(lambda: [p for p in popups() if OFFLINE in p], 15, 0.1)
        took = time.monotonic() - silent_at
        self.assertTrue(shown, popups())
        self.assertEqual(shown[0], [OFFLINE, popup_text(SHOWN)])
        print(f"host silent to popup on screen: {took * 1000:.0f} ms", file=sys.stderr)
        # While the popup shows: the light is red, and the item is not asking for attention.
        self.assertTrue(wait_for(lambda: self.light_is(RED, GREEN), 3), self.panel_colours())
        self.assertEqual(self.desktop.item_property("Status"), "Active")
        self.keep_screen("xfce-offline.png")
        self.assertTrue([p for p in popups() if OFFLINE in p], "the popup went before its time")

        TOPOLOGY.host_silent(False)
        back = wait_for(lambda: [p for p in popups() if ONLINE in p], 15, 0.1)
        self.assertTrue(back, popups())
        self.assertEqual([outage_masked(text) for text in back[0]],
                         [ONLINE, back_online_text(SHOWN)])
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 3), self.panel_colours())
        self.assertEqual(len(popups()), 1)  # replaced, not stacked
        self.keep_screen("xfce-online.png")
        self.assertEqual(self.desktop.log_lines()[-2:], [OFFLINE + ".", ONLINE + "."])

    def test_a_quick_flap_leaves_one_popup_the_latest(self):
        self.start()
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15))
        for change in range(3):
            TOPOLOGY.host_silent(change % 2 == 0)
            self.assertTrue(wait_for(lambda: len(self.desktop.notify_calls()) == change + 1,
                                     10), self.desktop.notify_calls())
        calls = self.desktop.notify_calls()
        self.assertEqual([c[1] for c in calls], [OFFLINE, ONLINE, OFFLINE])
        first = calls[1][0]
        self.assertNotEqual(first, 0)
        self.assertEqual([c[0] for c in calls], [0, first, first])
        self.assertTrue(wait_for(lambda: popups() == [[OFFLINE, popup_text(SHOWN)]], 5),
                        popups())
        self.keep_screen("xfce-flap.png")

    def test_exit_from_the_menu_and_sigterm_both_end_with_the_delimiter(self):
        for ending in ("menu", "SIGTERM"):
            with self.subTest(ending):
                self.start()
                self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15))
                if ending == "menu":
                    self.desktop.menu_click("Выход")
                else:
                    self.desktop.program.send_signal(signal.SIGTERM)
                self.assertEqual(self.desktop.program.wait(5), 0)
                self.assertEqual(self.desktop.log_lines()[-1], DELIMITER)
                self.assertTrue(wait_for(lambda: not self.desktop.items(), 5))
        self.assertEqual(self.desktop.log_lines().count(DELIMITER), 2)


if __name__ == "__main__":
    unittest.main()
