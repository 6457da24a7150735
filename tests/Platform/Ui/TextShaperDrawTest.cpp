// Glyphs above the raster engine's cached size are blitted from images rendered once; they must
// look like what the engine draws from the outlines.
#include "Platform/Ui/TextShaper.h"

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
