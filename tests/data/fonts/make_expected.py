#!/usr/bin/python3
"""Writes LiberationSans-Regular.json: what fontTools and hb-shape say about the font file that
the font-layout tests load. Run with Debian's python3-fonttools and libharfbuzz-bin installed:
    /usr/bin/python3 tests/data/fonts/make_expected.py
"""
import json
import re
import subprocess
import sys
from pathlib import Path

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXTS = ["Hex", "Hello World", "AVAVA To", "Wave", "Amazing grace, how sweet the sound",
         "That saved a wretch like me", "x"]


class RecordingPen(BasePen):
    """Contours as move/line/quad/close records; runs of off-curve points are split at their
    implied on-curve midpoints, as a rasteriser reads them."""

    def __init__(self, glyphSet):
        super().__init__(glyphSet)
        self.elements = []

    def _moveTo(self, p):
        self.elements.append(["M", list(p)])

    def _lineTo(self, p):
        self.elements.append(["L", list(p)])

    def _qCurveToOne(self, c, p):
        self.elements.append(["Q", list(c), list(p)])

    def _curveToOne(self, c1, c2, p):
        self.elements.append(["C", list(c1), list(c2), list(p)])

    def _closePath(self):
        self.elements.append(["Z"])


def shaped_advance(text):
    out = subprocess.run(["hb-shape", "--output-format=json", "--no-glyph-names", FONT, text],
                         check=True, capture_output=True, text=True).stdout
    return sum(g["ax"] for g in json.loads(out))


def emoji_advance():
    font = TTFont(DEJAVU)
    return font["hmtx"][font.getBestCmap()[0x1F600]][0] * 2048 / font["head"].unitsPerEm


def main():
    font = TTFont(FONT)
    name = font["name"]
    os2, hhea, post, head = font["OS/2"], font["hhea"], font["post"], font["head"]
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    outlines = {}
    for ch in "Ho ":
        pen = RecordingPen(glyphs)
        glyphs[cmap[ord(ch)]].draw(pen)
        outlines[ch] = pen.elements
    data = {
        "file": FONT,
        "unitsPerEm": head.unitsPerEm,
        "ascender": hhea.ascent,
        "descender": hhea.descent,
        "lineGap": hhea.lineGap,
        "capHeight": os2.sCapHeight,
        "xHeight": os2.sxHeight,
        "underlinePosition": post.underlinePosition,
        "underlineThickness": post.underlineThickness,
        "italicAngle": post.italicAngle,
        "bbox": [head.xMin, head.yMin, head.xMax, head.yMax],
        "family": name.getDebugName(1),
        "style": name.getDebugName(2),
        "fullName": name.getDebugName(4),
        "hmtx": {ch: font["hmtx"][cmap[ord(ch)]][0] for ch in "AHVWaeovx \u00e9"},
        "shaped": {t: shaped_advance(t) for t in TEXTS},
        "outlines": outlines,
        # The emoji comes from the fallback face DejaVu Sans.
        "dejavuEmojiAdvance": emoji_advance(),
    }
    out = Path(__file__).with_name("LiberationSans-Regular.json")
    # One line a number, a name or an outline element.
    text = json.dumps(data, indent=1, ensure_ascii=False)
    text = re.sub(r"\[\s+(-?[\d.]+),\s+(-?[\d.]+)\s+\]", r"[\1, \2]", text)
    text = re.sub(r"\[\s+(\"[MLQCZ]\")((?:,\s+\[-?[\d.]+, -?[\d.]+\])*)\s+\]",
                  lambda m: "[" + m.group(1) + re.sub(r",\s+", ", ", m.group(2)) + "]", text)
    out.write_text(text + "\n")
    print("wrote", out, file=sys.stderr)


if __name__ == "__main__":
    main()
