// Glyphs above the raster engine's cached size are blitted from images rendered once; they must
// look like what the engine draws from the outlines.
#include "Platform/Ui/TextShaper.h"

#include <QImage>
#include <QPainter>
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
