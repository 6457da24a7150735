// Scrolling the grid: pixel scrolling of a single column, the 0..127 bars of several lines,
// hidden lines passed over, thumb tracking, moved pixels against a full repaint, scrolling a
// cell into view, and the bars settling in one update.
#include "GridTestSupport.h"

#include "Compat/Controls/ScrollBars.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Compat/WinApi/WindowScrolling.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using namespace GridTest;

bool HasBar(TCustomGrid& g, int bar) { return g.WindowScrollBar(bar) != nullptr; }

TEST(GridScrollingTest, OneColumnScrollsInPixels)
{
    THostedGrid<TTestGrid> h(200, 150, true);
    TTestGrid& g = h.G;
    g.SetScrollBars(gssHorizontal);
    g.SetColCount(1);
    g.SetColWidths(0, 500);
    ASSERT_TRUE(HasBar(g, SB_HORZ));
    int32_t lo = -1, hi = -1;
    GetScrollRange(g.Handle(), SB_HORZ, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 300);
    const int32_t zero = g.Canvas().TextExtent(QStringLiteral("0")).cx;
    ASSERT_GT(zero, 0);
    g.HandleScroll(SB_HORZ, scLineDown, 0);
    EXPECT_EQ(g.ColOffset(), zero);
    EXPECT_EQ(GetScrollPos(g.Handle(), SB_HORZ), zero);
    g.HandleScroll(SB_HORZ, scPageDown, 0);
    EXPECT_EQ(g.ColOffset(), zero + 200);
    g.HandleScroll(SB_HORZ, scBottom, 0);
    EXPECT_EQ(g.ColOffset(), 300);
    g.HandleScroll(SB_HORZ, scLineDown, 0);
    EXPECT_EQ(g.ColOffset(), 300); // clamped
    g.HandleScroll(SB_HORZ, scTrack, 40);
    EXPECT_EQ(g.ColOffset(), 300); // no tracking without goThumbTracking
    g.HandleScroll(SB_HORZ, scPosition, 40);
    EXPECT_EQ(g.ColOffset(), 40);
    g.HandleScroll(SB_HORZ, scTop, 0);
    EXPECT_EQ(g.ColOffset(), 0);
}

TEST(GridScrollingTest, SeveralLinesUseTheRangeOf128)
{
    THostedGrid<TTestGrid> h(320, 150, true);
    TTestGrid& g = h.G;
    g.SetColCount(20);
    g.SetRowCount(100);
    ASSERT_TRUE(HasBar(g, SB_HORZ));
    ASSERT_TRUE(HasBar(g, SB_VERT));
    int32_t lo = -1, hi = -1;
    GetScrollRange(g.Handle(), SB_VERT, lo, hi);
    EXPECT_EQ(hi, 127);
    TGridDrawInfo info;
    g.ComputeDrawInfo(info);
    const TGridCoord largest = g.MaxTopLeft({19, 99}, info);
    // Through the bar's own message, as the bar sends it.
    g.Perform(WM_VSCROLL, WPARAM(scPosition | (127u << 16)));
    EXPECT_EQ(g.TopRow(), largest.Y);
    g.HandleScroll(SB_HORZ, scPosition, 127);
    EXPECT_EQ(g.LeftCol(), largest.X);
    EXPECT_EQ(GetScrollPos(g.Handle(), SB_HORZ), 127);
    g.HandleScroll(SB_VERT, scTop, 0);
    EXPECT_EQ(g.TopRow(), 1);
    EXPECT_EQ(GetScrollPos(g.Handle(), SB_VERT), 0);

    // Tracking moves only with goThumbTracking; the final position always.
    g.HandleScroll(SB_VERT, scTrack, 64);
    EXPECT_EQ(g.TopRow(), 1);
    g.HandleScroll(SB_VERT, scPosition, 64);
    const int64_t middle = g.TopRow();
    EXPECT_EQ(middle, 1 + MulDiv(64, int(largest.Y - 1), 127));
    g.SetOptions(g.Options() | goThumbTracking);
    g.HandleScroll(SB_VERT, scTrack, 0);
    EXPECT_EQ(g.TopRow(), 1);

    // Line and page steps.
    g.HandleScroll(SB_VERT, scLineDown, 0);
    EXPECT_EQ(g.TopRow(), 2);
    g.ComputeDrawInfo(info);
    const int64_t page = std::max<int64_t>(1, info.Vert.LastFullVisibleCell - 2);
    g.HandleScroll(SB_VERT, scPageDown, 0);
    EXPECT_EQ(g.TopRow(), 2 + page);
    g.HandleScroll(SB_VERT, scPageUp, 0);
    EXPECT_EQ(g.TopRow(), 2);
}

TEST(GridScrollingTest, HiddenLinesArePassedOver)
{
    THostedGrid<TTestGrid> h(320, 150, true);
    TTestGrid& g = h.G;
    g.SetColCount(20);
    g.SetColWidths(2, 0);
    g.SetColWidths(3, 0);
    g.HandleScroll(SB_HORZ, scLineDown, 0);
    EXPECT_EQ(g.LeftCol(), 4);
    g.HandleScroll(SB_HORZ, scLineUp, 0);
    EXPECT_EQ(g.LeftCol(), 1);
}

TEST(GridScrollingTest, FarScrollsRepaintEverythingNearOnesMovePixels)
{
    THostedGrid<TTestGrid> h(320, 150, true);
    TTestGrid& g = h.G;
    g.SetRowCount(100);
    QApplication::processEvents();
    const TRect whole{0, 0, g.ClientWidth(), g.ClientHeight()};
    const auto fullRepaints = [&] { return std::count(g.Invalidated.begin(), g.Invalidated.end(), whole); };

    g.Invalidated.clear();
    g.SetTopRow(2); // one row: the painted pixels move, only the uncovered strip is painted
    EXPECT_EQ(fullRepaints(), 0);
    g.SetTopRow(4);
    EXPECT_EQ(fullRepaints(), 0);
    g.SetTopRow(50); // farther than the scrollable area: the whole grid
    EXPECT_EQ(fullRepaints(), 1);
    g.Invalidated.clear();
    g.SetTopRow(49);
    EXPECT_EQ(fullRepaints(), 0);
    QApplication::processEvents();
}

TEST(GridScrollingTest, ScrollIntoViewMakesACellBelowTheLastFullyVisible)
{
    THostedGrid<TTestGrid> h(320, 150, true);
    TTestGrid& g = h.G;
    g.SetScrollBars(gssVertical);
    g.HandleNeeded();
    g.SetRowCount(100);
    g.ScrollIntoView({1, 40});
    TGridDrawInfo info;
    g.ComputeDrawInfo(info);
    EXPECT_EQ(info.Vert.LastFullVisibleCell, 40);
    EXPECT_EQ(g.TopRow(), g.MaxTopLeft({1, 40}, info).Y);
    // Above the top row: it becomes the top row.
    g.ScrollIntoView({1, 5});
    EXPECT_EQ(g.TopRow(), 5);
    // The current cell follows the same rule.
    g.SetRow(80);
    g.ComputeDrawInfo(info);
    EXPECT_EQ(info.Vert.LastFullVisibleCell, 80);
}

TEST(GridScrollingTest, BarsAtTheWidthWhereTheyDecideSettleInOneUpdate)
{
    // Four columns fill 260 pixels: the grid is just wide enough without the vertical bar,
    // which the many rows need, and then too narrow, so the horizontal bar is needed as well.
    const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
    THostedGrid<TTestGrid> h(262, 150, true);
    TTestGrid& g = h.G;
    g.SetColCount(4);
    g.SetRowCount(3);
    ASSERT_FALSE(HasBar(g, SB_HORZ));
    ASSERT_FALSE(HasBar(g, SB_VERT));
    ASSERT_GT(bar, 2);
    g.SetRowCount(50); // one update
    EXPECT_TRUE(HasBar(g, SB_VERT));
    EXPECT_TRUE(HasBar(g, SB_HORZ));
    const int32_t width = g.GridClientWidth(), height = g.GridClientHeight();
    g.UpdateScrollRanges(); // a second changes nothing
    EXPECT_TRUE(HasBar(g, SB_VERT));
    EXPECT_TRUE(HasBar(g, SB_HORZ));
    EXPECT_EQ(g.GridClientWidth(), width);
    EXPECT_EQ(g.GridClientHeight(), height);
    // And back: few rows take both bars away in one update.
    g.SetRowCount(3);
    EXPECT_FALSE(HasBar(g, SB_VERT));
    EXPECT_FALSE(HasBar(g, SB_HORZ));
}

} // namespace
