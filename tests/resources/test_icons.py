"""The program's icons as committed: every size a panel, a scaled screen or Windows asks
for, the Windows icon files read back by icotool, and the generator's output equal to
what is committed (so the pictures are never edited by hand out of step with it)."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import pngread  # noqa: E402

TOP = os.environ.get("TW_TOP") or os.path.abspath(os.path.join(os.path.dirname(__file__),
                                                               "..", ".."))
ICONS = os.path.join(TOP, "resources", "icons")
GENERATOR = os.path.join(ICONS, "make-icons.py")

LIGHTS = {"light-yellow": (0xF5, 0xC5, 0x18), "light-red": (0xE0, 0x25, 0x25),
          "light-green": (0x2E, 0xB8, 0x3A), "light-amber": (0xF0, 0x7D, 0x0A)}
APP = "tarnwell-watch"
LIGHT_PNG = [16, 22, 24, 32, 48, 64]
APP_PNG = [16, 22, 24, 32, 48, 64, 128, 256]
LIGHT_ICO = [16, 20, 24, 32, 40, 48, 64]
APP_ICO = [16, 20, 24, 32, 40, 48, 64, 128, 256]


def expected():
    """name: (PNG sizes, .ico frame sizes)"""
    result = {name: (LIGHT_PNG, LIGHT_ICO) for name in LIGHTS}
    result[APP] = (APP_PNG, APP_ICO)
    return result


def ico_frames(path):
    """(size, frame bytes) of each frame, parsed from the file's directory."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    assert (reserved, kind) == (0, 1), path
    frames = []
    for i in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        assert (w or 256) == (h or 256) and planes == 1 and bits == 32, path
        frames.append((w or 256, data[offset:offset + length]))
    return frames


def frame_pixels(frame):
    """A frame's pixels whether it is stored as PNG or as a bottom-up BGRA DIB."""
    if frame[:8] == b"\x89PNG\r\n\x1a\n":
        return pngread.decode(frame)[2]
    size, height2 = struct.unpack("<ii", frame[4:12])
    assert height2 == 2 * size
    colour = frame[40:40 + size * size * 4]
    rows = [[(colour[o + 2], colour[o + 1], colour[o], colour[o + 3])
             for o in range((size - 1 - y) * size * 4, (size - y) * size * 4, 4)]
            for y in range(size)]
    return rows


class IconTest(unittest.TestCase):
    def assertSamePixels(self, a, b, what):
        # Compared whole: a diff of two pictures would take minutes to print.
        self.assertTrue(a == b, f"{what}: the pictures differ")

    def test_every_picture_has_every_size_drawn_at_that_size(self):
        for name, (sizes, _) in expected().items():
            for size in sizes:
                path = os.path.join(ICONS, f"{name}-{size}.png")
                width, height, _ = pngread.read(path)
                self.assertEqual((width, height), (size, size), path)
            self.assertTrue(os.path.isfile(os.path.join(ICONS, f"{name}.svg")), name)

    def test_windows_icon_files_hold_every_frame_as_icotool_reads_them(self):
        for name, (_, sizes) in expected().items():
            path = os.path.join(ICONS, f"{name}.ico")
            listing = subprocess.run(["icotool", "-l", path], capture_output=True, text=True,
                                     timeout=30, check=True).stdout.split("\n")
            got = []
            for line in filter(None, listing):
                fields = dict(f.lstrip("-").split("=") for f in line.split() if "=" in f)
                self.assertEqual(fields["width"], fields["height"], line)
                self.assertEqual(fields["bit-depth"], "32", line)
                got.append(int(fields["width"]))
            self.assertEqual(got, sizes, name)

    def test_icotool_reads_back_the_same_pixels_as_the_png_pictures(self):
        for name, (png_sizes, ico_sizes) in expected().items():
            with tempfile.TemporaryDirectory() as out:
                subprocess.run(["icotool", "-x", "-o", out, os.path.join(ICONS, f"{name}.ico")],
                               timeout=30, check=True)
                for index, size in enumerate(ico_sizes, start=1):
                    extracted = os.path.join(out, f"{name}_{index}_{size}x{size}x32.png")
                    width, height, rows = pngread.read(extracted)
                    self.assertEqual((width, height), (size, size))
                    if size in png_sizes:
                        _, _, committed = pngread.read(os.path.join(ICONS, f"{name}-{size}.png"))
                        self.assertSamePixels(rows, committed, f"{name} {size}")
                    if name in LIGHTS:
                        # Below the highlight the light has its state colour.
                        r, g, b, a = rows[size * 10 // 16][size * 9 // 16]
                        for got, want in zip((r, g, b), LIGHTS[name]):
                            self.assertLess(abs(got - want), 40, f"{name} {size}")
                        self.assertEqual(a, 255)
                        self.assertEqual(rows[0][0][3], 0)

    def test_the_amber_light_stands_apart_from_the_yellow_and_the_red_at_every_size(self):
        def centre(name, size):
            _, _, rows = pngread.read(os.path.join(ICONS, f"{name}-{size}.png"))
            return rows[size * 10 // 16][size * 9 // 16][:3]

        def lightness(rgb):
            r, g, b = rgb
            return 0.2126 * r + 0.7152 * g + 0.0722 * b

        for size in LIGHT_PNG:
            amber = centre("light-amber", size)
            for other in ("light-yellow", "light-red"):
                near = centre(other, size)
                with self.subTest(size=size, other=other):
                    # Apart in green (the channel between the three) and in lightness, so
                    # an eye that mixes up red and green still tells them apart.
                    self.assertGreater(abs(amber[1] - near[1]), 60, (amber, near))
                    self.assertGreater(abs(lightness(amber) - lightness(near)), 40,
                                       (amber, near))

    def test_the_generator_writes_exactly_what_is_committed(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, GENERATOR, out], timeout=120, check=True)
            made = sorted(os.listdir(out))
            committed = sorted(f for f in os.listdir(ICONS) if f != "make-icons.py")
            self.assertEqual(made, committed)
            for name in made:
                new, old = os.path.join(out, name), os.path.join(ICONS, name)
                if name.endswith(".png"):
                    self.assertSamePixels(pngread.read(new), pngread.read(old), name)
                elif name.endswith(".ico"):
                    self.assertSamePixels([(s, frame_pixels(f)) for s, f in ico_frames(new)],
                                          [(s, frame_pixels(f)) for s, f in ico_frames(old)],
                                          name)
                else:
                    with open(new, "rb") as a, open(old, "rb") as b:
                        self.assertSamePixels(a.read(), b.read(), name)


if __name__ == "__main__":
    unittest.main()
