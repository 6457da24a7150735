// Device contexts and drawing objects: handles, selection, GetObject records and sizes, the
// attributes, and the stand-alone device context.
#include "Compat/WinApi/DeviceContexts.h"

#include "Compat/Controls/Controls.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiShapes.h"
#include "GdiSurface.h"

#include <gtest/gtest.h>

#include <cstring>

class DeviceContexts : public TGdiTest {};

TEST_F(DeviceContexts, ScreenDCsShareOneBitmapAndReleaseOnce)
{
    // Two screen DCs are distinct handles over one shared 100 × 100 bitmap.
    HDC a = GetDC(0), b = GetDC(0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(a, b);
    TCanvasQuartzEx* ca = CanvasOfDC(a);
    TCanvasQuartzEx* cb = CanvasOfDC(b);
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->Bitmap(), cb->Bitmap());
    EXPECT_EQ(ca->Width(), 100);
    EXPECT_EQ(ca->Height(), 100);
    // Each screen handle releases once: the first ReleaseDC answers 1, a repeat 0.
    EXPECT_EQ(ReleaseDC(0, a), 1);
    EXPECT_EQ(ReleaseDC(0, b), 1);
    EXPECT_EQ(ReleaseDC(0, a), 0);
    // Only window 0, the screen, is served; any other window trips an assertion.
    EXPECT_THROW(GetDC(5), EAssertionFailed);
}

TEST_F(DeviceContexts, CompatibleAndSecondHandles)
{
    HDC mem = CreateCompatibleDC(0);
    TCanvasQuartzEx* c = CanvasOfDC(mem);
    ASSERT_NE(c, nullptr);
    // A memory DC made without a reference DC starts one pixel wide.
    EXPECT_EQ(c->Width(), 1);
    EXPECT_EQ(DeleteDC(mem), TRUE_BOOL);
    // The second delete finds the handle gone and answers FALSE.
    EXPECT_EQ(DeleteDC(mem), FALSE_BOOL);

    TGdiSurface s(10, 10);
    // Wraps the surface's existing DC in a second handle over the same canvas.
    HDC second = CreateDCForCanvasDC(s.DC);
    ASSERT_NE(second, 0u);
    // The second handle draws into the same pixels.
    EXPECT_EQ(SetPixel(second, 3, 4, 0x0000FF), 0x0000FFu);
    EXPECT_EQ(s.At(3, 4), 0x0000FFu);
    EXPECT_EQ(DeleteDC(second), TRUE_BOOL);
    // Cleared first so the check below sees only the error this call sets.
    SetLastError(0);
    EXPECT_EQ(CreateDCForCanvasDC(0x1234), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(DeviceContexts, SaveRestoreAndDeviceCaps)
{
    TGdiSurface s(10, 10);
    // A canvas DC answers -1 from SaveDC, and restoring the relative level -1 undoes the clip set
    // in between, leaving the full 10 × 10 box; an absolute level throws instead.
    EXPECT_EQ(SaveDC(s.DC), -1);
    IntersectClipRect(s.DC, 0, 0, 2, 2);
    EXPECT_EQ(RestoreDC(s.DC, -1), TRUE_BOOL);
    TRect box;
    EXPECT_EQ(GetClipBox(s.DC, &box), SIMPLEREGION);
    EXPECT_EQ(box, (TRect{0, 0, 10, 10}));
    EXPECT_THROW(RestoreDC(s.DC, 1), EQVMACNotImplemented);

    // 32-bit pixels at 96 dots per inch; an index without an answer throws with the index in its
    // message, and an unknown DC answers 0.
    EXPECT_EQ(GetDeviceCaps(s.DC, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(s.DC, RASTERCAPS), 0x288D);
    EXPECT_EQ(GetDeviceCaps(s.DC, LOGPIXELSY), 96);
    try {
        GetDeviceCaps(s.DC, HORZRES);
        FAIL();
    } catch (const EQVMACNotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not implemented: GetDeviceCaps 8"));
    }
    EXPECT_EQ(GetDeviceCaps(0x4321, BITSPIXEL), 0);
}

TEST_F(DeviceContexts, SelectObjectByKind)
{
    TGdiSurface s(10, 10);
    LOGBRUSH lb{BS_SOLID, 0x00FF00, 0};
    HPEN extPen = ExtCreatePen(PS_SOLID, 2, lb, 0, nullptr);
    HBRUSH brush = CreateBrushIndirect(lb);
    HPEN pen = CreatePen(PS_DASH, 1, 0xFF);
    // The handle table files an extended pen under the brush type, yet SelectObject still treats
    // it as a pen.
    EXPECT_EQ(GdiTable().GetType(extPen), GDI_TYPE_BRUSH);
    // An extended pen replaces the pen, not the brush, although its handle is of the brush type.
    EXPECT_EQ(SelectObject(s.DC, extPen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(s.DC, OBJ_BRUSH), GetStockObject(BLACK_BRUSH));
    // Each SelectObject answers what it replaced: the brush replaces the stock black brush, the
    // plain pen replaces the extended one.
    EXPECT_EQ(SelectObject(s.DC, brush), GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(SelectObject(s.DC, pen), extPen);
    EXPECT_EQ(GetCurrentObject(s.DC, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(s.DC, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    // Selecting the default bitmap answers 0; any other bitmap, and asking for the palette, throw.
    EXPECT_EQ(SelectObject(s.DC, GetStockObject(DEFAULT_BITMAP)), 0u);
    HBITMAP bmp = CreateCompatibleBitmap(s.DC, 2, 2);
    EXPECT_THROW(SelectObject(s.DC, bmp), EQVMACNotImplemented);
    EXPECT_THROW(GetCurrentObject(s.DC, OBJ_PAL), EQVMACNotImplemented);
    SetLastError(0);
    EXPECT_EQ(SelectObject(s.DC, 0x7777), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // The selection draws: a green brush fills through PATCOPY.
    EXPECT_EQ(PatBlt(s.DC, 0, 0, 4, 4, PATCOPY), TRUE_BOOL);
    EXPECT_EQ(s.At(1, 1), 0x00FF00u);
    // Deleting succeeds even for objects still selected; the second delete of pen then fails.
    for (HGDIOBJ h : {extPen, brush, pen, bmp})
        EXPECT_EQ(DeleteObject(h), TRUE_BOOL);
    SetLastError(0);
    EXPECT_EQ(DeleteObject(pen), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Deleting a stock object answers TRUE but leaves its handle valid.
    EXPECT_EQ(DeleteObject(GetStockObject(WHITE_BRUSH)), TRUE_BOOL);
    EXPECT_TRUE(GdiTable().IsHandleValid(GetStockObject(WHITE_BRUSH)));
}

TEST_F(DeviceContexts, GetObjectRecordsAndSizes)
{
    LOGFONTW lf;
    lf.lfHeight = -13;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfCharSet = 2;
    const char16_t face[] = u"Liberation Sans";
    std::memcpy(lf.lfFaceName, face, sizeof face);
    HFONT font = CreateFontIndirect(lf);
    // A null buffer asks for the size: 92 bytes for a wide font record. A buffer even one byte
    // short gets nothing, so callers must pass the whole record.
    EXPECT_EQ(GetObject(font, 0, nullptr), 92);
    LOGFONTW back;
    EXPECT_EQ(GetObject(font, 91, &back), 0);
    EXPECT_EQ(GetObject(font, 92, &back), 92);
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_EQ(back.lfCharSet, 2);
    EXPECT_EQ(QString::fromUtf16(back.lfFaceName), QStringLiteral("Liberation Sans"));

    LOGFONTA la;
    std::strcpy(la.lfFaceName, "Courier New");
    la.lfHeight = 9;
    HFONT fa = CreateFontIndirectA(la);
    // The narrow font's face name comes back converted to UTF-16.
    EXPECT_EQ(GetObject(fa, 92, &back), 92);
    EXPECT_EQ(QString::fromUtf16(back.lfFaceName), QStringLiteral("Courier New"));
    EXPECT_EQ(back.lfHeight, 9);

    uint32_t dashes[3] = {4, 2, 1};
    LOGBRUSH lb{BS_SOLID, 0x123456, 0};
    HPEN ext = ExtCreatePen(PS_USERSTYLE, 3, lb, 3, dashes);
    // 28 bytes of fixed fields plus 4 per dash: 28 + 3 × 4 = 40. The words checked are style,
    // width, colour, dash count and the dashes, at words 0, 1, 3, 6 and 7 to 9.
    EXPECT_EQ(GetObject(ext, 0, nullptr), 40);
    uint8_t buffer[40] = {};
    EXPECT_EQ(GetObject(ext, 39, buffer), 0);
    EXPECT_EQ(GetObject(ext, 40, buffer), 40);
    uint32_t words[10];
    std::memcpy(words, buffer, 40);
    EXPECT_EQ(words[0], PS_USERSTYLE);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[3], 0x123456u);
    EXPECT_EQ(words[6], 3u);
    EXPECT_EQ(words[7], 4u);
    EXPECT_EQ(words[9], 1u);

    HPEN pen = CreatePenIndirect(LOGPEN{PS_DOT, {5, 0}, 0xFF});
    LOGPEN lp;
    // A plain pen's record is 16 bytes, and its width comes back in both coordinates: {5, 0} is
    // read as {5, 5}.
    EXPECT_EQ(GetObject(pen, 16, &lp), 16);
    EXPECT_EQ(lp.lopnStyle, PS_DOT);
    EXPECT_EQ(lp.lopnWidth, (TPoint{5, 5}));
    EXPECT_EQ(lp.lopnColor, 0xFFu);

    // A negative height is taken by its size: -3 gives 3 rows of 7 pixels at 4 bytes each, 28
    // bytes a row.
    HBITMAP bmp = CreateCompatibleBitmap(0, 7, -3);
    BITMAP bm;
    std::memset(static_cast<void*>(&bm), 0xAB, sizeof bm);
    BITMAP untouched = bm;
    // Too small a buffer leaves every byte as it was, checked against the 0xAB fill.
    EXPECT_EQ(GetObject(bmp, 16, &bm), 0);
    EXPECT_EQ(std::memcmp(&bm, &untouched, sizeof bm), 0);
    EXPECT_EQ(GetObject(bmp, 32, &bm), 32);
    EXPECT_EQ(bm.bmType, 0);
    EXPECT_EQ(bm.bmWidth, 7);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmWidthBytes, 28);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_NE(bm.bmBits, nullptr);

    HBRUSH pattern = CreatePatternBrush(bmp);
    LOGBRUSH pb;
    EXPECT_EQ(GetObject(pattern, 16, &pb), 16);
    EXPECT_EQ(pb.lbStyle, BS_PATTERN);
    // The brush holds its own copy of the bitmap.
    EXPECT_NE(pb.lbHatch, bmp);
    EXPECT_EQ(GdiTable().GetType(HGDIOBJ(pb.lbHatch)), GDI_TYPE_BITMAP);
    // Only a bitmap makes a pattern brush; a pen handle answers 0.
    EXPECT_EQ(CreatePatternBrush(pen), 0u);
    {
        // A pattern pen owns a copy too: deleting the pen leaves the caller's bitmap alone.
        HPEN patternPen = ExtCreatePen(PS_SOLID, 2, LOGBRUSH{BS_PATTERN, 0, bmp}, 0, nullptr);
        ASSERT_NE(patternPen, 0u);
        uint8_t record[28];
        // With no dash entries the record is 28 bytes, the pattern's bitmap handle being the 8
        // bytes at offset 16.
        ASSERT_EQ(GetObject(patternPen, 28, record), 28);
        uint64_t hatch;
        std::memcpy(&hatch, record + 16, 8);
        EXPECT_NE(hatch, bmp);
        EXPECT_EQ(GdiTable().GetType(HGDIOBJ(hatch)), GDI_TYPE_BITMAP);
        EXPECT_EQ(DeleteObject(patternPen), TRUE_BOOL);
        EXPECT_TRUE(GdiTable().IsHandleValid(bmp));
        EXPECT_FALSE(GdiTable().IsHandleValid(HGDIOBJ(hatch)));
        // A pattern that is no bitmap makes no pen, and the font handle stays valid.
        EXPECT_EQ(ExtCreatePen(PS_SOLID, 2, LOGBRUSH{BS_PATTERN, 0, font}, 0, nullptr), 0u);
        EXPECT_TRUE(GdiTable().IsHandleValid(font));
    }
    // The stock default bitmap has no record and throws.
    EXPECT_THROW(GetObject(GetStockObject(DEFAULT_BITMAP), 32, &bm), EQVMACNotImplemented);
    for (HGDIOBJ h : {font, fa, ext, pen, bmp, pattern})
        DeleteObject(h);
    // A deleted handle is reported, not taken for an unsupported kind.
    SetLastError(0);
    EXPECT_EQ(GetObject(pen, 16, &lp), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A size query on a deleted font answers 0 as well.
    EXPECT_EQ(GetObject(font, 0, nullptr), 0);
}

TEST_F(DeviceContexts, CanvasAttributes)
{
    TGdiSurface s(4, 4);
    SetBkColor(s.DC, 0x111111);
    // Each setter answers the previous value.
    EXPECT_EQ(SetBkColor(s.DC, 0x222222), 0x111111u);
    EXPECT_EQ(GetBkColor(s.DC), 0x222222u);
    SetBkMode(s.DC, TRANSPARENT);
    EXPECT_EQ(SetBkMode(s.DC, OPAQUE), TRANSPARENT);
    EXPECT_EQ(GetBkMode(s.DC), OPAQUE);
    SetTextAlign(s.DC, TA_BASELINE);
    EXPECT_EQ(GetTextAlign(s.DC), TA_BASELINE);
    SetLastError(0);
    // A canvas DC refuses a fill mode, answering 0 with ERROR_NOT_SUPPORTED.
    EXPECT_EQ(SetPolyFillMode(s.DC, WINDING), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The mode answered, the one in force before the call, is GM_ADVANCED.
    EXPECT_EQ(SetGraphicsMode(s.DC, 1), GM_ADVANCED);
    // A canvas DC has no viewport extents and asserts against a window origin, unlike the
    // stand-alone DC below.
    EXPECT_THROW(SetViewportExtEx(s.DC, 1, 1, nullptr), EQVMACNotImplemented);
    EXPECT_THROW(SetWindowOrgEx(s.DC, 1, 1, nullptr), EAssertionFailed);
    // An unknown DC answers CLR_INVALID from both the setter and GetPixel.
    EXPECT_EQ(SetBkColor(0x5555, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(0x5555, 0, 0), CLR_INVALID);
    SetPixel(s.DC, 2, 1, 0x00FFFF);
    EXPECT_EQ(GetPixel(s.DC, 2, 1), 0x00FFFFu);
    {
        // A canvas outside a scene sets no pixel and says so.
        TBitmap idle(4, 4);
        idle.Clear(clWhite);
        HDC dc = idle.Canvas().Handle();
        EXPECT_EQ(SetPixel(dc, 1, 1, 0x0000FF), CLR_INVALID);
        EXPECT_EQ(GetPixel(dc, 1, 1), 0xFFFFFFu);
    }
    // One past the right or bottom edge, or left of the surface, reads CLR_INVALID.
    for (TPoint outside : {TPoint{4, 0}, TPoint{0, 4}, TPoint{-1, 2}})
        EXPECT_EQ(GetPixel(s.DC, outside.X, outside.Y), CLR_INVALID);
}

TEST_F(DeviceContexts, StandAloneDeviceContext)
{
    HDC dc = CreateDCImpl(20, 20);
    ASSERT_EQ(GdiTable().GetType(dc), GDI_TYPE_DC_IMPL);
    EXPECT_EQ(SetBkMode(dc, 7), OPAQUE); // refused: stays opaque
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    // The stand-alone DC keeps a fill mode, starting from ALTERNATE.
    EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
    HBRUSH red = CreateBrushIndirect(LOGBRUSH{BS_SOLID, 0x0000FF, 0});
    HPEN blue = CreatePen(PS_SOLID, 1, 0xFF0000);
    SelectObject(dc, red);
    SelectObject(dc, blue);
    int level = SaveDC(dc);
    // Its first saved state is level 1.
    EXPECT_EQ(level, 1);
    EXPECT_EQ(Rectangle(dc, 2, 2, 10, 10), TRUE_BOOL);
    EXPECT_EQ(GetPixel(dc, 5, 5), 0x0000FFu);  // inside: brush
    EXPECT_EQ(GetPixel(dc, 2, 5), 0xFF0000u);  // outline: pen
    EXPECT_EQ(GetPixel(dc, 15, 15), 0xFFFFFFu);
    TPoint old;
    // With the window origin at (10, 10), logical (12, 12) lands on device pixel (2, 2), read back
    // once the origin is reset.
    SetWindowOrgEx(dc, 10, 10, &old);
    EXPECT_EQ(old, (TPoint{0, 0}));
    SetPixel(dc, 12, 12, 0x00FF00);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(GetPixel(dc, 2, 2), 0x00FF00u);
    EXPECT_EQ(RestoreDC(dc, -1), TRUE_BOOL);
    // RestoreDC(-1) used up the one saved state, so level 1 no longer exists.
    EXPECT_EQ(RestoreDC(dc, 1), FALSE_BOOL);
    EXPECT_EQ(FillRect(dc, TRect{12, 12, 14, 14}, red), 1);
    EXPECT_EQ(GetPixel(dc, 13, 13), 0x0000FFu);
    TPoint pts[3] = {{0, 19}, {19, 19}, {10, 12}};
    // The triangle (0, 19), (19, 19), (10, 12) covers (10, 17); it is filled with the red brush,
    // which was already selected when the state was saved.
    EXPECT_EQ(BeginPath(dc), TRUE_BOOL);
    Polygon(dc, pts, 3);
    EXPECT_EQ(GetPixel(dc, 10, 17), 0xFFFFFFu); // recorded, not drawn yet
    EndPath(dc);
    StrokeAndFillPath(dc);
    EXPECT_EQ(GetPixel(dc, 10, 17), 0x0000FFu);
    DeleteDC(dc);

    // A new DC starts with the black pen, the white brush and the system font, and selecting
    // back what SelectObject answered restores them.
    dc = CreateDCImpl(20, 20);
    EXPECT_EQ(Rectangle(dc, 2, 2, 10, 10), TRUE_BOOL);
    EXPECT_EQ(GetPixel(dc, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 2, 5), 0x000000u);
    HGDIOBJ oldPen = SelectObject(dc, blue), oldBrush = SelectObject(dc, red);
    EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(dc, oldPen), blue);
    EXPECT_EQ(SelectObject(dc, oldBrush), red);
    // Both were selected out again first, so after deleting them the DC draws with the stock pen
    // and brush.
    DeleteObject(red);
    DeleteObject(blue);
    EXPECT_EQ(Rectangle(dc, 10, 10, 18, 18), TRUE_BOOL);
    EXPECT_EQ(GetPixel(dc, 14, 14), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 10, 14), 0x000000u);
    DeleteDC(dc);
}

namespace {
// A windowed control painted on a bitmap's canvas that fills its background on WM_ERASEBKGND;
// its WM_PAINT runs the test's steps.
struct TPaintedControl : TWinControl {
    // Bitmap the control is painted onto, the same 30 × 20 as the bounds set below.
    TBitmap Surface{30, 20};
    // When false, WM_ERASEBKGND is left unhandled, so BeginPaint reports that erasing is still
    // due.
    bool Erases = true;
    std::function<void()> OnPaintMessage;
    TPaintedControl() { SetBounds(0, 0, 30, 20); }
    // The platform's paint of the control, on the bitmap's canvas.
    void PaintOnSurface() { Paint(Surface.Canvas(), QRectF(0, 0, 30, 20)); }
    // Handles only these two messages. WParam of WM_ERASEBKGND carries the DC, and a nonzero
    // Result marks the background as done, which BeginPaint then shows as fErase FALSE.
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == WM_PAINT && OnPaintMessage)
            OnPaintMessage();
        if (m.Msg == WM_ERASEBKGND && Erases) {
            HBRUSH b = CreateBrushIndirect(LOGBRUSH{BS_SOLID, 0x00FF00, 0});
            FillRect(HDC(m.WParam), TRect{0, 0, 30, 20}, b);
            DeleteObject(b);
            m.Result = 1;
        }
    }
};
} // namespace

TEST_F(DeviceContexts, BeginAndEndPaint)
{
    TPaintedControl control;
    HWND w = control.Handle();
    PAINTSTRUCT ps;
    // Outside the platform's paint the control has no canvas to paint on.
    EXPECT_THROW(BeginPaint(w, ps), EInvalidCast);
    // Inside WM_PAINT, BeginPaint hands out a fresh DC covering the whole control, and EndPaint
    // deletes that handle again.
    control.OnPaintMessage = [&] {
        HDC dc = BeginPaint(w, ps);
        ASSERT_NE(dc, 0u);
        EXPECT_EQ(ps.hdc, dc);
        EXPECT_EQ(ps.rcPaint, (TRect{0, 0, 30, 20}));
        EXPECT_EQ(ps.fErase, FALSE_BOOL); // the control erased its background itself
        SetPixel(dc, 1, 1, 0x0000FF);
        EXPECT_EQ(EndPaint(w, ps), TRUE_BOOL);
        EXPECT_FALSE(GdiTable().IsHandleValid(dc));
    };
    control.PaintOnSurface();
    // Painting closes every scene it opened.
    EXPECT_EQ(control.Surface.Canvas().BeginSceneCount(), 0);
    EXPECT_EQ(control.Surface.Pixel(5, 5), 0x00FF00);
    EXPECT_EQ(control.Surface.Pixel(1, 1), 0x0000FF);
    // Unmaps the bitmap after the pixel reads, before the next paint.
    control.Surface.ScanLineDone();
    control.Erases = false;
    control.OnPaintMessage = [&] {
        BeginPaint(w, ps);
        EXPECT_EQ(ps.fErase, TRUE_BOOL);
        EndPaint(w, ps);
    };
    control.PaintOnSurface();
}

TEST_F(DeviceContexts, ABitmapsOwnCanvasIsNotDeletedThroughItsHandle)
{
    // The handle of a bitmap's own canvas: deleting the canvas would leave the bitmap a freed
    // canvas (a use after free when the bitmap draws or goes).
    auto bitmap = std::make_unique<TBitmap>(4, 4);
    HDC h = bitmap->Canvas().Handle();
    // Each way of freeing the handle is refused, and it keeps mapping to the bitmap's canvas.
    EXPECT_EQ(DeleteDC(h), FALSE_BOOL);
    EXPECT_EQ(ReleaseDC(0, h), 0);
    EXPECT_EQ(DeleteObject(h), FALSE_BOOL);
    EXPECT_EQ(CanvasOfDC(h), &bitmap->Canvas());
    bitmap.reset();
    EXPECT_FALSE(GdiTable().IsHandleValid(h)); // the canvas let go of it when it went
}
