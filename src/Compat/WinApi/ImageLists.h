// Image lists behind HIMAGELIST: rows of equally sized images (cells) with an optional
// transparency mask, held as two one-column strips, and the flat ImageList_* functions.
// Main thread only.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/Graphic.h"
#include "Compat/WinApi/HandleTable.h"

#include <memory>

class TBitmap;
class TStream;

// An image-list handle: a plain object reference holding one reference to its TImageListImpl.
using HIMAGELIST = TWinInternalHandle*;

// Creation flags: the mask flag, then the colour depths (kept, never consulted).
constexpr uint32_t ILC_MASK = 0x1, ILC_COLOR = 0, ILC_COLORDDB = 0xFE, ILC_COLOR4 = 4, ILC_COLOR8 = 8,
                   ILC_COLOR16 = 16, ILC_COLOR24 = 24, ILC_COLOR32 = 32;
// Drawing styles; overlays occupy bits 8-11.
constexpr uint32_t ILD_NORMAL = 0, ILD_TRANSPARENT = 1, ILD_FOCUS = 2, ILD_SELECTED = 4, ILD_MASK = 0x10,
                   ILD_OVERLAYMASK = 0xF00;
// ImageList_Copy: copy one cell onto another, or swap the two.
constexpr uint32_t ILCF_MOVE = 0, ILCF_SWAP = 1;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu, CLR_DEFAULT = 0xFF000000u;
constexpr int32_t E_NOTIMPL = int32_t(0x80004001u);

struct IMAGELISTDRAWPARAMS {
    uint32_t cbSize = 88;
    HIMAGELIST himl = nullptr;
    int32_t i = 0;
    HDC hdcDst = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0, xBitmap = 0, yBitmap = 0;
    COLORREF rgbBk = CLR_DEFAULT, rgbFg = CLR_NONE;
    uint32_t fStyle = 0, dwRop = 0, fState = 0, Frame = 0;
    COLORREF crEffect = 0;
};

struct IMAGEINFO {
    HBITMAP hbmImage = 0;
    HBITMAP hbmMask = 0;
    int32_t Unused1 = 0, Unused2 = 0;
    TRect rcImage;
};

// The object behind an image-list handle. Cell i is the rectangle (0, i × Height, Width,
// (i + 1) × Height) of both strips. A mask pixel whose first byte (red) is 255 marks the image
// pixel transparent; a new mask strip is black, opaque everywhere.
class TImageListImpl : public THandleObject {
public:
    TImageListImpl(int32_t cx, int32_t cy, uint32_t flags, int32_t cInitial, int32_t cGrow);
    ~TImageListImpl() override;

    int32_t Count = 0;
    int32_t Capacity = 0;
    int32_t Grow = 4;
    int32_t Width = 0, Height = 0;
    uint32_t Flags = 0;
    COLORREF BkColor = CLR_NONE;
    std::unique_ptr<TBitmap> Image;
    std::unique_ptr<TBitmap> Mask;

    // Capacity and Count become exactly n.
    void SetCount(int32_t n);
    // Appends a cell (an unchanged one for a nil image); the mask strip is made for a mask.
    int32_t Add(TBitmap* image, TBitmap* mask);
    // Copies into cell index; the mask only when the mask strip exists.
    void Replace(int32_t index, TBitmap* image, TBitmap* mask);
    // −1 clears; false outside −1 … Count − 1.
    bool Delete(int32_t index);
    void Clear() { SetCount(0); }
    // Raises EQVMACNotImplemented "DrawIndirect: Unsupported Style" for a style other than
    // normal, transparent and mask; false when the destination has no canvas or i is no cell.
    bool DrawIndirect(const IMAGELISTDRAWPARAMS& params);
    // Stores the cell size and empties the list.
    void SetIconSize(int32_t cx, int32_t cy);
    void Assign(const TImageListImpl& source);
    // Room for n images, a full step above the next multiple of the step.
    void GrowFor(int32_t n);
    void SetCapacity(int32_t n);
    TRect CellRect(int32_t index) const { return {0, index * Height, Width, (index + 1) * Height}; }

private:
    void CopyIntoCell(TBitmap& strip, int32_t index, TBitmap& source);
};

// The image list behind a handle; nil for nil or for a handle to something else.
TImageListImpl* ImageListOf(HIMAGELIST himl);

// The flat functions. TRUE is −1 (TRUE_BOOL); an invalid handle answers FALSE, −1 or 0.
HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int32_t cInitial, int32_t cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
int32_t ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_SetImageCount(HIMAGELIST himl, uint32_t count);
int32_t ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask);
BOOL ImageList_Replace(HIMAGELIST himl, int32_t i, HBITMAP image, HBITMAP mask);
// The icon handle's object is taken as a bitmap: −1 appends it, otherwise replaces cell i.
int32_t ImageList_ReplaceIcon(HIMAGELIST himl, int32_t i, HANDLE icon);
BOOL ImageList_Remove(HIMAGELIST himl, int32_t i);
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
BOOL ImageList_Draw(HIMAGELIST himl, int32_t i, HDC dc, int32_t x, int32_t y, uint32_t style);
BOOL ImageList_DrawEx(HIMAGELIST himl, int32_t i, HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy,
                      COLORREF rgbBk, COLORREF rgbFg, uint32_t style);
BOOL ImageList_DrawIndirect(const IMAGELISTDRAWPARAMS* params);
BOOL ImageList_Copy(HIMAGELIST dest, int32_t iDest, HIMAGELIST source, int32_t iSource, uint32_t flags);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int32_t* cx, int32_t* cy);
BOOL ImageList_SetIconSize(HIMAGELIST himl, int32_t cx, int32_t cy);
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int32_t i, IMAGEINFO* info);
BOOL ImageList_Write(HIMAGELIST himl, TStream* stream);
int32_t ImageList_WriteEx(HIMAGELIST himl, uint32_t flags, TStream* stream);
// Drag images are not shown by the image list: these do nothing and answer TRUE.
BOOL ImageList_BeginDrag(HIMAGELIST himl, int32_t i, int32_t dxHotspot, int32_t dyHotspot);
BOOL ImageList_DragEnter(HWND lock, int32_t x, int32_t y);
BOOL ImageList_DragMove(int32_t x, int32_t y);
BOOL ImageList_DragLeave(HWND lock);
void ImageList_EndDrag();
BOOL ImageList_SetDragCursorImage(HIMAGELIST himl, int32_t drag, int32_t dxHotspot, int32_t dyHotspot);
// Not available: raise EQVMACNotImplemented "CommCtrl: not implemented yet".
[[noreturn]] BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int32_t image, int32_t overlay);
[[noreturn]] HANDLE ImageList_GetIcon(HIMAGELIST himl, int32_t i, uint32_t flags);
[[noreturn]] HIMAGELIST ImageList_LoadImage(uint64_t instance, const QString& name, int32_t cx, int32_t grow,
                                            COLORREF mask, uint32_t type, uint32_t flags);
