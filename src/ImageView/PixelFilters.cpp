/*
 * Implements the header's pixel routines on a bitmap's TIEPlane. The colour adjustments clip their
 * rectangle with RangeOf, build one 256-entry table per colour byte and pass it through
 * ApplyTables and ForEachPixel, which call TRowProgress after each row. The HSL and HSV adjusters
 * instead convert each pixel out of RGB and back. The neighbourhood effects (convolution,
 * lighting, lens, wave, morphology) read the bitmap while writing into a separate buffer or
 * snapshot and copy it back afterwards, so every output is computed from unchanged source pixels.
 * Filter files are a 43-byte form read and written through QFile.
 */
#include "ImageView/PixelFilters.h"

#include "Compat/Graphics/Bitmap.h"
#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;
// The channel of each byte the routines name: byte 0 blue, byte 1 green, byte 2 red.
constexpr int ByteChannel[3] = {kIEBlue, kIEGreen, kIERed};

// Truncates toward zero and clamps to 0..255; anything not above zero, NaN included, gives 0. For
// example 254.9 gives 254 and -3 gives 0.
uint8_t Clamp255(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : uint8_t(v);
}
int32_t ClampInt(int64_t v, int32_t lo, int32_t hi)
{
    return int32_t(std::clamp<int64_t>(v, lo, hi));
}
// Rounds in the current rounding mode, then clamps to 0..255, so 12.6 gives 13 and 300.4 gives
// 255; the first clamp to ±1e9 keeps the conversion to int64 defined for huge values.
uint8_t RoundClamp(double v)
{
    return uint8_t(ClampInt(int64_t(std::nearbyint(std::clamp(v, -1e9, 1e9))), 0, 255));
}

// Byte 0 is bits 0..7, which the header's packed layout makes blue, so PackedByte(color, c) pairs
// with ByteChannel[c].
int32_t PackedByte(int32_t color, int byte)
{
    return (color >> (8 * byte)) & 0xFF;
}

// The weights 71, 21 and 8 add to 100, so the integer result stays in 0..255; white gives 25500 /
// 100 = 255.
int32_t Grey(const uint8_t* p)
{
    return (71 * p[kIEGreen] + 21 * p[kIERed] + 8 * p[kIEBlue]) / 100;
}

// The rows and columns a rectangle covers, and the progress rule of the rectangle routines.
struct TRectRange {
    int32_t X1 = 0, Y1 = 0, X2 = -1, Y2 = -1; // inclusive
    bool Empty() const { return X2 < X1 || Y2 < Y1; }
};
// x2 and y2 are exclusive ends clipped to the plane before the -1 makes them inclusive: x1 = -5
// and x2 = 500 on a 300-wide plane give columns 0..299. An end at or before the start, or a start
// past the plane, gives Empty().
TRectRange RangeOf(const TIEPlane& plane, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    TRectRange r;
    r.X1 = std::max(x1, 0);
    r.Y1 = std::max(y1, 0);
    r.X2 = std::min(x2, plane.Width) - 1;
    r.Y2 = std::min(y2, plane.Height) - 1;
    return r;
}

// Reports trunc(step · rows done) with step = 100 / (rows − 1 + 0.5), so ten rows report 10, 21,
// 31, … up to 105.
class TRowProgress {
public:
    TRowProgress(const TIEProgressEvent& event, TObject* sender, const TRectRange& r, bool onlyChanged = false)
        : FEvent(event), FSender(sender), FY1(r.Y1), FStep(100.0 / (r.Y2 - r.Y1 + 0.5)), FOnlyChanged(onlyChanged)
    {
    }
    void Row(int32_t y)
    {
        if (!FEvent)
            return;
        const int32_t v = int32_t(FStep * (y - FY1 + 1));
        // With onlyChanged a repeated percentage is not sent again; FLast starts at -1, so the
        // first row always reports.
        if (FOnlyChanged && v == FLast)
            return;
        FLast = v;
        FEvent(FSender, v);
    }

private:
    // Held by reference, so the event must outlive the object; each TRowProgress here lives inside
    // the one call that receives the event.
    const TIEProgressEvent& FEvent;
    TObject* FSender;
    int32_t FY1;
    double FStep;
    bool FOnlyChanged;
    int32_t FLast = -1;
};

// Gives a default TIEPlane unless the bitmap has four bytes per pixel; the rectangle routines then
// stop on !Valid().
TIEPlane FourBytePlane(TBitmap& bitmap)
{
    TIEPlane plane = IEPlaneOf(bitmap);
    return plane.Valid() && plane.BytesPerPixel == 4 ? plane : TIEPlane{};
}

// Calls change(pixel) for every pixel of the rectangle, reporting progress after each row.
template <typename F>
void ForEachPixel(const TIEPlane& plane, const TRectRange& r, const TIEProgressEvent& onProgress, TObject* sender,
                  F change)
{
    TRowProgress progress(onProgress, sender, r);
    for (int32_t y = r.Y1; y <= r.Y2; ++y) {
        for (int32_t x = r.X1; x <= r.X2; ++x)
            change(plane.Pixel(x, y));
        progress.Row(y);
    }
}

// Applies one 256-entry table per byte (blue, green, red) to the rectangle.
void ApplyTables(const TIEPlane& plane, const TRectRange& r, const uint8_t tables[3][256],
                 const TIEProgressEvent& onProgress, TObject* sender)
{
    // Each colour byte is looked up in its own channel's table: tables[0] serves blue, tables[1]
    // green and tables[2] red.
    ForEachPixel(plane, r, onProgress, sender, [&](uint8_t* p) {
        for (int c = 0; c < 3; ++c)
            p[ByteChannel[c]] = tables[c][p[ByteChannel[c]]];
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// White balance and colour models

void IERGBToHSL(const uint8_t* pixel, double& h, double& s, double& l)
{
    const double R = pixel[kIERed] / 255.0, G = pixel[kIEGreen] / 255.0, B = pixel[kIEBlue] / 255.0;
    const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
    l = (mx + mn) / 2;
    // For a grey pixel hue and saturation are both set to 0, which also avoids dividing by mx − mn
    // = 0 below.
    if (mx == mn) {
        s = 0;
        h = 0;
        return;
    }
    // Below mid lightness saturation divides by mx + mn, and above it by 2 − mx − mn; both are
    // positive here because mx > mn.
    s = l < 0.5 ? (mx - mn) / (mx + mn) : (mx - mn) / (2 - mx - mn);
    // Hue is first counted in sixths of a turn from the largest channel. Pure red gives 0, and
    // pure blue gives (R − G) / 1 + 4 = 4, which the division below turns into 0.667.
    if (mx == R)
        h = (G - B) / (mx - mn);
    else if (mx == G)
        h = (B - R) / (mx - mn) + 2;
    else
        h = (R - G) / (mx - mn) + 4;
    h /= 6;
    // A negative hue is moved once into 0..1.
    if (h < 0)
        h += 1;
}

// Hue bands, on the 0..1 scale of IERGBToHSL, whose pixels IEGetWhiteAverages leaves out of the
// white sample.
bool IEIsExcludedHue(double h)
{
    return (h >= 0.01 && h <= 0.04) || (h >= 0.35 && h <= 0.50) || (h >= 0.57 && h <= 0.59);
}

// Averages each colour byte over the pixels that are bright (L > 0.7), weakly saturated (S < 0.3)
// and outside the excluded hues. A passing pixel has mn = 2L − mx > 1.4 − 1, so its smallest
// channel is above 0.4 · 255 ≈ 102, and so is any average found.
void IEGetWhiteAverages(TBitmap& bitmap, double averages[3])
{
    double sums[3] = {0, 0, 0};
    int64_t counts[3] = {0, 0, 0};
    const TIEPlane plane = FourBytePlane(bitmap);
    for (int32_t y = 0; y < plane.Height; ++y)
        for (int32_t x = 0; x < plane.Width; ++x) {
            const uint8_t* p = plane.Pixel(x, y);
            double h, s, l;
            IERGBToHSL(p, h, s, l);
            if (!IEIsExcludedHue(h) && s < 0.3 && l > 0.7)
                for (int c = 0; c < 3; ++c) {
                    sums[c] += p[ByteChannel[c]];
                    ++counts[c];
                }
        }
    // With no qualifying pixel the average is 255, which gives a factor of 1 in IEAutoWhiteBalance
    // and leaves the channel as it is.
    for (int c = 0; c < 3; ++c)
        averages[c] = counts[c] ? sums[c] / double(counts[c]) : 255;
}

// Scales each colour byte of the whole bitmap through a table, where value i becomes trunc(i ·
// factor) clamped to 255. A factor of 1.275 maps 100 to 127 and 220 to 255.
void IEApplyChannelFactors(TBitmap& bitmap, const double factors[3], const TIEProgressEvent& onProgress,
                           TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            tables[c][i] = Clamp255(std::trunc(i * factors[c]));
    for (int32_t y = 0; y < plane.Height; ++y) {
        for (int32_t x = 0; x < plane.Width; ++x) {
            uint8_t* p = plane.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[ByteChannel[c]] = tables[c][p[ByteChannel[c]]];
        }
        // Progress is sent as 100 / H · y after each row, so four rows report 0, 25, 50 and 75.
        if (onProgress)
            onProgress(sender, int32_t(100.0 / plane.Height * y));
    }
}

void IEAutoWhiteBalance(TBitmap& bitmap, const TIEProgressEvent& onProgress, TObject* sender)
{
    double averages[3];
    IEGetWhiteAverages(bitmap, averages);
    // A factor of 255 / average lifts the sampled white to 255; an average red of 200 gives 1.275.
    // Every average is either 255 or above 102, so the factors stay below 2.5 and the division
    // never meets zero.
    const double factors[3] = {255 / averages[0], 255 / averages[1], 255 / averages[2]};
    IEApplyChannelFactors(bitmap, factors, onProgress, sender);
}

// Wraps h by one turn into 0..1. The result rises from m1 to m2 over the first sixth, holds m2 up
// to one half, falls back to m1 by two thirds and stays at m1 after that.
double IEHueToRGB(double m1, double m2, double h)
{
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    if (6 * h < 1)
        return m1 + (m2 - m1) * 6 * h;
    if (2 * h < 1)
        return m2;
    if (3 * h < 2)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return m1;
}

void IEHSLToRGB(uint8_t* pixel, double h, double s, double l)
{
    // Hue is wrapped once and S and L are clamped to 0..1, so the adjusters may pass shifted
    // values. For h = 0, s = 1, l = 0.5: m2 = 1 and m1 = 0, and the calls at 1/3, 0 and −1/3
    // (wrapped to 2/3) return 1, 0 and 0, which is pure red.
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    s = std::clamp(s, 0.0, 1.0);
    l = std::clamp(l, 0.0, 1.0);
    double r, g, b;
    if (s == 0) {
        r = g = b = l;
    } else {
        // m2 is the top of the channel range and m1 = 2L − m2 the bottom, so their mean is L.
        const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
        const double m1 = 2 * l - m2;
        r = IEHueToRGB(m1, m2, h + 1.0 / 3.0);
        g = IEHueToRGB(m1, m2, h);
        b = IEHueToRGB(m1, m2, h - 1.0 / 3.0);
    }
    pixel[kIERed] = RoundClamp(r * 255);
    pixel[kIEGreen] = RoundClamp(g * 255);
    pixel[kIEBlue] = RoundClamp(b * 255);
}

void IERGBToHSV(const uint8_t* pixel, int32_t& h, int32_t& s, int32_t& v)
{
    // Each channel is rescaled from 0..255 to 0..99 with rounding, so 128 becomes 49.7 and then
    // 50.
    const int32_t r = int32_t(std::nearbyint(pixel[kIERed] * 99 / 255.0));
    const int32_t g = int32_t(std::nearbyint(pixel[kIEGreen] * 99 / 255.0));
    const int32_t b = int32_t(std::nearbyint(pixel[kIEBlue] * 99 / 255.0));
    int32_t mn, mx;
    IEMinMax3(r, g, b, mn, mx);
    v = mx;
    s = mx == 0 ? 0 : (mx - mn) * 99 / mx;
    if (s == 0) {
        h = 0;
        return;
    }
    // Integer division truncates toward zero: r = 99, g = 0, b = 50 give 60 · (−50) / 99 = −30,
    // which the step below moves to 330.
    if (mx == r)
        h = 60 * (g - b) / (mx - mn);
    else if (mx == g)
        h = 60 * (b - r) / (mx - mn) + 120;
    else
        h = 60 * (r - g) / (mx - mn) + 240;
    if (h < 0)
        h += 360;
}

void IEHSVToRGB(uint8_t* pixel, int32_t h, int32_t s, int32_t v)
{
    // Hue is wrapped into 0..359 and S and V are clamped to 0..99, so IEAdjustHSV can pass raw
    // sums.
    if (h < 0)
        h += 360;
    else if (h >= 360)
        h -= 360;
    // A hue still outside after the one move (a delta of more than a turn) is taken modulo a turn.
    h = ((h % 360) + 360) % 360;
    s = std::clamp(s, 0, 99);
    v = std::clamp(v, 0, 99);
    int32_t r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        // f is the position inside the 60-degree sector; 5940 = 99 · 60 brings s · v · f back to
        // the 0..99 range of v.
        const int32_t f = h % 60;
        const int32_t p = v - s * v / 99;
        const int32_t q = v - s * v * f / 5940;
        const int32_t t = v - s * v * (60 - f) / 5940;
        // h / 60 is at most 5, and sector 5 takes the default branch. For h = 90 and s = v = 99: f
        // = 30, p = 0, q = t = 50, sector 1, so r, g, b = 50, 99, 0, written as 129, 255, 0.
        switch (h / 60) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    pixel[kIERed] = RoundClamp(r * 255 / 99.0);
    pixel[kIEGreen] = RoundClamp(g * 255 / 99.0);
    pixel[kIEBlue] = RoundClamp(b * 255 / 99.0);
}

void IEMinMax3(int32_t a, int32_t b, int32_t c, int32_t& minimum, int32_t& maximum)
{
    minimum = std::min({a, b, c});
    maximum = std::max({a, b, c});
}

// ---------------------------------------------------------------------------------------------
// Adjustments by table and by pixel

void IEAverageChannels(const TIEPlane& plane, int32_t& c2, int32_t& c1, int32_t& c0)
{
    c2 = c1 = c0 = 0;
    // Only one-byte and four-byte planes are averaged; any other plane leaves all three results at
    // 0.
    if (!plane.Valid() || (plane.BytesPerPixel != 4 && plane.BytesPerPixel != 1))
        return;
    int64_t sums[3] = {0, 0, 0};
    for (int32_t y = 0; y < plane.Height; ++y) {
        int64_t row[3] = {0, 0, 0};
        for (int32_t x = 0; x < plane.Width; ++x) {
            const uint8_t* p = plane.Pixel(x, y);
            if (plane.BytesPerPixel == 1) {
                row[0] += p[0];
            } else {
                row[0] += p[kIERed];
                row[1] += p[kIEGreen];
                row[2] += p[kIEBlue];
            }
        }
        // Each row sum is divided by the width before it is added, with truncation: a row of 10,
        // 11, 11 counts as 10. The final mean truncates again.
        for (int c = 0; c < 3; ++c)
            sums[c] += row[c] / plane.Width;
    }
    c2 = int32_t(sums[0] / plane.Height);
    c1 = plane.BytesPerPixel == 1 ? c2 : int32_t(sums[1] / plane.Height);
    c0 = plane.BytesPerPixel == 1 ? c2 : int32_t(sums[2] / plane.Height);
}

void IEAverageChannels(TBitmap& bitmap, int32_t& c2, int32_t& c1, int32_t& c0)
{
    IEAverageChannels(IEPlaneOf(bitmap), c2, c1, c0);
}

void IEContrast(TBitmap& bitmap, int32_t mean2, int32_t mean1, int32_t mean0, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2, double contrast, const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    // Positive contrast scales linearly, so 10 gives k = 2. Negative contrast goes through a
    // square root, so −4 gives 0.8 and −100 gives 0.
    const double k = contrast >= 0 ? contrast / 10 + 1 : 1 - std::sqrt(-contrast) / 10;
    // Stored in byte order so that means[c] pairs with ByteChannel[c]: mean0 is blue and mean2
    // red, as IEAverageChannels returns them.
    const int32_t means[3] = {mean0, mean1, mean2};
    uint8_t tables[3][256];
    // Each value moves away from, or toward, its channel mean by k. With k = 2 and mean 128, 100
    // maps to 72 and 200 clamps to 255.
    for (int c = 0; c < 3; ++c)
        for (int u = 0; u < 256; ++u)
            tables[c][u] = RoundClamp(k * (u - means[c]) + means[c]);
    ApplyTables(plane, RangeOf(plane, x1, y1, x2, y2), tables, onProgress, sender);
}

void IEIntensity(TBitmap& bitmap, int32_t delta2, int32_t delta1, int32_t delta0, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    // Same byte order as IEContrast. The sum is taken in 64 bits, so any int32 delta clamps
    // instead of overflowing.
    const int32_t deltas[3] = {delta0, delta1, delta2};
    uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            tables[c][i] = uint8_t(ClampInt(int64_t(i) + deltas[c], 0, 255));
    ApplyTables(plane, RangeOf(plane, x1, y1, x2, y2), tables, onProgress, sender);
}

void IEAdjustHSL(TBitmap& bitmap, double hue, double saturation, double lightness, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    ForEachPixel(plane, RangeOf(plane, x1, y1, x2, y2), onProgress, sender, [&](uint8_t* p) {
        double h, s, l;
        IERGBToHSL(p, h, s, l);
        // Hue is given in degrees and saturation and lightness in percent, so hue 180 adds half a
        // turn; IEHSLToRGB wraps and clamps the results.
        IEHSLToRGB(p, h + hue / 360, s + saturation / 100, l + lightness / 100);
    });
}

void IEAdjustHSV(TBitmap& bitmap, int32_t hue, int32_t saturation, int32_t value, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    ForEachPixel(plane, RangeOf(plane, x1, y1, x2, y2), onProgress, sender, [&](uint8_t* p) {
        int32_t h, s, v;
        IERGBToHSV(p, h, s, v);
        // The shifts are added on the integer scales (degrees, 0..99); IEHSVToRGB wraps the hue
        // and clamps the rest.
        IEHSVToRGB(p, h + hue, s + saturation, v + value);
    });
}

void IEThreshold(TBitmap& bitmap, int32_t low, int32_t high, int32_t lowNew, int32_t highNew, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    // A low colour of 0 together with a high colour of 0xFFFFFF, alpha bits ignored, returns
    // without touching the bitmap.
    if (!plane.Valid() || ((low & 0xFFFFFF) == 0 && (high & 0xFFFFFF) == 0xFFFFFF))
        return;
    uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            int32_t v = i;
            // A value at or below the low byte takes the lowNew byte, and the high test then sees
            // that replaced value. With low 50, high 200, lowNew 0 and highNew 255: 30 becomes 0,
            // 100 stays and 220 becomes 255.
            if (PackedByte(low, c) >= v)
                v = PackedByte(lowNew, c);
            if (PackedByte(high, c) < v)
                v = PackedByte(highNew, c);
            tables[c][i] = uint8_t(v);
        }
    ApplyTables(plane, RangeOf(plane, x1, y1, x2, y2), tables, onProgress, sender);
}

void IELevels(TBitmap& bitmap, int32_t low, int32_t high, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    int32_t lows[3], highs[3];
    for (int c = 0; c < 3; ++c) {
        lows[c] = PackedByte(low, c);
        // A high byte of 0 is raised to 1 so that the second stage never divides by zero.
        highs[c] = std::max(PackedByte(high, c), 1);
    }
    // When every low byte equals its high byte, the bitmap is left as it is.
    if (lows[0] == highs[0] && lows[1] == highs[1] && lows[2] == highs[2])
        return;
    uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c) {
        // The first stage stretches low..255 onto 0..255; a low of 255 uses divisor 1 instead of
        // 0.
        const double divisor = lows[c] == 255 ? 1 : 255 - lows[c];
        for (int i = 0; i < 256; ++i) {
            // The second stage scales by 255 / high. With low 50 and high 200: 100 becomes 62.2 →
            // 62, then 79.05 → 79; 30 goes negative and clamps to 0; 255 becomes 325 and clamps to
            // 255.
            const uint8_t t1 = RoundClamp((i - lows[c]) / divisor * 255);
            tables[c][i] = RoundClamp(double(t1) / highs[c] * 255);
        }
    }
    ApplyTables(plane, RangeOf(plane, x1, y1, x2, y2), tables, onProgress, sender);
}

// ---------------------------------------------------------------------------------------------
// Neighbourhood filters

void IEApplyFilter(TBitmap& bitmap, const TGraphFilter& filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    const TRectRange r = RangeOf(plane, x1, y1, x2, y2);
    if (r.Empty())
        return;
    // A divisor of 0 counts as 1, so the kernel is then applied as its raw weighted sum.
    const int32_t divisor = filter.Divisor == 0 ? 1 : filter.Divisor;
    const int32_t w = r.X2 - r.X1 + 1;
    // Results go to a separate buffer, so every sum reads the original neighbours; the buffer is
    // copied over the rectangle only after all rows are done.
    std::vector<uint8_t> work(size_t(w) * size_t(r.Y2 - r.Y1 + 1) * 4);
    TRowProgress progress(onProgress, sender, r, true);
    for (int32_t y = r.Y1; y <= r.Y2; ++y) {
        for (int32_t x = r.X1; x <= r.X2; ++x) {
            int64_t sums[4] = {0, 0, 0, 0};
            for (int rr = 0; rr < 3; ++rr)
                for (int cc = 0; cc < 3; ++cc) {
                    // Neighbours past the plane edge are clamped to the nearest edge pixel;
                    // neighbours outside the rectangle but inside the plane are read as they are.
                    const uint8_t* n = plane.Pixel(std::clamp(x + cc - 1, 0, plane.Width - 1),
                                                   std::clamp(y + rr - 1, 0, plane.Height - 1));
                    for (int ch = 0; ch < 3; ++ch)
                        sums[ch] += int64_t(filter.Values[rr][cc]) * n[ch];
                }
            uint8_t* out = &work[(size_t(y - r.Y1) * size_t(w) + size_t(x - r.X1)) * 4];
            // Bytes 0..2 are treated alike, so the kernel needs no channel order. Each sum is
            // divided with truncation toward zero and then clamped; all weights 1 with divisor 9
            // average the 3 × 3 block.
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = uint8_t(ClampInt(sums[ch] / divisor, 0, 255));
            out[3] = plane.Pixel(x, y)[3];
        }
        progress.Row(y);
    }
    for (int32_t y = r.Y1; y <= r.Y2; ++y)
        std::memcpy(plane.Pixel(r.X1, y), &work[size_t(y - r.Y1) * size_t(w) * 4], size_t(w) * 4);
}

void IELighting(TBitmap& bitmap, int32_t lightX, int32_t lightY, int32_t sizeX, int32_t sizeY, int32_t percent,
                int32_t color, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress,
                TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid() || sizeX == 0 || sizeY == 0)
        return;
    const TRectRange r = RangeOf(plane, x1, y1, x2, y2);
    if (r.Empty())
        return;
    // Builds a round bump on a 256 × 256 grid: 256 · (1 − distance from (128, 128) in units of
    // 128), floored at 0 and capped at 255. For example (0, 128) gives 0.
    std::vector<uint8_t> table(256 * 256);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            const double di = (i - 128) / 128.0, dj = (j - 128) / 128.0;
            table[size_t(i) * 256 + size_t(j)] = uint8_t(std::min(255.0, std::trunc(std::max(0.0, 1 - std::sqrt(dj * dj + di * di)) * 256)));
        }
    // The centre would be 256 and be capped to 255; it is replaced by the mean of two diagonal
    // neighbours, both 253, so it becomes 253.
    table[128 * 256 + 128] = uint8_t((table[129 * 256 + 129] + table[127 * 256 + 127]) / 2);
    const int32_t w = r.X2 - r.X1 + 1, h = r.Y2 - r.Y1 + 1;
    // Greys of the rectangle are taken before any pixel changes, so the gradients read the
    // original picture.
    std::vector<int32_t> grey(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            grey[size_t(y) * size_t(w) + size_t(x)] = Grey(plane.Pixel(r.X1 + x, r.Y1 + y));
    // Clamps to the rectangle, not the plane, so gradients at the border repeat the border grey.
    const auto g = [&](int32_t x, int32_t y) {
        return grey[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
    };
    TRowProgress progress(onProgress, sender, r);
    for (int32_t y = r.Y1; y <= r.Y2; ++y) {
        for (int32_t x = r.X1; x <= r.X2; ++x) {
            const int32_t lx = x - r.X1, ly = y - r.Y1;
            // nx and ny combine the local grey gradient with the offset from the light, scaled so
            // that sizeX or sizeY is 128 and centred on 128. On a flat area at the light both are
            // 128 and the table gives 253; a pixel sizeX to the right gets nx = 0 and a table
            // value of 0.
            const int32_t nx = ClampInt(g(lx + 1, ly) - g(lx - 1, ly) - int32_t(double(x - lightX) / sizeX * 128) + 128, 0, 255);
            const int32_t ny = ClampInt(g(lx, ly + 1) - g(lx, ly - 1) - int32_t(double(y - lightY) / sizeY * 128) + 128, 0, 255);
            // light is the bump scaled by (100 − percent) percent, and the output adds percent
            // percent of the original. With percent 50, a white colour, bump 253 and original 101:
            // 126.5 + 50.5 = 177.
            const double light = (100 - percent) / 100.0 * table[size_t(nx) * 256 + size_t(ny)];
            uint8_t* p = plane.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[ByteChannel[c]] = RoundClamp(light * PackedByte(color, c) / 255 + percent / 100.0 * p[ByteChannel[c]]);
        }
        progress.Row(y);
    }
}

void IELensRefract(double refraction, double a, double b, double dx, double dy, double& sx, double& sy)
{
    const double m = std::max(a, b);
    // z is the height of an ellipsoid with semi-axes a, b and max(a, b) over (dx, dy), reaching 0
    // on the rim; the max with 0 covers points on or past the rim.
    double z = std::sqrt(std::max(0.0, (1 - dx * dx / (a * a) - dy * dy / (b * b)) * m * m));
    // A refraction of zero or below turns the surface over, which bends the offsets the other way.
    if (refraction <= 0)
        z = -z;
    // Per axis, theta is the angle of (d, z) from the axis and phi = asin(sin(90° − theta) /
    // |refraction|), giving a source offset of d − tan(90° − theta − phi) · z. At the centre d = 0
    // gives theta = 90° and phi = 0, so the centre maps to itself.
    const auto axis = [&](double d) {
        const double len = std::sqrt(z * z + d * d);
        // Reached only for d = 0 with z = 0; returning d avoids dividing by zero.
        if (len == 0)
            return d;
        const double theta = std::acos(std::clamp(d / len, -1.0, 1.0));
        const double phi = std::asin(std::clamp(std::sin(Pi / 2 - theta) / std::fabs(refraction), -1.0, 1.0));
        return d - std::tan(Pi / 2 - theta - phi) * z;
    };
    sx = axis(dx);
    sy = axis(dy);
}

void IELens(TBitmap& bitmap, int32_t centerX, int32_t centerY, int32_t width, int32_t height,
            const TIEProgressEvent& onProgress, TObject* sender, double refraction)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    // A refraction strictly between −1 and 1, or a size of zero or below, leaves the bitmap
    // unchanged. With |refraction| ≥ 1 the asin argument stays within range.
    if (!plane.Valid() || (refraction > -1 && refraction < 1) || width <= 0 || height <= 0)
        return;
    const double a = width / 2.0, b = height / 2.0;
    // Takes the ellipse's bounding box, truncated toward zero and clipped to the plane: centre 10
    // with width 5 gives a = 2.5 and columns 7..12.
    const int32_t left = std::max(0, int32_t(centerX - a)), right = std::min(plane.Width - 1, int32_t(centerX + a));
    const int32_t top = std::max(0, int32_t(centerY - b)), bottom = std::min(plane.Height - 1, int32_t(centerY + b));
    if (right < left || bottom < top)
        return;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    std::vector<uint8_t> result(size_t(w) * size_t(h) * 4);
    for (int32_t x = left; x <= right; ++x) {
        for (int32_t y = top; y <= bottom; ++y) {
            const double dx = x - centerX, dy = y - centerY;
            const uint8_t* from = plane.Pixel(x, y);
            // Only pixels strictly inside the ellipse are refracted, and the rest of the box is
            // copied unchanged. The source row subtracts sy while the column adds sx, and both are
            // clamped to the plane.
            if (dx * dx / (a * a) + dy * dy / (b * b) < 1) {
                double sx, sy;
                IELensRefract(refraction, a, b, dx, dy, sx, sy);
                const int32_t row = std::clamp(int32_t(std::clamp(centerY - sy, -1e9, 1e9)), 0, plane.Height - 1);
                const int32_t col = std::clamp(int32_t(std::clamp(centerX + sx, -1e9, 1e9)), 0, plane.Width - 1);
                from = plane.Pixel(col, row);
            }
            std::memcpy(&result[(size_t(y - top) * size_t(w) + size_t(x - left)) * 4], from, 4);
        }
        // Columns form the outer loop, so progress counts columns by the rectangle rule, trunc(100
        // / (right − left + 0.5) · columns done).
        if (onProgress)
            onProgress(sender, int32_t(100.0 / (right - left + 0.5) * (x - left + 1)));
    }
    // The box is written back only after every source pixel has been read from the unchanged
    // bitmap.
    for (int32_t y = top; y <= bottom; ++y)
        std::memcpy(plane.Pixel(left, y), &result[size_t(y - top) * size_t(w) * 4], size_t(w) * 4);
}

void IESetPixelBit(uint8_t* row, int32_t index, int32_t value)
{
    // Pixel 0 is the most significant bit, so index 10 is byte 1 with mask 0x20.
    const uint8_t bit = uint8_t(0x80 >> (index & 7));
    if (value != 0)
        row[index >> 3] |= bit;
    else
        row[index >> 3] &= uint8_t(~bit);
}

int32_t IESoftShadowMargin(int32_t offsetX, int32_t offsetY, double radius)
{
    // Computes twice the larger absolute offset plus trunc(5 · radius), with a minimum of 1.
    // Offsets 3 and −4 with radius 2.5 give 8 + 12 = 20.
    return std::max(2 * std::max(std::abs(offsetX), std::abs(offsetY)) + int32_t(5 * radius), 1);
}

int32_t IEBilinearSample(uint8_t tl, uint8_t tr, uint8_t bl, uint8_t br, double x, double y)
{
    // The fractions come from x and y themselves and are moved into 0..1 when negative: 2.25 gives
    // 0.25 and −0.25 gives 0.75. With tl = bl = 0, tr = br = 100 and fx = 0.25 the result
    // truncates to 25.
    double fx = x - std::trunc(x), fy = y - std::trunc(y);
    if (fx < 0)
        fx += 1;
    if (fy < 0)
        fy += 1;
    return int32_t((1 - fy) * ((1 - fx) * tl + fx * tr) + fy * ((1 - fx) * bl + fx * br));
}

void IEWave(TBitmap& bitmap, int32_t amplitude, int32_t waveLength, int32_t phase, bool reflective,
            const TIEProgressEvent& onProgress, TObject* sender)
{
    // Unlike the other routines, the plane is used at whatever byte count per pixel it has.
    const TIEPlane plane = IEPlaneOf(bitmap);
    // A picture below 2 × 2 has no block to sample (the clamp to W - 2 would read before the row).
    if (amplitude == 0 || waveLength == 0 || !plane.Valid() || plane.Width < 2 || plane.Height < 2)
        return;
    const int32_t W = plane.Width, H = plane.Height, bpp = plane.BytesPerPixel;
    // ax and ay shrink the longer axis, so distances are measured on an ellipse spanning the
    // picture. W = 201 and H = 101 give cx = 100, cy = 50 and ay = 0.5.
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
    double ax = 1, ay = 1;
    if (cx > cy)
        ay = cy / cx;
    else if (cy > cx)
        ax = cx / cy;
    std::vector<uint8_t> result(size_t(W) * size_t(H) * size_t(bpp));
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const double dx = (x - cx) * ax, dy = (y - cy) * ay;
            const double rr = std::sqrt(dx * dx + dy * dy);
            // The sine runs over the scaled radius with a period of 2 · waveLength pixels, shifted
            // by phase degrees.
            double s = std::sin(rr / (2.0 * waveLength) * 2 * Pi + phase * Pi / 180);
            double px, py;
            // The reflective mode scales the offset from the centre by |sin| · amplitude. The
            // other mode adds sin · amplitude to both offsets before the axis scaling is undone.
            if (reflective) {
                s = std::fabs(s) * amplitude;
                px = s * dx / ax + cx;
                py = s * dy / ay + cy;
            } else {
                s = s * amplitude;
                px = (s + dx) / ax + cx;
                py = (s + dy) / ay + cy;
            }
            // Sources are clamped to 0..W − 2 and 0..H − 2 so the 2 × 2 block stays inside the
            // plane; the weights still come from the fractions of px and py.
            const int32_t sx = std::clamp(int32_t(std::clamp(px, -1e9, 1e9)), 0, W - 2);
            const int32_t sy = std::clamp(int32_t(std::clamp(py, -1e9, 1e9)), 0, H - 2);
            uint8_t* out = &result[(size_t(y) * size_t(W) + size_t(x)) * size_t(bpp)];
            const uint8_t* t = plane.Pixel(sx, sy);
            const uint8_t* u = plane.Pixel(sx, sy + 1);
            for (int c = 0; c < bpp; ++c) {
                // In a four-byte plane the alpha byte is taken from the top-left sample and not
                // blended.
                if (bpp == 4 && c == kIEAlpha) {
                    out[c] = t[c];
                    continue;
                }
                out[c] = uint8_t(std::clamp(IEBilinearSample(t[c], t[bpp + c], u[c], u[bpp + c], px, py), 0, 255));
            }
        }
        if (onProgress)
            onProgress(sender, int32_t(int64_t(y) * 100 / H));
    }
    // The result replaces the plane row by row once every sample has been read.
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(plane.Row(y), &result[size_t(y) * size_t(W) * size_t(bpp)], size_t(W) * size_t(bpp));
}

void IEMorphFilterRect(TBitmap& bitmap, int32_t radius, int32_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    // Kinds outside 0..3 leave the bitmap unchanged.
    if (!plane.Valid() || kind < 0 || kind > 3)
        return;
    const TRectRange r = RangeOf(plane, x1, y1, x2, y2);
    if (r.Empty())
        return;
    // A negative radius counts as 0, so each window is the pixel itself.
    radius = std::max(radius, 0);
    const int32_t w = r.X2 - r.X1 + 1, h = r.Y2 - r.Y1 + 1;
    // For each kind, gives whether each pass takes the maximum (true) or the minimum grey; kinds 0
    // and 1 use only the first entry.
    static constexpr bool Passes[4][2] = {{true, true}, {false, false}, {false, true}, {true, false}};
    const int passCount = kind <= 1 ? 1 : 2;
    const double step = 100.0 / (h - 0.5);
    for (int pass = 0; pass < passCount; ++pass) {
        const bool maximum = Passes[kind][pass];
        // Each pass snapshots the rectangle's colours and greys, so windows read that pass's input
        // while pixels are rewritten; the second pass sees the first pass's output.
        std::vector<uint8_t> snap(size_t(w) * size_t(h) * 4);
        std::vector<int32_t> grey(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = plane.Pixel(r.X1 + x, r.Y1 + y);
                std::memcpy(&snap[(size_t(y) * size_t(w) + size_t(x)) * 4], p, 4);
                grey[size_t(y) * size_t(w) + size_t(x)] = Grey(p);
            }
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                int32_t best = maximum ? -1 : 256;
                size_t bestIndex = 0;
                // The window is clamped to the rectangle, repeating its border. On ties the first
                // pixel in row-major order wins because the comparison is strict.
                for (int32_t wy = y - radius; wy <= y + radius; ++wy)
                    for (int32_t wx = x - radius; wx <= x + radius; ++wx) {
                        const size_t i = size_t(std::clamp(wy, 0, h - 1)) * size_t(w) + size_t(std::clamp(wx, 0, w - 1));
                        if (maximum ? grey[i] > best : grey[i] < best) {
                            best = grey[i];
                            bestIndex = i;
                        }
                    }
                // A maximum of 0 or a minimum of 255 means every grey in the window is at that
                // extreme, and then the pixel keeps its colour.
                if ((maximum && best == 0) || (!maximum && best == 255))
                    continue;
                uint8_t* p = plane.Pixel(r.X1 + x, r.Y1 + y);
                // Only bytes 0..2 are copied from the chosen pixel's snapshot; byte 3 keeps its
                // value.
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = snap[bestIndex * 4 + size_t(ch)];
            }
            if (onProgress) {
                // Each pass fills an equal share of 0..100 by the rectangle rule. With h = 10 and
                // two passes, the first pass ends at 52 and the second starts at 55.
                const double part = step * (y + 1) / passCount + (pass * 100.0) / passCount;
                onProgress(sender, int32_t(part));
            }
        }
    }
}

void IEMorphFilter(TBitmap& bitmap, int32_t radius, int32_t kind, const TIEProgressEvent& onProgress, TObject* sender)
{
    // Width and height act as exclusive ends, so RangeOf covers the whole bitmap.
    IEMorphFilterRect(bitmap, radius, kind, 0, 0, bitmap.Width(), bitmap.Height(), onProgress, sender);
}

// ---------------------------------------------------------------------------------------------
// Filter files

void IELoadGraphFilter(TGraphFilter& filter, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // Reads up to 43 bytes: a three-byte signature followed by ten four-byte integers.
    const QByteArray bytes = file.read(43);
    // A wrong signature or fewer than 43 bytes returns without changing filter.
    if (bytes.size() < 3 || uint8_t(bytes[0]) != 1 || uint8_t(bytes[1]) != 3 || uint8_t(bytes[2]) != 3 ||
        bytes.size() < 43)
        return;
    int32_t v[10];
    for (int i = 0; i < 10; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData()) + 3 + 4 * i;
        // The bytes are read little-endian and combined in unsigned arithmetic, so the top byte's
        // shift stays defined before the cast to int32.
        v[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    // The first nine integers fill Values row by row, and the tenth is the divisor.
    for (int i = 0; i < 9; ++i)
        filter.Values[i / 3][i % 3] = v[i];
    filter.Divisor = v[9];
}

void IESaveGraphFilter(const TGraphFilter& filter, const QString& fileName)
{
    // Builds the whole content in memory first, in the layout IELoadGraphFilter reads: the
    // signature, nine weights row by row, then the divisor.
    QByteArray bytes("\x01\x03\x03", 3);
    const auto put = [&](int32_t value) {
        for (int k = 0; k < 4; ++k)
            bytes.append(char((uint32_t(value) >> (8 * k)) & 0xFF));
    };
    for (int i = 0; i < 9; ++i)
        put(filter.Values[i / 3][i % 3]);
    put(filter.Divisor);
    QFile file(fileName);
    // Opening truncates any existing file; if the open fails, EFCreateError carries the file name
    // and the error string.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}
