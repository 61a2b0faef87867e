#!/usr/bin/env python3
"""Draws the program's icons: the three state lights and the application icon, each as
16x16 and 32x32 PNG and as SVG. Standard library only, so any machine can remake them.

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
}
APP_BACK = (0x1F, 0x3A, 0x5F)
APP_WAVE = (0xFF, 0xFF, 0xFF)
APP_DOT = (0x2E, 0xB8, 0x3A)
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


def light_shader(colour, rim):
    def shade(x, y):
        d = math.hypot(x - 0.5, y - 0.5)
        if d > 0.47:
            return None
        if d > 0.40:
            return (*rim, 255)
        # A soft highlight towards the upper left.
        h = max(0.0, 1.0 - math.hypot(x - 0.38, y - 0.36) / 0.22)
        return (*[round(c + (255 - c) * 0.55 * h) for c in colour], 255)
    return shade


def app_shader(x, y):
    # Rounded square, a dot at the lower left and two waves going out from it.
    r = 0.16
    qx = max(abs(x - 0.5) - (0.5 - r - 0.02), 0.0)
    qy = max(abs(y - 0.5) - (0.5 - r - 0.02), 0.0)
    if math.hypot(qx, qy) > r:
        return None
    cx, cy = 0.28, 0.72
    d = math.hypot(x - cx, y - cy)
    if d < 0.11:
        return (*APP_DOT, 255)
    if x >= cx - 0.02 and y <= cy + 0.02:
        for radius in (0.30, 0.50):
            if abs(d - radius) < 0.055:
                return (*APP_WAVE, 255)
    return (*APP_BACK, 255)


def light_svg(colour, rim):
    hexc = "#%02x%02x%02x" % colour
    hexr = "#%02x%02x%02x" % rim
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <radialGradient id="shine" cx="0.38" cy="0.36" r="0.5">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.55"/>
      <stop offset="1" stop-color="#ffffff" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <circle cx="16" cy="16" r="14.3" fill="{hexr}"/>
  <circle cx="16" cy="16" r="12.8" fill="{hexc}"/>
  <circle cx="16" cy="16" r="12.8" fill="url(#shine)"/>
</svg>
"""


def app_svg():
    back = "#%02x%02x%02x" % APP_BACK
    wave = "#%02x%02x%02x" % APP_WAVE
    dot = "#%02x%02x%02x" % APP_DOT
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <rect x="0.64" y="0.64" width="30.72" height="30.72" rx="5.12" fill="{back}"/>
  <path d="M 8.96 13.44 A 9.6 9.6 0 0 1 18.56 23.04" fill="none" stroke="{wave}" stroke-width="3.5"/>
  <path d="M 8.96 7.04 A 16 16 0 0 1 24.96 23.04" fill="none" stroke="{wave}" stroke-width="3.5"/>
  <circle cx="8.96" cy="23.04" r="3.52" fill="{dot}"/>
</svg>
"""


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    icons = {name: light_shader(*colours) for name, colours in LIGHTS.items()}
    icons["tarnwell-watch"] = app_shader
    for name, shade in icons.items():
        for size in (16, 32):
            with open(os.path.join(out, f"{name}-{size}.png"), "wb") as f:
                f.write(png(size, size, render(size, shade)))
    for name, colours in LIGHTS.items():
        with open(os.path.join(out, f"{name}.svg"), "w", encoding="ascii") as f:
            f.write(light_svg(*colours))
    with open(os.path.join(out, "tarnwell-watch.svg"), "w", encoding="ascii") as f:
        f.write(app_svg())


if __name__ == "__main__":
    main()
