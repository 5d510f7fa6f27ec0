#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the TestMorvaneDll program icon and writes it as PNG (for Qt) and ICO (for Windows).

The picture: a rounded blue tile with a white SLIMbus line across it, three devices hanging
from the bus and a green remote-control dot driving it from above. Standard library only;
run it again after changing the drawing and commit both files.
"""
import math
import struct
import zlib
from pathlib import Path

SIZE = 32
BLUE_TOP = (30, 80, 160)
BLUE_BOTTOM = (12, 40, 100)
WHITE = (245, 245, 245)
AMBER = (250, 190, 40)
GREEN = (60, 200, 90)


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pixel(x, y):
    """Colour of the 32x32 picture at the centre of pixel (x, y), with alpha."""
    px, py = x + 0.5, y + 0.5
    if not inside_rounded(px, py, SIZE, 6):
        return (0, 0, 0, 0)
    t = py / SIZE
    colour = tuple(int(a + (b - a) * t) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))
    # The remote controller and its link down to the bus.
    if (px - 16) ** 2 + (py - 7) ** 2 <= 3.6 ** 2:
        return GREEN + (255,)
    if 15 <= x <= 16 and 10 <= y <= 14:
        return GREEN + (255,)
    # The bus.
    if 15 <= y <= 16 and 4 <= x <= 27:
        return WHITE + (255,)
    # Three devices on drops from the bus.
    for dx in (7, 16, 25):
        if dx - 1 <= x <= dx and 17 <= y <= 20:
            return WHITE + (255,)
        if abs(px - (dx + 0.0)) <= 3.5 and 21 <= py <= 27:
            return AMBER + (255,)
    return colour + (255,)


def image(size):
    """Rows of RGBA tuples, box-filtered down from the 32x32 drawing."""
    scale = SIZE // size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            samples = [pixel(x * scale + i, y * scale + j) for i in range(scale) for j in range(scale)]
            alpha = sum(s[3] for s in samples)
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            rgb = tuple(sum(s[k] * s[3] for s in samples) // alpha for k in range(3))
            row.append(rgb + (alpha // len(samples),))
        rows.append(row)
    return rows


def png(rows):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    height, width = len(rows), len(rows[0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows):
    """A 32-bit icon image: header with doubled height, BGRA rows bottom-up, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = 0
        for x, p in enumerate(row):
            if p[3] == 0:
                bits |= 1 << (mask_row_bytes * 8 - 1 - x)
        mask += bits.to_bytes(mask_row_bytes, "big")
    return header + pixels + mask


def ico(images):
    entries, data = b"", b""
    offset = 6 + 16 * len(images)
    for rows in images:
        blob = dib(rows)
        size = len(rows)
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(blob), offset)
        data += blob
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + entries + data


def main():
    here = Path(__file__).resolve().parent
    (here / "TestMorvaneDll.png").write_bytes(png(image(32)))
    (here / "TestMorvaneDll.ico").write_bytes(ico([image(32), image(16)]))


if __name__ == "__main__":
    main()
