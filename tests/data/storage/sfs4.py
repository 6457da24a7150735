#!/usr/bin/env python3
"""Independent reader and writer of the compound-file layout described in docs/DESIGN.md.

  sfs4.py list FILE           prints one line per inner file: name, TAB, data length, TAB, data as hex
  sfs4.py write FILE NAME=HEX ...   writes a compound file with the given inner files
Exits with 1 and a message when the file does not follow the layout."""
import struct
import sys
import zlib


def read(path):
    data = open(path, "rb").read()
    if len(data) < 16 or data[:4] != b"QVSS":
        sys.exit("no header")
    body, (crc,) = data[:-4], struct.unpack("<I", data[-4:])
    if zlib.crc32(body) & 0xFFFFFFFF != crc:
        sys.exit("bad checksum")
    version, flags, count = struct.unpack("<HHI", body[4:12])
    if version != 1 or flags != 0:
        sys.exit("bad version or flags")
    pos, entries = 12, []
    for _ in range(count):
        (n,) = struct.unpack("<H", body[pos:pos + 2])
        name = body[pos + 2:pos + 2 + n].decode("utf-8")
        pos += 2 + n
        (size,) = struct.unpack("<I", body[pos:pos + 4])
        entries.append((name, body[pos + 4:pos + 4 + size]))
        pos += 4 + size
    if pos != len(body):
        sys.exit("trailing bytes")
    return entries


def write(path, entries):
    body = b"QVSS" + struct.pack("<HHI", 1, 0, len(entries))
    for name, value in entries:
        raw = name.encode("utf-8")
        body += struct.pack("<H", len(raw)) + raw + struct.pack("<I", len(value)) + value
    open(path, "wb").write(body + struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF))


if __name__ == "__main__":
    if sys.argv[1] == "list":
        for name, value in read(sys.argv[2]):
            print(f"{name}\t{len(value)}\t{value.hex()}")
    elif sys.argv[1] == "write":
        write(sys.argv[2], [(a.split("=", 1)[0], bytes.fromhex(a.split("=", 1)[1])) for a in sys.argv[3:]])
