/*
 * Checks the GDI object layer: the stock objects and their table entries, when stock and
 * pattern-brush handles get deleted, font face names, and pixel bitmaps with their row sizes, DIB
 * writes and limits. Stock objects are created on first request and kept in the shared handle
 * table, so the fixture deletes them after each test. Bitmaps made outside the table are held by
 * unique_ptr here.
 */
#include "Compat/Graphics/GdiObjects.h"

#include "Compat/WinApi/HandleTable.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>

namespace {

// The stock objects of one test, deleted afterwards so every test starts from an empty table.
struct StockObjectsTest : ::testing::Test {
    // DeleteStockObjects drops the stock handles, so the next test creates them afresh.
    void TearDown() override { DeleteStockObjects(); }
};

TEST_F(StockObjectsTest, StockTable)
{
    struct TRow {
        int Index;
        uint16_t Type;
        TColor Color;
        uint32_t Style;
        uint32_t Flags;
    };
    // Each stock object carries the stock attribute; the black pen is also cosmetic. All rows are
    // read through TBrushImpl, pens included.
    const TRow rows[] = {
        {WHITE_BRUSH, GDI_TYPE_BRUSH, 0xFFFFFF, BS_SOLID, GDI_ATTR_STOCK},
        {BLACK_BRUSH, GDI_TYPE_BRUSH, 0, BS_SOLID, GDI_ATTR_STOCK},
        {NULL_BRUSH, GDI_TYPE_BRUSH, 0xFF00FF, BS_NULL, GDI_ATTR_STOCK},
        {BLACK_PEN, GDI_TYPE_PEN, 0, 0, GDI_ATTR_STOCK | GDI_ATTR_COSMETIC},
    };
    for (const TRow& r : rows) {
        HGDIOBJ h = GetStockObject(r.Index);
        EXPECT_EQ(h & HANDLE_STOCK_FLAG, HANDLE_STOCK_FLAG) << r.Index;
        ASSERT_EQ(GdiTable().GetType(h), r.Type) << r.Index;
        auto* b = static_cast<TBrushImpl*>(GdiTable().GetObject(h));
        EXPECT_EQ(b->Color(), r.Color) << r.Index;
        EXPECT_EQ(b->Style(), r.Style) << r.Index;
        EXPECT_EQ(b->Flags(), r.Flags) << r.Index;
        EXPECT_EQ(b->Alpha(), 255) << r.Index;
    }
    // The stock pen is one pixel wide.
    EXPECT_EQ(static_cast<TBrushImpl*>(GdiTable().GetPen(GetStockObject(BLACK_PEN)))->PenWidth(), 1u);
    for (int index : {SYSTEM_FONT, DEFAULT_GUI_FONT}) {
        auto* f = static_cast<TFontImpl*>(GdiTable().GetFont(GetStockObject(index)));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FaceName(), QStringLiteral("Helvetica"));
        EXPECT_EQ(f->Height(), 11);
        EXPECT_EQ(f->CharSet(), DEFAULT_CHARSET);
        EXPECT_EQ(f->Weight(), 0);
    }
    auto* bitmap = static_cast<TBitmapImpl2*>(GdiTable().GetBitmap2(GetStockObject(DEFAULT_BITMAP)));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 1);
    EXPECT_EQ(bitmap->Height(), 1);
    EXPECT_EQ(bitmap->BitsPerPixel(), 1);

    // Indices without a stock object throw, and the message names the index.
    for (int bad : {1, 2, 3, 6, 8, 12, 20, 22, -1}) {
        try {
            GetStockObject(bad);
            ADD_FAILURE() << bad;
        } catch (const EQVMacWinDCNotImplemented& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("GetStockObject: %1").arg(bad));
        }
    }
}

TEST_F(StockObjectsTest, OneObjectPerIndexThatSurvivesDeleteAndSetters)
{
    // The first request adds exactly one handle; a second request returns the same one.
    int before = GdiTable().HandleCount();
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
    EXPECT_EQ(GdiTable().HandleCount(), before + 1);
    // Deleting a stock handle reports success, yet the handle stays valid.
    EXPECT_TRUE(GdiTable().DeleteHandle(white));
    EXPECT_TRUE(GdiTable().IsHandleValid(white));
    auto* brush = static_cast<TBrushImpl*>(GdiTable().GetBrush(white));
    // Setters leave a stock brush unchanged.
    brush->SetColor(0x123456);
    brush->SetStyle(BS_NULL);
    brush->SetFlags(0);
    EXPECT_EQ(brush->Color(), 0xFFFFFF);
    EXPECT_EQ(brush->Style(), BS_SOLID);
    // Only DeleteStockObjects removes the handle, bringing the count back to where it was.
    DeleteStockObjects();
    EXPECT_FALSE(GdiTable().IsHandleValid(white));
    EXPECT_EQ(GdiTable().HandleCount(), before);
}

TEST(GdiObjectsTest, PatternBrushOwnsItsBitmapHandle)
{
    HGDIOBJ pattern = GdiTable().CreateHandle(GDI_TYPE_BITMAP_IMPL, TBitmapImpl2::CreateCompatibleBitmap(8, 8));
    auto* brush = new TBrushImpl;
    brush->SetStyle(BS_PATTERN);
    // The pattern bitmap's handle is stored in the brush's hatch field; deleting the brush also
    // deletes that handle.
    brush->SetHatch(intptr_t(pattern));
    HGDIOBJ h = GdiTable().CreateHandle(GDI_TYPE_BRUSH, brush);
    EXPECT_TRUE(GdiTable().DeleteHandle(h));
    EXPECT_FALSE(GdiTable().IsHandleValid(pattern));
}

TEST(GdiObjectsTest, FontObjectKeepsWholeNames)
{
    TFontImpl f;
    EXPECT_EQ(f.FaceName(), QStringLiteral("Helvetica"));
    // Names longer than the 32 characters of a LOGFONT face name are kept whole.
    const QString name = QString::fromUtf8("Noto Sans CJK JP \u601d\u6e90\u9ed1\u4f53 Extra Long Family Name Beyond Thirty-Two");
    f.SetFaceName(name);
    EXPECT_EQ(f.FaceName(), name);
}

TEST(GdiObjectsTest, PixelBitmaps)
{
    // Zero or negative sizes give a 1×1 bitmap; the height is clamped along with the width.
    std::unique_ptr<TBitmapImpl2> empty(TBitmapImpl2::CreateCompatibleBitmap(0, 5));
    EXPECT_EQ(empty->Width(), 1);
    EXPECT_EQ(empty->Height(), 1);
    std::unique_ptr<TBitmapImpl2> negative(TBitmapImpl2::CreateCompatibleBitmap(-3, -3));
    EXPECT_EQ(negative->Width(), 1);

    std::unique_ptr<TBitmapImpl2> b(TBitmapImpl2::CreateCompatibleBitmap(3, 2));
    // 3 pixels at 32 bits make a 12-byte row.
    EXPECT_EQ(b->Pitch(), 12);
    EXPECT_EQ(b->BitsPerPixel(), 32);
    b->SetPixel(1, 1, 0x0000FF);
    EXPECT_EQ(b->GetPixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    // Row 1 starts at byte 12 and pixel 1 at byte 4 of that row; TColor 0x0000FF puts 0xFF in the
    // pixel's first byte.
    EXPECT_EQ(b->Data()[12 + 4], 0xFF); // red first in memory
    // Reads outside the bitmap return 0xFFFFFFFF, and writes outside it are dropped.
    EXPECT_EQ(b->GetPixel(3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b->GetPixel(0, -1), 0xFFFFFFFFu);
    b->SetPixel(3, 0, 1); // outside: nothing happens
    EXPECT_EQ(b->GetPixel(2, 0), 0u);

    // Rows are padded to 4 bytes: 3 × 24 = 72 bits = 9 bytes → 12; 3 bits → 1 byte → 4; 33 bits →
    // 5 bytes → 8.
    EXPECT_EQ(DIBRowBytes(3, 24), 12);
    EXPECT_EQ(DIBRowBytes(3, 1), 4);
    EXPECT_EQ(DIBRowBytes(33, 1), 8);

    // SetDIBits from row 2 on leaves rows 0 and 1 alone.
    TBitmapImplInfo info;
    info.Width = 2;
    info.Height = 4;
    void* bits = nullptr;
    std::unique_ptr<TBitmapImpl2> dib(TBitmapImpl2::CreateDIBSection(info, DIB_RGB_COLORS, &bits, 0, 0));
    EXPECT_EQ(bits, dib->Data());
    std::vector<uint32_t> source(8, 0x00ABCDEF);
    BITMAPINFOHEADER header;
    header.biWidth = 2;
    header.biHeight = 4;
    // Starting at row 2 of a 4-row bitmap, only 2 of the 10 requested rows exist, so 2 is
    // returned.
    EXPECT_EQ(dib->SetDIBits(2, 10, source.data(), header, DIB_RGB_COLORS), 2);
    EXPECT_EQ(dib->GetPixel(1, 1), 0u);
    EXPECT_EQ(dib->GetPixel(0, 2), 0x00ABCDEFu);
    EXPECT_EQ(dib->GetPixel(1, 3), 0x00ABCDEFu);
    EXPECT_EQ(dib->SetDIBits(0, 4, nullptr, header, DIB_RGB_COLORS), 0); // no bits: no rows
    // An 8-bit source fails an assertion in SetDIBits.
    header.biBitCount = 8;
    EXPECT_THROW(dib->SetDIBits(0, 1, source.data(), header, DIB_RGB_COLORS), EAssertionFailed);

    // Three cases are not implemented: an 8-bit format, a usage other than DIB_RGB_COLORS, and a
    // nonzero fourth argument.
    info.BitsPerPixel = 8;
    EXPECT_THROW(TBitmapImpl2::CreateDIBSection(info, DIB_RGB_COLORS, &bits, 0, 0), ENotImplemented);
    info.BitsPerPixel = 32;
    EXPECT_THROW(TBitmapImpl2::CreateDIBSection(info, 1, &bits, 0, 0), ENotImplemented);
    EXPECT_THROW(TBitmapImpl2::CreateDIBSection(info, DIB_RGB_COLORS, &bits, 5, 0), ENotImplemented);
    // A row stride shorter than a row of pixels fails an assertion; 16 bits per pixel is not
    // implemented.
    info.WidthBytes = 4; // less than a row
    EXPECT_THROW(TBitmapImpl2::CreateBitmap(info), EAssertionFailed);
    info.BitsPerPixel = 16;
    EXPECT_THROW(TBitmapImpl2::CreateBitmap(info), ENotImplemented);

    // One bit a pixel: a set bit is white.
    TBitmapImplInfo mono;
    mono.Width = 3;
    mono.Height = 1;
    mono.BitsPerPixel = 1;
    // 0xA0 sets the first and third bits from the top of the byte, so pixels 0 and 2 come out
    // white and pixel 1 black.
    const uint8_t row[4] = {0xA0, 0, 0, 0};
    mono.Bits = nullptr;
    std::unique_ptr<TBitmapImpl2> m(TBitmapImpl2::CreateDIBSection(mono, DIB_RGB_COLORS, nullptr, 0, 0));
    BITMAPINFOHEADER monoHeader;
    monoHeader.biWidth = 3;
    monoHeader.biHeight = 1;
    monoHeader.biBitCount = 1;
    m->SetDIBits(0, 1, row, monoHeader, DIB_RGB_COLORS);
    EXPECT_EQ(m->GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(m->GetPixel(1, 0), 0u);
    EXPECT_EQ(m->GetPixel(2, 0), 0xFFFFFFu);
}

TEST(GdiObjectsTest, RowsTooWideForMemoryAreRefused)
{
    // Widths and scales whose row pitch overflows 32 bits must not wrap to a small pitch that
    // the pixel writes then run past.
    struct TCase {
        int32_t Width, Scale, BitsPerPixel;
    };
    // 600000000 × 32 bits is 1.92e10, beyond 2^32; a scale of zero is refused as well.
    const TCase cases[] = {{(1 << 30) + 1, 1, 1}, {600000000, 1, 32}, {(1 << 29) + 1, 4, 24}, {3, 0, 32}};
    for (const TCase& c : cases) {
        TBitmapImplInfo info;
        info.Width = c.Width;
        info.Height = 1;
        info.Scale = c.Scale;
        info.BitsPerPixel = c.BitsPerPixel;
        // The delete runs only if creation returns, which these cases expect it not to do.
        EXPECT_THROW(delete TBitmapImpl2::CreateDIBSection(info, DIB_RGB_COLORS, nullptr, 0, 0), EOutOfMemory)
            << c.Width << " × " << c.Scale << " at " << c.BitsPerPixel;
        // CreateBitmap is checked only in the 1-bit case.
        if (c.BitsPerPixel == 1) {
            EXPECT_THROW(delete TBitmapImpl2::CreateBitmap(info), EOutOfMemory);
        }
    }
}

} // namespace
