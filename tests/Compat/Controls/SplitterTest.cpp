// The splitter on a shown form: drags of side, top and bottom splitters with their minimum and
// maximum, the OnMoved and OnCanResize answers, and the pixels it draws.
#include "Compat/Controls/Splitter.h"

#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Ui::TAlignLayout;

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeForms();
        Form.reset(TForm::CreateNew());
        Form->SetBounds(0, 0, 700, 500);
        Form->Show();
        Container = new TPanel(Form.get());
        Container->SetParent(Form.get());
        Container->SetBounds(0, 0, 600, 400);
        QApplication::processEvents();
    }
    void TearDown() override { Form.reset(); }

    TPanel* AddPanel(TAlignLayout align, int32_t size)
    {
        auto* p = new TPanel(Form.get());
        p->SetParent(Container);
        const bool side = align == TAlignLayout::Left || align == TAlignLayout::Right;
        p->SetBounds(0, 0, side ? size : 50, side ? 50 : size);
        p->SetAlign(align);
        return p;
    }
    TSplitter* AddSplitter(TAlignLayout align)
    {
        auto* s = new TSplitter(Form.get());
        s->SetParent(Container);
        const bool side = align == TAlignLayout::Left || align == TAlignLayout::Right;
        // Aligned first: a new splitter is aligned left, which would undo a height of 2.
        s->SetAlign(align);
        s->SetBounds(0, 0, side ? 2 : 50, side ? 50 : 2);
        Container->Realign();
        return s;
    }
    // A press at (1, 1) of the splitter, a move by (dx, dy), a release there.
    static void Drag(TSplitter& s, int32_t dx, int32_t dy, bool release = true)
    {
        s.MouseDown(mbLeft, Ui::ssLeft, 1, 1);
        s.MouseMove(Ui::ssLeft, 1 + dx, 1 + dy);
        if (release)
            s.MouseUp(mbLeft, 0, 1 + dx, 1 + dy);
    }

    std::unique_ptr<TForm> Form;
    TPanel* Container = nullptr;
};

TEST_F(SplitterTest, DragsResizeTheAdjacentControlWithinItsLimits)
{
    struct TCase {
        const char* What;
        TAlignLayout Align;
        int32_t Start, Dx, Dy;
        int32_t Size;  // the resized panel's width or height afterwards
        int32_t Edge;  // its left (side splitters) or top edge afterwards
    };
    // The container is 600 × 400 with 5 pixels of padding all round and a 100-pixel panel
    // aligned at the far side: the maximum is 600 − 30 − 10 − (panel + splitter + far panel)
    // + panel.
    const TCase cases[] = {
        {"left dragged 50 left", TAlignLayout::Left, 200, -50, 0, 150, 5},
        {"left dragged past the minimum", TAlignLayout::Left, 200, -300, 0, 30, 5},
        {"left dragged past the maximum", TAlignLayout::Left, 200, 500, 0, 600 - 30 - 10 - 2 - 100, 5},
        {"right dragged 40 left widens and moves the left edge", TAlignLayout::Right, 100, -40, 0, 140, 595 - 140},
        {"right dragged right narrows", TAlignLayout::Right, 100, 30, 0, 70, 595 - 70},
        {"top dragged down", TAlignLayout::Top, 100, 0, 60, 160, 5},
        {"top dragged past the maximum", TAlignLayout::Top, 100, 0, 500, 400 - 30 - 10 - 2 - 100, 5},
        {"bottom dragged up widens and moves the top edge", TAlignLayout::Bottom, 100, 0, -50, 150, 395 - 150},
        {"bottom dragged past the minimum", TAlignLayout::Bottom, 100, 0, 200, 30, 395 - 30},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Container->Ui::TControl::SetPadding({5, 5, 5, 5});
        const bool side = c.Align == TAlignLayout::Left || c.Align == TAlignLayout::Right;
        const TAlignLayout far = c.Align == TAlignLayout::Left    ? TAlignLayout::Right
                                 : c.Align == TAlignLayout::Right ? TAlignLayout::Left
                                 : c.Align == TAlignLayout::Top   ? TAlignLayout::Bottom
                                                                  : TAlignLayout::Top;
        TPanel* resized = AddPanel(c.Align, c.Start);
        TPanel* other = AddPanel(far, 100);
        TSplitter* s = AddSplitter(c.Align);
        ASSERT_EQ(s->FindResizeControl(), resized);
        EXPECT_EQ(s->SplitSize(), c.Start);
        Drag(*s, c.Dx, c.Dy);
        EXPECT_EQ(side ? resized->Width() : resized->Height(), c.Size);
        EXPECT_EQ(side ? resized->Left() : resized->Top(), c.Edge);
        // The splitter stays beside the control it resizes.
        EXPECT_EQ(s->FindResizeControl(), resized);
        delete s;
        delete other;
        delete resized;
    }
}

TEST_F(SplitterTest, OnMovedFiresForDragsNotForSplitSize)
{
    TPanel* panel = AddPanel(TAlignLayout::Left, 200);
    TSplitter* s = AddSplitter(TAlignLayout::Left);
    std::vector<int32_t> moved;
    s->OnMoved = [&](TObject*) { moved.push_back(panel->Width()); };
    s->SetSplitSize(120);
    EXPECT_EQ(panel->Width(), 120);
    EXPECT_TRUE(moved.empty());
    // At or below the minimum, the minimum.
    s->SetSplitSize(10);
    EXPECT_EQ(panel->Width(), 30);
    s->SetSplitSize(200);

    // Moves in the container's coordinates: the splitter moves along with the panel's edge.
    const auto moveTo = [&](int32_t x) { s->MouseMove(Ui::ssLeft, x - s->Left(), 1); };
    s->MouseDown(mbLeft, Ui::ssLeft, 1, 1); // at x 201
    moveTo(191);
    moveTo(191); // no change: no event
    moveTo(181);
    EXPECT_EQ(moved, (std::vector<int32_t>{190, 180}));
    s->MouseUp(mbLeft, 0, 1, 1);
    EXPECT_EQ(moved, (std::vector<int32_t>{190, 180, 180}));

    // Without AllowDrag nothing moves.
    moved.clear();
    s->SetAllowDrag(false);
    Drag(*s, -50, 0, false);
    EXPECT_EQ(panel->Width(), 180);
    s->MouseUp(mbLeft, 0, -49, 1);
    EXPECT_EQ(panel->Width(), 180);
}

TEST_F(SplitterTest, OnCanResizeRefusesOrChangesTheSize)
{
    TPanel* panel = AddPanel(TAlignLayout::Left, 200);
    TSplitter* s = AddSplitter(TAlignLayout::Left);
    std::vector<int32_t> asked;
    s->OnCanResize = [&](TObject*, int32_t& newSize, bool& accept) {
        asked.push_back(newSize);
        if (newSize < 100)
            accept = false;
        else
            newSize = newSize / 10 * 10;
    };
    const auto moveTo = [&](int32_t x) { s->MouseMove(Ui::ssLeft, x - s->Left(), 1); };
    s->MouseDown(mbLeft, Ui::ssLeft, 1, 1); // at x 201
    moveTo(156);
    EXPECT_EQ(panel->Width(), 150); // 155 rounded down by the handler
    moveTo(51);
    EXPECT_EQ(panel->Width(), 150); // 50 refused
    s->MouseUp(mbLeft, 0, 1, 1);
    // The handler sees the size already raised to the minimum.
    s->SetSplitSize(5);
    EXPECT_EQ(asked, (std::vector<int32_t>{155, 50, 30}));
    EXPECT_EQ(panel->Width(), 150);
}

TEST_F(SplitterTest, BothLinesRunAlongTheLongAxis)
{
    const QColor own(0xE1, 0xE5, 0xEB); // the default colour $EBE5E1
    const QColor shade(0xB8, 0xB8, 0xB8);
    TSplitter* side = AddSplitter(TAlignLayout::Left);
    const QImage v = side->Widget()->grab().toImage();
    ASSERT_EQ(v.width(), 2);
    for (int y : {0, v.height() / 2, v.height() - 1}) {
        EXPECT_EQ(v.pixelColor(0, y), own) << y;
        EXPECT_EQ(v.pixelColor(1, y), shade) << y;
    }
    delete side;
    TSplitter* top = AddSplitter(TAlignLayout::Top);
    const QImage h = top->Widget()->grab().toImage();
    ASSERT_EQ(h.height(), 2);
    ASSERT_GT(h.width(), 100);
    for (int x : {0, h.width() / 2, h.width() - 1}) {
        EXPECT_EQ(h.pixelColor(x, 0), own) << x;
        EXPECT_EQ(h.pixelColor(x, 1), shade) << x;
    }
}

} // namespace
