#!/usr/bin/env python3
"""Writes the status dialog's two animations: small uncompressed 8-bit AVI files, the format
the animation control plays without a codec. Run from this folder; the outputs are committed."""
import struct

WIDTH, HEIGHT, FRAMES, FPS = 48, 32, 8, 10

# Palette: 0 background (made transparent by the control), then the few colours drawn.
PALETTE = [(255, 255, 255), (0, 0, 0), (255, 255, 255), (200, 160, 40), (60, 90, 200),
           (150, 150, 150)]


def chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, fourcc, body):
    return kind + struct.pack("<I", len(body) + 4) + fourcc + body


def rect(pixels, x0, y0, w, h, colour, border=None):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                edge = x in (x0, x0 + w - 1) or y in (y0, y0 + h - 1)
                pixels[y][x] = border if (edge and border is not None) else colour


def delete_frame(i):
    """A sheet of paper dropping into a bin."""
    p = [[0] * WIDTH for _ in range(HEIGHT)]
    rect(p, 30, 14, 14, 16, 5, 1)                 # bin
    x = 4 + i * 3
    y = 2 + (i * i) // 3
    rect(p, x, y, 9, 11, 2, 1)                    # paper
    return p


def move_frame(i):
    """A disk carried from one folder to another."""
    p = [[0] * WIDTH for _ in range(HEIGHT)]
    rect(p, 1, 14, 14, 12, 3, 1)                  # source folder
    rect(p, 33, 14, 14, 12, 3, 1)                 # target folder
    x = 6 + i * 4
    rect(p, x, 4 + abs(4 - i), 8, 8, 4, 1)        # the disk
    return p


def dib_bytes(pixels):
    stride = (WIDTH + 3) & ~3
    rows = []
    for y in range(HEIGHT - 1, -1, -1):           # bottom-up
        row = bytes(pixels[y]) + b"\0" * (stride - WIDTH)
        rows.append(row)
    return b"".join(rows)


def write_avi(path, make_frame):
    frames = [dib_bytes(make_frame(i)) for i in range(FRAMES)]
    size = len(frames[0])
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // FPS, size * FPS, 0, 0x10, FRAMES, 0, 1,
                       size, WIDTH, HEIGHT, 0, 0, 0, 0)
    strh = b"vids" + b"DIB " + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, FPS, 0, FRAMES,
                                           size, 0xFFFFFFFF, 0, 0, 0, WIDTH, HEIGHT)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    palette += b"\0" * (256 * 4 - len(palette))
    bih = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, size, 0, 0, 256, 0)
    strl = riff_list(b"LIST", b"strl", chunk(b"strh", strh) + chunk(b"strf", bih + palette))
    hdrl = riff_list(b"LIST", b"hdrl", chunk(b"avih", avih) + strl)
    movi_body = b""
    index = b""
    for frame in frames:
        offset = 4 + len(movi_body)               # from the 'movi' fourcc
        movi_body += chunk(b"00db", frame)
        index += b"00db" + struct.pack("<III", 0x10, offset, len(frame))
    movi = riff_list(b"LIST", b"movi", movi_body)
    body = hdrl + movi + chunk(b"idx1", index)
    with open(path, "wb") as f:
        f.write(riff_list(b"RIFF", b"AVI ", body))


write_avi("delete.avi", delete_frame)
write_avi("move.avi", move_frame)
