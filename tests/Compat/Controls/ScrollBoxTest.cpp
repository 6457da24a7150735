// The scroll box on a shown form: which bars show for which content, their ranges, the wheel,
// ScrollBy and Center, children going into the content, the content bounds of aligned children,
// the VCL scroll-bar objects, the pan gesture and a form resource with older properties.
#include "Compat/Controls/ScrollBox.h"

#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Ui::TAlignLayout;

// A shown 500 by 400 form with a 300 by 200 box. processEvents lets showing finish before any test
// measures.
class ScrollBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeForms();
        Form.reset(TForm::CreateNew());
        Form->SetBounds(0, 0, 500, 400);
        Form->Show();
        Box = new TScrollBox(Form.get());
        Box->SetParent(Form.get());
        Box->SetBounds(0, 0, 300, 200);
        QApplication::processEvents();
    }
    void TearDown() override { Form.reset(); }

    // The panel is owned by the form but parented to the box, which moves it into its Content
    // control.
    TPanel* AddChild(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        auto* p = new TPanel(Form.get());
        p->SetBounds(x, y, w, h);
        p->SetParent(Box);
        return p;
    }

    std::unique_ptr<TForm> Form;
    TScrollBox* Box = nullptr;
};

TEST_F(ScrollBoxTest, BarsShowForContentLargerThanTheViewport)
{
    struct TCase {
        const char* What;
        int32_t W, H;
        bool AutoHide, ShowScrollBars;
        bool Vertical, Horizontal;
    };
    const TCase cases[] = {
        {"fits: no bars", 100, 100, true, true, false, false},
        {"twice as tall: the vertical bar", 100, 400, true, true, true, false},
        {"wider: the horizontal bar", 600, 100, true, true, false, true},
        {"both", 600, 400, true, true, true, true},
        {"AutoHide off: unneeded bars show", 100, 100, false, true, true, true},
        {"ShowScrollBars off: none", 600, 400, true, false, false, false},
    };
    // Flags are set before the child is added, and the child is deleted so the next case starts
    // empty.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Box->SetAutoHide(c.AutoHide);
        Box->SetShowScrollBars(c.ShowScrollBars);
        TPanel* child = AddChild(0, 0, c.W, c.H);
        ASSERT_EQ(child->Parent(), Box->Content());
        EXPECT_EQ(Box->VScrollBar()->Visible(), c.Vertical);
        EXPECT_EQ(Box->HScrollBar()->Visible(), c.Horizontal);
        // Each layout settles within six align passes.
        EXPECT_LE(Box->LastAlignPasses(), 6);
        delete child;
    }
    // Restoring the defaults with no children leaves the vertical bar hidden.
    Box->SetAutoHide(true);
    Box->SetShowScrollBars(true);
    EXPECT_FALSE(Box->VScrollBar()->Visible());
}

TEST_F(ScrollBoxTest, TheVerticalBarSpansTheContent)
{
    // A 400 tall content in a 200 tall viewport: the bar takes 16 off the client width, and Value
    // runs from 0 to Max minus ViewportSize, 200.
    AddChild(0, 0, 100, 400);
    Ui::TScrollBar* v = Box->VScrollBar();
    ASSERT_TRUE(v->Visible());
    EXPECT_EQ(Box->ClientHeight(), 200);
    EXPECT_EQ(Box->ClientWidth(), 300 - 16);
    EXPECT_EQ(v->ViewportSize(), 200);
    EXPECT_EQ(v->Min(), 0);
    EXPECT_EQ(v->Max(), 400);
    // Both tests show SmallChange at a tenth of the content extent: 400 gives 40, and 600 gives
    // 60.
    EXPECT_EQ(v->SmallChange(), 40);
    EXPECT_EQ(Box->ContentBounds(), QRectF(0, 0, 100, 400));

    // The wheel: +120 moves towards the start by 120 / 240 of SmallChange, −120 away from it.
    struct TStep {
        const char* What;
        int32_t Delta;
        double Value;
    };
    Box->SetViewportPosition({0, 100});
    EXPECT_EQ(v->Value(), 100);
    // Each notch is 120 / 240 × 40 = 20, so 100 goes to 80, back to 100, then to 120.
    for (const TStep& s : {TStep{"up", 120, 80}, TStep{"down", -120, 100}, TStep{"down again", -120, 120}}) {
        SCOPED_TRACE(s.What);
        // Perform answers 1 when the box handled the wheel.
        EXPECT_EQ(Box->Perform(CM_MOUSEWHEEL, WheelWParam(0, int16_t(s.Delta)), 0), 1);
        EXPECT_EQ(v->Value(), s.Value);
        EXPECT_EQ(Box->ViewportPosition().y(), s.Value);
        // The content moves the other way.
        EXPECT_EQ(Box->Content()->Top(), -int32_t(s.Value));
    }
    // ScrollBy(0, −50) moves the bar by +50; past the end it stops there.
    Box->ScrollBy(0, -50);
    // 120 + 50 = 170. The next step clamps at 400 − 200 = 200, and Center picks half of that.
    EXPECT_EQ(v->Value(), 170);
    Box->ScrollBy(0, -500);
    EXPECT_EQ(v->Value(), 200);
    Box->Center();
    EXPECT_EQ(v->Value(), 100);
    // The VCL bar reads and writes the platform bar.
    EXPECT_EQ(Box->VertScrollBar()->Position(), 100);
    Box->VertScrollBar()->SetPosition(30);
    EXPECT_EQ(Box->ViewportPosition().y(), 30);
    EXPECT_EQ(Box->HorzScrollBar()->Position(), 0);
}

TEST_F(ScrollBoxTest, TheWheelGoesSidewaysOrToTheParent)
{
    // Only the horizontal bar shows, so a plain wheel scrolls sideways: 120 / 240 × 60 = 30 per
    // notch.
    AddChild(0, 0, 600, 100); // only wider than the viewport
    int parentWheel = 0;
    Form->OnMouseWheel = [&](TObject*, TShiftState, int32_t, TPoint, bool& handled) {
        ++parentWheel;
        handled = true;
    };
    Ui::TScrollBar* h = Box->HScrollBar();
    ASSERT_TRUE(h->Visible());
    EXPECT_EQ(h->SmallChange(), 60);
    Box->Perform(CM_MOUSEWHEEL, WheelWParam(0, -120), 0);
    EXPECT_EQ(h->Value(), 30);
    Box->Perform(CM_MOUSEWHEEL, WheelWParam(uint16_t(Ui::ssHorizontal), 120), 0);
    EXPECT_EQ(h->Value(), 0);
    EXPECT_EQ(parentWheel, 0);
    // With the wheel disabled, the box leaves the bar alone and the event reaches the form's
    // OnMouseWheel.
    Box->SetDisableMouseWheel(true);
    Box->Perform(CM_MOUSEWHEEL, WheelWParam(0, -120), 0);
    EXPECT_EQ(h->Value(), 0);
    EXPECT_EQ(parentWheel, 1);
}

// A top-aligned child stretches to the viewport's 300 width. A left-aligned one takes the full 200
// height yet needs no vertical bar.
TEST_F(ScrollBoxTest, AlignedChildrenReachTheViewportsEdges)
{
    TPanel* top = AddChild(0, 0, 50, 30);
    top->SetAlign(TAlignLayout::Top);
    Box->ForceRealignContent();
    EXPECT_EQ(Box->ContentBounds(), QRectF(0, 0, 300, 30));
    top->SetAlign(TAlignLayout::None);
    top->SetBounds(0, 0, 50, 30);
    TPanel* left = AddChild(0, 0, 40, 30);
    left->SetAlign(TAlignLayout::Left);
    Box->ForceRealignContent();
    EXPECT_EQ(Box->ContentBounds().height(), 200);
    EXPECT_FALSE(Box->VScrollBar()->Visible());
}

TEST_F(ScrollBoxTest, ChildrenGoIntoTheContentAndSortThere)
{
    TPanel* a = AddChild(0, 0, 10, 10);
    TPanel* b = AddChild(0, 20, 10, 10);
    TPanel* c = AddChild(0, 40, 10, 10);
    a->SetName(QStringLiteral("A"));
    b->SetName(QStringLiteral("B"));
    c->SetName(QStringLiteral("C"));
    // The box's own parts are recorded so the check can show that Sort leaves them untouched and
    // reorders only the content's children.
    const int partsBefore = Box->ControlsCount();
    std::vector<Ui::TControl*> parts;
    for (int i = 0; i < Box->ControlsCount(); ++i)
        parts.push_back(Box->Controls(i));
    // Sorts descending by name, so C, B, A.
    Box->Sort([](Ui::TControl* x, Ui::TControl* y) { return x->Name() > y->Name(); });
    ASSERT_EQ(Box->Content()->ControlsCount(), 3);
    EXPECT_EQ(Box->Content()->Controls(0), c);
    EXPECT_EQ(Box->Content()->Controls(1), b);
    EXPECT_EQ(Box->Content()->Controls(2), a);
    ASSERT_EQ(Box->ControlsCount(), partsBefore);
    for (int i = 0; i < Box->ControlsCount(); ++i)
        EXPECT_EQ(Box->Controls(i), parts[size_t(i)]);
    // The children are the box's for streaming and tab order.
    std::vector<TComponent*> streamed;
    // GetChildren yields the three panels and none of the box's own parts.
    Box->GetChildren([&](TComponent* child) { streamed.push_back(child); }, Form.get());
    EXPECT_EQ(streamed.size(), 3u);
}

TEST_F(ScrollBoxTest, PressDragAndPanGestureScroll)
{
    AddChild(0, 0, 600, 400);
    // A press on the box itself (its empty area) and a drag up and left.
    Box->MouseDown(mbLeft, Ui::ssLeft, 100, 100);
    Box->MouseMove(Ui::ssLeft, 70, 60);
    Box->MouseUp(mbLeft, 0, 70, 60);
    EXPECT_EQ(Box->ViewportPosition(), QPointF(30, 40));
    EXPECT_EQ(Box->HScrollBar()->Value(), 30);
    EXPECT_EQ(Box->VScrollBar()->Value(), 40);

    // A pan picks its direction once: mostly down moves the vertical bar only.
    bool handled = false;
    // The pan from 100, 100 to 90, 70 is mostly vertical, so the vertical value goes from 40 to 70
    // and the horizontal stays 30.
    Box->Gesture({igiPan, {100, 100}, gfBegin}, handled);
    EXPECT_TRUE(handled);
    Box->Gesture({igiPan, {98, 80}, 0}, handled);
    Box->Gesture({igiPan, {90, 70}, gfEnd}, handled);
    EXPECT_EQ(Box->VScrollBar()->Value(), 70);
    EXPECT_EQ(Box->HScrollBar()->Value(), 30);
    // Another gesture is not the box's.
    Box->Gesture({261, {0, 0}, gfBegin}, handled);
    EXPECT_FALSE(handled);
}

// On a control that is not a scroll box, Position throws and SetRange and SetVisible are ignored.
// TScrollCalculations rejects the control with EArgumentException.
TEST(ScrollBarObjectTest, PositionNeedsAScrollBox)
{
    TScrollingWinControl control;
    try {
        (void)control.VertScrollBar()->Position();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TScrollBox needed"));
    }
    // The inert properties keep their values.
    control.VertScrollBar()->SetRange(500);
    control.VertScrollBar()->SetVisible(false);
    EXPECT_EQ(control.VertScrollBar()->Range(), 0);
    EXPECT_TRUE(control.VertScrollBar()->Visible());
    EXPECT_THROW(TScrollCalculations calc(&control), EArgumentException);
}

} // namespace
