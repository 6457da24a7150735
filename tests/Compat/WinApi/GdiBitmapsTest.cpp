// Bitmaps and block transfers checked pixel by pixel: copies, stretches, alpha blending, every
// raster operation the program uses, monochrome bitmaps, DIB rows, fills, 3-D edges.
#include "Compat/WinApi/GdiBitmaps.h"
#include "GdiSurface.h"

#include <gtest/gtest.h>

#include <cstring>

class GdiBitmaps : public TGdiTest {};

namespace {

// A solid brush selected into the surface; deleted with the helper.
struct TSolidBrush {
    HBRUSH Handle;
    explicit TSolidBrush(COLORREF c) : Handle(CreateBrushIndirect(LOGBRUSH{BS_SOLID, c, 0})) {}
    ~TSolidBrush() { DeleteObject(Handle); }
};

void Fill(TGdiSurface& s, const TRect& r, COLORREF c)
{
    TSolidBrush b(c);
    FillRect(s.DC, r, b.Handle);
}

// A pixel read without leaving the bitmap mapped.
TColor PixelOf(TBitmap* b, int x, int y)
{
    TColor c = b->Pixel(x, y);
    b->ScanLineDone();
    return c;
}

int Near(COLORREF a, COLORREF b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

} // namespace

TEST_F(GdiBitmaps, BitBltCopiesABlockOrTheWholeImage)
{
    TGdiSurface src(200, 200), dst(200, 200);
    Fill(src, {0, 0, 100, 100}, 0x0000FF);
    Fill(src, {100, 0, 200, 100}, 0x00FF00);
    Fill(src, {0, 100, 200, 200}, 0xFF0000);
    // A 100 × 100 block from (0, 0): the top-left quarter, unscaled.
    EXPECT_EQ(BitBlt(dst.DC, 10, 20, 100, 100, src.DC, 0, 0, SRCCOPY), TRUE_BOOL);
    EXPECT_EQ(dst.At(10, 20), 0x0000FFu);
    EXPECT_EQ(dst.At(109, 119), 0x0000FFu);
    EXPECT_EQ(dst.At(110, 50), 0xFFFFFFu);
    EXPECT_EQ(dst.At(50, 120), 0xFFFFFFu);
    // An offset block.
    BitBlt(dst.DC, 150, 150, 20, 20, src.DC, 150, 150, SRCCOPY);
    EXPECT_EQ(dst.At(160, 160), 0xFF0000u);
    // The whole image.
    BitBlt(dst.DC, 0, 0, 200, 200, src.DC, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(150, 50), 0x00FF00u);
    EXPECT_EQ(dst.At(50, 150), 0xFF0000u);
    dst.Save("bitblt");
}

TEST_F(GdiBitmaps, BitBltOntoABitmapHandleAndFills)
{
    TGdiSurface src(8, 8);
    Fill(src, {0, 0, 8, 8}, 0x00FF00);
    HBITMAP target = CreateCompatibleBitmap(src.DC, 8, 8);
    auto* bitmap = static_cast<TBitmap*>(GdiTable().GetObject(target));
    bitmap->Clear(clWhite);
    EXPECT_EQ(BitBlt(target, 2, 2, 4, 4, src.DC, 0, 0, SRCCOPY), TRUE_BOOL);
    EXPECT_EQ(PixelOf(bitmap, 3, 3), 0x00FF00);
    EXPECT_EQ(PixelOf(bitmap, 7, 7), clWhite);

    BitBlt(src.DC, 0, 0, 2, 2, 0, 0, 0, BLACKNESS);
    BitBlt(src.DC, 2, 0, 2, 2, 0, 0, 0, WHITENESS);
    BitBlt(src.DC, 4, 0, 2, 2, 0, 0, 0, DSTINVERT);
    EXPECT_EQ(src.At(1, 1), 0x000000u);
    EXPECT_EQ(src.At(3, 1), 0xFFFFFFu);
    EXPECT_EQ(src.At(5, 1), 0xFF00FFu);
    DeleteObject(target);
}

TEST_F(GdiBitmaps, RasterOperationsCombineSourceDestinationAndBrush)
{
    constexpr COLORREF S = 0x33CC0F, D = 0x5A5AF0, P = 0x0F0FAA;
    struct TCase {
        uint32_t Rop;
        COLORREF Expected;
    } cases[] = {
        {SRCAND, S & D},
        {SRCPAINT, S | D},
        {SRCINVERT, S ^ D},
        {SRCERASE, S & ~D & 0xFFFFFF},
        {NOTSRCCOPY, ~S & 0xFFFFFF},
        {NOTSRCERASE, ~(S | D) & 0xFFFFFF},
        {MERGECOPY, P & S},
        {MERGEPAINT, (~S | D) & 0xFFFFFF},
        {ROP_DSPDxax, (S & P) | (~S & D)},
    };
    TGdiSurface src(4, 4);
    Fill(src, {0, 0, 4, 4}, S);
    for (const TCase& c : cases) {
        TGdiSurface dst(4, 4);
        Fill(dst, {0, 0, 4, 4}, D);
        TSolidBrush brush(P);
        SelectObject(dst.DC, brush.Handle);
        EXPECT_EQ(BitBlt(dst.DC, 1, 1, 2, 2, src.DC, 0, 0, c.Rop), TRUE_BOOL);
        EXPECT_EQ(dst.At(1, 1), c.Expected) << std::hex << c.Rop;
        EXPECT_EQ(dst.At(2, 2), c.Expected) << std::hex << c.Rop;
        EXPECT_EQ(dst.At(0, 0), D) << std::hex << c.Rop;
        EXPECT_EQ(dst.At(3, 3), D) << std::hex << c.Rop;
        SelectObject(dst.DC, GetStockObject(BLACK_BRUSH));
    }
    // Brush and destination alone.
    TGdiSurface dst(4, 4);
    Fill(dst, {0, 0, 4, 4}, D);
    TSolidBrush brush(P);
    SelectObject(dst.DC, brush.Handle);
    EXPECT_EQ(PatBlt(dst.DC, 0, 0, 2, 4, PATINVERT), TRUE_BOOL);
    EXPECT_EQ(dst.At(1, 1), P ^ D);
    EXPECT_EQ(dst.At(3, 1), D);
    try {
        PatBlt(dst.DC, 0, 0, 2, 2, SRCPAINT);
        FAIL();
    } catch (const EQVMACNotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PatBlt ROP"));
    }
    SelectObject(dst.DC, GetStockObject(BLACK_BRUSH));
}

TEST_F(GdiBitmaps, DisabledGlyphThroughAMonochromeMask)
{
    // A 16 × 2 mask: row 0 white in its left half, row 1 in its right half.
    const uint8_t bits[] = {0xFF, 0x00, 0x00, 0xFF};
    HBITMAP mask = CreateBitmap(16, 2, 1, 1, bits);
    TGdiSurface dst(16, 2);
    Fill(dst, {0, 0, 16, 2}, 0x00FF00);
    TSolidBrush grey(0x808080);
    SelectObject(dst.DC, grey.Handle);
    auto* m = static_cast<TBitmap*>(GdiTable().GetObject(mask));
    HDC maskDC = m->Canvas().Handle();
    EXPECT_EQ(BitBlt(dst.DC, 0, 0, 16, 2, maskDC, 0, 0, ROP_DSPDxax), TRUE_BOOL);
    EXPECT_EQ(dst.At(0, 0), 0x808080u);
    EXPECT_EQ(dst.At(7, 0), 0x808080u);
    EXPECT_EQ(dst.At(8, 0), 0x00FF00u);
    EXPECT_EQ(dst.At(7, 1), 0x00FF00u);
    EXPECT_EQ(dst.At(15, 1), 0x808080u);
    SelectObject(dst.DC, GetStockObject(BLACK_BRUSH));
    DeleteObject(mask);
}

TEST_F(GdiBitmaps, MonochromeRowsTopDownWithPartialBytes)
{
    // Source rows FF 00 and 00 FF: the first row is the top one.
    const uint8_t bits[] = {0xFF, 0x00, 0x00, 0xFF};
    HBITMAP h = CreateBitmap(16, 2, 1, 1, bits);
    auto* b = static_cast<TBitmap*>(GdiTable().GetObject(h));
    EXPECT_TRUE(b->Monochrome());
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(PixelOf(b, x, 0), x < 8 ? clWhite : clBlack) << x;
        EXPECT_EQ(PixelOf(b, x, 1), x < 8 ? clBlack : clWhite) << x;
    }
    DeleteObject(h);
    // Width 10: the last two pixels of each row come from a partial byte.
    const uint8_t partial[] = {0x00, 0xC0, 0xFF, 0x40};
    h = CreateBitmap(10, 2, 1, 1, partial);
    b = static_cast<TBitmap*>(GdiTable().GetObject(h));
    EXPECT_EQ(PixelOf(b, 8, 0), clWhite);
    EXPECT_EQ(PixelOf(b, 9, 0), clWhite);
    EXPECT_EQ(PixelOf(b, 7, 0), clBlack);
    EXPECT_EQ(PixelOf(b, 8, 1), clBlack);
    EXPECT_EQ(PixelOf(b, 9, 1), clWhite);
    DeleteObject(h);
    EXPECT_THROW(CreateBitmap(2, 2, 1, 8, nullptr), EQVMACNotImplemented);
}

TEST_F(GdiBitmaps, BitmapsWhoseBitsDoNotFitLeaveNoHandle)
{
    // A bitmap made for bits that then fail their checks is deleted with its handle.
    const uint8_t bits[64] = {};
    const int before = GdiTable().HandleCount();
    EXPECT_THROW(CreateBitmap(2, 2, 2, 32, bits), EAssertionFailed);   // two planes of rows
    EXPECT_THROW(CreateBitmap(-16, 2, 1, 1, bits), EAssertionFailed);  // rows of no length
    TGdiSurface s(2, 2);
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 24;
    EXPECT_THROW(CreateDIBitmap(s.DC, info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS), EQVMACNotImplemented);
    EXPECT_EQ(GdiTable().HandleCount(), before + 1); // the surface's DC only
}

TEST_F(GdiBitmaps, ColourBitsAndDIBRows)
{
    // Windows pixels are blue, green, red, alpha in memory.
    const uint8_t bgra[] = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF};
    HBITMAP h = CreateBitmap(2, 1, 1, 32, bgra);
    auto* b = static_cast<TBitmap*>(GdiTable().GetObject(h));
    EXPECT_EQ(PixelOf(b, 0, 0), 0xFF0000); // blue
    EXPECT_EQ(PixelOf(b, 1, 0), 0x0000FF); // red
    DeleteObject(h);
    const uint8_t bgr[] = {0, 0xFF, 0, 0, 0, 0xFF, 0, 0}; // 24-bit rows padded to 16 bits
    h = CreateBitmap(2, 1, 1, 24, bgr);
    b = static_cast<TBitmap*>(GdiTable().GetObject(h));
    EXPECT_EQ(PixelOf(b, 0, 0), 0x00FF00);
    EXPECT_EQ(PixelOf(b, 1, 0), 0x0000FF);
    DeleteObject(h);

    TGdiSurface s(2, 2);
    h = CreateCompatibleBitmap(s.DC, 1, 2);
    b = static_cast<TBitmap*>(GdiTable().GetObject(h));
    const uint8_t rows[] = {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF}; // red, then blue
    BITMAPINFO info;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 2; // bottom-up: the first row is the bottom one
    EXPECT_EQ(SetDIBits(s.DC, h, 0, 2, rows, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(PixelOf(b, 0, 1), 0x0000FF);
    EXPECT_EQ(PixelOf(b, 0, 0), 0xFF0000);
    info.bmiHeader.biHeight = -2;
    SetDIBits(s.DC, h, 0, 2, rows, &info, DIB_RGB_COLORS);
    EXPECT_EQ(PixelOf(b, 0, 0), 0x0000FF);
    uint8_t back[8] = {};
    EXPECT_EQ(GetDIBits(s.DC, h, 0, 2, back, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(std::memcmp(back, rows, 8), 0);
    {
        // A header narrower than the bitmap gets the left part of each row, nothing more.
        HBITMAP wide = CreateBitmap(2, 2, 1, 32, nullptr);
        BITMAPINFO two = info;
        two.bmiHeader.biWidth = 2;
        const uint8_t redBlue[16] = {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF};
        EXPECT_EQ(SetDIBits(s.DC, wide, 0, 2, redBlue, &two, DIB_RGB_COLORS), 2);
        BITMAPINFO narrow = info; // one pixel wide
        uint8_t out[12];
        std::memset(out, 0xAB, sizeof out);
        EXPECT_EQ(GetDIBits(s.DC, wide, 0, 2, out, &narrow, DIB_RGB_COLORS), 2);
        const uint8_t expected[12] = {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xAB, 0xAB, 0xAB, 0xAB};
        EXPECT_EQ(std::memcmp(out, expected, 12), 0);
        DeleteObject(wide);
    }
    info.bmiHeader.biHeight = 2;
    EXPECT_THROW(GetDIBits(s.DC, h, 0, 2, back, &info, DIB_RGB_COLORS), EQVMACNotImplemented);
    info.bmiHeader.biBitCount = 24;
    EXPECT_THROW(SetDIBits(s.DC, h, 0, 2, rows, &info, DIB_RGB_COLORS), EQVMACNotImplemented);
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biHeight = -2;
    EXPECT_THROW(SetDIBits(s.DC, h, 1, 2, rows, &info, DIB_RGB_COLORS), EAssertionFailed);
    {
        // A header wider than 2^29 pixels: its row length is no 32-bit number. One row is
        // read, as far as the bitmap is wide.
        BITMAPINFO wide = info;
        wide.bmiHeader.biWidth = 0x40000000;
        wide.bmiHeader.biHeight = -1;
        EXPECT_EQ(SetDIBits(s.DC, h, 0, 1, rows + 4, &wide, DIB_RGB_COLORS), 1);
        EXPECT_EQ(PixelOf(b, 0, 0), 0xFF0000);
    }

    HBITMAP dib = CreateDIBitmap(s.DC, info.bmiHeader, CBM_INIT, rows, &info, DIB_RGB_COLORS);
    EXPECT_EQ(PixelOf(static_cast<TBitmap*>(GdiTable().GetObject(dib)), 0, 0), 0x0000FF);
    EXPECT_THROW(CreateCompatibleBitmap(s.DC, 0, 3), EAssertionFailed);
    EXPECT_THROW(GetBitmapBits(h, 0, nullptr), EQVMACNotImplemented);
    DeleteObject(h);
    DeleteObject(dib);
}

TEST_F(GdiBitmaps, StretchAndAlphaBlend)
{
    TGdiSurface src(2, 2), dst(16, 16);
    Fill(src, {0, 0, 1, 2}, 0x0000FF);
    Fill(src, {1, 0, 2, 2}, 0xFF0000);
    EXPECT_EQ(StretchBlt(dst.DC, 0, 0, 8, 8, src.DC, 0, 0, 2, 2, SRCCOPY), TRUE_BOOL);
    EXPECT_EQ(dst.At(1, 4), 0x0000FFu);
    EXPECT_EQ(dst.At(6, 4), 0xFF0000u);
    EXPECT_EQ(dst.At(10, 4), 0xFFFFFFu);
    StretchBlt(dst.DC, 8, 8, 8, 8, src.DC, 0, 0, 2, 2, SRCINVERT);
    EXPECT_EQ(dst.At(9, 9), 0xFFFF00u);

    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    EXPECT_EQ(AlphaBlend(dst.DC, 8, 0, 8, 8, src.DC, 0, 0, 1, 2, half), TRUE_BOOL);
    EXPECT_LE(Near(dst.At(12, 4), 0x7F7FFF), 2);
    BLENDFUNCTION wrong{1, 0, 255, 0};
    SetLastError(0);
    EXPECT_EQ(AlphaBlend(dst.DC, 0, 0, 2, 2, src.DC, 0, 0, 2, 2, wrong), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    dst.Save("stretch-alphablend");

    // Per-pixel alpha: the source's transparent column leaves the destination as it was.
    TGdiSurface holed(2, 2), under(4, 4);
    Fill(holed, {0, 0, 2, 2}, 0x0000FF);
    holed.Canvas.ClearRect(TRectF{0, 0, 1, 2}, 0);
    Fill(under, {0, 0, 4, 4}, 0x00FF00);
    BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_EQ(AlphaBlend(under.DC, 0, 0, 4, 4, holed.DC, 0, 0, 2, 2, perPixel), TRUE_BOOL);
    EXPECT_EQ(under.At(0, 1), 0x00FF00u);
    EXPECT_EQ(under.At(3, 1), 0x0000FFu);
    TGdiSurface under2(4, 4);
    Fill(under2, {0, 0, 4, 4}, 0x00FF00);
    BLENDFUNCTION halfPerPixel{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
    AlphaBlend(under2.DC, 0, 0, 4, 4, holed.DC, 0, 0, 2, 2, halfPerPixel);
    EXPECT_EQ(under2.At(0, 2), 0x00FF00u);
    EXPECT_LE(Near(under2.At(3, 2), 0x007F80), 2) << std::hex << under2.At(3, 2);
}

TEST_F(GdiBitmaps, FillRectWithSolidAndPatternBrushes)
{
    TGdiSurface s(8, 8);
    EXPECT_EQ(FillRect(s.DC, TRect{0, 0, 4, 8}, 0), 0);
    TSolidBrush red(0x0000FF);
    EXPECT_EQ(FillRect(s.DC, TRect{0, 0, 4, 8}, red.Handle), 1);
    EXPECT_EQ(s.At(3, 7), 0x0000FFu);
    EXPECT_EQ(s.At(4, 7), 0xFFFFFFu);
    // A hollow brush fills nothing.
    EXPECT_EQ(FillRect(s.DC, TRect{0, 0, 8, 8}, GetStockObject(NULL_BRUSH)), 1);
    EXPECT_EQ(s.At(3, 7), 0x0000FFu);
    EXPECT_EQ(s.At(4, 7), 0xFFFFFFu);
    const uint8_t checker[] = {0x80, 0, 0x40, 0}; // 2 × 2: white at (0,0) and (1,1)
    HBITMAP pattern = CreateBitmap(2, 2, 1, 1, checker);
    HBRUSH brush = CreatePatternBrush(pattern);
    EXPECT_EQ(FillRect(s.DC, TRect{4, 0, 8, 8}, brush), 1);
    EXPECT_EQ(s.At(4, 0), 0xFFFFFFu);
    EXPECT_EQ(s.At(5, 0), 0x000000u);
    EXPECT_EQ(s.At(5, 1), 0xFFFFFFu);
    EXPECT_EQ(s.At(4, 1), 0x000000u);
    DeleteObject(brush);
    DeleteObject(pattern);
}

TEST_F(GdiBitmaps, DrawEdgeColours)
{
    TGdiSurface s(20, 20);
    Fill(s, {0, 0, 20, 20}, 0x00FF00);
    TRect r{0, 0, 10, 10};
    EXPECT_EQ(DrawEdge(s.DC, r, EDGE_SUNKEN, BF_RECT), TRUE_BOOL);
    EXPECT_EQ(s.At(5, 0), 0xA0A0A0u); // outer top
    EXPECT_EQ(s.At(0, 5), 0xA0A0A0u); // outer left
    EXPECT_EQ(s.At(5, 1), 0x696969u); // inner top
    EXPECT_EQ(s.At(1, 5), 0x696969u); // inner left
    EXPECT_EQ(s.At(5, 9), 0xFFFFFFu); // outer bottom
    EXPECT_EQ(s.At(9, 5), 0xFFFFFFu); // outer right
    EXPECT_EQ(s.At(5, 8), 0xE3E3E3u); // inner bottom
    EXPECT_EQ(s.At(8, 5), 0xE3E3E3u); // inner right
    EXPECT_EQ(s.At(5, 5), 0x00FF00u);

    TRect raised{10, 10, 20, 20};
    DrawEdge(s.DC, raised, BDR_RAISEDINNER, BF_LEFT | BF_BOTTOM);
    EXPECT_EQ(s.At(10, 15), 0xFFFFFFu);
    EXPECT_EQ(s.At(15, 19), 0xA0A0A0u);
    EXPECT_EQ(s.At(15, 10), 0x00FF00u); // no top side
    EXPECT_EQ(DrawEdge(s.DC, r, BDR_RAISEDOUTER | BDR_SUNKENOUTER, BF_RECT), FALSE_BOOL);
    // No edge kind at all: no colours, nothing drawn.
    TRect none{10, 0, 20, 10};
    EXPECT_EQ(DrawEdge(s.DC, none, 0, BF_RECT), TRUE_BOOL);
    EXPECT_EQ(s.At(10, 5), 0x00FF00u);
    EXPECT_EQ(s.At(15, 9), 0x00FF00u);
    // BF_MIDDLE fills the inside, within the lines drawn, with the button face: one line
    // deep for a single edge, two for a double one, none on a side without a line.
    TGdiSurface m(30, 10);
    Fill(m, {0, 0, 30, 10}, 0x00FF00);
    TRect single{0, 0, 10, 10}, twice{10, 0, 20, 10}, open{20, 0, 30, 10};
    EXPECT_EQ(DrawEdge(m.DC, single, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE), TRUE_BOOL);
    EXPECT_EQ(DrawEdge(m.DC, twice, EDGE_SUNKEN, BF_RECT | BF_MIDDLE), TRUE_BOOL);
    EXPECT_EQ(DrawEdge(m.DC, open, BDR_SUNKENOUTER, BF_TOP | BF_MIDDLE), TRUE_BOOL);
    const struct {
        int X, Y;
        COLORREF Colour;
    } pixels[] = {
        {0, 5, 0xFFFFFF}, {1, 5, 0xF0F0F0}, {8, 8, 0xF0F0F0}, {9, 5, 0xA0A0A0},  // single
        {11, 5, 0x696969}, {12, 5, 0xF0F0F0}, {17, 7, 0xF0F0F0}, {18, 5, 0xE3E3E3}, // double
        {20, 0, 0xA0A0A0}, {20, 5, 0xF0F0F0}, {29, 9, 0xF0F0F0},                    // top only
    };
    for (const auto& px : pixels)
        EXPECT_EQ(m.At(px.X, px.Y), px.Colour) << px.X << ", " << px.Y;
    EXPECT_THROW(DrawEdge(s.DC, r, EDGE_RAISED, 0x2000), EAssertionFailed);
    s.Save("drawedge");
}

TEST_F(GdiBitmaps, FrameControls)
{
    TGdiSurface s(40, 20);
    TRect r{0, 0, 20, 20};
    EXPECT_EQ(DrawFrameControl(s.DC, r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT), TRUE_BOOL);
    EXPECT_EQ(r, (TRect{2, 2, 18, 18}));
    EXPECT_EQ(s.At(10, 0), 0xE3E3E3u);
    TRect scroll{20, 0, 40, 20};
    EXPECT_EQ(DrawFrameControl(s.DC, scroll, DFC_SCROLL, DFCS_SCROLLDOWN), TRUE_BOOL);
    EXPECT_EQ(scroll, (TRect{20, 0, 40, 20}));
    EXPECT_EQ(s.At(20, 10), 0xA0A0A0u); // the sunken check frame behind the arrow
    // A pushed arrow, flat or not, sits one pixel further right and down in the same frame.
    auto arrow = [](uint32_t state) {
        TGdiSurface a(20, 20);
        DrawFrameControl(a.DC, TRect{0, 0, 20, 20}, DFC_SCROLL, state);
        TRect box{20, 20, 0, 0};
        for (int y = 2; y < 18; ++y)
            for (int x = 2; x < 18; ++x)
                if (a.At(x, y) == 0) {
                    box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                           std::max(box.Bottom, y + 1)};
                }
        EXPECT_EQ(a.At(0, 10), 0xA0A0A0u) << std::hex << state;
        return box;
    };
    const TRect up = arrow(DFCS_SCROLLUP);
    ASSERT_GT(up.Width(), 0);
    for (uint32_t pushed : {DFCS_PUSHED, DFCS_PUSHED | DFCS_FLAT}) {
        const TRect moved = arrow(DFCS_SCROLLUP | pushed);
        EXPECT_EQ(moved, (TRect{up.Left + 1, up.Top + 1, up.Right + 1, up.Bottom + 1})) << std::hex << pushed;
    }
    EXPECT_THROW(DrawFrameControl(s.DC, r, DFC_BUTTON, 0x123), EQVMACNotImplemented);
    EXPECT_THROW(DrawFrameControl(s.DC, r, 1, 0), EQVMACNotImplemented);
    EXPECT_THROW(DrawIconEx(s.DC, 0, 0, 0, 0, 0, 0, 0, 0), EQVMACNotImplemented);
    s.Save("framecontrols");
}

TEST_F(GdiBitmaps, Rop3TruthTable)
{
    EXPECT_EQ(Rop3(0xCC, 0, 0x12345678, 0xFFFFFFFF), 0x12345678u); // source
    EXPECT_EQ(Rop3(0xF0, 0xAB, 0, 0), 0xABu);                      // pattern
    EXPECT_EQ(Rop3(0xAA, 0, 0, 0x55), 0x55u);                      // destination
    EXPECT_EQ(Rop3(0x00, 0xFF, 0xFF, 0xFF), 0u);
}

TEST_F(GdiBitmaps, StandAloneDeviceContextsCopyAndCombine)
{
    HDC a = CreateDCImpl(8, 8), b = CreateDCImpl(8, 8);
    HBRUSH red = CreateBrushIndirect(LOGBRUSH{BS_SOLID, 0x0000FF, 0});
    FillRect(a, TRect{0, 0, 8, 8}, red);
    EXPECT_EQ(StretchBlt(b, 0, 0, 4, 4, a, 0, 0, 8, 8, SRCCOPY), TRUE_BOOL);
    EXPECT_EQ(GetPixel(b, 2, 2), 0x0000FFu);
    EXPECT_EQ(GetPixel(b, 6, 6), 0xFFFFFFu);
    EXPECT_EQ(StretchBlt(b, 0, 0, 8, 8, a, 0, 0, 8, 8, SRCINVERT), TRUE_BOOL);
    EXPECT_EQ(GetPixel(b, 2, 2), 0x000000u);
    EXPECT_EQ(GetPixel(b, 6, 6), 0xFFFF00u);
    DeleteObject(red);
    DeleteDC(a);
    DeleteDC(b);
}

TEST_F(GdiBitmaps, CanvasCopiesWithRasterOperations)
{
    TGdiSurface src(4, 4), dst(4, 4);
    Fill(src, {0, 0, 4, 4}, 0x0000FF);
    Fill(dst, {0, 0, 4, 4}, 0x00FF00);
    dst.Canvas.EndScene();
    CanvasStretchBlt(dst.Canvas, TRect{0, 0, 2, 2}, src.Canvas, TRect{0, 0, 4, 4}, SRCPAINT);
    EXPECT_EQ(dst.At(1, 1), 0x00FFFFu);
    EXPECT_EQ(dst.At(3, 3), 0x00FF00u);
    EXPECT_EQ(dst.Canvas.BeginSceneCount(), 0);
}

TEST_F(GdiBitmaps, RasterOperationsOnRectanglesFarLargerThanTheDevice)
{
    // Only the device's pixels are combined: a rectangle of 10^10 pixels around a 10 × 10
    // surface is neither allocated nor refused.
    TGdiSurface s(10, 10), src(20, 20);
    Fill(s, {0, 0, 10, 10}, 0x00FF00);
    EXPECT_EQ(BitBlt(s.DC, -50000, -50000, 100000, 100000, 0, 0, 0, DSTINVERT), TRUE_BOOL);
    EXPECT_EQ(s.At(5, 5), 0xFF00FFu);
    {
        TSolidBrush blue(0xFF0000);
        SelectObject(s.DC, blue.Handle);
        EXPECT_EQ(BitBlt(s.DC, -50000, -50000, 100000, 100000, 0, 0, 0, PATINVERT), TRUE_BOOL);
        SelectObject(s.DC, GetStockObject(WHITE_BRUSH));
    }
    EXPECT_EQ(s.At(0, 0), 0x0000FFu);
    EXPECT_EQ(s.At(9, 9), 0x0000FFu);
    // A source scaled to such a rectangle: each device pixel takes the nearest source pixel.
    Fill(src, {0, 0, 10, 20}, 0x000000);
    Fill(s, {0, 0, 10, 10}, 0xFFFFFF);
    EXPECT_EQ(StretchBlt(s.DC, -100000, 0, 200000, 10, src.DC, 0, 0, 20, 20, SRCAND), TRUE_BOOL);
    EXPECT_EQ(s.At(0, 5), 0xFFFFFFu); // the rectangle's middle: source column 10, white
    EXPECT_EQ(StretchBlt(s.DC, -99995, 0, 200000, 10, src.DC, 0, 0, 20, 20, SRCAND), TRUE_BOOL);
    EXPECT_EQ(s.At(0, 5), 0x000000u); // just left of it: column 9, black
    EXPECT_EQ(s.At(9, 5), 0xFFFFFFu);
    // Stretched by 2 on a small rectangle: source pixel (x / 2, y / 2).
    Fill(s, {0, 0, 10, 10}, 0xFFFFFF);
    EXPECT_EQ(StretchBlt(s.DC, 0, 0, 10, 10, src.DC, 5, 0, 5, 5, SRCAND), TRUE_BOOL);
    EXPECT_EQ(s.At(9, 0), 0x000000u);
    EXPECT_EQ(s.At(9, 9), 0x000000u);
    // Copies and blends take the part of the source that exists, where the whole would land.
    Fill(s, {0, 0, 10, 10}, 0xFFFFFF);
    Fill(src, {0, 0, 20, 20}, 0x0000FF);
    EXPECT_EQ(BitBlt(s.DC, -1000000, -1000000, 2000000, 2000000, src.DC, -1000000, -1000000, SRCCOPY), TRUE_BOOL);
    EXPECT_EQ(s.At(0, 0), 0x0000FFu);
    EXPECT_EQ(s.At(9, 9), 0x0000FFu);
    Fill(s, {0, 0, 10, 10}, 0xFFFFFF);
    EXPECT_EQ(StretchBlt(s.DC, 0, 0, 10, 10, src.DC, -10, 0, 50, 20, SRCCOPY), TRUE_BOOL);
    EXPECT_EQ(s.At(1, 5), 0xFFFFFFu); // left of the source: nothing
    EXPECT_EQ(s.At(2, 5), 0x0000FFu); // source x 0 lands at 10 × 10 / 50 = 2
    EXPECT_EQ(s.At(5, 5), 0x0000FFu);
    EXPECT_EQ(s.At(6, 5), 0xFFFFFFu); // source x 20, past its right side
    Fill(s, {0, 0, 10, 10}, 0xFFFFFF);
    BLENDFUNCTION half{AC_SRC_OVER, 0, 255, 0};
    EXPECT_EQ(AlphaBlend(s.DC, -1000000, 0, 2000000, 10, src.DC, -1000000, 0, 2000000, 10, half), TRUE_BOOL);
    EXPECT_EQ(s.At(5, 5), 0x0000FFu);
}
