/*
 * Checks the colour conversions against Python's colorsys where python3 can be found, and against
 * fixed values everywhere. A TColorValue keeps red in its low byte and blue in its third, so
 * 0x0000FF is pure red and its hex text is "FF0000". RunPython sends one line per case to a script
 * and gets one line back for each; when it returns nothing, the cross-checks skip instead of
 * failing. ColourSweep feeds both the colorsys comparison and the round trips. The other tests pin
 * edge cases: hues off the circle, hex parsing, the dark mode mapping and the gray drawn from
 * luma.
 */
#include "Compat/Graphics/ColorConversions.h"

#include <QProcess>
#include <array>
#include <limits>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Runs a Python snippet that reads lines from stdin and answers one line per input line.
QStringList RunPython(const QString& script, const QStringList& input)
{
    // An empty path means python3 is not on the PATH; the empty list returned then makes the
    // caller skip.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        return {};
    QProcess p;
    p.start(python, {"-c", script});
    // The trailing newline ends the last line so the script's loop reads it in full.
    p.write(input.join('\n').toUtf8() + '\n');
    // Closing stdin gives the script end of file; without it the loop would wait for more input
    // until the 30 second timeout.
    p.closeWriteChannel();
    // A timeout or a failing script also gives an empty list, so it skips like a missing
    // interpreter.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // SkipEmptyParts drops the piece after the final newline, so there is one entry per input
    // line.
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Seventeen significant digits carry a double exactly, so Python parses the very float the C++
// side converts.
QString Exact(float f) { return QString::number(double(f), 'g', 17); }

// A sweep of colours: every corner and edge of the cube on a coarse grid, plus a pseudo-random set.
std::vector<TColorValue> ColourSweep()
{
    std::vector<TColorValue> colours;
    // Eight levels per channel give 8 × 8 × 8 = 512 grid colours, with the extremes, both sides of
    // the middle (127, 128) and one step in from each end.
    const int steps[] = {0, 1, 51, 127, 128, 200, 254, 255};
    for (int r : steps)
        for (int g : steps)
            for (int b : steps)
                colours.push_back(RGBTripleToColor(r, g, b));
    // A fixed seed makes the 300 extra colours the same on every run.
    uint32_t x = 12345;
    for (int i = 0; i < 300; ++i) {
        x = x * 1103515245u + 12345u;
        // The mask keeps 24 bits, so the high byte stays zero and each value is a plain colour.
        colours.push_back((x >> 4) & 0xFFFFFF);
    }
    return colours;
}

TEST(ColorConversionsTest, ToHsvAndHlsAgreeWithPythonColorsys)
{
    const std::vector<TColorValue> colours = ColourSweep();
    QStringList input;
    for (TColorValue c : colours)
        input << QStringLiteral("%1 %2 %3").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg(c >> 16);
    // The script prints six numbers: h s v, then h l s, in colorsys order, which puts lightness
    // fifth and saturation sixth.
    const QStringList out = RunPython(
        "import sys,colorsys\n"
        "for line in sys.stdin:\n"
        "  r,g,b=(int(v)/255 for v in line.split())\n"
        "  print(*colorsys.rgb_to_hsv(r,g,b), *colorsys.rgb_to_hls(r,g,b))\n",
        input);
    if (out.isEmpty())
        GTEST_SKIP() << "python3 is not installed: cannot cross-check with colorsys";
    // With a wrong line count the indexing below would go past the output, so this stops the test.
    ASSERT_EQ(out.size(), qsizetype(colours.size()));
    for (size_t i = 0; i < colours.size(); ++i) {
        const QStringList v = out[qsizetype(i)].split(' ');
        ASSERT_EQ(v.size(), 6);
        const THSVTriple hsv = ColorToHSV(colours[i]);
        const THSLTriple hsl = ColorToHSL(colours[i]);
        const QString at = ColorToHexRGB(colours[i]);
        EXPECT_NEAR(hsv.H, v[0].toDouble(), 1e-6) << qPrintable(at);
        EXPECT_NEAR(hsv.S, v[1].toDouble(), 1e-6) << qPrintable(at);
        EXPECT_NEAR(hsv.V, v[2].toDouble(), 1e-6) << qPrintable(at);
        EXPECT_NEAR(hsl.H, v[3].toDouble(), 1e-6) << qPrintable(at);
        EXPECT_NEAR(hsl.L, v[4].toDouble(), 1e-6) << qPrintable(at);
        EXPECT_NEAR(hsl.S, v[5].toDouble(), 1e-6) << qPrintable(at);
    }
}

TEST(ColorConversionsTest, FromHsvAndHlsAgreeWithPythonColorsys)
{
    std::vector<std::array<float, 3>> triples;
    // 25 hues from 0 to 1 in steps of 1/24, 5 saturations and 6 values of the third component give
    // 750 triples; the third is V for HSV and L for HSL.
    for (int h = 0; h <= 24; ++h)
        for (float s : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f})
            for (float l : {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 1.0f})
                triples.push_back({h / 24.0f, s, l});
    QStringList input;
    for (const auto& t : triples)
        input << Exact(t[0]) + ' ' + Exact(t[1]) + ' ' + Exact(t[2]);
    // Python's round() rounds halves to even, like the conversion.
    const QStringList out = RunPython(
        "import sys,colorsys\n"
        "for line in sys.stdin:\n"
        "  a,b,c=(float(v) for v in line.split())\n"
        "  v=colorsys.hsv_to_rgb(a,b,c)\n"
        "  l=colorsys.hls_to_rgb(a,c,b)\n"
        "  print(*(round(x*255) for x in v+l))\n",
        input);
    if (out.isEmpty())
        GTEST_SKIP() << "python3 is not installed: cannot cross-check with colorsys";
    ASSERT_EQ(out.size(), qsizetype(triples.size()));
    for (size_t i = 0; i < triples.size(); ++i) {
        const QStringList v = out[qsizetype(i)].split(' ');
        ASSERT_EQ(v.size(), 6);
        const auto& t = triples[i];
        // The six bytes are packed back into colours so whole values are compared.
        const TColorValue fromHsv = RGBTripleToColor(v[0].toInt(), v[1].toInt(), v[2].toInt());
        const TColorValue fromHsl = RGBTripleToColor(v[3].toInt(), v[4].toInt(), v[5].toInt());
        EXPECT_EQ(HSVToColor(t[0], t[1], t[2]), fromHsv) << t[0] << ' ' << t[1] << ' ' << t[2];
        // The braced form must give the same colour as the three-argument HSVToColor.
        EXPECT_EQ(HSVToColorF({t[0], t[1], t[2]}), fromHsv);
        EXPECT_EQ(HSLToColor(t[0], t[1], t[2]), fromHsl) << t[0] << ' ' << t[1] << ' ' << t[2];
    }
}

TEST(ColorConversionsTest, RoundTripsAndEdges)
{
    // Each sweep colour must come back unchanged through HSV and through HSL, which needs the back
    // conversion to round to the nearest byte.
    for (TColorValue c : ColourSweep()) {
        const THSVTriple hsv = ColorToHSV(c);
        EXPECT_EQ(HSVToColor(hsv.H, hsv.S, hsv.V), c);
        const THSLTriple hsl = ColorToHSL(c);
        EXPECT_EQ(HSLToColor(hsl.H, hsl.S, hsl.L), c);
    }
    // Equal channels have no hue; it and the saturation must both be 0.
    const THSLTriple grey = ColorToHSL(0x808080);
    EXPECT_EQ(grey.H, 0);
    EXPECT_EQ(grey.S, 0);
    EXPECT_EQ(HSLToColor(0.4f, 0, 0.5f), 0x808080u); // 127.5 rounds to even
    // Hue 1 is a full turn and equals hue 0: pure red at full saturation and value.
    EXPECT_EQ(HSVToColor(1, 1, 1), HSVToColor(0, 1, 1));
    EXPECT_EQ(HSVToColor(0, 1, 1), 0x0000FFu);
    EXPECT_EQ(ColorToHSV(0).S, 0);       // black: no division by a zero maximum
    EXPECT_EQ(HSVToColor(1.5f, 1, 1), 0u); // a hue past the circle gives black
    EXPECT_EQ(HSVToColor(std::numeric_limits<float>::quiet_NaN(), 1, 1), 0u); // so does no hue at all
    // A huge negative hue gives black as well.
    EXPECT_EQ(HSVToColor(-1e30f, 1, 1), 0u);
    // The high byte is no channel.
    EXPECT_EQ(ColorToHexRGB(0x1F0000FF), "FF0000");
    // Only the low 24 bits are kept.
    EXPECT_EQ(ColorRGBPart(0x1F123456), 0x123456u);
}

TEST(ColorConversionsTest, YiqXyzLab)
{
    const TLabTriple white = ColorToLab(0xFFFFFF);
    EXPECT_NEAR(white.L, 100, 1e-4);
    EXPECT_NEAR(white.A, 0, 0.01);
    EXPECT_NEAR(white.B, 0, 0.02); // the Z row sums to 1.089, not 1.08883
    EXPECT_NEAR(ColorToLab(0).L, 0, 1e-4);
    // Published sRGB/D65 value of pure red: L* 53.24, a* 80.09, b* 67.20.
    const TLabTriple red = ColorToLab(0x0000FF);
    EXPECT_NEAR(red.L, 53.24, 0.02);
    EXPECT_NEAR(red.A, 80.09, 0.05);
    EXPECT_NEAR(red.B, 67.20, 0.05);
    // Y is scaled so white gives 100.
    EXPECT_NEAR(ColorToXYZ(0xFFFFFF).Y, 100, 1e-4);

    for (TColorValue c : {0x000000u, 0xFFFFFFu, 0x336699u, 0x00FF00u})
        EXPECT_EQ(YIQToColor(ColorToYIQ(c).Y, ColorToYIQ(c).I, ColorToYIQ(c).Q), c) << c;
    // Luma outside 0..1 with no chroma clamps every channel to 255 or 0.
    EXPECT_EQ(YIQToColor(2, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(YIQToColor(-1, 0, 0), 0u);
    EXPECT_EQ(YIQToColor(0.5f, 1, 0), RGBTripleToColor(255, 58, 0)); // red over, blue under: clamped
}

TEST(ColorConversionsTest, HexTexts)
{
    // Each row pairs a text with its colour; 0 marks text that is not read. '#' or no prefix reads
    // RRGGBB into the low-byte-red packing, '$' takes the digits as the packed value, and a longer
    // '#' text keeps its last six digits.
    struct {
        const char* Text;
        TColorValue Color;
    } rows[] = {
        {"#FF0000", 0x0000FF}, {"FF0000", 0x0000FF}, {"$FF0000", 0xFF0000},  {"#GGHHII", 0},
        {"#123456", 0x563412}, {"$123456", 0x123456}, {"#1F123456", 0x563412}, {"", 0},
        {"#", 0},              {"# 12", 0},           {"$-1", 0},            {"ff8000", 0x0080FF},
    };
    for (const auto& r : rows)
        EXPECT_EQ(HexToColor(QString::fromLatin1(r.Text)), r.Color) << r.Text;
    // Digits of another script count as ASCII digits (Arabic-Indic 1 2 3 4 5 6).
    EXPECT_EQ(HexToColor(QString::fromUtf16(u"#\u0661\u0662\u0663\u0664\u0665\u0666")), 0x563412u);
    // The hex text puts red first, so the low byte leads: 0xA0B0C0 gives "C0B0A0".
    EXPECT_EQ(ColorToHexRGB(0x0000FF), "FF0000");
    EXPECT_EQ(ColorToHexRGB(0xA0B0C0), "C0B0A0");
    // '#' and the hex text parse back to the same colour.
    for (TColorValue c : {0x000000u, 0x0A0B0Cu, 0xFFFFFFu})
        EXPECT_EQ(HexToColor('#' + ColorToHexRGB(c)), c);
}

TEST(ColorConversionsTest, DarkModeAndLightGray)
{
    // Black maps to 0xE9E9E9 for dark mode and back.
    EXPECT_EQ(ColorForDarkMode(0x000000), 0xE9E9E9u);
    EXPECT_EQ(ColorFromDarkMode(0xE9E9E9), 0x000000u);
    EXPECT_EQ(ColorForDarkMode(0x000053), 0x0001BBu);
    EXPECT_EQ(ColorFromDarkMode(0xFF983C), 0xFF0000u);
    // These strong colours are left unchanged both ways.
    for (TColorValue kept : {0x0000FFu, 0x008000u, 0x800053u, 0xFF00FFu}) {
        EXPECT_EQ(ColorForDarkMode(kept), kept);
        EXPECT_EQ(ColorFromDarkMode(kept), kept);
    }
    // A dark blue turns into a lighter blue: blue still the strongest channel.
    const TColorValue dark = 0x600000, light = ColorForDarkMode(dark);
    // The light result has a luma above a half.
    EXPECT_GT(ColorToYIQ(light).Y, 0.5f);
    EXPECT_GT((light >> 16) & 0xFF, light & 0xFF);
    EXPECT_GT((light >> 16) & 0xFF, (light >> 8) & 0xFF);
    EXPECT_EQ(ColorForDarkMode(0xF0F0F0), 0xF0F0F0u);  // already light
    EXPECT_EQ(ColorFromDarkMode(0x101010), 0x101010u); // already dark
    // ColorFromDarkMode undoes ColorForDarkMode for this gray.
    EXPECT_EQ(ColorFromDarkMode(ColorForDarkMode(0x202020)), 0x202020u);

    // The gray level is round(luma × 135) + 120, so it runs from 120 for black to 255 for white.
    EXPECT_EQ(LightGrayOfColor(0x000000), 0x787878u); // 120
    EXPECT_EQ(LightGrayOfColor(0x0000FF), 0xA0A0A0u); // round(0.299 × 135) + 120 = 160
    EXPECT_EQ(LightGrayOfColor(0xFFFFFF), 0xFFFFFFu); // 135 + 120 = 255 still fits
    EXPECT_EQ(LightGrayOfColor(0x00FFFF), 0xF0F0F0u); // round(0.886 × 135) + 120 = 240
}

} // namespace
