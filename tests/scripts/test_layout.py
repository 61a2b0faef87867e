"""docs/layout.md has a row for every folder of the tree a newcomer looks in, and names no
folder that is gone."""

import re
import subprocess
import unittest
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]


def tracked_folders():
    files = subprocess.run(["git", "-C", str(TOP), "ls-files"], capture_output=True,
                           text=True, check=True).stdout.split()
    folders = set()
    for name in files:
        parts = name.split("/")[:-1]
        if not parts or parts[0].startswith("."):
            continue
        # The top level, the core's and the tests' folders, and the platform's layers.
        depth = 3 if parts[:2] == ["src", "platform"] else 2 if parts[0] in ("src", "tests") else 1
        folders.add("/".join(parts[:depth]))
    return folders - {"src", "tests"}


def layout_rows():
    text = (TOP / "docs" / "layout.md").read_text(encoding="utf-8")
    return set(re.findall(r"^\| `([^`]+)` \|", text, re.M))


class LayoutTest(unittest.TestCase):
    def test_every_folder_has_a_row(self):
        missing = sorted(tracked_folders() - layout_rows())
        self.assertEqual(missing, [], "folders docs/layout.md does not describe")

    def test_every_row_is_a_folder(self):
        gone = sorted(row for row in layout_rows() if not (TOP / row).is_dir())
        self.assertEqual(gone, [], "rows of docs/layout.md for folders that are not there")

    def test_the_core_folders_and_the_platform_layers_are_among_those_checked(self):
        self.assertLessEqual({"src/tray", "src/platform", "src/platform/qt", "tests/unit"},
                             tracked_folders())


if __name__ == "__main__":
    unittest.main()
