// The markup canvas back end, by the pixels it draws with the pinned test font: shadow offsets,
// both kinds of outline, frames and shading passes, right-to-left, the all-white pass, dark
// mode, clipping to the box; and the font's script metrics and run widths against fontTools'
// ttx and hb-shape.
#include "Presentation/MarkupCanvasRender.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/WinApi/GdiText.h"
#include "MarkupTestSupport.h"
#include "Presentation/MarkupFormatting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace MarkupTest;

namespace {

constexpr TColor Red = 0x0000FF, GreenColor = 0x00FF00;

struct TRenderDrawing : TDrawing {
    // Render comes after the TDrawing base, and a base is always constructed before members, so
    // Canvas() already exists when the renderer is bound to it.
    TCanvasRenderGDI Render;
    explicit TRenderDrawing(int w = 400, int h = 160, int32_t fontHeight = -40)
        : TDrawing(w, h, fontHeight), Render(Canvas())
    {
        // The bounds cover the whole picture, so nothing is clipped unless a test narrows them
        // itself.
        Render.SetBounds(0, 0, w, h);
    }
};

// The reference box: the ink of plain green text at (20, 100) in a fresh 400 by 160 drawing. The
// effect tests compare their own ink against it.
QRect TextBox(int32_t fontHeight, const QString& text)
{
    TRenderDrawing d(400, 160, fontHeight);
    d.Render.TextOut(20, 100, text);
    return InkBox(d.Image(), MarkupTest::GreenInk);
}

} // namespace

TEST(MarkupCanvasRender, ShadowLiesOffByTheFontHeight)
{
    // Every pixel check below depends on the pinned font, so the run stops at once if its family
    // is empty.
    ASSERT_FALSE(Family().isEmpty());
    // Each pair is a font height and the shadow offset expected for it: 40 pixels gives 3, 20
    // gives 2 and 10 gives 1.
    for (auto [height, offset] : {std::pair{-40, 3}, std::pair{-20, 2}, std::pair{-10, 1}}) {
        TRenderDrawing d(400, 160, height);
        d.Render.SetShadow(true);
        d.Render.SetShadowColor(Red);
        d.Render.TextOut(20, 100, QStringLiteral("HIH"));
        const QImage image = d.Image();
        // The shadow is drawn under the text, so red shows only where the green does not cover it.
        // Only the right and bottom edges tell the offset. For example, text ending at x 100 and a
        // shadow ending at x 103 gives 3.
        const QRect text = InkBox(image, MarkupTest::GreenInk), shadow = InkBox(image, MarkupTest::RedInk);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(shadow.right() - text.right(), offset) << height;
        EXPECT_EQ(shadow.bottom() - text.bottom(), offset) << height;
        // The free function must give the same offset that the drawing shows.
        EXPECT_EQ(MarkupShadowOffset(height), offset);
    }
}

TEST(MarkupCanvasRender, OffsetOutlinesReachTheirWidthAndThePathOutlineLiesOnTheGlyphs)
{
    const QRect plain = TextBox(-40, QStringLiteral("HOH"));
    ASSERT_FALSE(plain.isEmpty());
    for (int width : {2, 1}) {
        TRenderDrawing d;
        d.Render.SetOutLine(true);
        d.Render.SetOutLineColor(Red);
        d.Render.SetOutLineWidth(width);
        d.Render.TextOut(20, 100, QStringLiteral("HOH"));
        const QImage image = d.Image();
        const QRect outline = InkBox(image, MarkupTest::RedInk);
        // An offset outline grows the plain box by exactly its width on every side. With width 2,
        // a plain box from (20, 70) to (100, 100) becomes (18, 68) to (102, 102).
        EXPECT_EQ(outline, plain.adjusted(-width, -width, width, width)) << width;
        // The text colour on top: the middle of the first stem is the text's own green.
        const QPoint stem(plain.left() + 2, plain.center().y());
        EXPECT_EQ(image.pixel(stem), qRgb(0, 255, 0)) << width;
    }
    // Width 0: the glyph path stroked with the thinnest pen, hugging the glyphs.
    TRenderDrawing d;
    d.Render.SetOutLine(true);
    d.Render.SetOutLineColor(Red);
    d.Render.SetOutLineWidth(0);
    d.Render.TextOut(20, 100, QStringLiteral("HOH"));
    const QImage image = d.Image();
    const QRect stroke = InkBox(image, MarkupTest::RedInk);
    // The stroke stays within one pixel of the plain box on every side. It must also cover at
    // least the plain box shrunk by one pixel, so it follows the glyph outlines and does not grow
    // by a width.
    EXPECT_TRUE(plain.adjusted(-1, -1, 1, 1).contains(stroke)) << stroke.x() << "," << stroke.y();
    EXPECT_TRUE(stroke.contains(plain.adjusted(1, 1, -1, -1)));
    // The text itself is still drawn on top of the thin stroke.
    EXPECT_EQ(image.pixel(QPoint(plain.left() + 2, plain.center().y())), qRgb(0, 255, 0));
}

TEST(MarkupCanvasRender, AShadingPassDrawsOnlyBoxesAndFramesAndTheNextPassTheText)
{
    TRenderDrawing d;
    d.Render.SetShading(true);
    d.Render.SetShadingColor(0xFF0000FF); // opaque blue
    d.Render.SetFrame(true);
    d.Render.SetFrameWidth(1);
    d.Render.SetFramePadding(3);
    d.Canvas().KTFont().SetColor(Red); // the frame takes the text colour
    // With crf_ShadingOnly, only the shading box and the frame are drawn. The glyphs wait for a
    // later pass.
    d.Render.SetFlags(CanvasRenderFlag(crf_ShadingOnly));
    d.Render.TextOut(40, 100, QStringLiteral("Hi"));
    QImage first = d.Image();
    const QRect box = InkBox(first, MarkupTest::BlueInk);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_FALSE(InkBox(first, MarkupTest::RedInk).isEmpty()); // the frame
    // No glyph yet: inside the box everything is the shading's blue.
    EXPECT_EQ(first.pixel(box.center()), qRgb(0, 0, 255));
    // The second pass turns the frame off and clears the flags, so only the text is drawn. Its ink
    // must fall inside the box that the first pass put down.
    d.Render.SetFrame(false);
    d.Render.SetFlags(0);
    d.Canvas().KTFont().SetColor(GreenColor);
    d.Render.TextOut(40, 100, QStringLiteral("Hi"));
    const QImage second = d.Image();
    const QRect text = InkBox(second, MarkupTest::GreenInk);
    EXPECT_TRUE(box.contains(text));
}

TEST(MarkupCanvasRender, RightToLeftMirrorsTheRunInTheBox)
{
    const QString run = QStringLiteral("Hi!");
    TRenderDrawing d(400, 160);
    // The box starts at x 10 and is 300 wide.
    d.Render.SetBounds(10, 0, 300, 160);
    d.Render.SetRTL(true);
    // The width is measured before drawing, so the plain drawing can be placed at the mirrored
    // start.
    const int32_t w = d.Render.TextWidth(run);
    d.Render.TextOut(10, 100, run);
    const QImage mirrored = d.Image();
    TRenderDrawing plain(400, 160);
    // The expected start is 10 + 300 - 10 - w, which is 300 - w. A run 40 wide starts at 260 and
    // ends at 300. Identical images mean that right-to-left only moves the run and keeps the
    // glyphs in their order.
    plain.Render.TextOut(10 + 300 - 10 - w, 100, run);
    EXPECT_EQ(mirrored, plain.Image());
    // No ink may lie right of x 300.
    EXPECT_EQ(InkBox(mirrored, MarkupTest::GreenInk).right() <= 300, true);
}

TEST(MarkupCanvasRender, AfterAnAllWhitePassAnOutlineWithoutColourIsWhite)
{
    TRenderDrawing d;
    d.Render.SetOutLineColor(Red);
    // The all-white pass draws one run. The switches set afterwards are what is checked.
    d.Render.SetFlags(CanvasRenderFlag(crf_AllWhite));
    d.Render.TextOut(20, 100, QStringLiteral("H"));
    d.Render.SetFlags(0);
    // An "o" tag without a colour turns the outline on in white after that pass, even though the
    // outline colour was red before it.
    TKTFormatting on(d.Render, QStringLiteral("o"));
    on.Draw();
    EXPECT_TRUE(d.Render.OutLine());
    EXPECT_EQ(d.Render.OutLineColor(), clWhite);
    // An "o" tag with a colour takes that colour.
    TKTFormatting coloured(d.Render, QStringLiteral("o:clRed"));
    coloured.Draw();
    EXPECT_EQ(d.Render.OutLineColor(), Red);
}

TEST(MarkupCanvasRender, DarkModeKeepsTextOnWhiteAndLightensBlackOnClear)
{
    // The loop runs once with a solid white brush behind black text and once with a clear brush.
    for (bool white : {true, false}) {
        TRenderDrawing d;
        d.Canvas().KTFont().SetColor(0);
        d.Render.SetDarkMode(true);
        if (white) {
            d.Canvas().Brush().SetColor(clWhite);
            d.Canvas().Brush().SetStyle(bsSolid);
        }
        d.Render.TextOut(20, 100, QStringLiteral("HIH"));
        const QImage image = d.Image();
        // A pixel counts as ink if it is opaque and its red is below 250. That catches both black
        // glyphs and 0xE9 grey glyphs, but not white.
        const QRect ink = InkBox(image, [](QRgb p) { return qAlpha(p) == 255 && qRed(p) < 250; });
        ASSERT_FALSE(ink.isEmpty()) << white;
        const QRgb stem = image.pixel(QPoint(ink.left() + 2, ink.center().y()));
        // On white, black text stays black. On a clear brush it is drawn in grey 0xE9.
        EXPECT_EQ(stem, white ? qRgb(0, 0, 0) : qRgb(0xE9, 0xE9, 0xE9)) << white;
        // Only the drawing uses the mapped colour; the font's colour reads 0 again afterwards.
        EXPECT_EQ(d.Canvas().KTFont().Color(), 0) << "the mapped colour is put back";
    }
}

TEST(MarkupCanvasRender, ARunWiderThanTheBoxIsCutAfterTheFitPlusOneKeepingClustersWhole)
{
    TRenderDrawing d(600, 160, -20);
    // The box starts at x 10 and is 100 wide. The canvas is 600 wide, so the cut comes from the
    // bounds and not from the picture's edge.
    d.Render.SetBounds(10, 0, 100, 160);
    const QString text = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    // What fits into the box from its left edge, and from a start inside it.
    for (int32_t x : {10, 40, -20}) {
        // A start left of the box gains the part before it. x = -20 gives 100 + 30 = 130. The
        // starts 10 and 40 both count 100.
        const int32_t available = 100 + (x < 10 ? 10 - x : 0);
        int fit = 0;
        // fit counts the letters whose prefix is no wider than available.
        while (fit < text.size() && d.Render.TextWidth(text.left(fit + 1)) <= available)
            ++fit;
        // The kept length is one more than fit, so the first letter that crosses the edge is still
        // drawn.
        EXPECT_EQ(d.Render.ClippedLength(x, text), fit + 1) << x;
    }
    // An emoji (a surrogate pair) right at the cut stays whole.
    const QString lead = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    // n is the count of 'a' letters that fit in 100 pixels, starting from at least one.
    int n = 1;
    while (d.Render.TextWidth(lead.left(n + 1)) <= 100)
        ++n;
    // The emoji sits right after the n letters that fit, so a cut at fit plus one would fall
    // inside its two UTF-16 units.
    const QString withEmoji = lead.left(n) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("bbb");
    // n + 2 keeps both halves of the surrogate pair.
    EXPECT_EQ(d.Render.ClippedLength(10, withEmoji), n + 2);
    // And the drawn run ends with that cut.
    d.Render.TextOut(10, 100, text);
    const QRect ink = InkBox(d.Image(), MarkupTest::GreenInk);
    const int32_t keep = d.Render.ClippedLength(10, text);
    // The drawn ink ends no later than the width of the kept prefix. It also ends later than the
    // prefix one shorter, less two pixels of slack.
    EXPECT_LE(ink.right(), 10 + d.Render.TextWidth(text.left(keep)));
    EXPECT_GT(ink.right(), 10 + d.Render.TextWidth(text.left(keep - 1)) - 2);
}

TEST(MarkupCanvasRender, ScriptMetricsAreTheFontsOS2ValuesScaled)
{
    // ttx dumps only the font file's OS/2 table, as XML on standard output.
    const QString ttx = RunTool(QStringLiteral("ttx"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("OS/2"),
                                                    QStringLiteral("-o"), QStringLiteral("-"), FontFile});
    ASSERT_FALSE(ttx.isEmpty()) << "ttx (fonttools) is in scripts/deps.txt";
    // This pulls the number out of an element like <ySubscriptXSize value="N"/>. A missing field
    // records a failure and gives 0, because an empty capture reads as 0.
    auto value = [&ttx](const char* name) {
        QRegularExpression re(QStringLiteral("<%1 value=\"(-?\\d+)\"/>").arg(QLatin1String(name)));
        auto m = re.match(ttx);
        EXPECT_TRUE(m.hasMatch()) << name;
        return m.captured(1).toDouble();
    };
    for (int32_t height : {-40, -23}) {
        TRenderDrawing d(10, 10, height);
        OUTLINETEXTMETRICW otm;
        // The handle and the font are made current before the raw handle is given to the Win API
        // call.
        d.Canvas().RequiredState(csHandleValid | csFontValid);
        ASSERT_EQ(GetOutlineTextMetrics(d.Canvas().Handle(), 232, &otm), 232);
        // k scales font units to pixels with 2048 units per em. At height -40, k is 0.01953, so an
        // OS/2 value of 1331 would scale to nearbyint(25.996) = 26.
        const double k = -height / 2048.0;
        auto scaled = [k](double v) { return int32_t(std::nearbyint(v * k)); };
        EXPECT_EQ(otm.otmptSubscriptSize.X, scaled(value("ySubscriptXSize")));
        EXPECT_EQ(otm.otmptSubscriptSize.Y, scaled(value("ySubscriptYSize")));
        EXPECT_EQ(otm.otmptSubscriptOffset.Y, scaled(value("ySubscriptYOffset")));
        EXPECT_EQ(otm.otmptSuperscriptSize.Y, scaled(value("ySuperscriptYSize")));
        EXPECT_EQ(otm.otmptSuperscriptOffset.Y, scaled(value("ySuperscriptYOffset")));
        TQVTextMetric m;
        d.Render.GetQVTextMetrics(m);
        // The renderer's own metrics carry the same superscript offset. Its ascent and descent add
        // up to its height.
        EXPECT_EQ(m.otmptSuperscriptOffset, otm.otmptSuperscriptOffset.Y);
        EXPECT_EQ(m.tmAscent + m.tmDescent, m.tmHeight);
    }
    // A font without the table gets the usual proportions.
    const Ui::TScriptMetrics none = Ui::ReadScriptMetrics(QByteArray(), 1000);
    EXPECT_EQ(none.SubscriptYSize, 650);
    EXPECT_EQ(none.SubscriptYOffset, 140);
    EXPECT_EQ(none.SuperscriptYOffset, 480);
}

TEST(MarkupCanvasRender, SubAndSuperscriptTakeTheScriptSizeAndMoveTheBaseLine)
{
    TRenderDrawing d;
    TQVTextMetric m;
    d.Render.GetQVTextMetrics(m);
    d.Render.SetSuperScript(true);
    // Switching on superscript sets the font height to the superscript size from the metrics.
    EXPECT_EQ(d.Canvas().KTFont().Height(), m.otmptSuperscriptSize);
    d.Render.SetSubScript(true); // ends superscript first
    EXPECT_FALSE(d.Render.SuperScript());
    EXPECT_EQ(d.Canvas().KTFont().Height(), m.otmptSubscriptSize);
    d.Render.TextOut(20, 100, QStringLiteral("H"));
    const QRect sub = InkBox(d.Image(), MarkupTest::GreenInk);
    d.Render.SetSubScript(false);
    // Ending subscript puts the normal height of -40 back.
    EXPECT_EQ(d.Canvas().KTFont().Height(), -40);
    // The subscript's base line lies its offset below the normal one.
    EXPECT_NEAR(sub.bottom(), 100 + m.otmptSubscriptOffset, 1);
}

TEST(MarkupCanvasRender, RunWidthsAgreeWithHbShape)
{
    for (const QString& text : {QStringLiteral("AVAVA To"), QStringLiteral("Amazing grace, how sweet the sound")}) {
        const QString json =
            RunTool(QStringLiteral("hb-shape"), {QStringLiteral("--output-format=json"), QStringLiteral("--no-glyph-names"),
                                             FontFile, text});
        ASSERT_FALSE(json.isEmpty()) << "hb-shape (libharfbuzz-bin) is in scripts/deps.txt";
        double advance = 0;
        // The x advances of all shaped glyphs are summed in font units.
        for (const auto& g : QJsonDocument::fromJson(json.toUtf8()).array())
            advance += g.toObject().value(QStringLiteral("ax")).toDouble();
        for (int32_t height : {-40, -17}) {
            TRenderDrawing d(10, 10, height);
            // The expected width scales by the height over 2048 units. An advance of 20480 at
            // height -40 gives 400.
            const double expected = advance * -height / 2048.0;
            d.Canvas().RequiredState(csHandleValid | csFontValid);
            // The canvas's float extent must match within a tenth of a pixel.
            EXPECT_NEAR(d.Canvas().GetTextExtentPoint32F(text).cx, expected, 0.1) << text.toStdString();
            // TextWidth is whole pixels, so it may be off by half a pixel. The tiny extra allows
            // an exact half.
            EXPECT_NEAR(d.Render.TextWidth(text), expected, 0.5 + 1e-9) << text.toStdString();
        }
    }
}

TEST(MarkupCanvasRender, StateStorageRestoresOnlyItsPart)
{
    TRenderDrawing d;
    {
        // The recall takes its snapshot when built and puts the state back when it leaves the
        // block.
        TCanvasStateRecall recall(d.Render);
        d.Canvas().KTFont().SetHeight(-12);
        d.Canvas().Pen().SetColor(Red);
        d.Render.SetUpperCase(true);
        d.Render.SetShadow(true);
        d.Render.SetBounds(1, 2, 3, 4);
    }
    EXPECT_EQ(d.Canvas().KTFont().Height(), -40);
    EXPECT_NE(d.Canvas().Pen().Color(), Red);
    EXPECT_FALSE(d.Render.UpperCase());
    // Neither the shadow switch nor the bounds are in the snapshot, so the width set inside the
    // block stays 3.
    EXPECT_TRUE(d.Render.Shadow()); // switches are no part of the snapshot
    EXPECT_EQ(d.Render.Width(), 3);
}

TEST(MarkupCanvasRender, StacksTabsAndVariables)
{
    TRenderDrawing d(400, 160);
    TCanvasRender& r = d.Render;
    r.SetBounds(0, 0, 90, 100);
    // With a box 90 wide, the stops lie 10 apart: position 0 goes to 10.
    EXPECT_EQ(r.NextTabFromPos(0), 10);
    EXPECT_EQ(r.NextTabFromPos(10), 20); // a position on a stop goes to the next one
    r.SetBounds(0, 0, 5, 100);
    // In a box only 5 wide the step shrinks, and 3 goes to 4.
    EXPECT_EQ(r.NextTabFromPos(3), 4);
    r.SetVarStore(u'Y', 17);
    EXPECT_EQ(r.GetVarStore(u'Y'), 17);
    r.SetVarStore(u'\u00E9', 5); // above 127 counts as 127
    EXPECT_EQ(r.GetVarStore(127), 5);
    // Code 1 lands in the same slot as the space, so reading ' ' returns 4.
    r.SetVarStore(1, 4);
    EXPECT_EQ(r.GetVarStore(u' '), 4);
    d.Canvas().KTFont().SetColor(Red);
    // Popping an empty colour stack gives black. Popping an empty height stack or name stack
    // changes nothing.
    r.PopFontColor(); // empty: black
    EXPECT_EQ(d.Canvas().KTFont().Color(), 0);
    r.PopFontHeight(); // empty: unchanged
    r.PopFontName();
    EXPECT_EQ(d.Canvas().KTFont().Height(), -40);
    EXPECT_EQ(d.Canvas().KTFont().Name(), Family());
    // Two pushes, then more changes. Clearing the stack brings back the font of the first push,
    // with the pinned family and height -40, not the DejaVu Sans of the second push.
    r.PushFont();
    d.Canvas().KTFont().SetName(QStringLiteral("DejaVu Sans"));
    r.PushFont();
    d.Canvas().KTFont().SetHeight(-9);
    r.ClearFontStack();
    EXPECT_EQ(d.Canvas().KTFont().Name(), Family());
    EXPECT_EQ(d.Canvas().KTFont().Height(), -40);
}

TEST(MarkupCanvasRender, SingleColourPassesBlocksAndSkippedRuns)
{
    const QRect plain = TextBox(-40, QStringLiteral("HIH"));
    {
        // The single-colour pass: the run once, in that colour, without its effects.
        TRenderDrawing d;
        d.Render.SetShadow(true);
        d.Render.SetOutLine(true);
        d.Render.SetOutLineWidth(2);
        // The single-colour pass draws the run once, in red, with the shadow and outline left out.
        // So the red ink equals the plain box and no green shows.
        d.Render.SetTextOutShadowOnly(0x0000FF);
        d.Render.TextOut(20, 100, QStringLiteral("HIH"));
        const QImage image = d.Image();
        EXPECT_EQ(InkBox(image, MarkupTest::RedInk), plain);
        EXPECT_TRUE(InkBox(image, MarkupTest::GreenInk).isEmpty());
    }
    {
        // A coloured block in place of the text: from the ascent to the descent, as wide as the run.
        TRenderDrawing d;
        d.Render.SetFlags(CanvasRenderFlag(crf_ColoredBackgroundInsteadOfText));
        TQVTextMetric m;
        d.Render.GetQVTextMetrics(m);
        const int32_t w = d.Render.TextWidth(QStringLiteral("HIH"));
        d.Render.TextOut(20, 100, QStringLiteral("HIH"));
        // The block spans from 100 - ascent down to 100 + descent and is as wide as the run.
        EXPECT_EQ(InkBox(d.Image(), MarkupTest::GreenInk), QRect(20, 100 - m.tmAscent, w, m.tmAscent + m.tmDescent));
    }
    {
        // A run whose colour is "not set" draws nothing; a picture shows only in a plain pass.
        TRenderDrawing d;
        d.Canvas().KTFont().SetColor(ColorNotSet);
        // A run whose colour is ColorNotSet leaves no ink.
        d.Render.TextOut(20, 100, QStringLiteral("HIH"));
        TBitmap picture(8, 8);
        picture.Canvas().BeginScene();
        picture.Canvas().Clear(0xFFFF0000);
        picture.Canvas().EndScene();
        d.Render.SetShadow(true);
        // While the shadow is on, the picture is skipped. With it off, the picture covers exactly
        // its 8 by 8 pixels at the origin.
        d.Render.DrawImage(0, 0, &picture);
        EXPECT_TRUE(InkBox(d.Image(), MarkupTest::AnyInk).isEmpty());
        d.Render.SetShadow(false);
        d.Render.DrawImage(0, 0, &picture);
        EXPECT_EQ(InkBox(d.Image(), MarkupTest::AnyInk), QRect(0, 0, 8, 8));
    }
    {
        // In an all-white pass the frame is white too.
        TRenderDrawing d;
        d.Render.SetFrame(true);
        d.Render.SetFrameWidth(1);
        d.Render.SetFlags(CanvasRenderFlag(crf_AllWhite));
        d.Canvas().KTFont().SetColor(0x0000FF);
        d.Render.TextOut(20, 100, QStringLiteral("HIH"));
        const QImage image = d.Image();
        // No pixel has green below 200. So neither the red text nor the frame keeps its colour in
        // this pass, yet ink is still drawn.
        EXPECT_TRUE(InkBox(image, [](QRgb p) { return qAlpha(p) > 0 && qGreen(p) < 200; }).isEmpty());
        EXPECT_FALSE(InkBox(image, MarkupTest::AnyInk).isEmpty());
    }
    KTGraphics::TRecallStack stack;
    TObject other;
    // Pushing a plain TObject hands back the same pointer and stores nothing, so the count stays
    // 0.
    EXPECT_EQ(stack.Push(&other), &other);
    EXPECT_EQ(stack.Count(), 0u);
}
