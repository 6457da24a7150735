/*
 * Checks how region objects turn polygons into sorted lists of rectangles with exclusive right and
 * bottom edges, then answer point and rectangle hits, offset and clear. Polygon vertices are
 * inclusive, so a 0..5 square becomes {0, 0, 6, 6}. Equal neighbouring rows merge into one
 * rectangle. Fill mode decides overlaps, and coordinates stop at the ends of the 32-bit range.
 */
#include "Compat/Graphics/Regions.h"
#include "Platform/Rtl/Exceptions.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using TRects = std::vector<TRect>;

// Owns the pointer CreatePolygon returns, so each case frees its region.
std::unique_ptr<TWinRegion> Polygon(std::vector<TPoint> points, int fillMode = ALTERNATE)
{
    return std::unique_ptr<TWinRegion>(TWinRegion::CreatePolygon(points, fillMode));
}

TRects Rows(std::initializer_list<TRect> r) { return TRects(r); }

struct TPolygonCase {
    const char* Name;
    std::vector<TPoint> Points;
    TRects Expected;
};

TEST(RegionsTest, PolygonsScanConvert)
{
    TRects triangle;
    // Row y runs from x 0 to 10 − y inclusive, so its exclusive right is 11 − y: y = 0 gives {0,
    // 0, 11, 1}, y = 10 gives {0, 10, 1, 11}.
    for (int y = 0; y <= 10; ++y)
        triangle.push_back({0, y, 11 - y, y + 1});
    const TPolygonCase cases[] = {
        {"right triangle", {{0, 10}, {0, 0}, {10, 0}}, triangle},
        {"slanted triangle", {{2, 0}, {4, 4}, {0, 4}}, Rows({{2, 0, 3, 1}, {2, 1, 4, 2}, {1, 2, 4, 3}, {1, 3, 5, 4}, {0, 4, 5, 5}})},
        // The gap between the arms of a U stays outside.
        {"U shape", {{0, 9}, {0, 0}, {9, 0}, {9, 9}, {6, 9}, {6, 3}, {3, 3}, {3, 9}},
         Rows({{0, 0, 10, 4}, {0, 4, 4, 10}, {6, 4, 10, 10}})},
        {"square", {{0, 5}, {0, 0}, {5, 0}, {5, 5}}, Rows({{0, 0, 6, 6}})},
        // A first edge that is horizontal keeps its row.
        {"square from a horizontal edge", {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, Rows({{0, 0, 6, 6}})},
        {"one point", {{7, 3}, {7, 3}, {7, 3}}, Rows({{7, 3, 8, 4}})},
        {"no points", {}, {}},
        {"closed explicitly", {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}}, Rows({{0, 0, 4, 4}})},
    };
    for (const TPolygonCase& c : cases) {
        auto region = Polygon(c.Points);
        // Compares the whole list, so the order and merging of rows matter too: the U's first four
        // rows come back as one rectangle.
        EXPECT_EQ(region->Rectangles, c.Expected) << c.Name;
    }
}

TEST(RegionsTest, FillModesDecideSelfOverlaps)
{
    // A five-pointed star drawn in one stroke: its centre is enclosed twice.
    std::vector<TPoint> star = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
    auto alternate = Polygon(star, ALTERNATE);
    auto winding = Polygon(star, WINDING);
    // ALTERNATE leaves the twice-enclosed centre out, while WINDING fills it.
    EXPECT_FALSE(alternate->IsPtInRegion(50, 50));
    EXPECT_TRUE(winding->IsPtInRegion(50, 50));
    EXPECT_TRUE(alternate->IsPtInRegion(50, 10));
    EXPECT_TRUE(alternate->IsPtInRegion(10, 36));
    EXPECT_FALSE(alternate->IsPtInRegion(10, 60));
}

TEST(RegionsTest, PolyPolygonKeepsPolygonsApart)
{
    std::vector<TPoint> points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
    // The counts {4, 4} split the eight points into two squares. Their overlapping rectangles stay
    // two separate entries.
    std::unique_ptr<TWinRegion> region(TWinRegion::CreatePolyPolygon(points, {4, 4}));
    EXPECT_EQ(region->Rectangles, Rows({{0, 0, 5, 5}, {2, 2, 7, 7}}));
    EXPECT_EQ(region->RegionComplexity(), COMPLEXREGION);
    std::unique_ptr<TWinRegion> none(TWinRegion::CreatePolyPolygon(points, {}));
    EXPECT_EQ(none->RegionComplexity(), NULLREGION);
    // Counts that add up to more points than given throw.
    EXPECT_THROW(delete TWinRegion::CreatePolyPolygon(points, {4, 5}), EArgumentException);
}

TEST(RegionsTest, RectanglesPointsAndOffsets)
{
    // A zero-width rectangle is kept as one entry and is SIMPLEREGION, yet it contains no point.
    std::unique_ptr<TWinRegion> empty(TWinRegion::CreateRect({10, 10, 10, 20}));
    EXPECT_EQ(empty->Rectangles, Rows({{10, 10, 10, 20}}));
    EXPECT_EQ(empty->RegionComplexity(), SIMPLEREGION);
    EXPECT_FALSE(empty->IsPtInRegion(10, 15));

    std::unique_ptr<TWinRegion> r(TWinRegion::CreateRect({0, 0, 10, 10}));
    EXPECT_TRUE(r->IsPtInRegion(0, 0));
    EXPECT_FALSE(r->IsPtInRegion(10, 5));
    // An exclusive right edge of 10 means touching at x = 10 is no overlap.
    EXPECT_FALSE(r->IsRectInRegion({10, 0, 20, 10}));   // shares an edge only
    EXPECT_TRUE(r->IsRectInRegion({9, 9, 20, 20}));
    // Offsetting the copy leaves the original's rectangles unchanged.
    TWinRegion copy(*r);
    copy.OffSet(3, -2);
    EXPECT_EQ(copy.Rectangles, Rows({{3, -2, 13, 8}}));
    EXPECT_EQ(r->Rectangles, Rows({{0, 0, 10, 10}}));
    TWinRegion none;
    none.OffSet(3, -2);
    EXPECT_TRUE(none.Rectangles.empty());
    copy.Clear();
    EXPECT_EQ(copy.RegionComplexity(), NULLREGION);
}

TEST(RegionsTest, EdgesOfTheIntegerRangeSaturate)
{
    // The exclusive right and bottom of a pixel at the largest coordinate, and offsets past the
    // range, stop at its end instead of wrapping around.
    constexpr int32_t Max = INT32_MAX, Min = INT32_MIN;
    // The pixel at Max would need an exclusive edge of Max + 1, which saturates to Max.
    auto corner = Polygon({{Max - 2, Max - 1}, {Max, Max - 1}, {Max, Max}, {Max - 2, Max}});
    EXPECT_EQ(corner->Rectangles, Rows({{Max - 2, Max - 1, Max, Max}}));
    TWinRegion r;
    r.Rectangles = {{0, 0, 10, 10}};
    r.OffSet(Max - 5, Min);
    EXPECT_EQ(r.Rectangles, Rows({{Max - 5, Min, Max, Min + 10}}));
    // The top is already at Min and stays there, so the rectangle loses a row: its bottom falls to
    // Min + 9.
    r.OffSet(0, -1);
    EXPECT_EQ(r.Rectangles, Rows({{Max - 5, Min, Max, Min + 9}}));
}

} // namespace
