#!/usr/bin/python3
"""Draws the program's cursor images: the built-in cursors (PNG, one GIF) and the monochrome
cursor resources in the layout the resource reader reads: x and y hot spot (16-bit little-endian),
a 40-byte BITMAPINFOHEADER (32 x 64, 1 bit), 8 bytes of colour table, the XOR mask, the AND mask,
rows bottom-up, 4 bytes a row. Run it in this folder; the outputs are committed."""
import struct
from PIL import Image, ImageDraw

def arrow(d, x, y, s=1, fill=(0, 0, 0, 255), outline=(255, 255, 255, 255)):
    pts = [(0, 0), (0, 11), (3, 8), (5, 12), (7, 11), (5, 7), (9, 7)]
    d.polygon([(x + px * s, y + py * s) for px, py in pts], fill=fill, outline=outline)

def builtin():
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    im = Image.new("RGBA", (16, 16), (0, 0, 0, 0)); d = ImageDraw.Draw(im)
    d.polygon([(3, 1), (12, 1), (8, 7), (12, 14), (3, 14), (7, 7)], fill=white, outline=black)
    d.polygon([(5, 12), (10, 12), (7, 9)], fill=black)
    im.save("Wait.png")
    im = Image.new("RGBA", (16, 16), (0, 0, 0, 0)); d = ImageDraw.Draw(im)
    d.line([(8, 1), (8, 14)], fill=black); d.line([(1, 8), (14, 8)], fill=black)
    for tip in [[(8, 0), (5, 3), (11, 3)], [(8, 15), (5, 12), (11, 12)], [(0, 8), (3, 5), (3, 11)], [(15, 8), (12, 5), (12, 11)]]:
        d.polygon(tip, fill=black)
    im.save("SizeAll.png")
    for name, a, b in [("SizeNWSE", (2, 2), (13, 13)), ("SizeNESW", (13, 2), (2, 13))]:
        im = Image.new("RGBA", (16, 16), (0, 0, 0, 0)); d = ImageDraw.Draw(im)
        d.line([a, b], fill=black, width=2)
        for (x, y), (dx, dy) in [(a, (1 if b[0] > a[0] else -1, 1)), (b, (-1 if b[0] > a[0] else 1, -1))]:
            d.polygon([(x, y), (x + 5 * dx, y), (x, y + 5 * dy)], fill=black)
        im.save(name + ".png")
    im = Image.new("RGBA", (18, 18), (0, 0, 0, 0)); d = ImageDraw.Draw(im)
    arrow(d, 0, 0)
    d.text((10, 4), "?", fill=black)
    im.save("Help.png")
    im = Image.new("P", (16, 16), 0)
    im.save("None.gif", transparency=0)

def resource(name, hot, draw):
    im = Image.new("L", (32, 32), 128)  # 128 transparent, 0 black, 255 white
    draw(ImageDraw.Draw(im))
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):  # bottom-up
        x_bits = a_bits = 0
        for x in range(32):
            v = im.getpixel((x, y))
            bit = 1 << (31 - x)
            if v == 128:
                a_bits |= bit
            elif v == 255:
                x_bits |= bit
        xor_rows.append(struct.pack(">I", x_bits)); and_rows.append(struct.pack(">I", a_bits))
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 256, 0, 0, 2, 0)
    colours = struct.pack("<II", 0x000000, 0xFFFFFF)
    with open(name, "wb") as f:
        f.write(struct.pack("<HH", *hot) + header + colours + b"".join(xor_rows) + b"".join(and_rows))

def cursors():
    def hourglass(d):
        d.polygon([(8, 2), (23, 2), (16, 15), (23, 29), (8, 29), (15, 15)], fill=0)
        d.polygon([(10, 4), (21, 4), (16, 13), (15, 13)], fill=255)
    def multi(d):
        arrow(d, 1, 1, 1, 0, 255); d.rectangle([12, 14, 20, 21], fill=255, outline=0); d.rectangle([15, 17, 23, 24], fill=255, outline=0)
    def drag(d):
        arrow(d, 1, 1, 1, 0, 255); d.rectangle([10, 16, 20, 24], fill=255, outline=0)
    def vsplit(d):
        d.rectangle([6, 14, 25, 17], fill=0); d.polygon([(15, 3), (10, 10), (20, 10)], fill=0); d.polygon([(15, 28), (10, 21), (20, 21)], fill=0)
    def hsplit(d):
        d.rectangle([14, 6, 17, 25], fill=0); d.polygon([(3, 15), (10, 10), (10, 20)], fill=0); d.polygon([(28, 15), (21, 10), (21, 20)], fill=0)
    def nodrop(d):
        d.ellipse([4, 4, 27, 27], fill=0); d.ellipse([8, 8, 23, 23], fill=255); d.line([(9, 22), (22, 9)], fill=0, width=4)
    def hand(d):
        d.rounded_rectangle([8, 12, 24, 28], 4, fill=255, outline=0)
        for x in (8, 12, 16, 20):
            d.rounded_rectangle([x, 5, x + 4, 16], 2, fill=255, outline=0)
    for n, hot, f in [("C32761", (15, 15), hourglass), ("C32762", (1, 1), multi), ("C32763", (1, 1), drag),
                      ("C32764", (15, 15), vsplit), ("C32765", (15, 15), hsplit), ("C32766", (1, 1), drag),
                      ("C32767", (15, 15), nodrop), ("crHandPan", (16, 16), hand)]:
        resource(n, hot, f)

builtin()
cursors()
