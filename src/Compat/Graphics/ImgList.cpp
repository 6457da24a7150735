/*
 * Keeps a list of equal-sized images on an emulated Win32 image-list handle, reached only through
 * the ImageList_ calls. TCustomImageList creates the handle on first need from its width, height,
 * colour depth, mask flag and AllocBy. Each add, insert, replace, move or delete goes to the
 * handle and then raises Change. Change notifies the registered TChangeLinks and OnChange, but is
 * held back while BeginUpdate/EndUpdate (wrapped by Updating) keep the update count above zero. A
 * black work bitmap fills in for a missing image or mask. The images stream as the binary "Bitmap"
 * property through ReadData and WriteData, and Assign copies another list by the same round trip.
 */
#include "Compat/Graphics/ImgList.h"

#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/ImageListStreams.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Streams.h"

#include <algorithm>

namespace {

// A system colour, turned into RGB by ColorToRGB only at drawing time; it colours the top layer of
// a disabled image.
constexpr TColor ButtonShadow = clSystemColor | COLOR_BTNSHADOW;

// Function-local static, built once on first call. The name order must follow the enum's ordinals,
// because the same ordinals index DrawingStyleBits.
const TEnumNames& DrawingStyleNames()
{
    static const TEnumNames names(QStringLiteral("TDrawingStyle"),
                                  {QStringLiteral("dsFocus"), QStringLiteral("dsSelected"), QStringLiteral("dsNormal"),
                                   QStringLiteral("dsTransparent")});
    return names;
}

const TEnumNames& ImageTypeNames()
{
    static const TEnumNames names(QStringLiteral("TImageType"), {QStringLiteral("itImage"), QStringLiteral("itMask")});
    return names;
}

// Ordinals here also index ColorDepthFlags in CreateHandle and ReadData, so the two lists must
// keep the same order.
const TEnumNames& ColorDepthNames()
{
    static const TEnumNames names(QStringLiteral("TColorDepth"),
                                  {QStringLiteral("cdDefault"), QStringLiteral("cdDeviceDependent"),
                                   QStringLiteral("cd4Bit"), QStringLiteral("cd8Bit"), QStringLiteral("cd16Bit"),
                                   QStringLiteral("cd24Bit"), QStringLiteral("cd32Bit")});
    return names;
}

// ILC_ colour flags of the colour depths.
constexpr uint32_t ColorDepthFlags[] = {ILC_COLOR, ILC_COLORDDB, ILC_COLOR4, ILC_COLOR8, ILC_COLOR16, ILC_COLOR24,
                                        ILC_COLOR32};
// ILD_ styles of the drawing styles.
constexpr uint32_t DrawingStyleBits[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};

[[noreturn]] void InvalidIndex() { throw EInvalidOperation(QStringLiteral("Invalid ImageList Index")); }
[[noreturn]] void UnableToReplace() { throw EInvalidOperation(QStringLiteral("Unable to Replace Image")); }

// A solid brush selected into a device context for the life of the object, with the text and
// background colours it asks for; everything is put back afterwards.
class TSelectedBrush {
public:
    // Keeps the previously selected brush and the old text and background colours so the
    // destructor can restore them.
    TSelectedBrush(HDC dc, COLORREF brush, COLORREF text, COLORREF background) : FDC(dc)
    {
        LOGBRUSH lb;
        lb.lbStyle = BS_SOLID;
        lb.lbColor = brush;
        FBrush = CreateBrushIndirect(lb);
        FOldBrush = SelectObject(dc, FBrush);
        FOldText = SetTextColor(dc, text);
        FOldBk = SetBkColor(dc, background);
    }
    // Restores in reverse order and deletes the brush only after it is deselected, since GDI does
    // not delete an object still selected into a device context.
    ~TSelectedBrush()
    {
        SetBkColor(FDC, FOldBk);
        SetTextColor(FDC, FOldText);
        SelectObject(FDC, FOldBrush);
        DeleteObject(FBrush);
    }
    TSelectedBrush(const TSelectedBrush&) = delete;
    TSelectedBrush& operator=(const TSelectedBrush&) = delete;

private:
    HDC FDC;
    HBRUSH FBrush = 0;
    HGDIOBJ FOldBrush = 0;
    COLORREF FOldText = 0, FOldBk = 0;
};

} // namespace

// clNone and clDefault are not RGB values, so they map to the CLR_ sentinels. Any other colour,
// system colours included, is resolved to plain RGB.
COLORREF ImageListColorToHandle(TColor color)
{
    if (color == clNone)
        return CLR_NONE;
    if (color == clDefault)
        return CLR_DEFAULT;
    return COLORREF(ColorToRGB(color));
}

// The inverse of ImageListColorToHandle, except that a system colour set earlier comes back as its
// resolved RGB value.
TColor ImageListColorFromHandle(COLORREF color)
{
    if (color == CLR_DEFAULT)
        return clDefault;
    if (color == CLR_NONE)
        return clNone;
    return TColor(color);
}

// ---- TChangeLink ----

TChangeLink::~TChangeLink()
{
    // Leaves the list so that it never calls a freed link.
    if (Sender)
        Sender->UnRegisterChanges(this);
}

// Passes the list it follows as the sender.
void TChangeLink::Change()
{
    if (OnChange)
        OnChange(Sender);
}

// ---- TCustomImageList ----

void TCustomImageList::DeclareProperties(TPropertyList& p)
{
    // The defaults match what Initialize sets, so properties left unchanged stay out of the
    // stream.
    p.Integer("BlendColor", &TCustomImageList::BlendColor, &TCustomImageList::SetBlendColor)
        .Named(ColorTypeName)
        .Default(clNone);
    p.Integer("BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor).Named(ColorTypeName).Default(clNone);
    p.Integer("AllocBy", &TCustomImageList::AllocBy, &TCustomImageList::SetAllocBy).Default(4);
    p.Enum("ColorDepth", &TCustomImageList::ColorDepth, &TCustomImageList::SetColorDepth, ColorDepthNames())
        .Default(cdDeviceDependent);
    p.Enum("DrawingStyle", &TCustomImageList::DrawingStyle, &TCustomImageList::SetDrawingStyle, DrawingStyleNames())
        .Default(dsNormal);
    p.Integer("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16);
    p.Enum("ImageType", &TCustomImageList::ImageType, &TCustomImageList::SetImageType, ImageTypeNames())
        .Default(itImage);
    p.Boolean("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked).Default(1);
    p.Method("OnChange", &TCustomImageList::OnChange);
    p.Boolean("ShareImages", &TCustomImageList::ShareImages, &TCustomImageList::SetShareImages).Default(0);
    p.Integer("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner)
{
    Initialize();
}

// Initialize checks the size, so a zero or negative width or height throws here.
TCustomImageList::TCustomImageList(int32_t width, int32_t height, TComponent* owner)
    : TComponent(owner), FHeight(height), FWidth(width)
{
    Initialize();
}

TCustomImageList::~TCustomImageList()
{
    // Links go from the last registered; each forgets its list.
    while (!FChangeLinks.empty())
        UnRegisterChanges(FChangeLinks.back());
    // Any change links are already detached by this point. A shared handle is only dropped, never
    // destroyed.
    FWorkBitmap.reset();
    if (FHandle && !FShareImages)
        ImageList_Destroy(FHandle);
    FHandle = nullptr;
}

void TCustomImageList::Initialize()
{
    // Width has no upper bound, while height may be at most 32768. For example, width 0 throws.
    if (FHeight <= 0 || FHeight > 32768 || FWidth <= 0)
        throw EInvalidOperation(QStringLiteral("Invalid image size"));
    FAllocBy = 4;
    FMasked = true;
    FDrawingStyle = dsNormal;
    FImageType = itImage;
    FBkColor = clNone;
    FBlendColor = clNone;
    FColorDepth = cdDeviceDependent;
    // The work bitmap must exist before ResetWorkBitmap sizes it.
    FWorkBitmap = std::make_unique<TBitmap>();
    ResetWorkBitmap();
}

void TCustomImageList::ResetWorkBitmap()
{
    // Black and opaque: stands in for a missing image (black) or mask (opaque everywhere).
    FWorkBitmap->SetSize(FWidth, FHeight);
    FWorkBitmap->Clear(clBlack);
}

HIMAGELIST TCustomImageList::Handle()
{
    if (!FHandle)
        CreateHandle();
    return FHandle;
}

void TCustomImageList::CreateHandle()
{
    // For example, cd32Bit with Masked set gives ILC_COLOR32 | ILC_MASK.
    const uint32_t flags = ColorDepthFlags[FColorDepth] | (FMasked ? ILC_MASK : 0);
    FHandle = ImageList_Create(FWidth, FHeight, flags, FAllocBy, FAllocBy);
    if (!FHandle)
        throw EInvalidOperation(QStringLiteral("Invalid ImageList"));
    // clNone leaves the handle's own background colour in place.
    if (FBkColor != clNone)
        ImageList_SetBkColor(FHandle, ImageListColorToHandle(FBkColor));
}

// Raises Change even when there was no handle.
void TCustomImageList::FreeHandle()
{
    if (FHandle && !FShareImages)
        ImageList_Destroy(FHandle);
    FHandle = nullptr;
    Change();
}

// Takes the size from the new handle so the work bitmap matches it; a null handle keeps the old
// size. Outside an update this raises Change twice.
void TCustomImageList::SetHandle(HIMAGELIST value)
{
    FreeHandle();
    if (value) {
        int32_t cx = 0, cy = 0;
        ImageList_GetIconSize(value, &cx, &cy);
        FWidth = cx;
        FHeight = cy;
        ResetWorkBitmap();
    }
    FHandle = value;
    Change();
}

// Reports 0 without creating a handle.
int32_t TCustomImageList::Count() const
{
    return FHandle ? ImageList_GetImageCount(FHandle) : 0;
}

// Only images smaller than a cell are rejected; larger or null images pass.
void TCustomImageList::CheckImage(TGraphic* image) const
{
    if (image && (image->GetWidth() < FWidth || image->GetHeight() < FHeight))
        throw EInvalidOperation(QStringLiteral("Invalid image size"));
}

HBITMAP TCustomImageList::Prepared(TBitmap* image)
{
    // Every bitmap of this layer holds 32-bit pixels, the format of every colour depth here, so
    // a picture goes to the handle as it is.
    return image ? image->Handle() : FWorkBitmap->Handle();
}

// Forces the handle to exist. A null image or mask is replaced by the work bitmap through
// Prepared.
int32_t TCustomImageList::Add(TBitmap* image, TBitmap* mask)
{
    HIMAGELIST h = Handle();
    const int32_t index = ImageList_Add(h, Prepared(image), Prepared(mask));
    Change();
    return index;
}

int32_t TCustomImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    HIMAGELIST h = Handle();
    int32_t index;
    // TColor(-1) means "no mask colour". That value, or an unmasked list, adds the image with no
    // mask.
    if (FMasked && maskColor != TColor(-1)) {
        // A copy of the image with the mask colour transparent; its mask handle is the mask.
        TBitmap copy;
        if (image)
            copy.Assign(image);
        else
            copy.Assign(FWorkBitmap.get());
        copy.SetTransparentColor(maskColor);
        HBITMAP mask = copy.MaskHandle();
        // When the copy yields no mask, the opaque work bitmap serves as the mask.
        index = ImageList_Add(h, Prepared(&copy), mask ? mask : FWorkBitmap->Handle());
    } else {
        index = ImageList_Add(h, Prepared(image), 0);
    }
    Change();
    return index;
}

// An index equal to Count appends. Worked case: with 3 images, inserting at 1 appends at 3, then
// Move(3,2) and Move(2,1) bring it to 1. Updating makes all of this raise one Change.
void TCustomImageList::InsertWith(int32_t index, const std::function<void()>& add)
{
    Updating([&] {
        if (index > Count())
            InvalidIndex();
        // The new last image walks up to its place.
        add();
        for (int32_t i = Count() - 2; i >= index; --i)
            Move(i + 1, i);
    });
}

void TCustomImageList::Insert(int32_t index, TBitmap* image, TBitmap* mask)
{
    InsertWith(index, [&] { Add(image, mask); });
}

void TCustomImageList::InsertMasked(int32_t index, TBitmap* image, TColor maskColor)
{
    InsertWith(index, [&] {
        // Without a mask colour the image goes in unmasked.
        if (maskColor != TColor(-1))
            AddMasked(image, maskColor);
        else
            Add(image, nullptr);
    });
}

// Without a handle nothing happens and nothing is reported.
void TCustomImageList::Replace(int32_t index, TBitmap* image, TBitmap* mask)
{
    if (!FHandle)
        return;
    if (!ImageList_Replace(FHandle, index, Prepared(image), Prepared(mask)))
        UnableToReplace();
    Change();
}

// The masked image is added first so the handle builds its mask, and the result is then copied
// into the target cell.
void TCustomImageList::ReplaceMasked(int32_t index, TBitmap* newImage, TColor maskColor)
{
    if (!FHandle)
        return;
    CheckImage(newImage);
    if (index < 0 || index >= Count())
        UnableToReplace();
    Updating([&] {
        // The masked image goes in as a temporary last entry, whose image and mask are then
        // drawn out and put into cell index.
        const int32_t temp = AddMasked(newImage, maskColor);
        if (temp == -1)
            UnableToReplace();
        // The image target starts transparent and the mask target starts black; the temporary
        // entry is drawn into each.
        TBitmap image(FWidth, FHeight);
        image.ClearMakeTransparent();
        TBitmap mask(FWidth, FHeight);
        mask.Clear(clBlack);
        mask.SetMonochrome(true);
        ImageList_Draw(FHandle, temp, image.Canvas().Handle(), 0, 0, ILD_NORMAL);
        ImageList_Draw(FHandle, temp, mask.Canvas().Handle(), 0, 0, ILD_MASK);
        const bool replaced = ImageList_Replace(FHandle, index, image.Handle(), mask.Handle());
        // The temporary entry is removed before any failure is raised, so the count returns to
        // what it was.
        ImageList_Remove(FHandle, temp);
        if (!replaced)
            UnableToReplace();
        Change();
    });
}

void TCustomImageList::Delete(int32_t index)
{
    // With no handle Count is 0, so every non-negative index throws.
    if (index >= Count())
        InvalidIndex();
    if (FHandle)
        ImageList_Remove(FHandle, index);
    Change();
}

void TCustomImageList::Move(int32_t curIndex, int32_t newIndex)
{
    if (curIndex == newIndex)
        return;
    if (curIndex < 0 || curIndex >= Count() || newIndex < 0 || newIndex >= Count())
        InvalidIndex();
    // One neighbour swap at a time, towards the new place.
    const int32_t step = newIndex > curIndex ? 1 : -1;
    for (int32_t i = curIndex; i != newIndex; i += step)
        ImageList_Copy(FHandle, i + step, FHandle, i, ILCF_SWAP);
    Change();
}

// An index of -1 copies every source image; any other value copies only that one. The two bitmaps
// are reused and cleared to the canvas brush colour before each draw.
void TCustomImageList::CopyImages(HIMAGELIST source, int32_t index)
{
    Updating([&] {
        TBitmap image(FWidth, FHeight);
        TBitmap mask(FWidth, FHeight);
        mask.SetMonochrome(true);
        // A source without a mask strip gives opaque copies (the work bitmap as their mask).
        TImageListImpl* from = ImageListOf(source);
        const bool hasMask = from && from->Mask;
        const int32_t count = ImageList_GetImageCount(source);
        for (int32_t i = 0; i < count; ++i) {
            if (index != -1 && i != index)
                continue;
            for (auto [bitmap, style] : {std::pair{&image, ILD_NORMAL}, std::pair{&mask, ILD_MASK}}) {
                TCanvasQuartzEx& canvas = bitmap->Canvas();
                bitmap->Clear(canvas.Brush().Color());
                canvas.BeginScene();
                ImageList_Draw(source, i, canvas.Handle(), 0, 0, style);
                canvas.EndScene();
            }
            Add(&image, hasMask ? &mask : nullptr);
        }
    });
}

int32_t TCustomImageList::AddImage(TCustomImageList* source, int32_t index)
{
    if (!source)
        return -1;
    // Returns the count before copying, which is where the first copy lands.
    const int32_t first = Count();
    CopyImages(source->Handle(), index);
    return first;
}

void TCustomImageList::AddImages(TCustomImageList* source)
{
    if (source)
        CopyImages(source->Handle(), -1);
}

// For example, dsTransparent with itMask gives ILD_TRANSPARENT | ILD_MASK.
uint32_t TCustomImageList::StyleBits(TDrawingStyle style, TImageType type) const
{
    return DrawingStyleBits[style] | (type == itMask ? ILD_MASK : 0);
}

// Uses the list's own drawing style and image type.
void TCustomImageList::Draw(TVCLCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled)
{
    Draw(canvas, x, y, index, FDrawingStyle, FImageType, enabled);
}

void TCustomImageList::Draw(TCanvasQuartzEx& canvas, int32_t x, int32_t y, int32_t index, bool enabled)
{
    Draw(canvas, x, y, index, FDrawingStyle, FImageType, enabled);
}

void TCustomImageList::Draw(TVCLCanvas& canvas, int32_t x, int32_t y, int32_t index, TDrawingStyle style,
                            TImageType type, bool enabled)
{
    if (FHandle)
        DoDraw(index, canvas.Handle(), x, y, StyleBits(style, type), enabled);
}

void TCustomImageList::Draw(TCanvasQuartzEx& canvas, int32_t x, int32_t y, int32_t index, TDrawingStyle style,
                            TImageType type, bool enabled)
{
    if (FHandle)
        DoDraw(index, canvas.Handle(), x, y, StyleBits(style, type), enabled);
}

void TCustomImageList::DrawOverlay(TCanvasQuartzEx& canvas, int32_t x, int32_t y, int32_t imageIndex,
                                   int32_t overlay, bool enabled)
{
    // Overlay numbers are stored one-based, as in Overlay.
    if (FHandle)
        DoDraw(imageIndex, canvas.Handle(), x, y,
               StyleBits(dsNormal, itImage) | ((uint32_t(overlay + 1) << 8) & ILD_OVERLAYMASK) | ILD_OVERLAYMASK,
               enabled);
}

void TCustomImageList::DoDraw(int32_t index, HDC dc, int32_t x, int32_t y, uint32_t style, bool enabled)
{
    if (!FHandle)
        return;
    if (enabled) {
        // A width and height of 0 draw the whole cell, with the background and blend colours
        // converted to handle form.
        ImageList_DrawEx(FHandle, index, dc, x, y, 0, 0, ImageListColorToHandle(BkColor()),
                         ImageListColorToHandle(FBlendColor), style);
        return;
    }
    // The embossed look: the image's shape in white one pixel down and right, then in the button
    // shadow colour on top.
    if (!FDisabledBitmap) {
        FDisabledBitmap = std::make_unique<TBitmap>(FWidth, FHeight);
        FDisabledBitmap->SetMonochrome(true);
    }
    TBitmap& mono = *FDisabledBitmap;
    mono.SetSize(FWidth, FHeight);
    // Cleared to white so pixels the image leaves unpainted count as background.
    mono.Clear(clWhite);
    {
        TCanvasQuartzEx& c = mono.Canvas();
        c.BeginScene();
        ImageList_DrawEx(FHandle, index, c.Handle(), 0, 0, 0, 0, CLR_NONE, 0, ILD_NORMAL);
        c.EndScene();
    }
    // A monochrome device context keeps white (its background colour) as 1 and makes every other
    // colour 0; blitting it with text colour white and background colour black then turns the 0
    // bits white and the 1 bits black. Our BitBlt copies the pixels as they are, so the bitmap
    // is given those final colours here: the image's shape white, the rest black.
    {
        // Worked case: an opaque red pixel 0xFFFF0000 becomes white (part of the shape), and the
        // white background becomes black. A pure white image pixel also counts as background.
        QImage& pixels = mono.FMXBitmap().Image();
        for (int32_t row = 0; row < pixels.height(); ++row) {
            auto* p = reinterpret_cast<uint32_t*>(pixels.scanLine(row));
            for (int32_t col = 0; col < pixels.width(); ++col)
                p[col] = (p[col] == 0xFFFFFFFFu) ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    HDC source = mono.Canvas().Handle();
    {
        TSelectedBrush brush(dc, clWhite, clWhite, clBlack);
        // With DSPDxax, where the source is white the brush colour is painted, and where it is
        // black the destination is kept. So this paints the shape in white, offset by one pixel.
        BitBlt(dc, x + 1, y + 1, FWidth, FHeight, source, 0, 0, ROP_DSPDxax);
    }
    {
        // The same shape, unshifted, in the shadow colour. Each TSelectedBrush restores the device
        // context before the next one is selected.
        TSelectedBrush brush(dc, COLORREF(ColorToRGB(ButtonShadow)), clWhite, clBlack);
        BitBlt(dc, x, y, FWidth, FHeight, source, 0, 0, ROP_DSPDxax);
    }
}

// Returns false for a null image, no handle, or an out-of-range index. Otherwise it resizes the
// image to one cell and draws it enabled in the list's style.
bool TCustomImageList::GetBitmap(int32_t index, TBitmap* image)
{
    if (!image || !FHandle || index < 0 || index >= Count())
        return false;
    image->SetSize(FWidth, FHeight);
    TCanvasQuartzEx& canvas = image->Canvas();
    canvas.BeginScene();
    Draw(canvas, 0, 0, index, true);
    canvas.EndScene();
    return true;
}

void TCustomImageList::GetIcon(int32_t index, TObject* image)
{
    if (image && FHandle)
        ImageList_GetIcon(FHandle, index, StyleBits(FDrawingStyle, FImageType));
}

bool TCustomImageList::Overlay(int32_t imageIndex, int32_t overlay)
{
    if (!FHandle)
        return false;
    // Overlay slots are one-based in the handle, so overlay 0 becomes 1.
    return ImageList_SetOverlayImage(FHandle, imageIndex, overlay + 1) != 0;
}

HBITMAP TCustomImageList::GetImageBitmap()
{
    IMAGEINFO info;
    // Count is 0 without a handle, so FHandle is valid whenever the call is made. Image 0's info
    // gives the bitmaps that hold every image.
    if (Count() > 0 && ImageList_GetImageInfo(FHandle, 0, &info))
        return info.hbmImage;
    return 0;
}

HBITMAP TCustomImageList::GetMaskBitmap()
{
    IMAGEINFO info;
    if (Count() > 0 && ImageList_GetImageInfo(FHandle, 0, &info))
        return info.hbmMask;
    return 0;
}

// EndUpdate runs on both paths, so an exception never leaves the list stuck in an update; a
// pending Change still fires before rethrowing.
void TCustomImageList::Updating(const std::function<void()>& work)
{
    BeginUpdate();
    try {
        work();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCustomImageList::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    // If EndUpdate is nested, Change sets the flag again and returns early, so only the outermost
    // EndUpdate actually notifies.
    if (FChanged) {
        FChanged = false;
        Change();
    }
}

void TCustomImageList::Change()
{
    // The flag is set even when notifying now, and EndUpdate clears it before calling.
    FChanged = true;
    if (FUpdateCount > 0)
        return;
    // A link may unregister itself (or be freed) from its handler: walk a copy and skip links
    // that are gone.
    const std::vector<TChangeLink*> links = FChangeLinks;
    for (TChangeLink* link : links)
        if (std::find(FChangeLinks.begin(), FChangeLinks.end(), link) != FChangeLinks.end())
            link->Change();
    if (OnChange)
        OnChange(this);
}

void TCustomImageList::RegisterChanges(TChangeLink* link)
{
    if (!link)
        return;
    // A link follows one list: registering it elsewhere leaves its former list first.
    if (link->Sender && link->Sender != this)
        link->Sender->UnRegisterChanges(link);
    link->Sender = this;
    // Registering the same link twice keeps a single entry.
    if (std::find(FChangeLinks.begin(), FChangeLinks.end(), link) == FChangeLinks.end())
        FChangeLinks.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link)
{
    if (!link)
        return;
    // A link that is not registered here is left untouched, Sender included.
    auto it = std::find(FChangeLinks.begin(), FChangeLinks.end(), link);
    if (it == FChangeLinks.end())
        return;
    link->Sender = nullptr;
    FChangeLinks.erase(it);
}

// Unlike Initialize, this does no size check. The work bitmap follows the new size.
void TCustomImageList::SetSize(int32_t width, int32_t height)
{
    if (width == FWidth && height == FHeight)
        return;
    FWidth = width;
    FHeight = height;
    if (FHandle)
        ImageList_SetIconSize(FHandle, width, height);
    Clear();
    ResetWorkBitmap();
    Change();
}

TColor TCustomImageList::BkColor() const
{
    // With a handle, the handle's value counts, so FBkColor may be stale.
    return FHandle ? ImageListColorFromHandle(ImageList_GetBkColor(FHandle)) : FBkColor;
}

void TCustomImageList::SetBkColor(TColor v)
{
    // With a handle the colour lives only in the handle. FBkColor is what CreateHandle applies
    // later.
    if (FHandle)
        ImageList_SetBkColor(FHandle, ImageListColorToHandle(v));
    else
        FBkColor = v;
    Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle v)
{
    if (v == FDrawingStyle)
        return;
    FDrawingStyle = v;
    Change();
}

// Only takes effect when a handle is next created or read; no Change is raised.
void TCustomImageList::SetMasked(bool v)
{
    FMasked = v;
}

void TCustomImageList::SetColorDepth(TColorDepth v)
{
    if (v == FColorDepth)
        return;
    // The handle is rebuilt empty at the new depth, so existing images are dropped. The update
    // bracket folds the two changes into one.
    BeginUpdate();
    FreeHandle();
    FColorDepth = v;
    CreateHandle();
    EndUpdate();
}

void TCustomImageList::ReadData(TStream& stream)
{
    // The new handle takes the list's current size, depth and mask flag.
    const uint32_t flags = ColorDepthFlags[FColorDepth] | (FMasked ? ILC_MASK : 0);
    // Read into a new handle first, so damaged data leaves the list as it was.
    HIMAGELIST handle = ReadImageListData(stream, FWidth, FHeight, flags, FAllocBy);
    SetHandle(handle);
    ImageList_SetImageCount(handle, uint32_t(ImageList_GetImageCount(handle)));
}

void TCustomImageList::WriteData(TStream& stream)
{
    // Creates a handle if needed, so an empty list still writes data. A nonzero result counts as
    // failure.
    if (ImageList_WriteEx(Handle(), 0, &stream) != 0)
        throw EWriteError(QStringLiteral("Failed to write ImageList data to stream"));
}

void TCustomImageList::Assign(const TPersistent* source)
{
    // A null source empties the list by dropping its handle.
    if (!source) {
        FreeHandle();
        return;
    }
    if (auto* list = dynamic_cast<const TCustomImageList*>(source)) {
        TMemoryStream data;
        // The const is cast away because WriteData may create the source's handle. The stream
        // round trip gives this list its own handle.
        const_cast<TCustomImageList*>(list)->WriteData(data);
        data.SetPosition(0);
        ReadData(data);
        return;
    }
    inherited::Assign(source);
}

void TCustomImageList::DefineProperties(TFiler& filer)
{
    inherited::DefineProperties(filer);
    // The data is written only while the list holds at least one image.
    filer.DefineBinaryProperty(
        QStringLiteral("Bitmap"), [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); },
        Count() > 0);
}

// Moves a component's reference, change link and free notification from the old list to the new
// one. Returns false when the list is unchanged.
bool SetImageListReference(TCustomImageList*& field, TCustomImageList* value, TChangeLink& link,
                           TComponent& follower)
{
    if (value == field)
        return false;
    if (field) {
        field->UnRegisterChanges(&link);
        field->RemoveFreeNotification(&follower);
    }
    field = value;
    if (field) {
        field->RegisterChanges(&link);
        field->FreeNotification(&follower);
    }
    return true;
}

void RegisterImageListClasses()
{
    // Makes TImageList known by class so streams can create it.
    RegisterClass<TImageList>();
}
