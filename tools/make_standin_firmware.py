#!/usr/bin/env python3
"""Writes the stand-in firmware images under firmware/ as TI-Text files.

The real firmware is not part of this repository. Each stand-in has the form
the loader expects of an embedded image: two segments, the first at the image's
reset address and the second at 0xFE00, and a 16-entry vector table whose reset
vector is the first segment's address. Its image text (the form the loader
keeps: "@" + 5 address digits per segment, then 4 hex digits per word) has
exactly the length and the character sum that the build checks it by
(firmware/embedded_firmware.cmake).

  TCD 1-04.txt       the comm device's 1.04: 0x1200, 25,536 characters, sum 1,393,867
  TERRO-TE 2-09.txt  the digital sensor's 2.09: 0x1100, 17,408 characters, sum 950,144

Run by hand to regenerate the committed files (all of them, or the ones whose
file names are given); the build never runs it. The output is the same on
every run.
"""

import os
import sys

SEGMENT2 = 0xFE00
VECTORS = 0xFFE0
SEGMENT2_BYTES = VECTORS - SEGMENT2  # 0xFE00 up to the vectors
HEADER_CHARS = 2 * 6  # "@01200", "@0FE00"


class Image:
    """One stand-in: its file, where its code starts, its two check numbers,
    the address of the "reti" every vector but reset points to, and the seeds
    of its filler."""

    def __init__(self, file_name, segment1, text_length, text_sum, trap, seeds):
        self.file_name = file_name
        self.segment1 = segment1
        self.text_length = text_length
        self.text_sum = text_sum
        self.trap = trap
        self.seeds = seeds  # segment 1, segment 2, tuning

    def segment1_bytes(self):
        return (self.text_length - HEADER_CHARS) // 2 - SEGMENT2_BYTES


IMAGES = [
    Image("TCD 1-04.txt", 0x1200, 25536, 1393867, 0x41F8,
          (0x1200ACE1, 0xFE00BEEF, 0x2545F491)),
    Image("TERRO-TE 2-09.txt", 0x1100, 17408, 950144, 0x3000,
          (0x1100D1CE, 0xFE005EED, 0x7E44A1B3)),
]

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


def tune(segments, fixed_offsets, target, seed):
    """Moves hex digits of free bytes until the text's character sum is `target`."""
    diff = text_sum(segments) - target
    state = seed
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


def write_image(image, folder):
    trap_offset = image.trap - image.segment1
    fixed1 = {i: b for i, b in enumerate(STARTUP)}
    fixed1.update({trap_offset + i: b for i, b in enumerate(RETI)})
    seed1, seed2, tune_seed = image.seeds
    segment1 = make_bytes(image.segment1_bytes(), seed1, fixed1)
    segment2 = make_bytes(SEGMENT2_BYTES, seed2, {})
    segments = [(image.segment1, segment1), (SEGMENT2, segment2)]
    fixed_offsets = {(0, offset) for offset in fixed1}
    tune(segments, fixed_offsets, image.text_sum, tune_seed)

    vectors = bytearray()
    for entry in range(16):
        word = image.segment1 if entry == 15 else image.trap
        vectors += bytes([word & 0xFF, word >> 8])

    length = HEADER_CHARS + 2 * (len(segment1) + len(segment2))
    assert length == image.text_length, length
    assert text_sum(segments) == image.text_sum

    path = os.path.join(folder, image.file_name)
    with open(path, "w", newline="\n") as out:
        out.write(ti_text(segments, vectors))
    print("wrote %s: image text %d characters, sum %d" % (os.path.normpath(path), length,
                                                             image.text_sum))


def main(names):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "..", "firmware")
    chosen = [image for image in IMAGES if not names or image.file_name in names]
    if len(chosen) != len(set(names)) and names:
        known = ", ".join(image.file_name for image in IMAGES)
        print("unknown image; the stand-ins are: %s" % known, file=sys.stderr)
        return 2
    for image in chosen:
        write_image(image, folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
