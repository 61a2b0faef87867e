"""The program on KDE Plasma 5.27 (plasmashell and kwin_x11 on Xvfb), against a test host
that answers, goes silent, answers again and goes silent once more. Watched from outside:
the light's colour in screenshots of the panel, the popups in screenshots and in the
Notify calls seen by dbus-monitor, the menu, the log on disk."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
sys.path.insert(0, os.path.join(HERE, "..", "xfce"))
from desktop import TITLE, wait_for  # noqa: E402
from plasma_desktop import SCREEN, PlasmaDesktop  # noqa: E402
from real_desktop import (  # noqa: E402
    GREEN, NAME, RED, SHOWN, TOPOLOGY, RealDesktopTest, largest_patch, near)
from texts import DELIMITER, OFFLINE, ONLINE, popup_text  # noqa: E402
USUAL_MENU = ["Открыть файл журнала...", "Открыть каталог журналов...", "-", "Справка", "-",
              "Выход"]
PANEL_HEIGHT = 44
PANEL = f"{SCREEN[0]}x{PANEL_HEIGHT}+0+{SCREEN[1] - PANEL_HEIGHT}"
POPUPS = f"440x300+{SCREEN[0] - 440}+{SCREEN[1] - PANEL_HEIGHT - 300}"  # above the clock
# A popup's picture shows at 48 px (about 1000 pixels of its colour); the application's icon
# in the popup's header, there when the program is installed, at 16 px (256 at most).
PICTURE_PIXELS = 400


class PlasmaDesktopTest(RealDesktopTest):
    def make_desktop(self):
        return PlasmaDesktop()

    def count(self, crop, colour):
        return sum(n for n, c in self.desktop.colours(self.shot(crop)) if near(c, colour))

    def light_is(self, colour, other):
        return self.count(PANEL, colour) >= 12 and self.count(PANEL, other) < 12

    def picture_is(self, colour, other):
        """Whether the popup's picture has `colour`, and nothing of picture size `other`."""
        path = self.shot(POPUPS)
        return (largest_patch(path, colour) >= PICTURE_PIXELS and
                largest_patch(path, other) < PICTURE_PIXELS)

    def menu_labels(self):
        """The labels of the menu's shown items, as the panel reads them."""
        item = self.desktop.item_object()
        path = item.Get("org.kde.StatusNotifierItem", "Menu",
                        dbus_interface="org.freedesktop.DBus.Properties", timeout=5)
        menu = self.desktop.bus.get_object(item.bus_name, path)
        _, layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu",
                                   timeout=5)
        return ["-" if props.get("type") == "separator" else str(props.get("label", ""))
                for _, props, _ in layout[2] if bool(props.get("visible", True))]

    def popup_shown(self):
        """Whether the corner where popups show differs from the quiet one."""
        now = self.desktop.colours(self.shot(POPUPS))
        return sum(abs(a - b) for a, b in zip(sorted(n for n, _ in now),
                                              sorted(n for n, _ in self.quiet))) > 4000 or \
            len(now) > len(self.quiet) + 40

    def light_position(self):
        """The centre of the panel's green light, in screen coordinates."""
        path = self.shot(PANEL)
        text = subprocess.run(["/usr/bin/convert", path, "txt:-"], capture_output=True,
                              text=True, check=True, timeout=30).stdout
        points = []
        for line in text.splitlines()[1:]:
            where, _, rest = line.partition(": (")
            x, y = (int(v) for v in where.split(","))
            colour = tuple(int(float(v)) for v in rest.split(")")[0].split(",")[:3])
            if near(colour, GREEN):
                points.append((x, y))
        self.assertGreaterEqual(len(points), 12, "no green light in the panel")
        return (sum(x for x, _ in points) // len(points),
                SCREEN[1] - PANEL_HEIGHT + sum(y for _, y in points) // len(points))

    def test_status_light_popups_menu_and_exit_on_plasma(self):
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700")
        self.assertTrue(wait_for(self.desktop.items, 20), "the item never registered")
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 20),
                        "the light never turned green")
        self.keep_screen("plasma-online.png")
        with self.subTest("the item is titled by the program"):
            self.assertEqual(str(self.desktop.item_property("Title")), TITLE)
        # Plasma shows tooltips: the menu is the usual one, with no status in it.
        self.assertEqual(self.menu_labels(), USUAL_MENU)
        self.quiet = self.desktop.colours(self.shot(POPUPS))

        # First outage: red light, the popup with its texts.
        TOPOLOGY.host_silent()
        self.assertTrue(wait_for(lambda: self.light_is(RED, GREEN), 15),
                        "the light never turned red")
        self.assertTrue(wait_for(lambda: [c for c in self.desktop.notify_calls()
                                          if c[1] == OFFLINE], 10), self.desktop.notify_calls())
        self.assertEqual(self.desktop.notify_calls()[0][1:], (OFFLINE, popup_text(SHOWN)))
        self.assertTrue(wait_for(self.popup_shown, 5, 0.2), "no popup on screen")
        self.keep_screen("plasma-offline.png")
        with self.subTest("the popup's picture is red for offline"):
            self.assertTrue(self.picture_is(RED, GREEN))
        # The popup expires; the host answers, then goes silent a second time.
        self.assertTrue(wait_for(lambda: not self.popup_shown(), 30, 0.5),
                        "the first popup never expired")
        TOPOLOGY.host_silent(False)
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15))
        self.assertTrue(wait_for(self.popup_shown, 10, 0.2), "no online popup on screen")
        with self.subTest("the popup's picture is green for online"):
            self.assertTrue(self.picture_is(GREEN, RED))
        self.assertTrue(wait_for(lambda: not self.popup_shown(), 30, 0.5),
                        "the online popup never expired")
        TOPOLOGY.host_silent()
        self.assertTrue(wait_for(lambda: self.light_is(RED, GREEN), 15))
        self.assertTrue(wait_for(lambda: [c for c in self.desktop.notify_calls()
                                          if c[1] == OFFLINE][1:], 10),
                        self.desktop.notify_calls())
        with self.subTest("the second popup shows after the first expired"):
            self.assertTrue(wait_for(self.popup_shown, 5, 0.2), "the second popup is not shown")
        self.keep_screen("plasma-second-offline.png")
        self.assertEqual([c[1] for c in self.desktop.notify_calls()],
                         [OFFLINE, ONLINE, OFFLINE])
        wait_for(lambda: not self.popup_shown(), 30, 0.5)
        TOPOLOGY.host_silent(False)
        self.assertTrue(wait_for(lambda: self.light_is(GREEN, RED), 15))
        wait_for(lambda: not self.popup_shown(), 30, 0.5)

        # A left click on the light opens the menu at the panel; a click elsewhere closes it.
        x, y = self.light_position()
        above = f"360x360+{max(0, x - 360)}+{SCREEN[1] - PANEL_HEIGHT - 360}"
        closed = self.desktop.colours(self.shot(above))
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "1")
        opened = wait_for(lambda: self.desktop.colours(self.shot(above)) != closed, 5)
        self.keep_screen("plasma-menu.png")
        with self.subTest("a left click on the light opens the menu"):
            self.assertTrue(opened, "a left click on the light opened no menu")
        if opened:
            self.desktop.xdotool("mousemove", "300", "300", "click", "1")
            self.assertTrue(wait_for(lambda: self.desktop.colours(self.shot(above)) == closed,
                                     5), "a click elsewhere did not close the menu")

        self.desktop.menu_click("Выход")
        self.assertEqual(self.desktop.program.wait(10), 0)
        self.assertEqual(self.desktop.log_lines()[-1], DELIMITER)
        self.assertTrue(wait_for(lambda: not self.desktop.items(), 5))


if __name__ == "__main__":
    unittest.main()
