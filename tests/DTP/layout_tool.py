#!/usr/bin/env python3
"""Outside view of the stage-layout file for the layout tests (standard library only).

  read FILE            prints, one per line, what the file holds in member order:
                       "page <names>", "shape <class> <names>", "color <member> <text>",
                       "background <type> <value>", "aspect <repr>"
  write FILE           writes a layout with member names in mixed case
  svg FILE W H OUT     draws the first page scaled to W x H (no aspect kept) as SVG with the
                       layout's geometry: figures with scaled pens, lines and arrows in device
                       pixels; text and pictures are left out
"""
import json
import math
import sys


def pairs(items):
    return items  # keeps order and repeated names


def read(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f, object_pairs_hook=pairs)
    for _, pages in doc:
        for page in pages:
            print("page", " ".join(k for k, _ in page))
            p = dict(page)
            print("background", type(p["BackgroundColor"]).__name__, p["BackgroundColor"])
            for shape in p["Shapes"]:
                s = dict(shape)
                print("shape", s["shapeclass"], " ".join(k for k, _ in shape))
                for k, v in shape:
                    if k in ("Color", "FillColor"):
                        print("color", k, v)
                print("aspect", repr(s["AspectRatio"]))


def write(path):
    doc = {"PAGES": [{
        "PageClass": "tpage", "pageindex": 0, "backgroundcolor": "#102030", "WIDTH": 800, "height": 600,
        "caption": "Bühne",
        "shapes": [
            {"ShapeClass": "TRECTANGLESHAPE", "LEFT": 10, "top": 20, "Right": 110, "BOTTOM": 70,
             "fillcolor": "clRed", "COLOR": "$FF00000C", "borderwidth": 3, "aspectratio": 0.5, "visible": True},
            {"SHAPECLASS": "ttextshape", "left": 5, "Top": 6, "right": 300, "bottom": 100, "TEXT": "Hallo\rWelt",
             "textalign": "right", "fontstyle": "IUB", "fontname": "Sans", "FontSize": "36"},
            {"shapeclass": "TUnknownShape", "Left": 1},
            "not an object",
            {"shapeclass": "TLineShape", "left": 0, "top": 0, "right": 100, "bottom": 0, "visible": False},
        ]}]}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)


def color(text, default):
    if text is None or text == "":
        return default
    if isinstance(text, str) and len(text) == 7 and text[0] == "#":
        r, g, b = int(text[1:3], 16), int(text[3:5], 16), int(text[5:7], 16)
        return "#%02x%02x%02x" % (r, g, b)
    v = int(str(text).replace("$", "0x"), 0) & 0xFFFFFFFF
    if v == 0x1FFFFFFF:
        return None
    return "#%02x%02x%02x" % (v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF)


def svg(path, w, h, out):
    with open(path, encoding="utf-8") as f:
        page = json.load(f)["Pages"][0]
    sx, sy = (w - 1) / page["Width"], (h - 1) / page["Height"]
    bg = page["BackgroundColor"]
    bgc = "#ffffff" if bg == 0x1FFFFFFF else color(bg, "#ffffff")
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" shape-rendering="crispEdges">' % (w, h),
             '<rect x="0" y="0" width="%d" height="%d" fill="#808080"/>' % (w, h),
             '<rect x="0" y="0" width="%g" height="%g" fill="%s"/>' % (page["Width"] * sx, page["Height"] * sy, bgc)]
    for s in page["Shapes"]:
        cls = s["shapeclass"]
        l, t, r, b = s["Left"], s["Top"], s["Right"], s["Bottom"]
        pen = color(s.get("Color"), "#000000") or "none"
        fill = color(s.get("FillColor"), "#ffffff") or "none"
        bw = s.get("BorderWidth", 1)
        rot = s.get("Rotation", 0)
        cx, cy = l + (r - l) // 2, t + (b - t) // 2
        page_tf = 'matrix(%r 0 0 %r 0 0)' % (sx, sy)
        turn = ' rotate(%r %d %d)' % (math.degrees(rot), cx, cy) if rot else ""
        if cls in ("TRectangleShape", "TEllipseShape"):
            # a pen of width bw drawn inside the outline's outer pixels, scaled with the page
            x0, y0, x1, y1 = min(l, r), min(t, b), max(l, r), max(t, b)
            inset = bw / 2
            if cls == "TRectangleShape":
                el = '<rect x="%r" y="%r" width="%r" height="%r"' % (x0 + inset, y0 + inset, x1 - x0 - bw, y1 - y0 - bw)
            else:
                el = '<ellipse cx="%r" cy="%r" rx="%r" ry="%r"' % ((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0 - bw) / 2,
                                                                  (y1 - y0 - bw) / 2)
            parts.append('%s fill="%s" stroke="%s" stroke-width="%d" transform="%s%s"/>' % (el, fill, pen, bw, page_tf, turn))
        elif cls == "TStarShape":
            rr = min(abs(t - cy), abs(r - cx))
            ri = round(0.4 * rr)

            def at(deg, rad):
                a = math.radians(deg)
                return (sx * round(cx + rad * math.sin(a)), sy * round(cy - rad * math.cos(a)))
            pts = [at(-30, ri)]
            for k in range(6):
                pts.append(at(k * 60, rr))
                if k < 5:
                    pts.append(at(k * 60 + 30, ri))
            pts = [(round(x), round(y)) for x, y in pts]
            parts.append('<polygon points="%s" fill="%s" stroke="%s" stroke-width="%d"/>' % (
                " ".join("%d,%d" % p for p in pts), fill, pen, bw))
        elif cls in ("TLineShape", "TArrowShape"):
            def dev(x, y):
                return (round(x * sx), round(y * sy))
            segs = [(dev(l, t), dev(r, b))]
            if cls == "TArrowShape":
                a = math.atan2(b - t, r - l)
                for ox, oy in ((-10, -10), (-10, 10)):
                    bx = round(r + ox * math.cos(a) - oy * math.sin(a))
                    by = round(b + ox * math.sin(a) + oy * math.cos(a))
                    segs.append((dev(r, b), dev(bx, by)))
            for (x0, y0), (x1, y1) in segs:
                parts.append('<line x1="%r" y1="%r" x2="%r" y2="%r" stroke="%s" stroke-width="%d"/>' % (
                    x0 + 0.5, y0 + 0.5, x1 + 0.5, y1 + 0.5, pen, bw))
    parts.append("</svg>")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(parts))


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    elif sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "svg":
        svg(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
