/*
 * Turns rectangles and polygons into the rectangle lists behind region handles, and answers point
 * and rectangle hit tests and offsets on those lists. A polygon is rasterised row by row. Its
 * outline pixels are traced first, then the inside is added from the edge crossings on each row.
 * Each row's spans are sorted and joined, and runs of rows with identical spans become one
 * rectangle each. CreatePolyPolygon checks every count before building, and each AddPolygon call
 * appends to Rectangles.
 */
#include "Compat/Graphics/Regions.h"

#include "Platform/Rtl/Exceptions.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdlib>

namespace {

// Both ends are inclusive; flush turns End into an exclusive Right by adding 1.
struct TSpan {
    int32_t Start, End; // inclusive pixel columns
    bool operator==(const TSpan&) const = default;
};

// The pixels of the line from a to b, both ends included, by Bresenham's rule.
template <typename F>
void BresenhamLine(TPoint a, TPoint b, F plot)
{
    // The differences are 64-bit, so a line from INT32_MIN to INT32_MAX cannot overflow. For
    // example, (0,0) to (4,2) gives dx=4, dy=2, d=0 and plots (0,0), (1,1), (2,1), (3,2), (4,2).
    int64_t dx = std::llabs(int64_t(b.X) - a.X), dy = std::llabs(int64_t(b.Y) - a.Y);
    int sx = b.X >= a.X ? 1 : -1, sy = b.Y >= a.Y ? 1 : -1;
    bool xMajor = dx >= dy;
    int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int64_t d = 2 * minor - major;
    int64_t x = a.X, y = a.Y;
    for (int64_t i = 0; i <= major; ++i) {
        plot(int32_t(x), int32_t(y));
        if (d < 0) {
            d += 2 * minor;
        } else {
            d += 2 * (minor - major);
            if (xMajor)
                y += sy;
            else
                x += sx;
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

// Sorts and joins overlapping or touching spans.
void NormaliseSpans(std::vector<TSpan>& spans)
{
    std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
    size_t out = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        // Touching spans join too, so {1,3} and {4,6} become {1,6}. The 64-bit End+1 cannot
        // overflow at INT32_MAX.
        if (out > 0 && int64_t(spans[i].Start) <= int64_t(spans[out - 1].End) + 1)
            spans[out - 1].End = std::max(spans[out - 1].End, spans[i].End);
        else
            spans[out++] = spans[i];
    }
    spans.resize(out);
}

// Exclusive edges and offsets that would leave the 32-bit range stop at its end.
int32_t Saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// More rows than this would need more memory than any screen region can justify.
constexpr int64_t MaxPolygonRows = 1 << 22;

} // namespace

int RegionKindOfCount(size_t count)
{
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

TWinRegion* TWinRegion::CreateRect(const TRect& rect)
{
    auto* region = new TWinRegion;
    region->Rectangles.push_back(rect);
    return region;
}

TWinRegion* TWinRegion::CreatePolygon(const std::vector<TPoint>& polygon, int fillMode)
{
    // The whole vector is one polygon with a single count.
    return CreatePolyPolygon(polygon, {int(polygon.size())}, fillMode);
}

TWinRegion* TWinRegion::CreatePolyPolygon(const std::vector<TPoint>& points, const std::vector<int>& counts, int fillMode)
{
    // Every count is summed and checked before any region is allocated, so a bad list builds
    // nothing.
    size_t needed = 0;
    for (int c : counts) {
        if (c < 0)
            throw EArgumentException(QStringLiteral("Polygon count %1 is negative").arg(c));
        needed += size_t(c);
    }
    if (needed > points.size())
        throw EArgumentException(
            QStringLiteral("Polygon counts ask for %1 points, %2 given").arg(needed).arg(points.size()));
    // The unique_ptr frees the region if AddPolygon throws (too many rows). release hands
    // ownership to the caller.
    auto region = std::make_unique<TWinRegion>();
    size_t first = 0;
    for (int c : counts) {
        region->AddPolygon(points.data() + first, c, fillMode);
        first += size_t(c);
    }
    return region.release();
}

void TWinRegion::AddPolygon(const TPoint* points, int count, int fillMode)
{
    // Repeated consecutive points and closing copies of the first point are dropped. A single
    // distinct point is kept as a one-point polygon, so its one self-edge is horizontal and yields
    // a one-pixel span.
    std::vector<TPoint> v;
    for (int i = 0; i < count; ++i)
        if (v.empty() || !(v.back() == points[i]))
            v.push_back(points[i]);
    while (v.size() > 1 && v.back() == v.front())
        v.pop_back();
    if (v.empty())
        return;

    int32_t top = v[0].Y, bottom = v[0].Y;
    for (const TPoint& p : v) {
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    int64_t rowCount = int64_t(bottom) - top + 1;
    // This check runs before the per-row vectors are allocated.
    if (rowCount > MaxPolygonRows)
        throw EArgumentException(QStringLiteral("Polygon spans %1 rows, at most %2 are supported").arg(rowCount).arg(MaxPolygonRows));

    // The outline's own pixels.
    std::vector<std::vector<TSpan>> rows(static_cast<size_t>(rowCount));
    size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        TPoint a = v[i], b = v[(i + 1) % n];
        // A horizontal edge goes in whole as one span; it never adds crossings.
        if (a.Y == b.Y)
            rows[size_t(a.Y - top)].push_back({std::min(a.X, b.X), std::max(a.X, b.X)});
        else
            BresenhamLine(a, b, [&](int32_t x, int32_t y) { rows[size_t(y - top)].push_back({x, x}); });
    }

    // The inside, sampled on each row through the pixel centres; an edge counts from its upper
    // end and not at its lower end, so a vertex between two edges is crossed once.
    struct TCrossing {
        double X;
        int Direction;
    };
    std::vector<TCrossing> crossings;
    for (int64_t y = top; y <= bottom; ++y) {
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            TPoint a = v[i], b = v[(i + 1) % n];
            if (a.Y == b.Y)
                continue;
            // Swapping makes a the upper end, and the half-open test y in [a.Y, b.Y) keeps an
            // edge's lower end out.
            int direction = b.Y > a.Y ? 1 : -1;
            if (direction < 0)
                std::swap(a, b);
            if (y < a.Y || y >= b.Y)
                continue;
            // This interpolates in double from 64-bit differences. For example, the edge
            // (0,0)-(4,8) at y=2 gives x=1.
            double x = a.X + double(y - a.Y) * double(int64_t(b.X) - a.X) / double(int64_t(b.Y) - a.Y);
            crossings.push_back({x, direction});
        }
        std::sort(crossings.begin(), crossings.end(), [](const TCrossing& l, const TCrossing& r) { return l.X < r.X; });
        int winding = 0;
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            // ALTERNATE counts crossings for parity, while WINDING sums the edge directions.
            winding += fillMode == WINDING ? crossings[k].Direction : 1;
            bool inside = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
            if (!inside)
                continue;
            // These are the integer columns between two crossings. Crossings at 1.5 and 4.2 give
            // columns 2..4. A gap narrower than a column, such as 2.3 to 2.7, gives from > to and
            // adds nothing.
            double from = std::ceil(crossings[k].X), to = std::floor(crossings[k + 1].X);
            if (from <= to)
                rows[size_t(y - top)].push_back({int32_t(from), int32_t(to)});
        }
    }

    // Rows with the same spans as the rows above them extend those rectangles downwards.
    std::vector<TSpan> pending;
    int32_t pendingTop = top;
    // Each pending span becomes a rectangle from pendingTop down to endRow, which is exclusive.
    auto flush = [&](int32_t endRow) {
        for (const TSpan& s : pending)
            Rectangles.push_back({s.Start, pendingTop, Saturate(int64_t(s.End) + 1), endRow});
    };
    for (int64_t r = 0; r < rowCount; ++r) {
        std::vector<TSpan>& spans = rows[size_t(r)];
        NormaliseSpans(spans);
        int32_t y = int32_t(top + r);
        // A row whose spans differ from the run above closes that run at its own y. An empty row
        // starts an empty run, which adds no rectangles.
        if (r == 0 || spans != pending) {
            if (r > 0)
                flush(y);
            pending = spans;
            pendingTop = y;
        }
    }
    // The last run ends just below the bottom row.
    flush(Saturate(int64_t(bottom) + 1));
}

bool TWinRegion::IsPtInRegion(int32_t x, int32_t y) const
{
    // Right and Bottom are exclusive, so x == Right is outside.
    for (const TRect& r : Rectangles)
        if (r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom)
            return true;
    return false;
}

bool TWinRegion::IsRectInRegion(const TRect& R) const
{
    // The comparisons are strict, so rectangles that only share an edge do not count as
    // overlapping.
    for (const TRect& r : Rectangles)
        if (R.Left < r.Right && R.Right > r.Left && R.Top < r.Bottom && R.Bottom > r.Top)
            return true;
    return false;
}

// Each edge is clamped to the 32-bit range, so a rectangle pushed past it can collapse to zero
// width or height.
void TWinRegion::OffSet(int32_t x, int32_t y)
{
    for (TRect& r : Rectangles) {
        r.Left = Saturate(int64_t(r.Left) + x);
        r.Right = Saturate(int64_t(r.Right) + x);
        r.Top = Saturate(int64_t(r.Top) + y);
        r.Bottom = Saturate(int64_t(r.Bottom) + y);
    }
}
