#!/usr/bin/env python3
"""The rows of a "color://" colour list painted on a bitmap, computed from the written rules.

Usage: gradient.py HEIGHT LIST — prints one line per row: the row's colour as six hexadecimal
digits R G B (the opaque pixel, red first)."""
import sys


def parse_color(text):
    if text.startswith("$"):
        digits = text[1:]
        if 0 < len(digits) <= 8 and all(c in "0123456789abcdefABCDEF" for c in digits):
            return int(digits, 16)
        return 0
    body = text[1:] if text[:1] in "+-" else text
    if body and body.isdigit() and body.isascii():
        value = int(text)
        return value if -2**31 <= value < 2**31 else 0
    return 0


def parse_stop(text):
    try:
        return float(text)
    except ValueError:
        return -1.0


def parse_list(text):
    text = text.replace(" ", "") or "0"
    colors, stops = [], []
    for entry in text.split(","):
        color, at, stop = entry.partition("@")
        colors.append(parse_color(color))
        stops.append(parse_stop(stop) if at else -1.0)
    if stops[0] < 0:
        stops[0] = 0.0
    if stops[-1] < 0:
        stops[-1] = 1.0
    i = 1
    while i < len(stops) - 1:
        if stops[i] >= 0:
            i += 1
            continue
        p = stops[i - 1]
        n = i + 1
        while n < len(stops) - 1 and not stops[n] > 0:
            n += 1
        run = n - i
        for k in range(1, run + 1):
            stops[i + k - 1] = p + (stops[n] - p) / (run + 1) * k
        i = n
    return colors, stops


# T[x][y] = Round(x * y / 255); the product is never exactly half-way, so any rounding agrees.
TABLE = [[int(x * y / 255 + 0.5) for y in range(256)] for x in range(256)]


def blend(a, b, weight):
    if weight == 0:
        return b
    if weight >= 255:
        return a
    return tuple(TABLE[weight][ca] + TABLE[255 - weight][cb] for ca, cb in zip(a, b))


def rgb(color):
    return (color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF)


def rows(height, text):
    colors, stops = parse_list(text)
    c = [rgb(x) for x in colors]
    out = [None] * height
    # Python's round() goes to the even neighbour at halves, as Round does.
    if stops[0] > 0:
        for row in range(0, round(height * stops[0])):
            if 0 <= row < height:
                out[row] = c[0]
    for i in range(len(c) - 1):
        y1, y2 = round(height * stops[i]), round(height * stops[i + 1])
        for row in range(y1, y2):
            if 0 <= row < height:
                out[row] = blend(c[i + 1], c[i], ((row - y1) * 256) // (y2 - y1))
    for row in range(round(height * stops[-1]), height):
        if 0 <= row < height:
            out[row] = c[-1]
    return out


if __name__ == "__main__":
    for value in rows(int(sys.argv[1]), sys.argv[2]):
        print("none" if value is None else "%02x%02x%02x" % value)
