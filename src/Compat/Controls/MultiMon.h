// Which display holds a point, a rectangle or a window, with the Win32 default rules. Displays are
// numbered from 1 in the order of Screen().Monitors (the platform's order); 0 is none. Main thread.
#pragma once

#include "Compat/WinApi/Windows.h"

#include <cstdint>

constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;

// The first display whose bounds hold the point (left and top edges inclusive, right and bottom
// exclusive). When none does: 0 for MONITOR_DEFAULTTONULL, the primary display for
// MONITOR_DEFAULTTOPRIMARY, and for MONITOR_DEFAULTTONEAREST the display at the smallest
// distance from the point (the first of equally near ones). 0 without displays.
int MonitorFromPoint(const POINT& point, uint32_t flags);
// MonitorFromPoint of the rectangle's centre (Left + Width div 2, Top + Height div 2).
int MonitorFromRect(const RECT& rect, uint32_t flags);
// MonitorFromRect of the window's frame; 0 for a handle that is no control's or form's window.
int MonitorFromWindow(HWND window, uint32_t flags);
