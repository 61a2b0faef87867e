"""The Windows zips as a user unpacks them: the stripped exe, its read-me and the install
note in one folder; the 64-bit exe run under Wine. TW_DIST names the folder with the
zips, TW_WIN_HELPER the Windows tests' helper that reads and closes message boxes."""

import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from wine_session import WineSession  # noqa: E402

DIST = os.environ.get("TW_DIST", os.path.join(TOP, "dist"))
HELPER = os.environ.get("TW_WIN_HELPER", "")
TITLE = "Talvek - Tarnwell watch"
USAGE_START = ("Использование: \\n\\ntarnwell-watch[.EXE] /Addr[ess] Address [/Timeout Timeout] "
               "[/Interval Interval] [/Tries Tries]")
VERSION = "1.5.0.38"
NAMES = ["tarnwell-watch/INSTALL.TXT", "tarnwell-watch/ReadMe.TXT",
         "tarnwell-watch/tarnwell-watch.exe"]


def windows_text(path):
    with open(path, encoding="utf-8") as f:
        return b"\xef\xbb\xbf" + f.read().replace("\n", "\r\n").encode("utf-8")


def zip_path(bits):
    return os.path.join(DIST, f"tarnwell-watch-{VERSION}-win{bits}.zip")


class WindowsZip(unittest.TestCase):
    def check_zip(self, bits, kind, objdump):
        path = zip_path(bits)
        with zipfile.ZipFile(path) as z, tempfile.TemporaryDirectory() as out:
            self.assertEqual(sorted(z.namelist()), NAMES)
            z.extractall(out)
            exe = os.path.join(out, "tarnwell-watch", "tarnwell-watch.exe")
            described = subprocess.run(["file", "-b", exe], capture_output=True, text=True,
                                       timeout=30, check=True).stdout
            self.assertTrue(described.startswith(kind), described)
            sections = subprocess.run([objdump, "-h", exe], capture_output=True, text=True,
                                      timeout=30, check=True).stdout
            self.assertNotRegex(sections, r"\.debug_", "debug sections left in")
            symbols = subprocess.run([objdump, "-t", exe], capture_output=True, text=True,
                                     timeout=30, check=True).stdout
            self.assertNotRegex(symbols, r"\(sec +[0-9]+\)", "symbols left in")
            with open(os.path.join(out, "tarnwell-watch", "ReadMe.TXT"), "rb") as f:
                self.assertEqual(f.read(), windows_text(os.path.join(TOP, "ReadMe.TXT")))
            with open(os.path.join(out, "tarnwell-watch", "INSTALL.TXT"), "rb") as f:
                note = f.read()
            self.assertEqual(note, windows_text(os.path.join(TOP, "resources", "windows",
                                                             "INSTALL.TXT")))
            text = note.decode("utf-8-sig")
            self.assertIn("shell:startup", text)
            self.assertRegex(text, r'tarnwell-watch\.exe" /Address \S+')

    def test_64_bit_zip_holds_the_stripped_exe_its_read_me_and_the_install_note(self):
        self.check_zip(64, "PE32+ executable (GUI) x86-64", "x86_64-w64-mingw32-objdump")

    def test_32_bit_zip_holds_the_stripped_exe_its_read_me_and_the_install_note(self):
        self.check_zip(32, "PE32 executable (GUI) Intel 80386", "i686-w64-mingw32-objdump")


class UnpackedUnderWine(unittest.TestCase):
    """The 64-bit exe as unpacked, started with /? in a fresh Wine prefix. (The 32-bit one
    is not run: without 32-bit Wine a 32-bit exe ends with status 0 and does nothing.)"""

    def test_question_mark_shows_the_usage_box_and_ends_with_status_0(self):
        self.assertTrue(os.path.isfile(HELPER), f"no box helper at {HELPER!r} (TW_WIN_HELPER)")
        with zipfile.ZipFile(zip_path(64)) as z, tempfile.TemporaryDirectory() as out:
            z.extractall(out)
            exe = os.path.join(out, "tarnwell-watch", "tarnwell-watch.exe")
            session = WineSession()
            try:
                program = session.start(["wine", exe, "/?"], 120)
                shown = session.run(["wine", HELPER, "box", TITLE, "30000", "1"], 60)
                status = program.wait(90)
            finally:
                session.close()
        lines = dict(line.partition(": ")[::2] for line in shown.stdout.splitlines())
        self.assertEqual(shown.returncode, 0, shown.stdout)
        text = lines.get("text", "")
        self.assertTrue(text.startswith(USAGE_START), text)
        self.assertIn("от 1 до 86400000. По умолчанию - 10000.", text)
        self.assertIn("от 1000 до 65535. По умолчанию - 30000.", text)
        self.assertEqual(lines.get("closed"), "yes", shown.stdout)
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
