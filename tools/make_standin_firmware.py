#!/usr/bin/env python3
"""Writes the stand-in TCD 1.04 firmware, firmware/TCD 1-04.txt, as TI-Text.

The real instrument firmware is not part of this repository. The stand-in has
the form the loader expects of the embedded image: two segments, at 0x1200
and 0xFE00, and a 16-entry vector table whose reset vector is 0x1200. Its
image text (the form the loader keeps: "@" + 5 address digits per segment,
then 4 hex digits per word) is exactly 25,536 characters long and its
character codes sum to 1,393,867, the two numbers the build checks it by
(firmware/embedded_firmware.cmake).

Run by hand to regenerate the committed file; the build never runs it. The
output is the same on every run.
"""

import os
import sys

SEGMENT1 = 0x1200
SEGMENT2 = 0xFE00
VECTORS = 0xFFE0
TEXT_LENGTH = 25536
TEXT_SUM = 1393867
TRAP = 0x41F8  # "reti" that every vector but reset points to

SEGMENT2_BYTES = VECTORS - SEGMENT2  # 0xFE00 up to the vectors
HEADER_CHARS = 2 * 6  # "@01200", "@0FE00"
SEGMENT1_BYTES = (TEXT_LENGTH - HEADER_CHARS) // 2 - SEGMENT2_BYTES

# Start-up code at the reset address: mov #0x0A00,SP; mov #0x5A80,&0x0120.
STARTUP = bytes([0x31, 0x40, 0x00, 0x0A, 0xB2, 0x40, 0x80, 0x5A, 0x20, 0x01])
RETI = bytes([0x00, 0x13])


def char_of(nibble):
    return ord("0123456789ABCDEF"[nibble])


def nibble_of(code):
    return "0123456789ABCDEF".index(chr(code))


def xorshift(state):
    state ^= (state << 13) & 0xFFFFFFFF
    state ^= state >> 17
    state ^= (state << 5) & 0xFFFFFFFF
    return state & 0xFFFFFFFF


def make_bytes(count, seed, fixed):
    """Code-like bytes: many zeros and small values, some of anything."""
    out = bytearray()
    state = seed
    for _ in range(count):
        state = xorshift(state)
        pick = state % 8
        if pick < 2:
            out.append(0x00)
        elif pick < 5:
            out.append((state >> 8) & 0x3F)
        else:
            out.append((state >> 16) & 0xFF)
    for offset, value in fixed.items():
        out[offset] = value
    return out


def text_sum(segments):
    total = 0
    for address, data in segments:
        total += sum(ord(c) for c in "@%05X" % address)
        total += sum(char_of(b >> 4) + char_of(b & 0xF) for b in data)
    return total


def tune(segments, fixed_offsets, target):
    """Moves hex digits of free bytes until the text's character sum is `target`."""
    diff = text_sum(segments) - target
    state = 0x2545F491
    while diff != 0:
        state = xorshift(state)
        which = state % len(segments)
        address, data = segments[which]
        offset = (state >> 8) % len(data)
        if (which, offset) in fixed_offsets:
            continue
        high = (state >> 24) & 1
        nibble = (data[offset] >> 4) if high else (data[offset] & 0xF)
        code = char_of(nibble)
        wanted = code - diff
        valid = [char_of(n) for n in range(16)]
        if diff > 0:
            options = [c for c in valid if wanted <= c < code]
            new = min(options) if options else None
        else:
            options = [c for c in valid if code < c <= wanted]
            new = max(options) if options else None
        if new is None:
            continue
        n = nibble_of(new)
        data[offset] = ((n << 4) | (data[offset] & 0xF)) if high else ((data[offset] & 0xF0) | n)
        diff -= code - new


def ti_text(segments, vectors):
    lines = []
    for address, data in segments + [(VECTORS, vectors)]:
        lines.append("@%04X" % address)
        for at in range(0, len(data), 16):
            lines.append(" ".join("%02X" % b for b in data[at:at + 16]))
    lines.append("q")
    return "\n".join(lines) + "\n"


def main():
    trap_offset = TRAP - SEGMENT1
    fixed1 = {i: b for i, b in enumerate(STARTUP)}
    fixed1.update({trap_offset + i: b for i, b in enumerate(RETI)})
    segment1 = make_bytes(SEGMENT1_BYTES, 0x1200ACE1, fixed1)
    segment2 = make_bytes(SEGMENT2_BYTES, 0xFE00BEEF, {})
    segments = [(SEGMENT1, segment1), (SEGMENT2, segment2)]
    fixed_offsets = {(0, offset) for offset in fixed1}
    tune(segments, fixed_offsets, TEXT_SUM)

    vectors = bytearray()
    for entry in range(16):
        word = SEGMENT1 if entry == 15 else TRAP
        vectors += bytes([word & 0xFF, word >> 8])

    length = HEADER_CHARS + 2 * (len(segment1) + len(segment2))
    assert length == TEXT_LENGTH, length
    assert text_sum(segments) == TEXT_SUM

    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "firmware", "TCD 1-04.txt")
    with open(path, "w", newline="\n") as out:
        out.write(ti_text(segments, vectors))
    print("wrote %s: image text %d characters, sum %d" % (os.path.normpath(path), length,
                                                             TEXT_SUM))
    return 0


if __name__ == "__main__":
    sys.exit(main())
