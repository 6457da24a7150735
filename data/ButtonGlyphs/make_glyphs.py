#!/usr/bin/python3
"""Draws the bitmap buttons' kind glyphs and writes them as 4-bit palette BMP files.

Each glyph is two 18 x 18 cells side by side (BBALL: 19 high): the normal picture and the
disabled one, in grey with a white edge. The background is olive, the glyphs' transparent
colour. The pictures are drawn as PNG with Pillow (python3-pil) and turned into BMP files of
16 colours with ImageMagick's convert (imagemagick). Run it from anywhere; it writes beside
itself. The files are our own work."""
import pathlib
import subprocess

from PIL import Image, ImageDraw

HERE = pathlib.Path(__file__).resolve().parent
OLIVE = (0x80, 0x80, 0x00)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (0x80, 0x80, 0x80)
SILVER = (0xC0, 0xC0, 0xC0)
GREEN = (0x00, 0x80, 0x00)
LIME = (0x00, 0xFF, 0x00)
RED = (0xFF, 0x00, 0x00)
MAROON = (0x80, 0x00, 0x00)
BLUE = (0x00, 0x00, 0xFF)
NAVY = (0x00, 0x00, 0x80)
YELLOW = (0xFF, 0xFF, 0x00)


def check(d, colour, dy=0):
    d.line([(3, 9 + dy), (7, 13 + dy), (14, 4 + dy)], fill=colour, width=3)


def cross(d, colour):
    d.line([(4, 4), (13, 13)], fill=colour, width=3)
    d.line([(13, 4), (4, 13)], fill=colour, width=3)


def question(d, colour):
    d.arc([5, 2, 12, 9], 180, 90, fill=colour, width=2)
    d.line([(9, 9), (9, 11)], fill=colour, width=2)
    d.rectangle([8, 13, 9, 14], fill=colour)


def no_sign(d, colour):
    d.ellipse([2, 2, 15, 15], outline=colour, width=2)
    d.line([(5, 12), (12, 5)], fill=colour, width=2)


def door(d, colour, panel):
    d.rectangle([4, 2, 13, 15], outline=colour)
    if panel:
        d.polygon([(5, 3), (10, 5), (10, 16), (5, 14)], fill=panel, outline=colour)
    else:
        d.polygon([(5, 3), (10, 5), (10, 16), (5, 14)], outline=colour)


def stop(d, colour, inner):
    d.ellipse([2, 2, 15, 15], fill=colour if inner else None, outline=colour)
    d.rectangle([5, 8, 12, 9], fill=inner if inner else colour)


def retry(d, colour):
    d.arc([3, 3, 14, 14], 40, 330, fill=colour, width=2)
    d.polygon([(11, 2), (15, 6), (10, 7)], fill=colour)


def ignore(d, colour):
    d.line([(2, 9), (12, 9)], fill=colour, width=2)
    d.polygon([(10, 5), (15, 9), (10, 13)], fill=colour)
    d.line([(16, 3), (16, 15)], fill=colour)


def all_checks(d, colour):
    check(d, colour, -3)
    check(d, colour, 3)


def enabled(kind, d):
    if kind == "BBOK":
        check(d, GREEN)
    elif kind == "BBCANCEL":
        cross(d, RED)
    elif kind == "BBHELP":
        question(d, NAVY)
    elif kind == "BBYES":
        check(d, LIME)
        check(d, GREEN, 1)
    elif kind == "BBNO":
        no_sign(d, RED)
    elif kind == "BBCLOSE":
        door(d, BLACK, YELLOW)
    elif kind == "BBABORT":
        stop(d, MAROON, WHITE)
    elif kind == "BBRETRY":
        retry(d, BLUE)
    elif kind == "BBIGNORE":
        ignore(d, BLACK)
    elif kind == "BBALL":
        all_checks(d, GREEN)


def disabled(kind, d):
    """The shape in grey over the same shape in white one pixel down and right."""
    for colour, offset in ((WHITE, 1), (GREY, 0)):
        layer = Image.new("RGB", (18, 19 if kind == "BBALL" else 18), OLIVE)
        ld = ImageDraw.Draw(layer)
        enabled(kind, ld)
        w, h = layer.size
        src = layer.load()
        dst = d._image.load()
        for y in range(h):
            for x in range(w):
                if src[x, y] != OLIVE and 0 <= x + offset < w and 0 <= y + offset < h:
                    dst[18 + x + offset, y + offset] = colour


KINDS = ["BBOK", "BBCANCEL", "BBHELP", "BBYES", "BBNO", "BBCLOSE", "BBABORT", "BBRETRY", "BBIGNORE", "BBALL"]


def main():
    for kind in KINDS:
        height = 19 if kind == "BBALL" else 18
        image = Image.new("RGB", (36, height), OLIVE)
        d = ImageDraw.Draw(image)
        enabled(kind, d)
        disabled(kind, d)
        png = HERE / f"{kind}.png"
        image.save(png)
        # 16 colours or fewer: ImageMagick writes 4 bits a pixel.
        subprocess.run(["/usr/bin/convert", str(png), "-type", "Palette", f"BMP3:{HERE / kind}"], check=True)


if __name__ == "__main__":
    main()
