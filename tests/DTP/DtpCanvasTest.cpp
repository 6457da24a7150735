// The layout canvas on the pinned test font and in pixels: word wrap, alignment, arrows,
// pens that scale with the page and frames that do not.
#include "DtpTestSupport.h"

#include "Compat/Graphics/CanvasHelper.h"

#include <gtest/gtest.h>

using namespace QVdtp;

namespace {

// The width of the text in the canvas's font.
int32_t Width(TCanvasQuartzEx& c, const QString& text) { return TCanvasCHelper(c).TextWidth(text); }

struct TTextCanvas : DtpTest::TDrawing {
    TdtpCanvas Dtp;
    TTextCanvas() : TDrawing(400, 300), Dtp(Canvas())
    {
        Canvas().KTFont().SetName(DtpTest::Family());
        Canvas().KTFont().SetHeight(-20);
        Canvas().KTFont().SetColor(clBlack);
        Dtp.SetMatrix(MatrixIdentity());
    }
};

TEST(DtpCanvas, WordWrapOnThePinnedFont)
{
    TTextCanvas t;
    TCanvasQuartzEx& c = t.Canvas();
    const int32_t five = Width(c, QStringLiteral("one t"));
    EXPECT_EQ(t.Dtp.WrapLines(QStringLiteral("one two"), five, 1000), (QStringList{"one", "two"}));
    // A word longer than the box breaks between characters, at least one per line.
    const int32_t three = Width(c, QStringLiteral("abc"));
    EXPECT_EQ(t.Dtp.WrapLines(QStringLiteral("abcdefgh"), three, 1000), (QStringList{"abc", "def", "gh"}));
    EXPECT_EQ(t.Dtp.WrapLines(QStringLiteral("ab"), 1, 1000), (QStringList{"a", "b"}));
    // Carriage returns end paragraphs; the blank after a break is trimmed.
    EXPECT_EQ(t.Dtp.WrapLines(QStringLiteral("one\rtwo three"), 1000, 1000), (QStringList{"one", "two three"}));
    // Lines that do not fit into the height: the rest of the paragraph is dropped.
    TEXTMETRICW tm{};
    ASSERT_TRUE(c.GetTextMetrics(tm));
    EXPECT_EQ(t.Dtp.WrapLines(QStringLiteral("aa bb cc dd\ree"), Width(c, QStringLiteral("aa")), tm.tmHeight * 2),
              (QStringList{"aa", "bb", "cc", "ee"}));
}

// The leftmost column with ink darker than mid grey in the rows of the box.
int InkLeft(const QImage& img, int top, int bottom)
{
    for (int x = 0; x < img.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(img.pixel(x, y)) < 128)
                return x;
    return -1;
}

TEST(DtpCanvas, AlignedTextAsWideAsTheBoxStartsAtItsLeft)
{
    TTextCanvas t;
    const QString word = QStringLiteral("Hello");
    const int32_t w = Width(t.Canvas(), word);
    t.Dtp.TextRectWrapped(TRect{50, 10, 50 + w, 60}, 50, 10, word, TDtpAlignment::RightJustify);
    t.Dtp.TextRectWrapped(TRect{50, 100, 250, 150}, 50, 100, word, TDtpAlignment::RightJustify);
    t.Dtp.TextRectWrapped(TRect{50, 200, 250, 250}, 50, 200, word, TDtpAlignment::Center);
    const QImage img = t.Image();
    const int full = InkLeft(img, 10, 60), right = InkLeft(img, 100, 150), centre = InkLeft(img, 200, 250);
    EXPECT_NEAR(full, 50, 3) << "starts at the box's left";
    EXPECT_NEAR(right, 250 - w, 3);
    EXPECT_NEAR(centre, 50 + 100 - w / 2, 3);
}

TEST(DtpCanvas, ArrowBarbsAndScaledPens)
{
    DtpTest::TDrawing d(200, 100);
    TdtpCanvas c(d.Canvas());
    c.SetMatrix(TranslationMatrixXY(50, 50));
    c.Pen().SetColor(clBlack);
    c.Arrow(0, 0, 100, 0);
    const QImage img = d.Image();
    auto ink = [&](int x, int y) { return qGray(img.pixel(x, y)) < 160; };
    EXPECT_TRUE(ink(140, 40)) << "barb end (90, −10)";
    EXPECT_TRUE(ink(140, 60)) << "barb end (90, 10)";
    EXPECT_TRUE(ink(145, 45) && ink(145, 55)) << "barbs";
    EXPECT_TRUE(ink(150, 50)) << "tip";
    EXPECT_FALSE(ink(138, 38)) << "nothing beyond the barb";
    EXPECT_FALSE(ink(141, 47) || ink(141, 53)) << "nothing between a barb and the shaft";

    // At zoom 2 a pen of width 2 makes a 4-pixel border; the frame stays 2 device pixels.
    DtpTest::TDrawing z(200, 200);
    TdtpCanvas zc(z.Canvas());
    zc.SetMatrix(ScalingMatrix(2, 2));
    zc.Pen().SetColor(clBlack);
    zc.Pen().SetWidth(2);
    zc.Brush().SetColor(clWhite);
    zc.Rectangle(TRect{10, 10, 40, 40});
    zc.FrameRect(TRect{50, 10, 90, 40});
    const QImage zi = z.Image();
    // The ink across a side, in pixels of full coverage (antialiased edges count by their share).
    auto run = [&](int y, int x0) {
        double n = 0;
        for (int x = x0; x < x0 + 12; ++x)
            n += (255 - qGray(zi.pixel(x, y))) / 255.0;
        return n;
    };
    EXPECT_NEAR(run(50, 16), 4, 0.3) << "rectangle's left border";
    EXPECT_NEAR(run(50, 94), 2, 0.3) << "frame's left side";
}

TEST(DtpCanvas, TransformedTextAndClipRect)
{
    TTextCanvas t;
    t.Dtp.SetMatrix(MatrixMultiply(ScalingMatrix(2, 2), TranslationMatrixXY(10, 20)));
    EXPECT_EQ(t.Dtp.ClipRect(), (TRect{-5, -10, 195, 140}));
    t.Dtp.TextOut(0, 0, QStringLiteral("HH"));
    const QImage img = t.Image();
    const int left = InkLeft(img, 0, 300);
    EXPECT_GE(left, 10);
    EXPECT_LE(left, 16);
    int bottom = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < 120; ++x)
            if (qGray(img.pixel(x, y)) < 128)
                bottom = y;
    EXPECT_GT(bottom, 20 + 2 * 14) << "the glyphs are twice their size";
}

} // namespace
