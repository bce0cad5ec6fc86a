#!/usr/bin/env python3
"""Writes the files embedded in the program: the three factory MIDI sweeps and the two images.

The outputs are committed next to this script, so a build never needs to run it. Run it again
(python3 resources/generate_resources.py) after changing it; the output is deterministic.

MIDI sweeps: format 0, one track, 960 ticks per quarter note, no meta event but the end of track.
128 note-ons on channel 1 for the notes 0-127, one every 60 ticks, velocity note + 1 for notes
0-55 and the note number for 56-127, each followed by a note-off (0x80, velocity 0). The files
differ only in the note length: legato 60 ticks, portamento 66 ticks (overlapping the next note
by 6 ticks) and quarter-step notes of 15 ticks. Each file is 1,050 bytes.

Images: plain PNGs (8-bit RGBA) of fixed pixel sizes with a block-letter rendering of their text.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TICKS_PER_QUARTER = 960
STEP_TICKS = 60

SWEEPS = [
    ("All Keys Sweep Legato, Rising velocity.mid", 60),
    ("All Keys Sweep Portamento, Rising velocity.mid", 66),
    ("All Keys Sweep qrt notes, Rising velocity.mid", 15),
]


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def sweep_velocity(note):
    return note + 1 if note <= 55 else note


def sweep_file(note_length):
    # (tick, order, bytes): at one tick a note-off is written before a note-on.
    events = []
    for note in range(128):
        start = note * STEP_TICKS
        events.append((start, 1, bytes([0x90, note, sweep_velocity(note)])))
        events.append((start + note_length, 0, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))

    track = bytearray()
    now = 0
    for tick, _, data in events:
        track += variable_length(tick - now) + data
        now = tick
    track += variable_length(0) + bytes([0xFF, 0x2F, 0x00])

    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


# Block letters, 5 columns by 7 rows.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "l": [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def text_image(width, height, text, cell, colour, accent):
    """RGBA rows: transparent background, the text centred in cells of cell x cell pixels, and an
    accent bar under it."""
    columns = len(text) * 6 - 1
    text_width, text_height = columns * cell, 7 * cell
    bar_height = max(2, cell // 2)
    left = (width - text_width) // 2
    top = (height - text_height - 2 * bar_height) // 2

    pixels = [bytearray(width * 4) for _ in range(height)]

    def fill(x0, y0, w, h, rgba):
        for y in range(max(0, y0), min(height, y0 + h)):
            row = pixels[y]
            for x in range(max(0, x0), min(width, x0 + w)):
                row[x * 4:x * 4 + 4] = rgba

    for index, char in enumerate(text):
        glyph = GLYPHS[char]
        for gy, line in enumerate(glyph):
            for gx, mark in enumerate(line):
                if mark == "#":
                    fill(left + (index * 6 + gx) * cell, top + gy * cell, cell, cell, colour)
    fill(left, top + text_height + bar_height, text_width, bar_height, accent)
    return pixels


def png_file(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)
    print("%s: %d bytes" % (name, len(data)))


def main():
    for name, length in SWEEPS:
        data = sweep_file(length)
        if len(data) != 1050:
            sys.exit("%s came to %d bytes, expected 1050" % (name, len(data)))
        write(name, data)

    white = bytes([0xF0, 0xF0, 0xF0, 0xFF])
    accent = bytes([0x00, 0x8C, 0xC8, 0xFF])
    write("zolv-launch-wordmark.png", png_file(1944, 809, text_image(1944, 809, "ZOLV Tool", 32, white, accent)))
    write("kelvaro.png", png_file(987, 250, text_image(987, 250, "KELVARO", 20, white, accent)))


if __name__ == "__main__":
    main()
