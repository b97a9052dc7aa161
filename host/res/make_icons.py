#!/usr/bin/env python3
"""Draws the program's icons and writes them as .ico files beside this script.

vornic.ico (resource 128) holds 32x32 and 16x16 images, vornic_small.ico (resource 137) the
16x16 image alone. The picture is a disc with a catalogue card in front of it; every pixel is
computed here with a little supersampling, so no image library is needed and the output is the
same on every run.
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

DISC = (0x3C, 0x6E, 0xB4)
DISC_LIGHT = (0x9C, 0xC4, 0xF0)
HUB = (0xF4, 0xF4, 0xF4)
CARD = (0xFF, 0xF4, 0xC8)
CARD_EDGE = (0x8A, 0x6A, 0x20)
LINE = (0x50, 0x50, 0x50)


def shade(x, y):
    """Colour and coverage of the point (x, y) in a unit square, later in z-order wins."""
    colour, alpha = None, 0.0
    dx, dy = x - 0.42, y - 0.42
    r = math.hypot(dx, dy)
    if r <= 0.40:
        # A light band sweeping over the disc reads as the shine of a recorded surface.
        t = 0.5 + 0.5 * math.cos(math.atan2(dy, dx) * 2 - 0.8)
        colour = tuple(int(a + (b - a) * t * 0.7) for a, b in zip(DISC, DISC_LIGHT))
        alpha = 1.0
        if r <= 0.12:
            colour = HUB
        if r <= 0.05:
            alpha = 0.0
    if 0.48 <= x <= 0.96 and 0.52 <= y <= 0.94:
        edge = x < 0.52 or x > 0.92 or y < 0.56 or y > 0.90
        colour, alpha = (CARD_EDGE if edge else CARD), 1.0
        for line_y in (0.64, 0.73, 0.82):
            if not edge and abs(y - line_y) < 0.025 and 0.57 <= x <= 0.87:
                colour = LINE
    return colour, alpha


def render(size):
    """Rows of (b, g, r, a) bytes, top row first."""
    samples = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    c, a = shade((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c is not None and a > 0:
                        for i in range(3):
                            acc[i] += c[i] * a
                        cover += a
            n = samples * samples
            if cover > 0:
                r, g, b = (int(round(v / cover)) for v in acc)
            else:
                r = g = b = 0
            row += bytes((b, g, r, int(round(255 * cover / n))))
        rows.append(bytes(row))
    return rows


def dib(size):
    """A 32-bit icon image: BITMAPINFOHEADER, XOR bitmap bottom-up, AND mask bottom-up."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[4 * x + 3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def write_ico(name, sizes):
    images = [dib(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    out += b"".join(images)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_ico("vornic.ico", [32, 16])
    write_ico("vornic_small.ico", [16])
