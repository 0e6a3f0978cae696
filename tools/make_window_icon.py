#!/usr/bin/env python3
"""Draws the program's icon and picture for the Windows window
(src/ui_win32/quenbsl.ico): the instrument with its display and two keys and
the new firmware arriving as an arrow, the picture the Qt window draws, at
16, 32, 48 and 96 pixels (the picture at 200 %). Run it again after changing
the drawing:  python3 tools/make_window_icon.py"""
import struct
import sys

SIZES = (16, 32, 48, 96)
SAMPLES = 4  # per pixel and axis

CASE_EDGE = (0x1F, 0x3A, 0x5F)
CASE = (0x3B, 0x6E, 0xA8)
DISPLAY = (0xD8, 0xF0, 0xD0)
KEYS = (0xE8, 0xE8, 0xE8)
ARROW_EDGE = (0x2E, 0x6B, 0x1E)
ARROW = (0x5C, 0xB8, 0x3C)
ARROW_POINTS = [(36, 14), (44, 14), (44, 30), (47, 30), (40, 40), (33, 30), (36, 30)]


def in_rounded(x, y, left, top, width, height, radius):
    if not (left <= x <= left + width and top <= y <= top + height):
        return False
    cx = min(max(x, left + radius), left + width - radius)
    cy = min(max(y, top + radius), top + height - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_ellipse(x, y, left, top, width, height):
    rx, ry = width / 2, height / 2
    return ((x - left - rx) / rx) ** 2 + ((y - top - ry) / ry) ** 2 <= 1


def in_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def colour_at(x, y):
    """The colour at (x, y) in the 48-unit drawing, or None outside it."""
    if in_polygon(x, y, ARROW_POINTS):
        near_edge = not all(in_polygon(x + dx, y + dy, ARROW_POINTS)
                            for dx, dy in ((0.75, 0), (-0.75, 0), (0, 0.75), (0, -0.75)))
        return ARROW_EDGE if near_edge else ARROW
    if in_ellipse(x, y, 12, 28, 6, 6) or in_ellipse(x, y, 24, 28, 6, 6):
        return KEYS
    if 11 <= x <= 31 and 9 <= y <= 21:
        return CASE_EDGE if x < 12 or x > 30 or y < 10 or y > 20 else DISPLAY
    if in_rounded(x, y, 5, 3, 32, 42, 6):
        return CASE if in_rounded(x, y, 7, 5, 28, 38, 4) else CASE_EDGE
    return None


def image(size):
    """32-bit BGRA rows, bottom row first, and the AND mask."""
    rows = []
    for row in range(size - 1, -1, -1):
        line = b""
        for column in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    unit = 48 / size
                    colour = colour_at((column + (sx + 0.5) / SAMPLES) * unit,
                                       (row + (sy + 0.5) / SAMPLES) * unit)
                    if colour:
                        covered += 1
                        total = [t + c for t, c in zip(total, colour)]
            alpha = 255 * covered // (SAMPLES * SAMPLES)
            r, g, b = (t // covered if covered else 0 for t in total)
            line += bytes((b, g, r, alpha))
        rows.append(line)
    mask_row = ((size + 31) // 32) * 4
    return b"".join(rows), bytes(mask_row * size)


def icon_entry(size):
    pixels, mask = image(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main(path):
    entries = [icon_entry(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in zip(SIZES, entries):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(entries))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/ui_win32/quenbsl.ico")
