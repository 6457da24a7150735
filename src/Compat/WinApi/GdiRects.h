// The rectangle functions of the flat API and the three that draw a rectangle on a device-context
// handle: InvertRect, DrawFocusRect and FrameRect. Main thread.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"
#include "Compat/WinApi/WinTypes.h"

using HDC = HGDIOBJ;
using HBRUSH = HGDIOBJ;

BOOL SetRect(TRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
BOOL OffsetRect(TRect& r, int32_t dx, int32_t dy);
// Each side moves out by dx, dy (in for negative values).
BOOL InflateRect(TRect& r, int32_t dx, int32_t dy);
// The right and bottom edges are outside.
BOOL PtInRect(const TRect& r, const TPoint& p);

// Inverts the pixels (DSTINVERT through BitBlt): a second call restores them.
BOOL InvertRect(HDC dc, const TRect& r);
// Inverts every other pixel of the rectangle's edge, starting at its top-left corner, so that a
// second call with the same rectangle removes the focus rectangle again. False for a handle that
// is no device context or an empty rectangle.
BOOL DrawFocusRect(HDC dc, const TRect& r);
// Outlines the rectangle one pixel wide in the brush's colour (nothing for a hollow brush):
// 1 when drawn, 0 for a handle that is no device context, a brush handle 0 or no brush.
int32_t FrameRect(HDC dc, const TRect& r, HBRUSH brush);
