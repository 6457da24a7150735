// Shapes, images, bevels and panels: where they draw (geometry and pixels of the painted
// widgets), the panel's border padding and its tool-control answer.
#include "Compat/Controls/ExtCtrls.h"

#include "Platform/Ui/Form.h"

#include <QApplication>
#include <QWidget>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QColor Shadow()
{
    const COLORREF c = GetSysColor(COLOR_BTNSHADOW);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TEST(ExtCtrlsTest, ShapesFitTheirFigureIntoTheirBounds)
{
    struct TCase {
        const char* What;
        int W, H, Pen;
        TShapeType Shape;
        TRect Rect;
        int Corner;
    };
    const TCase cases[] = {
        {"circle in 100 × 50", 100, 50, 1, stCircle, {25, 0, 75, 50}, 0},
        {"rounded rectangle: corner S div 4", 100, 50, 1, stRoundRect, {0, 0, 100, 50}, 12},
        {"rounded square", 100, 50, 1, stRoundSquare, {25, 0, 75, 50}, 12},
        {"thick pen: inset by half of it", 100, 50, 4, stRectangle, {2, 2, 99, 49}, 0},
        {"no pen: the whole bounds", 100, 50, 0, stEllipse, {0, 0, 100, 50}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TShape::TGeometry g = TShape::Geometry(c.W, c.H, c.Pen, c.Shape);
        EXPECT_EQ(g.Rect, c.Rect);
        EXPECT_EQ(g.Corner, c.Corner);
    }

    // Painted: a 100 × 50 circle leaves the corners and the strips beside it empty.
    Ui::TForm form;
    form.SetBounds(0, 0, 200, 100);
    TShape shape;
    shape.SetParent(&form);
    shape.SetBounds(0, 0, 100, 50);
    shape.SetShape(stCircle);
    shape.Brush()->SetColor(clRed);
    const QImage image = shape.Widget()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(image.pixelColor(50, 25), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(10, 25), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(90, 25), QColor(255, 0, 0));
}

TEST(ExtCtrlsTest, ImagesPlaceTheirPicture)
{
    TImage image;
    image.SetBounds(0, 0, 100, 100);
    TBitmap picture(200, 100);
    picture.Clear(clBlue);
    image.Picture()->SetGraphic(&picture);
    struct TCase {
        const char* What;
        bool Stretch, Proportional, Center;
        TRect Rect;
    };
    const TCase cases[] = {
        {"as it is", false, false, false, {0, 0, 200, 100}},
        {"stretched", true, false, false, {0, 0, 100, 100}},
        {"proportional", false, true, false, {0, 0, 100, 50}},
        {"proportional and centred", false, true, true, {0, 25, 100, 75}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        image.SetStretch(c.Stretch);
        image.SetProportional(c.Proportional);
        image.SetCenter(c.Center);
        EXPECT_EQ(image.DestRect(), c.Rect);
    }
    // Painted proportional and centred: a band across the middle.
    Ui::TForm form;
    form.SetBounds(0, 0, 200, 200);
    image.SetParent(&form);
    const QImage painted = image.Widget()->grab().toImage();
    EXPECT_EQ(painted.pixelColor(50, 30), QColor(0, 0, 255));
    EXPECT_EQ(painted.pixelColor(50, 70), QColor(0, 0, 255));
    EXPECT_NE(painted.pixelColor(50, 10), QColor(0, 0, 255));
    EXPECT_NE(painted.pixelColor(50, 90), QColor(0, 0, 255));
    image.SetParent(nullptr);

    // A picture that covers the control makes it opaque; a centred smaller one does not.
    EXPECT_FALSE(image.ControlStyle() & csOpaque);
    image.SetCenter(false);
    image.SetProportional(false);
    image.SetStretch(true);
    EXPECT_TRUE(image.ControlStyle() & csOpaque);

    // Only a bitmap can be drawn on; an empty picture first gets one of the image's size.
    TImage empty;
    empty.SetBounds(0, 0, 30, 20);
    TCanvasQuartzEx& canvas = empty.ImageCanvas();
    EXPECT_EQ(canvas.Width(), 30);
    EXPECT_EQ(empty.Picture()->Height(), 20);
    TIcon icon;
    TImage withIcon;
    withIcon.Picture()->SetGraphic(&icon);
    try {
        withIcon.ImageCanvas();
        ADD_FAILURE() << "an icon cannot be drawn on";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can only modify an image if it contains a bitmap"));
    }
}

TEST(ExtCtrlsTest, APaintBoxPaintsThroughOnPaintWithItsColourAndFont)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 200, 200);
    TPaintBox box;
    box.SetParent(&form);
    EXPECT_EQ(box.Width(), 105);
    box.SetBounds(0, 0, 40, 30);
    box.SetColor(clBlue);
    box.Font().SetSize(17);
    int paints = 0;
    box.OnPaint = [&](TObject* sender) {
        ++paints;
        EXPECT_EQ(sender, &box);
        EXPECT_EQ(box.Canvas().Font().Size(), 17);
        box.Canvas().FillRect(TRect{0, 0, 20, 30}); // the brush is the box's colour
    };
    const QImage image = box.Widget()->grab().toImage();
    EXPECT_GE(paints, 1);
    EXPECT_EQ(image.pixelColor(10, 15), QColor(0, 0, 255));
}

TEST(ExtCtrlsTest, BevelsDrawTheirLinesAndSpacersNothing)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 200, 100);
    TBevel bevel;
    bevel.SetParent(&form);
    bevel.SetBounds(0, 0, 50, 40);
    // Lowered box: shadow on the top and left, white on the right and bottom.
    QImage image = bevel.Widget()->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 20), Shadow());
    EXPECT_EQ(image.pixelColor(25, 0), Shadow());
    EXPECT_EQ(image.pixelColor(49, 20), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(25, 39), QColor(255, 255, 255));
    // Raised top line: white then shadow.
    bevel.SetStyle(bsRaised);
    bevel.SetShape(bsTopLine);
    image = bevel.Widget()->grab().toImage();
    EXPECT_EQ(image.pixelColor(25, 0), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(25, 1), Shadow());
    const QColor inside = image.pixelColor(25, 20);
    // A spacer draws nothing at run time: the bevel looks like its empty inside everywhere.
    bevel.SetShape(bsSpacer);
    image = bevel.Widget()->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), inside);
    EXPECT_EQ(image.pixelColor(25, 1), inside);
    EXPECT_EQ(image.pixelColor(49, 39), inside);
}

TEST(ExtCtrlsTest, PanelsKeepTheirBorderClearAndDrawTheirBevels)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 300, 200);
    TPanel panel;
    panel.SetParent(&form);
    panel.SetBounds(0, 0, 185, 41);
    EXPECT_EQ(panel.Color(), clBtnFace);
    EXPECT_EQ(panel.BevelOuter(), bvRaised);
    EXPECT_EQ(panel.BevelInner(), bvNone);
    EXPECT_FALSE(panel.ControlStyle() & csOpaque); // parent background

    // Border width 4: padding 4 on every side, so an aligned child keeps 4 from the edge.
    panel.SetBorderWidth(4);
    EXPECT_EQ(panel.Padding().Left(), 4);
    EXPECT_EQ(panel.Padding().Bottom(), 4);
    TWinControl child;
    child.SetParent(&panel);
    child.SetAlign(Ui::TAlignLayout::Client);
    panel.Realign();
    EXPECT_EQ(child.BoundsRect(), (TRect{4, 4, 181, 37}));
    // The client rectangle left for contents: border and bevel.
    TRect r{0, 0, 185, 41};
    panel.AdjustClientRect(r);
    EXPECT_EQ(r, (TRect{5, 5, 180, 36}));

    // Raised outer bevel: white at the top left, shadow at the bottom right.
    panel.SetBorderWidth(0);
    child.SetParent(nullptr);
    const QImage image = panel.Widget()->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 20), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(90, 0), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(184, 20), Shadow());
    EXPECT_EQ(image.pixelColor(90, 40), Shadow());

    // A locked panel is no tool control.
    EXPECT_EQ(panel.Perform(CM_ISTOOLCONTROL), 1);
    panel.SetLocked(true);
    EXPECT_EQ(panel.Perform(CM_ISTOOLCONTROL), 0);
}

} // namespace
