#!/usr/bin/env python3
"""Writes the palette BMP fixtures (1, 4 and 8 bits a pixel, bottom-up and top-down, a short
palette, an over-long biClrUsed) in the layout of the BMP Suite's palette images. Pillow is the
reference decoder the tests compare against; run once, the files are committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(name, width, height, bits, palette, pixel, top_down=False, clr_used=None, gap=0):
    row = ((width * bits + 31) // 32) * 4
    rows = []
    for y in range(height):
        file_y = y if top_down else height - 1 - y  # file row i holds image row ...
        data = bytearray(row)
        for x in range(width):
            v = pixel(x, file_y)
            if bits == 8:
                data[x] = v
            elif bits == 4:
                data[x // 2] |= (v << 4) if x % 2 == 0 else v
            else:
                data[x // 8] |= v << (7 - x % 8)
        rows.append(bytes(data))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    used = len(palette) if clr_used is None else clr_used
    off = 14 + 40 + len(pal) + gap
    body = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(body),
                       2835, 2835, used, 0)
    head = struct.pack("<2sIHHI", b"BM", off + len(body), 0, 0, off)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(head + info + pal + b"\0" * gap + body)


grey16 = [(i * 17, 255 - i * 17, (i * 53) % 256) for i in range(16)]
full256 = [((i * 7) % 256, (i * 13) % 256, 255 - i) for i in range(256)]
bmp("pal1.bmp", 20, 7, 1, [(0, 0, 128), (255, 255, 0)], lambda x, y: (x + y) % 2 if x < 19 else 1)
bmp("pal4.bmp", 13, 9, 4, grey16, lambda x, y: (x * 3 + y) % 16)
bmp("pal8.bmp", 17, 11, 8, full256, lambda x, y: (x * 11 + y * 5) % 256)
bmp("pal8topdown.bmp", 17, 11, 8, full256, lambda x, y: (x * 11 + y * 5) % 256, top_down=True)
bmp("pal8short.bmp", 9, 5, 8, [(10, 20, 30), (200, 100, 50), (0, 255, 0)], lambda x, y: (x + y) % 3, gap=8)
bmp("pal4clrused300.bmp", 6, 4, 4, grey16, lambda x, y: (x + 2 * y) % 16, clr_used=300)
