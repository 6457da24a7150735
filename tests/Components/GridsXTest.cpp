// The grids under a private X server with real keys, clicks, wheel notches and drags (xdotool):
// a string grid shaped like a list of search results, and a draw grid whose columns are sized
// and moved with the mouse. Screenshots go to the temporary folder.
#include "GridTestSupport.h"

#include "Compat/Controls/ScrollBars.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "Platform/Ui/ChildProcess.h"

#include <QDir>
#include <QImage>
#include <QScreen>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

using namespace GridTest;

void Tool(const QStringList& args)
{
    const TestSupport::TToolResult r = TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), args);
    EXPECT_EQ(r.ExitCode, 0) << args.join(QLatin1Char(' ')).toStdString();
    QApplication::processEvents();
}

void Key(const QString& key) { Tool({QStringLiteral("key"), key}); }

void MoveTo(TCustomGrid& g, int32_t x, int32_t y)
{
    const TPoint p = g.ClientToScreen({x, y});
    Tool({QStringLiteral("mousemove"), QString::number(p.X), QString::number(p.Y)});
}

void Shot(QWidget* w, const QString& name)
{
    w->window()->grab().save(QDir::temp().filePath(name));
}

bool RunChild(const char* filter)
{
    TestSupport::TChildResult r;
    QString reason;
    if (!TestSupport::RunSelfOnXvfb(QString::fromLatin1(filter), {QStringLiteral("xdotool")}, r, reason)) {
        std::cout << "skipped: " << reason.toStdString() << "\n";
        return false;
    }
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    return true;
}

TEST(GridsXTest, AResultsListByKeysClicksWheelAndThumb)
{
    if (!TestSupport::IsChild()) {
        if (!RunChild("GridsXTest.AResultsListByKeysClicksWheelAndThumb"))
            GTEST_SKIP();
        return;
    }
    THostedGrid<TTestStringGrid> h(400, 300, true);
    TTestStringGrid& g = h.G;
    g.SetColCount(2);
    g.SetRowCount(1);
    g.SetFixedCols(0);
    g.SetFixedRows(0);
    g.SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goThumbTracking);
    g.SetDefaultDrawing(false);
    g.SetColWidths(0, 90);
    g.SetColWidths(1, 280);
    g.SetRowCount(1000);
    for (int64_t r = 0; r < 1000; ++r) {
        g.SetCells(0, r, QStringLiteral("Psalm %1:%2").arg(r / 10 + 1).arg(r % 10 + 1));
        g.SetCells(1, r, QStringLiteral("Passage %1, a longer text that wraps in its cell").arg(r));
        g.SetRowHeights(r, 36);
    }
    // Own drawing of the passages, wrapped inside the cell.
    g.OnDrawCell = [&](TObject*, int64_t col, int64_t row, const TRect& rect, TGridDrawState state) {
        g.Canvas().Brush().SetColor((state & gdSelected) ? TColor(0xFFD3B8) : clWhite);
        g.Canvas().FillRect(rect);
        TRect r{rect.Left + 2, rect.Top + 1, rect.Right - 2, rect.Bottom - 1};
        QString text = g.Cells(col, row);
        g.Canvas().TextRect(r, text, TextFormatBit(tfWordBreak));
    };
    int dbl = 0;
    g.OnDblClick = [&](TObject*) { ++dbl; };
    ASSERT_TRUE(h.Focus());
    Shot(g.Widget(), QStringLiteral("grids-results-start.png"));

    Key(QStringLiteral("Down"));
    EXPECT_TRUE(WaitUntil([&] { return g.Row() == 1; }, 3000)) << g.Row();
    Key(QStringLiteral("Next"));
    EXPECT_TRUE(WaitUntil([&] { return g.Row() > 3; }, 3000)) << g.Row();
    Key(QStringLiteral("End"));
    EXPECT_TRUE(WaitUntil([&] { return g.Row() == 999; }, 3000)) << g.Row();
    EXPECT_GT(g.TopRow(), 900);
    Key(QStringLiteral("Home"));
    EXPECT_TRUE(WaitUntil([&] { return g.Row() == 0 && g.TopRow() == 0; }, 3000)) << g.Row();

    // A click on the third row, a double click firing OnDblClick once.
    MoveTo(g, 150, 2 * 37 + 10);
    Tool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return g.Row() == 2; }, 3000)) << g.Row();
    // Past the double-click time, so that the single click and the pair stay apart.
    WaitUntil([] { return false; }, QApplication::doubleClickInterval() + 200);
    Tool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
          QStringLiteral("80"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return dbl >= 1; }, 3000));
    WaitUntil([] { return false; }, QApplication::doubleClickInterval() + 200);
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(g.Row(), 2);

    // Three wheel notches down: three rows on.
    Tool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--delay"),
          QStringLiteral("60"), QStringLiteral("5")});
    EXPECT_TRUE(WaitUntil([&] { return g.Row() == 5; }, 3000)) << g.Row();
    Shot(g.Widget(), QStringLiteral("grids-results-row5.png"));

    // Dragging the thumb of the vertical bar scrolls while it is dragged.
    auto* bar = dynamic_cast<TScrollBar*>(g.WindowScrollBar(SB_VERT));
    ASSERT_NE(bar, nullptr);
    const int32_t thumbMid = bar->ThumbStart() + bar->ThumbLength() / 2;
    const TPoint onThumb = bar->ClientToScreen({bar->Width() / 2, thumbMid});
    Tool({QStringLiteral("mousemove"), QString::number(onThumb.X), QString::number(onThumb.Y)});
    Tool({QStringLiteral("mousedown"), QStringLiteral("1")});
    Tool({QStringLiteral("mousemove"), QString::number(onThumb.X), QString::number(onThumb.Y + 40)});
    Tool({QStringLiteral("mousemove"), QString::number(onThumb.X), QString::number(onThumb.Y + 120)});
    EXPECT_TRUE(WaitUntil([&] { return g.TopRow() > 100; }, 3000)) << g.TopRow();
    EXPECT_TRUE(bar->Tracking());
    const int64_t whileDragging = g.TopRow();
    Shot(g.Widget(), QStringLiteral("grids-results-thumb.png"));
    Tool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QApplication::processEvents();
    EXPECT_GE(g.TopRow(), whileDragging);
}

TEST(GridsXTest, AColumnSizedAndMovedWithTheMouse)
{
    if (!TestSupport::IsChild()) {
        if (!RunChild("GridsXTest.AColumnSizedAndMovedWithTheMouse"))
            GTEST_SKIP();
        return;
    }
    THostedGrid<TTestGrid> h(400, 200, true);
    TTestGrid& g = h.G;
    g.SetOptions(DefaultGridOptions | goColSizing | goColMoving);
    std::vector<std::pair<int64_t, int64_t>> moves;
    g.OnColumnMoved = [&](TObject*, int64_t f, int64_t t) { moves.emplace_back(f, t); };
    ASSERT_TRUE(h.Focus());
    // Column 1's trailing line is at x = 129: drag it 40 pixels to the right.
    MoveTo(g, 129, 10);
    Tool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // The press reaches the grid once the event loop has taken it from the X server.
    WaitUntil([&] { return g.GridState() == gsColSizing; }, 3000);
    EXPECT_EQ(g.GridState(), gsColSizing);
    MoveTo(g, 149, 10);
    MoveTo(g, 169, 10);
    Shot(g.Widget(), QStringLiteral("grids-sizing.png"));
    Tool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return g.ColWidths(1) == 104; }, 3000)) << g.ColWidths(1);

    // Column 2's title (x 170..233) dragged two columns on, onto column 4 (x 300..363).
    MoveTo(g, 200, 10);
    Tool({QStringLiteral("mousedown"), QStringLiteral("1")});
    WaitUntil([&] { return g.GridState() == gsColMoving; }, 3000);
    EXPECT_EQ(g.GridState(), gsColMoving);
    MoveTo(g, 260, 10);
    MoveTo(g, 330, 10);
    // The move follows the mouse on timer 1 while it stays in the title row.
    WaitUntil([] { return false; }, 300);
    Tool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return !moves.empty(); }, 3000));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (std::pair<int64_t, int64_t>{2, 4}));
    Shot(g.Widget(), QStringLiteral("grids-moved.png"));
}

} // namespace
