// Button glyphs, speed buttons and bitmap buttons: the state images each state draws, the
// embossed and recoloured disabled images by pixels, the shared image lists, the layout of glyph
// and caption on a pinned font, groups of speed buttons, the kinds of bitmap buttons with their
// resources, action images, and form files.
#include "Compat/Controls/BitBtns.h"
#include "Compat/Controls/SpeedButtons.h"

#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/PaletteBitmaps.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/Graphics/Themes.h"
#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/GdiText.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/Resources.h"
#include "Platform/Ui/TextShaper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString& PinnedFamily()
{
    static const QString family = [] {
        QFile f(QStringLiteral(QV_TEST_DATA "/fonts/LiberationSans-Regular.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        return Ui::AddApplicationFontFile(o[QStringLiteral("file")].toString(), QStringLiteral("Quenvaro Glyph Sans"));
    }();
    return family;
}

// A glyph bitmap of cells of the given colours, each cell height × height with an olive
// bottom-left pixel (the automatic transparent colour).
std::unique_ptr<TBitmap> CellGlyph(const std::vector<TColor>& colours, int height = 16)
{
    auto b = std::make_unique<TBitmap>(int(colours.size()) * height, height);
    for (size_t i = 0; i < colours.size(); ++i)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < height; ++x)
                b->SetPixel(int(i) * height + x, y, colours[i]);
    for (size_t i = 0; i < colours.size(); ++i)
        b->SetPixel(int(i) * height, height - 1, clOlive);
    b->ScanLineDone();
    return b;
}

// The state image of a glyph drawn transparently on magenta.
std::unique_ptr<TBitmap> StateImage(TButtonGlyph& g, TButtonState state)
{
    const int32_t index = g.CreateButtonGlyph(state);
    EXPECT_GE(index, 0);
    auto b = std::make_unique<TBitmap>(g.GlyphList()->Width(), g.GlyphList()->Height());
    b->Clear(clFuchsia);
    TCanvasQuartzEx& c = b->Canvas();
    c.BeginScene();
    ImageList_DrawEx(g.GlyphList()->Handle(), index, c.Handle(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    c.EndScene();
    return b;
}

TColor At(TBitmap& b, int x, int y)
{
    const TColor c = b.Pixel(x, y) & 0xFFFFFF;
    b.ScanLineDone();
    return c;
}

class GlyphButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeForms();
        RegisterGlyphButtonClasses();
        Form.reset(TForm::CreateNew());
        Form->SetBounds(0, 0, 400, 200);
        Form->Show();
        QApplication::processEvents();
    }
    void TearDown() override { Form.reset(); }

    TSpeedButton* Speed(int x, int group = 0)
    {
        auto* b = new TSpeedButton(Form.get());
        b->SetParent(Form.get());
        b->SetBounds(x, 10, 60, 24);
        b->SetGroupIndex(group);
        return b;
    }

    std::unique_ptr<TForm> Form;
};

TEST_F(GlyphButtons, NumGlyphsFollowsTheGlyphSize)
{
    const struct {
        int Width, Height, NumGlyphs;
    } cases[] = {{36, 18, 2}, {90, 18, 1}, {54, 18, 3}, {72, 18, 4}, {18, 18, 1}, {40, 18, 1}};
    for (const auto& c : cases) {
        TButtonGlyph g;
        TBitmap b(c.Width, c.Height);
        g.SetGlyph(&b);
        EXPECT_EQ(g.NumGlyphs(), c.NumGlyphs) << c.Width << " × " << c.Height;
    }
    // A glyph under 2 pixels has no state images.
    TButtonGlyph tiny;
    TBitmap one(1, 1);
    tiny.SetGlyph(&one);
    EXPECT_EQ(tiny.CreateButtonGlyph(bsUp), -1);
}

TEST_F(GlyphButtons, TheColumnEachStateDraws)
{
    const std::vector<TColor> colours = {clRed, clLime, clBlue, clYellow};
    // The colour of a state's image at (8, 8); "disabled" for the embossed image.
    const struct {
        int NumGlyphs;
        TColor Up, Down, Exclusive;
    } cases[] = {
        {1, clRed, clRed, clRed},
        {2, clRed, clRed, clRed}, // down as up below 3 glyphs; exclusive beyond the cells: column 0
        {3, clRed, clBlue, clRed},
        {4, clRed, clBlue, clYellow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.NumGlyphs);
        TButtonGlyph g;
        auto b = CellGlyph(std::vector<TColor>(colours.begin(), colours.begin() + c.NumGlyphs));
        g.SetGlyph(b.get());
        ASSERT_EQ(g.NumGlyphs(), c.NumGlyphs);
        EXPECT_EQ(At(*StateImage(g, bsUp), 8, 8), c.Up);
        EXPECT_EQ(At(*StateImage(g, bsDown), 8, 8), c.Down);
        EXPECT_EQ(At(*StateImage(g, bsExclusive), 8, 8), c.Exclusive);
        // The olive bottom-left pixel is transparent.
        EXPECT_EQ(At(*StateImage(g, bsUp), 0, 15), TColor(clFuchsia));
        if (c.NumGlyphs >= 2) // the given disabled cell: no recolouring of lime
            EXPECT_EQ(At(*StateImage(g, bsDisabled), 8, 8), clLime);
    }
}

TEST_F(GlyphButtons, ASingleDisabledGlyphIsEmbossed)
{
    // Olive with a black 4 × 4 square at (4, 4) and a red pixel (light ink is no ink).
    TBitmap b(16, 16);
    b.Clear(clOlive);
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            b.SetPixel(x, y, clBlack);
    b.SetPixel(12, 2, clRed);
    b.ScanLineDone();
    TButtonGlyph g;
    g.SetGlyph(&b);
    auto d = StateImage(g, bsDisabled);
    const TColor shadow = ColorToRGB(clBtnShadow) & 0xFFFFFF;
    const struct {
        int X, Y;
        TColor Colour;
    } pixels[] = {
        {4, 4, shadow}, {7, 7, shadow}, {5, 6, shadow}, // the ink in the shadow colour
        {8, 8, clWhite}, {8, 5, clWhite}, {5, 8, clWhite}, // white one pixel down and right
        {8, 4, clFuchsia}, {4, 8, clFuchsia}, {3, 3, clFuchsia}, // the face is transparent
        {12, 2, clFuchsia}, {13, 3, clFuchsia}, {0, 0, clFuchsia}, {15, 15, clFuchsia},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(At(*d, p.X, p.Y), p.Colour) << p.X << ", " << p.Y;
}

TEST_F(GlyphButtons, TheGivenDisabledCellIsRecoloured)
{
    // Cell 1: white stays white, grey becomes the shadow colour, olive the (transparent) face,
    // any other colour stays.
    TBitmap b(32, 16);
    b.Clear(clOlive);
    for (int x = 16; x < 32; ++x) {
        b.SetPixel(x, 2, clWhite);
        b.SetPixel(x, 4, clGray);
        b.SetPixel(x, 6, clBlack);
        b.SetPixel(x, 8, clNavy);
    }
    b.ScanLineDone();
    TButtonGlyph g;
    g.SetGlyph(&b);
    ASSERT_EQ(g.NumGlyphs(), 2);
    auto d = StateImage(g, bsDisabled);
    EXPECT_EQ(At(*d, 5, 2), clWhite);
    EXPECT_EQ(At(*d, 5, 4), ColorToRGB(clBtnShadow) & 0xFFFFFF);
    EXPECT_EQ(At(*d, 5, 6), clBlack);
    EXPECT_EQ(At(*d, 5, 8), clNavy);
    EXPECT_EQ(At(*d, 5, 12), TColor(clFuchsia));
}

TEST_F(GlyphButtons, GlyphsOfOneSizeShareAListAndTheCacheGoesWithThem)
{
    auto red = CellGlyph({clRed});
    auto blue = CellGlyph({clBlue});
    auto wide = CellGlyph({clLime}, 20);
    {
        TButtonGlyph a, b, c;
        a.SetGlyph(red.get());
        b.SetGlyph(blue.get());
        c.SetGlyph(wide.get());
        a.CreateButtonGlyph(bsUp);
        b.CreateButtonGlyph(bsUp);
        b.CreateButtonGlyph(bsDisabled);
        c.CreateButtonGlyph(bsUp);
        ASSERT_NE(GlyphCache(), nullptr);
        EXPECT_EQ(a.GlyphList(), b.GlyphList());
        EXPECT_NE(a.GlyphList(), c.GlyphList());
        EXPECT_EQ(a.GlyphList()->Count(), 3);
        EXPECT_EQ(GlyphCache()->ListCount(), 2);
        // A new picture gives its slots back; the next image reuses a freed slot.
        const int32_t freed = b.ImageIndex(bsUp);
        b.SetGlyph(red.get());
        EXPECT_EQ(a.GlyphList()->Count(), 1);
        b.CreateButtonGlyph(bsUp);
        EXPECT_LE(b.ImageIndex(bsUp), std::max(freed, 1));
    }
    EXPECT_EQ(GlyphCache(), nullptr);
    // Speed buttons the same: two with glyphs of one size share, freeing both frees the cache.
    auto* s1 = Speed(10);
    auto* s2 = Speed(80);
    s1->SetGlyph(red.get());
    s2->SetGlyph(blue.get());
    QApplication::processEvents();
    Form->Repaint();
    s1->ButtonGlyph().CreateButtonGlyph(bsUp);
    s2->ButtonGlyph().CreateButtonGlyph(bsUp);
    EXPECT_EQ(s1->ButtonGlyph().GlyphList(), s2->ButtonGlyph().GlyphList());
    delete s1;
    EXPECT_NE(GlyphCache(), nullptr);
    delete s2;
    EXPECT_EQ(GlyphCache(), nullptr);
}

TEST_F(GlyphButtons, CalcButtonLayoutOnThePinnedFont)
{
    TBitmap surface(200, 100);
    TVCLCanvas canvas;
    canvas.SetHandle(surface.Canvas().Handle());
    canvas.Font().SetName(PinnedFamily());
    canvas.Font().SetSize(10);
    TButtonGlyph g;
    TBitmap glyph(16, 16);
    g.SetGlyph(&glyph);
    const QString caption = QStringLiteral("Print");
    TRect measured{0, 0, 200, 0};
    canvas.RequiredState(csHandleValid | csFontValid);
    DrawText(canvas.Handle(), caption, -1, measured, DT_CALCRECT);
    const int w = measured.Width(), h = measured.Height();
    ASSERT_GT(w, 10);
    // The client is 40 pixels wider than the caption: with a 16-pixel glyph this is the
    // 75-pixel button of a 35-pixel caption, whatever the caption measures.
    const int width = 40 + w;
    const struct {
        const char* Case;
        TButtonLayout Layout;
        int Margin, Spacing;
        uint32_t BiDi;
        TPoint Glyph;
        int TextLeft, TextTop;
    } cases[] = {
        {"centred, spread evenly", blGlyphLeft, -1, -1, 0, {8, 7}, 32, (30 - h + 1) / 2},
        {"centred, spacing 4", blGlyphLeft, -1, 4, 0, {10, 7}, 30, (30 - h + 1) / 2},
        {"margin 3, spacing spread", blGlyphLeft, 3, -1, 0, {3, 7}, 3 + 16 + (width - 3 - 16 - w) / 2, (30 - h + 1) / 2},
        {"glyph right", blGlyphRight, -1, -1, 0, {width - 8 - 16, 7}, width - 8 - 16 - 8 - w, (30 - h + 1) / 2},
        {"right to left swaps the sides", blGlyphLeft, -1, -1, DT_RIGHT, {width - 8 - 16, 7}, width - 32 - w,
         (30 - h + 1) / 2},
        {"glyph top", blGlyphTop, 2, 0, 0, {(width - 16 + 1) / 2, 2}, (width - w + 1) / 2, 18},
        {"glyph bottom", blGlyphBottom, 2, 0, 0, {(width - 16 + 1) / 2, 30 - 2 - 16}, (width - w + 1) / 2, 12 - h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TPoint glyphPos;
        TRect text;
        // The rectangle starts at (5, 6) and an offset of (1, 1) moves everything.
        g.CalcButtonLayout(canvas, TRect{5, 6, 5 + width, 36}, TPoint{1, 1}, caption, c.Layout, c.Margin, c.Spacing,
                           glyphPos, text, c.BiDi);
        EXPECT_EQ(glyphPos, (TPoint{c.Glyph.X + 6, c.Glyph.Y + 7}));
        EXPECT_EQ(text.Left, c.TextLeft + 6);
        EXPECT_EQ(text.Top, c.TextTop + 7);
        EXPECT_EQ(text.Width(), w);
    }
    canvas.SetHandle(0);
}

TEST_F(GlyphButtons, CaptionsAreCutWithAnEllipsis)
{
    auto* b = Speed(10);
    TBitmap surface(100, 40);
    TVCLCanvas canvas;
    canvas.SetHandle(surface.Canvas().Handle());
    canvas.Font().SetName(PinnedFamily());
    canvas.Font().SetSize(10);
    b->SetWidth(60);
    b->SetCaption(QStringLiteral("A caption far too long for the button"));
    const QString cut = b->FittedCaption(canvas);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_LE(canvas.TextWidth(cut), 58);
    EXPECT_GT(canvas.TextWidth(cut + QStringLiteral("W")), 58 - canvas.TextWidth(QStringLiteral("W")));
    b->SetCaption(QStringLiteral("Fits"));
    EXPECT_EQ(b->FittedCaption(canvas), QStringLiteral("Fits"));
    // Never below three characters with the "...".
    b->SetWidth(4);
    b->SetCaption(QStringLiteral("WWWWW"));
    EXPECT_EQ(b->FittedCaption(canvas), QStringLiteral("..."));
    b->SetCaption(QStringLiteral("WW"));
    EXPECT_EQ(b->FittedCaption(canvas), QStringLiteral("..."));
    canvas.SetHandle(0);
}

TEST_F(GlyphButtons, GroupsAndAllowAllUp)
{
    auto* a = Speed(10, 1);
    auto* b = Speed(80, 1);
    auto* other = Speed(150, 2);
    auto* ungrouped = Speed(220, 0);
    ungrouped->SetDown(true);
    EXPECT_FALSE(ungrouped->Down());
    a->SetDown(true);
    other->SetDown(true);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(a->State(), bsExclusive);
    b->SetDown(true);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), bsUp);
    EXPECT_TRUE(other->Down()); // another group
    // AllowAllUp False: a click on the down button leaves it down.
    b->MouseDown(mbLeft, Ui::ssLeft, 5, 5);
    b->MouseUp(mbLeft, TShiftState(0), 5, 5);
    EXPECT_TRUE(b->Down());
    b->SetDown(false);
    EXPECT_TRUE(b->Down());
    // Setting AllowAllUp on one tells the group (CM_BUTTONPRESSED copies it).
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp());
    int clicks = 0;
    b->OnClick = [&](Ui::TControl*) { ++clicks; };
    b->MouseDown(mbLeft, Ui::ssLeft, 5, 5);
    b->MouseUp(mbLeft, TShiftState(0), 5, 5);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(clicks, 1);
    // A click on an up button of the group puts it down and releases the other.
    a->MouseDown(mbLeft, Ui::ssLeft, 5, 5);
    a->MouseUp(mbLeft, TShiftState(0), 5, 5);
    EXPECT_TRUE(a->Down());
}

TEST_F(GlyphButtons, PressMoveOutAndReleaseDoesNothing)
{
    for (int group : {0, 1}) {
        auto* b = Speed(10, group);
        int clicks = 0;
        b->OnClick = [&](Ui::TControl*) { ++clicks; };
        b->MouseDown(mbLeft, Ui::ssLeft, 5, 5);
        EXPECT_EQ(b->State(), bsDown);
        EXPECT_TRUE(b->Dragging());
        b->MouseMove(Ui::ssLeft, 200, 5);
        EXPECT_EQ(b->State(), bsUp);
        b->MouseMove(Ui::ssLeft, 5, 5);
        EXPECT_EQ(b->State(), bsDown);
        b->MouseMove(Ui::ssLeft, 5, -20);
        b->MouseUp(mbLeft, TShiftState(0), 5, -20);
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(b->Down());
        EXPECT_EQ(b->State(), bsUp);
        EXPECT_FALSE(b->Dragging());
        delete b;
    }
}

TEST_F(GlyphButtons, HoveringAFlatOpaqueButtonPaints)
{
    // A flat button that is not transparent fills its face under the mouse and pressed
    // (DrawEdge with BF_MIDDLE): painting must not fail.
    auto* b = Speed(10, 1);
    b->SetTransparent(false);
    auto glyph = CellGlyph({clRed});
    b->SetGlyph(glyph.get());
    b->SetCaption(QStringLiteral("Go"));
    Form->SetColor(clAqua);
    const QImage idle = Form->Widget()->grab().toImage();
    EXPECT_EQ(QColor(idle.pixel(8, 20)), QColor(0x00, 0xFF, 0xFF));  // the form beside it
    b->Perform(CM_MOUSEENTER);
    EXPECT_TRUE(b->MouseInControl());
    const QImage hovered = Form->Widget()->grab().toImage();
    EXPECT_EQ(QColor(hovered.pixel(10, 20)), QColor(0xFF, 0xFF, 0xFF)); // the raised edge
    EXPECT_EQ(QColor(hovered.pixel(12, 12)), QColor(0xF0, 0xF0, 0xF0)); // the face inside it
    b->SetDown(true);
    Form->Widget()->grab();
    b->Perform(CM_MOUSELEAVE);
    EXPECT_FALSE(b->MouseInControl());
}

TEST_F(GlyphButtons, GlyphsFromAnActionsImages)
{
    TActionList list;
    TImageList images(16, 16);
    list.SetImages(&images);
    // Image 0: blue on fuchsia; image 1: red everywhere.
    TBitmap blue(16, 16);
    blue.Clear(clFuchsia);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            blue.SetPixel(x, y, clBlue);
    blue.ScanLineDone();
    images.AddMasked(&blue, clFuchsia);
    TBitmap red(16, 16);
    red.Clear(clRed);
    images.Add(&red, nullptr);
    TAction action;
    action.SetActionList(&list);
    action.SetCaption(QStringLiteral("Play"));
    action.SetImageIndex(0);

    auto* b = Speed(10);
    b->SetAction(&action);
    auto* link = dynamic_cast<TSpeedButtonActionLink*>(b->ActionLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->ImageIndex, 0);
    ASSERT_EQ(b->Glyph()->Width(), 16);
    // The image's transparent part is fuchsia in the glyph, and thereby transparent.
    EXPECT_EQ(At(*b->Glyph(), 0, 0), TColor(clFuchsia));
    EXPECT_EQ(At(*b->Glyph(), 6, 6), TColor(clBlue));
    EXPECT_EQ(At(*StateImage(b->ButtonGlyph(), bsUp), 0, 0), TColor(clFuchsia));
    EXPECT_TRUE(link->ImageMatches(0));
    EXPECT_FALSE(link->ImageMatches(1));
    EXPECT_FALSE(link->ImageMatches(7));
    // The glyph follows the action's image while it shows the linked one.
    action.SetImageIndex(1);
    EXPECT_EQ(link->ImageIndex, 1);
    EXPECT_EQ(At(*b->Glyph(), 0, 0), TColor(clRed));
    // Linked (the link's index is the action's): an index past the list clears the glyph.
    link->SetImageIndex(5);
    EXPECT_TRUE(b->Glyph()->Empty());
    EXPECT_EQ(link->ImageIndex, 5);
    // Not linked, but the glyph is empty: the image comes in.
    link->SetImageIndex(0);
    EXPECT_EQ(At(*b->Glyph(), 6, 6), TColor(clBlue));
    // Linked: a negative index clears it.
    link->ImageIndex = 1;
    link->SetImageIndex(-1);
    EXPECT_TRUE(b->Glyph()->Empty());
    // Not linked and a glyph of its own: only the index is noted.
    auto own = CellGlyph({clLime});
    b->SetGlyph(own.get());
    link->ImageIndex = 0;
    link->SetImageIndex(1);
    EXPECT_EQ(link->ImageIndex, 1);
    EXPECT_EQ(At(*b->Glyph(), 6, 6), TColor(clLime));
    // Linked, but the glyph does not show the linked image: it stays too.
    link->SetImageIndex(0);
    EXPECT_EQ(link->ImageIndex, 0);
    EXPECT_EQ(At(*b->Glyph(), 6, 6), TColor(clLime));
    EXPECT_TRUE(b->ButtonGlyph().GlyphList() == nullptr || b->ButtonGlyph().ImageIndex(bsUp) == -1);
    b->SetAction(nullptr);
    delete b;
}

// ---- bitmap buttons ----

TEST_F(GlyphButtons, TheKindsOfBitmapButtons)
{
    const struct {
        TBitBtnKind Kind;
        const char* Caption;
        int ModalResult;
        bool Default, Cancel;
        int GlyphHeight;
    } cases[] = {
        {bkOK, "OK", 1, true, false, 18},        {bkCancel, "Cancel", 2, false, true, 18},
        {bkHelp, "&Help", 0, false, false, 18},  {bkYes, "&Yes", 6, true, false, 18},
        {bkNo, "&No", 7, false, true, 18},       {bkClose, "&Close", 0, false, false, 18},
        {bkAbort, "Abort", 3, false, false, 18}, {bkRetry, "&Retry", 4, false, false, 18},
        {bkIgnore, "&Ignore", 5, false, false, 18}, {bkAll, "&All", 12, false, false, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        TBitBtn b(Form.get());
        b.SetParent(Form.get());
        b.SetKind(c.Kind);
        EXPECT_EQ(b.Kind(), c.Kind);
        EXPECT_EQ(b.Caption(), QString::fromLatin1(c.Caption));
        EXPECT_EQ(int(b.ModalResult()), c.ModalResult);
        EXPECT_EQ(b.Default(), c.Default);
        EXPECT_EQ(b.Cancel(), c.Cancel);
        EXPECT_EQ(b.Glyph()->Width(), 36);
        EXPECT_EQ(b.Glyph()->Height(), c.GlyphHeight);
        EXPECT_EQ(b.NumGlyphs(), 2);
        // Both cells make images; the olive background is transparent.
        EXPECT_EQ(At(*StateImage(b.ButtonGlyph(), bsUp), 0, 0), TColor(clFuchsia));
        EXPECT_GE(b.ButtonGlyph().CreateButtonGlyph(bsDisabled), 0);
        Form->Widget()->grab(); // paints without failing
    }
    // Changing what a kind brings makes it custom, and it stays so.
    TBitBtn b(Form.get());
    b.SetParent(Form.get());
    b.SetKind(bkCancel);
    EXPECT_TRUE(b.Cancel());
    b.SetDefault(true);
    EXPECT_EQ(b.Kind(), bkCustom);
    b.SetDefault(false);
    EXPECT_EQ(b.Kind(), bkCustom);
    b.SetKind(bkOK);
    auto own = CellGlyph({clRed});
    b.SetGlyph(own.get());
    EXPECT_EQ(b.Kind(), bkCustom);
    b.SetKind(bkYes);
    b.SetModalResult(1);
    EXPECT_EQ(b.Kind(), bkCustom);
}

TEST_F(GlyphButtons, ACloseButtonClosesItsFormAndNothingElse)
{
    auto* close = new TBitBtn(Form.get());
    close->SetParent(Form.get());
    close->SetKind(bkClose);
    int clicks = 0;
    close->OnClick = [&](Ui::TControl*) { ++clicks; };
    ASSERT_TRUE(Form->Visible());
    close->Click();
    QApplication::processEvents();
    EXPECT_FALSE(Form->Widget()->isVisible());
    EXPECT_EQ(clicks, 0);
    // Another kind clicks as a push button: modal result, then OnClick.
    auto* ok = new TBitBtn(Form.get());
    ok->SetParent(Form.get());
    ok->SetKind(bkOK);
    ok->OnClick = [&](Ui::TControl*) { ++clicks; };
    ok->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(int(Form->ModalResult()), 1);
}

TEST_F(GlyphButtons, TheGlyphResourcesAreFourBitBitmaps)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bool haveIdentify = QProcess::execute(QStringLiteral("identify"), {QStringLiteral("-version")}) == 0;
    for (const char* name : {"BBOK", "BBCANCEL", "BBHELP", "BBYES", "BBNO", "BBCLOSE", "BBABORT", "BBRETRY", "BBIGNORE",
                             "BBALL"}) {
        SCOPED_TRACE(name);
        TBitBtn::KindGlyph(bkOK); // registers the resources
        QByteArray bytes;
        ASSERT_TRUE(Ui::FindResource(Ui::RT_RCDATA, QString::fromLatin1(name), bytes));
        const int height = QByteArray(name) == "BBALL" ? 19 : 18;
        TBytesStream stream(bytes);
        QImage image;
        ASSERT_TRUE(LoadPalettedBMP(stream, image));
        EXPECT_EQ(image.width(), 36);
        EXPECT_EQ(image.height(), height);
        EXPECT_EQ(QColor(image.pixel(0, height - 1)), QColor(0x80, 0x80, 0x00)); // olive
        if (!haveIdentify)
            continue;
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".bmp"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QProcess p;
        p.start(QStringLiteral("identify"), {path});
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(out.contains(QStringLiteral(" BMP")) && out.contains(QStringLiteral(" 36x%1 ").arg(height)) &&
                    out.contains(QStringLiteral("4-bit")))
            << out.toStdString();
    }
    if (!haveIdentify)
        GTEST_SKIP() << "ImageMagick's identify is not installed (imagemagick in scripts/deps.txt)";
}

TEST_F(GlyphButtons, AFormFileWithKindOKGivesTheOKButton)
{
    const QString text = QStringLiteral(
        "object Panel1: TPanel\n  Left = 0\n  Top = 0\n  Width = 300\n  Height = 100\n"
        "  object BitBtn1: TBitBtn\n    Left = 10\n    Top = 10\n    Width = 90\n    Height = 28\n"
        "    Kind = bkOK\n    TabOrder = 0\n  end\n"
        "  object BitBtn2: TBitBtn\n    Left = 110\n    Top = 10\n    Width = 90\n    Height = 28\n"
        "    Caption = 'Fine'\n    Kind = bkYes\n    TabOrder = 1\n  end\n"
        "  object SpeedButton1: TSpeedButton\n    Left = 210\n    Top = 10\n    Width = 23\n    Height = 22\n"
        "    GroupIndex = 3\n    Down = True\n  end\n"
        "end\n");
    RegisterExtCtrlsClasses();
    TStringStream in(text);
    TMemoryStream binary;
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    TPanel panel;
    {
        TReader reader(binary);
        reader.ReadRootComponent(&panel);
    }
    auto* ok = dynamic_cast<TBitBtn*>(panel.FindComponent(QStringLiteral("BitBtn1")));
    auto* yes = dynamic_cast<TBitBtn*>(panel.FindComponent(QStringLiteral("BitBtn2")));
    auto* speed = dynamic_cast<TSpeedButton*>(panel.FindComponent(QStringLiteral("SpeedButton1")));
    ASSERT_TRUE(ok && yes && speed);
    EXPECT_EQ(ok->Kind(), bkOK);
    EXPECT_EQ(ok->Caption(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->Default());
    EXPECT_EQ(int(ok->ModalResult()), 1);
    EXPECT_EQ(ok->Glyph()->Width(), 36);
    EXPECT_EQ(yes->Caption(), QStringLiteral("Fine")); // a stored caption wins
    EXPECT_EQ(yes->Kind(), bkYes);
    EXPECT_TRUE(speed->Down());
    EXPECT_TRUE(speed->Flat()); // the constructor's True, not the property's default

    TMemoryStream again;
    {
        TWriter writer(again);
        writer.WriteRootComponent(&panel);
    }
    again.SetPosition(0);
    TStringStream out;
    ObjectBinaryToText(again, out);
    const QString written = out.DataString();
    const int start = written.indexOf(QStringLiteral("BitBtn1")), end = written.indexOf(QStringLiteral("BitBtn2"));
    const QString okText = written.mid(start, end - start);
    EXPECT_TRUE(okText.contains(QStringLiteral("Kind = bkOK"))) << written.toStdString();
    for (const char* absent : {"Caption", "Default", "Cancel", "ModalResult", "Glyph"})
        EXPECT_FALSE(okText.contains(QStringLiteral("\n    ") + QLatin1String(absent)))
            << absent << "\n" << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Caption = 'Fine'")));
    EXPECT_TRUE(written.contains(QStringLiteral("Flat = True")));
}

} // namespace
