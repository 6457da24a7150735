#!/usr/bin/env python3
# Makes the image-list stream fixtures: ImageMagick's convert draws the image and mask grids as
# BMP files (BMP3: the 40-byte info header), and this script puts the 28-byte "IL" header (or the
# older length-and-count header) in front of them. Run from this folder; the outputs are committed.
#
# Cell k of every grid: red k * 7, green by the cell column x (x * 16), blue by the row y
# (y * 16); the 8-bit grid keeps two steps of each (0 or 255 from the half of the cell), the 4-bit
# strip has four cells with red k * 80. Mask cell k is white (transparent) where x + y < k % 16.
import struct
import subprocess

def convert(size, fx, out, *args):
    subprocess.run(['convert', '-size', size, 'xc:black', '-fx', fx, *args, out], check=True)

def read(name):
    with open(name, 'rb') as f:
        return f.read()

def il_stream(count, cx, cy, flags, image, mask=None):
    header = struct.pack('<2sHHHHHHIHhhhh', b'IL', 0x0101, count, count + 4, 4, cx, cy, 0xFFFFFFFF, flags,
                         -1, -1, -1, -1)
    return header + image + (mask or b'')

# Cell index and coordinates in a grid of 16 × 16 cells, 4 (or 1) columns.
cell4 = '(floor(i/16) + 4*floor(j/16))'
cell1 = 'floor(j/16)'
colour = 'r={c}*7/255; g=(i%16)*16/255; b=(j%16)*16/255'
mask_fx = '((i%16) + (j%16) < ({c} % 16)) ? 1 : 0'

# Channel expressions: -fx on every channel with the channel name.
def channels(c, eight_bit=False):
    if eight_bit:
        return ['-channel', 'R', '-fx', '{}*7/255'.format(c),
                '-channel', 'G', '-fx', '(i%16)>=8', '-channel', 'B', '-fx', '(j%16)>=8', '+channel']
    return ['-channel', 'R', '-fx', '{}*7/255'.format(c),
            '-channel', 'G', '-fx', '(i%16)*16/255', '-channel', 'B', '-fx', '(j%16)*16/255', '+channel']

def grid(size, c, out, *extra, eight_bit=False):
    subprocess.run(['convert', '-size', size, 'xc:black', *channels(c, eight_bit), *extra, out], check=True)

def mask(size, c, out):
    subprocess.run(['convert', '-size', size, 'xc:black', '-fx', mask_fx.format(c=c), '-type', 'bilevel',
                    'BMP3:' + out], check=True)

subprocess.run(['convert', '-size', '64x144', 'xc:black', *channels(cell4), '-type', 'truecolor', 'BMP3:grid24.bmp'], check=True)
subprocess.run(['convert', '-size', '64x144', 'xc:black', *channels(cell4), '-alpha', 'on', '-define', 'bmp3:alpha=true',
                'BMP3:grid32.bmp'], check=True)
subprocess.run(['convert', '-size', '64x144', 'xc:black', *channels(cell4, True), '-type', 'palette', '-compress', 'none', 'BMP3:grid8.bmp'],
               check=True)
subprocess.run(['convert', '-size', '16x64', 'xc:black', '-channel', 'R', '-fx', 'floor(j/16)*80/255', '-channel', 'G',
                '-fx', '(i%16)>=8', '-channel', 'B', '-fx', '(j%16)>=8', '+channel', '-type', 'palette', '-compress', 'none',
                'BMP3:strip4.bmp'], check=True)
mask('64x144', cell4, 'mask-grid.bmp')
mask('16x64', cell1, 'mask-strip.bmp')

def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)

write('grid24-34.il', il_stream(34, 16, 16, 0x18 | 1, read('grid24.bmp'), read('mask-grid.bmp')))
write('grid32-34.il', il_stream(34, 16, 16, 0x20 | 1, read('grid32.bmp'), read('mask-grid.bmp')))
write('grid8-34.il', il_stream(34, 16, 16, 0x08 | 1, read('grid8.bmp'), read('mask-grid.bmp')))
# A one-cell-wide strip, flags with the mask flag alone (the writer left out the colour bits).
write('strip4-4.il', il_stream(4, 16, 16, 1, read('strip4.bmp'), read('mask-strip.bmp')))
# The older stream: image length, count, image, mask.
image = read('grid24.bmp')
write('older-34.bin', struct.pack('<ii', len(image), 34) + image + read('mask-grid.bmp'))
