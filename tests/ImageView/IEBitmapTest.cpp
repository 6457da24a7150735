// The image bitmap (resampling, stretching with clipping, format checks, fills and copies) and the
// graphic classes' stored picture data.
#include "ImageView/IEBitmap.h"

#include "Compat/Graphics/QuartzCanvas.h"
#include "ImageView/ImageEnIO.h"
#include "Platform/Rtl/Streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr TColor Marker = 0x336699;

// A bitmap whose pixel (x, y) has red x, green y and blue 7 (x and y below 256).
void Pattern(TBitmap& b, int32_t w, int32_t h)
{
    // Pixel (x, y) gets red x, green y and blue 7, so a test can name the expected colour of any
    // copied pixel from its source coordinates alone.
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixel(x, y, TColor(x | (y << 8) | (7 << 16)));
    b.ScanLineDone();
}

// Reads one pixel and calls ScanLineDone before returning, the same pairing the tests keep after
// every Pixel or ScanLine access.
TColor At(TBitmap& b, int32_t x, int32_t y)
{
    TColor c = b.Pixel(x, y);
    b.ScanLineDone();
    return c;
}

// Gives the colour Pattern writes at (x, y); for example (3, 2) gives 3 | 2 << 8 | 7 << 16 =
// 0x070203.
TColor PatternAt(int32_t x, int32_t y)
{
    return TColor(x | (y << 8) | (7 << 16));
}

TEST(IEBitmap, ResampleSizes)
{
    struct Row {
        int32_t w, h, newW, newH;
        bool maintain, shrinkOnly;
        int32_t ew, eh;
    };
    // Each row gives the start size, the requested size, the two flags and the expected size.
    // Width -1 with height 100 gives 200 from the 2:1 aspect. With maintain set, 300x300 holds
    // 400x200 as 300x150. With shrinkOnly set, a request that grows either side leaves 400x200.
    // The -300 row expects 300x50, not the 100 the aspect would give.
    const Row rows[] = {
        {400, 200, -1, 100, false, false, 200, 100},
        {400, 200, 0, 0, false, false, 400, 200},
        {400, 200, 300, 300, true, false, 300, 150},
        {400, 200, 500, 100, false, true, 400, 200}, // wider: refused
        {400, 200, 300, 250, false, true, 400, 200}, // higher: refused
        {400, 200, 200, 100, false, true, 200, 100},
        {400, 200, -1, -1, false, false, 400, 200},  // no size named: the picture stays
        {400, 200, -300, 50, false, false, 300, 50},
    };
    for (const Row& r : rows) {
        TIEBitmap b;
        b.Allocate(r.w, r.h);
        b.Resample(r.newW, r.newH, rfNone, r.maintain, r.shrinkOnly);
        EXPECT_EQ(b.Width(), r.ew) << r.newW << " x " << r.newH;
        EXPECT_EQ(b.Height(), r.eh) << r.newW << " x " << r.newH;
    }
}

TEST(IEBitmap, ResampleByScaleHalvesToEven)
{
    TIEBitmap b;
    b.Allocate(101, 51);
    b.Resample(0.5);
    EXPECT_EQ(b.Width(), 50);  // 50.5 → 50
    EXPECT_EQ(b.Height(), 26); // 25.5 → 26
    // A scale of 0 leaves the 50x26 size from the first call unchanged.
    b.Resample(0.0);
    EXPECT_EQ(b.Width(), 50);
    EXPECT_EQ(b.Height(), 26);
}

TEST(IEBitmap, ResampleKeepsThePicture)
{
    // Left half red, right half blue; the halves stay where they were at any filter.
    for (TResampleFilter filter : {rfNone, rfNearest, rfBicubic, rfLanczos3}) {
        TIEBitmap b;
        b.Allocate(400, 200);
        b.Fill(0x0000FF);
        // FillRect throws outside a drawing scene (see the FillRect test further down), so the
        // fill sits between BeginScene and EndScene.
        b.Canvas().BeginScene();
        // The low byte is red, so 0x0000FF is red and 0xFF0000 is blue. The rectangle covers
        // columns 200 to 399, because the right edge is exclusive. After halving to 200 wide, the
        // probes at 10 and 190 are 90 pixels from the seam at 100, out of reach of any filter's
        // blur.
        b.FillRect(200, 0, 400, 200, 0xFF0000);
        b.Canvas().EndScene();
        b.Resample(-1, 100, filter);
        ASSERT_EQ(b.Width(), 200);
        EXPECT_EQ(At(b, 10, 50), TColor(0x0000FF)) << filter;
        EXPECT_EQ(At(b, 190, 50), TColor(0xFF0000)) << filter;
    }
}

// Records the size changes Resize makes.
class TRecordingBitmap : public TIEBitmap {
public:
    void SetWidth(int32_t value) override
    {
        Calls.push_back("width " + std::to_string(value));
        TIEBitmap::SetWidth(value);
    }
    void SetHeight(int32_t value) override
    {
        Calls.push_back("height " + std::to_string(value));
        TIEBitmap::SetHeight(value);
    }
    std::vector<std::string> Calls;
};

TEST(IEBitmap, ResizeWidthFirst)
{
    TRecordingBitmap b;
    b.Allocate(10, 10);
    // Going from 10x10 to 300x200 must log exactly two entries: the width first, then the height.
    b.Resize(300, 200);
    EXPECT_EQ(b.Calls, (std::vector<std::string>{"width 300", "height 200"}));
    EXPECT_EQ(b.Width(), 300);
    EXPECT_EQ(b.Height(), 200);
}

TEST(IEBitmap, StretchRectToHalvesByEverySecondPixel)
{
    TIEBitmap src, dst;
    // Halving 100x100 to 50x50 with rfNone takes source pixel (2x, 2y) for each destination pixel.
    // The check samples every third column and every seventh row.
    Pattern(src, 100, 100);
    dst.Allocate(50, 50);
    src.StretchRectTo(dst, 0, 0, 0, 0, 0, 0, 100, 100); // a zero destination: nothing
    src.StretchRectTo(dst, 0, 0, 50, 50, 0, 0, 100, 100, rfNone);
    src.ScanLineDone();
    dst.ScanLineDone();
    for (int32_t y = 0; y < 50; y += 7)
        for (int32_t x = 0; x < 50; x += 3)
            ASSERT_EQ(At(dst, x, y), PatternAt(2 * x, 2 * y)) << x << "," << y;
}

TEST(IEBitmap, StretchRectToClipsBothRectangles)
{
    struct Row {
        const char* what;
        int32_t xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc;
    };
    // Each row places the destination and source rectangles partly or wholly outside the 50x50
    // destination or the 100x100 source, and once scaled up threefold.
    const Row rows[] = {
        {"destination over the right and top edges", 30, -10, 40, 40, 0, 0, 40, 40},
        {"destination over the left edge", -5, 5, 20, 20, 10, 10, 20, 20},
        {"source over the right and bottom edges", 0, 0, 20, 20, 90, 90, 20, 20},
        {"source before the left and top edges", 5, 5, 20, 20, -10, -4, 20, 20},
        {"scaled source over the edge", 0, 0, 10, 10, 80, 80, 40, 40},
        {"source wholly outside", 0, 0, 20, 20, 200, 0, 20, 20},
        {"enlarged", 10, 10, 30, 30, 95, 0, 10, 10},
    };
    for (const Row& r : rows) {
        TIEBitmap src, dst;
        Pattern(src, 100, 100);
        dst.Allocate(50, 50);
        dst.Fill(Marker);
        src.StretchRectTo(dst, r.xDst, r.yDst, r.dxDst, r.dyDst, r.xSrc, r.ySrc, r.dxSrc, r.dySrc, rfNone);
        src.ScanLineDone();
        dst.ScanLineDone();
        // The expected model uses the scale from source extent to destination extent in 14-bit
        // fixed point (16384 = 1 << 14). Destination x maps to xSrc + ((x - xDst) * scale >> 14).
        // For "scaled source over the edge", 40/10 gives 65536, so x = 3 maps to 80 + 12 = 92 and
        // x = 5 maps to 100, which is outside.
        const int64_t xScale = int64_t(double(r.dxSrc) / r.dxDst * 16384), yScale = int64_t(double(r.dySrc) / r.dyDst * 16384);
        int written = 0;
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 50; ++x) {
                const bool inDst = x >= r.xDst && x < r.xDst + r.dxDst && y >= r.yDst && y < r.yDst + r.dyDst;
                const int64_t sx = r.xSrc + (((x - r.xDst) * xScale) >> 14), sy = r.ySrc + (((y - r.yDst) * yScale) >> 14);
                const bool inSrc = sx >= 0 && sx < 100 && sy >= 0 && sy < 100;
                // A pixel may change only when it lies in the destination rectangle and maps
                // inside the source. Every other pixel must keep Marker. For "enlarged", 10/30
                // gives 5461, so x = 25 maps to 95 + (15 * 5461 >> 14) = 99 and x = 26 maps to
                // 100, outside the source.
                const TColor expected = inDst && inSrc ? PatternAt(int32_t(sx), int32_t(sy)) : Marker;
                written += inDst && inSrc;
                ASSERT_EQ(At(dst, x, y), expected) << r.what << " at " << x << "," << y;
            }
        // The wholly outside row writes nothing, so only the other rows must show at least one
        // written pixel.
        if (std::strcmp(r.what, "source wholly outside") != 0) {
            EXPECT_GT(written, 0) << r.what;
        }
    }
}

TEST(IEBitmap, StretchRectToWithAFilterScales)
{
    TIEBitmap src, dst;
    src.Allocate(40, 40);
    src.Fill(0x00FF00);
    dst.Allocate(50, 50);
    dst.Fill(Marker);
    // The 40x40 green source is shrunk into the 20x20 block at (5,5). The corners (5,5) and
    // (24,24) turn green, and the pixels just beyond them keep Marker.
    src.StretchRectTo(dst, 5, 5, 20, 20, 0, 0, 40, 40, rfBilinear);
    src.ScanLineDone();
    dst.ScanLineDone();
    EXPECT_EQ(At(dst, 5, 5), TColor(0x00FF00));
    EXPECT_EQ(At(dst, 24, 24), TColor(0x00FF00));
    EXPECT_EQ(At(dst, 25, 25), Marker);
    EXPECT_EQ(At(dst, 4, 4), Marker);
}

TEST(IEBitmap, CheckFormatAnswers)
{
    TIEBitmap b;
    b.Allocate(4, 4);
    // An empty format set is accepted.
    EXPECT_TRUE(b.CheckFormat({}, false));
    EXPECT_TRUE(b.CheckFormat({ie24RGB}, false));
    // With the second argument false, only the bitmap's own ie24RGB matches. With true, ie8g,
    // ie32RGB and even ienull are reported as usable.
    EXPECT_FALSE(b.CheckFormat({ie8g}, false));
    EXPECT_TRUE(b.CheckFormat({ie8g}, true));   // a candidate of ie24RGB
    EXPECT_TRUE(b.CheckFormat({ie32RGB}, true)); // through the descending search
    EXPECT_TRUE(b.CheckFormat({ienull}, true));
    EXPECT_EQ(b.PixelFormat(), pf24bit);         // the pixels never change
}

TEST(IEBitmap, FillsCopiesAndChannels)
{
    TIEBitmap b;
    b.Allocate(8, 6);
    EXPECT_TRUE(b.IsAllBlack()); // cleared to transparent: every byte 0
    // 32 bytes per row is 8 pixels times 4 bytes.
    EXPECT_EQ(b.Rowlen(), 32);
    EXPECT_FALSE(b.IsEmpty());
    EXPECT_TRUE(b.HasAlphaChannel());
    b.Fill(254.5); // halves to even: 254, red 254
    EXPECT_EQ(At(b, 3, 3), TColor(254));
    b.Fill(0);
    // Fill(0) writes opaque black, so alpha 255 is what makes IsAllBlack false here.
    EXPECT_FALSE(b.IsAllBlack()); // opaque black has alpha 255

    b.Canvas().BeginScene();
    // The right and bottom edges are exclusive: columns 2 to 4 of rows 1 to 3 turn green, while
    // (5,4) stays black.
    b.FillRect(2, 1, 5, 4, double(0x00FF00) + 0.9); // truncated
    b.Canvas().EndScene();
    EXPECT_EQ(At(b, 2, 1), TColor(0x00FF00));
    EXPECT_EQ(At(b, 4, 3), TColor(0x00FF00));
    EXPECT_EQ(At(b, 5, 4), TColor(0));
    EXPECT_THROW(b.FillRect(0, 0, 1, 1, 0), EAssertionFailed); // outside a drawing scene

    TIEBitmap copy;
    copy.Allocate(8, 6);
    copy.Fill(Marker);
    // Copies the 3x3 block at (2,1) to (0,0) of copy. Copy's (0,0) to (2,2) therefore takes the
    // green rectangle, and (3,3) keeps Marker.
    b.CopyRectTo(copy, 2, 1, 0, 0, 3, 3);
    EXPECT_EQ(At(copy, 0, 0), TColor(0x00FF00));
    EXPECT_EQ(At(copy, 2, 2), TColor(0x00FF00));
    EXPECT_EQ(At(copy, 3, 3), Marker);

    // GetSegment(row, column) points 3 * 4 bytes into row 2. That pixel lies inside the green
    // rectangle, so its red byte is 0.
    uint8_t* p = b.GetSegment(2, 3);
    EXPECT_EQ(p, b.ScanLine(2) + 3 * 4);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255); // green is the second byte
    b.ScanLineDone();

    // A merging RemoveAlphaChannel throws. The catch checks the message, then rethrows so that
    // EXPECT_THROW still sees the Exception.
    EXPECT_THROW(
        {
            try {
                b.RemoveAlphaChannel(true, 0);
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("RemoveAlphaChannel Merge=True not implemented"));
                throw;
            }
        },
        Exception);
    b.ClearMakeTransparent();
    // After a non-merging removal, byte 3 of every 4-byte pixel, the alpha byte, must read 255.
    b.RemoveAlphaChannel(false, clWhite);
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            ASSERT_EQ(b.ScanLine(y)[x * 4 + 3], 255);
    b.ScanLineDone();
}

TEST(IEBitmap, RenderScalesAndEncapsulateCopies)
{
    TIEBitmap src;
    Pattern(src, 4, 4);
    TIEBitmap dst;
    dst.Allocate(8, 8);
    // Drawing the 4x4 source into 8x8 doubles each pixel, so destination (7,7) shows source (3,3)
    // and (7,0) shows source (3,0).
    src.RenderToTIEBitmapEx(dst, 0, 0, 8, 8, 0, 0, 4, 4);
    EXPECT_EQ(At(dst, 0, 0), PatternAt(0, 0));
    EXPECT_EQ(At(dst, 7, 7), PatternAt(3, 3));
    EXPECT_EQ(At(dst, 7, 0), PatternAt(3, 0));

    TIEBitmap e;
    e.Allocate(3, 3);
    e.Fill(Marker);
    // Encapsulating null or the bitmap itself leaves the 3x3 Marker picture in place.
    // Encapsulating another TBitmap takes that bitmap's size and pixels.
    e.EncapsulateTBitmap(nullptr);
    e.EncapsulateTBitmap(&e);
    EXPECT_EQ(e.Width(), 3);
    EXPECT_EQ(At(e, 1, 1), Marker);
    TBitmap other;
    Pattern(other, 5, 2);
    e.EncapsulateTBitmap(&other);
    EXPECT_EQ(e.Width(), 5);
    EXPECT_EQ(e.Height(), 2);
    EXPECT_EQ(At(e, 4, 1), PatternAt(4, 1));
}

// ---------------------------------------------------------------------------------------------

TEST(IEGraphic, FileTypeCodesAndNeverEmpty)
{
    // The codes are not contiguous: TGA is 11, PXM is 12 and PSD is 24, while the base class gives
    // 0.
    EXPECT_EQ(TIEGraphicBase().FileType(), 0);
    EXPECT_EQ(TIETIFFImage().FileType(), 1);
    EXPECT_EQ(TIEGIFImage().FileType(), 2);
    EXPECT_EQ(TIEJpegImage().FileType(), 3);
    EXPECT_EQ(TIEPCXImage().FileType(), 4);
    EXPECT_EQ(TIEBMPImage().FileType(), 5);
    EXPECT_EQ(TIEICOImage().FileType(), 6);
    EXPECT_EQ(TIETGAImage().FileType(), 11);
    EXPECT_EQ(TIEPXMImage().FileType(), 12);
    EXPECT_EQ(TIEPSDImage().FileType(), 24);
    EXPECT_EQ(TIEJpegImage().ClassName(), QStringLiteral("TIEJpegImage"));
    EXPECT_EQ(TIEJpegImage().ResampleFilter(), rfNone);

    TIEGraphicBase g;
    EXPECT_FALSE(g.Empty());
    // Even a 0x0 size does not make the graphic report Empty.
    g.SetSize(0, 0);
    EXPECT_FALSE(g.Empty());
    // Width and height set on the graphic show through on its IEBitmap, and IO is attached to that
    // same bitmap.
    g.SetWidth(30);
    g.SetHeight(20);
    EXPECT_EQ(g.Width(), 30);
    EXPECT_EQ(g.IEBitmap().Height(), 20);
    EXPECT_EQ(g.IO().AttachedBitmap(), &g.IEBitmap());
}

TEST(IEGraphic, StoredPictureDataRoundTrips)
{
    TIEBMPImage source;
    Pattern(source.IEBitmap(), 23, 17);
    TMemoryStream stored;
    // WriteData puts a 4-byte count, followed by that many bytes of picture; for a BMP graphic the
    // picture starts with "BM". The count is read back in host byte order.
    source.WriteData(stored);
    ASSERT_GT(stored.Size(), 4);
    int32_t count = 0;
    std::memcpy(&count, stored.Memory(), 4);
    EXPECT_EQ(count, stored.Size() - 4);
    EXPECT_EQ(QByteArray(stored.Memory() + 4, 2), QByteArray("BM"));

    stored.SetPosition(0);
    TIEBMPImage read;
    // ReadData rebuilds the 23x17 size and pixels, checked on a sparse grid.
    read.ReadData(stored);
    ASSERT_EQ(read.Width(), 23);
    ASSERT_EQ(read.Height(), 17);
    for (int32_t y = 0; y < 17; y += 4)
        for (int32_t x = 0; x < 23; x += 5)
            ASSERT_EQ(At(read.IEBitmap(), x, y), PatternAt(x, y)) << x << "," << y;

    // Through the other formats the graphics classes write.
    for (TIEGraphicBase* g : std::initializer_list<TIEGraphicBase*>{new TIEGIFImage, new TIEJpegImage}) {
        std::unique_ptr<TIEGraphicBase> owned(g);
        owned->IEBitmap().Allocate(9, 7);
        owned->IEBitmap().Fill(0x0000FF);
        TMemoryStream data;
        owned->WriteData(data);
        data.SetPosition(0);
        TIEGraphicBase back;
        back.ReadData(data);
        EXPECT_EQ(back.Width(), 9) << owned->ClassName().toStdString();
        EXPECT_EQ(back.Height(), 7) << owned->ClassName().toStdString();
    }
}

TEST(IEGraphic, StoredDataEdges)
{
    // A TIFF graphic writes no picture: its data is a count of 0.
    TIETIFFImage tiff;
    tiff.IEBitmap().Allocate(5, 5);
    TMemoryStream stored;
    tiff.WriteData(stored);
    EXPECT_EQ(stored.Bytes(), QByteArray(4, '\0'));

    // A count of 0 or less, and a stream that ends before the count, are ignored.
    for (const QByteArray& bytes : {QByteArray(4, '\0'), QByteArray("\xFF\xFF\xFF\xFF", 4), QByteArray("\x05", 1)}) {
        TIEBMPImage g;
        g.IEBitmap().Allocate(3, 2);
        TBytesStream s(bytes);
        g.ReadData(s);
        EXPECT_EQ(g.Width(), 3);
        EXPECT_EQ(g.Height(), 2);
    }

    // The picture ends where its count says; what follows stays in the stream.
    TIEBMPImage source;
    Pattern(source.IEBitmap(), 6, 4);
    TMemoryStream twice;
    source.WriteData(twice);
    const int64_t first = twice.Size();
    twice.WriteBytes("tail");
    twice.SetPosition(0);
    TIEBMPImage read;
    read.ReadData(twice);
    EXPECT_EQ(read.Width(), 6);
    // Reading consumes exactly the counted picture, leaving the stream at the first byte of
    // "tail".
    EXPECT_EQ(twice.Position(), first);
}

TEST(IEGraphic, AssignBetweenGraphicsAndBitmaps)
{
    TBitmap bitmap;
    Pattern(bitmap, 7, 3);
    TIEGraphicBase g;
    int changes = 0;
    g.OnChange = [&](TObject*) { ++changes; };
    // Assigning a TBitmap fires OnChange once and copies the size and pixels.
    g.Assign(&bitmap);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(g.Width(), 7);
    EXPECT_EQ(At(g.IEBitmap(), 6, 2), PatternAt(6, 2));

    TIEJpegImage other;
    // Assign and AssignTo work between graphic classes and TBitmap in both directions. A TIcon is
    // refused both ways with EConvertError.
    other.Assign(&g);
    EXPECT_EQ(other.Height(), 3);
    TBitmap out;
    g.AssignTo(&out);
    EXPECT_EQ(out.Width(), 7);
    TIEBMPImage target;
    g.AssignTo(&target);
    EXPECT_EQ(target.Width(), 7);
    TIcon icon;
    EXPECT_THROW(g.AssignTo(&icon), EConvertError);
    EXPECT_THROW(g.Assign(&icon), EConvertError);
}

} // namespace
