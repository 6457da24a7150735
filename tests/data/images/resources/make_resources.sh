#!/bin/sh
# Makes the resource fixtures of tests/Compat/Graphics/ResourceBitmapsTest.cpp once; the results
# are committed. Needs ImageMagick, Python 3 with Pillow and Qt's rcc.
set -e
cd "$(dirname "$0")"
IM=/usr/bin/convert
# Bitmaps written by ImageMagick: run-length encoded 8 bits, 16 bits with a 124-byte header and
# colour masks inside it, plain 24 bits.
$IM -size 13x7 gradient:red-blue -colors 16 -compress RLE BMP3:rle8.bmp
$IM -size 13x7 gradient:red-blue -define bmp:subtype=RGB565 BMP:rgb565v5.bmp
$IM -size 13x7 gradient:yellow-navy -type truecolor BMP3:rgb24.bmp
# 16 bits with a 40-byte header and the three colour masks after it (BI_BITFIELDS), which
# ImageMagick does not write; Pillow must read it as the picture it was made from.
/usr/bin/python3 - <<'PY'
import struct
from PIL import Image
w, h = 5, 3
px = [((x * 60) & 0xF8, (y * 90) & 0xFC, (x * y * 40) & 0xF8) for y in range(h) for x in range(w)]
rows = b""
for y in reversed(range(h)):
    row = b"".join(struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)) for r, g, b in px[y * w:(y + 1) * w])
    rows += row + b"\0" * (-len(row) % 4)
masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 16, 3, len(rows), 2835, 2835, 0, 0)
off = 14 + len(info) + len(masks)
data = b"BM" + struct.pack("<IHHI", off + len(rows), 0, 0, off) + info + masks + rows
open("bitfields565.bmp", "wb").write(data)
im = Image.open("bitfields565.bmp").convert("RGB")
wide = [(r // 8 * 255 // 31, g // 4 * 255 // 63, b // 8 * 255 // 31) for r, g, b in px]
assert list(im.getdata()) == wide, "Pillow reads the file otherwise"
PY
# A Qt resource file laid out as the program's resources are: an RT_BITMAP resource (a
# device-independent bitmap: the OS/2 bitmap of bmpsuite without its file header) and an
# RT_RCDATA resource (a PNG).
mkdir -p rcc/BITMAP
tail -c +15 ../bmpsuite/g/pal8os2.bmp > rcc/BITMAP/CORE8
$IM -size 6x4 gradient:green-white PNG32:rcc/LOGO
printf '<RCC><qresource prefix="/"><file>BITMAP/CORE8</file><file>LOGO</file></qresource></RCC>\n' > rcc/res.qrc
/usr/lib/qt6/libexec/rcc -binary rcc/res.qrc -o resources.rcc
rm -r rcc
