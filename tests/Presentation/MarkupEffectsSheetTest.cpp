// Draws a sheet of the markup back end's effects and the error page into the build folder
// ("markup-effects.png" beside the test program) for a person to look at; it checks only that
// every row left ink.
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Metafile.h"
#include "MarkupTestSupport.h"
#include "Presentation/CanvasHelperKT.h"
#include "Presentation/MarkupCanvasRender.h"
#include "Presentation/MarkupChordText.h"
#include "Presentation/MarkupFormatting.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using namespace MarkupTest;

// The sheet has ten rows of 64 pixels, each with a grey caption at x 10 and one effect from x 200.
// Below them sits the error page.
TEST(MarkupEffectsSheet, WritesTheSheet)
{
    // PageTop is 64 * 10 + 10 = 650, so the picture is 1050 high.
    constexpr int W = 1000, RowH = 64, Rows = 10, PageTop = RowH * Rows + 10;
    TDrawing d(W, PageTop + 400, -36);
    TCanvasQuartzEx& c = d.Canvas();
    // The backdrop colour is the same one the final check treats as empty.
    c.Clear(0xFF4A5A78); // a slate-blue backdrop, as a picture behind the text
    TCanvasRenderGDI r(c);
    r.SetBounds(0, 0, W, PageTop);
    TFont& font = c.KTFont();
    // The caption is drawn at 14 pixels in light grey, at row * 64 + 40. The saved copy is put
    // back afterwards, so the row's own drawing starts from the font reset left.
    auto label = [&](int row, const QString& text) {
        TFont saved;
        saved.Assign(font);
        font.SetHeight(-14);
        font.SetColor(0xDDDDDD);
        c.TextOut(10.0f, float(row * RowH + 40), text);
        font.Assign(saved);
    };
    // Every switch any row touches goes back off, with white 36-pixel text and a clear brush. This
    // way each row shows only its own effect.
    auto reset = [&] {
        r.SetShadow(false);
        r.SetOutLine(false);
        r.SetOutLineWidth(0);
        r.SetFrame(false);
        r.SetShading(false);
        r.SetRTL(false);
        r.SetDarkMode(false);
        r.SetFlags(0);
        font.SetColor(clWhite);
        font.SetHeight(-36);
        c.Brush().SetStyle(bsClear);
    };
    // The base line lies 46 pixels below the row's top. Row 3 draws at y 238.
    auto y = [](int row) { return row * RowH + 46; };
    int row = 0;

    reset();
    label(row, "shadow");
    r.SetShadow(true);
    r.SetShadowColor(0);
    r.TextOut(200, y(row), "Amazing grace, how sweet");
    ++row;

    reset();
    label(row, "outline width 1");
    r.SetOutLine(true);
    r.SetOutLineColor(0);
    r.SetOutLineWidth(1);
    font.SetColor(0x00FFFF);
    r.TextOut(200, y(row), "Amazing grace, how sweet");
    ++row;

    reset();
    label(row, "outline width 2");
    r.SetOutLine(true);
    r.SetOutLineColor(0);
    r.SetOutLineWidth(2);
    font.SetColor(0x00FFFF);
    r.TextOut(200, y(row), "Amazing grace, how sweet");
    ++row;

    reset();
    label(row, "path outline 0 / 3");
    r.SetOutLine(true);
    r.SetOutLineColor(0x0000C0);
    r.SetOutLineWidth(0);
    r.TextOut(200, y(row), "Hallelujah");
    // The caption names this run "3".
    r.SetOutLineWidth(-3);
    r.TextOut(560, y(row), "Hallelujah");
    ++row;

    reset();
    label(row, "frame (bgcolor)");
    r.SetFrame(true);
    r.SetFrameWidth(2);
    r.SetFramePadding(4);
    c.Brush().SetColor(0x403020);
    c.Brush().SetStyle(bsSolid);
    r.TextOut(200, y(row), "Framed words");
    ++row;

    reset();
    label(row, "shading, then text");
    r.SetShading(true);
    r.SetShadingColor(0xA0000000);
    // The shading goes down in one pass and the same text over it in the next, as the two-pass
    // drawing needs.
    r.SetFlags(CanvasRenderFlag(crf_ShadingOnly));
    r.TextOut(200, y(row), "Text over a shading box");
    r.SetFlags(0);
    r.TextOut(200, y(row), "Text over a shading box");
    ++row;

    reset();
    label(row, "right-to-left");
    // The box runs from x 200 to 990 for this row only. The full bounds come back before the next
    // row.
    r.SetBounds(200, 0, W - 210, PageTop);
    r.SetRTL(true);
    r.TextOut(200, y(row), "ends at the right edge");
    r.SetBounds(0, 0, W, PageTop);
    ++row;

    reset();
    label(row, "sub- and superscript");
    {
        // Each piece moves x on by its own width. Sub- and superscript are switched on only around
        // the two "2" pieces.
        int32_t x = 200;
        r.TextOut(x, y(row), "H");
        x += r.TextWidth("H");
        r.SetSubScript(true);
        r.TextOut(x, y(row), "2");
        x += r.TextWidth("2");
        r.SetSubScript(false);
        r.TextOut(x, y(row), "O   E = mc");
        x += r.TextWidth("O   E = mc");
        r.SetSuperScript(true);
        r.TextOut(x, y(row), "2");
        r.SetSuperScript(false);
    }
    ++row;

    reset();
    label(row, "chords");
    {
        r.SetChordColorBass(0xFFFF80); // light cyan from the "/" on
        font.SetColor(0x40C0FF);
        int32_t x = 200;
        // ReadMarkupChord turns "CM7" into its display text. The "$$" entry is drawn as written.
        for (const QString& chord : {QStringLiteral("B<"), QStringLiteral("E<m7"), QStringLiteral("C="),
                                     ReadMarkupChord("CM7").Text, QStringLiteral("D/F#"), QStringLiteral("Gsus4"),
                                     QStringLiteral("$$C=CM7")}) {
            DrawChordText(r, x, y(row), chord);
            x += ChordTextWidth(r, chord) + 20;
        }
        // The bass colour is turned off again before the next row.
        r.SetChordColorBass(ChordColorBassNone);
    }
    ++row;

    reset();
    label(row, "dark mode (black text)");
    font.SetColor(0);
    r.SetDarkMode(true);
    r.TextOut(200, y(row), "clear brush: light grey");
    c.Brush().SetColor(clWhite);
    c.Brush().SetStyle(bsSolid);
    r.TextOut(620, y(row), "white brush");
    ++row;
    reset();

    // The error page, half size, on black as the picture items show it.
    c.FillRect2(TRectF{0, float(PageTop), 512, float(PageTop + 384)}, 0xFF000000);
    // The scene is closed while the metafile is stretched through the helper, and opened again
    // before the picture is read.
    c.EndScene();
    std::unique_ptr<TMetafile> page = CreateErrorMetafile("The picture backgrounds/Sunrise.jpg could not be loaded: "
                                                          "the file does not exist");
    TCanvasCHelper(c).StretchDraw(TRect{0, PageTop, 512, PageTop + 384}, page.get());
    c.BeginScene();

    const QImage sheet = d.Image();
    // The sheet is written beside the test program.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("markup-effects.png"));
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();
    // Each row's band from x 180 to the right must hold at least one pixel that is not the
    // backdrop. The effects start at x 200.
    for (int i = 0; i < Rows; ++i) {
        const QImage band = sheet.copy(180, i * RowH, W - 180, RowH);
        EXPECT_FALSE(InkBox(band, [](QRgb p) { return p != qRgb(0x4A, 0x5A, 0x78); }).isEmpty()) << i;
    }
}
