// Colour analysis and effects: histogram, average and dominant colour against Pillow, the Gauss
// kernel against the formula computed by Python, and the worked cases of red eyes, sharpening,
// the processing component's hooks and the soft shadow.
#include "ImageView/ColourEffects.h"

#include "Compat/Graphics/CanvasHelper.h"

#include "ImageView/IEBitmap.h"
#include "ImageView/ImageEnProc.h"
#include "ImageView/ImagingTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace TestSupport;

// Draws one 83 × 57 posterized plasma with a fixed seed through convert and loads it opaque. Tests
// are skipped when Python or convert is missing.
class ColourEffectsPillow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SystemPython().isEmpty() || ToolPath(QStringLiteral("convert")).isEmpty())
            GTEST_SKIP() << "no Pillow or ImageMagick";
        Photo = Dir.filePath(QStringLiteral("photo.png"));
        // Few colours, so one of them is clearly the most frequent.
        ASSERT_TRUE(MakePicture(Photo, {QStringLiteral("-seed"), QStringLiteral("5"), QStringLiteral("-size"),
                                        QStringLiteral("83x57"), QStringLiteral("plasma:"), QStringLiteral("-posterize"),
                                        QStringLiteral("3"), QStringLiteral("-type"), QStringLiteral("TrueColor")}));
        ASSERT_TRUE(LoadOpaque(Bitmap, Photo));
    }
    // Runs the script with the photo as its only argument and returns its trimmed output. A failed
    // run is a non-fatal expectation, so the caller sees empty text.
    QByteArray Python(const char* script)
    {
        QByteArray out;
        EXPECT_TRUE(RunPython(QString::fromUtf8(script), {Photo}, &out));
        return out.trimmed();
    }
    QTemporaryDir Dir;
    QString Photo;
    TIEBitmap Bitmap;
};

TEST_F(ColourEffectsPillow, HistogramEqualsTheirs)
{
    // Pillow's histogram is 768 counts, red then green then blue. The grey bin uses integer
    // weights (71g + 21r + 8b) // 100, and ours is flattened in the same order so one string
    // compares all 1024 values.
    const QByteArray theirs = Python(R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
h = im.histogram()
grey = [0] * 256
for r, g, b in im.getdata():
    grey[(71 * g + 21 * r + 8 * b) // 100] += 1
print(' '.join(map(str, h + grey)))
)PY");
    TImageEnProc proc;
    proc.SetAttachedBitmap(&Bitmap);
    const TIEHistogram ours = proc.GetHistogram();
    QStringList values;
    for (int c = 0; c < 4; ++c)
        for (const THistogramItem& item : ours)
            values << QString::number(c == 0 ? item.R : c == 1 ? item.G : c == 2 ? item.B : item.Gray);
    EXPECT_EQ(values.join(QLatin1Char(' ')), QString::fromUtf8(theirs));
}

TEST_F(ColourEffectsPillow, AverageAndDominantColourEqualTheirs)
{
    // The mean is truncated by int(). Every colour tied for the top count is listed, separated by
    // semicolons, and the share is printed as a percentage.
    const QByteArray theirs = Python(R"PY(
import sys
from PIL import Image, ImageStat
im = Image.open(sys.argv[1]).convert('RGB')
mean = [int(m) for m in ImageStat.Stat(im).mean]
colors = im.getcolors(im.width * im.height)
count = max(c for c, _ in colors)
top = ';'.join('%d,%d,%d' % rgb for c, rgb in colors if c == count)
print(mean[0], mean[1], mean[2], top, '%.9f' % (count / (im.width * im.height) * 100))
)PY");
    const QList<QByteArray> v = theirs.split(' ');
    ASSERT_EQ(v.size(), 5);
    TImageEnProc proc;
    proc.SetAttachedBitmap(&Bitmap);
    const TRGB average = proc.CalcAverageRGB();
    EXPECT_EQ(average.r, v[0].toInt());
    EXPECT_EQ(average.g, v[1].toInt());
    EXPECT_EQ(average.b, v[2].toInt());
    // The average leaves alpha at 0, while the dominant colour below carries alpha 255.
    EXPECT_EQ(average.a, 0);
    // The most frequent colour (one of them, should several share the count).
    TRGB dominant;
    // The return value is the dominant colour's share of all pixels, in percent.
    const double share = proc.GetDominantColor(dominant);
    EXPECT_EQ(dominant.a, 255);
    const QByteArray ours = QByteArray::number(dominant.r) + ',' + QByteArray::number(dominant.g) + ',' +
                            QByteArray::number(dominant.b);
    EXPECT_TRUE(v[3].split(';').contains(ours)) << ours.toStdString() << " not among " << v[3].toStdString();
    EXPECT_NEAR(share, v[4].toDouble(), 1e-6);
}

TEST(ColourEffects, GaussWeightsEqualTheFormula)
{
    if (SystemPython().isEmpty())
        GTEST_SKIP() << "no python3";
    // Weights are exp(−(i/r)²/2) for i in −100..100, scaled so they sum to 65536 and rounded. N is
    // the largest offset whose weight on either side is non-zero, never below 1.
    const char* script = R"PY(
import math, sys
for radius in map(float, sys.argv[1:]):
    g = [math.exp(-(i / radius) ** 2 / 2) for i in range(-100, 101)]
    s = sum(g)
    w = [round(x * 65536 / s) for x in g]
    n = 100
    while n > 1 and w[100 + n] == 0 and w[100 - n] == 0:
        n -= 1
    print(n, ' '.join(map(str, w)))
)PY";
    const QStringList radii{QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("7"),
                            QStringLiteral("40")};
    QByteArray out;
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), radii, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), radii.size());
    for (int i = 0; i < radii.size(); ++i) {
        TIEGaussKernel k;
        IEGaussKernel(k, radii[i].toDouble());
        QStringList ours{QString::number(k.N)};
        for (int32_t w : k.Weights)
            ours << QString::number(w);
        EXPECT_EQ(ours.join(QLatin1Char(' ')), QString::fromUtf8(lines[i])) << radii[i].toStdString();
    }
    TIEGaussKernel narrow;
    IEGaussKernel(narrow, 0.5);
    EXPECT_GE(narrow.N, 1);
    EXPECT_LT(narrow.N, 100);
    EXPECT_NE(narrow.Weight(narrow.N), 0);
    TIEGaussKernel tiny;
    // At radius 0.05 the weight at offset 1 is exp(−200) and rounds to 0; the loop stops at n = 1
    // because of its n > 1 bound.
    IEGaussKernel(tiny, 0.05); // every outer weight 0: n stops at 1
    EXPECT_EQ(tiny.N, 1);
}

TEST(ColourEffects, GaussBlurOfAPlane)
{
    // A single 255 in the middle of a 9 × 7 zero plane, so the spread shows in each direction.
    TIEBytePlane plane(9, 7, 0);
    plane.At(4, 3) = 255;
    TIEBytePlane same = plane;
    // Radius 0 must leave every byte as it was.
    IEGaussBlur8(same.Plane(), 0, 0, 8, 6, 0);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(same.At(x, y), plane.At(x, y));
    IEGaussBlur8(plane.Plane(), 0, 0, 8, 6, 1.0);
    EXPECT_LT(plane.At(4, 3), 255);
    EXPECT_GT(plane.At(5, 3), 0);
    // The horizontal and vertical passes spread alike, so the neighbours to the right, the left
    // and below all get the same value.
    EXPECT_EQ(plane.At(5, 3), plane.At(3, 3)); // symmetric
    EXPECT_EQ(plane.At(4, 4), plane.At(5, 3));
    // A flat line stays flat (the weights sum to 65536 give or take rounding, edges repeat).
    TIEGaussKernel k;
    IEGaussKernel(k, 3);
    const uint8_t flat[5] = {200, 200, 200, 200, 200};
    uint8_t out[5];
    IEGaussLine(k, flat, out, 5);
    for (uint8_t v : out)
        EXPECT_NEAR(v, 200, 1);
}

TEST(ColourEffects, RedEyesWorkedCases)
{
    TIEBitmap b;
    // PutRGBA takes red, green, blue; with red 200 and no green or blue, the first pixel is the
    // one red eyes remove.
    b.Allocate(2, 1);
    PutRGBA(b, 0, 0, 200, 0, 0);       // pure red
    PutRGBA(b, 1, 0, 100, 100, 100);   // grey: e = 0.5
    TImageEnProc proc;
    proc.SetAttachedBitmap(&b);
    std::vector<int32_t> progress;
    proc.OnProgress = [&](TObject* sender, int32_t p) {
        EXPECT_EQ(sender, &proc);
        progress.push_back(p);
    };
    proc.RemoveRedEyes(TRect{0, 0, 2, 1});
    EXPECT_EQ(PixelAt(b, 0, 0)[kIERed], 0);
    EXPECT_EQ(PixelAt(b, 0, 0)[kIEGreen], 0);
    EXPECT_EQ(PixelAt(b, 1, 0)[kIERed], 100);
    EXPECT_EQ(PixelAt(b, 1, 0)[kIEBlue], 100);
    EXPECT_EQ(progress, (std::vector<int32_t>{200, 100})); // one row: step 100 / 0.5, then the end
    b.ScanLineDone();
    // An empty rectangle changes nothing and still ends with 100.
    PutRGBA(b, 0, 0, 200, 0, 0);
    progress.clear();
    proc.RemoveRedEyes(TRect{});
    EXPECT_EQ(PixelAt(b, 0, 0)[kIERed], 200);
    EXPECT_EQ(progress, (std::vector<int32_t>{100}));
    b.ScanLineDone();
    // A selection is worked on as a copy and written back in place.
    TIEBitmap wide;
    wide.Allocate(4, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            PutRGBA(wide, x, y, 200, 10, 10);
    proc.SetAttachedBitmap(&wide);
    proc.OnProgress = nullptr;
    // The rectangle covers columns 2..3 of row 1 only; the right and bottom are exclusive, so (1,
    // 1) and (3, 0) stay red.
    proc.RemoveRedEyes(TRect{2, 1, 4, 2});
    EXPECT_EQ(PixelAt(wide, 1, 1)[kIERed], 200);
    EXPECT_LT(PixelAt(wide, 2, 1)[kIERed], 200);
    EXPECT_LT(PixelAt(wide, 3, 1)[kIERed], 200);
    EXPECT_EQ(PixelAt(wide, 3, 0)[kIERed], 200);
    wide.ScanLineDone();
}

TEST(ColourEffects, SharpenWithoutWindowAndAtIntensityZero)
{
    for (const int32_t neighbourhood : {0, 1}) {
        TIEBitmap b;
        b.Allocate(3, 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                PutRGBA(b, x, y, uint8_t(40 + x), 100, 200, 255);
        TImageEnProc proc;
        proc.SetAttachedBitmap(&b);
        proc.Sharpen(0, neighbourhood);
        EXPECT_EQ(PixelAt(b, 2, 1)[kIERed], 42);
        // Worked numbers: red 42 → 84, green 100 → 200, and blue 200 → 400, clamped to 255. Alpha
        // is left as it was.
        proc.Sharpen(10, neighbourhood); // no window: the mean is 0, each channel doubles
        EXPECT_EQ(PixelAt(b, 2, 1)[kIERed], 84);
        EXPECT_EQ(PixelAt(b, 0, 0)[kIEGreen], 200);
        EXPECT_EQ(PixelAt(b, 0, 0)[kIEBlue], 255); // clamped
        EXPECT_EQ(PixelAt(b, 0, 0)[kIEAlpha], 255);
        b.ScanLineDone();
    }
}

TEST(ColourEffects, DominantAverageAndHistogramCases)
{
    TIEBitmap b;
    b.Allocate(2, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            PutRGBA(b, x, y, 255, 255, 255);
    PutRGBA(b, 1, 1, 3, 4, 5);
    TImageEnProc proc;
    proc.SetAttachedBitmap(&b);
    TRGB color;
    // Three of the four pixels are white, so the share is 75 and the colour is white with alpha
    // 255.
    EXPECT_EQ(proc.GetDominantColor(color), 75);
    EXPECT_EQ(color, (TRGB{255, 255, 255, 255}));

    // Nothing to count: -1, the colour unchanged, no progress.
    TImageEnProc empty;
    // No bitmap is attached, so there is nothing to count.
    int calls = 0;
    empty.OnProgress = [&](TObject*, int32_t) { ++calls; };
    TRGB kept{1, 2, 3, 4};
    EXPECT_EQ(empty.GetDominantColor(kept), -1);
    EXPECT_EQ(IEDominantColor(TIEPlane{}, kept), -1);
    EXPECT_EQ(kept, (TRGB{1, 2, 3, 4}));
    EXPECT_EQ(calls, 0);

    TIEBitmap two;
    two.Allocate(2, 1);
    PutRGBA(two, 0, 0, 10, 0, 0);
    PutRGBA(two, 1, 0, 11, 0, 0);
    proc.SetAttachedBitmap(&two);
    // TRGB lists blue first, as IECreateRGB shows further down, so {0, 0, 10, 0} is red 10: (10 +
    // 11)/2 = 10.5, truncated.
    EXPECT_EQ(proc.CalcAverageRGB(), (TRGB{0, 0, 10, 0}));

    TIEBitmap one;
    one.Allocate(1, 1);
    PutRGBA(one, 0, 0, 50, 100, 8);
    proc.SetAttachedBitmap(&one);
    const TIEHistogram h = proc.GetHistogram();
    EXPECT_EQ(h[50].R, 1u);
    EXPECT_EQ(h[100].G, 1u);
    EXPECT_EQ(h[8].B, 1u);
    // Grey bin 82 = (71·100 + 21·50 + 8·8)/100 = 8214/100, by integer division.
    EXPECT_EQ(h[82].Gray, 1u);
    TBitmap plain(2, 2);
    proc.SetAttachedBitmap(&plain);
    // GetHistogram needs a TIEBitmap; a plain TBitmap throws instead of being read.
    EXPECT_THROW(proc.GetHistogram(), EInvalidCast);
    b.ScanLineDone();
    two.ScanLineDone();
    one.ScanLineDone();
}

TEST(ColourEffects, CountBlackWhiteAndColourHelpers)
{
    const uint8_t rows[2][2] = {{0xF0, 0x80}, {0xFF, 0x00}}; // 10 pixels a row
    int64_t counts[2];
    // Two bytes per row, most significant bit first, and only the first 10 bits of a row count.
    // Row 0 has 4 + 1 set bits (0x80's top bit is pixel 8), row 1 has 8 + 0, so 13 are set and 7
    // are clear.
    IECountBlackWhite(&rows[0][0], 10, 2, 2, counts);
    EXPECT_EQ(counts[1], 5 + 8);
    EXPECT_EQ(counts[0], 20 - 13);
    EXPECT_EQ(IESwapRB(0x00112233), 0x00332211);
    EXPECT_EQ(IERGBToTColor(1, 2, 3), 0x030201);
    EXPECT_EQ(TColorToAlphaColor(0x030201), 0xFF010203u);
    // Only the low three bytes are compared; the top byte is ignored.
    EXPECT_TRUE(IESameRGB(0x7F010203, 0x00010203));
    EXPECT_EQ(IEClampByte(-5), 0);
    EXPECT_EQ(IEClampByte(300), 255);
    EXPECT_EQ(IECreateRGB(1, 2, 3), (TRGB{3, 2, 1, 0}));
}

TEST(ColourEffects, SoftShadowFallsBesideThePicture)
{
    // An opaque 4 × 4 square in the middle of a transparent 16 × 16 picture.
    TIEBitmap b;
    b.Allocate(16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 6 && x < 10 && y >= 6 && y < 10;
            PutRGBA(b, x, y, inside ? 200 : 0, inside ? 150 : 0, inside ? 100 : 0, inside ? 255 : 0);
        }
    TImageEnProc proc;
    proc.SetAttachedBitmap(&b);
    // With a 0x0000FF colour the shadow is red, since TColor keeps red in the low byte. It is
    // offset by (3, 3) and its opacity comes from the last argument.
    proc.AddSoftShadow(1.0, 3, 3, false, 0x0000FF /* red */, 100);
    EXPECT_EQ(b.Width(), 16);
    const uint8_t* square = PixelAt(b, 7, 7);
    EXPECT_EQ(square[kIERed], 200);
    EXPECT_EQ(square[kIEAlpha], 255);
    const uint8_t* shadow = PixelAt(b, 11, 11); // moved by (3, 3), outside the square
    EXPECT_GT(shadow[kIEAlpha], 100);
    EXPECT_EQ(shadow[kIEGreen], 0);
    // Red may not exceed alpha at the shadow pixel, and is above 0 there.
    EXPECT_LE(shadow[kIERed], shadow[kIEAlpha]);
    EXPECT_GT(shadow[kIERed], 0);
    EXPECT_EQ(PixelAt(b, 1, 1)[kIEAlpha], 0); // the other side stays clear
    b.ScanLineDone();
    // AdaptSize enlarges by the margin, the picture centred.
    proc.AddSoftShadow(1.0, 3, 3, true, 0, 50);
    EXPECT_EQ(b.Width(), 16 + 11);
    EXPECT_EQ(PixelAt(b, 7 + 5, 7 + 5)[kIERed], 200);
    b.ScanLineDone();
}

} // namespace

namespace {

using namespace TestSupport;

TEST(ColourEffects, AutoEqualizeKeepsAFlatPictureAndSpreadsANarrowOne)
{
    TIEBitmap flat;
    flat.Allocate(6, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            PutRGBA(flat, x, y, 100, 100, 100);
    std::vector<int32_t> progress;
    // One progress call per row: 5 rows give 5 calls. A single grey level has nothing to spread,
    // so every value stays 100.
    IEHistAutoEqualize(flat, 0, 0, 6, 5, [&](TObject*, int32_t p) { progress.push_back(p); });
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(PixelAt(flat, x, y)[kIEGreen], 100);
    EXPECT_EQ(progress.size(), 5u);
    flat.ScanLineDone();

    // Grey levels 100..115 in stripes: the darkest stripe goes darker, the lightest lighter.
    TIEBitmap narrow;
    narrow.Allocate(32, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Stripes two pixels wide, one per level from 100 to 115, so all 16 levels appear
            // equally often.
            const uint8_t v = uint8_t(100 + x / 2);
            PutRGBA(narrow, x, y, v, v, v);
        }
    IEHistAutoEqualize(narrow, 0, 0, 32, 8);
    EXPECT_LT(PixelAt(narrow, 0, 3)[kIEGreen], 100);
    EXPECT_GT(PixelAt(narrow, 30, 3)[kIEGreen], 115);
    narrow.ScanLineDone();
}

} // namespace
