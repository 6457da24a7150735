/*
 * Implements the rectangle helpers of the flat API as plain edits of a TRect, and the three
 * drawing ones by routing to other layers. InvertRect and DrawFocusRect invert destination pixels
 * through BitBlt with DSTINVERT. FrameRect goes to a stand-alone device context's own FrameRect
 * when there is one, else to the handle's canvas with a one-pixel pen in the brush's colour.
 */
#include "Compat/WinApi/GdiRects.h"

#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/HandleTable.h"

#include <set>
#include <utility>

BOOL SetRect(TRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    r = TRect{left, top, right, bottom};
    return TRUE_BOOL;
}

BOOL OffsetRect(TRect& r, int32_t dx, int32_t dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
    return TRUE_BOOL;
}

BOOL InflateRect(TRect& r, int32_t dx, int32_t dy)
{
    r.Left -= dx;
    r.Right += dx;
    r.Top -= dy;
    r.Bottom += dy;
    return TRUE_BOOL;
}

BOOL PtInRect(const TRect& r, const TPoint& p)
{
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom ? TRUE_BOOL : FALSE_BOOL;
}

BOOL InvertRect(HDC dc, const TRect& r)
{
    // The source handle is 0 because DSTINVERT's ternary code uses only the destination bits.
    return BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), 0, 0, 0, DSTINVERT);
}

BOOL DrawFocusRect(HDC dc, const TRect& r)
{
    if (!GdiTable().IsDC(dc) || r.Width() <= 0 || r.Height() <= 0)
        return FALSE_BOOL;
    // The dots are inverted, not painted: drawing the same focus rectangle again is how callers
    // take it away, and a painted one would stay.
    std::set<std::pair<int32_t, int32_t>> dots;
    auto dot = [&](int32_t x, int32_t y) {
        // Parity is counted from the top-left corner: for a 4x3 rectangle at 0,0 the top row keeps
        // (0,0) and (2,0), and the bottom row keeps (0,2) and (2,2).
        if (((x - r.Left) + (y - r.Top)) % 2 == 0)
            dots.insert({x, y});
    };
    // Corners are reached by both loops, and a one-pixel-high or one-pixel-wide rectangle visits
    // its rows or columns twice; the set keeps each dot once, because a pixel inverted twice would
    // come back unchanged.
    for (int32_t x = r.Left; x < r.Right; ++x) {
        dot(x, r.Top);
        dot(x, r.Bottom - 1);
    }
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        dot(r.Left, y);
        dot(r.Right - 1, y);
    }
    for (const auto& [x, y] : dots)
        BitBlt(dc, x, y, 1, 1, 0, 0, 0, DSTINVERT);
    return TRUE_BOOL;
}

int32_t FrameRect(HDC dc, const TRect& r, HBRUSH brush)
{
    if (!GdiTable().IsDC(dc) || brush == 0)
        return 0;
    // A stand-alone device context draws the frame itself; only other handles fall through to the
    // canvas path below.
    if (TDCImpl* d = DCImplOf(dc))
        return d->FrameRect(r, brush);
    TCanvasQuartzEx* canvas = CanvasOfDC(dc);
    auto* b = dynamic_cast<TBrushImpl*>(GdiTable().GetBrush(brush));
    if (!canvas || !b)
        return 0;
    // A hollow brush draws nothing but still returns 1.
    if (b->Style() != BS_NULL) {
        TPen pen;
        pen.SetColor(b->Color());
        pen.SetWidth(1);
        canvas->FrameRect(r, pen);
    }
    return 1;
}
