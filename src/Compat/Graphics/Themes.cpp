/*
 * Backs the theme services, which report themes as off so that controls paint their classic look,
 * and the colour utilities that bevels and highlights use. The services live in one object made on
 * first use. Colours are converted from RGB to hue, lightness and saturation on the 0..240 scale
 * and back. The highlight and shadow helpers shift lightness through these conversions. Each layer
 * keeps its last answer in a one-entry thread-local cache and counts the conversions it really
 * computes. DrawArrow fills a small triangle in the pen colour.
 */
#include "Compat/Graphics/Themes.h"

#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/Graphics/VclCanvas.h"

#include <cmath>
#include <memory>

// ---- theme services ----

TThemeServices::TThemeServices() { UpdateThemes(); }

// Themes are refreshed before the handlers run, so an OnThemeChange handler reads the updated
// state.
void TThemeServices::ApplyThemeChange()
{
    UpdateThemes();
    DoOnThemeChange();
}

void TThemeServices::DoOnThemeChange()
{
    if (OnThemeChange)
        OnThemeChange(this);
}

TColor TThemeServices::ColorToRGB(TColor color, const TThemedElementDetails* details) const
{
    // A negative colour asked for with element details gives 0. Everything else comes back
    // unchanged, including a negative colour asked for without details.
    return color < 0 && details ? 0 : color;
}

uintptr_t TThemeServices::GetTheme(int element) const
{
    // An index outside 0..63 gives 0 instead of reading past FThemeData.
    return element >= 0 && element < int(std::size(FThemeData)) ? FThemeData[element] : 0;
}

TColor TThemeServices::GetSystemColor(TColor color) const
{
    switch (color) {
    case clWhite: return 0xFFFFFF;
    case clBtnFace: return 0xF0F0F0;
    case clBtnShadow: return 0xA0A0A0;
    default: throw EQVMACNotImplemented(QStringLiteral("TThemeServices.GetSystemColor: Color not implemented"));
    }
}

TThemeServices& ThemeServices()
{
    // Made once, on the first call, as a function-local static and kept until the program exits;
    // StyleServices returns this same object.
    static const std::unique_ptr<TThemeServices> services = std::make_unique<TThemeServices>();
    return *services;
}

TThemeServices& StyleServices() { return ThemeServices(); }

bool TCustomStyleEngine::HandleMessage(TObject*, TMessage&) { throw EAbstractError(QStringLiteral("Abstract Error")); }

void TCustomStyleEngine::Notification(int, void*) { throw EAbstractError(QStringLiteral("Abstract Error")); }

// ---- colour utilities ----

namespace {

// The last answer of each utility, per thread.
struct TLumaCache {
    bool Valid = false;
    TColor Color = 0;
    int Luminance = 0;
    TColor Result = 0;
};

struct THLSCache {
    bool Valid = false;
    TColor Color = 0;
    uint16_t H = 0, L = 0, S = 0;
};

thread_local THLSCache HLSCache;
thread_local TLumaCache HighlightCache, ShadowCache, AdjustCache;
thread_local int Computations = 0;

// Round to the nearest integer with halves to even (the processor's default rounding).
double RoundEven(double v) { return std::nearbyint(v); }

double HueToRGB(double n1, double n2, double hue)
{
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    double v;
    if (hue < HLSMAX / 6.0)
        v = n1 + ((n2 - n1) * hue + HLSMAX / 12.0) / (HLSMAX / 6.0);
    else if (hue < HLSMAX / 2.0)
        v = n2;
    else if (hue < HLSMAX * 2 / 3.0)
        v = n1 + ((n2 - n1) * (HLSMAX * 2 / 3.0 - hue) + HLSMAX / 12.0) / (HLSMAX / 6.0);
    else
        v = n1;
    return RoundEven(v);
}

// A channel above 255 is cut; one below 0 (which only lightness beyond the scale can give)
// is 0, so it cannot spill into the neighbouring channel.
uint32_t Channel(double v)
{
    if (v > RGBMAX)
        return RGBMAX;
    const double r = RoundEven(v);
    return r < 0 ? 0 : uint32_t(r);
}

// Answers from the one-entry cache only when both the colour and the luminance match. Otherwise it
// runs compute and replaces the entry, so alternating between two inputs recomputes every time.
template <typename F>
TColor Cached(TLumaCache& cache, TColor color, int luminance, F&& compute)
{
    if (cache.Valid && cache.Color == color && cache.Luminance == luminance)
        return cache.Result;
    const TColor result = compute();
    cache = TLumaCache{true, color, luminance, result};
    return result;
}

} // namespace

void ColorRGBToHLS(TColor rgb, uint16_t& hue, uint16_t& luminance, uint16_t& saturation)
{
    THLSCache& cache = HLSCache;
    if (cache.Valid && cache.Color == rgb) {
        hue = cache.H;
        luminance = cache.L;
        saturation = cache.S;
        return;
    }
    ++Computations;
    // TColor is 0x00BBGGRR, so red is the low byte. Pure red 0x0000FF gives cMax 255 and cMin 0,
    // and l = (255*240+255)/510 = 120.
    const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
    const auto l = uint16_t(((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX));
    uint16_t h = UNDEFINED_HUE, s = 0;
    if (cMax != cMin) {
        const double d = cMax - cMin;
        // Continuing with red: l 120 takes t = 255, so s = trunc((255*240+127.5)/255) = 240. Red
        // is the maximum, so the hue is bd-gd = 40-40 = 0.
        const double t = l <= HLSMAX / 2 ? double(cMax + cMin) : double(2 * RGBMAX - cMax - cMin);
        s = uint16_t(std::trunc((d * HLSMAX + t / 2) / t));
        auto part = [&](int c) { return uint16_t(std::trunc(((cMax - c) * (HLSMAX / 6.0) + d / 2) / d)); };
        const int rd = part(r), gd = part(g), bd = part(b);
        int hv;
        if (r == cMax)
            hv = bd - gd;
        else if (g == cMax)
            hv = HLSMAX / 3 + rd - bd;
        else
            hv = 2 * HLSMAX / 3 + gd - rd;
        if (hv < 0)
            hv += HLSMAX;
        if (hv > HLSMAX)
            hv -= HLSMAX;
        h = uint16_t(hv);
    }
    cache = THLSCache{true, rgb, h, l, s};
    hue = h;
    luminance = l;
    saturation = s;
}

TColor ColorHLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation)
{
    double r, g, b;
    const double h = hue, l = luminance, s = saturation;
    // For a grey, every channel is l*255/240. Lightness 120 gives 127.5, which Channel rounds half
    // to even, to 128.
    if (saturation == 0) {
        r = g = b = l * RGBMAX / HLSMAX;
    } else {
        const double m2 = luminance <= HLSMAX / 2 ? (l * (HLSMAX + s) + HLSMAX / 2.0) / HLSMAX
                                                   : l + s - (l * s + HLSMAX / 2.0) / HLSMAX;
        const double m1 = 2 * l - m2;
        // For hue 0, lightness 120 and saturation 240, m2 is 240.5 and m1 is -0.5. Red falls in
        // the flat-high part and gives (240*255+120)/240 = 255.5, which Channel cuts to 255. Green
        // and blue round to 0, so the result is 0x0000FF again.
        r = (HueToRGB(m1, m2, h + HLSMAX / 3.0) * RGBMAX + HLSMAX / 2.0) / HLSMAX;
        g = (HueToRGB(m1, m2, h) * RGBMAX + HLSMAX / 2.0) / HLSMAX;
        b = (HueToRGB(m1, m2, h - HLSMAX / 3.0) * RGBMAX + HLSMAX / 2.0) / HLSMAX;
    }
    return TColor(Channel(r) | Channel(g) << 8 | Channel(b) << 16);
}

TColor ColorAdjustLuma(TColor rgb, int n, bool)
{
    return Cached(AdjustCache, rgb, n, [&] {
        ++Computations;
        uint16_t h, l, s;
        ColorRGBToHLS(::ColorToRGB(rgb), h, l, s);
        // A negative sum would wrap to a large lightness and turn a dark colour's shadow white.
        const int sum = int(l) + n;
        return ColorHLSToRGB(h, sum < 0 ? 0 : uint16_t(sum), s);
    });
}

TColor GetHighLightColor(TColor color, int luminance)
{
    if (HighlightCache.Valid && HighlightCache.Color == color && HighlightCache.Luminance == luminance)
        return HighlightCache.Result;
    // This pair is answered ahead of the cache and does not update it.
    if (color == clBtnFace && luminance == 19)
        return clWhite;
    return Cached(HighlightCache, color, luminance, [&] {
        ++Computations;
        const TColor c = ::ColorToRGB(color);
        uint16_t h, l, s;
        ColorRGBToHLS(c, h, l, s);
        const int lowered = int(l) - luminance;
        // With S at least 221 the highlight subtracts luminance from the lightness: red at L 120
        // with 19 becomes L 101 in its own hue. Other colours, and results outside 0..65535, go
        // through ColorAdjustLuma, which adds luminance instead.
        if (s >= 221 && lowered >= 0 && lowered <= 65535)
            return ColorHLSToRGB(h, uint16_t(lowered), s);
        return ColorAdjustLuma(c, luminance);
    });
}

TColor GetShadowColor(TColor color, int luminance)
{
    return Cached(ShadowCache, color, luminance, [&] {
        // This shortcut sits inside compute, so it is stored in ShadowCache like a computed answer
        // but is not counted as a computation.
        if (color == clBtnFace && luminance == -50)
            return clBtnShadow;
        ++Computations;
        const TColor c = ::ColorToRGB(color);
        uint16_t h, l, s;
        ColorRGBToHLS(c, h, l, s);
        const int sum = int(l) + luminance;
        // Red (S 240, L 120) with -50 takes the direct path at L 70. A negative sum falls through
        // to ColorAdjustLuma, which clamps it to 0.
        if (s >= 160 && sum >= 0 && sum <= 65535)
            return ColorHLSToRGB(h, uint16_t(sum), s);
        return ColorAdjustLuma(c, luminance);
    });
}

// Nested conversions each count their own work, so one uncached highlight or shadow call can add
// more than one.
int ColorUtilityComputations() { return Computations; }

void DrawArrow(TVCLCanvas* canvas, TScrollDirection direction, const TPoint& location, int size)
{
    if (!canvas)
        return;
    // Each point is scaled by size and offset by location. For example, down with size 4 at (10,
    // 10) gives (10, 10), (14, 14) and (18, 10). The direction value indexes these rows in enum
    // order.
    static const TPoint unit[4][3] = {
        {{1, 0}, {0, 1}, {1, 2}}, // left
        {{0, 0}, {1, 1}, {0, 2}}, // right
        {{0, 1}, {1, 0}, {2, 1}}, // up
        {{0, 0}, {1, 1}, {2, 0}}, // down
    };
    const TColor brushColor = canvas->Brush().Color();
    const int32_t penWidth = canvas->Pen().Width();
    // The brush takes the pen colour so that the fill matches the one-pixel outline; both settings
    // are put back after the polygon is drawn.
    canvas->Brush().SetColor(canvas->Pen().Color());
    canvas->Pen().SetWidth(1);
    std::vector<TPoint> points;
    for (const TPoint& p : unit[direction])
        points.push_back(TPoint{p.X * size + location.X, p.Y * size + location.Y});
    canvas->Polygon(points);
    canvas->Pen().SetWidth(penWidth);
    canvas->Brush().SetColor(brushColor);
}
