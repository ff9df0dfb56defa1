#!/usr/bin/env python3
"""Draws the program's icon for the Windows resources, as the Qt windows draw it
(src/shell/qt/app_icon.cpp): a dark red tile with a white ring. Writes an .ico with
16, 24, 32, 48 and 256 pixel images (the largest as PNG).

With --png SIZE, a PNG of that size instead, for the Linux desktop's icon theme.

Usage: scripts/draw-icon.py src/shell/win32/orvane.ico
       scripts/draw-icon.py --png 256 dist/linux/orvane-dlc-manager.png
The files are kept in the repository; run this again when the drawing changes."""
import struct
import sys
import zlib

RED = (0x8A, 0x1C, 0x14)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis, for smooth edges


def coverage(size, x, y):
    """(tile, ring) coverage of pixel x, y, each from 0 to 1."""
    s = float(size)
    r = 0.18 * s
    tile = ring = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            px = x + (i + 0.5) / SAMPLES
            py = y + (j + 0.5) / SAMPLES
            # The rounded tile: inside when within r of the inner rectangle.
            dx = max(r - px, 0.0, px - (s - r))
            dy = max(r - py, 0.0, py - (s - r))
            if dx * dx + dy * dy <= r * r:
                tile += 1
            d = ((px - s / 2) ** 2 + (py - s / 2) ** 2) ** 0.5
            if abs(d - 0.28 * s) <= 0.06 * s:
                ring += 1
    n = SAMPLES * SAMPLES
    return tile / n, ring / n


def pixels(size):
    """Rows from the top, each pixel (r, g, b, a)."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            tile, ring = coverage(size, x, y)
            ring = min(ring, tile)
            rgb = tuple(round(RED[k] * (1 - ring / tile) + WHITE[k] * (ring / tile)) if tile else 0
                        for k in range(3))
            row.append(rgb + (round(255 * tile),))
        rows.append(row)
    return rows


def dib(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(bytes((b, g, r, a)) for row in reversed(pixels(size)) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + body + bytes(mask_row * size)


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [(s, dib(s)) for s in (16, 24, 32, 48)] + [(256, png(256))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--png":
        with open(sys.argv[3], "wb") as f:
            f.write(png(int(sys.argv[2])))
    else:
        main(sys.argv[1])
