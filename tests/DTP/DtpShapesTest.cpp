// Layout shapes: geometry, hit tests, the star, text sizes, assignment between kinds, hidden
// shapes and pictures that cannot be loaded.
#include "DtpTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace QVdtp;

namespace {

// Both shapes get bounds whose first corner lies beyond the second. MoveTo shifts every coordinate
// by the point minus the smaller corner: for the rectangle (5, 5) − (10, 20) = (−5, −15), so {30,
// 40, 10, 20} becomes {25, 25, 5, 5}. The reversed order, and with it the line's direction,
// survives the move.
TEST(DtpShapes, LineKeepsItsDirectionWhenMoved)
{
    TLineShape line;
    line.SetBounds(TRect{100, 100, 50, 50});
    line.MoveTo(TPoint{0, 0});
    EXPECT_EQ(line.Bounds(), (TRect{50, 50, 0, 0}));
    TRectangleShape r;
    r.SetBounds(TRect{30, 40, 10, 20});
    r.MoveTo(TPoint{5, 5});
    EXPECT_EQ(r.Bounds(), (TRect{25, 25, 5, 5}));
}

// The table pins the line's tolerance band as the code has it. y = −2 still hits but y = 2 does
// not, and the far end x = 100 misses like a rectangle's right edge. Any change to the hit rule
// must keep every row.
TEST(DtpShapes, HitTests)
{
    TLineShape line;
    line.SetBounds(TRect{0, 0, 100, 0});
    const struct {
        double X, Y;
        bool Hit;
    } rows[] = {{50, -2, true}, {50, 1, true}, {50, 2, false}, {50, -2.6, false}, {-2, 0, false},
                {99, 0, true}, {100, 0, false}, {50, 0, true}};
    // Each row's coordinates are streamed into the failure message, so a broken row names itself.
    for (const auto& r : rows)
        EXPECT_EQ(line.PtInShape(TFloatPoint{r.X, r.Y}), r.Hit) << r.X << ", " << r.Y;
    // For the diagonal, the distance from (50, y) to the line y = x is (y − 50)/√2. That gives
    // 2.83 for y = 54 and 3.54 for y = 55, which brackets the tolerance in this direction.
    TLineShape diagonal;
    diagonal.SetBounds(TRect{0, 0, 100, 100});
    EXPECT_TRUE(diagonal.PtInShape(TFloatPoint{50, 52}));
    EXPECT_TRUE(diagonal.PtInShape(TFloatPoint{50, 54})) << "2.8 from the line";
    EXPECT_FALSE(diagonal.PtInShape(TFloatPoint{50, 55})) << "inside the box but 3.5 from the line";
    EXPECT_FALSE(diagonal.PtInShape(TFloatPoint{80, 20}));

    TRectangleShape rect;
    // The bounds are again written with the larger corner first, so the shape covers 0..10 on both
    // axes.
    rect.SetBounds(TRect{10, 10, 0, 0});
    EXPECT_TRUE(rect.PtInShape(TFloatPoint{0, 0})) << "left and top edges belong to the shape";
    EXPECT_FALSE(rect.PtInShape(TFloatPoint{10, 5})) << "the right edge does not";
    // ShapeInRect needs the whole shape inside. Moving the test rectangle's left side to 1 leaves
    // column 0 out, so the second call fails.
    EXPECT_TRUE(rect.ShapeInRect(TFloatRect{-1, -1, 11, 11}));
    EXPECT_FALSE(rect.ShapeInRect(TFloatRect{1, -1, 11, 11}));
}

// A 100 × 60 box gives a regular star centred at (50, 30). Its outer radius is half the smaller
// side (30), not stretched to the width, so x only spans 24..76. The inner radius is two fifths of
// that (12). For example, the first inner vertex is (50 − 12·sin30°, 30 − 12·cos30°) = (44, 19.6),
// rounded to (44, 20).
TEST(DtpShapes, StarRadiiAndVertices)
{
    TStarShape star;
    EXPECT_EQ(star.AspectRatio(), 1.0);
    star.SetBounds(TRect{0, 0, 100, 60});
    EXPECT_EQ(star.OuterRadius(), 30);
    EXPECT_EQ(star.InnerRadius(), 12);
    // Centre (50, 30); inner vertex at −30° from straight up, then outer at k·60°, inner at k·60°+30°.
    const std::vector<TPoint> expected = {{44, 20}, {50, 0},  {56, 20}, {76, 15}, {62, 30}, {76, 45},
                                          {56, 40}, {50, 60}, {44, 40}, {24, 45}, {38, 30}, {24, 15}};
    EXPECT_EQ(star.Vertices(), expected);
}

// FontHeight is the point size turned into pixels at 96 per inch and negated: 48·4/3 → −64 and 12
// → −16.
TEST(DtpShapes, TextSizesAndAssignment)
{
    TTextShape text;
    EXPECT_EQ(text.FontSize(), 48);
    EXPECT_EQ(text.FontHeight(), -64);
    EXPECT_EQ(text.FontName(), "Arial");
    text.SetFontSize(12);
    EXPECT_EQ(text.FontHeight(), -16);

    text.SetBounds(TRect{1, 2, 3, 4});
    text.SetRotation(0.5);
    text.SetVisible(true);
    text.SetAspectRatio(2);
    text.SetColor(0x112233);
    text.SetFillColor(0x445566);
    TRectangleShape rect;
    rect.SetBorderWidth(7);
    // Assign copies the members both kinds share. A member the source lacks is reset to the
    // default rather than kept, which is why the border width of 7 becomes 1.
    rect.Assign(&text);
    EXPECT_EQ(rect.Bounds(), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(rect.Rotation(), 0.5);
    EXPECT_TRUE(rect.Visible());
    EXPECT_EQ(rect.AspectRatio(), 2.0);
    EXPECT_EQ(rect.Color(), 0x112233);
    EXPECT_EQ(rect.FillColor(), 0x445566);
    EXPECT_EQ(rect.BorderWidth(), 1) << "the text shape has no border: the file's default";
}

// Pixels of a page with one picture shape that cannot be decoded, painted twice (a clock's
// second) and then given a real picture.
TEST(DtpShapes, PictureThatCannotBeLoadedShowsThePlaceholderAndANewNameReloads)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes carry a .png name but no picture, so decoding fails on content, not on a
        // missing file.
        f.write("this is no picture at all");
    }
    const QString good = dir.filePath(QStringLiteral("red.png"));
    // A 40 × 20 picture: the expected aspect ratio of 0.5 below is its height over its width.
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(good));

    auto doc = DtpTest::MakeDocument(960, 540);
    // AddShape returns the base type. The cast is only valid because the class passed in is
    // TBitmapShape.
    auto* pic = static_cast<TBitmapShape*>(doc->Pages().Items(0)->Shapes().AddShape(ClassOf<TBitmapShape>()));
    pic->SetVisible(true);
    pic->SetBounds(TRect{100, 100, 300, 200});
    pic->SetImageFileName(bad);
    QImage first, second;
    ASSERT_NO_THROW(first = DtpTest::Render(*doc));
    ASSERT_NO_THROW(second = DtpTest::Render(*doc)) << "every paint after the first";
    EXPECT_FALSE(pic->LoadError().isEmpty());
    // Column 100 is the left edge of the shape's bounds, where the placeholder draws its frame;
    // (200, 190) lies inside, where it stays white.
    EXPECT_EQ(first.pixelColor(100, 150), QColor(Qt::black)) << "the placeholder's frame";
    EXPECT_EQ(first.pixelColor(200, 190), QColor(Qt::white));

    // Setting a new name loads again and clears the earlier error.
    pic->SetImageFileName(good);
    const QImage third = DtpTest::Render(*doc);
    EXPECT_EQ(third.pixelColor(200, 150), QColor(255, 0, 0)) << "the new picture, stretched";
    EXPECT_EQ(pic->AspectRatio(), 0.5);
    EXPECT_TRUE(pic->LoadError().isEmpty()) << pic->LoadError().toStdString();

    // Reading /dev/zero would never end, so a Render that returns shows the path is turned down
    // before any read. The URL likewise leaves only the placeholder's white inside.
    pic->SetImageFileName(QStringLiteral("/dev/zero"));
    EXPECT_EQ(DtpTest::Render(*doc).pixelColor(200, 190), QColor(Qt::white)) << "no device is read";
    pic->SetImageFileName(QStringLiteral("http://example.invalid/x.png"));
    EXPECT_EQ(DtpTest::Render(*doc).pixelColor(200, 190), QColor(Qt::white));
}

TEST(DtpShapes, HiddenShapesAreNeitherDrawnNorHitOutsideDesignMode)
{
    auto doc = DtpTest::MakeDocument(960, 540);
    auto* rect = static_cast<TRectangleShape*>(doc->Pages().Items(0)->Shapes().AddShape(ClassOf<TRectangleShape>()));
    rect->SetBounds(TRect{100, 100, 300, 300});
    // Colours are integers with red in the low byte, so 0x0000FF draws as (255, 0, 0) at the frame
    // and 0x00FF00 as green fill.
    rect->SetColor(0x0000FF);
    rect->SetFillColor(0x00FF00);
    rect->SetVisible(false);
    QImage img = DtpTest::Render(*doc);
    EXPECT_EQ(img.pixelColor(200, 200), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(100, 200), QColor(Qt::white));
    // Outside design mode a hidden shape is also skipped by hit testing, not just by painting.
    EXPECT_EQ(doc->ShapeAtPos(TFloatPoint{200, 200}), nullptr);

    // In design mode the hidden rectangle gets its frame and can be picked, but its fill is still
    // not painted.
    doc->SetDesignMode(true);
    img = DtpTest::Render(*doc);
    EXPECT_EQ(img.pixelColor(200, 200), QColor(Qt::white)) << "no fill in design mode either";
    EXPECT_NE(img.pixelColor(100, 150), QColor(Qt::white)) << "but its frame";
    EXPECT_EQ(doc->ShapeAtPos(TFloatPoint{200, 200}), rect);

    doc->SetDesignMode(false);
    rect->SetVisible(true);
    img = DtpTest::Render(*doc);
    EXPECT_EQ(img.pixelColor(200, 200), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(100, 200), QColor(255, 0, 0));
}

} // namespace
