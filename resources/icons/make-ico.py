#!/usr/bin/env python3
"""Writes the Windows icon files (.ico) of the program's icons: the same drawings as
make-icons.py, each icon file holding a 16x16 and a 32x32 image with an alpha channel.
Standard library only.

Usage: resources/icons/make-ico.py OUTPUT_DIR
Writes light-yellow.ico, light-red.ico, light-green.ico and tarnwell-watch.ico.
"""
import importlib.util
import os
import struct
import sys

SIZES = (16, 32)


def load_drawings():
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("make_icons", os.path.join(here, "make-icons.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    shaders = {name: module.light_shader(*colours) for name, colours in module.LIGHTS.items()}
    shaders["tarnwell-watch"] = module.app_shader
    return module.render, shaders


def dib(size, pixels):
    """One icon image: the header, the colour rows bottom-up (BGRA), then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def ico(images):
    """images: (size, dib bytes) pairs."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return out + entries + data


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    render, shaders = load_drawings()
    for name, shade in shaders.items():
        images = [(size, dib(size, render(size, shade))) for size in SIZES]
        path = os.path.join(out, f"{name}.ico")
        with open(path + ".tmp", "wb") as f:
            f.write(ico(images))
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
