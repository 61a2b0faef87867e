"""The Windows zips as a user unpacks them: the stripped exe, its read-me and the install
note in one folder. TW_DIST names the folder with the zips."""

import os
import subprocess
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))

DIST = os.environ.get("TW_DIST", os.path.join(TOP, "dist"))
VERSION = "1.5.0.38"
NAMES = ["tarnwell-watch/INSTALL.TXT", "tarnwell-watch/ReadMe.TXT",
         "tarnwell-watch/tarnwell-watch.exe"]


def windows_text(path):
    with open(path, encoding="utf-8") as f:
        return b"\xef\xbb\xbf" + f.read().replace("\n", "\r\n").encode("utf-8")


class WindowsZip(unittest.TestCase):
    def check_zip(self, bits, kind, objdump):
        path = os.path.join(DIST, f"tarnwell-watch-{VERSION}-win{bits}.zip")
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


if __name__ == "__main__":
    unittest.main()
