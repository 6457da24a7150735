/*
 * Tests for the colour, font, pen and brush tools: colour and charset identifier conversions,
 * equal tool data sharing one record and handle in the GDI handle table, handles read back into
 * new tools, pattern bitmaps copied per brush and freed with it, and the helpers that map VCL pen
 * and brush styles onto platform strokes and fills. Tests that start the graphics unit end with
 * FinalizeGraphicsUnit and then DeleteStockObjects, in that order. The pattern test installs its
 * own pattern bitmap operations and clears them with an empty set before it returns.
 */
#include "Compat/Graphics/GraphicsTools.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/WinApi/HandleTable.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <gtest/gtest.h>

namespace {

TEST(ColorsTest, Conversions)
{
    // Each row gives a colour, the alpha colour ToAlphaColor must return for it, and the value
    // ColorToRGB must return. For example, 0x00123456 becomes 0xFF563412: the blue-green-red bytes
    // are reversed into alpha-red-green-blue order, with full alpha added.
    struct TRow {
        TColor Color;
        TAlphaColor Alpha;
        TColor Rgb;
    };
    const TRow rows[] = {
        {clNone, 0xFF000000, clNone},
        {clDefault, 0xFF000000, clDefault},
        {clSystemColor, 0xFF000000, 0xC2C2C2},          // system colour 0 is not resolved for alpha colours
        {0x000000FF, 0xFFFF0000, 0x000000FF},
        {0x00123456, 0xFF563412, 0x00123456},
        {0x7F123456, 0xFF563412, 0x7F123456},           // the top byte is not an alpha
        {clBtnFace, 0xFFF0F0F0, 0xF0F0F0},
        {clSystemColor | 16, 0xFFA0A0A0, 0xA0A0A0},
        {clWindow, 0xFFFFFFFF, 0xFFFFFF},
        {clSystemColor | 29, 0xFF0063E1, 0xE16300},
        {clSystemColor | 31, 0xFF1F0000, 0x000000},     // beyond the system colours: the low bytes
    };
    for (const TRow& r : rows) {
        // std::hex prints the failing colour in hexadecimal.
        EXPECT_EQ(ToAlphaColor(r.Color), r.Alpha) << std::hex << r.Color;
        EXPECT_EQ(ColorToRGB(r.Color), r.Rgb) << std::hex << r.Color;
    }
    // The alpha byte is dropped and red and blue swap places, so 0xFF102030 becomes 0x302010 and
    // 0x80FF0000 becomes clRed.
    EXPECT_EQ(AlphaColorToColor(0x80FF0000), clRed);
    EXPECT_EQ(AlphaColorToColor(0xFF102030), 0x302010);
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xF0F0F0u);
    EXPECT_EQ(GetSysColor(25), 0u);
}

TEST(ColorsTest, Identifiers)
{
    // c starts at 42 so the failed lookup below can show that the output is left untouched.
    TColor c = 42;
    EXPECT_TRUE(IdentToColor(QStringLiteral("clRed"), c));
    EXPECT_EQ(c, clRed);
    EXPECT_TRUE(IdentToColor(QStringLiteral("clBtnFace"), c));
    EXPECT_EQ(c, clBtnFace);
    EXPECT_TRUE(IdentToColor(QStringLiteral("clNone"), c));
    EXPECT_EQ(c, clNone);
    c = 42;
    EXPECT_FALSE(IdentToColor(QStringLiteral("clPlaid"), c));
    EXPECT_EQ(c, 42);
    QString name;
    // System colours have names too; a plain RGB value such as 0x010203 has none, and the call
    // returns false.
    EXPECT_TRUE(ColorToIdent(clSystemColor | 30, name));
    EXPECT_EQ(name, QStringLiteral("clMenuBar"));
    EXPECT_FALSE(ColorToIdent(0x010203, name));
    int32_t charset = 0;
    EXPECT_TRUE(IdentToCharset(QStringLiteral("RUSSIAN_CHARSET"), charset));
    EXPECT_EQ(charset, 204);
    EXPECT_TRUE(CharsetToIdent(77, name));
    EXPECT_EQ(name, QStringLiteral("MAC_CHARSET"));
    EXPECT_FALSE(CharsetToIdent(3, name));
}

// Fonts with equal data share one record, and so one handle. Changing one font moves only that
// font to a new record. Assign brings it back to the shared record and notifies.
TEST(GraphicsToolsTest, EqualFontsShareOneRecordAndHandle)
{
    TFont a, b;
    a.SetName(QStringLiteral("Liberation Sans"));
    b.SetName(QStringLiteral("Liberation Sans"));
    a.SetSize(20);
    b.SetSize(20);
    // Handle() makes the record and handle when first asked. b then gets the same handle because
    // its data equals a's.
    HGDIOBJ h = a.Handle();
    EXPECT_NE(h, 0u);
    EXPECT_EQ(b.Handle(), h);
    EXPECT_TRUE(b.HandleAllocated());
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    b.SetSize(20); // unchanged: no record change, no notification
    EXPECT_EQ(changes, 0);
    // Only b moves to a new record and handle; a keeps h and style 0.
    b.SetStyle(FontStyleBit(fsBold));
    EXPECT_EQ(changes, 1);
    EXPECT_NE(b.Handle(), h);
    EXPECT_EQ(a.Handle(), h);
    EXPECT_EQ(a.Style(), 0);
    b.Assign(a);
    EXPECT_EQ(b.Handle(), h);
    // Assign counts as a change even though it only restores the old data.
    EXPECT_EQ(changes, 2);
}

TEST(GraphicsToolsTest, FontSizes)
{
    TFont f;
    struct TRow {
        int32_t Height;
        double Cocoa;
    };
    // A height of 0 gives 17, a positive (cell) height is divided by 1.3 (20 gives about 15.38),
    // and a negative (character) height is used as is.
    for (TRow r : {TRow{0, 17.0}, TRow{20, 20 / 1.3}, TRow{-20, 20.0}}) {
        f.SetHeight(r.Height);
        EXPECT_DOUBLE_EQ(f.CocoaSize(), r.Cocoa) << r.Height;
    }
    // At 96 pixels per inch, size 11 gives 11 × 96 / 72 ≈ 14.67, rounded to 15 and stored negative
    // as a character height; Size() still reads 11.
    f.SetSize(11);
    EXPECT_EQ(f.Height(), -15);
    EXPECT_EQ(f.Size(), 11);
    // With zero pixels per inch, Size comes back as 1. The value 96 is set again before the Qt
    // font is built, so its point size matches the height of -15.
    f.SetPixelsPerInch(0);
    EXPECT_EQ(f.Size(), 1);
    f.SetPixelsPerInch(96);
    // An empty name is replaced, so Name() is never empty.
    f.SetName(QString());
    EXPECT_FALSE(f.Name().isEmpty());
    EXPECT_EQ(f.Color(), clWindowText);
    QFont q = f.QtFont();
    EXPECT_DOUBLE_EQ(q.pointSizeF(), 15.0);

    QFont platform(QStringLiteral("Liberation Serif"));
    platform.setPointSizeF(13.6);
    platform.setItalic(true);
    // Assign from a QFont rounds 13.6 points to size 14 and turns italic into fsItalic.
    f.Assign(platform);
    EXPECT_EQ(f.Name(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(f.Size(), 14);
    EXPECT_EQ(f.Style(), FontStyleBit(fsItalic));
}

TEST(GraphicsToolsTest, FontNamesStayWholeThroughHandles)
{
    // A face name in another script, and one longer than a LOGFONT holds.
    const QString names[] = {QString::fromUtf8("\u5fae\u8f6f\u96c5\u9ed1"),
                             QString::fromUtf8("\u0391\u03c1\u03b9\u03c3\u03c4\u03bf \u0393\u03c1\u03b1\u03bc\u03bc\u03b1\u03c4\u03bf\u03c3\u03b5\u03b9\u03c1\u03ac"),
                             QStringLiteral("An Unusually Long Family Name For A Display Face Regular")};
    // Each name must survive four paths whole: Name(), the handle's record, a font read back from
    // the handle, and the layout found by the handle.
    for (const QString& name : names) {
        TFont f;
        f.SetName(name);
        EXPECT_EQ(f.Name(), name);
        auto* impl = static_cast<TFontImpl*>(GdiTable().GetFont(f.Handle()));
        EXPECT_EQ(impl->FaceName(), name);
        TFont back;
        back.SetHandle(f.Handle());
        EXPECT_EQ(back.Name(), name);
        EXPECT_EQ(FontLayoutManager().GetFontLayout(f.Handle())->FontName(), name);
    }
}

TEST(GraphicsToolsTest, FontHandleFields)
{
    // The unit must be started before the font is made, so that "Default" resolves to LucidaGrande
    // and a fresh font takes the default height of -11.
    InitializeGraphicsUnit();
    {
        TFont f;
        f.SetName(QStringLiteral("Default"));
        f.SetHeight(-24);
        f.SetStyle(FontStyleBit(fsBold) | FontStyleBit(fsItalic) | FontStyleBit(fsStrikeOut));
        f.SetOrientation(450);
        f.SetPitch(fpVariable);
        auto* impl = static_cast<TFontImpl*>(GdiTable().GetFont(f.Handle()));
        EXPECT_EQ(impl->FaceName(), QStringLiteral("LucidaGrande"));
        EXPECT_EQ(impl->Height(), -24);
        // Bold gives weight 700, and the orientation of 450 sets both Orientation and Escapement.
        EXPECT_EQ(impl->Weight(), 700);
        EXPECT_EQ(impl->Italic(), 1);
        EXPECT_EQ(impl->Underline(), 0);
        EXPECT_EQ(impl->StrikeOut(), 1);
        EXPECT_EQ(impl->Orientation(), 450);
        EXPECT_EQ(impl->Escapement(), 450);
        EXPECT_EQ(impl->OutPrecision(), 7);
        EXPECT_EQ(impl->PitchAndFamily(), 2);
        TFont back;
        back.SetHandle(f.Handle());
        EXPECT_EQ(back.Height(), -24);
        EXPECT_EQ(back.Style(), f.Style());
        EXPECT_EQ(back.Pitch(), fpVariable);
        EXPECT_EQ(back.Orientation(), 450);
        TFont fresh;
        EXPECT_EQ(fresh.Name(), QStringLiteral("LucidaGrande"));
        EXPECT_EQ(fresh.Height(), -11);
    }
    FinalizeGraphicsUnit();
    DeleteStockObjects();
}

TEST(GraphicsToolsTest, PenStylesAndHandles)
{
    // Each dash style reads back as itself through the platform pen.
    for (TPenStyle s : {psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psUserStyle})
        EXPECT_EQ(QtToPenStyle(PenStyleToQt(s)), s) << int(s);
    EXPECT_EQ(PenStyleToQt(psDashDot), Qt::DashDotLine);

    TPen pen;
    pen.SetColor(clSystemColor | 16);
    pen.SetWidth(3);
    // A negative width is ignored, so the width stays 3.
    pen.SetWidth(-1);
    EXPECT_EQ(pen.Width(), 3);
    pen.SetStyle(psDashDot);
    pen.SetAlpha(128);
    QPen q = pen.QtPen();
    EXPECT_EQ(q.style(), Qt::DashDotLine);
    // The system colour is resolved to 0xA0A0A0, and the pen alpha of 128 becomes the QColor
    // alpha.
    EXPECT_EQ(q.color(), QColor(0xA0, 0xA0, 0xA0, 128));
    auto* impl = static_cast<TBrushImpl*>(GdiTable().GetPen(pen.Handle()));
    EXPECT_EQ(impl->PenStyle(), PS_DASHDOT);
    EXPECT_EQ(impl->PenWidth(), 3u);
    EXPECT_EQ(impl->Color(), 0xA0A0A0); // system colours resolved
    TPen back;
    back.SetHandle(pen.Handle());
    EXPECT_EQ(back.Style(), psDashDot);
    EXPECT_EQ(back.Width(), 3);
    {
        // TPenRecall saves back's state and restores it when it goes out of scope, so the width
        // and mode set inside the block are undone.
        TPenRecall recall(&back);
        back.SetWidth(9);
        back.SetMode(pmXor);
    }
    EXPECT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Mode(), pmCopy);
    // The expected ROP2 value for each pen mode, in enum order from pmBlack to pmNotXor. Indexing
    // by m assumes pmBlack is 0.
    const int rop2[] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
    for (int m = pmBlack; m <= pmNotXor; ++m)
        EXPECT_EQ(PenModeToRop2(TPenMode(m)), rop2[m]);
}

TEST(GraphicsToolsTest, BrushColourAndStyleRules)
{
    TKTBrush b;
    EXPECT_EQ(b.Color(), clWhite);
    EXPECT_EQ(b.Style(), bsSolid);
    b.SetColor(clRed);
    // A clear brush reports white as its colour; setting a colour afterwards makes the brush solid
    // again.
    b.SetStyle(bsClear);
    EXPECT_EQ(b.Color(), clWhite);
    b.SetColor(clBlue);
    EXPECT_EQ(b.Style(), bsSolid);
    EXPECT_EQ(b.Color(), clBlue);
    // The alpha colour is split into clRed and an alpha of 0x80; AlphaColor() joins them back
    // together.
    b.SetAlphaColor(0x80FF0000);
    EXPECT_EQ(b.Color(), clRed);
    EXPECT_EQ(b.Alpha(), 0x80);
    EXPECT_EQ(b.AlphaColor(), 0x80FF0000u);
    EXPECT_EQ(b.QtBrush().color(), QColor(255, 0, 0, 128));
    b.SetStyle(bsDiagCross);
    // bsDiagCross is stored as a hatched brush with hatch index 5, and a brush read back from the
    // handle maps it back to bsDiagCross.
    auto* impl = static_cast<TBrushImpl*>(GdiTable().GetBrush(b.Handle()));
    EXPECT_EQ(impl->Style(), BS_HATCHED);
    EXPECT_EQ(impl->Hatch(), 5);
    TKTBrush back;
    back.SetHandle(b.Handle());
    EXPECT_EQ(back.Style(), bsDiagCross);
    EXPECT_EQ(back.Color(), clRed);
    b.SetStyle(bsClear);
    EXPECT_EQ(static_cast<TBrushImpl*>(GdiTable().GetBrush(b.Handle()))->Style(), BS_NULL);

    // Assign from a QBrush takes its colour and alpha; Qt::NoBrush becomes bsClear.
    b.Assign(QBrush(QColor(0, 0, 255, 200)));
    EXPECT_EQ(b.Color(), clBlue);
    EXPECT_EQ(b.Alpha(), 200);
    EXPECT_EQ(b.Style(), bsSolid);
    b.Assign(QBrush(Qt::NoBrush));
    EXPECT_EQ(b.Style(), bsClear);
}

// A stand-in picture for pattern bitmaps: the bitmap class registers the real operations.
struct TTestPicture : TObject {
    // Counts live instances, so the test can check that every copy made by the pattern operations
    // is freed.
    static inline int Live = 0;
    explicit TTestPicture(uint32_t pixel) : Pixel(pixel) { ++Live; }
    ~TTestPicture() override { --Live; }
    uint32_t Pixel;
};

TEST(GraphicsToolsTest, PatternBrushesKeepTheirPicture)
{
    // Three operations: copy a picture, make a pattern from two colours (here the pixel is bk ^
    // fg), and a null third entry.
    SetPatternBitmapOps({[](TObject* source) -> TObject* { return new TTestPicture(static_cast<TTestPicture*>(source)->Pixel); },
                         [](TColor bk, TColor fg) -> TObject* { return new TTestPicture(uint32_t(bk ^ fg)); },
                         nullptr});
    {
        TTestPicture picture(0x00C0FFEE);
        TKTBrush brush;
        brush.SetBitmap(&picture);
        HGDIOBJ h = brush.Handle();
        auto* impl = static_cast<TBrushImpl*>(GdiTable().GetBrush(h));
        ASSERT_EQ(impl->Style(), BS_PATTERN);
        // For a pattern brush, the hatch field holds the handle of the brush's own copy of the
        // picture.
        HANDLE patternHandle = HANDLE(impl->Hatch());
        auto* copy = static_cast<TTestPicture*>(GdiTable().GetBitmap(patternHandle));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, &picture);
        EXPECT_EQ(copy->Pixel, 0x00C0FFEEu);

        // Read back from the handle, the brush carries its own copy of the picture.
        TKTBrush back;
        back.SetHandle(h);
        // A brush read from a handle makes a further copy and owns it.
        auto* readBack = static_cast<TTestPicture*>(back.Bitmap());
        ASSERT_NE(readBack, nullptr);
        EXPECT_EQ(readBack->Pixel, 0x00C0FFEEu);
        EXPECT_NE(readBack, copy);
        EXPECT_TRUE(back.Data().OwnsBitmap);

        // The new colour gives a new record, so the old record is freed along with its pattern
        // copy.
        brush.SetColor(clRed); // the record changes: the old handle and its pattern copy go
        EXPECT_FALSE(GdiTable().IsHandleValid(patternHandle));
        EXPECT_EQ(TTestPicture::Live, 2); // the picture and the read-back copy
    }
    EXPECT_EQ(TTestPicture::Live, 0);

    InitializeGraphicsUnit();
    TObject* checker = AllocPatternBitmap(clBtnFace, clWhite);
    ASSERT_NE(checker, nullptr);
    // The cache key is the pair of resolved colours, so clBtnFace with clWhite and clSystemColor |
    // 15 with 0xFFFFFF return the same object.
    EXPECT_EQ(AllocPatternBitmap(clSystemColor | 15, 0xFFFFFF), checker); // resolved colours are the key
    EXPECT_NE(AllocPatternBitmap(clBlack, clWhite), checker);
    // The cached patterns come from the test's second operation, so Live returning to 0 shows that
    // FreePatterns deleted them.
    FreePatterns();
    EXPECT_EQ(TTestPicture::Live, 0);
    FinalizeGraphicsUnit();
    DeleteStockObjects();
    // Resetting the operations keeps later tests from getting test pictures as patterns.
    SetPatternBitmapOps({});
}

TEST(GraphicsToolsTest, RecordsAreFreedWithTheirLastTool)
{
    int before = FontManager().Count();
    HGDIOBJ h;
    {
        TFont f;
        // A face no other font uses, so the record count shows exactly this font's record.
        f.SetName(QStringLiteral("A face nobody else uses"));
        h = f.Handle();
        EXPECT_EQ(FontManager().Count(), before + 1);
        TFontRecall recall(&f);
        // The recall puts the old height back when the block ends. Afterwards, neither the record
        // for -40 nor the original record outlives the font.
        f.SetHeight(-40);
    }
    EXPECT_EQ(FontManager().Count(), before);
    EXPECT_FALSE(GdiTable().IsHandleValid(h));
    // Equality and hashing both ignore the Handle field, so equal data finds the same record
    // whatever handle it holds.
    EXPECT_EQ(ToolDataHash(TFontData{}), ToolDataHash(TFontData{}));
    TFontData a, b;
    b.Handle = 77;
    EXPECT_EQ(a, b); // the handle takes no part
    EXPECT_EQ(ToolDataHash(a), ToolDataHash(b));
}

} // namespace

TEST(GraphicsToolsTest, PlatformFillAndStrokeSpeakVcl)
{
    // A new stroke is solid black with full alpha.
    Ui::TStrokeBrush stroke = TPenHelper::Create();
    EXPECT_EQ(stroke.Kind, Ui::TBrushKind::Solid);
    EXPECT_EQ(stroke.Color, 0xFF000000u);
    struct {
        TPenStyle Set, Read;
    } const styles[] = {{psSolid, psSolid},         {psDash, psDash},           {psDot, psDot},
                        {psDashDot, psDashDotDot}, {psDashDotDot, psDashDotDot}, {psUserStyle, psUserStyle}};
    // Setting psClear gives no stroke kind; any other style makes the stroke solid again.
    // psDashDot reads back as psDashDotDot.
    for (auto c : styles) {
        TPenHelper::SetStyle(stroke, psClear);
        EXPECT_EQ(stroke.Kind, Ui::TBrushKind::None);
        TPenHelper::SetStyle(stroke, c.Set);
        EXPECT_EQ(stroke.Kind, Ui::TBrushKind::Solid);
        EXPECT_EQ(TPenHelper::Style(stroke), c.Read) << int(c.Set);
    }
    TPenHelper::SetWidth(stroke, 3);
    EXPECT_EQ(TPenHelper::Width(stroke), 3);
    stroke.Thickness = 2.5f;
    // A thickness of 2.5 gives 2, not 3.
    EXPECT_EQ(TPenHelper::Width(stroke), 2); // halves to even

    Ui::TPlatformBrush fill;
    fill.Kind = Ui::TBrushKind::None;
    EXPECT_EQ(TBrushHelper::Style(fill), bsClear);
    TBrushHelper::SetColor(fill, clRed); // a brush without fill becomes solid
    EXPECT_EQ(fill.Kind, Ui::TBrushKind::Solid);
    EXPECT_EQ(fill.Color, 0xFFFF0000u);
    EXPECT_EQ(TBrushHelper::Color(fill), clRed);
    // clNone gives opaque black, the same value ToAlphaColor gives for it.
    TBrushHelper::SetColor(fill, clNone);
    EXPECT_EQ(fill.Color, 0xFF000000u);
    TBrushHelper::SetColor(fill, clBtnFace);
    EXPECT_EQ(fill.Color, ToAlphaColor(clBtnFace));
    TBrushHelper::SetStyle(fill, bsImage);
    EXPECT_EQ(TBrushHelper::Style(fill), bsImage);
    // bsCross has no platform brush kind, so the fill keeps bsImage.
    TBrushHelper::SetStyle(fill, bsCross); // no platform kind: unchanged
    EXPECT_EQ(TBrushHelper::Style(fill), bsImage);
    TBrushHelper::SetStyle(fill, bsSolid);
    EXPECT_EQ(TBrushHelper::Style(fill), bsSolid);
    // Create returns a new brush, which the unique_ptr frees.
    std::unique_ptr<TKTBrush> vcl(TBrushHelper::Create());
    EXPECT_EQ(vcl->Style(), bsSolid);
}
