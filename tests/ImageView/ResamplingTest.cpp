// The resampling engine: contributor weights against the published kernel formulas computed by
// Python, the worked cases of the three resamplers, progress (and the thread it arrives on), and
// a Lanczos reduction against ImageMagick's.
#include "ImageView/Resampling.h"

#include "ImageView/IEBitmap.h"
#include "ImageView/ImagingTestSupport.h"
#include "Platform/Rtl/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace TestSupport;

// A four-byte bitmap of alpha 77 (to tell whether a pass writes alpha) whose premultiplied colour
// bytes of (x, y) are (x·17 + y·5, 255 - x·3, y·11) mod 78.
void Pattern(TBitmap& b, int32_t w, int32_t h)
{
    b.SetSize(w, h);
    // Each channel is taken mod 78, so every colour byte lies in 0..77 and never exceeds the alpha
    // of 77, which is what premultiplied data requires.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            PutRGBA(b, x, y, uint8_t((x * 17 + y * 5) % 78), uint8_t((255 - x * 3) % 78), uint8_t(y * 11 % 78), 77);
    b.ScanLineDone();
}

// Formats each contributor list as space-separated "pixel:weight" pairs, one line per destination
// position, which is the shape the Python script prints, so the two can be compared as plain text;
// for example, the 2 → 3 triangle case gives "0:256\n0:128 1:128\n1:256\n".
QString Lists(const std::vector<TContributorList>& lists)
{
    QString text;
    for (const TContributorList& l : lists) {
        QStringList items;
        for (const TContributor& c : l.Items)
            items << QStringLiteral("%1:%2").arg(c.Pixel).arg(c.Weight);
        text += items.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return text;
}

// The kernels as published (triangle, Hermite, bell, B-spline, Lanczos 3, Mitchell with
// B = C = 1/3, box, linear) and the contributor rule, one line per destination position.
const char* WeightScript = R"PY(
import math, sys
def sinc(u):
    return 1.0 if u == 0 else math.sin(math.pi * u) / (math.pi * u)
def tri(x):
    t = abs(x); return 1 - t if t < 1 else 0.0
def hermite(x):
    t = abs(x); return (2 * t - 3) * t * t + 1 if t < 1 else 0.0
def bell(x):
    t = abs(x)
    if t < 0.5: return 0.75 - t * t
    if t < 1.5: return 0.5 * (t - 1.5) * (t - 1.5)
    return 0.0
def bspline(x):
    t = abs(x)
    if t < 1: return 0.5 * t * t * t - t * t + 2.0 / 3.0
    if t < 2: u = 2 - t; return u * u * u / 6
    return 0.0
def lanczos3(x):
    t = abs(x); return sinc(t) * sinc(t / 3) if t < 3 else 0.0
def mitchell(x):
    t = abs(x)
    if t < 1: return (7 * t * t * t - 12 * t * t + 16.0 / 3.0) / 6
    if t < 2: return (-(7.0 / 3.0) * t * t * t + 12 * t * t - 20 * t + 32.0 / 3.0) / 6
    return 0.0
def box(x):
    return 1.0 if -0.5 < x <= 0.5 else 0.0
def linear(x):
    if -1 <= x < 0: return x + 1
    if 0 <= x < 1: return 1 - x
    return 0.0
kernels = [(tri, 1.0), (hermite, 1.0), (bell, 1.5), (bspline, 2.0), (lanczos3, 3.0), (mitchell, 2.0), (box, 1.0), (linear, 1.0)]
f, support = kernels[int(sys.argv[1])]
src, dst = int(sys.argv[2]), int(sys.argv[3])
scale = dst / src if src == 1 or dst == 1 else (dst - 1) / (src - 1)
for i in range(dst):
    items = []
    if scale < 1:
        width = support / scale; fscale = 1 / scale
    else:
        width = support; fscale = 1.0
    center = i / scale
    for j in range(math.floor(center - width), math.ceil(center + width) + 1):
        w = f((center - j) / fscale) * 256 / fscale if scale < 1 else f(center - j) * 256
        w = round(w)
        if w == 0: continue
        n = -j if j < 0 else (2 * src - 1 - j if j >= src else j)
        n = min(max(n, 0), src - 1)
        items.append('%d:%d' % (n, w))
    print(' '.join(items))
)PY";

// Runs the script once per size pair and filter and compares its text with the engine's
// contributor lists: 21 → 11 gives (11 - 1) / (21 - 1) = 0.5, 11 → 16 gives 15 / 10 = 1.5, and 5 →
// 13 gives 12 / 4 = 3.
TEST(ResamplingWeights, EqualTheFormulasAtThreeScales)
{
    // The formula comparison needs a Python interpreter, so the test is skipped rather than failed
    // when none is found.
    if (SystemPython().isEmpty())
        GTEST_SKIP() << "no python3";
    struct Size {
        int32_t source, dest;
    };
    // Scales 0.5, 1.5 and 3 by the (dest - 1) / (source - 1) rule.
    for (const Size s : {Size{21, 11}, Size{11, 16}, Size{5, 13}})
        for (int k = 0; k < 8; ++k) {
            // k serves both as the offset from rfTriangle and as the index into the script's
            // kernel list, so the enum order from rfTriangle on must match that list: triangle,
            // Hermite, bell, B-spline, Lanczos 3, Mitchell, box, linear.
            const TResampleFilter filter = TResampleFilter(rfTriangle + k);
            QByteArray expected;
            ASSERT_TRUE(RunPython(QString::fromUtf8(WeightScript),
                                  {QString::number(k), QString::number(s.source), QString::number(s.dest)}, &expected));
            // The scale comes from IEResampleScale, so the engine's scale rule is checked against
            // the script's as well as its weights.
            const auto lists = IEBuildContributors(IEResampleKernel(filter), IEResampleScale(s.source, s.dest),
                                                   s.source, s.dest);
            EXPECT_EQ(Lists(lists), QString::fromUtf8(expected)) << "filter " << int(filter) << " " << s.source
                                                                  << " -> " << s.dest;
        }
}

TEST(ResamplingWeights, WorkedCases)
{
    // 2 → 3 with the triangle: the middle column lies at 0.5 between columns 0 and 1.
    auto lists = IEBuildContributors(IEResampleKernel(rfTriangle), IEResampleScale(2, 3), 2, 3);
    // Weights are in 1/256 units. The scale is (3 - 1) / (2 - 1) = 2, so destination 1 is centred
    // at 0.5 and the triangle gives 1 - 0.5 = 0.5, or 128, to each neighbour. Destinations 0 and 2
    // fall exactly on columns 0 and 1 and take 256.
    EXPECT_EQ(Lists(lists), QStringLiteral("0:256\n0:128 1:128\n1:256\n"));
    // The box at scale 0.5 (9 → 5): columns 2i - 1 and 2i, column -1 mirrored to 1.
    lists = IEBuildContributors(IEResampleKernel(rfNearest), IEResampleScale(9, 5), 9, 5);
    // At scale (5 - 1) / (9 - 1) = 0.5 the box is stretched by 2, so destination 0, centred at 0,
    // covers j = -1 and j = 0. Each gets 1 · 256 / 2 = 128, and j = -1 is mirrored to column 1.
    EXPECT_EQ(lists[0].Items.size(), 2u);
    // Destination 2 is centred at 2 / 0.5 = 4, and the stretched box keeps j = 3 and j = 4.
    EXPECT_EQ(Lists({lists[0], lists[2]}), QStringLiteral("1:128 0:128\n3:128 4:128\n"));
    // One source pixel: every destination draws on column 0.
    lists = IEBuildContributors(IEResampleKernel(rfLanczos3), IEResampleScale(1, 4), 1, 4);
    // With one source pixel the scale is 4 / 1 = 4, and the mirror and clamp step folds every j
    // onto column 0.
    for (const TContributorList& l : lists)
        for (const TContributor& c : l.Items)
            EXPECT_EQ(c.Pixel, 0);
    // Filters without a kernel sample like the box.
    EXPECT_EQ(IEResampleKernel(rfNone).Function, IEResampleKernel(rfNearest).Function);
    // rfWICFant, like rfNone, builds its contributors with the box function.
    EXPECT_EQ(IEResampleKernel(rfWICFant).Function, IEResampleKernel(rfNearest).Function);
}

TEST(Resampling, TriangleEnlargesTwoByTwo)
{
    TBitmap src(2, 2), dst(3, 3);
    PutRGBA(src, 0, 0, 0, 0, 0);
    PutRGBA(src, 1, 0, 200, 100, 50);
    PutRGBA(src, 0, 1, 100, 0, 0);
    PutRGBA(src, 1, 1, 255, 255, 255);
    // The destination is filled with alpha 9 first, so the loop below can show that the kernel
    // pass leaves alpha untouched.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            PutRGBA(dst, x, y, 1, 2, 3, 9);
    IEResampleTo(src, dst, rfTriangle);
    // Column 1 sits at 0.5 between source columns 0 and 1, which have red 0 and 200, so each takes
    // weight 128.
    EXPECT_EQ(PixelAt(dst, 1, 0)[kIERed], 100);    // (0 + 200) / 2
    EXPECT_EQ(PixelAt(dst, 1, 0)[kIEGreen], 50);
    EXPECT_EQ(PixelAt(dst, 0, 1)[kIERed], 50);     // (0 + 100) / 2
    EXPECT_EQ(PixelAt(dst, 1, 1)[kIERed], 138);    // rows give 100 and 177 (355 / 2 truncated), then 277 / 2
    // Corner (2, 2) maps exactly onto source (1, 1) with weight 256, so its 255 passes through
    // unchanged.
    EXPECT_EQ(PixelAt(dst, 2, 2)[kIEBlue], 255);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(dst, x, y)[kIEAlpha], 9) << "the kernel resampler keeps the destination's alpha";
    src.ScanLineDone();
    dst.ScanLineDone();
}

TEST(Resampling, SameSizeCopiesAndInPlaceDoesNothing)
{
    TBitmap src, dst(7, 5);
    Pattern(src, 7, 5);
    // An infinite PSNR means the two pictures are identical, so a same-size kernel pass is an
    // exact copy.
    IEResampleTo(src, dst, rfLanczos3);
    EXPECT_EQ(Psnr(src, dst), INFINITY);
    TBitmap fast(7, 5);
    IEResampleFastLinear(IEPlaneOf(src), IEPlaneOf(fast));
    EXPECT_EQ(Psnr(src, fast), INFINITY);
    TIEBitmap in;
    Pattern(in, 7, 5);
    int calls = 0;
    // Resampling in place to the picture's own size neither reports progress nor changes a pixel;
    // the result still equals src, which was built with the same Pattern.
    IEResampleInPlace(in, rfLanczos3, 7, 5, [&](TObject*, int32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Psnr(in, src), INFINITY);
}

TEST(Resampling, OnePixelWideSourceAndOneByteAndFlatPictures)
{
    TBitmap src(1, 3), dst(4, 3);
    for (int32_t y = 0; y < 3; ++y)
        PutRGBA(src, 0, y, uint8_t(10 * (y + 1)), 0, 0);
    // The height is unchanged, so each row is sampled at a whole offset. Lanczos is zero at every
    // other whole offset, and each destination row takes only its own source row.
    IEResampleTo(src, dst, rfLanczos3); // zero at whole offsets: rows stay apart
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(dst, x, y)[kIERed], 10 * (y + 1));
    src.ScanLineDone();
    dst.ScanLineDone();

    // A flat picture stays flat under every filter and resampler (weights normalised, no drift).
    TIEBytePlane flat(13, 9, 90);
    // The loop walks every filter value from rfNone to rfWICFant. The tolerance of 1 allows for
    // rounding of the normalised weights.
    for (int f = rfNone; f <= rfWICFant; ++f) {
        TIEBytePlane out(5, 17, 0);
        IEResampleFiltered(flat.Plane(), out.Plane(), nullptr, TResampleFilter(f));
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 5; ++x)
                ASSERT_NEAR(out.At(x, y), 90, 1) << "filter " << f << " at " << x << "," << y;
    }
    // A mismatch of formats is left alone rather than overrun.
    TBitmap four(5, 17);
    // A one-byte plane paired with a four-byte bitmap: the test only requires the call to return
    // without touching memory past either plane.
    IEResampleFiltered(flat.Plane(), IEPlaneOf(four), nullptr, rfLanczos3);
    four.ScanLineDone();
}

TEST(Resampling, FastLinearBoxesAndInterpolation)
{
    // Equal widths, other height: each pixel averaged with its right neighbour (the last alone).
    TBitmap src(4, 2), dst(4, 4);
    // The reds are chosen so the pair averages truncate: (10 + 21) / 2 = 15.5 gives 15, (21 + 40)
    // / 2 = 30.5 gives 30, and the last column has no right neighbour and keeps 99.
    const uint8_t reds[4] = {10, 21, 40, 99};
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 2; ++y)
            PutRGBA(src, x, y, reds[x], 0, 0, 33);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            PutRGBA(dst, x, y, 0, 0, 0, 5);
    std::vector<int32_t> progress;
    IEResampleFastLinear(IEPlaneOf(src), IEPlaneOf(dst), [&](TObject*, int32_t p) { progress.push_back(p); });
    EXPECT_EQ(PixelAt(dst, 0, 0)[kIERed], 15);
    EXPECT_EQ(PixelAt(dst, 1, 3)[kIERed], 30);
    EXPECT_EQ(PixelAt(dst, 3, 1)[kIERed], 99);
    // The fast linear pass leaves the destination's alpha of 5 as it was.
    EXPECT_EQ(PixelAt(dst, 2, 2)[kIEAlpha], 5);
    // After each source row trunc(step · y), after each destination row trunc(step · (y + SH)).
    const double step = 100.0 / (2 + 4 + 0.5);
    std::vector<int32_t> expected;
    for (int y = 0; y < 2; ++y)
        expected.push_back(int32_t(step * y));
    for (int y = 0; y < 4; ++y)
        expected.push_back(int32_t(step * (y + 2)));
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(progress.front(), 0);
    src.ScanLineDone();
    dst.ScanLineDone();
}

TEST(Resampling, AreaResamplerAveragesAndComputesAlpha)
{
    // Halving averages each 2 × 2 block, alpha too.
    TBitmap src(4, 4), dst(2, 2);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            PutRGBA(src, x, y, uint8_t(x * 10 + y), 0, 0, uint8_t(100 + x));
    std::vector<int32_t> progress;
    IEResampleTo(src, dst, rfBilinear, [&](TObject*, int32_t p) { progress.push_back(p); });
    EXPECT_EQ(PixelAt(dst, 0, 0)[kIERed], 6);    // (0 + 10 + 1 + 11) / 4 = 5.5 → 6
    EXPECT_EQ(PixelAt(dst, 1, 1)[kIERed], 28);   // (22 + 32 + 23 + 33) / 4 = 27.5 → 28
    EXPECT_EQ(PixelAt(dst, 1, 0)[kIEAlpha], 102); // (102 + 103) / 2 = 102.5 → 102 (halves to even)
    // A destination of two rows yields exactly two reports, ending at 100.
    EXPECT_EQ(progress, (std::vector<int32_t>{50, 100}));
    src.ScanLineDone();
    dst.ScanLineDone();
    // Enlarging a flat area keeps it, through the cubic as well.
    TBitmap flat(3, 3), big(7, 8);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            PutRGBA(flat, x, y, 40, 80, 120, 255);
    // Enlarging 3 × 3 to 7 × 8 through the cubic must not ring on a flat area, and the opaque
    // alpha must stay 255.
    IEResampleTo(flat, big, rfBicubic);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            EXPECT_EQ(PixelAt(big, x, y)[kIEGreen], 80);
            EXPECT_EQ(PixelAt(big, x, y)[kIEAlpha], 255);
        }
    flat.ScanLineDone();
    big.ScanLineDone();
    // The four samples lie on a straight line, so halfway between the middle two the cubic gives
    // exactly the midpoint, 150.
    EXPECT_DOUBLE_EQ(IECubicInterpolate(0, 100, 200, 300, 0.5, 0, 255), 150);
    // The last two arguments are the bounds; near the flat 255 end the result is expected at
    // exactly the upper bound.
    EXPECT_DOUBLE_EQ(IECubicInterpolate(0, 250, 255, 255, 0.9, 0, 255), 255);
}

TEST(Resampling, KernelProgressArrivesOnTheCallingThread)
{
    TBitmap src, dst(9, 6);
    Pattern(src, 20, 10);
    std::vector<int32_t> values;
    bool otherThread = false;
    // The caller's thread id is taken before the call so the handler can compare against it on
    // every report.
    const auto caller = std::this_thread::get_id();
    IEResampleTo(src, dst, rfLanczos3, [&](TObject* sender, int32_t p) {
        EXPECT_EQ(sender, nullptr);
        otherThread |= std::this_thread::get_id() != caller;
        values.push_back(p);
    });
    EXPECT_FALSE(otherThread);
    ASSERT_FALSE(values.empty());
    // Each value once, rising, up to trunc(100 · (SH + DH) / (SH + DH + 0.5)).
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]);
    // step = 100 / 16.5 ≈ 6.06, so the first report is trunc(6.06) = 6 and the last is
    // trunc(96.97) = 96. The strict rise checked above means no value is reported twice.
    const double step = 100.0 / (10 + 6 + 0.5);
    EXPECT_EQ(values.front(), int32_t(step * 1));
    EXPECT_EQ(values.back(), int32_t(100.0 * 16 / 16.5));
    src.ScanLineDone();
    dst.ScanLineDone();
}

TEST(Resampling, AHandlerThatRaisesEndsTheCallCleanly)
{
    TBitmap src, dst(9, 6);
    Pattern(src, 20, 10);
    int calls = 0;
    // The handler throws on its first report. One call and an EAbort reaching the caller show that
    // the engine stops at the first report and lets the exception through.
    EXPECT_THROW(IEResampleTo(src, dst, rfTriangle,
                              [&](TObject*, int32_t) {
                                  ++calls;
                                  throw EAbort(QStringLiteral("stop"));
                              }),
                 EAbort);
    EXPECT_EQ(calls, 1);
    src.ScanLineDone();
    dst.ScanLineDone();
}

TEST(Resampling, ImageBitmapResampleUsesTheEngine)
{
    TIEBitmap b;
    Pattern(b, 30, 20);
    TBitmap expected(12, 8);
    // The reference is made by calling the engine directly on the same picture, so b.Resample must
    // produce the same bytes.
    IEResampleTo(b, expected, rfBSpline);
    b.ScanLineDone();
    b.Resample(12, 8, rfBSpline);
    ASSERT_EQ(b.Width(), 12);
    EXPECT_EQ(Psnr(b, expected), INFINITY);
    // The source's alpha (77 throughout) resampled with it; colour stays within alpha.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const uint8_t* p = PixelAt(b, x, y);
            EXPECT_EQ(p[kIEAlpha], 77);
            // Premultiplied colour can never exceed its alpha; Pattern keeps every channel at 77
            // or less, and resampling must not push any above it.
            EXPECT_LE(std::max({p[0], p[1], p[2]}), 77);
        }
    b.ScanLineDone();
    // An opaque picture stays opaque.
    TIEBitmap o;
    o.Allocate(10, 10);
    o.Fill(0x102030);
    // A filled 10 × 10 picture is stretched to 25 × 4 with the Mitchell kernel; every pixel must
    // stay fully opaque.
    o.Resample(25, 4, rfMitchell);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 25; ++x)
            EXPECT_EQ(PixelAt(o, x, y)[kIEAlpha], 255);
    o.ScanLineDone();
}

TEST(ResamplingOutside, Lanczos3AgainstImageMagick)
{
    const QString convert = ToolPath(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "no ImageMagick";
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.png"));
    // A photo-like picture: a seeded plasma fractal, softened as a lens would.
    ASSERT_TRUE(RunProgram(convert, {QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("-size"),
                                     QStringLiteral("480x360"), QStringLiteral("plasma:"), QStringLiteral("-blur"),
                                     QStringLiteral("0x1.5"), photo}));
    // The "!" in the ImageMagick geometry forces exactly 192 × 144 and ignores the aspect ratio,
    // so both results have the same size.
    ASSERT_TRUE(RunProgram(convert, {photo, QStringLiteral("-filter"), QStringLiteral("Lanczos"),
                                     QStringLiteral("-resize"), QStringLiteral("192x144!"), theirs}));
    TBitmap src, reference, ours(192, 144);
    ASSERT_TRUE(LoadOpaque(src, photo));
    ASSERT_TRUE(LoadOpaque(reference, theirs));
    IEResampleTo(src, ours, rfLanczos3);
    src.ScanLineDone();
    const double psnr = Psnr(ours, reference);
    // The PSNR is recorded as a test property so it appears in the test report even when the test
    // passes.
    RecordProperty("psnr", std::to_string(psnr));
    std::printf("Lanczos3 480x360 -> 192x144 against ImageMagick: PSNR %.2f dB\n", psnr);
    // Kernel details differ between the two implementations, so only a close match of at least 35
    // dB is required, not identity.
    EXPECT_GE(psnr, 35.0);
}

} // namespace
