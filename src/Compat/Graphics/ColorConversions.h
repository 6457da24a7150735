// Conversions of the program's colour value (0x00BBGGRR, red in the low byte) into HSL, HSV, YIQ,
// XYZ and Lab and back, colour texts, and the colour mapping for dark backgrounds. Value
// functions; any thread may call them. The highest byte of a colour value is no channel and is
// ignored by every conversion.
#pragma once

#include <QString>
#include <cstdint>

// The colour value as these functions take it: the graphics layer's colour type converts to it.
using TColorValue = uint32_t;

struct THSLTriple {
    float H = 0, S = 0, L = 0; // each 0..1; the hue as a fraction of the full circle
};

struct THSVTriple {
    float H = 0, S = 0, V = 0;
};

struct TYIQTriple {
    float Y = 0, I = 0, Q = 0;
};

struct TXYZTriple {
    float X = 0, Y = 0, Z = 0; // Y of white is 100
};

struct TLabTriple {
    float L = 0, A = 0, B = 0;
};

TColorValue RGBTripleToColor(uint8_t red, uint8_t green, uint8_t blue);
TColorValue ColorRGBPart(TColorValue color);

THSLTriple ColorToHSL(TColorValue color);
TColorValue HSLToColor(float h, float s, float l);
THSVTriple ColorToHSV(TColorValue color);
TColorValue HSVToColor(float h, float s, float v);
TColorValue HSVToColorF(const THSVTriple& hsv);
TYIQTriple ColorToYIQ(TColorValue color);
// Channels out of range are clamped to 0..255.
TColorValue YIQToColor(float y, float i, float q);
TXYZTriple ColorToXYZ(TColorValue color);
TLabTriple XYZToLab(float x, float y, float z);
TLabTriple ColorToLab(TColorValue color);

// Six upper-case hexadecimal digits, red first.
QString ColorToHexRGB(TColorValue color);
// "#RRGGBB" and bare "RRGGBB" name red first; "$BBGGRR" is the colour value itself. A text that
// is no hexadecimal number gives 0.
TColorValue HexToColor(const QString& text);

TColorValue ColorForDarkMode(TColorValue color);
TColorValue ColorFromDarkMode(TColorValue color);
// A light grey of the colour's brightness, or white when that would not fit in a byte.
TColorValue LightGrayOfColor(TColorValue color);
