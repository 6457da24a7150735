/*
 * Turns the flat scroll-bar calls into SBM_SETSCROLLINFO and SBM_GETSCROLLINFO messages for the
 * control behind a handle, and does window scrolling on the form's widget. No scroll state is
 * stored here: the setters route through SetScrollInfo, which first reads the bar through
 * GetScrollInfo when its mask is partial, and the getters route through GetScrollInfo.
 */
#include "Compat/WinApi/WindowScrolling.h"

#include "Compat/Controls/Controls.h"
#include "Compat/Controls/ScrollBars.h"
#include "Compat/WinApi/Caret.h"
#include "Platform/Ui/Form.h"

#include <QWidget>

#include <algorithm>

namespace {

// Nil for a handle that names no window (WindowObject then sets last error 1400) and for a window
// whose target is no windowed control.
TWinControl* WinControlOf(HWND wnd)
{
    THWNDImpl* w = Internal::WindowObject(wnd);
    return w ? dynamic_cast<TWinControl*>(w->Target) : nullptr;
}

// The record of the messages: the caller's 28 bytes, then the bar.
TScrollInfoRecord RecordOf(const SCROLLINFO& info, int32_t bar)
{
    // cbSize is the size of the message record, whatever the caller's record says. The visibility
    // fields are zeroed, so a set message built from this record leaves the bar's visibility
    // alone.
    TScrollInfoRecord r;
    r.cbSize = sizeof(TScrollInfoRecord);
    r.fMask = info.fMask;
    r.nMin = info.nMin;
    r.nMax = info.nMax;
    r.nPage = info.nPage;
    r.nPos = info.nPos;
    r.nTrackPos = info.nTrackPos;
    r.Bar = bar;
    r.HasVisible = 0;
    r.Visible = 0;
    r.Enabled = 0;
    return r;
}

} // namespace

int32_t SetScrollInfo(HWND wnd, int32_t bar, const SCROLLINFO& info, BOOL redraw)
{
    TScrollInfoRecord r = RecordOf(info, bar);
    constexpr UINT all = SIF_RANGE | SIF_PAGE | SIF_POS;
    // Only a partial mask reads the bar. With SIF_POS alone, for example, the page and range come
    // from the bar, so the clamp below works on the bar's real bounds.
    if ((info.fMask & all) != all) {
        SCROLLINFO current;
        current.fMask = all;
        GetScrollInfo(wnd, bar, current);
        if (!(info.fMask & SIF_PAGE))
            r.nPage = current.nPage;
        if (!(info.fMask & SIF_POS))
            r.nPos = current.nPos;
        if (!(info.fMask & SIF_RANGE)) {
            r.nMin = current.nMin;
            r.nMax = current.nMax;
        }
    }
    // 64-bit arithmetic: a range of the whole 32-bit span must not wrap.
    const int64_t span = std::max<int64_t>(int64_t(r.nMax) - r.nMin + 1, 0);
    // Example: nMin 0 and nMax 99 give a span of 100, so a page of 150 becomes 100. With a page of
    // 10 the last position is 99 − 9 = 90, so nPos 95 becomes 90 and −5 becomes 0. With nMax below
    // nMin the span is 0 and the position becomes nMin.
    r.nPage = UINT(std::min<int64_t>(r.nPage, span));
    // A page of 0 counts as 1 here, so the last position is nMax itself.
    const int64_t last = int64_t(r.nMax) - std::max<int64_t>(int64_t(r.nPage) - 1, 0);
    r.nPos = int32_t(std::max<int64_t>(std::min<int64_t>(r.nPos, last), r.nMin));
    TWinControl* c = WinControlOf(wnd);
    if (!c)
        return 0;
    // The record lives in this stack frame and is passed by address in lParam. The control's
    // answer, narrowed to 32 bits, is the result.
    return int32_t(c->Perform(SBM_SETSCROLLINFO, WPARAM(redraw), LPARAM(&r)));
}

BOOL GetScrollInfo(HWND wnd, int32_t bar, SCROLLINFO& info)
{
    TScrollInfoRecord r = RecordOf(info, bar);
    BOOL result = FALSE_BOOL;
    if (TWinControl* c = WinControlOf(wnd)) {
        c->Perform(SBM_GETSCROLLINFO, 0, LPARAM(&r));
        result = TRUE_BOOL;
    }
    // When no control answered, r still holds the caller's own values, so they come back
    // unchanged. A record whose cbSize is not 28 gets nothing back.
    if (info.cbSize == sizeof(SCROLLINFO)) {
        info.fMask = r.fMask;
        info.nMin = r.nMin;
        info.nMax = r.nMax;
        info.nPage = r.nPage;
        info.nPos = r.nPos;
        info.nTrackPos = r.nTrackPos;
    }
    return result;
}

int32_t GetScrollPos(HWND wnd, int32_t bar)
{
    // On a window that is no control, this answers the record's default nPos of 0.
    SCROLLINFO info;
    info.fMask = SIF_POS;
    GetScrollInfo(wnd, bar, info);
    return info.nPos;
}

int32_t SetScrollPos(HWND wnd, int32_t bar, int32_t pos, BOOL redraw)
{
    // The old position is read before setting, and it is what this answers, not the value after
    // SetScrollInfo clamps pos.
    const int32_t old = GetScrollPos(wnd, bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(wnd, bar, info, redraw);
    return old;
}

BOOL SetScrollRange(HWND wnd, int32_t bar, int32_t minPos, int32_t maxPos, BOOL redraw)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minPos;
    info.nMax = maxPos;
    // Answers True whatever SetScrollInfo did, even when the window is no control.
    SetScrollInfo(wnd, bar, info, redraw);
    return TRUE_BOOL;
}

BOOL GetScrollRange(HWND wnd, int32_t bar, int32_t& minPos, int32_t& maxPos)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    GetScrollInfo(wnd, bar, info);
    minPos = info.nMin;
    maxPos = info.nMax;
    return TRUE_BOOL;
}

BOOL ShowScrollBar(HWND wnd, int32_t bar, BOOL show)
{
    TWinControl* c = WinControlOf(wnd);
    if (!c)
        return FALSE_BOOL;
    // Only the visibility travels: with fMask 0 the range, page and position stay as they are.
    TScrollInfoRecord r;
    r.fMask = 0;
    r.Bar = bar;
    r.HasVisible = ScrollInfoVisibleValid;
    r.Visible = show ? 1 : 0;
    c->Perform(SBM_SETSCROLLINFO, 0, LPARAM(&r));
    return TRUE_BOOL;
}

BOOL EnableScrollBar(HWND, UINT, UINT) { return FALSE_BOOL; }

BOOL ScrollWindow(HWND wnd, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip)
{
    UINT flags = SW_INVALIDATE | SW_ERASE | 0x8000;
    // Without a scroll rectangle the whole control scrolls and its children move with it. With a
    // rectangle they stay where they are.
    if (!scroll)
        flags |= SW_SCROLLCHILDREN;
    return ScrollWindowEx(wnd, dx, dy, scroll, clip, 0, nullptr, flags);
}

BOOL ScrollWindowEx(HWND wnd, int32_t dx, int32_t dy, const RECT* scroll, const RECT*, HGDIOBJ, RECT*, UINT flags)
{
    THWNDImpl* w = Internal::WindowObject(wnd);
    auto* control = w ? dynamic_cast<TVclControl*>(w->Target) : nullptr;
    if (!control)
        throw EQVMACNotImplemented(QStringLiteral("ScrollWindowEx"));
    // Nil for a control that is not windowed. Such a control still has its pixels scrolled, but
    // the caret and children steps below are skipped.
    auto* win = dynamic_cast<TWinControl*>(control);
    // A form's own content is never scrolled: the program scrolls controls only.
    if (win && win->IsFormWindow())
        return FALSE_BOOL;
    Ui::TForm* form = static_cast<const Ui::TControl*>(control)->ParentForm();
    // A control on no form has no widget to scroll, so nothing happens.
    if (!form)
        return FALSE_BOOL;

    // In the coordinates of the form's widget.
    const QRectF r = control->AbsoluteRect();
    // The scroll rectangle is in the control's client coordinates. It is shifted by the control's
    // top-left on the form and then cut to the control's area.
    QRectF s = r;
    if (scroll)
        s = QRectF(scroll->left, scroll->top, scroll->right - scroll->left, scroll->bottom - scroll->top)
                .translated(r.topLeft()) & r;
    // v becomes the horizontal strip and h the vertical strip that the move uncovers. Example: s
    // from top 0 to 100 with dy −10 gives v from 90 to 100, the strip that scrolling up leaves
    // behind. With dy 10, v runs from 0 to 10.
    QRectF v = s, h = s;
    if (dy <= 0)
        v.setTop(v.bottom() + dy);
    else
        v.setBottom(v.top() + dy);
    if (dx <= 0)
        h.setLeft(h.right() + dx);
    else
        h.setRight(h.left() + dx);

    QWidget* view = form->Widget();
    // With no widget, no movement or an empty area, no pixels move, but the children below are
    // still moved.
    if (view && (dx != 0 || dy != 0) && !s.isEmpty()) {
        // The pixels of the area move within it; what they uncover is painted again.
        view->scroll(dx, dy, s.toAlignedRect());
        if (dy != 0)
            view->update(v.toAlignedRect());
        if (dx != 0)
            view->update(h.toAlignedRect());
        // A caret in its visible phase was copied with the pixels: its copy is painted over.
        if (win && win->HandleAllocated())
            if (TWinCaret* caret = CaretOfWindow(win->Handle()); caret && caret->VisiblePhase()) {
                // The caret rectangle is in client coordinates. It is moved by (dx, dy) to where
                // its copy landed and shifted onto the form's widget like the scroll area.
                const TRect cr = caret->Rect();
                view->update(QRect(cr.Left + dx, cr.Top + dy, cr.Right - cr.Left, cr.Bottom - cr.Top)
                                 .translated(r.topLeft().toPoint()));
            }
    }

    if (win && (flags & SW_SCROLLCHILDREN)) {
        // The children are walked from a copy of the list while each one is moved.
        const std::vector<TVclControl*> children = win->WinControls();
        for (TVclControl* child : children) {
            // Scroll-bar children are skipped, so the bars stay at the control's edges.
            if (dynamic_cast<TScrollBar*>(child))
                continue;
            child->SetTop(child->Top() + dy);
            child->SetLeft(child->Left() + dx);
        }
    }
    return TRUE_BOOL;
}
