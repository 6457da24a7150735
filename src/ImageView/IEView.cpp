/*
 * Thin wrappers over the window scroll-bar calls for a control's handle. Each first checks
 * HandleAllocated, so calling one before the window exists does nothing and creates no handle.
 */
#include "ImageView/IEView.h"

#include "Compat/WinApi/WindowScrolling.h"

void IESetScrollPosition(TWinControl& control, int32_t bar, int32_t position, bool redraw)
{
    if (control.HandleAllocated())
        SetScrollPos(control.Handle(), bar, position, redraw);
}

void IESetScrollRange(TWinControl& control, int32_t bar, int32_t minPos, int32_t maxPos, int32_t page, bool redraw)
{
    if (!control.HandleAllocated())
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = minPos;
    info.nMax = maxPos;
    // nPage is unsigned, so a negative page becomes 0 instead of wrapping to a huge page. The mask
    // leaves the thumb position alone.
    info.nPage = UINT(std::max(page, 0));
    SetScrollInfo(control.Handle(), bar, info, redraw);
}

void IEShowScrollBarOf(TWinControl& control, int32_t bar, bool show)
{
    if (control.HandleAllocated())
        ShowScrollBar(control.Handle(), bar, show);
}

void IEEnableScrollBarOf(TWinControl& control, int32_t bar, bool enable)
{
    if (control.HandleAllocated())
        EnableScrollBar(control.Handle(), UINT(bar), enable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
}
