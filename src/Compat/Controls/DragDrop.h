// The drag operation's ends that meet the platform: the program's own drag loop that a drag of
// our controls runs on (its picture from the drag image list), and the control or form under a
// screen point. Main thread only.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"

class TDragImageList;
class TDragObject;
class TVclControl;
class TWinControl;

// Runs the platform's drag of the object (Ui::RunInternalDrag) with the picture of its drag
// image list at the list's drag index; False when none ran (no mouse button held).
bool RunPlatformDrag(TDragObject* dragObject);

// The form of ours whose window is under a screen point; nil outside every form. A window whose
// object is no form raises EQVMACNotImplemented "FindVCLWindow".
TWinControl* FindVCLWindow(const TPoint& pos);
// The control under a screen point: the deepest visible, enabled control of the form there (the
// form itself where no child is), nil outside every form and on a window's frame. allowDisabled is not used: disabled
// controls are never hit.
TVclControl* FindDragTarget(const TPoint& pos, bool allowDisabled);

// The drag image list's part in the drag operation (nothing for a nil list): begin at a screen
// point of the desktop window, the cursor shown while dragging, follow the pointer (the cursor
// first; begin when not dragging, else move), end, and hide or show the picture.
void DragImagesBegin(TDragImageList* images, const TPoint& pos);
void DragImagesSetCursor(TDragImageList* images, int16_t cursor);
void DragImagesFollow(TDragImageList* images, const TPoint& pos, int16_t cursor);
void DragImagesEnd(TDragImageList* images);
void DragImagesShow(TDragImageList* images, bool show);
