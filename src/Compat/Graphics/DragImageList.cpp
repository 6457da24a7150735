/*
 * Tracks a drag's image index, hot spot and locked window, forwarding each step to the ImageList_*
 * drag calls. BeginDrag starts the list's drag if SetDragImage has not, locks to a window and
 * swaps in DragCursor; EndDrag unlocks, ends the drag and restores the saved cursor. Every step
 * returns False without a handle.
 */
#include "Compat/Graphics/DragImageList.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/WinApi/ImageLists.h"
#include "Compat/WinApi/Windows.h"

bool TDragImageList::SetDragImage(int32_t index, int32_t hotSpotX, int32_t hotSpotY)
{
    if (!HandleAllocated())
        return false;
    FDragIndex = index;
    FDragHotspot = {hotSpotX, hotSpotY};
    ImageList_BeginDrag(Handle(), index, hotSpotX, hotSpotY);
    FDragging = true;
    return true;
}

bool TDragImageList::BeginDrag(HWND window, int32_t x, int32_t y)
{
    if (!HandleAllocated())
        return false;
    // A list not yet dragging starts with the index and hot spot remembered from earlier calls or
    // SetDragHotspot.
    if (!FDragging)
        SetDragImage(FDragIndex, FDragHotspot.X, FDragHotspot.Y);
    const bool locked = DragLock(window, x, y);
    if (locked) {
        // The cursor in effect before the drag is kept for EndDrag to restore.
        FOldCursor = Screen().Cursor();
        Screen().SetCursor(FDragCursor);
    }
    return locked;
}

TPoint TDragImageList::WindowPoint(HWND window, int32_t x, int32_t y) const
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    RECT r{};
    GetWindowRect(window, &r);
    // Client point (5, 5) of a window whose client origin is at screen (110, 130) and whose frame
    // starts at (100, 100) becomes (15, 35).
    return {p.x - r.left, p.y - r.top};
}

bool TDragImageList::DragLock(HWND window, int32_t x, int32_t y)
{
    if (!HandleAllocated() || window == FDragHandle)
        return false;
    // Leaves any previously locked window before locking the new one.
    DragUnlock();
    FDragHandle = window;
    const TPoint p = WindowPoint(window, x, y);
    return ImageList_DragEnter(window, p.X, p.Y) != 0;
}

bool TDragImageList::DragMove(int32_t x, int32_t y)
{
    if (!HandleAllocated())
        return false;
    const TPoint p = WindowPoint(FDragHandle, x, y);
    return ImageList_DragMove(p.X, p.Y) != 0;
}

void TDragImageList::DragUnlock()
{
    if (HandleAllocated() && FDragHandle != 0) {
        ImageList_DragLeave(FDragHandle);
        FDragHandle = 0;
    }
}

bool TDragImageList::EndDrag()
{
    if (!HandleAllocated() || !FDragging)
        return false;
    DragUnlock();
    ImageList_EndDrag();
    FDragging = false;
    // FDragging is already false here, so this only resets the value and leaves the screen cursor
    // to the next line.
    SetDragCursor(-1); // crNone
    Screen().SetCursor(FOldCursor);
    return true;
}

void TDragImageList::SetDragCursor(int16_t v)
{
    if (v == FDragCursor)
        return;
    FDragCursor = v;
    if (FDragging)
        Screen().SetCursor(v);
}
