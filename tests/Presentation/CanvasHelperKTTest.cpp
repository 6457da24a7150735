// The canvas text writer: formatted output compared with the same text drawn straight on the
// canvas, its commands, word wrapping, line counts, the shadow, and the error page.
#include "Presentation/CanvasHelperKT.h"

#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Metafile.h"
#include "MarkupTestSupport.h"
#include "Platform/Rtl/Exceptions.h"

#include <gtest/gtest.h>

using namespace MarkupTest;
using CanvasHelperKT::TCanvasHelper;

namespace {

// Each case builds its own drawing, so font, colour and pen changes made by one case do not carry
// into the next. The drawing is 500 by 200 with the given font height, and it holds a
// TCanvasHelper bound to the same canvas.
struct TWriterDrawing : TDrawing {
    TCanvasHelper Writer;
    explicit TWriterDrawing(int32_t fontHeight = -20) : TDrawing(500, 200, fontHeight), Writer(Canvas())
    {
        // Alignment 0 is set in every drawing, including those built by Straight. The writer and
        // the plain TextOut calls therefore start from the same anchor, and whole images can be
        // compared pixel for pixel.
        Canvas().SetTextAlign(0);
    }
    // Gives the step expected from one written line to the next: the font layout's text height
    // plus a gap of 30% of the absolute font height. For the default height of -20 the gap is
    // nearbyint(6.0) = 6.
    int32_t LineHeight()
    {
        const int32_t gap = int32_t(std::nearbyint(0.3 * std::abs(Canvas().KTFont().Height())));
        // A valid handle and font are asked for before FontLayout() is read, so TextHeight belongs
        // to the current font.
        Canvas().RequiredState(csHandleValid | csFontValid);
        return Canvas().FontLayout()->TextHeight() + gap;
    }
};

// The same texts drawn straight at the given places.
QImage Straight(const std::vector<std::tuple<int32_t, int32_t, QString>>& texts, int32_t fontHeight = -20)
{
    // Uses a fresh drawing with the same font height, so a difference between the images can only
    // come from where and how the writer placed the text.
    TWriterDrawing d(fontHeight);
    for (const auto& [x, y, text] : texts)
        d.Canvas().TextOut(float(x), float(y), text);
    return d.Image();
}

const QString Dot = QString(QChar(CanvasHelperKT::CommandChar));

} // namespace

TEST(CanvasHelperKT, FormattedOutput)
{
    {
        TWriterDrawing d;
        const int32_t lh = d.LineHeight();
        // Draws "A" at y 10 and "B" one LineHeight lower, at the same x.
        d.Writer.TextOutF(30, 10, 500, "A" + Dot + "NB", 0);
        // LastHeight is the y below the last written line: 10 + lh for the first line, plus lh for
        // the second.
        EXPECT_EQ(d.Writer.LastHeight(), 10 + 2 * lh);
        EXPECT_EQ(d.Image(), Straight({{30, 10, "A"}, {30, 10 + lh, "B"}}));
    }
    {
        // Centred on Width div 2, whatever x is.
        TWriterDrawing d;
        const int32_t wa = d.Writer.TextWidth("ab"), wc = d.Writer.TextWidth("cd");
        // Width 301 gives a centre of 301 div 2 = 150, so each line starts at 150 - w / 2. The
        // return value is still x plus the widest line: 100 + max(wa, wc).
        const int32_t right = d.Writer.TextOutF(100, 10, 301, Dot + "Eab" + Dot + "Ncd", 0);
        EXPECT_EQ(right, 100 + std::max(wa, wc));
        EXPECT_EQ(d.Image(), Straight({{150 - wa / 2, 10, "ab"}, {150 - wc / 2, 10 + d.LineHeight(), "cd"}}));
    }
    {
        TWriterDrawing d;
        const int32_t w = d.Writer.TextWidth("ab");
        // With x 0 and width 300, the right edge of "ab" lands on 300, so the text starts at 300 -
        // w.
        d.Writer.TextOutF(0, 10, 300, Dot + "Rab", 0);
        EXPECT_EQ(d.Image(), Straight({{300 - w, 10, "ab"}}));
    }
    {
        // Two command characters write one; a colour needs a digit or A to F after it.
        TWriterDrawing d;
        // "Cx" has no digit after the C, so the C is swallowed, the colour stays, and x is drawn
        // right after b.
        d.Writer.TextOutF(10, 10, 500, "a" + Dot + Dot + "b" + Dot + "Cx", 0);
        // 0x00FF00 is the drawing's own font colour, left unchanged by the failed colour command.
        EXPECT_EQ(d.Canvas().KTFont().Color(), 0x00FF00);
        const int32_t wa = d.Writer.TextWidth("a"), wdot = d.Writer.TextWidth(Dot), wb = d.Writer.TextWidth("b");
        EXPECT_EQ(d.Image(), Straight({{10, 10, "a"}, {10 + wa, 10, Dot}, {10 + wa + wdot, 10, "b"},
                                       {10 + wa + wdot + wb, 10, "x"}}));
    }
    {
        TWriterDrawing d;
        // Applies colour 0000FF, bold on, italic on, bold off, then height -33 up to '>'. The font
        // ends up italic only.
        d.Writer.TextOutF(10, 10, 500, Dot + "C0000FF" + Dot + "B" + Dot + "I" + Dot + "/B" + Dot + "H-33>x", 0);
        EXPECT_EQ(d.Canvas().KTFont().Color(), 0x0000FF);
        EXPECT_EQ(d.Canvas().KTFont().Style(), FontStyleBit(fsItalic));
        EXPECT_EQ(d.Canvas().KTFont().Height(), -33);
        // toCalcSize keeps this call from drawing. "big" is read up to '>' and is not a number.
        d.Writer.TextOutF(10, 10, 500, Dot + "Hbig>y", TextOutFlag(CanvasHelperKT::toCalcSize));
        EXPECT_EQ(d.Canvas().KTFont().Height(), -33) << "a height that is no number changes nothing";
        // A colour run of five digits, shorter than the six in C0000FF, makes TextOutF throw
        // EConvertError.
        EXPECT_THROW(d.Writer.TextOutF(10, 10, 500, Dot + "C12345x", 0), EConvertError);
    }
    {
        // Measuring only: nothing drawn, the widest line answered.
        TWriterDrawing d;
        // CR LF splits the text into two lines. The answer is x plus the wider line: 5 +
        // width("wide text").
        const int32_t w = d.Writer.TextOutF(5, 5, 500, "wide text\r\nab", TextOutFlag(CanvasHelperKT::toCalcSize));
        EXPECT_EQ(w, 5 + d.Writer.TextWidth("wide text"));
        EXPECT_TRUE(InkBox(d.Image(), AnyInk).isEmpty());
    }
}

TEST(CanvasHelperKT, WordWrapAndLineCount)
{
    TWriterDrawing d;
    // Blanks at both ends are dropped from the result.
    EXPECT_EQ(d.Writer.WordWrap("  Amazing grace ", 400), "Amazing grace");
    // A line is measured with the blank before its first word.
    const int32_t width = d.Writer.TextWidth(" Amazing grace") + 1;
    // Each break falls where adding the next word would reach width. "Amazing grace how" is too
    // wide, so "how" opens the second line.
    const QString wrapped = d.Writer.WordWrap("Amazing grace how sweet the sound", width);
    EXPECT_EQ(wrapped, "Amazing grace\r\nhow sweet the\r\nsound");
    for (const QString& line : wrapped.split("\r\n"))
        EXPECT_LT(d.Writer.TextWidth(line), width);
    // A word wider than the limit is not split; it gets a line of its own.
    EXPECT_EQ(d.Writer.WordWrap("a Unbreakablewordhere b", 40), "a\r\nUnbreakablewordhere\r\nb");
    EXPECT_EQ(d.Writer.WordWrap("", 40), "");
    // Counts the line breaks, not the lines: three lines give 2 and a single line gives 0.
    EXPECT_EQ(TCanvasHelper::LineCount("one\r\ntwo\r\nthree"), 2);
    EXPECT_EQ(TCanvasHelper::LineCount("one"), 0);
}

TEST(CanvasHelperKT, ShadowOutlineAndFontStack)
{
    TWriterDrawing d(-40);
    d.Writer.SetShadow(true);
    d.Writer.SetShadowColor(0x0000FF);
    // The shadow is drawn in red under green text, so InkBox can tell the two apart by colour.
    d.Writer.TextOut(20, 20, "HIH");
    QImage image = d.Image();
    const QRect text = InkBox(image, GreenInk), shadow = InkBox(image, RedInk);
    // The shadow sits 3 pixels right of and 3 pixels below the text.
    EXPECT_EQ(shadow.right() - text.right(), 3);
    EXPECT_EQ(shadow.bottom() - text.bottom(), 3);
    // The font colour is back to the drawing's green after the shadow pass.
    EXPECT_EQ(d.Canvas().KTFont().Color(), 0x00FF00);

    TWriterDrawing o(-40);
    o.Writer.SetOutLine(true);
    o.Writer.SetOutlineBorderColor(0x0000FF);
    // A 2-pixel pen sets the outline width, which bounds how far the outline may spread beyond the
    // plain glyphs.
    o.Canvas().Pen().SetWidth(2);
    o.Writer.TextOut(20, 20, "HOH");
    image = o.Image();
    const QRect outline = InkBox(image, RedInk), plain = InkBox(Straight({{20, 20, "HOH"}}, -40), GreenInk);
    // The outline stays within the plain text box grown by 2 on each side and still covers the
    // whole plain box.
    EXPECT_TRUE(plain.adjusted(-2, -2, 2, 2).contains(outline));
    EXPECT_TRUE(outline.contains(plain));
    EXPECT_EQ(o.Canvas().Pen().Color(), TPen().Color()) << "the pen gets its colour back";

    TWriterDrawing s;
    // FontPush saves the current font. FontPop brings back the most recent save, so the stack
    // works last in, first out.
    s.Writer.FontPush();
    s.Canvas().KTFont().SetHeight(-50);
    s.Writer.FontPush();
    s.Canvas().KTFont().SetName("DejaVu Sans");
    s.Writer.FontPop();
    EXPECT_EQ(s.Canvas().KTFont().Height(), -50);
    // The name comes back from the second push, which was made before the name change, while the
    // height of -50 set between the two pushes is kept.
    EXPECT_EQ(s.Canvas().KTFont().Name(), Family());
    {
        TCanvasHelper inner(s.Canvas());
        inner.FontPush();
        s.Canvas().KTFont().SetHeight(-7);
    } // fonts still saved come back when the writer goes
    EXPECT_EQ(s.Canvas().KTFont().Height(), -50);
}

TEST(CanvasHelperKT, TheErrorPageIsWhiteTextOnATransparentPage)
{
    const QString message = "The file backgrounds/missing.jpg could not be read: no such file or directory, "
                            "and nothing else was found in its place either";
    // The message is long enough that the page must wrap it.
    std::unique_ptr<TMetafile> page = CreateErrorMetafile(message);
    ASSERT_TRUE(page);
    // The page is 1024 wide. Drawing it into a bitmap of the same size maps it 1:1, so the pixel
    // positions below are page coordinates.
    ASSERT_EQ(page->GetWidth(), 1024);
    TBitmap bitmap(page->GetWidth(), page->GetHeight());
    TCanvasCHelper(bitmap.Canvas()).StretchDraw(TRect{0, 0, page->GetWidth(), page->GetHeight()}, page.get());
    const QImage image = bitmap.ToImage().convertToFormat(QImage::Format_ARGB32);
    // Counts only fully opaque white pixels as text ink.
    const QRect white = InkBox(image, [](QRgb p) { return qAlpha(p) == 255 && qRed(p) == 255 && qGreen(p) == 255; });
    ASSERT_FALSE(white.isEmpty());
    // Text keeps a margin of at least 10 pixels on both sides of the 1024-wide page.
    EXPECT_GE(white.left(), 10);
    EXPECT_LE(white.right(), 1014);
    // "Error " on the first line, the message wrapped below from y 90 on, over two lines.
    EXPECT_FALSE(InkBox(image.copy(0, 20, 1024, 50), AnyInk).isEmpty());
    // Searches from y 90 down for opaque pixels with full green, which white text has.
    const QRect body = InkBox(image.copy(0, 90, 1024, 600), [](QRgb p) { return qAlpha(p) == 255 && qGreen(p) == 255; });
    // More than 60 pixels of height shows that the message took more than one line.
    EXPECT_GT(body.height(), 60);
    // No page fill: far from the text the page stays transparent.
    EXPECT_EQ(qAlpha(image.pixel(1000, 700)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
}
