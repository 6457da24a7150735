// The flat scroll-bar calls against the emulated window scroll bars, and window scrolling on a
// shown form: the pixels are read back from the window's backing store.
#include "Compat/Controls/Controls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/ScrollBars.h"
#include "Compat/WinApi/WindowScrolling.h"
#include "Compat/Controls/WaitUntil.h"
#include "Platform/Ui/Form.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using TestSupport::WaitUntil;

// A windowed control that keeps a copy of every scroll-info record it is sent.
struct TRecordingControl : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TRecordingControl>(); }
    std::vector<TScrollInfoRecord> Sent;
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == SBM_SETSCROLLINFO)
            Sent.push_back(*reinterpret_cast<TScrollInfoRecord*>(m.LParam));
        inherited::Dispatch(m);
    }
};

SCROLLINFO Info(UINT mask, int32_t min = 0, int32_t max = 0, UINT page = 0, int32_t pos = 0)
{
    SCROLLINFO si;
    si.fMask = mask;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    return si;
}

TEST(WindowScrollingTest, SetScrollInfoFillsAndClampsWhatItSends)
{
    TRecordingControl c;
    c.SetBounds(0, 0, 200, 300);
    const HWND h = c.Handle();
    EXPECT_EQ(SetScrollInfo(h, SB_VERT, Info(SIF_RANGE | SIF_PAGE, 0, 100, 10), TRUE_BOOL), 0);
    ASSERT_EQ(c.Sent.size(), 1u);
    EXPECT_EQ(c.Sent[0].cbSize, 36u);
    EXPECT_EQ(c.Sent[0].Bar, SB_VERT);

    // Only the position: range and page come from the bar, the position stops at the last page.
    c.Sent.clear();
    EXPECT_EQ(SetScrollInfo(h, SB_VERT, Info(SIF_POS, 0, 0, 0, 200), TRUE_BOOL), 91);
    ASSERT_EQ(c.Sent.size(), 1u);
    EXPECT_EQ(c.Sent[0].fMask, SIF_POS); // the mask goes as the caller gave it
    EXPECT_EQ(c.Sent[0].nPos, 91);
    EXPECT_EQ(c.Sent[0].nMax, 100);
    EXPECT_EQ(c.Sent[0].nPage, 10u);
    auto* bar = dynamic_cast<TScrollBar*>(c.WindowScrollBar(SB_VERT));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Max(), 100);
    EXPECT_EQ(bar->PageSize(), 10);
    EXPECT_EQ(bar->Position(), 91);

    // A page beyond the range is the range plus one.
    c.Sent.clear();
    SetScrollInfo(h, SB_HORZ, Info(SIF_RANGE | SIF_PAGE, 0, 99, 500), TRUE_BOOL);
    ASSERT_EQ(c.Sent.size(), 1u);
    EXPECT_EQ(c.Sent[0].nPage, 100u);
    EXPECT_EQ(c.WindowScrollBar(SB_HORZ), nullptr); // a page that covers the range wants no bar

    // The whole 32-bit span neither wraps the page nor the position.
    c.Sent.clear();
    SetScrollInfo(h, SB_HORZ, Info(SIF_ALL, INT32_MIN, INT32_MAX, 0xFFFFFFFFu, 5), FALSE_BOOL);
    EXPECT_EQ(c.Sent[0].nPage, 0xFFFFFFFFu);
    EXPECT_EQ(c.Sent[0].nPos, INT32_MIN + 1);

    // A window that is no windowed control answers 0 and is sent nothing.
    EXPECT_EQ(SetScrollInfo(0, SB_VERT, Info(SIF_ALL, 0, 10), TRUE_BOOL), 0);
}

TEST(WindowScrollingTest, TheBarComesAndGoesWithPageAndRange)
{
    TWinControl c;
    c.SetBounds(0, 0, 200, 300);
    const HWND h = c.Handle();
    SetScrollInfo(h, SB_VERT, Info(SIF_RANGE | SIF_PAGE, 0, 5, 10), TRUE_BOOL);
    EXPECT_EQ(c.WindowScrollBar(SB_VERT), nullptr);
    SetScrollInfo(h, SB_VERT, Info(SIF_RANGE | SIF_PAGE, 0, 50, 10), TRUE_BOOL);
    TWinControl* bar = c.WindowScrollBar(SB_VERT);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Left() + bar->Width(), 200);
    EXPECT_EQ(bar->Top(), 0);
    EXPECT_EQ(bar->Height(), 300);

    // The position calls, and the range calls.
    EXPECT_EQ(SetScrollPos(h, SB_VERT, 30, TRUE_BOOL), 0);
    EXPECT_EQ(SetScrollPos(h, SB_VERT, 12, TRUE_BOOL), 30);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 12);
    int32_t lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(h, SB_VERT, lo, hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    EXPECT_TRUE(SetScrollRange(h, SB_VERT, 0, 20, TRUE_BOOL));
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 11); // 20 − (10 − 1)

    // GetScrollInfo writes back a 28-byte record only, with its own size kept.
    SCROLLINFO si = Info(SIF_ALL);
    EXPECT_TRUE(GetScrollInfo(h, SB_VERT, si));
    EXPECT_EQ(si.cbSize, 28u);
    EXPECT_EQ(si.nMax, 20);
    EXPECT_EQ(si.nPage, 10u);
    EXPECT_EQ(si.nTrackPos, 11);
    si = Info(SIF_ALL);
    si.cbSize = 12;
    EXPECT_TRUE(GetScrollInfo(h, SB_VERT, si));
    EXPECT_EQ(si.nMax, 0);
    EXPECT_FALSE(GetScrollInfo(0, SB_VERT, si));

    // ShowScrollBar overrides the range; the bar of a scroll-bar control hides itself.
    EXPECT_TRUE(ShowScrollBar(h, SB_VERT, FALSE_BOOL));
    EXPECT_EQ(c.WindowScrollBar(SB_VERT), nullptr);
    EXPECT_TRUE(ShowScrollBar(h, SB_HORZ, TRUE_BOOL));
    ASSERT_NE(c.WindowScrollBar(SB_HORZ), nullptr);
    EXPECT_EQ(c.WindowScrollBar(SB_HORZ)->Top() + c.WindowScrollBar(SB_HORZ)->Height(), 300);
    TScrollBar standalone;
    EXPECT_TRUE(ShowScrollBar(standalone.Handle(), SB_CTL, FALSE_BOOL));
    EXPECT_FALSE(standalone.Visible());
    EXPECT_FALSE(ShowScrollBar(0, SB_VERT, TRUE_BOOL));
    EXPECT_EQ(EnableScrollBar(h, SB_VERT, ESB_DISABLE_BOTH), 0);
}

// Each row of the control in its own colour, so that a moved row can be told from a repainted one.
struct TRowsControl : TCustomControl {
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TRowsControl>(); }
    int Shift = 0; // the content's scroll offset, as a scrolling control keeps it
    void Paint() override
    {
        for (int y = 0; y < Height(); ++y) {
            Canvas().Brush().SetColor(uint32_t(((y + Shift) * 3) & 0xFF) << 8);
            Canvas().FillRect(TRect{0, y, Width(), y + 1});
        }
    }
};

QImage Grab(Ui::TForm& form)
{
    QCoreApplication::processEvents();
    QWidget* w = form.Widget();
    return w->screen()->grabWindow(w->winId()).toImage();
}

TEST(WindowScrollingTest, ScrollWindowMovesPixelsMarksTheStripAndMovesWindowedChildren)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 240, 320);
    TRowsControl c;
    c.SetParent(&form);
    c.SetBounds(10, 10, 200, 300);
    TWinControl child;
    child.SetParent(&c);
    child.SetBounds(5, 50, 20, 20);
    child.SetVisible(false); // its pixels would hide the rows
    SetScrollInfo(c.Handle(), SB_VERT, Info(SIF_RANGE | SIF_PAGE, 0, 50, 10), TRUE_BOOL);
    TWinControl* bar = c.WindowScrollBar(SB_VERT);
    ASSERT_NE(bar, nullptr);
    bar->SetVisible(false);
    const int barTop = bar->Top();
    form.Show();
    ASSERT_TRUE(WaitUntil([&] { return form.Widget()->windowHandle() && form.Widget()->windowHandle()->isExposed(); }));
    const QImage before = Grab(form);
    ASSERT_EQ(before.pixelColor(50, 10 + 7).green(), 21);

    // The content the control paints now differs from what the moved pixels show, so that a
    // repaint of the whole area cannot pass for the scroll.
    c.Shift = 50;
    EXPECT_EQ(ScrollWindow(c.Handle(), 0, -20), TRUE_BOOL);
    QImage after;
    // The strip comes from the control's paint; the rest from the moved pixels.
    ASSERT_TRUE(WaitUntil([&] {
        after = Grab(form);
        return after.pixelColor(50, 10 + 299) == QColor(0, ((299 + 50) * 3) & 0xFF, 0);
    }));
    for (int y : {0, 100, 279})
        EXPECT_EQ(after.pixelColor(50, 10 + y), before.pixelColor(50, 10 + y + 20)) << y;
    for (int y : {280, 290})
        EXPECT_EQ(after.pixelColor(50, 10 + y).green(), ((y + 50) * 3) & 0xFF) << y;
    EXPECT_EQ(child.Top(), 30);
    EXPECT_EQ(child.Left(), 5);
    EXPECT_EQ(bar->Top(), barTop); // the bars stay

    // No movement scrolls and marks nothing, and still succeeds; a form is not scrolled.
    EXPECT_EQ(ScrollWindowEx(c.Handle(), 0, 0, nullptr, nullptr, 0, nullptr, SW_SCROLLCHILDREN), TRUE_BOOL);
    EXPECT_EQ(child.Top(), 30);
    // A scroll rectangle leaves the children where they are.
    RECT part{0, 0, 100, 100};
    EXPECT_EQ(ScrollWindow(c.Handle(), 0, 10, &part), TRUE_BOOL);
    EXPECT_EQ(child.Top(), 30);
    form.Hide();
}

TEST(WindowScrollingTest, ScrollByMovesEveryChildButTheBars)
{
    TWinControl c;
    c.SetBounds(0, 0, 200, 200);
    TGraphicControl graphic;
    graphic.SetParent(&c);
    graphic.SetBounds(10, 10, 20, 20);
    TWinControl windowed;
    windowed.SetParent(&c);
    windowed.SetBounds(50, 60, 20, 20);
    windowed.HandleNeeded();
    TWinControl handleless;
    handleless.SetParent(&c);
    handleless.SetBounds(80, 90, 20, 20);
    SetScrollInfo(c.Handle(), SB_VERT, Info(SIF_RANGE | SIF_PAGE, 0, 500, 100), TRUE_BOOL);
    TWinControl* bar = c.WindowScrollBar(SB_VERT);
    ASSERT_NE(bar, nullptr);
    const TRect barBounds = bar->BoundsRect();
    c.ScrollBy(5, -10);
    EXPECT_EQ(graphic.Left(), 15);
    EXPECT_EQ(graphic.Top(), 0);
    EXPECT_EQ(windowed.Left(), 55);
    EXPECT_EQ(windowed.Top(), 50);
    EXPECT_EQ(handleless.Top(), 80);
    EXPECT_EQ(bar->BoundsRect(), barBounds);
}

TEST(WindowScrollingTest, WindowsThatCannotBeScrolled)
{
    TWinControl loose; // on no form
    EXPECT_EQ(ScrollWindow(loose.Handle(), 0, 5), FALSE_BOOL);
    EXPECT_THROW(ScrollWindowEx(0, 0, 5, nullptr, nullptr, 0, nullptr, 0), EQVMACNotImplemented);
    std::unique_ptr<TForm> form(TForm::CreateNew());
    EXPECT_EQ(ScrollWindow(form->Handle(), 0, 5), FALSE_BOOL);
}

} // namespace
