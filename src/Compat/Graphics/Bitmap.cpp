/*
 * Implements TBitmap over a platform bitmap, reached through FMXBitmap(), kept inside a
 * TBitmapImage that the bitmap takes with Reference and gives up with Release, together with
 * handles from the GDI handle table. Pixel access maps the platform bitmap once in ScanLine and
 * keeps the mapping in FMapping until ScanLineDone. Most operations that resize, copy, draw,
 * stream or clear call ScanLineDone first so they never work under an open mapping. The
 * transparency mask is cached behind FMaskValid and FMaskBitsValid; pixel changes clear
 * FMaskValid, and GetMaskHandle rebuilds the mask. Streams are decoded by the paletted-BMP loader
 * and then the platform codecs, and encoded by the platform encoders. TBitmapHelper copies clipped
 * blocks between 32-bit platform bitmaps.
 */
#include "Compat/Graphics/Bitmap.h"

#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/PaletteBitmaps.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/HandleTable.h"
#include "Compat/WinApi/KernelServices.h"
#include "Platform/Rtl/Locks.h"
#include "Platform/Rtl/SoftAssert.h"
#include "Platform/Rtl/XdgFolders.h"
#include "Platform/Ui/ImageCodecs.h"
#include "Platform/Ui/Resources.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QImageReader>
#include <QLoggingCategory>
#include <QUuid>

#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcBitmap, "quenvaro.graphics.bitmap")

namespace {
// Created on first use. It serialises the pixel copy in Assign.
TCriticalSection& BitmapImageLock()
{
    static TCriticalSection lock;
    return lock;
}

void EnsureUnitRegistered()
{
    static std::once_flag once;
    // Runs once per process, even when several first constructions race.
    std::call_once(once, [] {
        RegisterCanvasQuartzEx();
        RegisterBitmapPatternOps();
    });
}
} // namespace

// ---------------------------------------------------------------------------------------------

namespace TBitmapHelper {

// Only 4-byte pixels are copied; any other format returns without copying.
void CopyFromBitmap(Ui::TPlatformBitmap& dest, const Ui::TPlatformBitmap& source, const TRect& srcRect, int32_t x,
                    int32_t y)
{
    if (dest.BytesPerPixel() != 4 || source.BytesPerPixel() != 4)
        return;
    // Work in 64 bits: positions from callers may be far outside either bitmap.
    int64_t sl = qMax<int64_t>(srcRect.Left, 0), st = qMax<int64_t>(srcRect.Top, 0);
    // The source rectangle is clipped to the source bitmap. Example: Left −5 becomes 0.
    int64_t sr = qMin<int64_t>(srcRect.Right, source.Width()), sb = qMin<int64_t>(srcRect.Bottom, source.Height());
    // A source clipped at its left or top moves the destination by the same amount.
    int64_t dx = int64_t(x) + (sl - srcRect.Left), dy = int64_t(y) + (st - srcRect.Top);
    // A destination clipped at its left or top moves the source by the same amount.
    if (dx < 0) {
        // Example: for a destination at x = −3, the first three source columns are skipped and the
        // copy lands at column 0.
        sl -= dx;
        dx = 0;
    }
    if (dy < 0) {
        st -= dy;
        dy = 0;
    }
    // The width and height are whatever fits in both the clipped source and the rest of the
    // destination. Nothing is left when either is 0 or negative.
    int64_t w = qMin(sr - sl, int64_t(dest.Width()) - dx), h = qMin(sb - st, int64_t(dest.Height()) - dy);
    if (w <= 0 || h <= 0)
        return;
    Ui::TBitmapData d, s;
    // A mapping that fails leaves the destination unchanged, with no error raised.
    if (!dest.Map(Ui::TMapAccess::Write, d))
        return;
    // The same bitmap: read through the write mapping (a read mapping must not see a detached copy).
    bool same = &dest == &source;
    if (!same && !const_cast<Ui::TPlatformBitmap&>(source).Map(Ui::TMapAccess::Read, s)) {
        dest.Unmap(d);
        return;
    }
    const Ui::TBitmapData& src = same ? d : s;
    // A whole bitmap with equal row pitch is copied in one block.
    if (dx == 0 && dy == 0 && sl == 0 && st == 0 && w == dest.Width() && h == dest.Height() && d.Pitch == src.Pitch) {
        std::memmove(d.Data, src.Data, size_t(d.Pitch) * size_t(h));
    } else {
        // Inside one bitmap a block moved down is copied from its last row up, so that no row
        // is overwritten before it has been read.
        bool upwards = same && dy > st;
        for (int64_t i = 0; i < h; ++i) {
            int64_t r = upwards ? h - 1 - i : i;
            std::memmove(d.ScanLine(int32_t(dy + r)) + dx * 4, src.ScanLine(int32_t(st + r)) + sl * 4, size_t(w) * 4);
        }
    }
    if (!same)
        const_cast<Ui::TPlatformBitmap&>(source).Unmap(s);
    dest.Unmap(d);
}

void DrawBitmap(Ui::TPlatformBitmap& dest, int32_t x, int32_t y, const Ui::TPlatformBitmap& source)
{
    // A format mismatch throws here. CopyFromBitmap then also requires 4 bytes per pixel.
    if (dest.BytesPerPixel() != source.BytesPerPixel())
        throw EPixelFormatError(QStringLiteral("Pixelformat must be identical (TBitmapHelper.DrawBitmap)"));
    CopyFromBitmap(dest, source, TRect{0, 0, source.Width(), source.Height()}, x, y);
}

void DrawBlock(Ui::TPlatformBitmap& dest, int32_t x, int32_t y, int32_t right, int32_t bottom,
               const Ui::TPlatformBitmap& source, int32_t srcX, int32_t srcY)
{
    if (dest.BytesPerPixel() != source.BytesPerPixel())
        throw EPixelFormatError(QStringLiteral("Pixelformat must be identical (TBitmapHelper.DrawBlock)"));
    // right and bottom are the source rectangle's edges, measured in the source bitmap.
    CopyFromBitmap(dest, source, TRect{srcX, srcY, right, bottom}, x, y);
}

TPixelFormat PixelFormat(const Ui::TPlatformBitmap& bitmap)
{
    switch (bitmap.PixelFormat()) {
    case Ui::TPixelFormat::BGRA: return pf24bit;
    case Ui::TPixelFormat::A: return pf8bit;
    default: return pfCustom;
    }
}

} // namespace TBitmapHelper

// alignment is in bits and must be a power of two. Example: 10 px at 24 bpp with alignment 32: 240
// bits round up to 256, giving 32 bytes.
int32_t BytesPerScanline(int32_t pixelsPerScanline, int32_t bitsPerPixel, int32_t alignment)
{
    int64_t bits = (int64_t(pixelsPerScanline) * bitsPerPixel + alignment - 1) & ~int64_t(alignment - 1);
    return int32_t(bits / 8);
}

// ---------------------------------------------------------------------------------------------

TBitmapImage::TBitmapImage() : FMXBitmap(std::make_unique<Ui::TPlatformBitmap>()) {}

TBitmapImage::~TBitmapImage() = default;

void TBitmapImage::FreeImageHandles()
{
    FMXBitmap.reset();
    // The table only borrows the bitmap behind FHandle; the mask bitmap is the table's own.
    if (FHandle)
        GdiTable().ReleaseHandle(FHandle);
    if (FMaskHandle)
        GdiTable().DeleteHandle(FMaskHandle);
    // Zeroing both handles makes a later Handle() or GetMaskHandle() create fresh ones.
    FHandle = FMaskHandle = 0;
}


TBitmap::TBitmap()
{
    // The canvas and pattern operations must be registered before any bitmap draws or is used as a
    // pattern.
    EnsureUnitRegistered();
    FImage = new TBitmapImage;
    // The new bitmap holds the first reference; the destructor releases it.
    FImage->Reference();
}

TBitmap::TBitmap(int32_t width, int32_t height) : TBitmap()
{
    SetSize(width, height);
}

TBitmap* TBitmap::Create(TGraphicClass cls, int32_t width, int32_t height)
{
    // cls must be TBitmap or a descendant, since the result is cast to TBitmap.
    RtlAssert(cls && cls->InheritsFrom(ClassOf<TBitmap>()));
    auto* bitmap = static_cast<TBitmap*>(CreateGraphic(cls));
    bitmap->SetSize(width, height);
    return bitmap;
}

TBitmap::~TBitmap()
{
    // A destructor must not raise: an open mapping is a caller's slip, logged and closed.
    if (ScanLineOpen()) {
        qCWarning(lcBitmap, "Unbalanced call to ScanLine / ScanLine Done (a %d x %d bitmap was freed mapped)",
                  Width(), Height());
        ScanLineDone();
    }
    // Gives up this bitmap's reference to the shared image.
    FImage->Release();
}

void TBitmap::Assign(const TGraphic* source)
{
    // Sources that are not bitmaps go to the generic TGraphic::Assign. A null source falls through
    // and resets this bitmap.
    if (source && !dynamic_cast<const TBitmap*>(source)) {
        TGraphic::Assign(source);
        return;
    }
    {
        TLockGuard guard(BitmapImageLock());
        ScanLineDone();
        if (auto* b = static_cast<const TBitmap*>(source)) {
            // Assigning a bitmap to itself skips the copy but still invalidates the mask and fires
            // Changed.
            if (b != this)
                FMXBitmap().Assign(b->FMXBitmap());
        } else {
            // A null source leaves a 1 × 1 bitmap, cleared by Clear.
            Clear();
            SetSize(1, 1);
        }
    }
    FMaskValid = false;
    SetPaletteModified(false);
    Changed(this);
}

void TBitmap::AssignTo(Ui::TPlatformBitmap& dest) const
{
    dest.Assign(FMXBitmap());
}

bool TBitmap::GetEmpty() const
{
    // A 1 × 1 bitmap counts as empty, because SetSize never goes below 1 × 1 and uses that size
    // for a zero request.
    return FMXBitmap().IsEmpty() || (Width() <= 1 && Height() <= 1);
}

int32_t TBitmap::GetWidth() const
{
    return FMXBitmap().Width();
}

int32_t TBitmap::GetHeight() const
{
    return FMXBitmap().Height();
}

void TBitmap::SetWidth(int32_t value)
{
    SetSize(value, Height());
}

void TBitmap::SetHeight(int32_t value)
{
    SetSize(Width(), value);
}

void TBitmap::SetSize(int32_t width, int32_t height)
{
    ScanLineDone();
    // FSizeIsZero remembers a zero or negative request. Example: SetSize(0, 10) gives a 1 × 10
    // bitmap flagged as zero-sized.
    FSizeIsZero = width <= 0 || height <= 0;
    width = qMax(width, 1);
    height = qMax(height, 1);
    Ui::TPlatformBitmap& bitmap = FMXBitmap();
    // An unchanged size returns without clearing, but a zero-size request always resizes and
    // clears.
    if (width == bitmap.Width() && height == bitmap.Height() && !FSizeIsZero)
        return;
    // The canvas keeps its tools across the resize: its scenes are ended and begun again.
    Ui::TPlatformCanvas* canvas = bitmap.HasCanvas() ? bitmap.Canvas() : nullptr;
    // Scenes open on the canvas are ended before the resize and begun again the same number of
    // times after it.
    int scenes = canvas ? canvas->BeginSceneCount() : 0;
    for (int i = 0; i < scenes; ++i)
        canvas->EndScene();
    bitmap.SetSize(width, height);
    // A zero-size request is filled opaque black; a real size starts fully transparent.
    bitmap.Clear(FSizeIsZero ? 0xFF000000 : 0);
    for (int i = 0; i < scenes; ++i)
        canvas->BeginScene();
    FMaskValid = false;
}

TCanvasQuartzEx& TBitmap::Canvas()
{
    auto* canvas = dynamic_cast<TCanvasQuartzEx*>(FMXBitmap().Canvas());
    RtlAssert(canvas != nullptr, QStringLiteral("The bitmap's canvas is not the drawing layer's canvas"));
    // The canvas is told the bitmap's monochrome state on each access, so a change between calls
    // is picked up.
    canvas->SetMonochrome(Monochrome());
    return *canvas;
}

uint8_t* TBitmap::ScanLine(int32_t row)
{
    // Rows are checked here; Pixel and SetPixel check columns themselves.
    if (row < 0 || row >= Height())
        throw ERangeError(QStringLiteral("Scan line %1 is outside the bitmap's %2 rows").arg(row).arg(Height()));
    // The first call maps read-write, and later rows reuse that mapping. The returned pointer
    // stays valid only until ScanLineDone.
    if (!FMapping.Data && !FMXBitmap().Map(Ui::TMapAccess::ReadWrite, FMapping))
        throw EInvalidGraphicOperation(QStringLiteral("The bitmap's pixels cannot be mapped"));
    return FMapping.ScanLine(row);
}

void TBitmap::ScanLineDone()
{
    // Closing the mapping invalidates the mask, because writes through ScanLine may have changed
    // pixels.
    if (FMapping.Data) {
        FMXBitmap().Unmap(FMapping);
        FMaskValid = false;
    }
}

TColor TBitmap::Pixel(int32_t x, int32_t y)
{
    if (x < 0 || x >= Width())
        throw ERangeError(QStringLiteral("Pixel column %1 is outside the bitmap's %2 columns").arg(x).arg(Width()));
    const uint8_t* p = ScanLine(y) + int64_t(x) * BytesPerPixel();
    // The TColor is built with red in the low byte. Example: BGRA bytes 10 20 30 give 0x102030,
    // which is red 0x30 and blue 0x10.
    if (FMXPixelFormat() == Ui::TPixelFormat::BGRA)
        return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
    // An alpha-only pixel reads as grey: 0x80 gives 0x808080.
    if (FMXPixelFormat() == Ui::TPixelFormat::A)
        return TColor(p[0] * 0x010101);
    return TColor(p[0] | (p[1] << 8) | (p[2] << 16));
}

void TBitmap::SetPixel(int32_t x, int32_t y, TColor value)
{
    if (x < 0 || x >= Width())
        throw ERangeError(QStringLiteral("Pixel column %1 is outside the bitmap's %2 columns").arg(x).arg(Width()));
    uint8_t* p = ScanLine(y) + int64_t(x) * BytesPerPixel();
    // The colour is resolved to its red, green and blue bytes, and each pixel is written fully
    // opaque.
    TAlphaColor c = ToAlphaColor(value);
    uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
    switch (FMXPixelFormat()) {
    case Ui::TPixelFormat::BGRA: p[0] = b; p[1] = g; p[2] = r; p[3] = 255; break;
    case Ui::TPixelFormat::A: p[0] = 255; break;
    default: p[0] = r; p[1] = g; p[2] = b; p[3] = 255; break;
    }
}

TPixelFormat TBitmap::PixelFormat() const
{
    switch (FMXPixelFormat()) {
    case Ui::TPixelFormat::RGBA: return pf24bit;
    case Ui::TPixelFormat::A: return pf8bit;
    default: return pfCustom;
    }
}

HBITMAP TBitmap::Handle()
{
    // The handle is created on first request and kept in the shared image until FreeImageHandles.
    if (!FImage->FHandle) {
        FImage->FHandle = GdiTable().CreateHandle(GDI_TYPE_BITMAP, this);
        if (!FImage->FHandle)
            throw EOutOfResources(QStringLiteral("Out of system resources"));
    }
    return FImage->FHandle;
}

QImage TBitmap::MaskImage(TColor color) const
{
    RtlAssert(HasOSXStdPixelFormat());
    const Ui::TPlatformBitmap& src = FMXBitmap();
    // The key in the bitmap's own byte order: the TColor bytes red, green, blue, then alpha 255.
    uint32_t key = uint32_t(color == clDefault ? 0 : ColorToRGB(color) & 0xFFFFFF) | 0xFF000000u;
    QImage mask(src.Width(), src.Height(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < src.Height(); ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src.Image().constScanLine(y));
        uint32_t* d = reinterpret_cast<uint32_t*>(mask.scanLine(y));
        for (int x = 0; x < src.Width(); ++x) {
            // A pixel matches only when it is opaque and its RGB equals the key exactly. Matching
            // pixels get one value and all others another.
            uint32_t v = qFromLittleEndian(s[x]);
            d[x] = qToLittleEndian(v == key ? 0xFF0000FFu : 0xFF000000u);
        }
    }
    return mask;
}

TBitmap* TBitmap::MakeMaskBitmap(TColor color) const
{
    auto mask = std::make_unique<TBitmap>();
    mask->FMXBitmap().Assign(MaskImage(color));
    return mask.release();
}

HBITMAP TBitmap::GetMaskHandle()
{
    // The mask is rebuilt when either flag is cleared, and the old mask handle is deleted first.
    if (!(FMaskValid && FMaskBitsValid)) {
        if (FImage->FMaskHandle)
            GdiTable().DeleteHandle(FImage->FMaskHandle);
        FImage->FMaskHandle = 0;
        // Handle() makes sure the bitmap's own handle exists before its mask does.
        Handle();
        std::unique_ptr<TBitmap> mask(MakeMaskBitmap(TransparentColor()));
        FImage->FMaskHandle = GdiTable().CreateHandle(GDI_TYPE_BITMAP, mask.get());
        // The table owns the mask only once a handle exists. If creation failed, the unique_ptr
        // frees the mask bitmap.
        if (FImage->FMaskHandle)
            mask.release();
        FMaskValid = FMaskBitsValid = true;
    }
    return FImage->FMaskHandle;
}

TColor TBitmap::TransparentColor()
{
    // The 0x02000000 flag marks the value as a colour of this bitmap, system colours resolved.
    if (FTransparentColor != clDefault)
        return ColorToRGB(FTransparentColor) | 0x02000000;
    // A monochrome bitmap without a fixed colour keys on white.
    if (Monochrome())
        return 0x02FFFFFF;
    ScanLineDone();
    // Otherwise the bottom-left pixel is the key. Example: a 16 × 16 bitmap reads Pixel(0, 15).
    return Pixel(0, Height() - 1) | 0x02000000;
}

void TBitmap::SetTransparentColor(TColor value)
{
    if (value != FTransparentColor) {
        // Any colour other than clDefault switches to fixed mode, and clDefault switches back to
        // automatic.
        FTransparentMode = value == clDefault ? tmAuto : tmFixed;
        FTransparentColor = value;
        FMaskValid = false;
        Changed(this);
    }
}

void TBitmap::SetTransparentMode(TTransparentMode value)
{
    if (value != FTransparentMode) {
        // Switching to fixed freezes the colour the automatic rule currently picks.
        if (value == tmFixed)
            SetTransparentColor(TransparentColor());
        else
            SetTransparentColor(clDefault);
    }
}

void TBitmap::Mask(TColor transparentColor)
{
    ScanLineDone();
    // The bitmap is replaced by its own mask for the given colour.
    std::unique_ptr<TBitmap> mask(MakeMaskBitmap(transparentColor));
    Assign(mask.get());
    Changed(this);
}

void TBitmap::Clear(TColor color)
{
    ScanLineDone();
    FMXBitmap().Clear(ToAlphaColor(color));
    FMaskValid = false;
}

void TBitmap::Clear()
{
    ScanLineDone();
    // Plain Clear fills opaque black; ClearMakeTransparent below fills fully transparent.
    FMXBitmap().Clear(0xFF000000);
    FMaskValid = false;
}

void TBitmap::ClearMakeTransparent()
{
    ScanLineDone();
    FMXBitmap().Clear(0);
    FMaskValid = false;
}

void TBitmap::DrawBitmap(int32_t x, int32_t y, TBitmap& bitmap)
{
    // Both mappings are closed first, because the helper maps both bitmaps itself.
    ScanLineDone();
    bitmap.ScanLineDone();
    TBitmapHelper::DrawBitmap(FMXBitmap(), x, y, bitmap.FMXBitmap());
}

void TBitmap::DrawBlock(int32_t x, int32_t y, int32_t right, int32_t bottom, TBitmap& source, int32_t srcX,
                        int32_t srcY)
{
    ScanLineDone();
    source.ScanLineDone();
    TBitmapHelper::DrawBlock(FMXBitmap(), x, y, right, bottom, source.FMXBitmap(), srcX, srcY);
}

void TBitmap::CopyFromBitmap(TBitmap& source, const TRect& srcRect, int32_t x, int32_t y)
{
    ScanLineDone();
    source.ScanLineDone();
    TBitmapHelper::CopyFromBitmap(FMXBitmap(), source.FMXBitmap(), srcRect, x, y);
}

void TBitmap::Draw(Ui::TPlatformCanvas& canvas, const TRect& rect)
{
    ScanLineDone();
    QRectF dst(rect.Left, rect.Top, rect.Width(), rect.Height());
    QRectF src(0, 0, Width(), Height());
    // Transparent drawing works on a copy in which pixels matching the key are zeroed, so the
    // bitmap itself keeps its pixels.
    if (Transparent()) {
        Ui::TPlatformBitmap copy;
        copy.Assign(FMXBitmap());
        Ui::TBitmapData data;
        if (copy.Map(Ui::TMapAccess::ReadWrite, data)) {
            if (copy.BytesPerPixel() == 4) {
                TColor tc = TransparentColor() & 0xFFFFFF;
                // For BGRA the key's red and blue bytes swap. Example: TColor 0x0000FF (red)
                // becomes 0xFFFF0000, stored as bytes 00 00 FF FF.
                uint32_t key = copy.PixelFormat() == Ui::TPixelFormat::BGRA
                                   ? (0xFF000000u | ((tc & 0xFF) << 16) | (tc & 0xFF00) | ((tc >> 16) & 0xFF))
                                   : (0xFF000000u | uint32_t(tc));
                for (int y = 0; y < data.Height; ++y) {
                    auto* row = reinterpret_cast<uint32_t*>(data.ScanLine(y));
                    for (int x = 0; x < data.Width; ++x)
                        if (qFromLittleEndian(row[x]) == key)
                            row[x] = 0;
                }
            }
            copy.Unmap(data);
        }
        // A copy that fails to map, or is not 4 bytes per pixel, is drawn without keying.
        canvas.DrawBitmap(copy, src, dst, 1, false);
    } else {
        canvas.DrawBitmap(FMXBitmap(), src, dst, 1, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Streams

void TBitmap::ReadStream(TStream& stream, int64_t size)
{
    ScanLineDone();
    // A size of 0 or less loads nothing and leaves a 1 × 1 bitmap.
    if (size <= 0) {
        SetSize(1, 1);
        return;
    }
    int64_t left = stream.Remaining();
    // An announced size beyond the rest of the stream throws before any byte is read.
    if (size > left)
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid: %1 bytes announced, %2 bytes left in the stream")
                                  .arg(size)
                                  .arg(left));
    QByteArray bytes = stream.ReadBytes(size);
    QImage surface;
    TBytesStream palette(bytes);
    // The paletted-BMP loader is tried first; only when it declines do the platform decoders get
    // the same bytes.
    if (!LoadPalettedBMP(palette, surface)) {
        QString error;
        if (!Ui::DecodeImage(bytes, surface, error))
            throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid: %1").arg(error));
    }
    FMXBitmap().Assign(surface);
    // A decoded picture is a real size, so the zero-size flag is cleared.
    FSizeIsZero = false;
    FMaskValid = false;
    Changed(this);
}

void TBitmap::LoadFromStream(TStream& stream)
{
    // Loading consumes everything left in the stream.
    ReadStream(stream, stream.Remaining());
}

void TBitmap::ReadData(TStream& stream)
{
    int32_t size = 0;
    // A 4-byte length is read raw, as WriteData writes it, and then that many image bytes.
    stream.ReadBuffer(&size, 4);
    if (size < 0)
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid: negative data length %1").arg(size));
    ReadStream(stream, size);
}

void TBitmap::WriteData(TStream& stream)
{
    // The length first, as ReadData reads it.
    TMemoryStream data;
    // The data is written in BMP form through SaveToStream.
    SaveToStream(data);
    // The length prefix is a signed 32-bit value, so larger encodings cannot be described.
    RtlAssert(data.Size() <= INT32_MAX, QStringLiteral("A bitmap of more than 2 GiB cannot be streamed"));
    int32_t size = int32_t(data.Size());
    stream.WriteBuffer(&size, 4);
    stream.WriteBytes(data.Bytes());
}

QImage TBitmap::ToImage() const
{
    // Converting to ARGB32 returns an image separate from the platform bitmap.
    return FMXBitmap().Image().convertToFormat(QImage::Format_ARGB32);
}

void TBitmap::SaveAs(TStream& stream, const char* extension)
{
    ScanLineDone();
    QByteArray bytes;
    QString error;
    // The extension picks the encoder: "png", "jpg", "gif" or "bmp" from the wrappers here, or the
    // file suffix from SaveToFile.
    if (!Ui::EncodeImage(FMXBitmap().Image(), QString::fromLatin1(extension), bytes, error))
        throw EInvalidGraphic(error);
    stream.WriteBytes(bytes);
}

void TBitmap::SaveToStreamPng(TStream& stream)
{
    SaveAs(stream, "png");
}

void TBitmap::SaveToStreamJPG(TStream& stream)
{
    SaveAs(stream, "jpg");
}

void TBitmap::SaveToStreamGIF(TStream& stream)
{
    SaveAs(stream, "gif");
}

void TBitmap::SaveToStreamBMP(TStream& stream)
{
    SaveAs(stream, "bmp");
}

void TBitmap::SaveToStream(TStream& stream)
{
    SaveToStreamBMP(stream);
}

void TBitmap::SaveToFile(const QString& fileName)
{
    // A file name without a suffix is saved as PNG.
    QString ext = QFileInfo(fileName).suffix();
    TMemoryStream data;
    SaveAs(data, ext.isEmpty() ? "png" : ext.toLatin1().constData());
    // The file is created only after encoding succeeded, so an encoding error leaves no file
    // behind.
    TFileStream file(fileName, fmCreate);
    file.WriteBytes(data.Bytes());
}

void TBitmap::LoadFromClipboardFormat(uint16_t format, void* data, HANDLE)
{
    // Only CF_BITMAP with data is accepted. Its memory holds encoded image bytes, as
    // SaveToClipboardFormat writes them.
    if (format != CF_BITMAP || !data)
        throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
    auto mem = static_cast<HGLOBAL>(data);
    size_t size = GlobalSize(mem);
    const void* p = GlobalLock(mem);
    // The bytes are copied out so the global memory can be unlocked before decoding.
    TBytesStream stream(QByteArray(static_cast<const char*>(p), qsizetype(size)));
    GlobalUnlock(mem);
    LoadFromStream(stream);
}

void TBitmap::SaveToClipboardFormat(uint16_t& format, void*& data, HANDLE&)
{
    format = CF_BITMAP;
    TMemoryStream png;
    SaveToStreamPng(png);
    // The PNG bytes are stored in newly allocated global memory, and the caller receives that
    // handle in data.
    HGLOBAL mem = GlobalAlloc(0x2002, size_t(png.Size()));
    if (!mem)
        throw EOutOfResources(QStringLiteral("Out of system resources"));
    std::memcpy(GlobalLock(mem), png.Memory(), size_t(png.Size()));
    GlobalUnlock(mem);
    data = mem;
}

void TBitmap::LoadThumbnailFromFile(const QString& fileName, float fitWidth, float fitHeight, bool)
{
    // An embedded thumbnail is not read: the picture itself is decoded at the fitted size.
    ScanLineDone();
    QImage surface;
    QFile file(fileName);
    // Unreadable files and files over 2 GiB are not decoded.
    if (file.open(QIODevice::ReadOnly) && file.size() <= (int64_t(1) << 31)) {
        QString error;
        // The fit size is at least 1 × 1. A failed decode leaves the image null.
        if (!Ui::DecodeImageFitted(file.readAll(), QSizeF(qMax(fitWidth, 1.0f), qMax(fitHeight, 1.0f)), surface, error))
            surface = QImage();
    }
    FMXBitmap().Assign(surface); // a file that cannot be read leaves an empty 1 × 1 bitmap
    Changed(this);
}

namespace {
// These helpers check no bounds; callers test the length before each read.
uint16_t Le16At(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<uint16_t>(b.constData() + at);
}
uint32_t Le32At(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}
void AppendLe16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}
void AppendLe32(QByteArray& out, uint32_t v)
{
    AppendLe16(out, uint16_t(v & 0xFFFF));
    AppendLe16(out, uint16_t(v >> 16));
}
} // namespace

// A file that already starts with "BM" is returned unchanged. Otherwise a 14-byte file header is
// prepended; a 12-byte core header is first rebuilt as a 40-byte header, with its palette triples
// widened to four bytes.
QByteArray DIBResourceToBMPFile(const QByteArray& dib)
{
    auto invalid = [&](const QString& what) {
        return EInvalidGraphic(QStringLiteral("Bitmap image is not valid: %1").arg(what));
    };
    if (dib.startsWith("BM"))
        return dib;
    if (dib.size() < 4)
        throw invalid(QStringLiteral("a bitmap resource of %1 bytes has no header").arg(dib.size()));
    const uint32_t headerSize = Le32At(dib, 0);
    QByteArray body;     // what follows the file header
    int64_t pixelsAt;    // where the pixels begin in body
    qsizetype rest;      // where the part copied unchanged begins in the resource
    if (headerSize == 12) {
        // An OS/2 core header: 16-bit sizes, a palette of blue-green-red triples.
        if (dib.size() < 12)
            throw invalid(QStringLiteral("the 12-byte header is cut off at %1 bytes").arg(dib.size()));
        const uint16_t bitCount = Le16At(dib, 10);
        // Only up to 8 bits per pixel is there a palette, with 2^bitCount entries. Example: 4 bpp
        // has 16 entries and 48 palette bytes.
        const int64_t colours = bitCount <= 8 ? int64_t(1) << bitCount : 0;
        if (12 + colours * 3 > dib.size())
            throw invalid(QStringLiteral("%1 palette entries do not fit into %2 bytes").arg(colours).arg(dib.size()));
        AppendLe32(body, 40);
        AppendLe32(body, Le16At(dib, 4));   // width
        AppendLe32(body, Le16At(dib, 6));   // height
        AppendLe16(body, Le16At(dib, 8));   // planes
        AppendLe16(body, bitCount);
        for (int i = 0; i < 4; ++i)         // BI_RGB, no image size, no resolution
            AppendLe32(body, 0);
        AppendLe32(body, uint32_t(colours)); // colours used
        AppendLe32(body, 0);
        // Each three-byte entry gets a zero fourth byte. Example for 4 bpp: the 40-byte header
        // plus 64 palette bytes puts the pixels at 104 in body.
        for (int64_t i = 0; i < colours; ++i)
            body.append(dib.constData() + 12 + i * 3, 3).append('\0');
        pixelsAt = body.size();
        // The unchanged copy starts after the core header and its palette: 12 + 48 = 60 for 4 bpp.
        rest = qsizetype(12 + colours * 3);
    } else {
        if (headerSize < 40 || headerSize > uint32_t(dib.size()))
            throw invalid(QStringLiteral("header size %1 in a resource of %2 bytes").arg(headerSize).arg(dib.size()));
        const uint16_t bitCount = Le16At(dib, 14);
        const uint32_t compression = Le32At(dib, 16), clrUsed = Le32At(dib, 32);
        // Colour masks follow a 40-byte header (larger headers hold them inside).
        const int64_t masks = headerSize == 40 ? (compression == 3 ? 12 : compression == 6 ? 16 : 0) : 0;
        // A non-zero colours-used count wins. Otherwise the palette size follows the bit count up
        // to 8 bpp, and 24 or 32 bpp have none.
        const int64_t colours = clrUsed != 0 ? int64_t(clrUsed) : bitCount <= 8 ? int64_t(1) << bitCount : 0;
        // Example: a 40-byte header, 8 bpp, no masks and no colours-used count gives 40 + 256 × 4
        // = 1064; the offset written below is then 1078.
        pixelsAt = int64_t(headerSize) + masks + colours * 4;
        if (pixelsAt > dib.size())
            throw invalid(QStringLiteral("header, masks and %1 palette entries need %2 bytes, the resource has %3")
                              .arg(colours)
                              .arg(pixelsAt)
                              .arg(dib.size()));
        rest = 0;
    }
    body.append(dib.constData() + rest, dib.size() - rest);
    const int64_t fileSize = 14 + int64_t(body.size());
    // The file's size field is 32 bits and must stay within the signed range.
    if (fileSize > INT32_MAX)
        throw invalid(QStringLiteral("a bitmap resource of %1 bytes").arg(dib.size()));
    QByteArray file;
    file.reserve(qsizetype(fileSize));
    file.append("BM");
    AppendLe32(file, uint32_t(fileSize));
    AppendLe32(file, 0);
    AppendLe32(file, uint32_t(14 + pixelsAt));
    file.append(body);
    return file;
}

void TBitmap::LoadFromResourceName(HMODULE, const QString& resName)
{
    QByteArray bytes;
    // Bitmap resources are converted to a BMP file first. Other names are loaded from raw data and
    // decoded as they are.
    if (Ui::FindResource(Ui::RT_BITMAP, resName, bytes)) {
        TBytesStream stream(DIBResourceToBMPFile(bytes));
        LoadFromStream(stream);
        return;
    }
    TBytesStream stream(Ui::LoadResource(Ui::RT_RCDATA, resName));
    LoadFromStream(stream);
}

void TBitmap::LoadFromResourceID(HMODULE instance, uint32_t resID)
{
    // The numeric id is turned into a resource name and found by name.
    LoadFromResourceName(instance, Ui::ResourceIdName(resID));
}

QImage BitmapToNSImage(TBitmap& bitmap)
{
    bitmap.ScanLineDone();
    QImage image = bitmap.ToImage();
    if (bitmap.Transparent()) {
        const TColor tc = bitmap.TransparentColor() & 0xFFFFFF;
        // A TColor keeps red in its low byte, so the bytes are reordered for QRgb. Example:
        // 0x0000FF becomes qRgb(255, 0, 0).
        const QRgb rgb = qRgb(tc & 0xFF, (tc >> 8) & 0xFF, (tc >> 16) & 0xFF) & 0xFFFFFF;
        // Pixels are matched on RGB alone, ignoring alpha, and matching pixels become fully
        // transparent.
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((row[x] & 0xFFFFFF) == rgb)
                    row[x] = 0;
        }
    }
    return image;
}

QString TBitmap::DebugSave(const QString& tag)
{
#ifdef NDEBUG
    // Release builds save nothing and return an empty name.
    Q_UNUSED(tag);
    return QString();
#else
    QString folder = Xdg::DataHome() + QStringLiteral("/quenvaro/logs");
    if (!QDir().mkpath(folder))
        return QString();
    // The log folder is limited to its owner.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The name combines the time to the millisecond, 8 characters of a fresh UUID and the tag with
    // "/" replaced by "_", so each saved name is distinct.
    QString name = folder + QStringLiteral("/bitmap-%1-%2%3.png")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")),
                                     QUuid::createUuid().toString(QUuid::Id128).left(8),
                                     tag.isEmpty() ? QString() : QStringLiteral("-") + QString(tag).replace(u'/', u'_'));
    qCInfo(lcBitmap, "DebugSave %dx%d → %s", Width(), Height(), qUtf8Printable(name));
    // Failures are logged and answered with an empty name, so a debugging save never throws.
    try {
        SaveToFile(name);
    } catch (const Exception& e) {
        qCWarning(lcBitmap, "DebugSave failed: %s", e.what());
        return QString();
    }
    return name;
#endif
}

// ---------------------------------------------------------------------------------------------

void RegisterBitmapPatternOps()
{
    TPatternBitmapOps ops;
    // Copies go through Assign, so the copy gets its own pixels and mask state. Objects that are
    // not bitmaps give nullptr.
    ops.Copy = [](TObject* source) -> TObject* {
        auto* b = dynamic_cast<TBitmap*>(source);
        if (!b)
            return nullptr;
        auto* copy = new TBitmap;
        copy->Assign(b);
        return copy;
    };
    ops.MakeChecker = [](TColor background, TColor foreground) -> TObject* {
        // The checker puts the foreground where x + y is even and the background elsewhere: (0,0)
        // is foreground and (1,0) is background.
        auto* b = new TBitmap(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                b->SetPixel(x, y, (x + y) % 2 == 0 ? foreground : background); // both even or both odd
        // SetPixel leaves the mapping open, so it is closed before the bitmap is returned.
        b->ScanLineDone();
        return b;
    };
    // The platform image is returned directly, without conversion; a source that is not a bitmap
    // gives a null image.
    ops.ToImage = [](TObject* source) -> QImage {
        auto* b = dynamic_cast<TBitmap*>(source);
        return b ? b->FMXBitmap().Image() : QImage();
    };
    SetPatternBitmapOps(std::move(ops));
}
