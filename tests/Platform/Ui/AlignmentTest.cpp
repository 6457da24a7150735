// Alignment of children on a 400 × 300 parent with padding 10: every kind, margins, anchors and
// two MostTop children, then the parent grows to 500 × 400. The rectangles were worked out by
// hand from the rules in Alignment.h.
#include "Platform/Ui/Alignment.h"
#include "Platform/Ui/Control.h"
#include "Platform/Ui/Form.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Ui::TAlignLayout;

// One child per row: its alignment inputs, its starting rectangle, and the rectangles expected
// after the first layout and after the parent grows.
struct TCase {
    const char* Name;
    TAlignLayout Align;
    Ui::TAnchors Anchors;
    Ui::TBounds Margins;
    QRectF Initial;
    bool Visible;
    QRectF Aligned; // at 400 × 300
    QRectF Resized; // at 500 × 400
};

const Ui::TBounds NoMargins{};
constexpr Ui::TAnchors Default = Ui::AnchorAlign;

// Traced at 400 × 300, the padding leaves (10,10)-(390,290). The MostTop rows take 20 and then
// 5+10+5, so Top starts at 50 and leaves 80. Bottom takes 250..290, Left with margins 2,3,4,5 ends
// at 12+50+4 = 66, and Right starts at 390-60 = 330. Client, Center, Fit and the rest share the
// free rectangle (66,80)-(330,250), 264 × 170: Center 40 × 20 sits at 66+112, 80+75, and Fit
// scales 100 × 50 by min(264/100, 170/50) = 2.64. Contents ignores the padding, and the margins of
// the anchored row change nothing.
const TCase Cases[] = {
    {"MostTop", TAlignLayout::MostTop, Default, NoMargins, {0, 0, 1, 20}, true, {10, 10, 380, 20}, {10, 10, 480, 20}},
    {"SecondMostTop", TAlignLayout::MostTop, Default, {5, 5, 5, 5}, {0, 0, 1, 10}, true, {15, 35, 370, 10}, {15, 35, 470, 10}},
    {"Top", TAlignLayout::Top, Default, NoMargins, {0, 0, 1, 30}, true, {10, 50, 380, 30}, {10, 50, 480, 30}},
    {"Bottom", TAlignLayout::Bottom, Default, NoMargins, {0, 0, 1, 40}, true, {10, 250, 380, 40}, {10, 350, 480, 40}},
    {"Left", TAlignLayout::Left, Default, {2, 3, 4, 5}, {0, 0, 50, 1}, true, {12, 83, 50, 162}, {12, 83, 50, 262}},
    {"Right", TAlignLayout::Right, Default, NoMargins, {0, 0, 60, 1}, true, {330, 80, 60, 170}, {430, 80, 60, 270}},
    {"Client", TAlignLayout::Client, Default, {1, 1, 1, 1}, {0, 0, 5, 5}, true, {67, 81, 262, 168}, {67, 81, 362, 268}},
    {"Contents", TAlignLayout::Contents, Default, NoMargins, {0, 0, 5, 5}, true, {0, 0, 400, 300}, {0, 0, 500, 400}},
    {"Center", TAlignLayout::Center, Default, NoMargins, {0, 0, 40, 20}, true, {178, 155, 40, 20}, {228, 205, 40, 20}},
    {"VertCenter", TAlignLayout::VertCenter, Default, NoMargins, {0, 0, 5, 10}, true, {66, 160, 264, 10}, {66, 210, 364, 10}},
    {"HorzCenter", TAlignLayout::HorzCenter, Default, NoMargins, {0, 0, 30, 5}, true, {183, 80, 30, 170}, {233, 80, 30, 270}},
    {"Horizontal", TAlignLayout::Horizontal, Default, NoMargins, {0, 100, 10, 12}, true, {66, 100, 264, 12}, {66, 100, 364, 12}},
    {"Vertical", TAlignLayout::Vertical, Default, NoMargins, {5, 0, 14, 10}, true, {5, 80, 14, 170}, {5, 80, 14, 270}},
    {"Fit", TAlignLayout::Fit, Default, NoMargins, {0, 0, 100, 50}, true, {66, 99, 264, 132}, {66, 124, 364, 182}},
    {"FitLeft", TAlignLayout::FitLeft, Default, NoMargins, {0, 0, 10, 40}, true, {66, 80, 42.5, 170}, {66, 80, 67.5, 270}},
    {"FitRight", TAlignLayout::FitRight, Default, NoMargins, {0, 0, 10, 40}, true, {287.5, 80, 42.5, 170}, {362.5, 80, 67.5, 270}},
    {"Scale", TAlignLayout::Scale, Default, NoMargins, {40, 30, 80, 60}, true, {40, 30, 80, 60}, {50, 40, 100, 80}},
    {"AnchoredTopLeft", TAlignLayout::None, Default, {9, 9, 9, 9}, {300, 200, 20, 20}, true, {300, 200, 20, 20}, {300, 200, 20, 20}},
    {"AnchoredBottomRight", TAlignLayout::None, Ui::akRight | Ui::akBottom, NoMargins, {350, 260, 20, 20}, true, {350, 260, 20, 20}, {450, 360, 20, 20}},
    {"AnchoredLeftRight", TAlignLayout::None, Ui::akLeft | Ui::akRight, NoMargins, {100, 5, 50, 10}, true, {100, 5, 50, 10}, {100, 55, 150, 10}},
    {"NotAnchored", TAlignLayout::None, 0, NoMargins, {200, 150, 20, 20}, true, {200, 150, 20, 20}, {250, 200, 20, 20}},
    {"HiddenTop", TAlignLayout::Top, Default, NoMargins, {1, 2, 5, 5}, false, {1, 2, 5, 5}, {1, 2, 5, 5}},
};

// Compares with a tolerance of 0.01 because the layout computes in floating point, for instance
// FitLeft's 42.5; the trace names the row and the stage.
void ExpectRect(const char* name, const char* when, const QRectF& actual, const QRectF& expected)
{
    SCOPED_TRACE(std::string(name) + " " + when);
    EXPECT_NEAR(actual.left(), expected.left(), 0.01);
    EXPECT_NEAR(actual.top(), expected.top(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

TEST(AlignmentTest, EveryKindOnAPaddedParentAndAfterItGrows)
{
    // Through the controls: the order of the children is the order of the table.
    Ui::TControl parent;
    parent.SetBounds(0, 0, 400, 300);
    parent.SetPadding({10, 10, 10, 10});
    std::vector<std::unique_ptr<Ui::TControl>> children;
    // Each child is set up before SetParent, so it joins with its alignment already set; order
    // matters, as the second MostTop row lands below the first only because it comes later.
    for (const TCase& c : Cases) {
        auto child = std::make_unique<Ui::TControl>();
        child->SetBounds(float(c.Initial.left()), float(c.Initial.top()), float(c.Initial.width()), float(c.Initial.height()));
        child->SetVisible(c.Visible);
        child->SetAnchors(c.Anchors);
        child->SetMargins(c.Margins);
        child->SetAlign(c.Align);
        child->SetParent(&parent);
        children.push_back(std::move(child));
    }
    for (size_t i = 0; i < std::size(Cases); ++i)
        ExpectRect(Cases[i].Name, "at 400 x 300", children[i]->BoundsRect(), Cases[i].Aligned);
    // Growing by 100 × 100 moves Bottom to 350 and Right to 430, so the free rectangle becomes 364
    // × 270. Scale multiplies by 500/400 and 400/300, turning (40,30,80,60) into (50,40,100,80).
    // Right and bottom anchors shift by the full 100, an anchored pair of sides stretches by 100,
    // and an unanchored side moves by half the growth, 50.
    parent.SetSize(500, 400);
    for (size_t i = 0; i < std::size(Cases); ++i)
        ExpectRect(Cases[i].Name, "at 500 x 400", children[i]->BoundsRect(), Cases[i].Resized);

    // The widgets follow, each value rounded to the nearest integer, ties to even.
    EXPECT_EQ(children[14]->Widget()->geometry(), QRect(66, 80, 68, 270));   // FitLeft 67.5 wide
    EXPECT_EQ(children[15]->Widget()->geometry(), QRect(362, 80, 68, 270));  // FitRight at 362.5
}

TEST(AlignmentTest, TheEngineAloneGivesTheSameTable)
{
    std::vector<Ui::TAlignItem> items;
    // Each item carries the same inputs the controls got through their setters; AlignItems
    // rewrites each item's Bounds, read back below.
    for (const TCase& c : Cases)
        items.push_back({c.Align, c.Anchors, c.Margins, c.Initial, c.Visible});
    // With an empty previous size, Scale and the anchored rows keep their initial rectangles; the
    // second call passes 400 × 300 as the size the items were last laid out at.
    Ui::AlignItems(items, QSizeF(400, 300), {10, 10, 10, 10}, QSizeF());
    for (size_t i = 0; i < items.size(); ++i)
        ExpectRect(Cases[i].Name, "at 400 x 300", items[i].Bounds, Cases[i].Aligned);
    Ui::AlignItems(items, QSizeF(500, 400), {10, 10, 10, 10}, QSizeF(400, 300));
    for (size_t i = 0; i < items.size(); ++i)
        ExpectRect(Cases[i].Name, "at 500 x 400", items[i].Bounds, Cases[i].Resized);
}

TEST(AlignmentTest, DisabledAlignmentWaitsAndEdgesNeverGoNegative)
{
    Ui::TControl parent;
    parent.SetBounds(0, 0, 100, 100);
    Ui::TControl top, client;
    top.SetHeight(30);
    top.SetAlign(TAlignLayout::Top);
    client.SetAlign(TAlignLayout::Client);
    parent.DisableAlign();
    top.SetParent(&parent);
    client.SetParent(&parent);
    // While alignment is disabled nothing is laid out: 50 is the control's width before any
    // alignment, and only its height was set.
    EXPECT_EQ(top.BoundsRect(), QRectF(0, 0, 50, 30)); // not yet
    parent.EnableAlign();
    EXPECT_EQ(top.BoundsRect(), QRectF(0, 0, 100, 30));
    // Top takes 0..30 of the unpadded 100 × 100 parent, and Client fills the remaining 70.
    EXPECT_EQ(client.BoundsRect(), QRectF(0, 30, 100, 70));
    // A Top child taller than the parent leaves an empty free rectangle, not a negative one.
    top.SetHeight(150);
    // Top now ends at 150, beyond the parent's 100, so Client starts at 100 with height 0.
    EXPECT_EQ(client.BoundsRect(), QRectF(0, 100, 100, 0));
    // A hidden child gives its room back.
    top.SetVisible(false);
    EXPECT_EQ(client.BoundsRect(), QRectF(0, 0, 100, 100));
}

// Records the ancestor-visibility callbacks.
class TVisibilityProbe : public Ui::TControl {
public:
    // Each AncestorVisibleChanged call appends its argument, so the vector shows both the order
    // and the count of notifications.
    std::vector<bool> Seen;
    void AncestorVisibleChanged(bool visible) override { Seen.push_back(visible); }
};

TEST(ControlTreeTest, HidingAParentUpdatesParentedVisibleOfEveryDescendant)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 200, 200);
    Ui::TControl panel;
    TVisibilityProbe child, grandchild;
    panel.SetParent(&form);
    child.SetParent(&panel);
    grandchild.SetParent(&child);
    form.Show();
    EXPECT_TRUE(grandchild.ParentedVisible());
    EXPECT_TRUE(grandchild.Widget()->isVisible());
    // Drops whatever showing the form recorded, so only the panel's changes are counted.
    child.Seen.clear();
    grandchild.Seen.clear();
    panel.SetVisible(false);
    // The child's own flag stays set; only the visibility derived from its ancestors drops, and
    // the grandchild's widget is hidden with it.
    EXPECT_TRUE(child.Visible());
    EXPECT_FALSE(child.ParentedVisible());
    EXPECT_FALSE(grandchild.ParentedVisible());
    EXPECT_FALSE(grandchild.Widget()->isVisible());
    EXPECT_EQ(child.Seen, std::vector<bool>{false});
    EXPECT_EQ(grandchild.Seen, std::vector<bool>{false});
    panel.SetVisible(true);
    EXPECT_TRUE(grandchild.ParentedVisible());
    EXPECT_TRUE(grandchild.Widget()->isVisible());
    EXPECT_EQ(grandchild.Seen, (std::vector<bool>{false, true}));
    form.Hide();
    EXPECT_FALSE(grandchild.ParentedVisible());
    grandchild.SetParent(nullptr);
    child.SetParent(nullptr);
}

TEST(ControlTreeTest, BoundsOrderMappingAndTheObjectAtAPoint)
{
    Ui::TForm form;
    form.SetBounds(100, 50, 300, 200);
    Ui::TControl outer, inner, front;
    outer.SetBounds(20, 20, 200, 150);
    outer.SetParent(&form);
    inner.SetBounds(30.5f, 30, 100, 60);
    inner.SetParent(&outer);
    front.SetBounds(0, 0, 20, 20);
    front.SetParent(&outer);
    form.Show();
    // inner sits at 30.5,30 in outer, which sits at 20,20 in the form: 50.5,50 from the form's
    // origin.
    EXPECT_EQ(inner.AbsoluteRect(), QRectF(50.5, 50, 100, 60));
    EXPECT_EQ(inner.Widget()->geometry(), QRect(30, 30, 100, 60)); // 30.5 rounds to even
    const QPointF origin = QPointF(form.Widget()->mapToGlobal(QPoint(0, 0)));
    // Local (1,2) plus inner's 50.5,50 gives 51.5,52 from the form's origin, and ScreenToLocal
    // takes it back.
    EXPECT_EQ(inner.LocalToScreen(QPointF(1, 2)), origin + QPointF(51.5, 52));
    EXPECT_EQ(inner.ScreenToLocal(origin + QPointF(51.5, 52)), QPointF(1, 2));
    // Hit testing: the last child is on top; a point outside every child answers the parent.
    EXPECT_EQ(form.ObjectAtPoint(origin + QPointF(60, 60)), &inner);
    // 25,25 falls in front's 20..40 square and outside inner, which starts at 50.5.
    EXPECT_EQ(form.ObjectAtPoint(origin + QPointF(25, 25)), &front);
    front.SendToBack();
    EXPECT_EQ(outer.Controls(0), &front);
    // After SendToBack, front is first in the child list; 55,55 lies only in inner, which still
    // answers.
    EXPECT_EQ(form.ObjectAtPoint(origin + QPointF(55, 55)), &inner);
    inner.SetHitTest(false);
    // With hit testing off, inner is passed over and the point falls to outer.
    EXPECT_EQ(form.ObjectAtPoint(origin + QPointF(60, 60)), &outer);
    // A native widget inside a control is never answered as a control.
    auto* native = new QWidget(outer.Widget());
    native->setGeometry(0, 0, 200, 150);
    native->show();
    // 190,160 lies in outer (20..220 by 20..170) and on the native widget covering it, yet the
    // answer is outer.
    EXPECT_EQ(form.ObjectAtPoint(origin + QPointF(190, 160)), &outer);
    // A point left of the form lies in no control, giving nullptr.
    EXPECT_EQ(form.ObjectAtPoint(origin + QPointF(-5, 5)), nullptr);
    front.BringToFront();
    EXPECT_EQ(outer.Controls(outer.ControlsCount() - 1), &front);
    delete native;
}

} // namespace
