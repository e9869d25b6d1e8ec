#!/usr/bin/env python3
"""Writes the sample TI-92 Fargo programs of examples/ (TI-Graph Link .92p files).

Usage: tools/make_examples.py [OUTPUT_DIR]   (default: the examples/ folder)

The programs are small but well formed: a TI-Graph Link single-variable
header, a Fargo 0.1.x or Fargo II body of 68000 instruction words with a
comment, a relocation table and the program tag, and the file checksum.
The output is the same on every run.
"""

import os
import struct
import sys

FILE_COMMENT = b"Sample program made by make_examples.py"
PROGRAM_TYPE = 0x12
PROGRAM_TAG = 0xDC

# 68000 instruction words (with their extension words) that the bodies are
# built from: link/unlk, movem, lea, moveq, move, jsr, bsr, dbra, tst, rts...
INSTRUCTIONS = [
    b"\x4e\x56\x00\x00",          # link    a6,#0
    b"\x48\xe7\x1f\x1e",          # movem.l d3-d7/a3-a6,-(sp)
    b"\x41\xfa\x00\x2a",          # lea     42(pc),a0
    b"\x70\x00",                  # moveq   #0,d0
    b"\x72\x0a",                  # moveq   #10,d1
    b"\x30\x3c\x00\xef",          # move.w  #239,d0
    b"\x32\x2e\x00\x08",          # move.w  8(a6),d1
    b"\x4e\xb9\x00\x00\x00\x00",  # jsr     (relocated address).l
    b"\x61\x00\x00\x1c",          # bsr     +28
    b"\x51\xc9\xff\xfa",          # dbra    d1,-6
    b"\x4a\x40",                  # tst.w   d0
    b"\x67\x06",                  # beq.s   +6
    b"\x20\x6f\x00\x04",          # movea.l 4(sp),a0
    b"\x10\xd8",                  # move.b  (a0)+,(a0)+
    b"\x4c\xdf\x78\xf8",          # movem.l (sp)+,d3-d7/a3-a6
    b"\x4e\x5e",                  # unlk    a6
    b"\x4e\x75",                  # rts
]


def code_bytes(seed, count):
    """A deterministic run of instruction words, with repeated stretches as in real code."""
    state = seed
    out = bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out += INSTRUCTIONS[(state >> 16) % len(INSTRUCTIONS)]
        if (state >> 8) % 7 == 0 and len(out) >= 16:
            out += out[-16:]  # a copied stretch, such as an unrolled loop
    return bytes(out) + b"\x4e\x75"


def relocation_table(code_length):
    """Offsets of relocated words (big-endian), ended by a zero word."""
    table = bytearray()
    for offset in range(8, code_length, max(code_length // 5, 2) & ~1):
        table += struct.pack(">H", offset)
    return bytes(table) + b"\x00\x00"


def fargo1_data(code, comment):
    # length word, 00 "P10", six bytes of fields, the comment offset counted
    # from data offset 2, then the code.
    head_size = 16
    comment_at = head_size + len(code)
    body = bytearray(b"\x00P10" + b"\x00\x01\x00\x00\x00\x00\x00\x00")
    body += struct.pack(">H", comment_at - 2)
    body += code + comment + b"\x00" + relocation_table(len(code)) + bytes([PROGRAM_TAG])
    return struct.pack(">H", len(body)) + bytes(body)


def fargo2_data(code, comment):
    # length word, 00 "2EXE APPL", ten bytes of fields, the comment offset
    # counted from data offset 0, then the code.
    head_size = 24
    comment_at = head_size + len(code)
    body = bytearray(b"\x002EXE APPL" + b"\x00\x00\x00\x18\x00\x00\x00\x00\x00\x00")
    body += struct.pack(">H", comment_at)
    body += code + comment + b"\x00" + relocation_table(len(code)) + bytes([PROGRAM_TAG])
    return struct.pack(">H", len(body)) + bytes(body)


def program_file(name, data):
    assert len(name) <= 8
    header = bytearray()
    header += b"**TI92**\x01\x00"
    header += b"main\x00\x00\x00\x00"
    header += FILE_COMMENT.ljust(40, b"\x00")
    header += struct.pack("<HI", 1, 82)
    header += name.ljust(8, b"\x00")
    header += bytes([PROGRAM_TYPE, 0, 0, 0])
    header += struct.pack("<I", 86 + len(data) + 2)
    header += b"\xa5\x5a\x00\x00\x00\x00"
    assert len(header) == 86
    checksum = sum(data) & 0xFFFF
    return bytes(header) + data + struct.pack("<H", checksum)


# (file name, variable name, Fargo form, comment, code seed, instruction count)
PROGRAMS = [
    ("hello.92p", b"hello", 2, b"Hello, world", 1, 40),
    ("counter.92p", b"counter", 1, b"Counts from 0 to 9 on the home screen", 2, 120),
    ("drawline.92p", b"drawline", 2, b"Draws lines between two points picked with the cursor keys", 3, 260),
    ("beep.92p", b"beep", 1, b"", 4, 16),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples")
    os.makedirs(out_dir, exist_ok=True)
    for file_name, name, form, comment, seed, count in PROGRAMS:
        code = code_bytes(seed, count)
        data = fargo1_data(code, comment) if form == 1 else fargo2_data(code, comment)
        with open(os.path.join(out_dir, file_name), "wb") as out:
            out.write(program_file(name, data))


if __name__ == "__main__":
    main()
