// The grid's painting, read back from a grab of the painted control: the row-selection fill and
// its one focus rectangle, the line colours and the line options, the raised title cells, the
// area beyond the cells, and the cell under a shown editor.
#include "GridTestSupport.h"

#include "Compat/Graphics/Colors.h"
#include "Compat/WinApi/GdiRects.h"

#include <QImage>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

using namespace GridTest;

QImage Grab(TCustomGrid& g)
{
    QApplication::processEvents();
    return g.Widget()->grab().toImage();
}

QColor Rgb(TColor c)
{
    const TColor v = ColorToRGB(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

const QColor LightBlue(184, 211, 255);

TEST(GridPaintingTest, AFocusedRowSelectingGridFillsTheRowWithOneFocusRectangle)
{
    THostedGrid<TTestStringGrid> h(320, 150, true);
    TTestStringGrid& g = h.G;
    g.SetScrollBars(gssNone);
    g.HandleNeeded();
    g.SetOptions(DefaultGridOptions | goRowSelect);
    g.SetCells(1, 2, QStringLiteral("WWWW"));
    g.SetRow(2);
    ASSERT_TRUE(h.Focus());
    const QImage img = Grab(g);
    const TRect row = g.RangeRect(1, 2, 4, 2);
    ASSERT_EQ(row.Top, 50);
    // The fill over the row, inside each cell.
    EXPECT_EQ(img.pixelColor(200, 60), LightBlue);
    EXPECT_EQ(img.pixelColor(100, 70), LightBlue);
    // Black text in the first cell.
    bool black = false;
    for (int x = 67; x < 120 && !black; ++x)
        for (int y = 52; y < 72 && !black; ++y)
            black = img.pixelColor(x, y) == QColor(0, 0, 0);
    EXPECT_TRUE(black);
    // One focus rectangle around the row: its edge differs from the fill; the current cell's
    // own edge (where a per-cell rectangle would run) is plain fill.
    bool edge = false;
    for (int x = row.Left; x < row.Left + 6; ++x)
        edge = edge || img.pixelColor(x, row.Top) != LightBlue;
    EXPECT_TRUE(edge);
    EXPECT_EQ(img.pixelColor(128, 60), LightBlue);
    EXPECT_EQ(img.pixelColor(66, 60), LightBlue);
    // Other rows keep the grid colour.
    EXPECT_EQ(img.pixelColor(100, 35), QColor(255, 255, 255));
}

TEST(GridPaintingTest, LineColoursAndLineOptions)
{
    THostedGrid<TTestGrid> h(320, 150, true);
    TTestGrid& g = h.G;
    g.SetScrollBars(gssNone);
    g.HandleNeeded();
    // Every data cell red, so that a line in the grid colour shows.
    g.OnDrawCell = [&](TObject*, int64_t col, int64_t row, const TRect& r, TGridDrawState) {
        if (col >= 1 && row >= 1) {
            g.Canvas().Brush().SetColor(clRed);
            g.Canvas().FillRect(r);
        }
    };
    QImage img = Grab(g);
    EXPECT_EQ(img.pixelColor(129, 60), Rgb(clSilver)); // a vertical data line
    EXPECT_EQ(img.pixelColor(100, 49), Rgb(clSilver)); // a horizontal data line
    EXPECT_EQ(img.pixelColor(100, 60), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(64, 10), QColor(0, 0, 0)); // the title lines are black

    // A silver grid draws its data lines grey.
    g.SetColor(clSilver);
    img = Grab(g);
    EXPECT_EQ(img.pixelColor(129, 60), QColor(128, 128, 128));
    g.SetColor(clWhite);

    // The fixed line option alone still draws vertical data lines, in the grid colour.
    g.SetOptions(goFixedVertLine | goFixedHorzLine | goHorzLine);
    img = Grab(g);
    EXPECT_EQ(img.pixelColor(129, 60), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(130, 60), QColor(255, 0, 0));
    // Neither option: no vertical lines at all, the next column starts at once.
    g.SetOptions(goFixedHorzLine | goHorzLine);
    img = Grab(g);
    EXPECT_EQ(img.pixelColor(128, 60), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(129, 60), QColor(255, 0, 0));
}

TEST(GridPaintingTest, RaisedTitleCellsAndTheAreaBeyondTheCells)
{
    THostedGrid<TTestGrid> h(320, 150, true);
    TTestGrid& g = h.G;
    g.SetScrollBars(gssNone);
    g.HandleNeeded();
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetColor(clYellow);
    QImage img = Grab(g);
    const QColor highlight = Rgb(clSystemColor | 20), shadow = Rgb(clSystemColor | 16), face = Rgb(clBtnFace); // button highlight, shadow, face
    // The title cell (0, 0) spans 0..63 × 0..23 with raised inner edges on all four sides.
    EXPECT_EQ(img.pixelColor(0, 10), highlight);
    EXPECT_EQ(img.pixelColor(30, 0), highlight);
    EXPECT_EQ(img.pixelColor(63, 10), shadow);
    EXPECT_EQ(img.pixelColor(30, 23), shadow);
    EXPECT_EQ(img.pixelColor(30, 10), face);
    // Beyond the last column and below the last row: the grid colour.
    EXPECT_EQ(img.pixelColor(250, 30), QColor(255, 255, 0));
    EXPECT_EQ(img.pixelColor(30, 120), QColor(255, 255, 0));

    // Without the fixed vertical line option: no left and right edges.
    g.SetOptions(goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect);
    img = Grab(g);
    EXPECT_EQ(img.pixelColor(0, 10), face);
    EXPECT_EQ(img.pixelColor(30, 0), highlight);
}

TEST(GridPaintingTest, TheCellUnderAShownEditorIsNotPainted)
{
    THostedGrid<TTestGrid> h(320, 150, true);
    TTestGrid& g = h.G;
    g.SetOptions(DefaultGridOptions | goEditing);
    ASSERT_TRUE(h.Focus());
    g.SetEditorMode(true);
    ASSERT_NE(g.Editor, nullptr);
    ASSERT_TRUE(g.Editor->EditorVisible());
    g.Drawn.clear();
    Grab(g);
    bool current = false, other = false;
    for (const TDrawnCell& c : g.Drawn) {
        current = current || (c.Col == 1 && c.Row == 1);
        other = other || (c.Col == 2 && c.Row == 1);
    }
    EXPECT_FALSE(current);
    EXPECT_TRUE(other);
    g.SetEditorMode(false);
    g.Drawn.clear();
    Grab(g);
    current = false;
    for (const TDrawnCell& c : g.Drawn)
        current = current || (c.Col == 1 && c.Row == 1 && (c.State & gdFocused));
    EXPECT_TRUE(current);
}

} // namespace
