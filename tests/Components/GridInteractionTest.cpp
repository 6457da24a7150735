// The grid's behaviour for the user: the keyboard table, the selection and its repaint strips,
// the wheel, sizing and moving lines with the mouse (with the four drag hooks), automatic
// scrolling on timer 1, the split cursors, cancel mode and the grid's side of editing.
#include "GridTestSupport.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/WinApi/WinCursors.h"

#include <QCursor>
#include <gtest/gtest.h>

namespace {

using namespace GridTest;

constexpr uint16_t VkPrior = 0x21, VkNext = 0x22, VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25, VkUp = 0x26,
                   VkRight = 0x27, VkDown = 0x28, VkF2 = 0x71;

// A 10 × 10 grid of 320 × 120 without scroll bars: three scrollable rows and columns per page.
struct TKeyGrid : THostedGrid<TTestGrid> {
    int Clicks = 0;
    explicit TKeyGrid(TGridOptions options = DefaultGridOptions) : THostedGrid(320, 120, false)
    {
        G.SetScrollBars(gssNone);
        G.HandleNeeded(); // made again after the new style
        G.SetColCount(10);
        G.SetRowCount(10);
        G.SetOptions(options);
        G.OnClick = [this](Ui::TControl*) { ++Clicks; };
    }
};

TEST(GridInteractionTest, TheKeyboardTable)
{
    struct TCase {
        const char* What;
        TGridOptions Options;
        TGridCoord Start, StartTopLeft;
        uint16_t Key;
        TShiftState Shift;
        TGridCoord Current, Anchor, TopLeft;
        int Clicks;
    };
    const TGridOptions rs = DefaultGridOptions | goRowSelect;
    const TGridOptions tabs = DefaultGridOptions | goTabs;
    const TCase cases[] = {
        {"Down", DefaultGridOptions, {1, 1}, {1, 1}, VkDown, 0, {1, 2}, {1, 2}, {1, 1}, 1},
        {"Right", DefaultGridOptions, {1, 1}, {1, 1}, VkRight, 0, {2, 1}, {2, 1}, {1, 1}, 1},
        {"Down below the page scrolls", DefaultGridOptions, {1, 3}, {1, 1}, VkDown, 0, {1, 4}, {1, 4}, {1, 2}, 1},
        {"Up at the first scrollable row: nothing", DefaultGridOptions, {1, 1}, {1, 1}, VkUp, 0, {1, 1}, {1, 1}, {1, 1}, 0},
        {"Ctrl+Down scrolls only", DefaultGridOptions, {1, 1}, {1, 1}, VkDown, Ui::ssCtrl, {1, 1}, {1, 1}, {1, 2}, 0},
        {"Ctrl+Up scrolls only", DefaultGridOptions, {2, 4}, {1, 3}, VkUp, Ui::ssCtrl, {2, 4}, {2, 4}, {1, 2}, 0},
        {"Page Down", DefaultGridOptions, {1, 1}, {1, 1}, VkNext, 0, {1, 3}, {1, 3}, {1, 3}, 1},
        {"Ctrl+Page Down: last fully visible row", DefaultGridOptions, {1, 1}, {1, 1}, VkNext, Ui::ssCtrl, {1, 3}, {1, 3}, {1, 1}, 1},
        {"Page Up", DefaultGridOptions, {1, 5}, {1, 5}, VkPrior, 0, {1, 3}, {1, 3}, {1, 3}, 1},
        {"Ctrl+Page Up: the top row", DefaultGridOptions, {1, 6}, {1, 5}, VkPrior, Ui::ssCtrl, {1, 5}, {1, 5}, {1, 5}, 1},
        {"End", DefaultGridOptions, {1, 1}, {1, 1}, VkEnd, 0, {9, 1}, {9, 1}, {7, 1}, 1},
        {"Ctrl+End", DefaultGridOptions, {1, 1}, {1, 1}, VkEnd, Ui::ssCtrl, {9, 9}, {9, 9}, {7, 7}, 1},
        {"Home", DefaultGridOptions, {5, 5}, {3, 3}, VkHome, 0, {1, 5}, {1, 5}, {1, 3}, 1},
        {"Ctrl+Home", DefaultGridOptions, {5, 5}, {3, 3}, VkHome, Ui::ssCtrl, {1, 1}, {1, 1}, {1, 1}, 1},
        {"Ctrl+Right: a page of columns", DefaultGridOptions, {1, 1}, {1, 1}, VkRight, Ui::ssCtrl, {3, 1}, {3, 1}, {3, 1}, 1},
        {"Shift+Down extends", DefaultGridOptions, {1, 1}, {1, 1}, VkDown, Ui::ssShift, {1, 2}, {1, 1}, {1, 1}, 1},
        {"row select: Left is the previous row", rs, {1, 3}, {1, 1}, VkLeft, 0, {1, 2}, {9, 2}, {1, 1}, 1},
        {"row select: Up is the previous row", rs, {1, 3}, {1, 1}, VkUp, 0, {1, 2}, {9, 2}, {1, 1}, 1},
        {"row select: Right is the next row", rs, {1, 3}, {1, 1}, VkRight, 0, {1, 4}, {9, 4}, {1, 2}, 1},
        {"row select: End is the last row", rs, {1, 3}, {1, 1}, VkEnd, 0, {1, 9}, {9, 9}, {1, 7}, 1},
        {"row select: Ctrl+Left does nothing", rs, {1, 3}, {1, 1}, VkLeft, Ui::ssCtrl, {1, 3}, {9, 3}, {1, 1}, 0},
        {"Tab", tabs, {2, 2}, {1, 1}, VK_TAB, 0, {3, 2}, {3, 2}, {1, 1}, 1},
        {"Tab past the last column", tabs, {9, 2}, {7, 1}, VK_TAB, 0, {1, 3}, {1, 3}, {1, 1}, 1},
        {"Shift+Tab moves without extending", tabs, {2, 2}, {1, 1}, VK_TAB, Ui::ssShift, {1, 2}, {1, 2}, {1, 1}, 1},
        {"Shift+Tab before the first column", tabs, {1, 2}, {1, 1}, VK_TAB, Ui::ssShift, {9, 1}, {9, 1}, {7, 1}, 1},
        {"Alt+Tab is not the grid's", tabs, {2, 2}, {1, 1}, VK_TAB, Ui::ssAlt, {2, 2}, {2, 2}, {1, 1}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TKeyGrid k(c.Options);
        k.G.SetTopLeft(c.StartTopLeft.X, c.StartTopLeft.Y);
        k.G.MoveCurrent(c.Start.X, c.Start.Y, true, false);
        k.Clicks = 0;
        uint16_t key = c.Key;
        k.G.KeyDown(key, c.Shift);
        EXPECT_EQ(k.G.Col(), c.Current.X);
        EXPECT_EQ(k.G.Row(), c.Current.Y);
        EXPECT_EQ(k.G.Anchor(), c.Anchor);
        EXPECT_EQ(k.G.LeftCol(), c.TopLeft.X);
        EXPECT_EQ(k.G.TopRow(), c.TopLeft.Y);
        EXPECT_EQ(k.Clicks, c.Clicks);
    }

    // Tab on a grid where no column is a tab stop comes back to the current column.
    TKeyGrid k(tabs);
    for (int64_t i = 0; i < 10; ++i)
        k.G.SetTabStops(i, false);
    k.G.MoveCurrent(2, 2, true, false);
    uint16_t tab = VK_TAB;
    k.G.KeyDown(tab, 0);
    EXPECT_EQ(k.G.Col(), 2);
    EXPECT_EQ(k.G.Row(), 3);

    // A key the grid refuses, and a refused cell: nothing changes.
    k.G.OnSelectCell = [](TObject*, int64_t, int64_t row, bool& can) { can = row != 4; };
    uint16_t down = VkDown;
    k.Clicks = 0;
    k.G.KeyDown(down, 0);
    EXPECT_EQ(k.G.Row(), 3);
    EXPECT_EQ(k.G.Anchor(), (TGridCoord{2, 3}));
}

TEST(GridInteractionTest, SelectionWheelAndTheRepaintStrips)
{
    TKeyGrid k;
    TTestGrid& g = k.G;
    g.SetSelection({1, 1, 2, 2});
    g.Invalidated.clear();
    g.SetSelection({1, 1, 3, 3});
    // Only the L-shaped difference of the two selections repaints.
    EXPECT_EQ(g.Invalidated, (std::vector<TRect>{{195, 25, 260, 100}, {65, 75, 195, 100}}));
    // Apart: both.
    g.Invalidated.clear();
    g.SetSelection({3, 3, 3, 3});
    g.Invalidated.clear();
    g.SetSelection({1, 1, 1, 1});
    EXPECT_EQ(g.Invalidated, (std::vector<TRect>{{195, 75, 260, 100}, {65, 25, 130, 50}}));

    // A range makes its bottom-right current without scrolling.
    g.SetSelection({2, 2, 8, 9});
    EXPECT_EQ(g.Col(), 8);
    EXPECT_EQ(g.Row(), 9);
    EXPECT_EQ(g.TopRow(), 1);
    EXPECT_EQ(g.Selection(), (TGridRect{2, 2, 8, 9}));

    // The wheel: the next row, and on the last row nothing but still handled.
    g.MoveCurrent(1, 8, true, false);
    EXPECT_TRUE(g.DoMouseWheel(0, -120, {10, 10}));
    EXPECT_EQ(g.Row(), 9);
    EXPECT_TRUE(g.DoMouseWheel(0, -120, {10, 10}));
    EXPECT_EQ(g.Row(), 9);
    EXPECT_TRUE(g.DoMouseWheel(0, 120, {10, 10}));
    EXPECT_EQ(g.Row(), 8);
}

TEST(GridInteractionTest, SizingAColumnInTheHeaderRow)
{
    InitializeAppScreen();
    TKeyGrid k(DefaultGridOptions | goColSizing | goRowSizing);
    TTestGrid& g = k.G;
    // Column 1 ends at 129; the catch range reaches 3 pixels before it.
    g.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(126, 10));
    EXPECT_EQ(g.GridState(), gsColSizing);
    g.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(63, 10)); // the line 1 pixel after the column's start
    g.Perform(WM_LBUTTONUP, 0, At(63, 10));
    EXPECT_EQ(g.GridState(), gsNormal);
    EXPECT_EQ(g.ColWidths(1), 64);
    EXPECT_FALSE(g.HasColWidths());

    g.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(126, 10));
    g.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(166, 10));
    g.Perform(WM_LBUTTONUP, 0, At(166, 10));
    EXPECT_EQ(g.ColWidths(1), 104);

    // Rows are sized in the header column.
    g.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 48));
    EXPECT_EQ(g.GridState(), gsRowSizing);
    g.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(10, 58));
    g.Perform(WM_LBUTTONUP, 0, At(10, 58));
    EXPECT_EQ(g.RowHeights(1), 34);

    // Outside the catch range, or in the data: selecting, not sizing.
    g.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 10));
    EXPECT_EQ(g.GridState(), gsNormal);
    g.Perform(WM_LBUTTONUP, 0, At(100, 10));

    // The split cursors over the header lines, the default elsewhere.
    g.Perform(WM_MOUSEMOVE, 0, At(166, 10));
    EXPECT_EQ(GetCursor(), Screen().Cursors(crHSplit));
    g.Perform(WM_MOUSEMOVE, 0, At(10, 58));
    EXPECT_EQ(GetCursor(), Screen().Cursors(crVSplit));
    EXPECT_EQ(g.Perform(WM_SETCURSOR, 0, 1), 1);
    EXPECT_EQ(GetCursor(), Screen().Cursors(crVSplit));
    g.Perform(WM_MOUSEMOVE, 0, At(200, 80));
    EXPECT_EQ(GetCursor(), Screen().Cursors(0));

    // Cancel mode ends a sizing without sizing.
    g.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(126 + 40, 10));
    g.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(250, 10));
    g.Perform(WM_CANCELMODE);
    EXPECT_EQ(g.GridState(), gsNormal);
    EXPECT_EQ(g.ColWidths(1), 104);
}

TEST(GridInteractionTest, MovingLinesWithTheFourHooks)
{
    struct TCase {
        const char* What;
        bool Begin, Check, End;
        bool Rows;
        int Moves;
    };
    const TCase cases[] = {
        {"column moved", true, true, true, false, 1},
        {"begin refuses", false, true, true, false, 0},
        {"check refuses", true, false, true, false, 0},
        {"end refuses", true, true, false, false, 0},
        {"row moved", true, true, true, true, 1},
        {"row: check refuses", true, false, true, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TKeyGrid k(DefaultGridOptions | goColMoving | goRowMoving);
        TTestGrid& g = k.G;
        g.AllowBegin = c.Begin;
        g.AllowCheck = c.Check;
        g.AllowEnd = c.End;
        std::vector<std::pair<int64_t, int64_t>> moves;
        g.OnColumnMoved = [&](TObject*, int64_t f, int64_t t) { moves.emplace_back(f, t); };
        g.OnRowMoved = [&](TObject*, int64_t f, int64_t t) { moves.emplace_back(f, t); };
        g.SetCol(1);
        if (c.Rows) {
            g.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 30)); // row 1's title
            EXPECT_EQ(g.GridState(), c.Begin ? gsRowMoving : gsNormal);
            g.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(100, 80)); // over row 3
            g.Perform(WM_LBUTTONUP, 0, At(100, 80));
        } else {
            g.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(80, 10)); // column 1's title
            EXPECT_EQ(g.GridState(), c.Begin ? gsColMoving : gsNormal);
            g.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(225, 40)); // over column 3
            g.Perform(WM_LBUTTONUP, 0, At(225, 40));
        }
        EXPECT_EQ(g.GridState(), gsNormal);
        ASSERT_EQ(int(moves.size()), c.Moves);
        if (c.Moves) {
            EXPECT_EQ(moves[0], (std::pair<int64_t, int64_t>{1, 3}));
            if (!c.Rows)
                EXPECT_EQ(g.Col(), 3); // the current column went with it
        }
    }
}

TEST(GridInteractionTest, SelectingWithTheMouseScrollsOnTimerOne)
{
    TKeyGrid k;
    TTestGrid& g = k.G;
    g.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 30));
    EXPECT_EQ(g.GridState(), gsSelecting);
    EXPECT_EQ(g.Col(), 1);
    g.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(150, 80));
    EXPECT_EQ(g.Anchor(), (TGridCoord{2, 3}));
    // The mouse below the grid: every tick moves the anchor a row on and scrolls to it.
    QCursor::setPos(QPoint(g.ClientToScreen({150, 200}).X, g.ClientToScreen({150, 200}).Y));
    QCoreApplication::processEvents();
    const TPoint where = CalcCursorPos(&g);
    ASSERT_GT(where.Y, 120);
    for (int i = 0; i < 3; ++i)
        g.Perform(WM_TIMER, 1);
    EXPECT_EQ(g.Anchor(), (TGridCoord{2, 6}));
    EXPECT_EQ(g.TopRow(), 4);
    EXPECT_EQ(g.Row(), 1); // the current cell stays where the press was
    g.Perform(WM_TIMER, 2); // another timer: not the grid's
    EXPECT_EQ(g.Anchor(), (TGridCoord{2, 6}));
    // Cancel mode ends the selecting; the timer's messages then do nothing.
    g.Perform(WM_CANCELMODE);
    EXPECT_EQ(g.GridState(), gsNormal);
    g.Perform(WM_TIMER, 1);
    EXPECT_EQ(g.Anchor(), (TGridCoord{2, 6}));
    EXPECT_EQ(g.Selection(), (TGridRect{1, 1, 2, 6}));
}

TEST(GridInteractionTest, TheGridsSideOfEditing)
{
    const int made = TRecordingEditor::Made;
    THostedGrid<TTestStringGrid> h(320, 150, true);
    TTestStringGrid& g = h.G;
    g.SetOptions(DefaultGridOptions | goEditing);
    ASSERT_TRUE(h.Focus());
    EXPECT_EQ(g.Perform(WM_GETDLGCODE) & (DLGC_WANTARROWS | DLGC_WANTCHARS), LRESULT(DLGC_WANTARROWS | DLGC_WANTCHARS));
    EXPECT_EQ(g.Perform(CM_WANTSPECIALKEY, VK_RETURN), 1);

    // A typed letter opens the editor with that letter.
    g.Perform(WM_CHAR, 'a');
    ASSERT_NE(g.Editor, nullptr);
    EXPECT_TRUE(g.EditorMode());
    ASSERT_TRUE(WaitUntil(
        [&] {
            PostedMessageQueue().Pump(); // the character was posted to the editor
            return g.Editor->Chars == QStringLiteral("a");
        },
        3000));
    EXPECT_EQ(g.Editor->Placed, g.CellRect(1, 1));
    // Enter hides it and stores the text.
    g.Perform(WM_CHAR, '\r');
    EXPECT_FALSE(g.EditorMode());
    EXPECT_FALSE(g.Editor->EditorVisible());
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("a"));
    // F2 opens it again, loaded with the cell; moving on stores and hides.
    uint16_t f2 = VkF2;
    g.KeyDown(f2, 0);
    EXPECT_TRUE(g.Editor->EditorVisible());
    EXPECT_EQ(g.Editor->EditText(), QStringLiteral("a"));
    g.Editor->SetEditText(QStringLiteral("ab"));
    uint16_t down = VkDown;
    g.KeyDown(down, 0);
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("ab"));
    EXPECT_FALSE(g.EditorMode());

    // A refused cell leaves the editor as it is.
    g.SetEditorMode(true);
    const int loads = g.Editor->Loads;
    g.OnSelectCell = [](TObject*, int64_t, int64_t, bool& can) { can = false; };
    g.KeyDown(down, 0);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_TRUE(g.Editor->EditorVisible());
    EXPECT_EQ(g.Editor->Loads, loads);

    // With goAlwaysShowEditor Enter does not hide it.
    g.OnSelectCell = nullptr;
    g.SetOptions(DefaultGridOptions | goEditing | goAlwaysShowEditor);
    g.SetEditorMode(true);
    g.Perform(WM_CHAR, '\r');
    EXPECT_TRUE(g.Editor->EditorVisible());
    EXPECT_EQ(TRecordingEditor::Made, made + 1); // made once, then only hidden and shown
}

} // namespace
