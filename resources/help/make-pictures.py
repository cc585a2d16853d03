#!/usr/bin/env python3
"""Draws the pictures of the help file (standard library only).

wizard-steps.png: the wizard's four steps as a strip of tabs, the first one lit,
as the help's first topic shows them. Run from any folder; writes beside itself.
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 400, 28
TABS = 4
LIT = (0x2B, 0x5C, 0x9E)
DIM = (0xC9, 0xD6, 0xE6)
EDGE = (0xFF, 0xFF, 0xFF)


def pixel(x, y):
    tab_width = WIDTH // TABS
    if x % tab_width in (0, tab_width - 1) or y in (0, HEIGHT - 1):
        return EDGE
    return LIT if x < tab_width else DIM


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wizard-steps.png")
    with open(target, "wb") as out:
        out.write(png(WIDTH, HEIGHT, rows))


if __name__ == "__main__":
    main()
