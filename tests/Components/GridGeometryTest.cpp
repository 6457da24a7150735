// The grid's model and geometry: counts and fixed lines, per-line sizes and their arrays, the
// layout of the axes, hit testing, cell rectangles, the largest top-left, moving and inserting
// lines, and the stored "ColWidths" / "RowHeights".
#include "GridTestSupport.h"

#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"

#include <gtest/gtest.h>

namespace {

using namespace GridTest;

QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EInvalidGridOperation& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

TEST(GridGeometryTest, CountsAndFixedLinesKeepEachOtherInBounds)
{
    TTestGrid g;
    EXPECT_EQ(g.Width(), 320);
    EXPECT_EQ(g.Height(), 120);
    EXPECT_EQ(g.Options(), DefaultGridOptions);
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 1);

    g.SetColCount(0); // at least one column, and the fixed one gives way first
    EXPECT_EQ(g.ColCount(), 1);
    EXPECT_EQ(g.FixedCols(), 0);
    g.SetColCount(5);
    g.SetFixedCols(2);
    g.SetColCount(2);
    EXPECT_EQ(g.FixedCols(), 1);

    g.SetColCount(5);
    EXPECT_EQ(ErrorOf([&] { g.SetFixedCols(5); }), QStringLiteral("Fixed column count must be less than column count"));
    EXPECT_EQ(ErrorOf([&] { g.SetFixedCols(-1); }), QStringLiteral("Grid index out of range"));
    EXPECT_EQ(ErrorOf([&] { g.SetFixedRows(5); }), QStringLiteral("Fixed row count must be less than row count"));
    EXPECT_EQ(ErrorOf([&] { g.MoveCurrent(5, 1, true, false); }), QStringLiteral("Grid index out of range"));
    EXPECT_EQ(g.FixedCols(), 1);
}

TEST(GridGeometryTest, PerLineSizesLiveInArraysMadeOnFirstUse)
{
    TTestGrid g;
    EXPECT_FALSE(g.HasColWidths());
    EXPECT_EQ(ErrorOf([&] { g.SetColWidths(5, 10); }), QStringLiteral("Grid index out of range"));
    EXPECT_EQ(g.ColWidths(5), 64); // beyond the count: the default
    g.SetColWidths(1, 10);
    EXPECT_TRUE(g.HasColWidths());
    EXPECT_EQ(g.ColWidths(1), 10);
    EXPECT_EQ(g.ColWidths(2), 64);
    EXPECT_FALSE(g.HasRowHeights());
    EXPECT_TRUE(g.TabStops(3));
    g.SetTabStops(3, false);
    EXPECT_FALSE(g.TabStops(3));

    // A new default drops every per-column width.
    g.SetDefaultColWidth(50);
    EXPECT_FALSE(g.HasColWidths());
    EXPECT_EQ(g.ColWidths(1), 50);

    // An array that would reach the limit is refused and the old counts come back.
    g.SetColWidths(1, 10);
    EXPECT_EQ(ErrorOf([&] { g.SetColCount(134217726); }), QStringLiteral("Grid too large for operation"));
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.ColWidths(1), 10);
    // Without arrays there is nothing to allocate.
    TTestGrid uniform;
    uniform.SetRowCount(134217726);
    EXPECT_EQ(uniform.RowCount(), 134217726);
}

TEST(GridGeometryTest, AxisLayoutHitTestingAndRectangles)
{
    THostedGrid<TTestGrid> h(320, 120, false);
    TTestGrid& g = h.G;
    g.SetScrollBars(gssNone); // the whole client for the cells
    TGridDrawInfo info;
    g.ComputeDrawInfo(info);
    EXPECT_EQ(info.Horz.EffectiveLineWidth, 1);
    EXPECT_EQ(info.Horz.FixedBoundary, 65);
    EXPECT_EQ(info.Horz.LastFullVisibleCell, 3);
    EXPECT_EQ(info.Horz.FullVisBoundary, 260);
    EXPECT_EQ(info.Horz.GridBoundary, 320);
    EXPECT_EQ(info.Vert.LastFullVisibleCell, 3);

    // A cell whose trailing line alone lies outside still counts as fully visible.
    g.ComputeDrawInfoFor(info, 324, 120);
    EXPECT_EQ(info.Horz.LastFullVisibleCell, 4);
    g.ComputeDrawInfoFor(info, 323, 120);
    EXPECT_EQ(info.Horz.LastFullVisibleCell, 3);

    struct TCase {
        int32_t X, Y;
        TGridCoord Cell;
    };
    const TCase hits[] = {{0, 0, {0, 0}}, {64, 24, {0, 0}}, {65, 25, {1, 1}}, {129, 49, {1, 1}}, {130, 50, {2, 2}}};
    for (const TCase& c : hits)
        EXPECT_EQ(g.MouseCoord(c.X, c.Y), c.Cell) << c.X << "," << c.Y;

    // A column of width 0 still takes its line.
    g.SetColWidths(2, 0);
    EXPECT_EQ(g.MouseCoord(130, 30).X, 2);
    EXPECT_EQ(g.MouseCoord(131, 30).X, 3);
    EXPECT_EQ(g.CellRect(3, 1).Left, 131);

    // Right of the last column: no cell at all.
    g.SetColCount(2);
    EXPECT_EQ(g.MouseCoord(200, 30), (TGridCoord{-1, -1}));
    int64_t col = 0, row = 0;
    g.MouseToCell(200, 30, col, row);
    EXPECT_EQ(col, -1);
    EXPECT_EQ(row, -1);
}

TEST(GridGeometryTest, RangesPartlyScrolledOutAndTheLargestTopLeft)
{
    THostedGrid<TTestGrid> h(320, 120, false);
    TTestGrid& g = h.G;
    g.SetScrollBars(gssNone);
    g.SetColCount(10);
    g.SetRowCount(10);
    g.SetTopLeft(3, 3);
    TRect r;
    g.RangeToClientRect({2, 2, 4, 4}, r, false);
    EXPECT_EQ(r, (TRect{65, 25, 194, 74}));
    g.RangeToClientRect({2, 2, 4, 4}, r, true);
    EXPECT_EQ(r, (TRect{65, 25, 195, 75}));
    g.RangeToClientRect({1, 1, 2, 2}, r, true);
    EXPECT_EQ(r, TRect{});
    EXPECT_EQ(g.CellRect(1, 1), TRect{}); // scrolled out
    EXPECT_EQ(g.CellRect(0, 0), (TRect{0, 0, 64, 24}));
    // A range running past the last visible cell ends at the client edge.
    g.RangeToClientRect({3, 3, 9, 3}, r, false);
    EXPECT_EQ(r.Right, 320);

    TGridDrawInfo info;
    g.ComputeDrawInfo(info);
    EXPECT_EQ(g.MaxTopLeft({9, 9}, info), (TGridCoord{7, 7}));
    // Hidden lines take no room on the page.
    g.SetRowHeights(8, 0);
    g.ComputeDrawInfo(info);
    EXPECT_EQ(g.MaxTopLeft({9, 9}, info).Y, 6);
}

TEST(GridGeometryTest, OptionsAndMovingLinesRemapTheCurrentCell)
{
    TTestGrid g;
    g.SetOptions(goEditing | goRowSelect | goAlwaysShowEditor);
    EXPECT_EQ(g.Options(), goEditing | goRowSelect);
    EXPECT_EQ(g.Anchor().X, 4); // a selected row spans to the last column
    g.SetOptions(DefaultGridOptions);

    std::vector<std::pair<int64_t, int64_t>> moved;
    g.OnColumnMoved = [&](TObject*, int64_t from, int64_t to) { moved.emplace_back(from, to); };
    g.SetCol(2);
    g.MoveColumn(1, 3);
    EXPECT_EQ(g.Col(), 1);
    g.SetCol(1);
    g.MoveColumn(1, 3);
    EXPECT_EQ(g.Col(), 3);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], (std::pair<int64_t, int64_t>{1, 3}));
    g.MoveColumn(2, 2);
    EXPECT_EQ(moved.size(), 2u); // onto itself: nothing

    // Widths travel with their column, tab stops with them.
    g.SetColWidths(1, 11);
    g.SetTabStops(1, false);
    g.MoveColumn(1, 4);
    EXPECT_EQ(g.ColWidths(4), 11);
    EXPECT_FALSE(g.TabStops(4));
    g.DeleteColumn(4);
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.ColWidths(3), 64);
}

TEST(GridGeometryTest, AdjustLinesInsertsAndRemovesAtAnIndex)
{
    TTestGrid g;
    g.SetColWidths(3, 10);
    g.SetCol(3);
    g.AdjustLines(2, 3, false);
    EXPECT_EQ(g.ColCount(), 8);
    EXPECT_EQ(g.ColWidths(6), 10);
    EXPECT_EQ(g.ColWidths(2), 64);
    EXPECT_EQ(g.Col(), 6);
    g.AdjustLines(2, -3, false);
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.ColWidths(3), 10);
    EXPECT_EQ(g.Col(), 3);
    // The current line inside the removed ones goes to the index.
    g.SetRow(3);
    g.AdjustLines(2, -2, true);
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(ErrorOf([&] { g.AdjustLines(3, -2, true); }), QStringLiteral("Too many rows or columns deleted"));
}

QString TextOf(TComponent& c)
{
    TMemoryStream binary;
    {
        TWriter w(binary);
        w.WriteRootComponent(&c);
    }
    binary.SetPosition(0);
    TStringStream text(QString{});
    ObjectBinaryToText(binary, text);
    return text.DataString();
}

TEST(GridGeometryTest, CellExtentsAreStoredOnlyWhenTheArraysExist)
{
    RegisterGridClasses();
    TDrawGrid g;
    g.SetName(QStringLiteral("Grid1"));
    EXPECT_FALSE(TextOf(g).contains(QStringLiteral("ColWidths")));
    g.SetColCount(3);
    g.SetColWidths(1, 10);
    g.SetColWidths(2, 30);
    const QString text = TextOf(g);
    EXPECT_TRUE(text.contains(QStringLiteral("ColWidths = (\n    64\n    10\n    30)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("RowHeights")));

    // Read back through the setters: the same text again.
    TStringStream in(text);
    TMemoryStream binary;
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    TDrawGrid back;
    {
        TReader r(binary);
        r.ReadRootComponent(&back);
    }
    EXPECT_EQ(back.ColCount(), 3);
    EXPECT_EQ(back.ColWidths(2), 30);
    EXPECT_FALSE(back.HasRowHeights());
    EXPECT_EQ(TextOf(back), text);
}

} // namespace
