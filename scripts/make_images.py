#!/usr/bin/env python3
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Draws Quindle's built-in picture and its icon: three overlapping circles for
university (U), industry (I) and government (G).

Writes form/images/picture.bmp (112 x 155, 24 bits per pixel, uncompressed, no
palette), form/images/quindle.ico (32 x 32 in 2 colours, 32 x 32 and 16 x 16 in
16 colours) and, for the desktop's icon theme, form/images/icon-16.png up to
icon-256.png in full colour with transparency and form/images/icon.svg, the same
drawing at any size. Standard library only; run it from anywhere:

    python3 scripts/make_images.py
"""

import math
import pathlib
import struct
import zlib

OUT = pathlib.Path(__file__).resolve().parent.parent / "form" / "images"

WHITE = (255, 255, 255)
INK = (40, 44, 52)
# Muted hues, one per actor, and darker outlines of the same hues.
FILLS = {"U": (66, 110, 180), "I": (214, 128, 48), "G": (70, 150, 96)}
LINES = {"U": (40, 70, 125), "I": (150, 84, 24), "G": (40, 100, 60)}

# 5 x 7 glyphs for the three letters.
GLYPHS = {
    "U": ["X...X", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "I": [".XXX.", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
    "G": [".XXX.", "X...X", "X....", "X.XXX", "X...X", "X...X", ".XXX."],
}


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def render(width, height, circles, line_width, samples=4):
    """Circles as (name, cx, cy, r). Translucent fills multiplied over the
    background, outlines on top; each pixel averages samples x samples
    points, so edges are smooth."""
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            total = [0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    px = x + (sx + 0.5) / samples
                    py = y + (sy + 0.5) / samples
                    colour = WHITE
                    for name, cx, cy, r in circles:
                        if math.hypot(px - cx, py - cy) <= r:
                            tint = mix(WHITE, FILLS[name], 0.38)
                            colour = tuple(c * t / 255 for c, t in zip(colour, tint))
                    for name, cx, cy, r in circles:
                        if abs(math.hypot(px - cx, py - cy) - r) <= line_width / 2:
                            colour = LINES[name]
                    for i in range(3):
                        total[i] += colour[i]
            row.append(tuple(round(t / samples**2) for t in total))
        pixels.append(row)
    return pixels


def draw_letter(pixels, letter, left, top, scale):
    for gy, line in enumerate(GLYPHS[letter]):
        for gx, mark in enumerate(line):
            if mark == "X":
                for dy in range(scale):
                    for dx in range(scale):
                        pixels[top + gy * scale + dy][left + gx * scale + dx] = INK


def bmp_24(pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body),
                       4724, 4724, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0,
                         14 + len(info))
    return header + info + bytes(body)


# The sixteen colours of the standard 4-bit palette.
PALETTE_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
    (128, 0, 128), (0, 128, 128), (192, 192, 192), (128, 128, 128),
    (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
    (0, 255, 255), (255, 255, 255),
]
PALETTE_2 = [(0, 0, 0), (255, 255, 255)]


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))


def icon_image(pixels, opaque, palette, bits):
    """One icon entry: header with doubled height, palette, colour bits and
    the transparency mask, rows bottom-up and padded to 32 bits."""
    height, width = len(pixels), len(pixels[0])

    def packed(values, depth):
        stride = ((width * depth + 31) // 32) * 4
        out = bytearray()
        for row in reversed(values):
            acc, nbits, line = 0, 0, bytearray()
            for v in row:
                acc = (acc << depth) | v
                nbits += depth
                if nbits == 8:
                    line.append(acc)
                    acc, nbits = 0, 0
            out += line + bytes(stride - len(line))
        return out

    indices = [[nearest(palette, c) for c in row] for row in pixels]
    mask = [[0 if o else 1 for o in row] for row in opaque]
    colour_bits, mask_bits = packed(indices, bits), packed(mask, 1)
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0,
                       len(colour_bits) + len(mask_bits), 0, 0, len(palette), 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return info + table + colour_bits + mask_bits


def ico(entries):
    """entries: (width, height, palette, bits, data)."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    images = b""
    for width, height, palette, bits, data in entries:
        out += struct.pack("<BBBBHHII", width, height, len(palette), 0, 1, bits,
                           len(data), offset + len(images))
        images += data
    return out + images


def icon_circles(size):
    s = size / 32
    return [("U", 12 * s, 12.5 * s, 8.5 * s), ("I", 20 * s, 12.5 * s, 8.5 * s),
            ("G", 16 * s, 19.5 * s, 8.5 * s)]


def inside_any(circles, x, y, margin):
    return any(math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r + margin
               for _, cx, cy, r in circles)


# The icon's small images have no room for blended fills: outlines in solid
# colours of the 4-bit palette (navy, maroon, green) on white, or in black.
ICON_LINES = {"U": (0, 0, 128), "I": (128, 0, 0), "G": (0, 128, 0)}


def flat_icon(size, lines, palette, bits):
    circles = icon_circles(size)
    half_width = 1.0 if size == 32 else 0.6
    pixels, opaque = [], []
    for y in range(size):
        row, row_opaque = [], []
        for x in range(size):
            colour = WHITE
            for name, cx, cy, r in circles:
                if abs(math.hypot(x + 0.5 - cx, y + 0.5 - cy) - r) <= half_width:
                    colour = lines[name]
            row.append(colour)
            row_opaque.append(inside_any(circles, x, y, half_width))
        pixels.append(row)
        opaque.append(row_opaque)
    return icon_image(pixels, opaque, palette, bits)


def png_rgba(size):
    """The icon's motif in full colour: blended fills as in the picture,
    transparent outside the circles, edges smoothed by coverage."""
    circles = icon_circles(size)
    line_width = max(1.0, 2 * size / 32)
    opaque_colours = render(size, size, circles, line_width)
    samples = 4
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    px, py = x + (sx + 0.5) / samples, y + (sy + 0.5) / samples
                    if any(math.hypot(px - cx, py - cy) <= r + line_width / 2
                           for _, cx, cy, r in circles):
                        covered += 1
            row += bytes(opaque_colours[y][x]) + bytes((round(255 * covered / samples**2),))
        rows.append(row)
    raw = b"".join(b"\0" + bytes(row) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg_icon():
    """The full-colour icon as shapes on the 32-unit grid of icon_circles:
    the fills multiplied over each other as render() blends them, then the
    outlines on top in the same order."""
    circles = icon_circles(32)

    def hex_colour(colour):
        return "#" + "".join(f"{round(c):02x}" for c in colour)

    def number(value):
        return f"{value:g}"

    lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
             'viewBox="0 0 32 32">',
             '  <g style="isolation:isolate">']
    for name, cx, cy, r in circles:
        tint = hex_colour(mix(WHITE, FILLS[name], 0.38))
        lines.append(f'    <circle cx="{number(cx)}" cy="{number(cy)}" '
                     f'r="{number(r)}" fill="{tint}" '
                     'style="mix-blend-mode:multiply"/>')
    for name, cx, cy, r in circles:
        lines.append(f'    <circle cx="{number(cx)}" cy="{number(cy)}" '
                     f'r="{number(r)}" fill="none" '
                     f'stroke="{hex_colour(LINES[name])}" stroke-width="2"/>')
    lines += ['  </g>', '</svg>', '']
    return "\n".join(lines).encode()


def picture():
    width, height = 112, 155
    circles = [("U", 40, 66, 30), ("I", 72, 66, 30), ("G", 56, 94, 30)]
    pixels = render(width, height, circles, line_width=1.6)
    draw_letter(pixels, "U", 21, 50, 2)
    draw_letter(pixels, "I", 81, 50, 2)
    draw_letter(pixels, "G", 51, 104, 2)
    return pixels


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / "picture.bmp").write_bytes(bmp_24(picture()))
    (OUT / "quindle.ico").write_bytes(ico([
        (32, 32, PALETTE_2, 1, flat_icon(32, dict.fromkeys("UIG", (0, 0, 0)),
                                         PALETTE_2, 1)),
        (32, 32, PALETTE_16, 4, flat_icon(32, ICON_LINES, PALETTE_16, 4)),
        (16, 16, PALETTE_16, 4, flat_icon(16, ICON_LINES, PALETTE_16, 4)),
    ]))
    # 64 px and up are what software centres show.
    for size in (16, 32, 48, 64, 128, 256):
        (OUT / f"icon-{size}.png").write_bytes(png_rgba(size))
    (OUT / "icon.svg").write_bytes(svg_icon())


if __name__ == "__main__":
    main()
