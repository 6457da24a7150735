// The drag image list: an image list that keeps the state of a drag's picture (which image, its
// hot spot, the window it is locked to) and swaps the screen cursor while it drags. The
// image-list drag calls of the kernel draw nothing here; the picture that follows the pointer
// comes from the drag operation, which takes this list's image at DragIndex. Main thread only.
#pragma once

#include "Compat/Graphics/ImgList.h"

class TDragImageList : public TCustomImageList {
public:
    using inherited = TCustomImageList;
    const TClassInfo* ClassType() const override { return ClassOf<TDragImageList>(); }
    using TCustomImageList::TCustomImageList;

    // With a handle: remembers the image and hot spot, starts the list's drag, True.
    bool SetDragImage(int32_t index, int32_t hotSpotX, int32_t hotSpotY);
    // Starts dragging (once: a list already dragging keeps its image) and locks to the window
    // at the window's client point; on success the screen cursor becomes DragCursor until EndDrag.
    bool BeginDrag(HWND window, int32_t x, int32_t y);
    // Locks the picture to a window (False when already locked to it).
    bool DragLock(HWND window, int32_t x, int32_t y);
    bool DragMove(int32_t x, int32_t y);
    void DragUnlock();
    // Ends a drag: unlocks, DragCursor back to crNone, the screen cursor of before BeginDrag.
    bool EndDrag();
    void HideDragImage() {}
    void ShowDragImage() {}

    // The cursor shown while dragging (crNone −1 by default); a change while dragging shows it.
    int16_t DragCursor() const { return FDragCursor; }
    void SetDragCursor(int16_t v);
    TPoint DragHotspot() const { return FDragHotspot; }
    void SetDragHotspot(const TPoint& p) { FDragHotspot = p; }
    bool Dragging() const { return FDragging; }
    int32_t DragIndex() const { return FDragIndex; }
    HWND DragHandle() const { return FDragHandle; }

private:
    // The window point of a client point of the locked window.
    TPoint WindowPoint(HWND window, int32_t x, int32_t y) const;

    int16_t FDragCursor = -1;
    bool FDragging = false;
    HWND FDragHandle = 0;
    TPoint FDragHotspot;
    int32_t FDragIndex = 0;
    int16_t FOldCursor = 0;
};

// The image list that form resources create: a drag image list with nothing added.
class TImageList : public TDragImageList {
public:
    using inherited = TDragImageList;
    const TClassInfo* ClassType() const override { return ClassOf<TImageList>(); }
    using TDragImageList::TDragImageList;
};
