// The imaging utilities: fitted sizes, the resampling size rule, locale-independent number texts
// (also under a German locale in a child run), stream copies, row lengths and format mappings.
#include "ImageView/ImagingUtils.h"

#include "Compat/Graphics/Bitmap.h"
#include "Platform/Rtl/FormatSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/ChildProcess.h"

#include <gtest/gtest.h>

namespace {

// Each row goes through IEFittedSize; the expected sizes use the smaller box-to-source ratio, or
// the larger one with fill, kept at most 1 unless enlarge is set. For example, 3000x4000 into
// 320x240 gives min(320/3000, 240/4000) = 0.06, so the result is 180x240. For 100x50 filled into
// 400x400, max(4, 8) = 8 gives 800x400. A zero source or box side yields 0x0.
TEST(ImagingUtils, FittedSize)
{
    // One case: the source size, the box size, the two switches and the size the test expects.
    struct Row {
        int32_t srcW, srcH, boxW, boxH;
        bool enlarge, fill;
        TIESize expected;
    };
    const Row rows[] = {
        {4000, 3000, 320, 240, false, false, {320, 240}},
        {3000, 4000, 320, 240, false, false, {180, 240}},   // higher: fitted to the box height
        {4000, 3000, 320, 320, false, false, {320, 240}},
        {100, 50, 400, 400, false, false, {100, 50}},       // no growing unless asked
        {100, 50, 400, 400, true, false, {400, 200}},
        {100, 50, 400, 400, true, true, {800, 400}},        // fill covers the box
        {400, 200, 100, 100, false, true, {200, 100}},      // fill: to the box height
        {101, 51, 50, 50, false, false, {50, 25}},          // 25.2475 rounds to 25
        {3, 1, 5, 5, false, false, {3, 1}},
        {3, 2, 5, 5, true, false, {5, 3}},                  // 3.333 → 3
        {5, 3, 2, 2, false, false, {2, 1}},                 // 1.2 → 1
        {7, 5, 2, 2, false, false, {2, 1}},                 // 1.428… → 1
        {4, 5, 2, 2, false, false, {2, 2}},                 // 1.6 → 2
        {0, 30, 10, 10, true, false, {0, 0}},
        {30, 30, 0, 10, true, false, {0, 0}},
    };
    // The streamed text names the failing row, because all rows run under a single test.
    for (const Row& r : rows)
        EXPECT_EQ(IEFittedSize(r.srcW, r.srcH, r.boxW, r.boxH, r.enlarge, r.fill), r.expected)
            << r.srcW << "x" << r.srcH << " into " << r.boxW << "x" << r.boxH << " enlarge " << r.enlarge << " fill "
            << r.fill;
}

// Both cases are limited by width because the box height is 100. 10x5 into width 5 scales by 0.5,
// and 6x7 into width 3 also scales by 0.5, so the heights land exactly on a half.
TEST(ImagingUtils, FittedSizeRoundsHalvesToEven)
{
    EXPECT_EQ(IEFittedSize(10, 5, 5, 100, false, false), (TIESize{5, 2})); // 2.5 → 2
    EXPECT_EQ(IEFittedSize(6, 7, 3, 100, false, false), (TIESize{3, 4}));  // 3.5 → 4
}

// The original is 400x200 throughout. A -1 on one side derives that side from the other at 2:1:
// height 100 gives width 200, width 100 gives height 50, and a derived half pixel ends as 1. 0x0
// gives the original size, -1 on both sides stays as it is, -300 with a given height becomes 300,
// and with maintain set 300x300 shrinks to 300x150.
TEST(ImagingUtils, ResampleSizeRule)
{
    struct Row {
        int32_t w, h;
        bool maintain;
        int32_t ew, eh;
    };
    const Row rows[] = {
        {-1, 100, false, 200, 100}, {0, 0, false, 400, 200},   {-300, 50, false, 300, 50},
        {-1, -1, false, -1, -1},    {300, 300, true, 300, 150}, {100, -1, false, 100, 50},
        {-1, 1, false, 2, 1},       {1, -1, false, 1, 1},       {-300, 300, true, 300, 300}, // negative side: no fitting
    };
    for (const Row& r : rows) {
        // These are copies, because IEAdjustResampleSize writes its results back into w and h.
        int32_t w = r.w, h = r.h;
        IEAdjustResampleSize(w, h, 400, 200, r.maintain);
        EXPECT_EQ(w, r.ew) << r.w << " x " << r.h;
        EXPECT_EQ(h, r.eh) << r.w << " x " << r.h;
    }
}

// The fixture saves the process-wide format settings before each test and writes them back after
// it, so separators changed in one test cannot leak into later ones.
class ImagingUtilsLocale : public ::testing::Test {
protected:
    void SetUp() override { FSaved = FormatSettings(); }
    void TearDown() override { FormatSettings() = FSaved; }
    TFormatSettings FSaved;
};

// Every check runs twice: once with a comma as the decimal separator and once with a point, the
// thousands separator being the other mark each time. Reading accepts either mark. Letters, empty
// text or a second mark as in "1,5,5" give back the default that was passed in. Writing uses a
// point under both settings.
TEST_F(ImagingUtilsLocale, TextToFloatReadsCommaAndPointWhateverTheSeparator)
{
    for (QChar separator : {QChar(u','), QChar(u'.')}) {
        FormatSettings().DecimalSeparator = separator;
        FormatSettings().ThousandSeparator = separator == u',' ? u'.' : u',';
        EXPECT_EQ(IETextToFloat(QStringLiteral("1,5"), -1), 1.5) << separator.toLatin1();
        EXPECT_EQ(IETextToFloat(QStringLiteral("1.5"), -1), 1.5) << separator.toLatin1();
        EXPECT_EQ(IETextToFloat(QStringLiteral(" -2.25 "), -1), -2.25) << separator.toLatin1();
        EXPECT_EQ(IETextToFloat(QStringLiteral("12"), -1), 12) << separator.toLatin1();
        EXPECT_EQ(IETextToFloat(QStringLiteral("abc"), -7), -7) << separator.toLatin1();
        EXPECT_EQ(IETextToFloat(QString(), -7), -7) << separator.toLatin1();
        EXPECT_EQ(IETextToFloat(QStringLiteral("1,5,5"), -7), -7) << separator.toLatin1();
        EXPECT_EQ(IEFloatToText(1.5), QStringLiteral("1.5")) << separator.toLatin1();
        EXPECT_EQ(IEFloatToText(-0.125), QStringLiteral("-0.125")) << separator.toLatin1();
        EXPECT_EQ(IEFloatToText(3), QStringLiteral("3")) << separator.toLatin1();
    }
}

// Run in a child whose numeric locale is German (Qt reads LC_NUMERIC itself, so no installed
// locale is needed) and in one under C.
TEST(ImagingUtilsChild, TextToFloatUnderTheProcessLocale)
{
    // This test only means something when LocaleChildren starts it with its environment, so a
    // normal run skips it.
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of LocaleChildren";
    const QString expected = qEnvironmentVariable("QV_EXPECT_SEPARATOR");
    // This asserts rather than expects, because if the settings did not take up the process locale
    // the checks below would prove nothing.
    ASSERT_EQ(QString(FormatSettings().DecimalSeparator), expected);
    EXPECT_EQ(IETextToFloat(QStringLiteral("1,5"), -1), 1.5);
    EXPECT_EQ(IETextToFloat(QStringLiteral("1.5"), -1), 1.5);
    EXPECT_EQ(IEFloatToText(1.5), QStringLiteral("1.5"));
}

// Runs this test binary twice, filtered to the child test: once with a numeric locale whose
// separator is a comma and once under C with a point.
TEST(ImagingUtils, LocaleChildren)
{
    if (TestSupport::IsChild())
        GTEST_SKIP();
    for (auto [locale, separator] : {std::pair{"de_DE.UTF-8", ","}, {"C", "."}}) {
        QProcessEnvironment env;
        // LC_ALL is set empty so it does not override LC_NUMERIC and LANG.
        env.insert(QStringLiteral("LC_ALL"), QString());
        env.insert(QStringLiteral("LC_NUMERIC"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("QV_EXPECT_SEPARATOR"), QString::fromLatin1(separator));
        TestSupport::TChildResult r =
            TestSupport::RunSelf(QStringLiteral("ImagingUtilsChild.TextToFloatUnderTheProcessLocale"), env);
        EXPECT_EQ(r.ExitCode, 0) << locale << "\n" << r.Output.toStdString();
        // The summary line is checked as well as the exit code, because a child that skipped its
        // test would also exit with 0.
        EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
    }
}

// A TRGB written as {3, 2, 1} reads back as red 1, green 2, blue 3, so its first member holds
// blue. Reading fills red first: "10, 20" gives red 10, green 20 and blue 0. A non-number part
// such as "x" gives 0, parts after the third are ignored, and empty text gives all zeros.
TEST(ImagingUtils, TripleBoolAndControlTexts)
{
    EXPECT_EQ(IETripleToText(TRGB{3, 2, 1}), QStringLiteral("1, 2, 3")); // red, green, blue
    EXPECT_EQ(IETextToTriple(QStringLiteral("10, 20")), (TRGB{0, 20, 10}));
    EXPECT_EQ(IETextToTriple(QStringLiteral(" 255 ,0,x, 9")), (TRGB{0, 0, 255}));
    EXPECT_EQ(IETextToTriple(QString()), (TRGB{}));
    EXPECT_EQ(IEBoolToText(true), QStringLiteral("1"));
    EXPECT_EQ(IEBoolToText(false), QStringLiteral("0"));
    // "1", "true" in either case and "t" read as true. "yes", "2", the prefix "tru" and empty text
    // read as false.
    for (const char* t : {"1", "true", "TRUE", "t"})
        EXPECT_TRUE(IETextToBool(QString::fromLatin1(t))) << t;
    for (const char* t : {"0", "yes", "", "2", "tru"})
        EXPECT_FALSE(IETextToBool(QString::fromLatin1(t))) << t;
    // Tab, 0x1F and DEL are dropped, while the space and the accented letter stay.
    EXPECT_EQ(IEStripControlChars(QStringLiteral("a\tb\x7F" "c\x1F d\u00E9")), QStringLiteral("abc d\u00E9"));
}

// A count of 0 copies the whole stream from its start whatever the position. A positive count
// starts at the current position and stops at the end of the stream. A negative count copies
// nothing. The return value is the number of bytes copied.
TEST(ImagingUtils, CopyStream)
{
    const QByteArray bytes = QByteArray("0123456789");
    struct Row {
        int64_t position, count, copied;
        const char* result;
    };
    const Row rows[] = {
        {4, 0, 10, "0123456789"}, // 0: all of it from the start
        {0, 0, 10, "0123456789"},
        {2, 3, 3, "234"},
        {7, 10, 3, "789"},        // no more than is left
        {10, 5, 0, ""},
        {3, -4, 0, ""},           // never negative
    };
    for (const Row& r : rows) {
        // A fresh source and destination for each row, so positions and contents do not carry over
        // between rows.
        TBytesStream src(bytes);
        src.SetPosition(r.position);
        TMemoryStream dst;
        EXPECT_EQ(IECopyStream(dst, src, r.count), r.copied) << r.position << " " << r.count;
        EXPECT_EQ(dst.Bytes(), QByteArray(r.result)) << r.position << " " << r.count;
    }
    // More than one chunk (chunks of 196,607 bytes).
    QByteArray big(500000, '\0');
    // The pattern repeats every 256 bytes, and 196,607 is not a multiple of 256, so a chunk
    // written at the wrong offset would not match.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    TBytesStream src(big);
    TMemoryStream dst;
    // 500,000 bytes take three chunks: two of 196,607 and a last one of 106,786.
    EXPECT_EQ(IECopyStream(dst, src, 0), big.size());
    EXPECT_EQ(dst.Bytes(), big);
}

TEST(ImagingUtils, RowLengthAndFormats)
{
    // The length is bits per row, rounded up to the alignment in bits, given in bytes. 5 x 24 =
    // 120 bits pads to 128, which is 16 bytes. 9 x 1 = 9 bits pads to 16, which is 2 bytes. 11 x 8
    // = 88 bits pads to 96, which is 12 bytes. An alignment of 0 throws.
    EXPECT_EQ(IEBitmapRowLength(1, 24, 32), 4);
    EXPECT_EQ(IEBitmapRowLength(5, 24, 32), 16);
    EXPECT_EQ(IEBitmapRowLength(3, 1, 32), 4);
    EXPECT_EQ(IEBitmapRowLength(9, 1, 8), 2);
    EXPECT_EQ(IEBitmapRowLength(10, 24, 8), 30);
    EXPECT_EQ(IEBitmapRowLength(10, 24, 16), 30);
    EXPECT_EQ(IEBitmapRowLength(11, 8, 16), 12);
    EXPECT_THROW(IEBitmapRowLength(10, 24, 0), EAssertionFailed);

    // Formats without a counterpart of their own map to a wider one: 4-bit goes to an 8-bit
    // palette and custom to 24-bit RGB. In the other direction, both 8-bit grey and 24-bit RGB
    // become 32-bit.
    EXPECT_EQ(IEToIEPixelFormat(pf1bit), ie1g);
    EXPECT_EQ(IEToIEPixelFormat(pf4bit), ie8p);
    EXPECT_EQ(IEToIEPixelFormat(pf8bit), ie8p);
    EXPECT_EQ(IEToIEPixelFormat(pf24bit), ie24RGB);
    EXPECT_EQ(IEToIEPixelFormat(pfCustom), ie24RGB);
    EXPECT_EQ(IEToBitmapPixelFormat(ie1g), pf1bit);
    EXPECT_EQ(IEToBitmapPixelFormat(ie8p), pf8bit);
    EXPECT_EQ(IEToBitmapPixelFormat(ie8g), pf32bit);
    EXPECT_EQ(IEToBitmapPixelFormat(ie24RGB), pf32bit);

    uint8_t a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = b[i] = uint8_t(i);
    EXPECT_TRUE(IESameBlock16(a, b));
    // Flipping a single bit in the last byte is enough to make the blocks differ.
    b[15] ^= 1;
    EXPECT_FALSE(IESameBlock16(a, b));

    // The platform queries give fixed answers here.
    EXPECT_EQ(IEGetOpSys(), ieosWinXP);
    EXPECT_FALSE(IEIsRemoteSession());
    EXPECT_FALSE(IEHasMMX());
}

TEST(ImagingUtils, GreyWeightsAndWheelParams)
{
    // The weights are read after InitializeImagingUtils and add up to 100 (21 + 71 + 8).
    InitializeImagingUtils();
    EXPECT_EQ(IEGreyWeights().Red, 21);
    EXPECT_EQ(IEGreyWeights().Green, 71);
    EXPECT_EQ(IEGreyWeights().Blue, 8);

    // Constructing with an action gives its defaults: steps of 8 percent, zooming about the
    // centre.
    TIEMouseWheelParams zoom(iemwZoom);
    EXPECT_EQ(zoom.Action, iemwZoom);
    EXPECT_EQ(zoom.Variation, iemwPercentage);
    EXPECT_EQ(zoom.Value, 8);
    EXPECT_EQ(zoom.ZoomPosition, iemwCenter);
    TIEMouseWheelParams other;
    other.InvertDirection = true;
    other.Variation = iemwAbsolute;
    other.Value = 3;
    other.ZoomPosition = iemwMouse;
    // Assign also copies the action, so zoom takes iemwNone from the default-constructed other.
    zoom.Assign(&other);
    EXPECT_TRUE(zoom.InvertDirection);
    EXPECT_EQ(zoom.Action, iemwNone);
    EXPECT_EQ(zoom.Variation, iemwAbsolute);
    EXPECT_EQ(zoom.Value, 3);
    EXPECT_EQ(zoom.ZoomPosition, iemwMouse);
    // A null source raises EConvertError.
    EXPECT_THROW(zoom.Assign(nullptr), EConvertError);
}

} // namespace
