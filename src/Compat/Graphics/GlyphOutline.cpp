/*
 * Builds a glyph outline from MoveTo, LineTo, curve and ClosePath calls and writes it out in the
 * Win32 TTPOLYGONHEADER/TTPOLYCURVE byte layout. The path owns its contours, and each contour owns
 * its primitives. CalcSize sums the byte sizes up the tree, so a caller can size a buffer before
 * FillBuffer writes every contour into it in order. All fields are written little-endian, and
 * every point is written as two 16.16 fixed values.
 */
#include "Compat/Graphics/GlyphOutline.h"

#include "Platform/Rtl/Exceptions.h"

#include <cmath>
#include <cstring>

namespace {

uint8_t* Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    return p + 2;
}

uint8_t* Put32(uint8_t* p, uint32_t v)
{
    p = Put16(p, uint16_t(v));
    return Put16(p, uint16_t(v >> 16));
}

uint8_t* PutPoint(uint8_t* p, TPointF pt)
{
    FIXED x = ToFixed(pt.X), y = ToFixed(pt.Y);
    p = Put16(p, x.fract);
    p = Put16(p, uint16_t(x.value));
    p = Put16(p, y.fract);
    return Put16(p, uint16_t(y.value));
}

} // namespace

// Example: -1.5 rounds to -98304, which is 0xFFFE8000; fract takes 0x8000 (one half) and value
// takes -2, and -2 + 0.5 gives back -1.5.
FIXED ToFixed(float v)
{
    // Two's complement 16.16: the integer part is the floor, the fraction what remains.
    int32_t fixed = int32_t(std::lround(double(v) * 65536.0));
    FIXED f;
    f.fract = uint16_t(uint32_t(fixed) & 0xFFFF);
    f.value = int16_t(fixed >> 16);
    return f;
}

uint32_t TQVTTFCurveElement::CalcSize() const
{
    switch (Kind) {
    case TT_PRIM_LINE: return 12;
    case TT_PRIM_QSPLINE: return 20;
    case TT_PRIM_CSPLINE: return 28;
    default: return 0;
    }
}

uint8_t* TQVTTFCurveElement::FillBuffer(uint8_t* buffer) const
{
    // An unknown Kind writes nothing, which matches the zero size CalcSize reports for it.
    if (CalcSize() == 0)
        return buffer;
    // Kind is written twice because it doubles as the point count: a line has 1 point, a quadratic
    // 2 and a cubic 3. That gives the 4 + 8·n sizes in CalcSize.
    buffer = Put16(buffer, Kind);
    buffer = Put16(buffer, Kind);
    for (int i = 0; i < Kind; ++i)
        buffer = PutPoint(buffer, Points[i]);
    return buffer;
}

uint32_t TQVTTFCurve::CalcSize() const
{
    // The 16 header bytes are the size field, the polygon type and the start point.
    uint32_t size = 16;
    for (const auto& e : Elements)
        size += e->CalcSize();
    return size;
}

uint8_t* TQVTTFCurve::FillBuffer(uint8_t* buffer) const
{
    // The size field covers the header plus all of its records, so a reader can step from one
    // contour to the next.
    buffer = Put32(buffer, CalcSize());
    buffer = Put32(buffer, TT_POLYGON_TYPE);
    buffer = PutPoint(buffer, StartPoint);
    for (const auto& e : Elements)
        buffer = e->FillBuffer(buffer);
    return buffer;
}

TQVTTFCurve& TQVTTFPath::OpenCurve()
{
    // A primitive needs a last contour that is not yet closed, so a LineTo after ClosePath must be
    // preceded by a fresh MoveTo.
    RtlAssert(!Curves.empty() && !Curves.back()->Closed);
    return *Curves.back();
}

void TQVTTFPath::MoveTo(TPointF p)
{
    auto curve = std::make_unique<TQVTTFCurve>();
    curve->StartPoint = p;
    Curves.push_back(std::move(curve));
}

void TQVTTFPath::LineTo(TPointF p)
{
    auto e = std::make_unique<TQVTTFCurveElement>();
    e->Kind = TT_PRIM_LINE;
    e->Points[0] = p;
    OpenCurve().Elements.push_back(std::move(e));
}

void TQVTTFPath::QuadCurveTo(TPointF c, TPointF p)
{
    auto e = std::make_unique<TQVTTFCurveElement>();
    e->Kind = TT_PRIM_QSPLINE;
    e->Points[0] = c;
    e->Points[1] = p;
    OpenCurve().Elements.push_back(std::move(e));
}

void TQVTTFPath::CubicCurveTo(TPointF c1, TPointF c2, TPointF p)
{
    auto e = std::make_unique<TQVTTFCurveElement>();
    e->Kind = TT_PRIM_CSPLINE;
    e->Points[0] = c1;
    e->Points[1] = c2;
    e->Points[2] = p;
    OpenCurve().Elements.push_back(std::move(e));
}

void TQVTTFPath::ClosePath()
{
    RtlAssert(!Curves.empty());
    Curves.back()->Closed = true;
}

uint32_t TQVTTFPath::CalcSize() const
{
    uint32_t size = 0;
    for (const auto& c : Curves)
        size += c->CalcSize();
    return size;
}

// The buffer must hold at least CalcSize() bytes; each curve's FillBuffer returns the position
// where the next one starts.
void TQVTTFPath::FillBuffer(uint8_t* buffer) const
{
    for (const auto& c : Curves)
        buffer = c->FillBuffer(buffer);
}
