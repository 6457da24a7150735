// Text output: DrawText and DrawTextEx rectangles, alignments and flags, ExtTextOut options and
// text alignment, extents and metrics; checked by the ink that lands on a bitmap.
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiText.h"
#include "GdiSurface.h"

#include <gtest/gtest.h>

#include <cstring>

// Empty fixture so TGdiTest's TearDown runs after each test.
class GdiText : public TGdiTest {};

namespace {

// Builds a font from a LOGFONTW with the given height, weight 400 and a face name copied together
// with its terminating null, since sizeof face counts it.
HFONT TestFont(int32_t height = -20)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWeight = 400;
    const char16_t face[] = u"Liberation Sans";
    std::memcpy(lf.lfFaceName, face, sizeof face);
    return CreateFontIndirect(lf);
}

// A surface with the test font selected and a transparent background.
struct TTextSurface : TGdiSurface {
    // The member initializer creates the font before the constructor body selects it into the DC.
    HFONT Font = TestFont();
    TTextSurface(int w, int h) : TGdiSurface(w, h)
    {
        SelectObject(DC, Font);
        SetBkMode(DC, TRANSPARENT);
        SetTextColor(DC, 0);
    }
    // The system font goes back in first, so the font is no longer selected when it is deleted.
    ~TTextSurface() { SelectObject(DC, GetStockObject(SYSTEM_FONT)); DeleteObject(Font); }
    // Count -1 measures the whole string up to its end.
    int32_t Width(const QString& text)
    {
        TSize s;
        GetTextExtentPoint32(DC, text, -1, &s);
        return s.cx;
    }
};

// With DT_CALCRECT the call only resizes r to the text's extent, so the width read back is the
// measured one; 1000 leaves room for one line.
int32_t CalcWidth(HDC dc, const char16_t* text, uint32_t format = 0)
{
    TRect r{0, 0, 1000, 0};
    DrawText(dc, text, -1, r, format | DT_CALCRECT);
    return r.Width();
}

} // namespace

TEST_F(GdiText, DrawTextAlignsInsideTheCallersRectangle)
{
    struct TCase {
        uint32_t Format;
        int HAlign, VAlign; // 0 leading, 1 centre, 2 trailing
    } cases[] = {
        {DT_SINGLELINE, 0, 0},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, 1, 1},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 2, 2},
        {DT_CENTER | DT_RIGHT | DT_BOTTOM | DT_VCENTER, 2, 1}, // right and vertical centre win
    };
    for (const TCase& c : cases) {
        TTextSurface s(240, 120);
        TRect area{20, 10, 220, 110};
        TRect r = area;
        int32_t h = DrawText(s.DC, u"Hello", -1, r, c.Format);
        EXPECT_GT(h, 10);
        // The caller's rectangle becomes the text's extent at its top-left corner.
        EXPECT_EQ(r.Left, 20);
        EXPECT_EQ(r.Top, 10);
        EXPECT_EQ(r.Width(), s.Width(QStringLiteral("Hello")));
        EXPECT_EQ(r.Height(), h);
        TRect ink = s.Ink();
        ASSERT_GT(ink.Width(), 0) << c.Format;
        // The gaps measure ink rather than the text cell, so each check allows slack: 3 or 4
        // pixels across and 8 down.
        int leftGap = ink.Left - area.Left, rightGap = area.Right - ink.Right;
        int topGap = ink.Top - area.Top, bottomGap = area.Bottom - ink.Bottom;
        switch (c.HAlign) {
        case 0: EXPECT_LE(leftGap, 3) << c.Format; break;
        case 1: EXPECT_LE(std::abs(leftGap - rightGap), 4) << c.Format; break;
        default: EXPECT_LE(rightGap, 3) << c.Format; break;
        }
        switch (c.VAlign) {
        case 0: EXPECT_LE(topGap, 8) << c.Format; break;
        case 1: EXPECT_LE(std::abs(topGap - bottomGap), 8) << c.Format; break;
        default: EXPECT_LE(bottomGap, 8) << c.Format; break;
        }
        // Whatever the alignment, no ink spills out of the area.
        EXPECT_TRUE(ink.Left >= area.Left && ink.Right <= area.Right && ink.Top >= area.Top &&
                    ink.Bottom <= area.Bottom);
        if (c.HAlign == 1 && c.VAlign == 1)
            s.Save("drawtext-centred");
    }
}

TEST_F(GdiText, DrawTextLinesPrefixesAndMeasuring)
{
    TTextSurface s(200, 100);
    TRect one{0, 0, 200, 0}, two{0, 0, 200, 0}, single{0, 0, 200, 0};
    // Two CRLF-separated lines measure twice one line's height; with DT_SINGLELINE they stay one
    // line and the CR LF adds no width, so the extent equals that of "AB".
    int32_t h1 = DrawText(s.DC, u"A", -1, one, DT_CALCRECT);
    int32_t h2 = DrawText(s.DC, u"A\r\nB", -1, two, DT_CALCRECT);
    int32_t hs = DrawText(s.DC, u"A\r\nB", -1, single, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h2, 2 * h1);
    EXPECT_EQ(hs, h1);
    EXPECT_EQ(single.Width(), s.Width(QStringLiteral("AB")));
    // An ampersand is dropped from the measure, DT_NOPREFIX keeps it, and a doubled one leaves a
    // single literal ampersand.
    EXPECT_EQ(CalcWidth(s.DC, u"&File"), s.Width(QStringLiteral("File")));
    EXPECT_EQ(CalcWidth(s.DC, u"&File", DT_NOPREFIX), s.Width(QStringLiteral("&File")));
    EXPECT_EQ(CalcWidth(s.DC, u"a&&b"), s.Width(QStringLiteral("a&b")));
    // Count honoured; an empty text measures as nothing.
    TRect part{5, 5, 200, 5};
    DrawText(s.DC, u"Hello", 2, part, DT_CALCRECT);
    EXPECT_EQ(part.Width(), s.Width(QStringLiteral("He")));
    TRect empty{5, 5, 50, 50};
    // An empty text returns height 0 and leaves the rectangle as an empty TRect.
    EXPECT_EQ(DrawText(s.DC, u"", -1, empty, DT_CALCRECT), 0);
    EXPECT_EQ(empty, TRect());
    // Word breaks wrap at the rectangle's width.
    TRect wrapped{0, 0, s.Width(QStringLiteral("Hello")) + 2, 0};
    // The width fits one "Hello" plus 2 pixels, so the second word wraps onto a second line.
    EXPECT_EQ(DrawText(s.DC, u"Hello Hello", -1, wrapped, DT_CALCRECT | DT_WORDBREAK), 2 * h1);

    // Outside a scene measuring still works, drawing does not.
    TBitmap idle(10, 10);
    HDC dc = idle.Canvas().Handle();
    SelectObject(dc, s.Font);
    TRect m{0, 0, 300, 0};
    EXPECT_EQ(DrawText(dc, u"Hello", -1, m, DT_CALCRECT), h1);
    EXPECT_EQ(m.Width(), s.Width(QStringLiteral("Hello")));
    EXPECT_THROW(DrawText(dc, u"Hello", -1, m, DT_WORDBREAK), EAssertionFailed);
    // The font is deselected here because s deletes it when destroyed.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    // Clearing the last error first makes the check see only what the failing call sets.
    SetLastError(0);
    EXPECT_EQ(DrawText(0x3333, u"x", -1, m, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(GdiText, OpaqueBackgroundAndDrawTextEx)
{
    TTextSurface s(200, 60);
    SetBkMode(s.DC, OPAQUE);
    SetBkColor(s.DC, 0x00FF00);
    TRect r{0, 0, 200, 60};
    // With an opaque background only the box behind the text is filled: right-aligned "Hi" turns
    // (198, 2) green while (2, 2) stays white.
    DrawText(s.DC, u"Hi", -1, r, DT_RIGHT | DT_SINGLELINE);
    // The background box sits at the text, at the right.
    EXPECT_EQ(s.At(198, 2), 0x00FF00u);
    EXPECT_EQ(s.At(2, 2), 0xFFFFFFu);

    TTextSurface e(200, 60);
    TRect ex{0, 0, 200, 60};
    // Unlike DrawText in the alignment test, DrawTextEx without DT_CALCRECT leaves the rectangle
    // as passed; the ink is centred within 4 pixels.
    int32_t h = DrawTextEx(e.DC, u"Hi", -1, ex, DT_CENTER, nullptr);
    EXPECT_GT(h, 0);
    EXPECT_EQ(ex, (TRect{0, 0, 200, 60}));
    TRect ink = e.Ink();
    EXPECT_LE(std::abs((ink.Left - 0) - (200 - ink.Right)), 4);
    TRect calc{0, 0, 200, 60};
    // With DT_CALCRECT it does resize, to the width of "Hi".
    DrawTextEx(e.DC, u"Hi", -1, calc, DT_CALCRECT, nullptr);
    EXPECT_EQ(calc.Width(), e.Width(QStringLiteral("Hi")));
}

TEST_F(GdiText, ExtTextOutOptionsAndAlignment)
{
    TTextSurface s(200, 80);
    HBRUSH red = CreateBrushIndirect(LOGBRUSH{BS_SOLID, 0x0000FF, 0});
    SelectObject(s.DC, red);
    TRect box{10, 10, 30, 30};
    // An opaque rectangle without text: filled with the current brush.
    EXPECT_EQ(ExtTextOut(s.DC, 0, 0, ETO_OPAQUE, &box, u"", 0, nullptr), TRUE_BOOL);
    EXPECT_EQ(s.At(20, 20), 0x0000FFu);
    EXPECT_EQ(s.At(31, 20), 0xFFFFFFu);
    // The stock brush replaces red before red is deleted.
    SelectObject(s.DC, GetStockObject(BLACK_BRUSH));
    DeleteObject(red);

    TTextSurface c(200, 80);
    // TA_CENTER | TA_BASELINE makes (100, 50) the middle of the text's baseline, so the ink is
    // centred on x = 100 and ends between rows 47 and 51.
    SetTextAlign(c.DC, TA_CENTER | TA_BASELINE);
    EXPECT_EQ(ExtTextOut(c.DC, 100, 50, 0, nullptr, u"Hello", -1, nullptr), TRUE_BOOL);
    TRect ink = c.Ink();
    EXPECT_LE(std::abs((ink.Left + ink.Right) / 2 - 100), 3);
    EXPECT_LE(ink.Bottom, 51); // "Hello" has no descender: it ends on the baseline
    EXPECT_GE(ink.Bottom, 47);
    c.Save("exttextout-centred");

    TTextSurface k(200, 80);
    TRect clip{0, 0, 20, 80};
    // ETO_CLIPPED confines the ink to the clip rectangle, which ends at x = 20.
    ExtTextOut(k.DC, 5, 5, ETO_CLIPPED, &clip, u"Hello world", -1, nullptr);
    EXPECT_LE(k.Ink().Right, 20);
    // Passing an advance array throws EQVMACNotImplemented with the message "ExtTextOut Dx".
    int32_t dx[2] = {5, 5};
    try {
        ExtTextOut(k.DC, 0, 0, 0, nullptr, u"ab", 2, dx);
        FAIL();
    } catch (const EQVMACNotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ExtTextOut Dx"));
    }
    // With TA_UPDATECP the text starts at the current position, which moves past it.
    TTextSurface u(200, 80);
    SetTextAlign(u.DC, TA_UPDATECP);
    u.Canvas.MoveTo(40, 10);
    // The ink starts at or right of the canvas position (40, 10) rather than at the (0, 0) passed,
    // and the position advances by the text's width.
    ExtTextOut(u.DC, 0, 0, 0, nullptr, u"Hi", -1, nullptr);
    EXPECT_GE(u.Ink().Left, 40);
    EXPECT_EQ(u.Canvas.GetCurrentPosition().X, 40 + u.Width(QStringLiteral("Hi")));
}

TEST_F(GdiText, ExtentsAndMetrics)
{
    TTextSurface s(10, 10);
    TSize size;
    // A count of 3 measures only "Hel".
    EXPECT_EQ(GetTextExtentPoint32(s.DC, u"Hello", 3, &size), TRUE_BOOL);
    EXPECT_EQ(size.cx, s.Width(QStringLiteral("Hel")));
    TSizeF sf;
    EXPECT_EQ(GetTextExtentPoint32F(s.DC, u"Hello", -1, &sf), TRUE_BOOL);
    EXPECT_NEAR(sf.cx, s.Width(QStringLiteral("Hello")), 1.0);
    int32_t fit = 0, extents[5] = {};
    TSize total;
    // The maximum extent is the width of "Hel", so exactly 3 characters fit; extents holds running
    // widths, the last equalling the whole string's width.
    EXPECT_EQ(GetTextExtentExPoint(s.DC, u"Hello", 5, s.Width(QStringLiteral("Hel")), &fit, extents, &total),
              TRUE_BOOL);
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(extents[4], total.cx);
    TEXTMETRICW tm;
    EXPECT_EQ(GetTextMetrics(s.DC, &tm), TRUE_BOOL);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    EXPECT_EQ(GetTextMetrics(0x4444, &tm), FALSE_BOOL);
    // Size 0 with a null buffer returns the size the structure needs, 232, which a filled
    // structure also reports in otmSize.
    EXPECT_EQ(GetOutlineTextMetrics(s.DC, 0, nullptr), 232);
    OUTLINETEXTMETRICW otm;
    EXPECT_EQ(GetOutlineTextMetrics(s.DC, 232, &otm), 232);
    EXPECT_EQ(otm.otmSize, 232u);
    EXPECT_GT(otm.otmEMSquare, 0u);
    SetLastError(0);
    // A handle that is not a DC returns 0 and sets ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetOutlineTextMetrics(0x4444, 232, &otm), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
