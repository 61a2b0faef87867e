#!/usr/bin/env python3
"""Draws the program's icons: the four state lights and the application icon (a light in
front of the host it watches). Writes, for each, PNG pictures at every size a panel or a
HiDPI screen asks for, an SVG, and a Windows icon file (.ico) with its own set of frames.
Standard library only, so any machine can remake them; the output is committed.

Usage: resources/icons/make-icons.py [OUTPUT_DIR]   (default: this script's folder)
"""
import math
import os
import struct
import sys
import zlib

# name: (light colour, rim colour)
LIGHTS = {
    "light-yellow": ((0xF5, 0xC5, 0x18), (0x8A, 0x6A, 0x00)),
    "light-red": ((0xE0, 0x25, 0x25), (0x7A, 0x0E, 0x0E)),
    "light-green": ((0x2E, 0xB8, 0x3A), (0x10, 0x64, 0x18)),
    # Answering, but slow or lossy: an orange well apart from the yellow in hue and in
    # lightness, so the two differ even at 16 px and to a colour-blind eye.
    "light-amber": ((0xF0, 0x7D, 0x0A), (0x84, 0x3C, 0x00)),
}
APP = "tarnwell-watch"
APP_LIGHT = LIGHTS["light-green"]
HOST_CASE = (0xD5, 0xDC, 0xE4)
HOST_EDGE = (0x3C, 0x48, 0x56)
HOST_SCREEN_TOP = (0x2F, 0x5E, 0x94)
HOST_SCREEN = (0x1F, 0x3A, 0x5F)

# Pixel sizes of the PNG pictures (the tray picks one by the panel's size and scale;
# the application icon's go under hicolor) and of the Windows icon frames (the
# notification area at 100-400 % and Explorer's views).
LIGHT_PNG_SIZES = (16, 22, 24, 32, 48, 64)
APP_PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
LIGHT_ICO_SIZES = (16, 20, 24, 32, 40, 48, 64)
APP_ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
# Frames from this size on are stored PNG-compressed, as Windows Vista and later read them.
ICO_PNG_FROM = 256
SAMPLES = 4  # per axis, for smooth edges


def png(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def render(size, shade):
    """shade(x, y) in units of the icon's side (0..1) gives (r, g, b, a) or None."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    c = shade(x, y)
                    if c is not None:
                        a = c[3] / 255.0
                        for i in range(3):
                            acc[i] += c[i] * a
                        acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if acc[3] > 0:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((*rgb, round(alpha * 255)))
        rows.append(row)
    return rows


def light_shader(colour, rim, cx=0.5, cy=0.5, radius=0.47):
    k = radius / 0.47

    def shade(x, y):
        d = math.hypot(x - cx, y - cy) / k
        if d > 0.47:
            return None
        if d > 0.40:
            return (*rim, 255)
        # A soft highlight towards the upper left.
        h = max(0.0, 1.0 - math.hypot((x - cx) / k + 0.12, (y - cy) / k + 0.14) / 0.22)
        return (*[round(c + (255 - c) * 0.55 * h) for c in colour], 255)
    return shade


def in_rounded_rect(x, y, left, top, right, bottom, r):
    qx = max(left + r - x, x - (right - r), 0.0)
    qy = max(top + r - y, y - (bottom - r), 0.0)
    return x >= left and x <= right and y >= top and y <= bottom and math.hypot(qx, qy) <= r


# The application icon: a host (a monitor on its stand) and, in front of its lower right
# corner, the green light that watches it, set off by a clear gap.
APP_LIGHT_AT = (0.70, 0.70, 0.28)  # centre x, y, radius
APP_GAP = 0.055
HOST_BODY = (0.03, 0.08, 0.86, 0.64, 0.07)  # left, top, right, bottom, corner radius
HOST_EDGE_WIDTH = 0.045
HOST_BEZEL = 0.085
HOST_NECK = (0.36, 0.64, 0.52, 0.74)
HOST_FOOT = (0.20, 0.74, 0.68, 0.81, 0.02)


def app_shader():
    lx, ly, lr = APP_LIGHT_AT
    light = light_shader(*APP_LIGHT, cx=lx, cy=ly, radius=lr)
    left, top, right, bottom, r = HOST_BODY
    e, b = HOST_EDGE_WIDTH, HOST_BEZEL

    def shade(x, y):
        d = math.hypot(x - lx, y - ly)
        if d <= lr:
            return light(x, y)
        if d <= lr + APP_GAP:
            return None
        if in_rounded_rect(x, y, left, top, right, bottom, r):
            if not in_rounded_rect(x, y, left + e, top + e, right - e, bottom - e, r - e / 2):
                return (*HOST_EDGE, 255)
            if in_rounded_rect(x, y, left + b, top + b, right - b, bottom - b, 0.02):
                t = (y - top - b) / (bottom - top - 2 * b)
                return (*[round(u + (v - u) * t) for u, v in zip(HOST_SCREEN_TOP, HOST_SCREEN)],
                        255)
            return (*HOST_CASE, 255)
        nl, nt, nr, nb = HOST_NECK
        if nl <= x <= nr and nt <= y <= nb:
            return (*HOST_EDGE, 255)
        if in_rounded_rect(x, y, *HOST_FOOT):
            return (*HOST_EDGE, 255)
        return None
    return shade


def hexc(colour):
    return "#%02x%02x%02x" % colour


def light_svg_body(colour, rim, cx, cy, radius, ident):
    """The light's circles in a 32-unit box."""
    k = radius / 0.47
    return f"""  <radialGradient id="{ident}" cx="{(cx - 0.12 * k) * 32:.2f}" cy="{(cy - 0.14 * k) * 32:.2f}" r="{0.22 * k * 32:.2f}" gradientUnits="userSpaceOnUse">
    <stop offset="0" stop-color="#ffffff" stop-opacity="0.55"/>
    <stop offset="1" stop-color="#ffffff" stop-opacity="0"/>
  </radialGradient>
  <circle cx="{cx * 32:.2f}" cy="{cy * 32:.2f}" r="{0.47 * k * 32:.2f}" fill="{hexc(rim)}"/>
  <circle cx="{cx * 32:.2f}" cy="{cy * 32:.2f}" r="{0.40 * k * 32:.2f}" fill="{hexc(colour)}"/>
  <circle cx="{cx * 32:.2f}" cy="{cy * 32:.2f}" r="{0.40 * k * 32:.2f}" fill="url(#{ident})"/>
"""


def light_svg(colour, rim):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
            'viewBox="0 0 32 32">\n' + light_svg_body(colour, rim, 0.5, 0.5, 0.47, "shine")
            + "</svg>\n")


def app_svg():
    def n(v):
        return f"{v * 32:.2f}"

    lx, ly, lr = APP_LIGHT_AT
    left, top, right, bottom, r = HOST_BODY
    e, b = HOST_EDGE_WIDTH, HOST_BEZEL
    nl, nt, nr, nb = HOST_NECK
    fl, ft, fr, fb, fr_r = HOST_FOOT
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <mask id="gap">
    <rect width="32" height="32" fill="#ffffff"/>
    <circle cx="{n(lx)}" cy="{n(ly)}" r="{n(lr + APP_GAP)}" fill="#000000"/>
  </mask>
  <linearGradient id="screen" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="{hexc(HOST_SCREEN_TOP)}"/>
    <stop offset="1" stop-color="{hexc(HOST_SCREEN)}"/>
  </linearGradient>
  <g mask="url(#gap)">
    <rect x="{n(left)}" y="{n(top)}" width="{n(right - left)}" height="{n(bottom - top)}" rx="{n(r)}" fill="{hexc(HOST_EDGE)}"/>
    <rect x="{n(left + e)}" y="{n(top + e)}" width="{n(right - left - 2 * e)}" height="{n(bottom - top - 2 * e)}" rx="{n(r - e / 2)}" fill="{hexc(HOST_CASE)}"/>
    <rect x="{n(left + b)}" y="{n(top + b)}" width="{n(right - left - 2 * b)}" height="{n(bottom - top - 2 * b)}" rx="{n(0.02)}" fill="url(#screen)"/>
    <rect x="{n(nl)}" y="{n(nt)}" width="{n(nr - nl)}" height="{n(nb - nt)}" fill="{hexc(HOST_EDGE)}"/>
    <rect x="{n(fl)}" y="{n(ft)}" width="{n(fr - fl)}" height="{n(fb - ft)}" rx="{n(fr_r)}" fill="{hexc(HOST_EDGE)}"/>
  </g>
{light_svg_body(*APP_LIGHT, lx, ly, lr, "shine")}</svg>
"""


def dib(size, pixels):
    """One icon frame: the header, the colour rows bottom-up (BGRA), then the AND mask."""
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


def ico(frames):
    """frames: (size, frame bytes) pairs."""
    out = struct.pack("<HHH", 0, 1, len(frames))
    offset = 6 + 16 * len(frames)
    entries = b""
    data = b""
    for size, frame in frames:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(frame),
                               offset)
        offset += len(frame)
        data += frame
    return out + entries + data


def write(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    icons = {name: (light_shader(*colours), LIGHT_PNG_SIZES, LIGHT_ICO_SIZES,
                    light_svg(*colours)) for name, colours in LIGHTS.items()}
    icons[APP] = (app_shader(), APP_PNG_SIZES, APP_ICO_SIZES, app_svg())
    for name, (shade, png_sizes, ico_sizes, svg) in icons.items():
        pixels = {size: render(size, shade) for size in sorted(set(png_sizes + ico_sizes))}
        for size in png_sizes:
            write(os.path.join(out, f"{name}-{size}.png"), png(size, size, pixels[size]))
        frames = [(size, png(size, size, pixels[size]) if size >= ICO_PNG_FROM
                   else dib(size, pixels[size])) for size in ico_sizes]
        write(os.path.join(out, f"{name}.ico"), ico(frames))
        write(os.path.join(out, f"{name}.svg"), svg.encode("ascii"))


if __name__ == "__main__":
    main()
