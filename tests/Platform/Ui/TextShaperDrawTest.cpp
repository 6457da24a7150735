// Glyphs above the raster engine's cached size are blitted from images rendered once; they must
// look like what the engine draws from the outlines.
#include "Platform/Ui/TextShaper.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QImage Draw(const Ui::TTextFace& face, const Ui::TShapedText& shaped, double size, QPainter::CompositionMode mode)
{
    QImage image(900, 140, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(mode);
    face.Draw(p, shaped, QPointF(10.3, 100), size, Qt::white);
    p.end();
    return image;
}

} // namespace

TEST(TextShaperDraw, BlittedGlyphsMatchTheOutlines)
{
    Ui::TTextFace face(QStringLiteral("Liberation Sans"), false, false);
    auto shaped = face.Shape(QStringLiteral("Amazing grace, how sweet"));
    // Source-over takes the image path; "plus" onto black gives the same picture through the
    // raster engine's outline path.
    QImage blitted = Draw(face, *shaped, 72, QPainter::CompositionMode_SourceOver);
    QImage outlined = Draw(face, *shaped, 72, QPainter::CompositionMode_Plus);
    int64_t difference = 0, ink = 0;
    for (int y = 0; y < blitted.height(); ++y)
        for (int x = 0; x < blitted.width(); ++x) {
            int a = qRed(blitted.pixel(x, y)), b = qRed(outlined.pixel(x, y));
            difference += std::abs(a - b);
            ink += b;
        }
    ASSERT_GT(ink, 255 * 2000);
    EXPECT_LT(double(difference) / double(ink), 0.05); // within 5 % of the ink, edges only
}

TEST(TextShaperDraw, HugeGlyphsAreFilledFromTheirOutlines)
{
    // A glyph far larger than the page is not rendered into an image of its own (at this size a
    // "W" alone would take more than a gigabyte, and would not fit the glyph cache, so it would
    // not be drawn at all): it is filled from its outline, clipped to the page.
    Ui::TTextFace face(QStringLiteral("Liberation Sans"), false, false);
    auto shaped = face.Shape(QStringLiteral("W"));
    const double size = 20000;
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const Ui::TOutlineElement& e : face.GlyphOutline(u'W', size))
        for (const QPointF& p : e.P)
            if (e.Kind != Ui::TOutlineElement::Close && !p.isNull()) {
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                bottom = std::min(bottom, p.y());
                top = std::max(top, p.y());
            }
    ASSERT_GT(right - left, size / 2);
    // The page shows the glyph's top left corner: the start of the first stroke is ink, the
    // space between the first two strokes further right is not.
    QImage page(200, 200, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::black);
    QPainter p(&page);
    face.Draw(p, *shaped, QPointF(20 - left, 20 + top), size, Qt::white);
    p.end();
    EXPECT_EQ(qRed(page.pixel(60, 40)), 255);
    EXPECT_EQ(qRed(page.pixel(10, 10)), 0);
}

namespace {

// Liberation Sans under a family name of its own, with no italic face beside it.
QString UprightOnlyFamily()
{
    static const QString family = [] {
        QFile file(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QByteArray font = file.readAll();
        const QString from = QStringLiteral("Liberation Sans"), to = QStringLiteral("Liberation Sanq");
        auto utf16be = [](const QString& s) {
            QByteArray b;
            for (QChar c : s)
                b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
            return b;
        };
        font.replace(utf16be(from), utf16be(to));
        font.replace(from.toLatin1(), to.toLatin1());
        QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(font));
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

// The left edge of the ink on a row, or -1.
int LeftInk(const QImage& image, int y)
{
    for (int x = 0; x < image.width(); ++x)
        if (qRed(image.pixel(x, y)) > 128)
            return x;
    return -1;
}

} // namespace

TEST(TextShaperDraw, ItalicOfAnUprightOnlyFamilyLeansTenDegrees)
{
    const QString family = UprightOnlyFamily();
    ASSERT_EQ(family, QStringLiteral("Liberation Sanq"));
    for (bool italic : {false, true}) {
        SCOPED_TRACE(italic ? "italic" : "upright");
        Ui::TTextFace face(family, false, italic);
        EXPECT_EQ(face.Metrics().ItalicAngle, italic ? -10 : 0);
        // The stem of an "l": its left edge moves right by tan 10° of the height climbed, in
        // the drawing as in the outline.
        auto shaped = face.Shape(QStringLiteral("l"));
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        face.Draw(p, *shaped, QPointF(50, 190), 150, Qt::white);
        p.end();
        const double lean = double(LeftInk(image, 90) - LeftInk(image, 180)) / 90;
        EXPECT_NEAR(lean, italic ? 0.1763 : 0, 0.03);
        double lowest = 1e9, highest = -1e9, xLow = 0, xHigh = 0;
        for (const Ui::TOutlineElement& e : face.GlyphOutline(u'l', 150))
            if (e.Kind != Ui::TOutlineElement::Close) {
                const QPointF& q = e.Kind == Ui::TOutlineElement::QuadTo ? e.P[1] : e.P[0];
                if (q.y() < lowest || (q.y() == lowest && q.x() < xLow))
                    lowest = q.y(), xLow = q.x();
                if (q.y() > highest || (q.y() == highest && q.x() < xHigh))
                    highest = q.y(), xHigh = q.x();
            }
        EXPECT_NEAR((xHigh - xLow) / (highest - lowest), italic ? 0.1763 : 0, 0.01);
    }
}
