/*
 * Integer point and rectangle helpers. Cross and dot products of 32-bit points are computed in 128
 * bits and clamped to 64. DistanceToSegment picks the nearest end point or the perpendicular
 * distance from the signs of those products. The rest are half-open hit tests and the fitting or
 * moving of a rectangle inside bounds.
 */
#include "Units/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

TPoint PointRound(double x, double y) { return {RoundToInt(x), RoundToInt(y)}; }

double PointDistance(const TPoint& a, const TPoint& b)
{
    // Differences are taken in 64 bits, because two coordinates far apart overflow int32 when
    // subtracted.
    const double dx = double(int64_t(b.X) - a.X), dy = double(int64_t(b.Y) - a.Y);
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

// Differences of 32-bit coordinates need 33 bits, their products 66: the sums are taken in 128
// bits and kept inside the 64-bit result (only their sign and size matter to the callers).
int64_t Saturated(__int128 value)
{
    constexpr int64_t Max = std::numeric_limits<int64_t>::max(), Min = std::numeric_limits<int64_t>::min();
    return value > Max ? Max : value < Min ? Min : int64_t(value);
}

__int128 Diff(int32_t a, int32_t b) { return __int128(a) - b; }

__int128 Cross(const TPoint& a, const TPoint& b, const TPoint& c)
{
    // The z component of (b-a)×(c-a). For a=(0,0), b=(1,0), c=(0,1) it is 1·1 - 0·0 = 1, and its
    // sign tells which side of line ab the point c lies on.
    return Diff(c.Y, a.Y) * Diff(b.X, a.X) - Diff(b.Y, a.Y) * Diff(c.X, a.X);
}

} // namespace

int64_t CrossProduct(const TPoint& a, const TPoint& b, const TPoint& c) { return Saturated(Cross(a, b, c)); }

int64_t DotProduct(const TPoint& a, const TPoint& b, const TPoint& c)
{
    // (b-a)·(c-b) is positive only when c lies past b in the direction from a to b.
    return Saturated(Diff(b.X, a.X) * Diff(c.X, b.X) + Diff(b.Y, a.Y) * Diff(c.Y, b.Y));
}

double DistanceToSegment(const TFloatPoint& p, const TPoint& a, const TPoint& b)
{
    // p is rounded to whole units first, so the answer is the distance of that integer point.
    const TPoint c = PointRound(p.X, p.Y);
    // Example: a=(0,0), b=(10,0), p=(12,0). (10,0)·(2,0) = 20 > 0, so the nearest point is b and
    // the answer is 2. The second test, with a and b swapped, catches points before a.
    if (DotProduct(a, b, c) > 0)
        return PointDistance(b, c);
    if (DotProduct(b, a, c) > 0)
        return PointDistance(a, c);
    const double length = PointDistance(a, b);
    if (length == 0) // a segment of one point: the distance to that point
        return PointDistance(a, c);
    // Here c lies between the ends, so it is the perpendicular distance. The unclamped 128-bit
    // cross product keeps full precision: p=(5,3) on the segment above gives 30/10 = 3.
    return std::abs(double(Cross(a, b, c)) / length);
}

bool PtInRectF(const TFloatRect& r, const TFloatPoint& p)
{
    // Half-open: a point on the Right or Bottom edge is outside, so adjacent rectangles never both
    // claim it.
    return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}

bool PtFInRect(const TRect& r, const TFloatPoint& p)
{
    return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}

TRect AspectFitRect(int32_t width, int32_t height, const TRect& bounds)
{
    const double bw = double(bounds.Right) - bounds.Left, bh = double(bounds.Bottom) - bounds.Top;
    // Nothing to fit, or nowhere to fit it: the bounds as they are (no division by zero).
    if (width == 0 || height == 0 || bw <= 0 || bh <= 0)
        return bounds;
    const double ratio = double(width) / height;
    int64_t w, h;
    // Example: 1600×900 into (0,0,800,800). The ratio 1.78 exceeds 1, so the width fills: w=800,
    // h=round(800/1.78)=450, and centring gives top 175, that is (0,175,800,625).
    if (ratio > bw / bh) {
        w = int64_t(bw);
        h = RoundToInt(bw / ratio);
    } else {
        h = int64_t(bh);
        w = RoundToInt(bh * ratio);
    }
    // Any leftover space is split evenly; integer division puts an odd extra unit after the image.
    const int64_t left = bounds.Left + (int64_t(bw) - w) / 2;
    const int64_t top = bounds.Top + (int64_t(bh) - h) / 2;
    return {int32_t(left), int32_t(top), int32_t(left + w), int32_t(top + h)};
}

TRect MoveRectInside(const TRect& r, const TRect& bounds)
{
    TRect result = r;
    auto shift = [&](int64_t dx, int64_t dy) {
        result.Left = int32_t(result.Left + dx);
        result.Right = int32_t(result.Right + dx);
        result.Top = int32_t(result.Top + dy);
        result.Bottom = int32_t(result.Bottom + dy);
    };
    // Left and top are fixed first, then right and bottom. A rectangle larger than the bounds ends
    // up aligned with the right and bottom edges: 0..200 in 50..150 becomes 50..250, then
    // -50..150.
    if (result.Left < bounds.Left)
        shift(int64_t(bounds.Left) - result.Left, 0);
    if (result.Top < bounds.Top)
        shift(0, int64_t(bounds.Top) - result.Top);
    if (result.Right > bounds.Right)
        shift(int64_t(bounds.Right) - result.Right, 0);
    if (result.Bottom > bounds.Bottom)
        shift(0, int64_t(bounds.Bottom) - result.Bottom);
    return result;
}
