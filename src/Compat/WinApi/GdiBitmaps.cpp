#include "Compat/WinApi/GdiBitmaps.h"

#include "Compat/Graphics/Themes.h"
#include "Compat/Graphics/VclCanvas.h"

#include <QPainter>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

QRectF ToQ(const TRect& r)
{
    return QRectF(r.Left, r.Top, r.Width(), r.Height());
}

// A destination of a block transfer: the painter, the pixels under it and the selected brush.
// A bitmap handle, or a canvas of a bitmap without a scene, gets a scene for the call.
struct TDest {
    QPainter* Painter = nullptr;
    QImage* Image = nullptr;
    HGDIOBJ Brush = 0;
    TCanvasQuartzEx* Opened = nullptr;

    explicit TDest(HDC dc, bool mayOpen)
    {
        if (GdiTable().GetType(dc) == GDI_TYPE_BITMAP) {
            auto* bitmap = static_cast<TBitmap*>(GdiTable().GetObject(dc));
            dc = bitmap->Canvas().Handle();
        }
        if (TCanvasQuartzEx* c = CanvasOfDC(dc)) {
            if (!c->Context() && mayOpen && c->Bitmap() && c->BeginScene())
                Opened = c;
            RtlAssert(c->Context() != nullptr, MissingSceneMessage());
            Painter = c->Context();
            Image = c->Bitmap() ? &c->Bitmap()->Image() : nullptr;
            Brush = c->GetSelectedBrush();
        } else if (TDCImpl* d = DCImplOf(dc)) {
            Painter = d->Context();
            Image = &d->Bitmap().FMXBitmap().Image();
            Brush = d->SelectedBrush();
        }
    }
    ~TDest()
    {
        if (Opened)
            Opened->EndScene();
    }
    TDest(const TDest&) = delete;
    TDest& operator=(const TDest&) = delete;
};

// The pixels of a source DC; a canvas without a scene gets one for the call.
struct TSource {
    QImage Image;
    TCanvasQuartzEx* Opened = nullptr;

    explicit TSource(HDC dc)
    {
        if (TCanvasQuartzEx* c = CanvasOfDC(dc)) {
            if (!c->Context() && c->BeginScene())
                Opened = c;
            RtlAssert(c->Context() != nullptr, MissingSceneMessage());
            if (c->Bitmap())
                Image = c->Bitmap()->Image();
        } else if (TDCImpl* d = DCImplOf(dc)) {
            Image = d->Bitmap().FMXBitmap().Image();
        }
    }
    ~TSource()
    {
        if (Opened)
            Opened->EndScene();
    }
    TSource(const TSource&) = delete;
    TSource& operator=(const TSource&) = delete;
};

// The part of a source rectangle that lies in the image (a copy: the destination may be the same
// pixels), and where that part lands in the destination rectangle, scaled as the whole
// rectangle is. Nothing outside the image is copied: a rectangle far larger than the image costs
// no more than the image. False when the rectangle is empty or misses the image.
bool SourcePart(const QImage& image, const TRect& from, const TRect& dest, QImage& part, QRectF& target)
{
    const int64_t sw = int64_t(from.Right) - from.Left, sh = int64_t(from.Bottom) - from.Top;
    if (sw <= 0 || sh <= 0)
        return false;
    const int64_t left = std::max<int64_t>(from.Left, 0), top = std::max<int64_t>(from.Top, 0);
    const int64_t right = std::min<int64_t>(from.Right, image.width()),
                  bottom = std::min<int64_t>(from.Bottom, image.height());
    if (left >= right || top >= bottom)
        return false;
    part = image.copy(QRect(int(left), int(top), int(right - left), int(bottom - top)));
    const qreal sx = qreal(int64_t(dest.Right) - dest.Left) / qreal(sw);
    const qreal sy = qreal(int64_t(dest.Bottom) - dest.Top) / qreal(sh);
    target = QRectF(dest.Left + (left - from.Left) * sx, dest.Top + (top - from.Top) * sy, (right - left) * sx,
                    (bottom - top) * sy);
    return !part.isNull();
}

// Draws an image flipped into the destination as the block transfers do.
void DrawImage(QPainter* p, const QRectF& dest, const QImage& image, float opacity,
               QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver)
{
    p->save();
    p->setOpacity(opacity);
    p->setCompositionMode(mode);
    p->drawImage(dest, image);
    p->restore();
}

bool IsFill(uint32_t rop)
{
    return rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT;
}

void Fill(QPainter* p, const TRect& r, uint32_t rop)
{
    p->save();
    if (rop == DSTINVERT)
        p->setCompositionMode(QPainter::CompositionMode_Difference);
    p->fillRect(ToQ(r), rop == BLACKNESS ? QColor(0, 0, 0) : QColor(255, 255, 255));
    p->restore();
}

bool UsesSource(uint8_t code)
{
    return ((code >> 2) & 0x33) != (code & 0x33);
}
bool UsesPattern(uint8_t code)
{
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

// The brush as an opaque image over a part of the device, patterns tiled from the device origin.
QImage PatternImage(HGDIOBJ brushHandle, const QRect& part)
{
    QImage image(part.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    auto* brush = GdiTable().GetType(brushHandle) == GDI_TYPE_BRUSH
                      ? dynamic_cast<TBrushImpl*>(GdiTable().GetObject(brushHandle))
                      : nullptr;
    if (!brush || brush->Style() == BS_NULL)
        return image;
    QPainter p(&image);
    if (brush->Style() == BS_PATTERN) {
        HGDIOBJ hb = HGDIOBJ(brush->Hatch());
        if (GdiTable().GetType(hb) == GDI_TYPE_BITMAP)
            if (auto* b = dynamic_cast<TBitmap*>(GdiTable().GetObject(hb))) {
                QBrush tile(b->FMXBitmap().Image());
                tile.setTransform(QTransform::fromTranslate(-part.left(), -part.top()));
                p.fillRect(image.rect(), tile);
                return image;
            }
    }
    p.fillRect(image.rect(), QColor::fromRgba(ToAlphaColor(brush->Color()) | 0xFF000000u));
    return image;
}

// Any raster operation on pixels: the destination under the rectangle, the source block scaled
// to it and the selected brush combine bit by bit; the result is opaque.
void RasterBlock(TDest& d, const TRect& dest, const QImage* source, const TRect& from, uint32_t rop)
{
    RtlAssert(d.Image != nullptr, QStringLiteral("Raster operation on a device without pixels"));
    uint8_t code = uint8_t(rop >> 16);
    QRect device = d.Painter->combinedTransform().mapRect(ToQ(dest)).toAlignedRect();
    // Only pixels that exist are combined: images of a rectangle reaching far past the device
    // would not even be allocated.
    const QRect visible = device & d.Image->rect();
    if (visible.isEmpty())
        return;
    QImage dst = d.Image->copy(visible).convertToFormat(QImage::Format_ARGB32);
    // The source rectangle scaled to the destination, nearest pixel centres, for the visible part
    // only; pixels outside the source image count as 0.
    QImage src;
    const int64_t sw = int64_t(from.Right) - from.Left, sh = int64_t(from.Bottom) - from.Top;
    if (source && !source->isNull() && sw > 0 && sh > 0) {
        const QImage image = source->convertToFormat(QImage::Format_ARGB32);
        src = QImage(visible.size(), QImage::Format_ARGB32);
        for (int y = 0; y < visible.height(); ++y) {
            const int64_t dy = visible.top() + y - device.top();
            const int64_t sy = from.Top + (2 * dy + 1) * sh / (2 * int64_t(device.height()));
            auto* row = reinterpret_cast<uint32_t*>(src.scanLine(y));
            const auto* in = sy >= 0 && sy < image.height()
                                 ? reinterpret_cast<const uint32_t*>(image.constScanLine(int(sy)))
                                 : nullptr;
            for (int x = 0; x < visible.width(); ++x) {
                const int64_t dx = visible.left() + x - device.left();
                const int64_t sx = from.Left + (2 * dx + 1) * sw / (2 * int64_t(device.width()));
                row[x] = in && sx >= 0 && sx < image.width() ? in[sx] : 0;
            }
        }
    }
    QImage pat = UsesPattern(code) ? PatternImage(d.Brush, visible) : QImage();
    QImage out(visible.size(), QImage::Format_ARGB32);
    for (int y = 0; y < visible.height(); ++y) {
        auto* o = reinterpret_cast<uint32_t*>(out.scanLine(y));
        auto* dr = reinterpret_cast<const uint32_t*>(dst.constScanLine(y));
        auto* sr = src.isNull() ? nullptr : reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        auto* pr = pat.isNull() ? nullptr : reinterpret_cast<const uint32_t*>(pat.constScanLine(y));
        for (int x = 0; x < visible.width(); ++x)
            o[x] = (Rop3(code, pr ? pr[x] : 0, sr ? sr[x] : 0, dr[x]) & 0xFFFFFF) | 0xFF000000u;
    }
    d.Painter->save();
    d.Painter->resetTransform();
    d.Painter->setCompositionMode(QPainter::CompositionMode_Source);
    d.Painter->drawImage(visible.topLeft(), out);
    d.Painter->restore();
}

// A new handle that is deleted (with its object) unless the call that made it succeeds.
struct TNewHandle {
    HGDIOBJ Handle;
    ~TNewHandle()
    {
        if (Handle)
            GdiTable().DeleteHandle(Handle);
    }
    HGDIOBJ Keep() { return std::exchange(Handle, 0); }
};

TBitmap* BitmapOf(HBITMAP h)
{
    if (GdiTable().GetType(h) != GDI_TYPE_BITMAP)
        return nullptr;
    return dynamic_cast<TBitmap*>(GdiTable().GetObject(h));
}

void CheckDIBFormat(const BITMAPINFO* info, uint32_t usage, const char* function)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != 0 || usage != DIB_RGB_COLORS)
        throw EQVMACNotImplemented(QStringLiteral("%1 format not implemented").arg(QLatin1String(function)));
}

// A Windows pixel (blue, green, red, alpha bytes) into the bitmap's red, green, blue, alpha
// order and back: the same swap.
inline void SwapRedBlue(uint8_t* dest, const uint8_t* src, int32_t pixels)
{
    for (int32_t i = 0; i < pixels; ++i) {
        dest[4 * i] = src[4 * i + 2];
        dest[4 * i + 1] = src[4 * i + 1];
        dest[4 * i + 2] = src[4 * i];
        dest[4 * i + 3] = src[4 * i + 3];
    }
}

// The part of BitBlt and StretchBlt after the fills: the source block, scaled to the
// destination rectangle, drawn or combined with the destination by the raster operation.
BOOL CopyBlock(TDest& d, const TRect& r, HDC source, const TRect& from, uint32_t rop, const char* caller)
{
    if (!UsesSource(uint8_t(rop >> 16))) {
        RasterBlock(d, r, nullptr, TRect(), rop);
        return TRUE_BOOL;
    }
    TSource s(source);
    RtlAssert(!s.Image.isNull(), QStringLiteral("%1: the source has no pixels").arg(QLatin1String(caller)));
    if (from.Right <= from.Left || from.Bottom <= from.Top)
        return TRUE_BOOL; // no source block: nothing to combine
    if (rop != SRCCOPY) {
        RasterBlock(d, r, &s.Image, from, rop);
        return TRUE_BOOL;
    }
    QImage part;
    QRectF target;
    if (SourcePart(s.Image, from, r, part, target))
        DrawImage(d.Painter, target, part, 1);
    return TRUE_BOOL;
}

} // namespace

uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i)
        if (code & (1u << i))
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return result;
}

BOOL BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t srcX, int32_t srcY,
            uint32_t rop)
{
    TDest d(dest, true);
    if (!d.Painter)
        return FALSE_BOOL;
    TRect r{x, y, x + width, y + height};
    if (IsFill(rop)) {
        Fill(d.Painter, r, rop);
        return TRUE_BOOL;
    }
    return CopyBlock(d, r, source, TRect{srcX, srcY, srcX + width, srcY + height}, rop, "BitBlt");
}

BOOL StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t srcX,
                int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop)
{
    TRect r{x, y, x + width, y + height};
    // A stand-alone destination copies itself; other raster operations are done on the pixels.
    if (TDCImpl* di = DCImplOf(dest); di && rop == SRCCOPY)
        return di->StretchBlt(r, DCImplOf(source), TRect{srcX, srcY, srcX + srcWidth, srcY + srcHeight}, rop);
    TDest d(dest, false);
    RtlAssert(d.Painter != nullptr, MissingSceneMessage());
    if (IsFill(rop)) {
        Fill(d.Painter, r, rop);
        return TRUE_BOOL;
    }
    if (source && UsesSource(uint8_t(rop >> 16))) {
        if (DCImplOf(dest))
            RtlAssert(DCImplOf(source) != nullptr);
        else
            RtlAssert(TypedCanvas(source) != nullptr);
    }
    return CopyBlock(d, r, source, TRect{srcX, srcY, srcX + srcWidth, srcY + srcHeight}, rop, "StretchBlt");
}

BOOL PatBlt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop)
{
    TCanvasQuartzEx* c = TypedCanvas(dc);
    RtlAssert(c && c->Context(), MissingSceneMessage());
    TRect r{x, y, x + width, y + height};
    if (IsFill(rop)) {
        Fill(c->Context(), r, rop);
        return TRUE_BOOL;
    }
    if (rop == PATCOPY) {
        FillRect(dc, r, c->GetSelectedBrush());
        return TRUE_BOOL;
    }
    // Every other operation of brush and destination is done on the pixels; one that needs a
    // source has none here.
    if (UsesSource(uint8_t(rop >> 16)))
        throw EQVMACNotImplemented(QStringLiteral("PatBlt ROP"));
    TDest d(dc, false);
    RasterBlock(d, r, nullptr, TRect(), rop);
    return TRUE_BOOL;
}

BOOL AlphaBlend(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t srcX,
                int32_t srcY, int32_t srcWidth, int32_t srcHeight, BLENDFUNCTION blend)
{
    TCanvasQuartzEx* c = TypedCanvas(dest);
    RtlAssert(c && c->Context(), MissingSceneMessage());
    if (!source || !GdiTable().IsDC(source) || blend.BlendOp != AC_SRC_OVER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_BOOL;
    }
    TSource s(source);
    RtlAssert(!s.Image.isNull(), MissingSceneMessage());
    QImage block;
    QRectF target;
    if (SourcePart(s.Image, TRect{srcX, srcY, srcX + srcWidth, srcY + srcHeight}, TRect{x, y, x + width, y + height},
                   block, target)) {
        // AC_SRC_ALPHA blends by the source's own alpha over the destination (a copy would
        // punch the source's transparent pixels through the destination).
        QPainter::CompositionMode mode = c->Context()->compositionMode();
        if (blend.AlphaFormat == 0 || blend.AlphaFormat == AC_SRC_ALPHA)
            mode = QPainter::CompositionMode_SourceOver;
        DrawImage(c->Context(), target, block, blend.SourceConstantAlpha / 255.0f, mode);
    }
    return TRUE_BOOL;
}

int32_t FillRect(HDC dc, const TRect& r, HBRUSH brush)
{
    auto* b = dynamic_cast<TBrushImpl*>(GdiTable().GetBrush(brush));
    if (!b || !GdiTable().IsDC(dc))
        return 0;
    if (TDCImpl* d = DCImplOf(dc)) {
        d->FillRect(r, brush);
        return 1;
    }
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    RtlAssert(c && c->Context(), MissingSceneMessage());
    if (b->Style() == BS_PATTERN) {
        // Tiled from the device origin, without touching the canvas's own tools.
        Ui::TPlatformBrush pattern;
        TBitmap* bitmap = BitmapOf(HGDIOBJ(b->Hatch()));
        pattern.Kind = bitmap ? Ui::TBrushKind::Bitmap : Ui::TBrushKind::None;
        pattern.Bitmap = bitmap ? &bitmap->FMXBitmap() : nullptr;
        c->Ui::TPlatformCanvas::FillRect(ToQ(r), 0, 0, Ui::crAll, 1, pattern);
        return 1;
    }
    // A hollow brush paints nothing; every other style fills with the brush's colour.
    if (b->Style() == BS_NULL)
        return 1;
    QPainter* p = c->Context();
    p->save();
    p->fillRect(ToQ(r), QColor::fromRgba(ToAlphaColor(b->Color()) | 0xFF000000u));
    p->restore();
    return 1;
}

// ---- bitmaps ----

HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitCount, const void* bits)
{
    if (bitCount != 1 && bitCount != 24 && bitCount != 32)
        throw EQVMACNotImplemented(QStringLiteral("CreateBitmap BitCount not supported"));
    auto owned = std::make_unique<TBitmapImpl>(width, height);
    HBITMAP h = owned->Handle(); // a full table raises: the bitmap goes with the unique_ptr
    TBitmapImpl* bitmap = owned.release();
    TNewHandle made{h}; // bits that do not fit raise: the bitmap must not stay behind
    if (bitCount == 1)
        bitmap->SetMonochrome(true);
    int32_t w = width ? width : 1, hgt = height ? height : 1;
    // In 64 bits: width × bit count and the byte count overflow 32 bits for wide bitmaps.
    int64_t rowSize = ((int64_t(w) * bitCount + 15) / 16) * 2;
    if (bits && bitCount == 1) {
        CreateBitmap_SetBitmapBits(h, uint32_t(hgt * rowSize), 1, bits);
    } else if (bits) {
        Ui::TBitmapData data;
        if (bitmap->Map(Ui::TMapAccess::Write, data)) {
            RtlAssert(rowSize * hgt * planes <= int64_t(data.Pitch) * data.Height);
            auto* src = static_cast<const uint8_t*>(bits);
            int32_t rows = std::min(hgt, data.Height), pixels = std::min(w, data.Width);
            for (int32_t row = 0; row < rows; ++row) {
                const uint8_t* s = src + row * rowSize;
                uint8_t* d = data.ScanLine(row);
                if (bitCount == 32) {
                    SwapRedBlue(d, s, pixels);
                } else {
                    for (int32_t i = 0; i < pixels; ++i) {
                        d[4 * i] = s[3 * i + 2];
                        d[4 * i + 1] = s[3 * i + 1];
                        d[4 * i + 2] = s[3 * i];
                        d[4 * i + 3] = 0xFF;
                    }
                }
            }
            bitmap->Unmap(data);
        }
    }
    return made.Keep();
}

int32_t CreateBitmap_SetBitmapBits(HBITMAP h, uint32_t byteCount, uint32_t bitCount, const void* bits)
{
    TBitmap* bitmap = BitmapOf(h);
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Ui::TBitmapData data;
    if (!bitmap->Map(Ui::TMapAccess::Write, data))
        return 0;
    auto* src = static_cast<const uint8_t*>(bits);
    if (bitCount == 24 || bitCount == 32) {
        RtlAssert(int64_t(byteCount) == int64_t(data.Pitch) * data.Height);
        for (int32_t row = 0; row < data.Height; ++row)
            SwapRedBlue(data.ScanLine(row), src + int64_t(row) * data.Pitch, data.Width);
    } else if (bitCount == 1) {
        int32_t rowSize = ((data.Width + 15) / 16) * 2;
        RtlAssert(int64_t(byteCount) == int64_t(rowSize) * data.Height);
        // Device-dependent rows run top-down; every pixel of a row, the last partial byte too.
        for (int32_t row = 0; row < data.Height; ++row) {
            const uint8_t* s = src + int64_t(row) * rowSize;
            auto* d = reinterpret_cast<uint32_t*>(data.ScanLine(row));
            for (int32_t x = 0; x < data.Width; ++x)
                d[x] = (s[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    bitmap->Unmap(data);
    return 0;
}

HBITMAP CreateCompatibleBitmap(HDC, int32_t width, int32_t height)
{
    RtlAssert(width != 0 && height != 0,
              QStringLiteral("CreateCompatibleBitmap must not be called width Width or Height = 0"));
    auto bitmap = std::make_unique<TBitmapImpl>(width, std::abs(height));
    HBITMAP h = bitmap->Handle(); // a full table raises: the bitmap goes with the unique_ptr
    bitmap.release();
    return h;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER& header, uint32_t init, const void* bits,
                       const BITMAPINFO* info, uint32_t usage)
{
    RtlAssert(usage == DIB_RGB_COLORS, QStringLiteral("CreateDIBitmap: wUsage must be DIB_RGB_COLORS"));
    TNewHandle bitmap{CreateCompatibleBitmap(dc, header.biWidth, header.biHeight)};
    // A format SetDIBits does not take raises: the new bitmap goes with it.
    if (init == CBM_INIT && info)
        SetDIBits(dc, bitmap.Handle, 0, uint32_t(std::abs(int64_t(info->bmiHeader.biHeight))), bits, info, usage);
    return bitmap.Keep();
}

int32_t SetDIBits(HDC, HBITMAP h, uint32_t start, uint32_t lines, const void* bits, const BITMAPINFO* info,
                  uint32_t usage)
{
    if (GdiTable().GetType(h) == GDI_TYPE_BITMAP_IMPL) {
        auto* b = static_cast<TBitmapImpl2*>(GdiTable().GetBitmap2(h));
        return b->SetDIBits(int32_t(start), int32_t(lines), bits, info->bmiHeader, usage);
    }
    auto* bitmap = static_cast<TBitmap*>(GdiTable().GetBitmap(h));
    RtlAssert(bitmap != nullptr);
    CheckDIBFormat(info, usage, "SetDIBits");
    Ui::TBitmapData data;
    if (!bitmap->Map(Ui::TMapAccess::Write, data))
        return 0;
    RtlAssert(int64_t(start) + lines <= data.Height);
    // In 64 bits: a header may give any width (std::abs of the smallest int is no int).
    const int64_t headerWidth = std::abs(int64_t(info->bmiHeader.biWidth));
    const int32_t width = int32_t(std::min<int64_t>(headerWidth, data.Width));
    const int64_t stride = headerWidth * 4;
    bool bottomUp = info->bmiHeader.biHeight > 0;
    auto* src = static_cast<const uint8_t*>(bits);
    for (uint32_t i = 0; i < lines; ++i) {
        // Scan line start + i counts from the bottom in a bottom-up picture.
        int32_t row = bottomUp ? data.Height - 1 - int32_t(start + i) : int32_t(start + i);
        SwapRedBlue(data.ScanLine(row), src + int64_t(i) * stride, width);
    }
    bitmap->Unmap(data);
    return int32_t(lines);
}

int32_t GetDIBits(HDC dc, HBITMAP h, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info, uint32_t usage)
{
    RtlAssert(GdiTable().GetDC(dc) != nullptr);
    auto* bitmap = static_cast<TBitmap*>(GdiTable().GetBitmap(h));
    RtlAssert(bitmap != nullptr);
    CheckDIBFormat(info, usage, "GetDIBits");
    if (info->bmiHeader.biHeight > 0)
        throw EQVMACNotImplemented(QStringLiteral("GetDIBits bottom up not implemented"));
    if (!bits)
        throw EQVMACNotImplemented(QStringLiteral("GetDIBits format not implemented (Bits = nil)"));
    Ui::TBitmapData data;
    if (!bitmap->Map(Ui::TMapAccess::Read, data))
        return 0;
    RtlAssert(int64_t(start) + lines <= data.Height);
    // Rows are laid out as the caller's header describes them (its width), as SetDIBits reads
    // them: a narrower header gets the left part of each row and no byte past its rows.
    auto* dst = static_cast<uint8_t*>(bits);
    const int64_t headerWidth = std::abs(int64_t(info->bmiHeader.biWidth));
    const int64_t stride = headerWidth * 4;
    const int32_t width = int32_t(std::min<int64_t>(headerWidth, data.Width));
    for (uint32_t i = 0; i < lines; ++i) {
        uint8_t* row = dst + int64_t(i) * stride;
        SwapRedBlue(row, data.ScanLine(int32_t(start + i)), width);
        std::memset(row + int64_t(width) * 4, 0, size_t(stride - int64_t(width) * 4));
    }
    bitmap->Unmap(data);
    return int32_t(lines);
}

int32_t GetBitmapBits(HBITMAP, int32_t, void*)
{
    throw EQVMACNotImplemented(QStringLiteral("GetBitmapBits"));
}

// ---- edges and frame controls ----

namespace {
constexpr TColor NotSet = 0x1FFFFFFF;

void EdgeColors(uint32_t edge, TColor& topLeft, TColor& bottomRight)
{
    switch (edge & 15) {
    case 1: case 5: case 9: topLeft = 0xE3E3E3; bottomRight = 0x696969; break;
    case 2: case 6: case 10: topLeft = 0xA0A0A0; bottomRight = 0xFFFFFF; break;
    case 4: topLeft = 0xFFFFFF; bottomRight = 0xA0A0A0; break;
    case 8: topLeft = 0x696969; bottomRight = 0xE3E3E3; break;
    default: topLeft = bottomRight = NotSet; break;
    }
}

// One pass of lines through pixel centres, 1 pixel wide, in the two colours. Drawn with a stroke
// of its own: the canvas's pen and the selected pen stay as they are.
void EdgePass(TCanvasQuartzEx& c, const TRect& r, uint32_t flags, TColor topLeft, TColor bottomRight)
{
    RtlAssert(c.Context() != nullptr, MissingSceneMessage());
    qreal left = r.Left + 0.5, top = r.Top + 0.5, right = r.Right - 0.5, bottom = r.Bottom - 0.5;
    auto line = [&](TColor color, QPointF a, QPointF b) {
        Ui::TStrokeBrush stroke;
        stroke.Color = ToAlphaColor(color) | 0xFF000000u;
        stroke.Cap = Ui::TStrokeCap::Flat;
        QPainterPath path(a);
        path.lineTo(b);
        c.DrawPath(path, 1, stroke);
    };
    // Lines run over whole pixels: each end is extended by half a pixel.
    if (flags & BF_LEFT)
        line(topLeft, {left, bottom + 0.5}, {left, top - 0.5});
    if (flags & BF_TOP)
        line(topLeft, {left - 0.5, top}, {right + 0.5, top});
    if (flags & BF_RIGHT)
        line(bottomRight, {right, top - 0.5}, {right, bottom + 0.5});
    if (flags & BF_BOTTOM)
        line(bottomRight, {right + 0.5, bottom}, {left - 0.5, bottom});
}

// A scroll arrow centred in r, drawn by the graphics layer's arrow routine on a canvas over the
// device context in the context's stroke colour. The context's selected pen, brush and font are
// put back: the temporary canvas would leave the stock objects selected.
void DrawScrollArrow(HDC dc, TCanvasQuartzEx& c, const TRect& r, TScrollDirection direction, bool pushed)
{
    const int32_t w = r.Width(), h = r.Height();
    const int32_t size = std::max(1, std::min(w, h) / 5);
    const bool vertical = direction == sdUp || direction == sdDown;
    const int32_t aw = vertical ? 2 * size : size, ah = vertical ? size : 2 * size;
    TPoint at{r.Left + (w - aw) / 2, r.Top + (h - ah) / 2};
    if (pushed)
        at = TPoint{at.X + 1, at.Y + 1};
    const HGDIOBJ pen = c.GetSelectedPen(), brush = c.GetSelectedBrush(), font = c.GetSelectedFont();
    {
        TVCLCanvas canvas;
        canvas.SetHandle(dc);
        canvas.Pen().SetColor(AlphaColorToColor(c.Stroke().Color));
        DrawArrow(&canvas, direction, at, size);
        canvas.SetHandle(0);
    }
    c.SetSelectedPen(pen);
    c.SetSelectedBrush(brush);
    c.SetSelectedFont(font);
}
} // namespace

BOOL DrawEdge(HDC dc, TRect& r, uint32_t edge, uint32_t flags)
{
    auto* c = TypedCanvas(dc);
    RtlAssert(c != nullptr);
    RtlAssert((flags & ~(BF_RECT | BF_MIDDLE)) == 0, QStringLiteral("DrawEdge does not yet implement this flag."));
    if ((edge & 3) == 3 || ((edge >> 2) & 3) == 3)
        return FALSE_BOOL;
    TColor topLeft, bottomRight;
    EdgeColors(edge, topLeft, bottomRight);
    // An edge without an outer or inner kind has no colours: nothing to draw (not black lines).
    if (topLeft == NotSet)
        return TRUE_BOOL;
    EdgePass(*c, r, flags, topLeft, bottomRight);
    const bool twoPasses = (edge & 3) && (edge & 12);
    if (twoPasses) {
        TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        if (edge & BDR_RAISEDINNER)
            EdgePass(*c, inner, flags, 0xFFFFFF, 0xA0A0A0);
        else
            EdgePass(*c, inner, flags, 0x696969, 0xE3E3E3);
    }
    if (flags & BF_MIDDLE) {
        // The inside, within the lines of the sides drawn, in the button face colour.
        const int32_t d = twoPasses ? 2 : 1;
        const TRect middle{r.Left + (flags & BF_LEFT ? d : 0), r.Top + (flags & BF_TOP ? d : 0),
                           r.Right - (flags & BF_RIGHT ? d : 0), r.Bottom - (flags & BF_BOTTOM ? d : 0)};
        if (middle.Right > middle.Left && middle.Bottom > middle.Top) {
            RtlAssert(c->Context() != nullptr, MissingSceneMessage());
            c->Context()->fillRect(ToQ(middle), ToQColor(clBtnFace));
        }
    }
    return TRUE_BOOL;
}

BOOL DrawFrameControl(HDC dc, TRect& r, uint32_t type, uint32_t state)
{
    auto* c = TypedCanvas(dc);
    RtlAssert(c != nullptr);
    if (type == DFC_BUTTON) {
        switch (state & ~DFCS_ADJUSTRECT) {
        case DFCS_BUTTONCHECK:
            RtlAssert(c->Context() != nullptr, MissingSceneMessage());
            c->Context()->fillRect(ToQ(r), Qt::white);
            DrawEdge(dc, r, EDGE_SUNKEN, BF_RECT);
            break;
        case DFCS_BUTTONPUSH: DrawEdge(dc, r, EDGE_RAISED, BF_RECT); break;
        case DFCS_BUTTONPUSH | DFCS_PUSHED: DrawEdge(dc, r, EDGE_SUNKEN, BF_RECT); break;
        default: throw EQVMACNotImplemented(QStringLiteral("DrawFrameControl"));
        }
        if (state & DFCS_ADJUSTRECT)
            r = {r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
        return TRUE_BOOL;
    }
    if (type == DFC_SCROLL) {
        TRect frame = r;
        DrawFrameControl(dc, frame, DFC_BUTTON, 0);
        // A pushed arrow (flat or not) keeps the frame and moves down and right by a pixel, as
        // the content of a pressed button does.
        const bool pushed = (state & DFCS_PUSHED) != 0;
        switch (state & 0xFF) {
        case DFCS_SCROLLUP: DrawScrollArrow(dc, *c, r, sdUp, pushed); break;
        case DFCS_SCROLLDOWN: DrawScrollArrow(dc, *c, r, sdDown, pushed); break;
        case DFCS_SCROLLLEFT: DrawScrollArrow(dc, *c, r, sdLeft, pushed); break;
        case DFCS_SCROLLRIGHT: DrawScrollArrow(dc, *c, r, sdRight, pushed); break;
        default: throw EQVMACNotImplemented(QStringLiteral("DrawFrameControl (DFC_SCROLL)"));
        }
        return TRUE_BOOL;
    }
    throw EQVMACNotImplemented(QStringLiteral("DrawFrameControl"));
}

BOOL DrawFrameControl(HDC dc, const TRect& r, uint32_t type, uint32_t state)
{
    TRect copy = r;
    return DrawFrameControl(dc, copy, type, state);
}

BOOL DrawIconEx(HDC, int32_t, int32_t, HANDLE, int32_t, int32_t, uint32_t, HBRUSH, uint32_t)
{
    throw EQVMACNotImplemented(QStringLiteral("DrawIconEx"));
}

HANDLE CopyIcon(HANDLE)
{
    throw EQVMACNotImplemented(QStringLiteral("CopyIcon"));
}

BOOL GetIconInfo(HANDLE, void*)
{
    throw EQVMACNotImplemented(QStringLiteral("GetIconInfo"));
}

uint32_t RealizePalette(HDC)
{
    throw EQVMACNotImplemented(QStringLiteral("RealizePalette"));
}

HANDLE SelectPalette(HDC, HANDLE, BOOL)
{
    throw EQVMACNotImplemented(QStringLiteral("SelectPalette"));
}
