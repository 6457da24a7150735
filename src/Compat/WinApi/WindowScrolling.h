// The flat scroll-bar calls and window scrolling. A window's scroll bars belong to the control
// behind the handle: the calls become SBM_SETSCROLLINFO / SBM_GETSCROLLINFO sent to its
// TWinControl (the record, TScrollInfoRecord, is in Controls.h), which keeps them as scroll-bar
// children. Window scrolling moves the pixels of the control's area inside its form's widget,
// marks the uncovered strips for repainting and moves the windowed children. Main thread only.
#pragma once

#include "Compat/WinApi/Windows.h"

// The Win32 record of the scroll-bar calls (28 bytes).
struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    UINT nPage = 0;
    int32_t nPos = 0;
    int32_t nTrackPos = 0;
};
static_assert(sizeof(SCROLLINFO) == 28);

constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;
constexpr UINT ESB_ENABLE_BOTH = 0;
constexpr UINT ESB_DISABLE_BOTH = 3;

// Fills what the mask leaves out from the bar's current state, keeps the page within the range
// (0 … nMax − nMin + 1) and the position within nMin … nMax − (page − 1), and sends the record
// to the window's control. Answers the control's result (the bar's position), 0 when the window
// is no windowed control.
int32_t SetScrollInfo(HWND wnd, int32_t bar, const SCROLLINFO& info, BOOL redraw);
// Fills the parts the mask asks for; True when the window is a windowed control. A record whose
// cbSize is not 28 is not written back.
BOOL GetScrollInfo(HWND wnd, int32_t bar, SCROLLINFO& info);
// Answers the position from before.
int32_t SetScrollPos(HWND wnd, int32_t bar, int32_t pos, BOOL redraw);
int32_t GetScrollPos(HWND wnd, int32_t bar);
BOOL SetScrollRange(HWND wnd, int32_t bar, int32_t minPos, int32_t maxPos, BOOL redraw);
BOOL GetScrollRange(HWND wnd, int32_t bar, int32_t& minPos, int32_t& maxPos);
// Shows or hides a bar whatever its range; False when the window is no windowed control.
BOOL ShowScrollBar(HWND wnd, int32_t bar, BOOL show);
// Does nothing: the bars follow their range.
BOOL EnableScrollBar(HWND wnd, UINT bar, UINT arrows);

// Moves the pixels of the control's area (or of the scroll rectangle, in client coordinates,
// within it) by (dx, dy) on its form's widget and marks the uncovered strips for repainting.
// With SW_SCROLLCHILDREN the windowed children (its scroll bars excepted) move by (dx, dy) too.
// The clip rectangle, update region and update rectangle are not used. True; 0 for a form or a
// control on no form; a window that is no control raises EQVMACNotImplemented.
BOOL ScrollWindowEx(HWND wnd, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip, HGDIOBJ updateRegion,
                    RECT* updateRect, UINT flags);
inline BOOL ScrollWindowEx(HWND wnd, int32_t dx, int32_t dy, RECT scroll, RECT clip, HGDIOBJ updateRegion,
                           RECT* updateRect, UINT flags)
{
    return ScrollWindowEx(wnd, dx, dy, &scroll, &clip, updateRegion, updateRect, flags);
}
// ScrollWindowEx with SW_INVALIDATE | SW_ERASE, and SW_SCROLLCHILDREN without a scroll rectangle.
BOOL ScrollWindow(HWND wnd, int32_t dx, int32_t dy, const RECT* scroll = nullptr, const RECT* clip = nullptr);
