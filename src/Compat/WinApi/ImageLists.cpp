/*
 * Implements the image-list object and the flat ImageList_* functions over it. A TImageListImpl
 * stacks its cells top to bottom in the Image strip and, once a mask has been added, in a parallel
 * Mask strip of the same size. Capacity is the number of cells both strips hold and Count the
 * number in use. GrowFor and SetCapacity resize the strips while keeping existing cells; Add,
 * Replace, Delete and Copy move pixel blocks between cells; DrawIndirect renders one cell onto a
 * device context's canvas. Each flat function first resolves its handle with ImageListOf and
 * answers a failure value when that gives nil.
 */
#include "Compat/WinApi/ImageLists.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/DeviceContexts.h"

#include <algorithm>
#include <cstring>

namespace {

// Marked noreturn so the unfinished flat functions at the end of the file can end on this call
// without a return statement.
[[noreturn]] void NotImplementedYet() { throw EQVMACNotImplemented(QStringLiteral("CommCtrl: not implemented yet")); }

// The VCL-style bitmap behind a bitmap handle (or an icon handle, which holds one); nil otherwise.
TBitmap* BitmapOfHandle(HANDLE h)
{
    // The type check runs first, so only bitmap-typed handles reach the cast; the cast still
    // yields nil when the stored object is not a TBitmap.
    if (!h || GdiTable().GetType(h) != GDI_TYPE_BITMAP)
        return nullptr;
    return dynamic_cast<TBitmap*>(GdiTable().GetObject(h));
}

// Swaps two equally sized blocks of two strips (the same strip allowed).
void SwapBlocks(TBitmap& a, const TRect& ra, TBitmap& b, const TRect& rb)
{
    // The first block goes through a temporary copy, so the swap also works when a and b are the
    // same strip; rb is read at ra's size, so the two rectangles must match.
    TBitmap saved(ra.Width(), ra.Height());
    saved.CopyFromBitmap(a, ra, 0, 0);
    a.CopyFromBitmap(b, rb, ra.Left, ra.Top);
    b.CopyFromBitmap(saved, TRect{0, 0, ra.Width(), ra.Height()}, rb.Left, rb.Top);
}

} // namespace

TImageListImpl::TImageListImpl(int32_t cx, int32_t cy, uint32_t flags, int32_t cInitial, int32_t cGrow)
    : Grow(cGrow), Width(cx), Height(cy), Flags(flags), Image(std::make_unique<TBitmap>(cx, 0))
{
    GrowFor(cInitial);
}

TImageListImpl::~TImageListImpl() = default;

void TImageListImpl::GrowFor(int32_t n)
{
    // The step is forced into 1…128 so the modulo below never divides by zero. Example: Grow 4 and
    // n 5 give 5 + 4 − 1 = 8; n 8 gives 12, a whole step beyond; n 0 gives 4.
    Grow = std::clamp(Grow, 1, 128);
    // The remainder takes the sign of n, as the integer division of the original does.
    const int32_t needed = n + Grow - (n % Grow);
    // Only ever enlarges; a list never shrinks here.
    if (needed > Capacity)
        SetCapacity(needed);
}

void TImageListImpl::SetCapacity(int32_t n)
{
    n = std::max(n, 0);
    // Each strip is copied aside, resized and cleared, then gets back its first min(old Capacity,
    // n) cells, so growing keeps every cell and shrinking drops those past n. Example: Height 16,
    // Capacity 8 and n 4 keep 64 rows.
    const auto resize = [&](TBitmap& strip, bool isMask) {
        TBitmap saved;
        saved.Assign(&strip);
        const int32_t keep = std::min(Capacity, n) * Height;
        strip.SetSize(Width, n * Height);
        // New cells start defined: a clear image, an opaque mask.
        if (isMask)
            strip.Clear(clBlack);
        else
            strip.ClearMakeTransparent();
        if (keep > 0 && Width > 0)
            strip.CopyFromBitmap(saved, TRect{0, 0, Width, keep}, 0, 0);
    };
    resize(*Image, false);
    if (Mask)
        resize(*Mask, true);
    // Capacity is updated only after both strips are resized, because the lambda reads the old
    // value to know how many rows it may copy back.
    Capacity = n;
}

void TImageListImpl::SetCount(int32_t n)
{
    n = std::max(n, 0);
    // Capacity is set to exactly n rather than rounded up by the step, so SetCount(0) frees every
    // row.
    SetCapacity(n);
    Count = n;
}

void TImageListImpl::CopyIntoCell(TBitmap& strip, int32_t index, TBitmap& source)
{
    // The source at its own size, clipped to the cell.
    const TRect cell = CellRect(index);
    // A source larger than the cell is cut at the right and bottom; a smaller one leaves the rest
    // of the cell as it was.
    const int32_t w = std::min(source.GetWidth(), Width);
    const int32_t h = std::min(source.GetHeight(), Height);
    if (w > 0 && h > 0)
        strip.CopyFromBitmap(source, TRect{0, 0, w, h}, cell.Left, cell.Top);
}

int32_t TImageListImpl::Add(TBitmap* image, TBitmap* mask)
{
    const int32_t index = Count;
    // The new index is the old Count; growing before the copy makes sure the strips reach that
    // cell.
    GrowFor(Count + 1);
    ++Count;
    if (image)
        CopyIntoCell(*Image, index, *image);
    if (mask) {
        // The mask strip is made only when the first mask arrives, at the image strip's current
        // capacity, and filled black so every earlier cell stays opaque.
        if (!Mask) {
            Mask = std::make_unique<TBitmap>(Width, Capacity * Height);
            Mask->Clear(clBlack);
        }
        CopyIntoCell(*Mask, index, *mask);
    }
    return index;
}

void TImageListImpl::Replace(int32_t index, TBitmap* image, TBitmap* mask)
{
    // Growing for index makes sure the cell lies inside the strips. Unlike Add, a mask is ignored
    // while the list has no mask strip.
    GrowFor(index);
    if (image)
        CopyIntoCell(*Image, index, *image);
    if (mask && Mask)
        CopyIntoCell(*Mask, index, *mask);
}

bool TImageListImpl::Delete(int32_t index)
{
    // Example: with Count 3, indices −1, 0, 1 and 2 pass; 3 and −2 answer false.
    if (index < -1 || index > Count - 1)
        return false;
    // −1 empties the list and releases its capacity, as SetCount(0) does.
    if (index == -1) {
        SetCount(0);
        return true;
    }
    // Everything below the cell moves up by one cell.
    const auto close = [&](TBitmap& strip) {
        // Rows go through a temporary bitmap because source and destination overlap in one strip.
        // Example: Height 16, Count 3 and index 0 move rows 16…48 up to row 0. Capacity stays, and
        // the old last cell's pixels remain below the new Count.
        const int32_t from = (index + 1) * Height;
        const int32_t to = Count * Height;
        if (to > from) {
            TBitmap below(Width, to - from);
            below.CopyFromBitmap(strip, TRect{0, from, Width, to}, 0, 0);
            strip.CopyFromBitmap(below, TRect{0, 0, Width, to - from}, 0, index * Height);
        }
    };
    close(*Image);
    if (Mask)
        close(*Mask);
    --Count;
    return true;
}

void TImageListImpl::SetIconSize(int32_t cx, int32_t cy)
{
    Width = cx;
    Height = cy;
    // Existing cells are not rescaled: count and capacity drop to zero and both strips become zero
    // rows high at the new width.
    Count = 0;
    Capacity = 0;
    Image->SetSize(cx, 0);
    if (Mask)
        Mask->SetSize(cx, 0);
}

void TImageListImpl::Assign(const TImageListImpl& source)
{
    // Without this, Mask.reset below would drop the very mask it is about to copy.
    if (&source == this)
        return;
    Image->Assign(source.Image.get());
    Mask.reset();
    if (source.Mask) {
        Mask = std::make_unique<TBitmap>();
        Mask->Assign(source.Mask.get());
    }
    Count = source.Count;
    Capacity = source.Capacity;
    Grow = source.Grow;
    Width = source.Width;
    Height = source.Height;
    Flags = source.Flags;
    BkColor = source.BkColor;
}

bool TImageListImpl::DrawIndirect(const IMAGELISTDRAWPARAMS& p)
{
    const uint32_t style = p.fStyle;
    // Styles are compared whole, so any extra bit (focus, selected, an overlay) raises.
    if (style != ILD_NORMAL && style != ILD_TRANSPARENT && style != ILD_MASK)
        throw EQVMACNotImplemented(QStringLiteral("DrawIndirect: Unsupported Style"));
    // The index is checked against Capacity, so cells past Count but inside the strips can still
    // be drawn.
    TCanvasQuartzEx* canvas = CanvasOfDC(p.hdcDst);
    // A cell that does not exist draws nothing (the strip holds no such rectangle).
    if (!canvas || p.i < 0 || p.i >= Capacity || Width <= 0 || Height <= 0)
        return false;
    // A zero width or height means the cell's own size; fast drawing is asked for only when
    // nothing is scaled.
    const int32_t cx = p.cx == 0 ? Width : p.cx;
    const int32_t cy = p.cy == 0 ? Height : p.cy;
    // ImageList_Draw passes CLR_DEFAULT as background, so ILD_NORMAL through it takes the opaque
    // branch below.
    const bool transparent = style == ILD_TRANSPARENT || p.rgbBk == CLR_NONE;
    const TRect cell = CellRect(p.i);
    const QRectF src(cell.Left, cell.Top, Width, Height);
    const QRectF dst(p.x, p.y, cx, cy);
    const bool fast = cx == Width && cy == Height;
    canvas->BeginScene();
    if (style == ILD_MASK) {
        // Without a mask strip, ILD_MASK draws nothing but still answers true.
        if (Mask)
            canvas->DrawBitmap(Mask->FMXBitmap(), src, dst, 1, fast);
    } else if (style == ILD_NORMAL && !transparent) {
        canvas->DrawBitmap(Image->FMXBitmap(), src, dst, 1, fast);
    } else {
        // The image cell with every pixel the mask marks white made fully transparent. Without a
        // mask strip the image is drawn as it is.
        TBitmap image(Width, Height);
        image.CopyFromBitmap(*Image, cell, 0, 0);
        if (Mask) {
            TBitmap mask(Width, Height);
            mask.CopyFromBitmap(*Mask, cell, 0, 0);
            QImage& pixels = image.FMXBitmap().Image();
            const QImage& maskPixels = mask.FMXBitmap().Image();
            // The mask is read at four bytes per pixel, testing the first byte; writing 0 to an
            // image pixel clears all its channels, alpha included.
            for (int32_t y = 0; y < Height; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(pixels.scanLine(y));
                const uint8_t* maskRow = maskPixels.constScanLine(y);
                for (int32_t x = 0; x < Width; ++x)
                    if (maskRow[4 * x] == 255)
                        row[x] = 0;
            }
        }
        // Drawn from the copied cell rather than from the strip, so the fast path is not used here
        // even without scaling.
        canvas->DrawBitmap(image.FMXBitmap(), QRectF(0, 0, Width, Height), dst, 1, false);
    }
    canvas->EndScene();
    return true;
}

TImageListImpl* ImageListOf(HIMAGELIST himl)
{
    // The dynamic_cast makes a handle to some other internal object answer nil rather than a
    // wrongly typed list.
    return himl ? dynamic_cast<TImageListImpl*>(himl->Target()) : nullptr;
}

HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int32_t cInitial, int32_t cGrow)
{
    return NewInternalHandle(new TImageListImpl(cx, cy, flags, cInitial, cGrow));
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    if (!himl)
        return FALSE_BOOL;
    return ToBOOL(FreeInternalHandle(himl));
}

int32_t ImageList_GetImageCount(HIMAGELIST himl)
{
    TImageListImpl* list = ImageListOf(himl);
    return list ? list->Count : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST himl, uint32_t count)
{
    TImageListImpl* list = ImageListOf(himl);
    if (!list)
        return FALSE_BOOL;
    // Counts above INT32_MAX are clamped so the signed conversion cannot turn negative.
    list->SetCount(int32_t(std::min<uint32_t>(count, INT32_MAX)));
    return 1;
}

int32_t ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask)
{
    TImageListImpl* list = ImageListOf(himl);
    if (!list)
        return -1;
    // A handle that is not a bitmap becomes nil, and Add then still appends an unchanged cell.
    return list->Add(BitmapOfHandle(image), BitmapOfHandle(mask));
}

BOOL ImageList_Replace(HIMAGELIST himl, int32_t i, HBITMAP image, HBITMAP mask)
{
    TImageListImpl* list = ImageListOf(himl);
    if (!list || i < 0 || i >= list->Count)
        return FALSE_BOOL;
    list->Replace(i, BitmapOfHandle(image), BitmapOfHandle(mask));
    return TRUE_BOOL;
}

int32_t ImageList_ReplaceIcon(HIMAGELIST himl, int32_t i, HANDLE icon)
{
    TImageListImpl* list = ImageListOf(himl);
    if (!list || i < -1 || i >= list->Count)
        return -1;
    if (i == -1)
        return list->Add(BitmapOfHandle(icon), nullptr);
    list->Replace(i, BitmapOfHandle(icon), nullptr);
    return i;
}

BOOL ImageList_Remove(HIMAGELIST himl, int32_t i)
{
    TImageListImpl* list = ImageListOf(himl);
    return ToBOOL(list && list->Delete(i));
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF color)
{
    TImageListImpl* list = ImageListOf(himl);
    if (!list)
        return CLR_NONE;
    // Answers the previous colour.
    return std::exchange(list->BkColor, color);
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl)
{
    TImageListImpl* list = ImageListOf(himl);
    return list ? list->BkColor : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int32_t i, HDC dc, int32_t x, int32_t y, uint32_t style)
{
    return ImageList_DrawEx(himl, i, dc, x, y, 0, 0, CLR_DEFAULT, CLR_NONE, style);
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int32_t i, HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy,
                      COLORREF rgbBk, COLORREF rgbFg, uint32_t style)
{
    IMAGELISTDRAWPARAMS p;
    p.himl = himl;
    p.i = i;
    p.hdcDst = dc;
    p.x = x;
    p.y = y;
    p.cx = cx;
    p.cy = cy;
    p.rgbBk = rgbBk;
    p.rgbFg = rgbFg;
    p.fStyle = style;
    return ImageList_DrawIndirect(&p);
}

BOOL ImageList_DrawIndirect(const IMAGELISTDRAWPARAMS* params)
{
    TImageListImpl* list = params ? ImageListOf(params->himl) : nullptr;
    return ToBOOL(list && list->DrawIndirect(*params));
}

BOOL ImageList_Copy(HIMAGELIST dest, int32_t iDest, HIMAGELIST source, int32_t iSource, uint32_t flags)
{
    TImageListImpl* d = ImageListOf(dest);
    TImageListImpl* s = ImageListOf(source);
    // Both cells must exist, and the two lists must have one cell size.
    if (!d || !s || iDest < 0 || iDest >= d->Count || iSource < 0 || iSource >= s->Count || d->Width != s->Width ||
        d->Height != s->Height)
        return FALSE_BOOL;
    // Cell rectangles are computed per list, so source and destination may be the same list.
    const TRect rd = d->CellRect(iDest), rs = s->CellRect(iSource);
    // Masks take part only when both lists have a mask strip; otherwise only the images move.
    if (flags & ILCF_SWAP) {
        SwapBlocks(*d->Image, rd, *s->Image, rs);
        if (d->Mask && s->Mask)
            SwapBlocks(*d->Mask, rd, *s->Mask, rs);
    } else {
        // The copy goes through a cell-sized bitmap rather than strip to strip, so both cells may
        // lie in one strip; the same bitmap is reused for the mask.
        TBitmap cell(s->Width, s->Height);
        cell.CopyFromBitmap(*s->Image, rs, 0, 0);
        d->Image->CopyFromBitmap(cell, TRect{0, 0, s->Width, s->Height}, rd.Left, rd.Top);
        if (d->Mask && s->Mask) {
            cell.CopyFromBitmap(*s->Mask, rs, 0, 0);
            d->Mask->CopyFromBitmap(cell, TRect{0, 0, s->Width, s->Height}, rd.Left, rd.Top);
        }
    }
    return TRUE_BOOL;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int32_t* cx, int32_t* cy)
{
    TImageListImpl* list = ImageListOf(himl);
    if (!list)
        return FALSE_BOOL;
    if (cx)
        *cx = list->Width;
    if (cy)
        *cy = list->Height;
    return TRUE_BOOL;
}

BOOL ImageList_SetIconSize(HIMAGELIST himl, int32_t cx, int32_t cy)
{
    TImageListImpl* list = ImageListOf(himl);
    if (!list)
        return FALSE_BOOL;
    list->SetIconSize(cx, cy);
    return TRUE_BOOL;
}

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int32_t i, IMAGEINFO* info)
{
    TImageListImpl* list = ImageListOf(himl);
    if (!list || !info)
        return FALSE_BOOL;
    *info = IMAGEINFO();
    info->hbmImage = list->Image->Handle();
    info->hbmMask = list->Mask ? list->Mask->Handle() : 0;
    // The index is not checked against Count, so rcImage is computed for any i.
    info->rcImage = list->CellRect(i);
    return TRUE_BOOL;
}

// Writing is not supported: FALSE here, and E_NOTIMPL from the extended form.
BOOL ImageList_Write(HIMAGELIST, TStream*) { return FALSE_BOOL; }
int32_t ImageList_WriteEx(HIMAGELIST, uint32_t, TStream*) { return E_NOTIMPL; }

BOOL ImageList_BeginDrag(HIMAGELIST, int32_t, int32_t, int32_t) { return TRUE_BOOL; }
BOOL ImageList_DragEnter(HWND, int32_t, int32_t) { return TRUE_BOOL; }
BOOL ImageList_DragMove(int32_t, int32_t) { return TRUE_BOOL; }
BOOL ImageList_DragLeave(HWND) { return TRUE_BOOL; }
void ImageList_EndDrag() {}
BOOL ImageList_SetDragCursorImage(HIMAGELIST, int32_t, int32_t, int32_t) { return TRUE_BOOL; }

BOOL ImageList_SetOverlayImage(HIMAGELIST, int32_t, int32_t) { NotImplementedYet(); }
HANDLE ImageList_GetIcon(HIMAGELIST, int32_t, uint32_t) { NotImplementedYet(); }
HIMAGELIST ImageList_LoadImage(uint64_t, const QString&, int32_t, int32_t, COLORREF, uint32_t, uint32_t)
{
    NotImplementedYet();
}
