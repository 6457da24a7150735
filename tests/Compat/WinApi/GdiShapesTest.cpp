// Lines, shapes, clipping and world transforms on canvas device contexts, checked by pixels.
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiShapes.h"
#include "GdiSurface.h"

#include <gtest/gtest.h>

// Empty fixture, so each test below ends with TGdiTest's TearDown deleting the stock objects it
// fetched through GetStockObject.
class GdiShapes : public TGdiTest {};

namespace {
// Paints the whole canvas through FillRect with a throwaway solid brush, so the DC's clip alone
// decides which pixels change; the brush is deleted before returning.
void FillAll(TGdiSurface& s, COLORREF c)
{
    HBRUSH b = CreateBrushIndirect(LOGBRUSH{BS_SOLID, c, 0});
    FillRect(s.DC, TRect{0, 0, s.Canvas.Width(), s.Canvas.Height()}, b);
    DeleteObject(b);
}
} // namespace

TEST_F(GdiShapes, LinesAndShapesWithTheSelection)
{
    // COLORREF keeps red in the low byte, so 0xFF0000 is the blue pen and 0x0000FF the red brush
    // in every check below.
    TGdiSurface s(40, 40);
    HPEN blue = CreatePen(PS_SOLID, 1, 0xFF0000);
    HBRUSH red = CreateBrushIndirect(LOGBRUSH{BS_SOLID, 0x0000FF, 0});
    SelectObject(s.DC, blue);
    SelectObject(s.DC, red);
    TPoint old;
    EXPECT_EQ(MoveToEx(s.DC, 2, 2, &old), TRUE_BOOL);
    // The line from (2, 2) to (2, 20) is stroked with the pen and leaves the current position on
    // its end point, which GetCurrentPositionEx reads back.
    EXPECT_EQ(LineTo(s.DC, 2, 20), TRUE_BOOL);
    EXPECT_EQ(s.At(2, 10), 0xFF0000u);
    TPoint cp;
    EXPECT_EQ(GetCurrentPositionEx(s.DC, &cp), TRUE_BOOL);
    EXPECT_EQ(cp, (TPoint{2, 20}));
    // Rectangle fills its inside with the brush and strokes its edge with the pen: (15, 15) is
    // red, the left edge at x = 10 blue.
    EXPECT_EQ(Rectangle(s.DC, 10, 10, 20, 20), TRUE_BOOL);
    EXPECT_EQ(s.At(15, 15), 0x0000FFu);
    EXPECT_EQ(s.At(10, 15), 0xFF0000u);
    EXPECT_EQ(Ellipse(s.DC, 20, 20, 40, 40), TRUE_BOOL);
    EXPECT_EQ(s.At(30, 30), 0x0000FFu);
    TPoint lines[4] = {{5, 30}, {15, 30}, {5, 35}, {15, 35}};
    uint32_t counts[2] = {2, 2};
    // The counts split the four points into two runs of two; a joining segment from (15, 30) to
    // (5, 35) would cross x = 10 at y = 32.5, so the white pixel at (10, 32) shows the runs stay
    // apart.
    EXPECT_EQ(PolyPolyline(s.DC, lines, counts, 2), TRUE_BOOL);
    EXPECT_NE(s.At(10, 30), 0xFFFFFFu);
    EXPECT_NE(s.At(10, 35), 0xFFFFFFu);
    EXPECT_EQ(s.At(10, 32), 0xFFFFFFu);
    TPoint tri[3] = {{25, 2}, {35, 2}, {30, 10}};
    EXPECT_EQ(Polygon(s.DC, tri, 3), TRUE_BOOL);
    EXPECT_EQ(s.At(30, 2), 0xFF0000u);
    s.Save("shapes");
    // Pie, Chord and RoundRect are each pinned to a distinct exception type, while BeginPath and
    // LineTo on a handle that is not a DC return FALSE_BOOL instead of throwing.
    EXPECT_THROW(Pie(s.DC, 0, 0, 1, 1, 0, 0, 1, 1), EQVMACNotImplemented);
    EXPECT_THROW(Chord(s.DC, 0, 0, 1, 1, 0, 0, 1, 1), EAbstractError);
    EXPECT_THROW(RoundRect(s.DC, 0, 0, 1, 1, 1, 1), EAssertionFailed);
    EXPECT_EQ(BeginPath(s.DC), FALSE_BOOL);
    EXPECT_EQ(LineTo(0x5151, 1, 1), FALSE_BOOL);
    // Stock objects go back in before the pen and brush are deleted, so the DC no longer has them
    // selected.
    SelectObject(s.DC, GetStockObject(BLACK_PEN));
    SelectObject(s.DC, GetStockObject(BLACK_BRUSH));
    DeleteObject(blue);
    DeleteObject(red);
}

// From (0, 20), ArcTo strokes the line to the start point (10, 20) with the default black pen,
// then moves to the end point (20, 10) without stroking the arc, so (30, 20) on the ellipse's
// right side stays white.
TEST_F(GdiShapes, ArcToMovesWithoutDrawingTheArc)
{
    TGdiSurface s(40, 40);
    MoveToEx(s.DC, 0, 20, nullptr);
    EXPECT_EQ(ArcTo(s.DC, 10, 10, 30, 30, 10, 20, 20, 10), TRUE_BOOL);
    EXPECT_EQ(s.At(5, 20), 0x000000u); // the line to the first radial point
    TPoint cp;
    GetCurrentPositionEx(s.DC, &cp);
    EXPECT_EQ(cp, (TPoint{20, 10}));
    EXPECT_EQ(s.At(30, 20), 0xFFFFFFu); // no arc
}

TEST_F(GdiShapes, ClipRegionsAndRectangles)
{
    TGdiSurface s(20, 20);
    // The second rectangle is pushed straight into the region's rectangle list, giving a
    // two-rectangle region that SelectClipRgn reports as COMPLEXREGION.
    HRGN region = CreateRectRgn(0, 0, 5, 5);
    static_cast<TWinRegion*>(GdiTable().GetObject(region))->Rectangles.push_back({10, 10, 15, 15});
    EXPECT_EQ(SelectClipRgn(s.DC, region), COMPLEXREGION);
    // Only the two clip rectangles take the fill: (2, 2) and (12, 12) turn green while (7, 7),
    // between them, stays white.
    FillAll(s, 0x00FF00);
    EXPECT_EQ(s.At(2, 2), 0x00FF00u);
    EXPECT_EQ(s.At(12, 12), 0x00FF00u);
    EXPECT_EQ(s.At(7, 7), 0xFFFFFFu);
    HRGN back = CreateRectRgn(0, 0, 1, 1);
    // GetClipRgn copies the clip into back, replacing its single rectangle with both clip
    // rectangles, and returns 1 while a clip is set.
    EXPECT_EQ(GetClipRgn(s.DC, back), 1);
    auto* b = static_cast<TWinRegion*>(GdiTable().GetObject(back));
    ASSERT_EQ(b->Rectangles.size(), 2u);
    EXPECT_EQ(b->Rectangles[1], (TRect{10, 10, 15, 15}));
    EXPECT_EQ(RectVisible(s.DC, TRect{11, 11, 12, 12}), TRUE_BOOL);
    // Selecting a null region drops the clip, after which GetClipRgn returns 0; a brush handle in
    // place of a region yields ERROR_REGION.
    EXPECT_EQ(SelectClipRgn(s.DC, 0), NULLREGION);
    EXPECT_EQ(GetClipRgn(s.DC, back), 0);
    EXPECT_EQ(SelectClipRgn(s.DC, GetStockObject(WHITE_BRUSH)), ERROR_REGION);

    // A zero-width rectangle (left and right both 5) empties the clip, so no part of the surface
    // is visible any more.
    EXPECT_EQ(IntersectClipRect(s.DC, 5, 5, 5, 9), NULLREGION);
    EXPECT_EQ(RectVisible(s.DC, TRect{0, 0, 20, 20}), FALSE_BOOL);
    DeleteObject(region);
    DeleteObject(back);

    TGdiSurface e(20, 20);
    // Intersecting keeps the left half, 0..10, and excluding the 5-by-5 top-left corner leaves an
    // L shape: (2, 2) is cut out, (7, 2) filled, (12, 2) beyond the half untouched.
    EXPECT_EQ(IntersectClipRect(e.DC, 0, 0, 10, 20), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(e.DC, 0, 0, 5, 5), COMPLEXREGION);
    FillAll(e, 0x0000FF);
    EXPECT_EQ(e.At(2, 2), 0xFFFFFFu);
    EXPECT_EQ(e.At(7, 2), 0x0000FFu);
    EXPECT_EQ(e.At(12, 2), 0xFFFFFFu);
    TRect box;
    EXPECT_EQ(GetClipBox(e.DC, &box), SIMPLEREGION);
    EXPECT_EQ(box, (TRect{0, 0, 10, 20}));
    // Both a handle that is not a DC and a canvas DC with no open scene fail with ERROR_REGION.
    EXPECT_EQ(IntersectClipRect(0x4545, 0, 0, 1, 1), ERROR_REGION);
    TBitmap idle(4, 4);
    EXPECT_EQ(ExcludeClipRect(idle.Canvas().Handle(), 0, 0, 1, 1), ERROR_REGION);
}

TEST_F(GdiShapes, WorldTransforms)
{
    TGdiSurface s(40, 40);
    XFORM skew{1, 0, 0.5f, 1, 3, 3};
    // SetWorldTransform then replaces the skewed matrix outright: the read-back has eM21 0 and
    // only the shift by (10, 20).
    ModifyWorldTransform(s.DC, skew, MWT_LEFTMULTIPLY);
    XFORM shift{1, 0, 0, 1, 10, 20};
    EXPECT_EQ(SetWorldTransform(s.DC, shift), TRUE_BOOL);
    XFORM back;
    EXPECT_EQ(GetWorldTransform(s.DC, &back), TRUE_BOOL);
    EXPECT_EQ(back.eDx, 10);
    EXPECT_EQ(back.eDy, 20);
    EXPECT_EQ(back.eM11, 1);
    EXPECT_EQ(back.eM21, 0);
    EXPECT_EQ(back.eM22, 1);
    HBRUSH red = CreateBrushIndirect(LOGBRUSH{BS_SOLID, 0x0000FF, 0});
    // Through the shift, logical 0..5 lands on device 10..15 by 20..25, so (12, 22) is red and the
    // untransformed (2, 2) stays white.
    FillRect(s.DC, TRect{0, 0, 5, 5}, red);
    EXPECT_EQ(s.At(12, 22), 0x0000FFu);
    EXPECT_EQ(s.At(2, 2), 0xFFFFFFu);
    // Left-multiplied: a scale applied before the shift.
    XFORM twice{2, 0, 0, 2, 0, 0};
    ModifyWorldTransform(s.DC, twice, MWT_LEFTMULTIPLY);
    // Logical 5..6 doubles to 10..12 and then shifts to 20..22 by 30..32, covering (21, 31).
    FillRect(s.DC, TRect{5, 5, 6, 6}, red);
    EXPECT_EQ(s.At(21, 31), 0x0000FFu);
    EXPECT_THROW(ModifyWorldTransform(s.DC, twice, MWT_RIGHTMULTIPLY), EQVMACNotImplemented);
    // Mode 7 returns TRUE_BOOL and eM11 still reads 2 afterwards, so the scale survives the call.
    EXPECT_EQ(ModifyWorldTransform(s.DC, shift, 7), TRUE_BOOL);
    GetWorldTransform(s.DC, &back);
    EXPECT_EQ(back.eM11, 2);
    s.Save("world-transform");

    // A stand-alone DC takes the XFORM too, although its MWT_IDENTITY alone only resets.
    HDC impl = CreateDCImpl(40, 40);
    EXPECT_EQ(SetWorldTransform(impl, shift), TRUE_BOOL);
    FillRect(impl, TRect{0, 0, 5, 5}, red);
    const QImage& pixels = DCImplOf(impl)->Bitmap().FMXBitmap().Image();
    EXPECT_EQ(pixels.pixel(12, 22), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(2, 2), qRgb(255, 255, 255));
    // MWT_IDENTITY clears the shift, so the same fill now covers (2, 2).
    EXPECT_EQ(ModifyWorldTransform(impl, shift, MWT_IDENTITY), TRUE_BOOL);
    FillRect(impl, TRect{0, 0, 5, 5}, red);
    EXPECT_EQ(pixels.pixel(2, 2), qRgb(255, 0, 0));
    // The window origin applies after the world transform: logical (5, 5) scaled to (10, 10)
    // and moved by the origin lands on (5, 5).
    EXPECT_EQ(SetWorldTransform(impl, twice), TRUE_BOOL);
    SetWindowOrgEx(impl, 5, 5, nullptr);
    // Logical 5..6 doubles to 10..12 and the origin subtracts 5, giving device 5..7 with the right
    // edge excluded: (6, 6) is red, (7, 7) white.
    FillRect(impl, TRect{5, 5, 6, 6}, red);
    EXPECT_EQ(pixels.pixel(6, 6), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(7, 7), qRgb(255, 255, 255));
    DeleteDC(impl);
    DeleteObject(red);

    // A canvas DC without an open scene reads back the identity matrix but asserts when a
    // transform is set.
    TBitmap idle(4, 4);
    HDC dc = idle.Canvas().Handle();
    EXPECT_EQ(GetWorldTransform(dc, &back), TRUE_BOOL);
    EXPECT_EQ(back.eM11, 1);
    EXPECT_EQ(back.eDx, 0);
    EXPECT_THROW(SetWorldTransform(dc, shift), EAssertionFailed);
}

TEST_F(GdiShapes, StandAloneClipBoxInLogicalCoordinates)
{
    HDC dc = CreateDCImpl(40, 40);
    TRect box;
    // With the window origin at (10, 10), the unclipped 40-by-40 device area is reported in
    // logical coordinates as 10..50; the clip rectangle is given in logical coordinates too, so
    // (2, 2, 4, 4) lies outside it.
    SetWindowOrgEx(dc, 10, 10, nullptr);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (TRect{10, 10, 50, 50}));
    EXPECT_EQ(IntersectClipRect(dc, 12, 12, 20, 20), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (TRect{12, 12, 20, 20}));
    EXPECT_EQ(RectVisible(dc, TRect{13, 13, 14, 14}), TRUE_BOOL);
    EXPECT_EQ(RectVisible(dc, TRect{2, 2, 4, 4}), FALSE_BOOL);
    DeleteDC(dc);

    // A region of two rectangles (device coordinates) is complex; cut down it is simple, then empty.
    dc = CreateDCImpl(40, 40);
    HRGN region = CreateRectRgn(0, 0, 5, 5);
    static_cast<TWinRegion*>(GdiTable().GetObject(region))->Rectangles.push_back({10, 10, 15, 15});
    EXPECT_EQ(SelectClipRgn(dc, region), COMPLEXREGION);
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    // The box spans both rectangles, 0..15; intersecting with 1..3 keeps only part of the first,
    // so the clip turns simple, and a cut at 5..6 misses it entirely.
    EXPECT_EQ(box, (TRect{0, 0, 15, 15}));
    IntersectClipRect(dc, 1, 1, 3, 3);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (TRect{1, 1, 3, 3}));
    EXPECT_EQ(IntersectClipRect(dc, 5, 5, 6, 6), NULLREGION);
    EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
    DeleteObject(region);
    DeleteDC(dc);
}
