#!/usr/bin/env python3
"""Draws the program's 32 x 32 icon in the 16 standard colours and writes it as
quorvel.png (window icon, Linux desktop) and quorvel.ico (Windows executable).

The generated files are committed; run this again only to change the picture."""

import struct
import zlib
from pathlib import Path

SIZE = 32
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, GREEN, GREY, SILVER, LIME, YELLOW, WHITE = 0, 2, 8, 7, 10, 11, 15
CLEAR = None


def draw():
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]

    def fill(left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                pixels[y][x] = colour

    # A raised grey cabinet with a dark screen, on a small stand.
    fill(1, 3, 30, 25, SILVER)
    fill(1, 3, 30, 3, WHITE)
    fill(1, 3, 1, 25, WHITE)
    fill(1, 25, 30, 25, GREY)
    fill(30, 3, 30, 25, GREY)
    fill(4, 6, 27, 22, BLACK)
    fill(11, 26, 20, 27, GREY)
    fill(7, 28, 24, 29, SILVER)
    fill(7, 29, 24, 29, GREY)

    # Received lines: a priority mark and text of varying length.
    for row, length in enumerate([14, 9, 16, 6, 11]):
        y = 8 + row * 3
        fill(6, y, 7, y, YELLOW)
        fill(9, y, 9 + length, y, LIME if row == 4 else GREEN)

    # The newest line still arriving: a cursor block.
    fill(23, 19, 24, 21, LIME)
    return pixels


def png(pixels):
    raw = b"".join(
        b"\x00" + b"".join(
            bytes(PALETTE[c]) + b"\xff" if c is not None else b"\x00\x00\x00\x00" for c in row)
        for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(pixels):
    # One 4-bit image: the colour bitmap and the transparency mask, both bottom-up.
    colours = b"".join(
        bytes((((row[x] or 0) << 4) | (row[x + 1] or 0)) for x in range(0, SIZE, 2))
        for row in reversed(pixels))
    mask = b"".join(
        int("".join("1" if c is None else "0" for c in row), 2).to_bytes(SIZE // 8, "big")
        for row in reversed(pixels))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                       len(colours) + len(mask), 0, 0, 16, 0)
    image = info + palette + colours + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    here = Path(__file__).resolve().parent
    picture = draw()
    (here / "quorvel.png").write_bytes(png(picture))
    (here / "quorvel.ico").write_bytes(ico(picture))
