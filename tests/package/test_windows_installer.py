"""The Windows installer as a user runs it, in a fresh Wine prefix: /S installs the exe
and its read-me for the user, a Start-menu shortcut that starts the program asking for the
host, and an entry in Programs and Features; the uninstaller's /S removes all of it, and
the program's own start-at-login values with it. TW_DIST names the folder with the
installers, TW_WIN_HELPER the Windows tests' helper."""

import getpass
import os
import re
import sys
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from wine_session import WineSession  # noqa: E402

DIST = os.environ.get("TW_DIST", os.path.join(TOP, "dist"))
HELPER = os.environ.get("TW_WIN_HELPER", "")
TITLE = "Talvek - Tarnwell watch"
VERSION = "1.5.0.38"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnwellWatch"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"


def wait_for(predicate, timeout, step=0.3):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(step)


class SilentInstallUnderWine(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(HELPER), f"no helper at {HELPER!r} (TW_WIN_HELPER)")
        self.session = WineSession()
        self.addCleanup(self.session.close)
        user = os.path.join(self.session.prefix, "drive_c", "users", getpass.getuser())
        self.folder = os.path.join(user, "AppData", "Local", "Programs", "Tarnwell watch")
        self.shortcut = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows",
                                     "Start Menu", "Programs", "Tarnwell watch.lnk")
        self.windows_folder = r"C:\users\%s\AppData\Local\Programs\Tarnwell watch" % getpass.getuser()

    def wine(self, *argv, timeout=120):
        return self.session.run(["wine"] + list(argv), timeout)

    def key(self, key):
        """The key's string values, read through an export (which keeps every character)."""
        path = os.path.join(self.session.prefix, "drive_c", "tw-key.reg")
        if os.path.exists(path):
            os.remove(path)
        self.wine("reg", "export", key, r"C:\tw-key.reg", "/y", timeout=60)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            text = f.read().decode("utf-16")
        quoted = r'"((?:[^"\\]|\\.)*)"'
        unescape = lambda s: re.sub(r"\\(.)", r"\1", s)  # noqa: E731
        return {unescape(n): unescape(d)
                for n, d in re.findall(f"^{quoted}={quoted}\r?$", text, re.M)}

    def check_install(self, bits):
        setup = os.path.join(DIST, f"tarnwell-watch-{VERSION}-win{bits}-setup.exe")
        self.assertTrue(os.path.isfile(setup), setup)
        done = self.wine(setup, "/S", timeout=180)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["ReadMe.TXT", "tarnwell-watch.exe", "uninstall.exe"])
        with zipfile.ZipFile(os.path.join(DIST, f"tarnwell-watch-{VERSION}-win{bits}.zip")) as z:
            for name in ("tarnwell-watch.exe", "ReadMe.TXT"):
                with open(os.path.join(self.folder, name), "rb") as f:
                    self.assertEqual(f.read(), z.read("tarnwell-watch/" + name), name)
        with open(self.shortcut, "rb") as f:
            link = f.read()
        self.assertIn("/Ask".encode("utf-16-le"), link)
        self.assertIn("tarnwell-watch.exe".encode("utf-16-le"), link)
        entry = self.key(UNINSTALL_KEY)
        self.assertEqual(entry["DisplayName"], TITLE)
        self.assertEqual(entry["DisplayVersion"], VERSION)
        self.assertEqual(entry["QuietUninstallString"],
                         f'"{self.windows_folder}\\uninstall.exe" /S')
        return entry

    def uninstall(self, entry):
        done = self.wine(f"{self.windows_folder}\\uninstall.exe", "/S", timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout)
        # The uninstaller runs on from a copy of itself: wait for it to finish.
        self.assertTrue(wait_for(lambda: not os.path.exists(self.folder), 60),
                        os.listdir(self.folder) if os.path.exists(self.folder) else None)
        self.assertFalse(os.path.exists(self.shortcut))
        self.assertTrue(wait_for(lambda: self.key(UNINSTALL_KEY) is None, 30))

    def test_64_bit_installer_puts_the_exe_and_a_shortcut_that_asks_and_uninstalls_it_all(self):
        entry = self.check_install(64)
        # The shortcut starts the program with /Ask: its question is on screen.
        starter = self.session.start(["wine", "start", "/wait", self.windows_folder.replace(
            r"\AppData\Local\Programs\Tarnwell watch",
            r"\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Tarnwell watch.lnk")], 120)
        asked = self.session.run(["wine", HELPER, "ask", TITLE, "40000", "x", "0", "escape"], 90)
        self.assertEqual(asked.returncode, 0, asked.stdout)
        self.assertEqual(starter.wait(90), 0)
        exe = f"{self.windows_folder}\\tarnwell-watch.exe"
        self.wine("reg", "add", RUN_KEY, "/v", "Tarnwell watch: gateway", "/d",
                  f'"{exe}" /Address gateway', "/f", timeout=60)
        self.wine("reg", "add", RUN_KEY, "/v", "other", "/d", r'"C:\other.exe"', "/f",
                  timeout=60)
        self.uninstall(entry)
        run = self.key(RUN_KEY) or {}
        self.assertNotIn("Tarnwell watch: gateway", run)
        self.assertIn("other", run)

    def test_32_bit_installer_installs_and_uninstalls_silently(self):
        entry = self.check_install(32)
        self.uninstall(entry)


if __name__ == "__main__":
    unittest.main()
