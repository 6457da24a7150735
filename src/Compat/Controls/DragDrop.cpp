/*
 * Connects drag operations to the platform. The internal drag runs with a picture taken from the
 * drag object's image list. Screen points resolve first to a form and then to the deepest
 * VCL-style control under them. The DragImages functions pass begin, cursor, follow, end and show
 * calls on to the image list, and each does nothing for a nil list.
 */
#include "Compat/Controls/DragDrop.h"

#include "Compat/Controls/Controls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/DragImageList.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Ui/InternalDrag.h"

bool RunPlatformDrag(TDragObject* dragObject)
{
    // Stays a null image when there is no object, no image list, or no bitmap at the list's drag
    // index, and is passed to the internal drag as it is.
    QImage picture;
    if (TDragImageList* images = dragObject ? dragObject->GetDragImages() : nullptr) {
        TBitmap bitmap;
        if (images->GetBitmap(images->DragIndex(), &bitmap))
            picture = bitmap.ToImage();
    }
    return Ui::RunInternalDrag(picture);
}

TWinControl* FindVCLWindow(const TPoint& pos)
{
    const HWND wnd = WindowFromPoint(POINT{pos.X, pos.Y});
    if (!wnd)
        return nullptr;
    TObject* object = ObjectFromHWND(wnd);
    if (!object)
        return nullptr;
    if (auto* form = dynamic_cast<TForm*>(object))
        return form;
    // A window whose object is of another kind raises an exception instead of returning nil, so
    // nil means only "no window" or "no object there".
    throw EQVMACNotImplemented(QStringLiteral("FindVCLWindow"));
}

TVclControl* FindDragTarget(const TPoint& pos, bool)
{
    // FindVCLWindow returns only a form or nil, so this cast fails only on nil.
    auto* form = dynamic_cast<TForm*>(FindVCLWindow(pos));
    if (!form)
        return nullptr;
    // The deepest control there (nil on the window's frame); a platform control of no VCL kind (a hosted view's part)
    // answers for the nearest VCL-style control around it.
    for (Ui::TControl* c = form->Window().ObjectAtPoint(QPointF(pos.X, pos.Y)); c; c = c->Parent())
        if (auto* ours = dynamic_cast<TVclControl*>(c))
            return ours;
    return nullptr;
}

void DragImagesBegin(TDragImageList* images, const TPoint& pos)
{
    if (images)
        images->BeginDrag(GetDesktopWindow(), pos.X, pos.Y);
}

void DragImagesSetCursor(TDragImageList* images, int16_t cursor)
{
    if (images)
        images->SetDragCursor(cursor);
}

void DragImagesFollow(TDragImageList* images, const TPoint& pos, int16_t cursor)
{
    if (!images)
        return;
    images->SetDragCursor(cursor);
    // Following begins the drag when the list reports none in progress, so a caller that skipped
    // DragImagesBegin still gets a picture on the first move.
    if (images->Dragging())
        images->DragMove(pos.X, pos.Y);
    else
        images->BeginDrag(GetDesktopWindow(), pos.X, pos.Y);
}

void DragImagesEnd(TDragImageList* images)
{
    if (images)
        images->EndDrag();
}

void DragImagesShow(TDragImageList* images, bool show)
{
    if (!images)
        return;
    if (show)
        images->ShowDragImage();
    else
        images->HideDragImage();
}
