// Plain 2-D geometry: points, rectangles and the small functions on them. The matrices, the
// transform records and the double-precision point and rectangle live in the graphics layer
// (Compat/Graphics/Matrix2D.h), included here. Value functions without state; any thread may
// call them.
#pragma once

#include "Compat/Graphics/Matrix2D.h"

#include <cstdint>

TPoint PointRound(double x, double y);
double PointDistance(const TPoint& a, const TPoint& b);
int64_t CrossProduct(const TPoint& a, const TPoint& b, const TPoint& c);
int64_t DotProduct(const TPoint& a, const TPoint& b, const TPoint& c);
double DistanceToSegment(const TFloatPoint& p, const TPoint& a, const TPoint& b);
bool PtInRectF(const TFloatRect& r, const TFloatPoint& p);
bool PtFInRect(const TRect& r, const TFloatPoint& p);
TRect AspectFitRect(int32_t width, int32_t height, const TRect& bounds);
TRect MoveRectInside(const TRect& r, const TRect& bounds);
