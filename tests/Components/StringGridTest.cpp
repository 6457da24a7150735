// The string grid: cells kept only where written, row and column views, moving lines with
// their cells, the editor reloading on program changes, and everything freed once.
#include "GridTestSupport.h"

#include "Platform/Rtl/Strings.h"

#include <gtest/gtest.h>

namespace {

using namespace GridTest;

TEST(StringGridTest, CellsViewsAndMovedLines)
{
    const int lists = TStringGrid::LiveRowLists(), views = TStringGridStrings::LiveViews(),
              items = TStringSparseList::LiveItems();
    {
        TStringGrid g;
        EXPECT_EQ(g.Cells(3, 3), QString());
        EXPECT_EQ(g.RowList(3), nullptr); // reading creates nothing
        g.SetCells(1, 2, QStringLiteral("a"));
        g.SetCells(3, 2, QStringLiteral("c"));
        g.SetCells(0, 4, QStringLiteral("x"));
        EXPECT_EQ(TStringGrid::LiveRowLists(), lists + 2);
        EXPECT_EQ(g.Cells(1, 2), QStringLiteral("a"));
        EXPECT_EQ(g.Rows(2)->Count(), 5);
        EXPECT_EQ(g.Rows(2)->Get(3), QStringLiteral("c"));
        EXPECT_EQ(g.Cols(0)->Get(4), QStringLiteral("x"));

        // A row view's Add fills the first empty cell; "" stores a single space.
        EXPECT_EQ(g.Rows(2)->Add(QStringLiteral("b")), 0);
        EXPECT_EQ(g.Rows(2)->Add(QString()), 2);
        EXPECT_EQ(g.Cells(2, 2), QStringLiteral(" "));
        EXPECT_EQ(g.Rows(2)->Add(QStringLiteral("e")), 4);
        EXPECT_EQ(g.Rows(2)->Add(QStringLiteral("f")), -1);
        try {
            g.Cols(0)->Insert(0, QStringLiteral("y"));
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot insert or delete rows from grid"));
        }
        EXPECT_THROW(g.Rows(1)->Delete(0), EInvalidGridOperation);

        // Moving column 0 to 2 moves the cells of every written row.
        g.MoveColumn(0, 2);
        EXPECT_EQ(g.Cells(0, 2), QStringLiteral("a"));
        EXPECT_EQ(g.Cells(2, 2), QStringLiteral("b"));
        EXPECT_EQ(g.Cells(2, 4), QStringLiteral("x"));
        EXPECT_EQ(g.Cells(0, 4), QString());
        g.MoveRow(4, 1);
        EXPECT_EQ(g.Cells(2, 1), QStringLiteral("x"));
        EXPECT_EQ(g.Cells(0, 3), QStringLiteral("a"));

        // Assigning a list to a view; clearing a row view; clearing a column view.
        TStringList src;
        src.SetCommaText(QStringLiteral("p,q,r,s,t,u,v"));
        g.SetRows(0, src);
        EXPECT_EQ(g.Cells(4, 0), QStringLiteral("t"));
        g.Rows(0)->Clear();
        EXPECT_EQ(g.Cells(4, 0), QString());
        g.Cols(2)->Clear();
        EXPECT_EQ(g.Cells(2, 1), QString());
        EXPECT_EQ(g.Cells(2, 3), QString());
        EXPECT_EQ(g.Cells(0, 3), QStringLiteral("a"));
    }
    EXPECT_EQ(TStringGrid::LiveRowLists(), lists);
    EXPECT_EQ(TStringGridStrings::LiveViews(), views);
    EXPECT_EQ(TStringSparseList::LiveItems(), items);
}

TEST(StringGridTest, AProgramChangeOfTheCurrentCellReloadsTheEditor)
{
    THostedGrid<TTestStringGrid> h(320, 150, true);
    TTestStringGrid& g = h.G;
    g.SetOptions(g.Options() | goEditing);
    ASSERT_TRUE(h.Focus());
    g.SetEditorMode(true);
    ASSERT_NE(g.Editor, nullptr);
    EXPECT_TRUE(g.Editor->EditorVisible());
    const int loads = g.Editor->Loads;
    g.SetCells(2, 2, QStringLiteral("elsewhere"));
    EXPECT_EQ(g.Editor->Loads, loads);
    g.SetCells(1, 1, QStringLiteral("program"));
    EXPECT_EQ(g.Editor->Loads, loads + 1);
    EXPECT_EQ(g.Editor->EditText(), QStringLiteral("program"));
    // The editor's own store writes the cell without reloading it.
    g.Editor->SetEditText(QStringLiteral("typed"));
    g.UpdateText();
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("typed"));
    EXPECT_EQ(g.Editor->Loads, loads + 1);
}

} // namespace
