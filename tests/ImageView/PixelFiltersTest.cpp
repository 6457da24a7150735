// The pixel filters: the colour models against Python's colorsys, the white balance's worked
// cases, the 3 × 3 convolution and the morphological passes against ImageMagick, filter files
// and the small-picture edge of the wave.
#include "ImageView/PixelFilters.h"

#include "ImageView/ImagingTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace TestSupport;

// 16 steps on each channel give 16^3 = 4096 grid colours.
constexpr int GridSteps = 16; // 0, 17, …, 255 on each channel

// Every colour of the grid as a one-row bitmap.
void Grid(TBitmap& b)
{
    // One pixel per colour, 4096 wide. Red, green and blue are nested in the same order as the
    // Python loops, so pixel x matches output line x.
    b.SetSize(GridSteps * GridSteps * GridSteps, 1);
    int x = 0;
    for (int r = 0; r < GridSteps; ++r)
        for (int g = 0; g < GridSteps; ++g)
            for (int bl = 0; bl < GridSteps; ++bl)
                PutRGBA(b, x++, 0, uint8_t(r * 17), uint8_t(g * 17), uint8_t(bl * 17));
}

QList<QByteArray> Lines(const QByteArray& text)
{
    // Trimming first drops the final newline, so no empty last line is counted.
    return text.trimmed().split('\n');
}

TEST(PixelFiltersColorsys, HslAgreesBothWays)
{
    if (SystemPython().isEmpty())
        GTEST_SKIP() << "no python3";
    // The script prints hue, saturation and lightness, reordered from rgb_to_hls, to match the
    // order of IERGBToHSL's outputs.
    const char* script = R"PY(
import colorsys
for r in range(16):
    for g in range(16):
        for b in range(16):
            h, l, s = colorsys.rgb_to_hls(r * 17 / 255, g * 17 / 255, b * 17 / 255)
            print('%.12f %.12f %.12f' % (h, s, l))
)PY";
    QByteArray out;
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {}, &out));
    const QList<QByteArray> lines = Lines(out);
    TBitmap b;
    Grid(b);
    ASSERT_EQ(lines.size(), b.Width());
    for (int x = 0; x < b.Width(); ++x) {
        const QList<QByteArray> v = lines[x].split(' ');
        const uint8_t* p = PixelAt(b, x, 0);
        double h, s, l;
        IERGBToHSL(p, h, s, l);
        // Hue wraps around, so 0 and 1 are the same hue and the smaller of d and 1 - d is
        // compared.
        const double dh = std::fabs(h - v[0].toDouble());
        EXPECT_LT(std::min(dh, 1 - dh), 1e-9) << x;
        EXPECT_NEAR(s, v[1].toDouble(), 1e-9) << x;
        EXPECT_NEAR(l, v[2].toDouble(), 1e-9) << x;
        // Back from Python's values: the colour again, within one step of a byte.
        uint8_t back[4] = {0, 0, 0, 0};
        // The reverse direction starts from Python's values and allows one byte of rounding.
        IEHSLToRGB(back, v[0].toDouble(), v[1].toDouble(), v[2].toDouble());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[c], p[c], 1) << x;
    }
    b.ScanLineDone();
}

// Our hue in degrees and S and V out of 99 go to Python on standard input. Python compares them
// with its own values for the colour quantised to steps of 1/99, and converts ours back to colours
// for the reverse check.
TEST(PixelFiltersColorsys, HsvAgreesOnItsScale)
{
    if (SystemPython().isEmpty())
        GTEST_SKIP() << "no python3";
    // Python gets our H, S, V back for the reverse direction (its input: one line per colour).
    TBitmap b;
    Grid(b);
    QByteArray ours;
    std::vector<int32_t> hsv;
    for (int x = 0; x < b.Width(); ++x) {
        int32_t h, s, v;
        IERGBToHSV(PixelAt(b, x, 0), h, s, v);
        // Kept as the same integers Python receives, for the comparisons below.
        hsv.insert(hsv.end(), {h, s, v});
        ours += QByteArray::number(h) + ' ' + QByteArray::number(s) + ' ' + QByteArray::number(v) + '\n';
    }
    const char* script = R"PY(
import colorsys, sys
ours = [list(map(int, line.split())) for line in sys.stdin]
i = 0
for r in range(16):
    for g in range(16):
        for b in range(16):
            # the model's own 0..99 samples of the colour
            q = [round(c * 17 * 99 / 255) / 99 for c in (r, g, b)]
            h, s, v = colorsys.rgb_to_hsv(*q)
            H, S, V = ours[i]
            rr, gg, bb = colorsys.hsv_to_rgb(H / 360, S / 99, V / 99)
            print('%.9f %.9f %.9f %.9f %.9f %.9f' % (h * 360, s * 99, v * 99, rr * 99, gg * 99, bb * 99))
            i += 1
)PY";
    QByteArray out;
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {}, &out, ours));
    const QList<QByteArray> lines = Lines(out);
    ASSERT_EQ(lines.size(), b.Width());
    for (int x = 0; x < b.Width(); ++x) {
        const QList<QByteArray> v = lines[x].split(' ');
        const int32_t h = hsv[size_t(3 * x)], s = hsv[size_t(3 * x + 1)], val = hsv[size_t(3 * x + 2)];
        // Hue has no meaning without saturation, so it is only compared when s is non-zero, again
        // around the 360-degree circle.
        if (s != 0) {
            const double dh = std::fabs(h - v[0].toDouble());
            EXPECT_LE(std::min(dh, 360 - dh), 1.0) << x;
        }
        EXPECT_LE(std::fabs(s - v[1].toDouble()), 1.0) << x;
        EXPECT_LE(std::fabs(val - v[2].toDouble()), 1.0) << x;
        uint8_t back[4] = {0, 0, 0, 0};
        IEHSVToRGB(back, h, s, val);
        // One step of the model's integer arithmetic, plus the rounding to a byte.
        static constexpr int Channels[3] = {kIERed, kIEGreen, kIEBlue};
        // This comes to 1 + 0.5 x 99 / 255, about 1.194.
        constexpr double Tolerance = 1 + 0.5 * 99 / 255;
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::fabs(back[Channels[c]] * 99 / 255.0 - v[3 + c].toDouble()), Tolerance) << x << " channel " << c;
    }
    b.ScanLineDone();
    // No saturation: three equal bytes V · 255 / 99.
    uint8_t grey[4] = {};
    // 40 x 255 / 99 = 103.03, which gives 103.
    IEHSVToRGB(grey, 200, 0, 40);
    EXPECT_EQ(grey[0], 103);
    EXPECT_EQ(grey[1], 103);
    EXPECT_EQ(grey[2], 103);
}

// A 4x3 picture: the two left columns hold the light colour and the two right columns hold grey.
// In the second case 240 counts as white and is stretched to 255, which takes grey 128 to 128 x
// 255 / 240 = 136.
TEST(PixelFilters, WhiteBalanceCases)
{
    struct Case {
        const char* what;
        uint8_t light[3];     // r, g, b of the light pixels
        uint8_t mid;          // a grey pixel
        uint8_t lightAfter[3];
        uint8_t midAfter;
    };
    const Case cases[] = {
        {"no white pixel", {90, 60, 30}, 128, {90, 60, 30}, 128},
        {"240 grey is white", {240, 240, 240}, 128, {255, 255, 255}, 136},
        {"an excluded hue is never white", {204, 181, 178}, 128, {204, 181, 178}, 128},
    };
    for (const Case& c : cases) {
        TBitmap b(4, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                if (x < 2)
                    PutRGBA(b, x, y, c.light[0], c.light[1], c.light[2]);
                else
                    PutRGBA(b, x, y, c.mid, c.mid, c.mid);
            }
        std::vector<int32_t> progress;
        IEAutoWhiteBalance(b, [&](TObject*, int32_t p) { progress.push_back(p); });
        const uint8_t* p = PixelAt(b, 0, 2);
        EXPECT_EQ(p[kIERed], c.lightAfter[0]) << c.what;
        EXPECT_EQ(p[kIEGreen], c.lightAfter[1]) << c.what;
        EXPECT_EQ(p[kIEBlue], c.lightAfter[2]) << c.what;
        EXPECT_EQ(PixelAt(b, 3, 1)[kIEGreen], c.mid == 128 ? c.midAfter : 0) << c.what;
        EXPECT_EQ(progress, (std::vector<int32_t>{0, 33, 66})) << c.what; // trunc(100 · (H - 1) / H) last
        b.ScanLineDone();
    }
    // The excluded colour of case 3 has low saturation and high lightness, so it is kept from
    // counting as white by its hue.
    double h, s, l;
    const uint8_t excluded[4] = {204, 181, 178, 255}; // r, g, b in the layer's order
    IERGBToHSL(excluded, h, s, l);
    EXPECT_TRUE(IEIsExcludedHue(h));
    EXPECT_LT(s, 0.3);
    EXPECT_GT(l, 0.7);
}

TEST(PixelFilters, ContrastZeroAndIntensityAndLevels)
{
    TBitmap b, ref;
    b.SetSize(16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            PutRGBA(b, x, y, uint8_t(x * 16), uint8_t(y * 16), uint8_t(x * y));
    b.ScanLineDone();
    ref.Assign(&b);
    // An amount of 0 leaves every pixel as it was, which gives an infinite PSNR against the copy.
    IEContrast(b, 100, 90, 80, 0, 0, 16, 16, 0);
    EXPECT_EQ(Psnr(b, ref), INFINITY);
    IEContrast(b, 128, 128, 128, 0, 0, 16, 16, 10); // k = 2 around 128
    EXPECT_EQ(PixelAt(b, 9, 0)[kIERed], 160);     // 2 · (144 - 128) + 128
    // 240 becomes 2 x 112 + 128 = 352, clamped to 255. 16 becomes 2 x (-112) + 128 = -96, clamped
    // to 0.
    EXPECT_EQ(PixelAt(b, 15, 0)[kIERed], 255);
    EXPECT_EQ(PixelAt(b, 1, 0)[kIERed], 0);
    // On the single top-left pixel, the -300 step brings blue to 0 and no lower.
    IEIntensity(b, 10, 0, -300, 0, 0, 1, 1);
    EXPECT_EQ(PixelAt(b, 0, 0)[kIEBlue], 0);
    b.ScanLineDone();
    // Levels stretch low..255 onto 0..255.
    TBitmap l(1, 1);
    PutRGBA(l, 0, 0, 100, 55, 255);
    IELevels(l, 0x373737, 0xFFFFFF, 0, 0, 1, 1); // low 55 on every byte
    EXPECT_EQ(PixelAt(l, 0, 0)[kIERed], 57);     // (100 - 55) / 200 · 255 = 57.4
    // Green equal to the low bound of 55 maps to 0, and blue at 255 stays at 255.
    EXPECT_EQ(PixelAt(l, 0, 0)[kIEGreen], 0);
    EXPECT_EQ(PixelAt(l, 0, 0)[kIEBlue], 255);
    l.ScanLineDone();
}

// The plasma picture is seeded so every run sees the same pixels. A grey copy stored as true
// colour is also made. Both live in the fixture's temporary folder.
class PixelFiltersMagick : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ToolPath(QStringLiteral("convert")).isEmpty())
            GTEST_SKIP() << "no ImageMagick";
        Photo = Dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(MakePicture(Photo, {QStringLiteral("-seed"), QStringLiteral("3"), QStringLiteral("-size"),
                                        QStringLiteral("97x61"), QStringLiteral("plasma:")}));
        Grey = Dir.filePath(QStringLiteral("grey.png"));
        ASSERT_TRUE(MakePicture(Grey, {Photo, QStringLiteral("-colorspace"), QStringLiteral("Gray"),
                                       QStringLiteral("-type"), QStringLiteral("TrueColor")}));
    }
    // ImageMagick's answer for the picture with these operations.
    void Theirs(TBitmap& b, const QString& input, const QStringList& operations)
    {
        const QString out = Dir.filePath(QStringLiteral("theirs.png"));
        // The input comes first and the operations follow, in command-line order.
        ASSERT_TRUE(MakePicture(out, QStringList{input} + operations));
        ASSERT_TRUE(LoadOpaque(b, out));
    }
    // The largest difference of any colour byte.
    static int MaxDifference(TBitmap& a, TBitmap& b)
    {
        int worst = 0;
        for (int32_t y = 0; y < a.Height(); ++y)
            for (int32_t x = 0; x < a.Width(); ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(PixelAt(a, x, y)[c]) - int(PixelAt(b, x, y)[c])));
        a.ScanLineDone();
        b.ScanLineDone();
        return worst;
    }
    QTemporaryDir Dir;
    QString Photo, Grey;
};

// A 3x3 all-ones kernel with divisor 9 is a box blur. The tool is told to repeat edge pixels
// beyond the border, and a difference of one is allowed for rounding.
TEST_F(PixelFiltersMagick, BlurEqualsTheirConvolution)
{
    TBitmap ours, theirs;
    ASSERT_TRUE(LoadOpaque(ours, Photo));
    TGraphFilter blur;
    for (auto& row : blur.Values)
        for (int32_t& v : row)
            v = 1;
    blur.Divisor = 9;
    std::vector<int32_t> progress;
    IEApplyFilter(ours, blur, 0, 0, ours.Width(), ours.Height(), [&](TObject*, int32_t p) { progress.push_back(p); });
    // "!" scales by the kernel's sum, 1/9.
    Theirs(theirs, Photo, {QStringLiteral("-virtual-pixel"), QStringLiteral("edge"), QStringLiteral("-define"),
                           QStringLiteral("convolve:scale=!"), QStringLiteral("-morphology"),
                           QStringLiteral("Convolve"), QStringLiteral("3x3:1,1,1 1,1,1 1,1,1")});
    EXPECT_LE(MaxDifference(ours, theirs), 1);
    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]) << "reported only when changed";
}

TEST_F(PixelFiltersMagick, MaximumAndMinimumEqualDilateAndErode)
{
    struct Case {
        int kind;
        QStringList operations;
    };
    // Kinds 0, 1 and 2 are checked against a dilation, an erosion and an erosion followed by a
    // dilation, each over a 3x3 square, with no difference allowed.
    const Case cases[] = {
        {0, {QStringLiteral("-morphology"), QStringLiteral("Dilate"), QStringLiteral("Square:1")}},
        {1, {QStringLiteral("-morphology"), QStringLiteral("Erode"), QStringLiteral("Square:1")}},
        {2, {QStringLiteral("-morphology"), QStringLiteral("Erode"), QStringLiteral("Square:1"),
             QStringLiteral("-morphology"), QStringLiteral("Dilate"), QStringLiteral("Square:1")}},
    };
    for (const Case& c : cases) {
        TBitmap ours, theirs;
        ASSERT_TRUE(LoadOpaque(ours, Grey));
        IEMorphFilter(ours, 1, c.kind);
        Theirs(theirs, Grey, c.operations);
        EXPECT_EQ(MaxDifference(ours, theirs), 0) << "kind " << c.kind;
    }
}

TEST(PixelFilters, FilterFilesRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edge.flt"));
    TGraphFilter f;
    // The values run from -4 to 4 times 1000003, so they need all four bytes and the sign.
    int v = -4;
    for (auto& row : f.Values)
        for (int32_t& x : row)
            x = v++ * 1000003;
    f.Divisor = -7;
    IESaveGraphFilter(f, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // The file is a three-byte header, nine 32-bit values and a 32-bit divisor: 3 + 36 + 4 = 43
    // bytes.
    ASSERT_EQ(bytes.size(), 43);
    EXPECT_EQ(bytes.left(3), QByteArray("\x01\x03\x03", 3));
    EXPECT_EQ(bytes.mid(3, 4), QByteArray("\xF4\xF6\xC2\xFF", 4)); // -4000012 little-endian
    TGraphFilter back;
    IELoadGraphFilter(back, path);
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);

    // Another header, or a file cut short, leaves the filter as it was.
    for (const QByteArray& bad : {QByteArray("\x01\x03\x04", 3) + bytes.mid(3), bytes.left(20)}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        TGraphFilter kept;
        kept.Divisor = 5;
        IELoadGraphFilter(kept, path);
        EXPECT_EQ(kept.Divisor, 5);
        // A fresh filter has 0 here, so this shows that no value was read either.
        EXPECT_EQ(kept.Values[0][0], 0);
    }
    TGraphFilter none;
    // A missing file on load and a missing folder on save raise the open and create errors.
    EXPECT_THROW(IELoadGraphFilter(none, dir.filePath(QStringLiteral("missing.flt"))), EFOpenError);
    EXPECT_THROW(IESaveGraphFilter(f, dir.filePath(QStringLiteral("no/such/folder.flt"))), EFCreateError);
}

TEST(PixelFilters, WaveLeavesPicturesBelowTwoByTwo)
{
    // Pictures one pixel wide or one pixel tall come back unchanged.
    for (const auto& size : {std::pair{1, 1}, std::pair{1, 6}, std::pair{6, 1}}) {
        TBitmap b(size.first, size.second);
        for (int32_t y = 0; y < size.second; ++y)
            for (int32_t x = 0; x < size.first; ++x)
                PutRGBA(b, x, y, 11, 22, 33, 255);
        IEWave(b, 5, 3, 0, false);
        for (int32_t y = 0; y < size.second; ++y)
            for (int32_t x = 0; x < size.first; ++x)
                EXPECT_EQ(PixelAt(b, x, y)[kIEGreen], 22);
        b.ScanLineDone();
    }
    // A flat picture stays flat under the wave (every sample is the same colour).
    TBitmap flat(20, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            PutRGBA(flat, x, y, 50, 60, 70, 255);
    std::vector<int32_t> progress;
    IEWave(flat, 4, 6, 30, true, [&](TObject*, int32_t p) { progress.push_back(p); });
    EXPECT_EQ(PixelAt(flat, 13, 7)[kIEBlue], 70);
    // 90 = trunc(100 x 9 / 10) for the 10 rows, the same rule as in the white balance.
    EXPECT_EQ(progress.back(), 90);
    flat.ScanLineDone();
}

TEST(PixelFilters, SmallRoutines)
{
    EXPECT_EQ(IESoftShadowMargin(3, -5, 2.5), 22);
    EXPECT_EQ(IESoftShadowMargin(0, 0, 0), 1);
    EXPECT_EQ(IEBilinearSample(0, 100, 100, 200, 0.5, 0.5), 100);
    // Each corner sample is weighted by the fractions, so four corners of 0, 100, 100 and 200 at
    // the centre average to 100.
    EXPECT_EQ(IEBilinearSample(0, 100, 0, 100, -0.25, 0), 75); // fraction of a negative position: 0.75
    uint8_t row[2] = {0, 0xFF};
    // Bit 0 is the high bit of byte 0, which gives 0x80. Bit 9 is the second-highest bit of byte
    // 1, so clearing it from 0xFF leaves 0xBF.
    IESetPixelBit(row, 0, 1);
    IESetPixelBit(row, 9, 0);
    EXPECT_EQ(row[0], 0x80);
    EXPECT_EQ(row[1], 0xBF);
    int32_t mn, mx;
    IEMinMax3(5, -2, 9, mn, mx);
    EXPECT_EQ(mn, -2);
    EXPECT_EQ(mx, 9);
}

} // namespace

namespace {

using namespace TestSupport;

// Red runs from 0 to 255 across and green from 0 to 255 down, and blue (x + y) x 3 wraps within a
// byte. w and h must each be at least 2, since w - 1 and h - 1 are divisors.
void Gradient(TBitmap& b, int32_t w, int32_t h)
{
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            PutRGBA(b, x, y, uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), uint8_t((x + y) * 3), 255);
    b.ScanLineDone();
}

TEST(PixelFilters, ThresholdAverageChannelsAndNeutralSettings)
{
    TBitmap t(3, 1);
    PutRGBA(t, 0, 0, 30, 30, 30);
    PutRGBA(t, 1, 0, 200, 200, 200);
    PutRGBA(t, 2, 0, 100, 64, 192);
    // Bytes at or below the low bound take the low colour's byte, bytes above the high bound take
    // the high colour's byte, and the rest stay. Here 30 becomes 0, 200 becomes 255 and 100 is
    // kept.
    IEThreshold(t, 0x404040, 0xC0C0C0, 0x000000, 0xFFFFFF, 0, 0, 3, 1);
    EXPECT_EQ(PixelAt(t, 0, 0)[kIERed], 0);
    EXPECT_EQ(PixelAt(t, 1, 0)[kIEGreen], 255);
    EXPECT_EQ(PixelAt(t, 2, 0)[kIERed], 100);
    EXPECT_EQ(PixelAt(t, 2, 0)[kIEGreen], 0);   // 64 is not above the low bound
    EXPECT_EQ(PixelAt(t, 2, 0)[kIEBlue], 192);  // 192 is not beyond the high one
    t.ScanLineDone();

    TBitmap a(2, 2);
    PutRGBA(a, 0, 0, 10, 1, 0);
    PutRGBA(a, 1, 0, 20, 1, 0);
    PutRGBA(a, 0, 1, 30, 1, 0);
    PutRGBA(a, 1, 1, 40, 1, 0);
    int32_t c2, c1, c0;
    // c2 gets the red average, (10 + 20 + 30 + 40) / 4 = 25.
    IEAverageChannels(a, c2, c1, c0);
    EXPECT_EQ(c2, 25);
    EXPECT_EQ(c1, 1);
    EXPECT_EQ(c0, 0);
    a.ScanLineDone();

    // Settings that change nothing: full lighting percent, a lens refraction below 1, no light size.
    TBitmap b, ref;
    Gradient(b, 40, 30);
    ref.Assign(&b);
    IELighting(b, 10, 10, 20, 20, 100, 0xFFFFFF, 0, 0, 40, 30);
    IELighting(b, 10, 10, 0, 20, 0, 0xFFFFFF, 0, 0, 40, 30);
    IELens(b, 20, 15, 30, 20, {}, nullptr, 0.5);
    EXPECT_EQ(Psnr(b, ref), INFINITY);
}

TEST(PixelFilters, LensAndLightingStayInsideThePicture)
{
    // A lens partly outside the picture moves pixels only inside its ellipse.
    TBitmap b, ref;
    Gradient(b, 40, 30);
    ref.Assign(&b);
    std::vector<int32_t> progress;
    // The lens centred at (35, 5) runs past the right and top edges.
    IELens(b, 35, 5, 24, 16, [&](TObject*, int32_t p) { progress.push_back(p); }, nullptr, 1.6);
    // Both pixels checked here lie outside the ellipse, so they must match the copy.
    EXPECT_EQ(PixelAt(b, 0, 29)[kIERed], PixelAt(ref, 0, 29)[kIERed]);
    EXPECT_EQ(std::memcmp(PixelAt(b, 10, 20), PixelAt(ref, 10, 20), 4), 0);
    EXPECT_FALSE(progress.empty());
    b.ScanLineDone();
    ref.ScanLineDone();
    // Half light: every byte moves toward the light's colour scaled by the surface's normal.
    TBitmap l;
    Gradient(l, 16, 16);
    IELighting(l, 8, 8, 16, 16, 50, 0xFFFFFF, 0, 0, 16, 16);
    // Lighting changes the colour bytes but leaves every alpha at 255.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(PixelAt(l, x, y)[kIEAlpha], 255);
    l.ScanLineDone();
}

} // namespace
