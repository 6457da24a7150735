// The object behind a region handle: a plain list of rectangles, also built from polygons.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"
#include "Platform/Rtl/Object.h"

#include <cstddef>
#include <vector>

// Region kinds and polygon fill modes of the Windows interface.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// The region kind for a number of rectangles: 0 → NULLREGION, 1 → SIMPLEREGION, more → COMPLEXREGION.
int RegionKindOfCount(size_t count);

// A region as the flat API keeps it: rectangles in insertion order, never merged or normalised,
// empty ones kept. The flat API reads and replaces Rectangles directly. Main thread only.
class TWinRegion : public TObject {
public:
    TWinRegion() = default;
    explicit TWinRegion(const TWinRegion& source) : TObject(), Rectangles(source.Rectangles) {}

    static TWinRegion* CreateRect(const TRect& rect);
    // Polygon corners are pixel positions and the outline's pixels belong to the region (the
    // square (0,0)-(5,5) covers 6 × 6 pixels). Inside is decided per row by the fill mode
    // (ALTERNATE: even-odd, WINDING: non-zero), so concave parts and holes stay outside.
    static TWinRegion* CreatePolygon(const std::vector<TPoint>& polygon, int fillMode = ALTERNATE);
    // One polygon per count, the points consumed in order; each polygon's rectangles are appended
    // separately. Counts that ask for more points than given raise EArgumentException.
    static TWinRegion* CreatePolyPolygon(const std::vector<TPoint>& points, const std::vector<int>& counts,
                                         int fillMode = ALTERNATE);

    void Clear() { Rectangles.clear(); }
    bool IsPtInRegion(int32_t x, int32_t y) const;
    bool IsRectInRegion(const TRect& r) const;
    int RegionComplexity() const { return RegionKindOfCount(Rectangles.size()); }
    void OffSet(int32_t x, int32_t y);

    std::vector<TRect> Rectangles;

private:
    void AddPolygon(const TPoint* points, int count, int fillMode);
};
