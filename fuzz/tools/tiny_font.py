#!/usr/bin/env python3
"""Writes a tiny TrueType font for the font fuzz target's seed corpus.

Four glyphs (.notdef, a square for 'A', a triangle for 'B', a bar for 'C'),
a format 4 character map, horizontal metrics and a format 0 kerning table:
every part of FreeType that the player's text rendering reaches, in a
file small enough for a fuzzer to mutate. Usage: tiny_font.py OUT.ttf
"""
import struct
import sys


def glyph(points):
    """One closed contour of on-curve points, coordinates as 16-bit deltas."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    data = struct.pack(">hhhhh", 1, min(xs), min(ys), max(xs), max(ys))
    data += struct.pack(">HH", len(points) - 1, 0)  # end point, no instructions
    data += bytes([0x01] * len(points))  # on curve, 16-bit x and y
    px = py = 0
    xd = yd = b""
    for x, y in points:
        xd += struct.pack(">h", x - px)
        yd += struct.pack(">h", y - py)
        px, py = x, y
    data += xd + yd
    return data + b"\0" * (len(data) % 2)


def cmap(mapping):
    """A format 4 subtable for (3, 1) with one segment per code point."""
    codes = sorted(mapping) + [0xFFFF]
    seg = len(codes)
    ends = b"".join(struct.pack(">H", c) for c in codes)
    starts = b"".join(struct.pack(">H", c) for c in codes)
    deltas = b"".join(struct.pack(">h", (mapping.get(c, 1) - c) if c != 0xFFFF else 1) for c in codes)
    offsets = b"\0\0" * seg
    body = ends + b"\0\0" + starts + deltas + offsets
    sub = struct.pack(">HHHHHHH", 4, 14 + len(body), 0, seg * 2, 2, 0, 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def font():
    glyphs = [
        glyph([(50, 0), (50, 700), (450, 700), (450, 0)]),
        glyph([(50, 0), (50, 700), (550, 700), (550, 0)]),
        glyph([(0, 0), (300, 750), (600, 0)]),
        glyph([(-100, -200), (-100, 800), (100, 800), (100, -200)]),
    ]
    advances = [(500, 50), (600, 50), (600, 0), (250, -100)]
    loca = [0]
    for g in glyphs:
        loca.append(loca[-1] + len(g))
    tables = {
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 3, 1000,
                             0, 0, -100, -200, 600, 800, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 100, 600, -100, -100, 600,
                             1, 0, 0, 0, 0, 0, 0, 0, len(glyphs)),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 4, 1, 0, 0, 2, 0, 0, 0, 0, 0,
                             0, 0, 0),
        b"cmap": cmap({0x41: 1, 0x42: 2, 0x43: 3}),
        b"hmtx": b"".join(struct.pack(">Hh", a, l) for a, l in advances),
        b"loca": b"".join(struct.pack(">H", o // 2) for o in loca),
        b"glyf": b"".join(glyphs),
        # Version 0, one horizontal subtable: A-B -200 units, B-A -300.
        b"kern": struct.pack(">HH", 0, 1) + struct.pack(">HHHHHHH", 0, 6 + 8 + 12, 1, 2, 12, 1, 0)
                 + struct.pack(">HHhHHh", 1, 2, -200, 2, 1, -300),
    }
    names = sorted(tables)
    offset = 12 + 16 * len(names)
    directory = struct.pack(">IHHHH", 0x00010000, len(names), 64, 2, len(names) * 16 - 64)
    data = b""
    for name in names:
        body = tables[name]
        checksum = sum(struct.unpack(">%dI" % ((len(body) + 3) // 4), body + b"\0" * (-len(body) % 4))) & 0xFFFFFFFF
        directory += struct.pack(">4sIII", name, checksum, offset + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    return directory + data


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(font())
