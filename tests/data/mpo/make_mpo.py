#!/usr/bin/env python3
"""Builds stereo.mpo: a two-picture multi-picture file laid out by CIPA DC-007.

Usage: make_mpo.py LEFT.jpg RIGHT.jpg OUT.mpo  (two JPEGs, for example made by ImageMagick:
convert -size 64x48 gradient:red-blue left.jpg; convert -size 64x48 gradient:green-yellow right.jpg)

First picture: SOI, an APP1 Exif segment (little-endian; IFD0 with Make "FUJIFILM", the Exif
IFD with a Fujifilm maker note holding a parallax of -3/2), an APP2 "MPF" segment (big-endian)
with the index IFD (version "0100", two pictures, the entry table) followed by its attribute
IFD, then the rest of LEFT.jpg. Second picture: SOI, an APP2 "MPF" segment with an attribute IFD
holding all thirteen stereo and panorama attributes, then the rest of RIGHT.jpg.
The offsets of the entry table count from the first picture's MP header (its byte-order mark);
the first picture's offset is 0.
"""
import struct
import sys

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10


def ifd(entries, at, order, next_ifd=0):
    """One directory at offset `at` (from the TIFF/MP header), values of more than 4 bytes
    after it. entries: (tag, type, count, value bytes)."""
    data = b""
    data_at = at + 2 + 12 * len(entries) + 4
    out = struct.pack(order + "H", len(entries))
    for tag, typ, count, value in entries:
        if len(value) <= 4:
            out += struct.pack(order + "HHI", tag, typ, count) + value.ljust(4, b"\0")
        else:
            out += struct.pack(order + "HHII", tag, typ, count, data_at + len(data))
            data += value
            if len(data) % 2:
                data += b"\0"
    return out + struct.pack(order + "I", next_ifd) + data


def rat(order, typ, num, den):
    return (typ, 1, struct.pack(order + ("ii" if typ == SRATIONAL else "II"), num, den))


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def fuji_note():
    entries = [
        (0x0000, UNDEFINED, 4, b"0130"),
        (0x1001, SHORT, 1, struct.pack("<H", 3)),
        (0xB211, *rat("<", SRATIONAL, -3, 2)),
        (0xB213, SHORT, 1, struct.pack("<H", 0x0101)),
    ]
    # Offsets inside a Fujifilm note count from the note's start; its IFD follows the 12-byte header.
    return b"FUJIFILM" + struct.pack("<I", 12) + ifd(entries, 12, "<")


def exif_segment():
    o = "<"
    note = fuji_note()
    ifd0 = lambda exif_at: [(0x010F, ASCII, 9, b"FUJIFILM\0"), (0x0110, ASCII, 19, b"FinePix REAL 3D W3\0"),
                            (0x8769, LONG, 1, struct.pack(o + "I", exif_at))]
    size0 = len(ifd(ifd0(0), 8, o))
    exif_at = 8 + size0
    exif = [(0x9000, UNDEFINED, 4, b"0230"), (0x927C, UNDEFINED, len(note), note)]
    tiff = b"II*\0" + struct.pack(o + "I", 8) + ifd(ifd0(exif_at), 8, o) + ifd(exif, exif_at, o)
    return segment(0xE1, b"Exif\0\0" + tiff)


def mpf_first(size1, size2, offset2):
    o = ">"
    # Index IFD at 8; its value data (the 32-byte entry table) follows it; then the attribute IFD.
    table = struct.pack(o + "IIIHH", 0x20020002, size1, 0, 0, 0) + struct.pack(o + "IIIHH", 0x00020002, size2, offset2, 0, 0)
    index_entries = [(0xB000, UNDEFINED, 4, b"0100"), (0xB001, LONG, 1, struct.pack(o + "I", 2)),
                     (0xB002, UNDEFINED, 32, table)]
    attr_at = 8 + len(ifd(index_entries, 8, o))
    attributes = [(0xB000, UNDEFINED, 4, b"0100"), (0xB101, LONG, 1, struct.pack(o + "I", 1)),
                  (0xB204, LONG, 1, struct.pack(o + "I", 1)), (0xB205, *rat(o, SRATIONAL, 0, 1)),
                  (0xB206, *rat(o, RATIONAL, 77, 1000))]
    body = b"MM\0*" + struct.pack(o + "I", 8) + ifd(index_entries, 8, o, attr_at) + ifd(attributes, attr_at, o)
    return segment(0xE2, b"MPF\0" + body)


def mpf_second():
    o = ">"
    attributes = [
        (0xB000, UNDEFINED, 4, b"0100"), (0xB101, LONG, 1, struct.pack(o + "I", 2)),
        (0xB201, LONG, 1, struct.pack(o + "I", 1)), (0xB202, *rat(o, RATIONAL, 1, 2)),
        (0xB203, *rat(o, RATIONAL, 1, 4)), (0xB204, LONG, 1, struct.pack(o + "I", 2)),
        (0xB205, *rat(o, SRATIONAL, -5, 2)), (0xB206, *rat(o, RATIONAL, 77, 1000)),
        (0xB207, *rat(o, SRATIONAL, 1, 8)), (0xB208, *rat(o, SRATIONAL, -3, 4)),
        (0xB209, *rat(o, SRATIONAL, 0, 1)), (0xB20A, *rat(o, SRATIONAL, 1000, 1)),
        (0xB20B, *rat(o, SRATIONAL, 45, 2)), (0xB20C, *rat(o, SRATIONAL, -1, 1)),
        (0xB20D, *rat(o, SRATIONAL, 3, 2))]
    body = b"MM\0*" + struct.pack(o + "I", 8) + ifd(attributes, 8, o)
    return segment(0xE2, b"MPF\0" + body)


def main(left, right, out):
    a = open(left, "rb").read()
    b = open(right, "rb").read()
    assert a[:2] == b[:2] == b"\xFF\xD8"
    exif = exif_segment()
    second = b"\xFF\xD8" + mpf_second() + b[2:]
    first_len = len(b"\xFF\xD8" + exif + mpf_first(0, 0, 0) + a[2:])
    mp_header = 2 + len(exif) + 4 + 4  # SOI, Exif, FF E2 + length, "MPF\0"
    first = b"\xFF\xD8" + exif + mpf_first(first_len, len(second), first_len - mp_header) + a[2:]
    assert len(first) == first_len
    open(out, "wb").write(first + second)


if __name__ == "__main__":
    main(*sys.argv[1:4])
