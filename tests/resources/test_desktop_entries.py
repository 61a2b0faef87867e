"""The desktop entries: valid for desktop-file-validate without a single remark, named and
described in Russian too, and never a dead end: the menu entry asks for the address, and
the autostart example (shown in the README) carries one to fill in."""

import configparser
import os
import re
import shlex
import subprocess
import unittest

TOP = os.environ.get("TW_TOP") or os.path.abspath(os.path.join(os.path.dirname(__file__),
                                                               "..", ".."))
MENU = os.path.join(TOP, "resources", "tarnwell-watch.desktop")
AUTOSTART = os.path.join(TOP, "resources", "tarnwell-watch-autostart.desktop")


def entry(path):
    parser = configparser.RawConfigParser(delimiters=("=",), comment_prefixes=("#",),
                                          interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


class DesktopEntryTest(unittest.TestCase):
    def test_both_entries_pass_the_validator_without_a_remark(self):
        for path in (MENU, AUTOSTART):
            run = subprocess.run(["desktop-file-validate", path], capture_output=True,
                                 text=True, timeout=30)
            self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""), path)

    def test_both_entries_have_russian_names_and_comments(self):
        for path in (MENU, AUTOSTART):
            e = entry(path)
            for key in ("Name[ru]", "Comment[ru]"):
                self.assertRegex(e.get(key, ""), "[а-яА-ЯёЁ]", f"{path}: {key}")
            self.assertEqual(e["Icon"], "tarnwell-watch")

    def test_the_menu_entry_asks_for_the_address(self):
        e = entry(MENU)
        self.assertEqual(shlex.split(e["Exec"]), ["tarnwell-watch", "/Ask"])
        self.assertEqual(e["Terminal"], "false")

    def test_the_autostart_example_watches_one_address_the_user_fills_in(self):
        e = entry(AUTOSTART)
        argv = shlex.split(e["Exec"])
        self.assertEqual(argv[:2], ["tarnwell-watch", "/Address"])
        self.assertEqual(len(argv), 3)
        with open(AUTOSTART, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("~/.config/autostart/", text)

    def test_the_readme_shows_the_autostart_example(self):
        with open(os.path.join(TOP, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        self.assertIn("tarnwell-watch-autostart.desktop", readme)
        self.assertIn("~/.config/autostart/", readme)
        self.assertTrue(re.search(r"Exec=tarnwell-watch /Address \S+", readme), readme)


if __name__ == "__main__":
    unittest.main()
