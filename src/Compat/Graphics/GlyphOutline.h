// Glyph outlines in the binary form of GetGlyphOutline: TTPOLYGONHEADER blocks of TTPOLYCURVE records.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"
#include "Platform/Rtl/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint16_t TT_PRIM_LINE = 1;
constexpr uint16_t TT_PRIM_QSPLINE = 2;
constexpr uint16_t TT_PRIM_CSPLINE = 3;
constexpr uint32_t TT_POLYGON_TYPE = 24;
constexpr int32_t GDI_ERROR = -1;

// A 16.16 fixed-point value as Win32 lays it out: fract (unsigned) first, then value (signed).
struct FIXED {
    uint16_t fract = 0;
    int16_t value = 0;
};
FIXED ToFixed(float v);

// One primitive of a contour: a line (end point), a quadratic (control, end) or a cubic
// (two controls, end).
class TQVTTFCurveElement : public TObject {
public:
    uint8_t Kind = 0;
    TPointF Points[3];
    uint32_t CalcSize() const;
    uint8_t* FillBuffer(uint8_t* buffer) const;
};

// One contour: its start point and primitives; closing adds no line.
class TQVTTFCurve : public TObject {
public:
    TPointF StartPoint;
    bool Closed = false;
    std::vector<std::unique_ptr<TQVTTFCurveElement>> Elements;
    uint32_t CalcSize() const;
    uint8_t* FillBuffer(uint8_t* buffer) const;
};

// A glyph's outline collected from path elements. A line or curve without an open contour is a
// programming error (EAssertionFailed).
class TQVTTFPath : public TObject {
public:
    std::vector<std::unique_ptr<TQVTTFCurve>> Curves;
    void MoveTo(TPointF p);
    void LineTo(TPointF p);
    void QuadCurveTo(TPointF c, TPointF p);
    void CubicCurveTo(TPointF c1, TPointF c2, TPointF p);
    void ClosePath();
    uint32_t CalcSize() const;
    void FillBuffer(uint8_t* buffer) const;

private:
    TQVTTFCurve& OpenCurve();
};
