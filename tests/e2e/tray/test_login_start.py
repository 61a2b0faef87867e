"""Start at login on a virtual desktop: the menu item's check mark follows the user's XDG
autostart entries; checking it writes an entry whose Exec runs the program with the
command line it runs with, unchecking removes it; an entry made by hand from the example
is recognised."""

import configparser
import os
import re
import sys
import time
import unittest

from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility  # noqa: E402
from desktop import BINARY, TITLE, TOP, Desktop, wait_for  # noqa: E402
from topology import HOST6_IP, from_environment  # noqa: E402

TOPOLOGY = from_environment()
NAME = TOPOLOGY.host_name
ITEM = "Запускать при входе в систему"
PROGRAM = os.path.realpath(BINARY)
EXAMPLE = os.path.join(TOP, "resources", "tarnwell-watch-autostart.desktop")


def exec_argv(path):
    """The Exec line of the entry at `path` as GLib's launcher splits it."""
    key_file = GLib.KeyFile()
    key_file.load_from_file(path, GLib.KeyFileFlags.NONE)
    line = key_file.get_string("Desktop Entry", "Exec")
    # As GLib's launcher does: field codes first (%% is a percent sign), then the quoting.
    ok, argv = GLib.shell_parse_argv(line.replace("%%", "%"))
    return argv


class LoginStartTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.autostart = os.path.join(self.desktop.config_home, "autostart")

    def tearDown(self):
        self.desktop.close()

    def entries(self):
        try:
            return sorted(os.listdir(self.autostart))
        except FileNotFoundError:
            return []

    def start(self, *args):
        self.desktop.start(*args)
        self.assertIsNotNone(self.desktop.item(), "the item never registered")

    def checked(self):
        props = self.desktop.menu_properties(ITEM)
        self.assertEqual(str(props.get("toggle-type")), "checkmark")
        return int(props.get("toggle-state", 0)) == 1

    def wait_checked(self, expected):
        self.assertIsNotNone(wait_for(lambda: self.checked() == expected or None, 5),
                             f"the check mark never became {expected}")

    def exit(self):
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(5), 0)

    def test_checking_writes_the_running_command_line_and_unchecking_removes_it(self):
        cases = [
            ("/Address", NAME, "/Interval", "1000", "/Timeout", "700"),
            ("/addr", "my host", "/NoOnline", "/NoOfflineLog"),
            ("/Address", HOST6_IP, "/Stats", "/Tries", "2"),
            ("/Address", "роутер.тест", "/History", "/Slow", "200"),
            ("/IP", "a%b$c`\"d\\e", "/NoOffline"),
        ]
        for args in cases:
            with self.subTest(args=args):
                self.start(*args)
                self.wait_checked(False)
                self.assertEqual(self.entries(), [])
                self.desktop.click(ITEM)
                self.wait_checked(True)
                entries = self.entries()
                self.assertEqual(len(entries), 1, entries)
                name = entries[0]
                self.assertRegex(name, r"^tarnwell-watch-[a-z0-9._-]+\.desktop$")
                path = os.path.join(self.autostart, name)
                self.assertEqual(exec_argv(path), [PROGRAM] + list(args))
                entry = configparser.ConfigParser(interpolation=None)
                entry.optionxform = str
                entry.read(path, encoding="utf-8")
                self.assertEqual(entry["Desktop Entry"]["Type"], "Application")
                self.desktop.click(ITEM)
                self.wait_checked(False)
                self.assertEqual(self.entries(), [])
                self.exit()

    def test_two_watched_hosts_keep_two_entries(self):
        self.start("/Address", NAME)
        self.desktop.click(ITEM)
        self.wait_checked(True)
        self.exit()
        self.start("/Address", HOST6_IP, "/Stats")
        self.wait_checked(False)
        self.desktop.click(ITEM)
        self.wait_checked(True)
        self.assertEqual(len(self.entries()), 2, self.entries())
        self.exit()
        # The first host's program finds its own entry again at start.
        self.start("/Address", NAME.upper())
        self.wait_checked(True)
        self.exit()

    def test_an_entry_made_by_hand_from_the_example_shows_checked_and_unchecking_removes_it(self):
        os.makedirs(self.autostart)
        with open(EXAMPLE, encoding="utf-8") as f:
            text = f.read()
        mine = os.path.join(self.autostart, "router.desktop")
        with open(mine, "w", encoding="utf-8") as f:
            f.write(text.replace("/Address 192.168.1.1", f"/Address {NAME} /Interval 5000"))
        other = os.path.join(self.autostart, "other.desktop")
        with open(other, "w", encoding="utf-8") as f:
            f.write(text)
        self.start("/Address", NAME, "/Interval", "1000")
        self.wait_checked(True)
        self.desktop.click(ITEM)
        self.wait_checked(False)
        self.assertEqual(self.entries(), ["other.desktop"])
        self.exit()

    def test_the_mark_follows_the_entry_removed_outside_the_program(self):
        self.start("/Address", NAME)
        self.desktop.click(ITEM)
        self.wait_checked(True)
        for name in self.entries():
            os.remove(os.path.join(self.autostart, name))
        # The click reads the list anew: it registers again.
        self.desktop.click(ITEM)
        self.wait_checked(True)
        self.assertEqual(len(self.entries()), 1)
        self.exit()

    def test_an_entry_that_cannot_be_written_says_why_and_stays_unchecked(self):
        # A file where the folder should be.
        with open(self.autostart, "w") as f:
            f.write("")
        self.start("/Address", NAME)
        self.desktop.click(ITEM)
        box = accessibility.wait_for_box(TITLE, 10)
        self.assertIsNotNone(box, [b[:2] for b in accessibility.boxes()])
        text = " ".join(box[1])
        self.assertIn("Не удаётся включить запуск при входе в систему.", text)
        self.assertIn("autostart", text)
        self.assertTrue(accessibility.press_ok(box[2]))
        self.wait_checked(False)
        self.exit()


if __name__ == "__main__":
    unittest.main()
