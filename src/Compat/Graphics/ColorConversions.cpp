/*
 * Converts 0x00BBGGRR colour values to and from HSL, HSV, YIQ, XYZ and Lab, reads and writes
 * hexadecimal colour texts, and maps colours for dark backgrounds. Conversions start from
 * Channels, which scales the three low bytes to 0..1. Conversions back to a colour end in
 * FromChannels, which rounds and clamps through ToByte. HSL and HSV share Hue, Lab builds on XYZ,
 * and the dark-mode pair mirrors the YIQ luma, with fixed exceptions taken from two tables.
 */
#include "Compat/Graphics/ColorConversions.h"

#include "Compat/Graphics/NumberReaders.h"
#include "Compat/WinApi/CharMapping.h"

#include <vector>

#include <algorithm>
#include <cmath>

namespace {

// Digits of other scripts as ASCII digits; the digit-shape controls U+206E and U+206F go.
QString FoldDigits(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QChar(0x206E)).remove(QChar(0x206F));
    const auto* src = reinterpret_cast<const char16_t*>(cleaned.utf16());
    // A first call with no buffer asks only for the folded length; zero or less gives an empty
    // text.
    const int needed = FoldString(MAP_FOLDDIGITS, src, int(cleaned.size()), nullptr, 0);
    if (needed <= 0)
        return QString();
    std::vector<char16_t> buffer(size_t(needed) + 1);
    const int written = FoldString(MAP_FOLDDIGITS, src, int(cleaned.size()), buffer.data(), int(buffer.size()));
    return QString::fromUtf16(buffer.data(), written);
}

struct TChannels {
    double R, G, B; // 0..1
};

TChannels Channels(TColorValue color)
{
    return {(color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0};
}

// round(channel × 255) with halves to even, kept inside a byte.
uint8_t ToByte(double channel)
{
    const double v = std::nearbyint(channel * 255.0);
    // The negated test also catches NaN. Halves round to even in the default rounding mode, so
    // 127.5 gives 128.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : uint8_t(v);
}

TColorValue FromChannels(double r, double g, double b)
{
    return RGBTripleToColor(ToByte(r), ToByte(g), ToByte(b));
}

// Hue as a fraction of the circle, shared by HSL and HSV; d = max − min > 0.
double Hue(const TChannels& c, double max, double d)
{
    double h;
    // Ties for the maximum favour red, then green: yellow (1, 1, 0) takes the red branch, giving h
    // = 1/6.
    if (c.R == max)
        h = (c.G - c.B) / d;
    else if (c.G == max)
        h = (c.B - c.R) / d + 2;
    else
        h = (c.R - c.G) / d + 4;
    h /= 6;
    // (1, 0, 0.5) gives −0.5 / 6 ≈ −0.083, which is wrapped to ≈ 0.917.
    if (h < 0)
        h += 1;
    return h;
}

double HSLChannel(double m1, double m2, double x)
{
    // x is wrapped into 0..1 so the ±1/3 offsets need no range check. The channel rises from m1 to
    // m2 over the first sixth, holds m2 up to a half and falls back to m1 by two thirds.
    const double t = x - std::floor(x);
    if (6 * t < 1)
        return m1 + (m2 - m1) * 6 * t;
    if (2 * t < 1)
        return m2;
    if (3 * t < 2)
        return m1 + (m2 - m1) * (2.0 / 3.0 - t) * 6;
    return m1;
}

} // namespace

TColorValue RGBTripleToColor(uint8_t red, uint8_t green, uint8_t blue)
{
    return TColorValue(red) | (TColorValue(green) << 8) | (TColorValue(blue) << 16);
}

TColorValue ColorRGBPart(TColorValue color) { return color & 0xFFFFFF; }

THSLTriple ColorToHSL(TColorValue color)
{
    const TChannels c = Channels(color);
    const double max = std::max({c.R, c.G, c.B}), min = std::min({c.R, c.G, c.B});
    const double l = (max + min) / 2;
    if (max == min)
        return {0, 0, float(l)};
    const double d = max - min;
    const double s = l <= 0.5 ? d / (max + min) : d / (2 - max - min);
    return {float(Hue(c, max, d)), float(s), float(l)};
}

TColorValue HSLToColor(float h, float s, float l)
{
    if (s == 0)
        return FromChannels(l, l, l);
    const double m2 = l <= 0.5 ? double(l) * (1 + double(s)) : double(l) + s - double(l) * s;
    const double m1 = 2.0 * l - m2;
    // h = 0, s = 1, l = 0.5 gives m2 = 1, m1 = 0 and channels 1, 0, 0: pure red.
    return FromChannels(HSLChannel(m1, m2, h + 1.0 / 3.0), HSLChannel(m1, m2, h),
                        HSLChannel(m1, m2, h - 1.0 / 3.0));
}

THSVTriple ColorToHSV(TColorValue color)
{
    const TChannels c = Channels(color);
    const double max = std::max({c.R, c.G, c.B}), min = std::min({c.R, c.G, c.B});
    // Black gets saturation 0 without a division by zero, and every grey then gets hue 0.
    const double s = max == 0 ? 0 : (max - min) / max;
    const double h = s == 0 ? 0 : Hue(c, max, max - min);
    return {float(h), float(s), float(max)};
}

TColorValue HSVToColor(float hue, float s, float v)
{
    if (s == 0)
        return FromChannels(v, v, v);
    double h = hue;
    // Without this, 6 × h = 6 would fall to the default case and give black.
    if (h == 1)
        h = 0;
    if (std::isnan(h))
        return 0; // like any other hue outside 0..1 (and no undefined conversion of NaN below)
    const double i = std::floor(6 * h);
    const double f = 6 * h - i;
    const double p = v * (1 - double(s)), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // Clamping before the int conversion keeps huge or infinite products defined, and −1 and 6
    // reach the default. h = 0.5, s = v = 1 gives i = 3, p = t = 0, q = 1: cyan.
    switch (int(std::clamp(i, -1.0, 6.0))) {
    case 0: return FromChannels(v, t, p);
    case 1: return FromChannels(q, v, p);
    case 2: return FromChannels(p, v, t);
    case 3: return FromChannels(p, q, v);
    case 4: return FromChannels(t, p, v);
    case 5: return FromChannels(v, p, q);
    default: return 0; // a hue outside 0..1
    }
}

TColorValue HSVToColorF(const THSVTriple& hsv) { return HSVToColor(hsv.H, hsv.S, hsv.V); }

TYIQTriple ColorToYIQ(TColorValue color)
{
    const TChannels c = Channels(color);
    return {float(0.299 * c.R + 0.587 * c.G + 0.114 * c.B),
            float(0.5959 * c.R - 0.2746 * c.G - 0.3213 * c.B),
            float(0.2115 * c.R - 0.5227 * c.G + 0.3111 * c.B)};
}

TColorValue YIQToColor(float y, float i, float q)
{
    return FromChannels(y + 0.956 * i + 0.619 * q, y - 0.272 * i - 0.647 * q, y - 1.106 * i + 1.703 * q);
}

TXYZTriple ColorToXYZ(TColorValue color)
{
    // The sRGB transfer curve, scaled so that white gives 100.
    auto linear = [](double c) {
        return 100 * (c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92);
    };
    const TChannels c = Channels(color);
    const double r = linear(c.R), g = linear(c.G), b = linear(c.B);
    return {float(0.4124 * r + 0.3576 * g + 0.1805 * b), float(0.2126 * r + 0.7152 * g + 0.0722 * b),
            float(0.0193 * r + 0.1192 * g + 0.9505 * b)};
}

TLabTriple XYZToLab(float x, float y, float z)
{
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    const double fx = f(x / 95.047), fy = f(y / 100.0), fz = f(z / 108.883);
    return {float(116 * fy - 16), float(500 * (fx - fy)), float(200 * (fy - fz))};
}

TLabTriple ColorToLab(TColorValue color)
{
    const TXYZTriple xyz = ColorToXYZ(color);
    return XYZToLab(xyz.X, xyz.Y, xyz.Z);
}

QString ColorToHexRGB(TColorValue color)
{
    // Red is the low byte, so 0x0080FF gives "FF8000".
    return QStringLiteral("%1%2%3")
        .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

TColorValue HexToColor(const QString& text)
{
    const bool valueForm = text.startsWith(QLatin1Char('$'));
    // The '#' and bare forms get a '$' prefix so that all three forms are read as one literal.
    QString literal = valueForm ? text : QLatin1Char('$') + (text.startsWith(QLatin1Char('#')) ? text.mid(1) : text);
    if (!IsIntegerString(literal))
        literal = FoldDigits(literal);
    int64_t value = 0;
    if (!IsIntegerString(literal) || !TryStrToInt64Ex(literal, value))
        return 0;
    TColorValue color = TColorValue(value) & 0xFFFFFF;
    // The text names red first, so red and blue swap: "#FF8000" reads as 0xFF8000 and becomes
    // 0x0080FF.
    if (!valueForm)
        color = (color & 0x00FF00) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
    return color;
}

namespace {

struct TDarkPair {
    TColorValue Light, Dark;
};

// Fixed answers where the YIQ mirror gives a poor result; they work both ways.
constexpr TDarkPair DarkPairs[] = {
    {0x000000, 0xE9E9E9},
    {0x000053, 0x0001BB},
    {0xFF0000, 0xFF983C},
};
constexpr TColorValue DarkKept[] = {0x0000FF, 0x008000, 0x800053, 0xFF00FF};

} // namespace

TColorValue ColorForDarkMode(TColorValue color)
{
    for (const TDarkPair& p : DarkPairs)
        if (color == p.Light)
            return p.Dark;
    for (TColorValue kept : DarkKept)
        if (color == kept)
            return color;
    TYIQTriple yiq = ColorToYIQ(color);
    if (yiq.Y < 0.5f)
        yiq.Y = 1 - yiq.Y;
    return YIQToColor(yiq.Y, yiq.I, yiq.Q);
}

TColorValue ColorFromDarkMode(TColorValue color)
{
    for (const TDarkPair& p : DarkPairs)
        if (color == p.Dark)
            return p.Light;
    for (TColorValue kept : DarkKept)
        if (color == kept)
            return color;
    // Only luma above a half is flipped, so light colours come back dark.
    TYIQTriple yiq = ColorToYIQ(color);
    if (yiq.Y > 0.5f)
        yiq.Y = 1 - yiq.Y;
    return YIQToColor(yiq.Y, yiq.I, yiq.Q);
}

TColorValue LightGrayOfColor(TColorValue color)
{
    const TChannels c = Channels(color);
    // Greys run from 0x787878 for black (120) to 0xFFFFFF for white.
    const int v = int(std::nearbyint((0.299 * c.R + 0.587 * c.G + 0.114 * c.B) * 135)) + 120;
    if (v < 256)
        return RGBTripleToColor(uint8_t(v), uint8_t(v), uint8_t(v));
    return 0xFFFFFF;
}
