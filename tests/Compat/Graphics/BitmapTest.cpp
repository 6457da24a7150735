// The bitmap: sizes and clearing, scan lines and pixels, raw copies with clipping, transparency
// and masks, streams (the "Data" property among them), clipboard, files and handles.
#include "Compat/Graphics/Bitmap.h"

#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/HandleTable.h"
#include "Compat/WinApi/KernelServices.h"

#include <QBrush>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The raw 32-bit little-endian word of a pixel (0xAABBGGRR in the bitmap's layout).
uint32_t Word(TBitmap& b, int x, int y)
{
    const uint8_t* p = b.ScanLine(y) + x * 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Fills with a pattern that tells every pixel apart: red = x, green = y, blue = tag.
void Pattern(TBitmap& b, int tag)
{
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            uint8_t* p = b.ScanLine(y) + x * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(tag);
            p[3] = 255;
        }
    b.ScanLineDone();
}

} // namespace

TEST(Bitmap, SizesClearAsTheLayerSays)
{
    TBitmap zero(0, 0);
    EXPECT_EQ(zero.Width(), 1);
    EXPECT_TRUE(zero.Empty());
    EXPECT_EQ(Word(zero, 0, 0), 0xFF000000u); // opaque black
    zero.ScanLineDone();
    zero.SetSize(5, 5);
    EXPECT_EQ(Word(zero, 4, 4), 0u); // transparent
    zero.ScanLineDone();

    TBitmap b(4, 3);
    b.Clear(clRed);
    b.SetSize(4, 3); // the same size keeps the pixels
    EXPECT_EQ(Word(b, 3, 2), 0xFF0000FFu);
    b.SetSize(5, 3); // another size clears
    EXPECT_EQ(Word(b, 3, 2), 0u);
    b.ScanLineDone();
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(BytesPerScanline(20, 1, 32), 4);
    EXPECT_EQ(BytesPerScanline(3, 24, 32), 12);
}

TEST(Bitmap, ScanLinesPixelsAndTheirFaults)
{
    TBitmap b(3, 2);
    b.ScanLine(1)[0] = 0x12;
    b.ScanLine(1)[3] = 0xFF;
    EXPECT_EQ(b.Pixel(0, 1), 0x12); // the same mapping
    b.SetPixel(2, 0, TColor(0x00336699));
    EXPECT_EQ(Word(b, 2, 0), 0xFF336699u);
    // Rows and columns outside the bitmap are refused instead of reaching other memory.
    EXPECT_THROW(b.ScanLine(2), ERangeError);
    EXPECT_THROW(b.ScanLine(-1), ERangeError);
    EXPECT_THROW(b.Pixel(3, 0), ERangeError);
    b.ScanLineDone();
    EXPECT_FALSE(b.ScanLineOpen());
    // Freeing a bitmap with an open mapping logs and frees, never raises from the destructor.
    auto* open = new TBitmap(2, 2);
    open->ScanLine(0);
    EXPECT_NO_THROW(delete open);
}

TEST(Bitmap, CopiesClipAndShiftTheSource)
{
    TBitmap src(8, 6), dst(5, 4);
    Pattern(src, 7);
    struct TCase {
        TRect Src;
        int X, Y;
        int DstX, DstY;     // a destination pixel to check
        int SrcX, SrcY;     // the source pixel expected there (-1: untouched)
    };
    const TCase cases[] = {
        {{0, 0, 8, 6}, 0, 0, 4, 3, 4, 3},          // larger than the destination
        {{2, 1, 100, 100}, 1, 1, 1, 1, 2, 1},      // source rectangle beyond the source
        {{0, 0, 8, 6}, -3, -2, 0, 0, 3, 2},        // negative destination shifts the source
        {{0, 0, 8, 6}, -3, -2, 4, 3, 7, 5},
        {{-2, -1, 3, 3}, 0, 0, 2, 1, 0, 0},        // negative source moves the destination
        {{0, 0, 2, 2}, 4, 3, 4, 3, 0, 0},          // clipped at the right and bottom
        {{0, 0, 8, 6}, 100, 100, 0, 0, -1, -1},    // entirely outside
        {{0, 0, 8, 6}, -100, 0, 0, 0, -1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Src.Left << "," << c.Src.Top << " → " << c.X << "," << c.Y);
        dst.Clear(clBlack);
        dst.CopyFromBitmap(src, c.Src, c.X, c.Y);
        uint32_t expected = c.SrcX < 0 ? 0xFF000000u : (0xFF070000u | uint32_t(c.SrcY << 8) | uint32_t(c.SrcX));
        EXPECT_EQ(Word(dst, c.DstX, c.DstY), expected);
        dst.ScanLineDone();
    }
    // A block moved upward inside one bitmap (the image list's strip) is copied correctly.
    TBitmap strip(2, 4);
    Pattern(strip, 1);
    strip.DrawBlock(0, 0, 2, 4, strip, 0, 1);
    EXPECT_EQ(Word(strip, 1, 0), 0xFF010101u);
    EXPECT_EQ(Word(strip, 1, 2), 0xFF010301u);
    strip.ScanLineDone();
    // Moved down, the block keeps its rows instead of repeating its first one.
    Pattern(strip, 1);
    strip.DrawBlock(0, 1, 2, 4, strip, 0, 0);
    EXPECT_EQ(Word(strip, 1, 1), 0xFF010001u);
    EXPECT_EQ(Word(strip, 1, 2), 0xFF010101u);
    EXPECT_EQ(Word(strip, 1, 3), 0xFF010201u);
    strip.ScanLineDone();
}

TEST(Bitmap, DrawBitmapNeedsMatchingPixelSizes)
{
    Ui::TPlatformBitmap rgba(4, 4), bgra(4, 4, Ui::TPixelFormat::BGRA), alpha(4, 4, Ui::TPixelFormat::A);
    EXPECT_NO_THROW(TBitmapHelper::DrawBitmap(rgba, 0, 0, bgra));
    EXPECT_THROW(TBitmapHelper::DrawBitmap(rgba, 0, 0, alpha), EPixelFormatError);
    try {
        TBitmapHelper::DrawBlock(rgba, 0, 0, 1, 1, alpha, 0, 0);
        FAIL();
    } catch (const EPixelFormatError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Pixelformat must be identical (TBitmapHelper.DrawBlock)"));
    }
}

TEST(Bitmap, TransparentColourAndMask)
{
    TBitmap b(3, 3);
    b.Clear(clLime);
    b.SetPixel(0, 2, clBlue);
    b.ScanLineDone();
    EXPECT_EQ(b.TransparentColor(), TColor(0x02000000 | clBlue)); // the bottom-left pixel
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    b.SetTransparentColor(clLime);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    HBITMAP mask = b.MaskHandle();
    auto* m = dynamic_cast<TBitmap*>(GdiTable().GetBitmap(mask));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Word(*m, 1, 1), 0xFF0000FFu); // key colour
    EXPECT_EQ(Word(*m, 0, 2), 0xFF000000u);
    m->ScanLineDone();
    EXPECT_EQ(b.MaskHandle(), mask); // kept while valid
    HBITMAP h = b.Handle();
    EXPECT_EQ(GdiTable().GetBitmap(h), &b);
}

TEST(Bitmap, StreamsRoundTripAndDataCarriesItsLength)
{
    TBitmap b(7, 5);
    Pattern(b, 9);
    // "Data" is written with its length, so a bitmap in a stream reads back, and what follows it too.
    TMemoryStream data;
    b.WriteData(data);
    int32_t tail = 0x5A5A5A5A;
    data.WriteBuffer(&tail, 4);
    data.SetPosition(0);
    TBitmap back;
    back.ReadData(data);
    EXPECT_EQ(back.Width(), 7);
    EXPECT_EQ(Word(back, 6, 4), Word(b, 6, 4));
    back.ScanLineDone();
    b.ScanLineDone();
    int32_t after = 0;
    data.ReadBuffer(&after, 4);
    EXPECT_EQ(after, tail);
    // A length beyond the stream is a clear error, not a read past its end.
    TMemoryStream cut;
    int32_t len = 1000;
    cut.WriteBuffer(&len, 4);
    cut.WriteBytes(QByteArray(10, 'x'));
    cut.SetPosition(0);
    EXPECT_THROW(back.ReadData(cut), EInvalidGraphic);
    // An empty stream leaves 1 × 1; garbage raises.
    TMemoryStream empty;
    back.LoadFromStream(empty);
    EXPECT_EQ(back.Width(), 1);
    TBytesStream junk(QByteArray("definitely not a picture"));
    EXPECT_THROW(back.LoadFromStream(junk), EInvalidGraphic);
    // Every writer reads back at the bitmap's size.
    for (auto save : {&TBitmap::SaveToStreamPng, &TBitmap::SaveToStreamBMP, &TBitmap::SaveToStreamGIF,
                      &TBitmap::SaveToStreamJPG}) {
        TMemoryStream s;
        (b.*save)(s);
        s.SetPosition(0);
        TBitmap r;
        r.LoadFromStream(s);
        EXPECT_EQ(r.Width(), 7);
        EXPECT_EQ(r.Height(), 5);
    }
}

TEST(Bitmap, ClipboardHoldsPng)
{
    TBitmap b(4, 2);
    b.Clear(clRed);
    uint16_t format = 0;
    void* data = nullptr;
    HANDLE palette = 0;
    b.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_BITMAP);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(QByteArray(static_cast<const char*>(GlobalLock(data)), 4), QByteArray("\x89PNG", 4));
    TBitmap back;
    back.LoadFromClipboardFormat(CF_BITMAP, data, 0);
    EXPECT_EQ(back.Pixel(3, 1), clRed);
    back.ScanLineDone();
    GlobalFree(data);
    EXPECT_THROW(back.LoadFromClipboardFormat(CF_TIFF, data, 0), EInvalidGraphic);
}

TEST(Bitmap, AssignCopiesAndPatternOpsAreRegistered)
{
    TBitmap a(3, 3), b;
    a.Clear(clYellow);
    b.Assign(&a);
    a.Clear(clBlue); // the copy is b's own
    EXPECT_EQ(b.Pixel(1, 1), clYellow);
    b.ScanLineDone();
    b.Assign(nullptr);
    EXPECT_EQ(b.Width(), 1);
    // The drawing tools' pattern brushes copy bitmaps through the registered operations.
    TKTBrush brush;
    brush.SetBitmap(&a);
    EXPECT_EQ(brush.QtBrush().style(), Qt::TexturePattern);
}

TEST(Bitmap, DebugSaveStaysInTheUsersLogFolder)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    TBitmap b(2, 2);
    QString first = b.DebugSave(QStringLiteral("../x"));
    QString second = b.DebugSave(QStringLiteral("../x"));
    qunsetenv("XDG_DATA_HOME");
#ifdef NDEBUG
    EXPECT_TRUE(first.isEmpty());
#else
    EXPECT_TRUE(first.startsWith(home.path() + QStringLiteral("/quenvaro/logs/"))) << first.toStdString();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(first));
#endif
}

TEST(Bitmap, ThumbnailsFitAndUnreadableFilesLeaveAnEmptyBitmap)
{
    QTemporaryDir dir;
    TBitmap big(40, 20);
    big.Clear(clRed);
    QString path = dir.filePath(QStringLiteral("wide.png"));
    big.SaveToFile(path);
    TBitmap thumb;
    thumb.LoadThumbnailFromFile(path, 10, 10, true);
    EXPECT_EQ(thumb.Width(), 10);
    EXPECT_EQ(thumb.Height(), 5);
    EXPECT_EQ(thumb.Pixel(5, 2), clRed);
    thumb.ScanLineDone();
    thumb.LoadThumbnailFromFile(dir.filePath(QStringLiteral("missing.png")), 10, 10, true);
    EXPECT_TRUE(thumb.Empty());
}

TEST(Bitmap, TransparentDrawLeavesTheKeyColourOut)
{
    TBitmap picture(2, 1), page(2, 1);
    picture.SetPixel(0, 0, clLime);
    picture.SetPixel(1, 0, clBlue);
    picture.ScanLineDone();
    picture.SetTransparentColor(clLime);
    picture.SetTransparent(true);
    page.Clear(clWhite);
    Ui::TPlatformCanvas& canvas = *page.FMXBitmap().Canvas();
    ASSERT_TRUE(canvas.BeginScene());
    picture.Draw(canvas, TRect{0, 0, 2, 1});
    canvas.EndScene();
    EXPECT_EQ(page.Pixel(0, 0), clWhite);
    EXPECT_EQ(page.Pixel(1, 0), clBlue);
    page.ScanLineDone();
}

TEST(Bitmap, PatternIsACheckerboardAndTheNativeImageClearsTheKey)
{
    RegisterBitmapPatternOps();
    InitializeGraphicsUnit();
    auto* checker = dynamic_cast<TBitmap*>(AllocPatternBitmap(clWhite, clRed));
    ASSERT_NE(checker, nullptr);
    // The foreground where x and y are both even or both odd.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(checker->Pixel(x, y), (x % 2 == y % 2) ? clRed : clWhite) << x << "," << y;
    checker->ScanLineDone();
    FreePatterns();
    FinalizeGraphicsUnit();

    TBitmap b(3, 1);
    b.SetPixel(0, 0, clRed);
    b.SetPixel(1, 0, clGreen);
    b.SetPixel(2, 0, clRed);
    b.ScanLineDone();
    QImage opaque = BitmapToNSImage(b);
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(255, 0, 0));
    b.SetTransparentColor(clRed);
    b.SetTransparent(true);
    QImage image = BitmapToNSImage(b);
    ASSERT_EQ(image.size(), QSize(3, 1));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 128, 0));
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
}
