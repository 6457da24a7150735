// Theme answers and the colour utilities: the HLS conversions against fixed cases and against
// Python's colorsys, highlight and shadow shades, the per-thread caches, and arrow pixels.
#include "Compat/Graphics/Themes.h"

#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiSurface.h"

#include "Compat/WinApi/Windows.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <thread>

namespace {

struct THLS {
    int H, L, S;
};

THLS ToHLS(TColor c)
{
    uint16_t h, l, s;
    ColorRGBToHLS(c, h, l, s);
    return {h, l, s};
}

TEST(Themes, ThemesAreNeverEnabled)
{
    TThemeServices& t = ThemeServices();
    EXPECT_EQ(&t, &StyleServices());
    EXPECT_FALSE(t.Enabled());
    EXPECT_FALSE(t.ThemesEnabled());
    EXPECT_FALSE(t.Available());
    int changes = 0;
    t.OnThemeChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &t);
        ++changes;
    };
    t.ApplyThemeChange();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(t.Enabled());
    t.OnThemeChange = nullptr;
    const TThemedElementDetails d = t.GetElementDetails(3);
    EXPECT_EQ(d.Element + d.Part + d.State, 0);
    EXPECT_FALSE(t.HasTransparentParts(d));
    EXPECT_EQ(t.ContentRect(0, d, TRect{1, 2, 3, 4}), (TRect{0, 0, 0, 0}));
    EXPECT_EQ(t.ColorToRGB(clBtnFace), clBtnFace);
    EXPECT_EQ(t.ColorToRGB(clBtnFace, &d), 0);
    EXPECT_EQ(t.ColorToRGB(0x123456, &d), 0x123456);
    // Three colours are known; any other is not implemented (kept so: nothing needs more).
    EXPECT_EQ(t.GetSystemColor(clWhite), 0xFFFFFF);
    EXPECT_EQ(t.GetSystemColor(clBtnFace), 0xF0F0F0);
    EXPECT_EQ(t.GetSystemColor(clBtnShadow), 0xA0A0A0);
    EXPECT_THROW(t.GetSystemColor(clWindow), EQVMACNotImplemented);
    TMessage m{};
    EXPECT_THROW(TCustomStyleEngine::HandleMessage(nullptr, m), EAbstractError);
}

TEST(Themes, HLSConversionCases)
{
    const struct {
        TColor Rgb;
        THLS Hls;
    } toHls[] = {
        {0xFFFFFF, {160, 240, 0}}, {0x000000, {160, 0, 0}}, {0x0000FF, {0, 120, 240}},
        {0x00FF00, {80, 120, 240}}, {0xFF0000, {160, 120, 240}}, {0x808080, {160, 120, 0}},
    };
    for (const auto& c : toHls) {
        const THLS h = ToHLS(c.Rgb);
        EXPECT_EQ(h.H, c.Hls.H) << std::hex << c.Rgb;
        EXPECT_EQ(h.L, c.Hls.L) << std::hex << c.Rgb;
        EXPECT_EQ(h.S, c.Hls.S) << std::hex << c.Rgb;
    }
    // 120 × 255 / 240 = 127.5 rounds to the even 128; channels above 255 are cut.
    EXPECT_EQ(ColorHLSToRGB(160, 120, 0), 0x808080);
    EXPECT_EQ(ColorHLSToRGB(0, 300, 0), 0xFFFFFF);
    EXPECT_EQ(ColorHLSToRGB(0, 120, 240), 0x0000FF);
    EXPECT_EQ(ColorHLSToRGB(80, 120, 240), 0x00FF00);
    EXPECT_EQ(ColorHLSToRGB(160, 120, 240), 0xFF0000);
}

QString Python()
{
    for (const QString& p : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))})
        if (!p.isEmpty() && QFileInfo::exists(p))
            return p;
    return QString();
}

// Python's colorsys: for each colour "r g b h l s" with h, l, s × 240.
TEST(Themes, HLSAgreesWithPythonColorsys)
{
    const QString python = Python();
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import colorsys\n"
                                    "for r in range(0, 256, 17):\n"
                                    " for g in range(0, 256, 17):\n"
                                    "  for b in range(0, 256, 51):\n"
                                    "   h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)\n"
                                    "   print(r, g, b, round(h * 240), round(l * 240), round(s * 240))\n")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    int compared = 0;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 6)
            continue;
        const int r = f[0].toInt(), g = f[1].toInt(), b = f[2].toInt();
        const TColor rgb = r | g << 8 | b << 16;
        const THLS ours = ToHLS(rgb);
        const int h = f[3].toInt(), l = f[4].toInt(), s = f[5].toInt();
        SCOPED_TRACE(line.toStdString());
        EXPECT_NEAR(ours.L, l, 1);
        if (s != 0) {
            EXPECT_NEAR(ours.S, s, 1);
            // Hue is a circle: 0 and 240 are the same red.
            const int dh = std::abs(ours.H - h) % 240;
            EXPECT_LE(std::min(dh, 240 - dh), 1);
        } else {
            EXPECT_EQ(ours.S, 0);
            EXPECT_EQ(ours.H, 160);
        }
        // And back: within one hue step (255 × 6 / 240, 6.4 levels) of the colour.
        const TColor back = ColorHLSToRGB(uint16_t(ours.H), uint16_t(ours.L), uint16_t(ours.S));
        for (int shift : {0, 8, 16})
            EXPECT_NEAR((back >> shift) & 0xFF, (rgb >> shift) & 0xFF, 5) << std::hex << back;
        ++compared;
    }
    EXPECT_EQ(compared, 16 * 16 * 6);
}

TEST(Themes, HighlightAndShadowShades)
{
    EXPECT_EQ(GetHighLightColor(clBtnFace), clWhite);
    EXPECT_EQ(GetShadowColor(clBtnFace), clBtnShadow);
    // A strongly saturated colour is highlighted by lowering its lightness.
    const TColor red = 0x0000FF;
    const TColor highlight = GetHighLightColor(red);
    EXPECT_LT(ToHLS(highlight).L, ToHLS(red).L);
    EXPECT_EQ(ToHLS(highlight).L, 120 - 19);
    // A weakly saturated one gets lighter.
    EXPECT_GT(ToHLS(GetHighLightColor(0x606060)).L, ToHLS(0x606060).L);
    // Dark grey with −50: lightness 0 (black), not a wrapped value (white).
    EXPECT_EQ(GetShadowColor(0x202020, -50), 0x000000);
    EXPECT_EQ(ColorAdjustLuma(0x202020, -50), 0x000000);
    EXPECT_EQ(ColorAdjustLuma(0x808080, 20), ColorHLSToRGB(160, 140, 0));
    // A saturated colour's shadow keeps its hue.
    const TColor shadow = GetShadowColor(0x00C000);
    EXPECT_EQ(ToHLS(shadow).H, 80);
    EXPECT_LT(ToHLS(shadow).L, ToHLS(0x00C000).L);
}

TEST(Themes, CachesAnswerEqualArgumentsPerThread)
{
    const TColor colour = 0x336699;
    GetShadowColor(colour, -30);
    const int before = ColorUtilityComputations();
    EXPECT_EQ(GetShadowColor(colour, -30), GetShadowColor(colour, -30));
    EXPECT_EQ(ColorUtilityComputations(), before);
    GetShadowColor(colour, -31);
    EXPECT_GT(ColorUtilityComputations(), before);
    // Another thread starts with empty caches and leaves this thread's alone.
    int otherBefore = -1, otherAfter = -1;
    TColor other = 0;
    std::thread t([&] {
        otherBefore = ColorUtilityComputations();
        other = GetShadowColor(colour, -31);
        otherAfter = ColorUtilityComputations();
    });
    t.join();
    EXPECT_EQ(otherBefore, 0);
    EXPECT_GT(otherAfter, 0);
    EXPECT_EQ(other, GetShadowColor(colour, -31));
    const int now = ColorUtilityComputations();
    GetShadowColor(colour, -31);
    EXPECT_EQ(ColorUtilityComputations(), now);
}

// The black pixels of a surface, as a string of rows ("#" black, "." other) over a box.
std::string Pixels(const TGdiSurface& s, const TRect& box)
{
    std::string out;
    for (int y = box.Top; y < box.Bottom; ++y) {
        for (int x = box.Left; x < box.Right; ++x)
            out += s.At(x, y) == 0 ? '#' : '.';
        out += '\n';
    }
    return out;
}

// How many black pixels a row (or a column) of the surface has.
int Row(const TGdiSurface& s, int y, int width)
{
    int n = 0;
    for (int x = 0; x < width; ++x)
        n += s.At(x, y) == 0;
    return n;
}

int Column(const TGdiSurface& s, int x, int height)
{
    int n = 0;
    for (int y = 0; y < height; ++y)
        n += s.At(x, y) == 0;
    return n;
}

TEST(Themes, ArrowsInTheFourDirections)
{
    // Size 4 from (2, 2): the unit triangles × 4 + (2, 2). Each arrow stays inside its points'
    // box and is narrow at its tip, wide at its base.
    const struct {
        TScrollDirection Direction;
        TRect Box;
    } cases[] = {{sdLeft, {2, 2, 6, 10}}, {sdRight, {2, 2, 6, 10}}, {sdUp, {2, 2, 10, 6}}, {sdDown, {2, 2, 10, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Direction));
        TGdiSurface s(14, 14);
        TVCLCanvas canvas;
        canvas.SetHandle(s.DC);
        canvas.Pen().SetColor(clBlack);
        canvas.Brush().SetColor(clRed);
        canvas.Pen().SetWidth(3);
        DrawArrow(&canvas, c.Direction, TPoint{2, 2}, 4);
        const TRect ink = s.Ink();
        EXPECT_GE(ink.Left, c.Box.Left);
        EXPECT_GE(ink.Top, c.Box.Top);
        EXPECT_LE(ink.Right, c.Box.Right + 1);
        EXPECT_LE(ink.Bottom, c.Box.Bottom + 1);
        EXPECT_EQ(s.At(ink.Left + ink.Width() / 2, ink.Top + ink.Height() / 2), 0u); // filled in the pen colour
        switch (c.Direction) {
        case sdLeft: EXPECT_LT(Column(s, ink.Left, 14), Column(s, ink.Right - 1, 14)); break;
        case sdRight: EXPECT_GT(Column(s, ink.Left, 14), Column(s, ink.Right - 1, 14)); break;
        case sdUp: EXPECT_LT(Row(s, ink.Top, 14), Row(s, ink.Bottom - 1, 14)); break;
        case sdDown: EXPECT_GT(Row(s, ink.Top, 14), Row(s, ink.Bottom - 1, 14)); break;
        }
        // Pen width and brush colour are put back.
        EXPECT_EQ(canvas.Pen().Width(), 3);
        EXPECT_EQ(canvas.Brush().Color(), clRed);
        canvas.SetHandle(0);
    }
    DrawArrow(nullptr, sdUp, TPoint{0, 0}, 4); // nothing, no crash
}

TEST(Themes, ScrollArrowsOfFrameControlsDrawThroughDrawArrow)
{
    // DrawFrameControl's arrow equals DrawArrow's at the centred place: size 20 / 5 = 4.
    const struct {
        uint32_t State;
        TScrollDirection Direction;
        TPoint At;
    } cases[] = {
        {DFCS_SCROLLUP, sdUp, {6, 8}},
        {DFCS_SCROLLDOWN, sdDown, {6, 8}},
        {DFCS_SCROLLLEFT, sdLeft, {8, 6}},
        {DFCS_SCROLLRIGHT, sdRight, {8, 6}},
    };
    for (const auto& c : cases) {
        TGdiSurface frame(20, 20), arrow(20, 20);
        DrawFrameControl(frame.DC, TRect{0, 0, 20, 20}, DFC_SCROLL, c.State);
        TVCLCanvas canvas;
        canvas.SetHandle(arrow.DC);
        DrawArrow(&canvas, c.Direction, c.At, 4);
        canvas.SetHandle(0);
        EXPECT_EQ(Pixels(frame, TRect{2, 2, 18, 18}), Pixels(arrow, TRect{2, 2, 18, 18})) << c.State;
    }
}

} // namespace
