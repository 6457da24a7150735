// Glyph outlines read from TrueType tables built here byte by byte: a sound square, and damaged
// glyphs that must be refused instead of being read past their end or expanded without bound.
#include "Platform/Ui/TextShaper.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

void Be16(QByteArray& b, int v)
{
    b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}

// A font's tables around the given glyphs: long loca offsets, maxp with the glyph count.
struct TTables {
    QByteArray Glyf, Loca, Head, Maxp;

    explicit TTables(const std::vector<QByteArray>& glyphs)
    {
        Head = QByteArray(54, '\0');
        Head[51] = 1; // indexToLocFormat: long offsets
        Maxp = QByteArray(6, '\0');
        Maxp[4] = char(glyphs.size() >> 8);
        Maxp[5] = char(glyphs.size() & 0xFF);
        auto offset = [&](int v) {
            Be16(Loca, v >> 16);
            Be16(Loca, v & 0xFFFF);
        };
        for (const QByteArray& g : glyphs) {
            offset(int(Glyf.size()));
            Glyf.append(g);
        }
        offset(int(Glyf.size()));
    }
};

// A simple glyph: one contour of on-curve points given as (x, y) words.
QByteArray Square()
{
    QByteArray g;
    Be16(g, 1);                 // one contour
    for (int v : {0, 0, 10, 10}) // bounding box
        Be16(g, v);
    Be16(g, 3);                 // last point of the contour
    Be16(g, 0);                 // no instructions
    for (int i = 0; i < 4; ++i)
        g.append(char(1));      // on curve, word coordinates
    for (int x : {0, 10, 0, -10})
        Be16(g, x);
    for (int y : {0, 0, 10, 0})
        Be16(g, y);
    return g;
}

// A composite header followed by components (flags, glyph, then what the flags announce).
QByteArray Composite(const std::vector<std::pair<int, int>>& components, int argumentBytes = 2)
{
    QByteArray g;
    Be16(g, -1);
    for (int v : {0, 0, 10, 10})
        Be16(g, v);
    for (size_t i = 0; i < components.size(); ++i) {
        int flags = components[i].first | (i + 1 < components.size() ? 0x20 : 0); // MORE_COMPONENTS
        Be16(g, flags);
        Be16(g, components[i].second);
        g.append(QByteArray(argumentBytes, '\0'));
    }
    return g;
}

} // namespace

TEST(TrueTypeOutline, SoundGlyphsAndComposites)
{
    TTables t({Square(), Composite({{0x2, 0}, {0x2, 0}})});
    std::vector<Ui::TOutlineElement> out;
    ASSERT_TRUE(Ui::TrueTypeGlyphOutline(t.Glyf, t.Loca, t.Head, t.Maxp, 0, 1.0, out));
    ASSERT_EQ(out.size(), 5u); // move, three lines, close
    EXPECT_EQ(out[0].Kind, Ui::TOutlineElement::MoveTo);
    EXPECT_EQ(out[2].P[0], QPointF(10, 10));
    EXPECT_EQ(out[4].Kind, Ui::TOutlineElement::Close);
    out.clear();
    ASSERT_TRUE(Ui::TrueTypeGlyphOutline(t.Glyf, t.Loca, t.Head, t.Maxp, 1, 2.0, out));
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(out[7].P[0], QPointF(20, 20));
}

TEST(TrueTypeOutline, DamagedGlyphsAreRefused)
{
    std::vector<Ui::TOutlineElement> out;
    // A component whose arguments are cut off by the end of the table.
    QByteArray cut = Composite({{0x2, 0}}, 0);
    TTables shortArgs({Square(), cut});
    EXPECT_FALSE(Ui::TrueTypeGlyphOutline(shortArgs.Glyf, shortArgs.Loca, shortArgs.Head, shortArgs.Maxp, 1, 1.0, out));
    // Word arguments and a 2 × 2 transform announced, bytes for byte arguments only.
    TTables shortTransform({Square(), Composite({{0x1 | 0x2 | 0x80, 0}}, 2)});
    EXPECT_FALSE(Ui::TrueTypeGlyphOutline(shortTransform.Glyf, shortTransform.Loca, shortTransform.Head,
                                          shortTransform.Maxp, 1, 1.0, out));
    // Composites of composites, each using the one below many times: 30^8 reads unbounded.
    std::vector<QByteArray> glyphs = {Square()};
    for (int level = 1; level <= 8; ++level)
        glyphs.push_back(Composite(std::vector<std::pair<int, int>>(30, {0x2, level - 1})));
    TTables bomb(glyphs);
    out.clear();
    EXPECT_FALSE(Ui::TrueTypeGlyphOutline(bomb.Glyf, bomb.Loca, bomb.Head, bomb.Maxp, 8, 1.0, out));
    // A glyph past the count of maxp, and a loca that points past the glyf table.
    EXPECT_FALSE(Ui::TrueTypeGlyphOutline(bomb.Glyf, bomb.Loca, bomb.Head, bomb.Maxp, 9, 1.0, out));
    TTables square({Square()});
    QByteArray loca = square.Loca;
    loca[7] = char(0x7F);
    EXPECT_FALSE(Ui::TrueTypeGlyphOutline(square.Glyf, loca, square.Head, square.Maxp, 0, 1.0, out));
}
