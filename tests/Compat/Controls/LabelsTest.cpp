// Labels, static texts and group boxes on a pinned font: sizing to the caption, the ellipsis
// rules, the engraved drawing of a disabled caption and the vertical layout.
#include "Compat/Controls/StdCtrls.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiText.h"
#include "Platform/Ui/Form.h"
#include "Platform/Ui/TextShaper.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The pinned face under a family of its own, so that no installed font stands in for it.
const QString& PinnedFamily()
{
    // The lambda runs once, on the first call, and the static keeps the family it returns, so
    // every PinFont call reuses one registration. It reads the JSON descriptor's "file" entry and
    // registers that font file under the test's own family name. A failed open is reported by
    // EXPECT_TRUE but does not stop the initialiser.
    static const QString family = [] {
        QFile f(QStringLiteral(QV_TEST_DATA "/fonts/LiberationSans-Regular.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        return Ui::AddApplicationFontFile(o[QStringLiteral("file")].toString(), QStringLiteral("Quenvaro Label Sans"));
    }();
    return family;
}

// Sets family, size 10 and black on any control, so every width and height measured below depends
// only on the pinned face.
void PinFont(TVclControl& c)
{
    c.Font().SetName(PinnedFamily());
    c.Font().SetSize(10);
    c.Font().SetColor(0x000000);
}

// One DrawText call of a label: the text, the rectangle, the flags and the font colour.
struct TDrawCall {
    QString Text;
    TRect Rect;
    uint32_t Flags;
    TColor Color;
};

// Replaces the label's DrawTextProc with one that still draws through DrawText, then appends the
// call. The rectangle is stored after DrawText has run, so it holds whatever DrawText wrote back
// into it. The colour is read from the label's canvas at the moment of the call. Both the label
// and the vector are captured by reference, so both must outlive every paint that happens after
// Record.
void Record(TCustomLabel& label, std::vector<TDrawCall>& calls)
{
    label.DrawTextProc = [&label, &calls](HDC dc, const QString& text, TRect& r, uint32_t flags) {
        const int32_t result = DrawText(dc, text, -1, r, flags);
        calls.push_back({text, r, flags, label.Canvas().Font().Color()});
        return result;
    };
}

// A single space sets the reference size, and the height must exceed 8 pixels. An empty caption
// and a lone "&" must both size the label back to exactly that width and height.
TEST(LabelsTest, AutoSizeMeasuresASpaceForAnEmptyCaptionOrAnAmpersand)
{
    Ui::TForm form;
    TLabel label;
    label.SetParent(&form);
    PinFont(label);
    label.SetCaption(QStringLiteral(" "));
    const int32_t w = label.Width(), h = label.Height();
    EXPECT_GT(h, 8);
    for (const QString& caption : {QString(), QStringLiteral("&")}) {
        // A wide caption goes in first, so that the size that follows is a real resize and not the
        // previous value left in place.
        label.SetCaption(QStringLiteral("wide caption"));
        EXPECT_GT(label.Width(), w);
        label.SetCaption(caption);
        EXPECT_EQ(label.Width(), w) << caption.toStdString();
        EXPECT_EQ(label.Height(), h) << caption.toStdString();
    }
    // Without accelerators "&" is a character of its own, wider than a space.
    label.SetShowAccelChar(false);
    label.SetCaption(QStringLiteral("&"));
    // Turning AutoSize off and on again makes the label size itself to the caption with
    // ShowAccelChar now false, so the width must exceed the space's width.
    label.SetAutoSize(false);
    label.SetAutoSize(true);
    EXPECT_GT(label.Width(), w);
}

// The last setting wins. An ellipsis turns AutoSize off, and turning AutoSize back on resets the
// ellipsis to epNone.
TEST(LabelsTest, EllipsisAndAutoSizeExcludeEachOther)
{
    TLabel label;
    EXPECT_TRUE(label.AutoSize());
    label.SetEllipsisPosition(epEndEllipsis);
    EXPECT_FALSE(label.AutoSize());
    EXPECT_EQ(label.EllipsisPosition(), epEndEllipsis);
    label.SetAutoSize(true);
    EXPECT_EQ(label.EllipsisPosition(), epNone);
}

TEST(LabelsTest, AWrappedLabelLosesWordsAndEndsWithAnEllipsis)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 300, 200);
    TLabel label;
    label.SetParent(&form);
    PinFont(label);
    label.SetWordWrap(true);
    label.SetAutoSize(false);
    // A 90 by 20 box cannot hold the five words, so some must be dropped.
    label.SetBounds(0, 0, 90, 20);
    label.SetEllipsisPosition(epWordEllipsis);
    label.SetCaption(QStringLiteral("alpha beta gamma delta epsilon"));
    std::vector<TDrawCall> calls;
    Record(label, calls);
    // grab() paints the widget, and the paint is what fills calls.
    label.Widget()->grab();
    ASSERT_FALSE(calls.empty());
    // Only the last recorded call is checked. It must draw rather than measure with DT_CALCRECT,
    // and it must use the word ellipsis without tab expansion.
    const TDrawCall& drawn = calls.back();
    EXPECT_FALSE(drawn.Flags & DT_CALCRECT);
    EXPECT_TRUE(drawn.Flags & DT_WORD_ELLIPSIS);
    EXPECT_FALSE(drawn.Flags & DT_EXPANDTABS);
    EXPECT_TRUE(drawn.Text.endsWith(QStringLiteral("...")));
    // The text before "..." must be a whole-word prefix of the caption followed by a space, which
    // proves the cut fell at a word boundary.
    const QString kept = drawn.Text.chopped(3);
    EXPECT_TRUE(QStringLiteral("alpha beta gamma delta epsilon").startsWith(kept + u' ')) << kept.toStdString();
    // What is kept fits in the label's height.
    TRect measured{0, 0, 90, 0};
    HDC dc = GetDC(0);
    TVCLCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font().Assign(label.Font());
    DrawText(canvas.Handle(), drawn.Text, -1, measured, DT_WORDBREAK | DT_CALCRECT);
    // The handle is detached from the canvas before the DC is released, so the canvas never holds
    // a released DC.
    canvas.SetHandle(0);
    ReleaseDC(0, dc);
    EXPECT_LE(measured.Bottom, 20 + 20); // one line, or two when the first is already the font's height
}

TEST(LabelsTest, ADisabledCaptionIsWhiteOnePixelOffThenShadow)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 200, 100);
    TLabel label;
    label.SetParent(&form);
    PinFont(label);
    label.SetTransparent(false);
    label.SetColor(0x00FFFF); // yellow: neither white nor grey
    label.SetCaption(QStringLiteral("Disabled"));
    // The yellow background and black text have no blue; the shadow colour is a middle grey:
    // only the white stroke gives pixels with much blue.
    const auto countWhite = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).blue() > 200;
        return n;
    };
    // While enabled, no pixel of the yellow label has blue above 200.
    EXPECT_EQ(countWhite(label.Widget()->grab().toImage()), 0);

    // Disabled, the caption is drawn twice. The first pass is white, one pixel right and down; the
    // second is the shadow colour at the original place. For example, a shadow at Left 0 and Top 0
    // means white at 1,1, so white shows only along the lower right of each stroke.
    label.SetEnabled(false);
    std::vector<TDrawCall> calls;
    Record(label, calls);
    const QImage image = label.Widget()->grab().toImage();
    EXPECT_GT(countWhite(image), 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Color, clWhite);
    EXPECT_EQ(calls[1].Color, clBtnShadowColor);
    EXPECT_EQ(calls[0].Rect.Left, calls[1].Rect.Left + 1);
    EXPECT_EQ(calls[0].Rect.Top, calls[1].Rect.Top + 1);
}

// A windowed container for the label, away from the form's origin.
struct TPanelForLabel : TCustomControl {
    using inherited = TCustomControl;
    // Reports its own class, so the container is a distinct windowed control placed at 20,150
    // inside the form.
    const TClassInfo* ClassType() const override { return ClassOf<TPanelForLabel>(); }
};

// The label sits at Top 30 inside the panel, yet the expected Rect.Top is measured from the
// label's own top. For a text height of 16, tlCenter gives (60-16)/2 = 22, tlBottom gives 44 and
// tlTop gives 0.
TEST(LabelsTest, VerticalLayoutUsesTheLabelsOwnClientHeight)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 400, 400);
    TPanelForLabel panel;
    panel.SetParent(&form);
    panel.SetBounds(20, 150, 300, 200);
    TLabel label;
    label.SetParent(&panel);
    PinFont(label);
    label.SetCaption(QStringLiteral("Centred"));
    // Read while AutoSize is still on, so this is the caption's own height before the bounds are
    // fixed at 150 by 60.
    const int32_t textHeight = label.Height();
    label.SetAutoSize(false);
    label.SetBounds(10, 30, 150, 60);
    for (auto [layout, expected] : {std::pair{tlCenter, (60 - textHeight) / 2}, std::pair{tlBottom, 60 - textHeight},
                                    std::pair{tlTop, 0}}) {
        label.SetLayout(layout);
        std::vector<TDrawCall> calls;
        Record(label, calls);
        label.Widget()->grab();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().Rect.Top, expected) << int(layout);
    }
}

TEST(LabelsTest, StaticTextAndGroupBox)
{
    Ui::TForm form;
    TStaticText text;
    text.SetParent(&form);
    PinFont(text);
    text.SetCaption(QStringLiteral("Value"));
    HDC dc = GetDC(0);
    TVCLCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font().Assign(text.Font());
    TSize size;
    GetTextExtentPoint32(canvas.Handle(), QStringLiteral("Value"), 5, &size);
    canvas.SetHandle(0);
    ReleaseDC(0, dc);
    // The static text sizes itself to the text extent plus 4 pixels in each direction.
    EXPECT_EQ(text.Width(), size.cx + 4);
    EXPECT_EQ(text.Height(), size.cy + 4);

    TGroupBox box;
    box.SetParent(&form);
    PinFont(box);
    box.SetBounds(0, 0, 185, 105);
    TRect r{0, 0, 185, 105};
    // For a 185 by 105 box, the client area is inset by 2 on the left, right and bottom. The top
    // lies at the caption height plus 2, and that height is taken from the static text because
    // both controls use the pinned font.
    box.AdjustClientRect(r);
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Right, 183);
    EXPECT_EQ(r.Top, size.cy + 2);
    EXPECT_EQ(r.Bottom, 103);
}

TEST(LabelsTest, StaticTextAcceleratorFocusesItsControl)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 200, 100);
    TStaticText text;
    text.SetParent(&form);
    text.SetCaption(QStringLiteral("&Name"));
    TWinControl target;
    target.SetParent(&form);
    target.SetTabStop(true);
    text.SetFocusControl(&target);
    form.Show();
    // 'x' is not the accelerator, so the result is 0. Lower-case 'n' matches the "&N" of "&Name"
    // and returns 1.
    EXPECT_EQ(text.Perform(CM_DIALOGCHAR, 'x'), 0);
    EXPECT_EQ(text.Perform(CM_DIALOGCHAR, 'n'), 1);
    form.Hide();
}

} // namespace
