/*
 * Holds the objects behind brush, pen and bitmap handles, and hands out the stock objects. Every
 * bitmap is kept as 32-bit pixels in its own zero-filled buffer, and each logical row and pixel is
 * Scale device rows and pixels. Bitmaps are built in a fixed order: construct (which clamps the
 * size), pick a pitch, Allocate, then copy the initial bits. The copy is a plain memcpy for
 * CreateBitmap and goes through SetDIBits for CreateDIBSection. Stock objects live in a static
 * array of handles that GetStockObject fills on first request and DeleteStockObjects empties.
 */
#include "Compat/Graphics/GdiObjects.h"

#include "Compat/WinApi/HandleTable.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <limits>

TBrushImpl::~TBrushImpl()
{
    // The pattern bitmap belongs to the brush.
    if (FStyle == BS_PATTERN && FHatch != 0)
        GdiTable().DeleteHandle(HANDLE(FHatch));
}

TBrushImplStock::TBrushImplStock(TColor color, intptr_t hatch, uint32_t style)
{
    FColor = color;
    FHatch = hatch;
    FStyle = style;
    FAlpha = 255;
    // The stock flag makes every setter a no-op from here on, so these values are final.
    FAttrs = GDI_ATTR_STOCK;
}

TPenImplStock::TPenImplStock(TColor color, uint32_t width, uint32_t style)
{
    FColor = color;
    FPenWidth = width;
    FStyle = style;
    // The one style is stored both as the object's style and as its pen style.
    FPenStyle = style;
    FAlpha = 255;
    FAttrs = GDI_ATTR_COSMETIC | GDI_ATTR_STOCK;
}

int32_t DIBRowBytes(int32_t pixels, int32_t bitCount, int32_t align)
{
    // Align is in bits. For example, 3 pixels at 24 bits give 96 bits, which is 12 bytes, and 5
    // pixels at 1 bit round up to 32 bits, which is 4 bytes.
    int64_t bits = int64_t(pixels) * (bitCount == 24 ? 32 : bitCount);
    return int32_t(((bits + align - 1) / align * align) / 8);
}

namespace {

// Row pitch in 64 bits: widths and scales from callers may overflow 32 bits.
int64_t RowBytes64(int64_t pixels, int32_t bitCount)
{
    int64_t bits = pixels * (bitCount == 24 ? 32 : bitCount);
    // Always pads to 32 bits, the DIB row rule.
    return (bits + 31) / 32 * 32 / 8;
}

// A pitch that the bitmap context can hold, or EOutOfMemory as when it cannot be created.
int32_t CheckedPitch(int64_t pitch)
{
    // A zero or negative pitch also lands here, so callers never Allocate with one.
    if (pitch <= 0 || pitch > INT32_MAX)
        throw EOutOfMemory(QStringLiteral("CGBitmapContextCreate failed"));
    return int32_t(pitch);
}

} // namespace

void TBitmapImpl2::Allocate(int32_t pitch)
{
    // Scale device rows are stored per logical row. For example, height 10, scale 2 and pitch 80
    // give 20 rows, or 1600 bytes. Anything past 2^31 bytes is refused.
    int64_t rows = int64_t(FHeight) * FScale;
    int64_t bytes = rows * pitch;
    if (FScale <= 0 || pitch <= 0 || bytes <= 0 || bytes > (int64_t(1) << 31))
        throw EOutOfMemory(QStringLiteral("CGBitmapContextCreate failed"));
    FPitch = pitch;
    FData.assign(size_t(bytes), 0);
}

TBitmapImpl2::TBitmapImpl2(const TBitmapImplInfo& info)
    : FWidth(info.Width), FHeight(info.Height), FPlanes(info.Planes), FBitsPerPixel(info.BitsPerPixel), FScale(info.Scale)
{
    // The product also catches a zero or negative height. Width 5 with height 0 becomes 1 × 1.
    if (int64_t(info.Width) * info.Height <= 0 || info.Width <= 0) {
        FWidth = 1;
        FHeight = 1;
    }
}

TBitmapImpl2* TBitmapImpl2::CreateBitmap(const TBitmapImplInfo& info)
{
    std::unique_ptr<TBitmapImpl2> b(new TBitmapImpl2(info));
    // This is one row of device pixels at 4 bytes each. A 32-bit bitmap takes the caller's pitch
    // if it is at least this, and a 1-bit bitmap gets exactly this because its pixels are widened
    // to 4 bytes.
    int64_t minimum = int64_t(b->FWidth) * b->FScale * 4;
    int32_t pitch;
    if (info.BitsPerPixel == 32) {
        RtlAssert(info.WidthBytes >= minimum);
        pitch = info.WidthBytes;
    } else if (info.BitsPerPixel == 1) {
        pitch = CheckedPitch(minimum);
    } else {
        throw ENotImplemented(QStringLiteral("TBitmapImpl2.CreateBitmap BitCount"));
    }
    b->Allocate(pitch);
    if (info.Bits) {
        RtlAssert(info.BitsPerPixel == 32);
        // The bits are copied as one block with no per-row pitch conversion. The count is the
        // packed pixel size, width·scale × height·scale × 4, capped at the buffer's size.
        std::memcpy(b->FData.data(), info.Bits, std::min(b->FData.size(), size_t(b->FWidth) * b->FScale * b->FScale * b->FHeight * 4));
    }
    return b.release();
}

TBitmapImpl2* TBitmapImpl2::CreateCompatibleBitmap(int32_t width, int32_t height)
{
    TBitmapImplInfo info;
    info.Width = width;
    info.Height = height;
    // The pitch is at least 4, so a width of 0 or less, which the constructor turns into 1, still
    // passes the minimum check at scale 1.
    info.WidthBytes = std::max(width, 1) * 4;
    return CreateBitmap(info);
}

TBitmapImpl2* TBitmapImpl2::CreateDIBSection(const TBitmapImplInfo& info, uint32_t usage, void** bits,
                                             HANDLE section, uint32_t offset)
{
    std::unique_ptr<TBitmapImpl2> b(new TBitmapImpl2(info));
    if (usage != DIB_RGB_COLORS)
        throw ENotImplemented(QStringLiteral("CreateDibSection: Palette images not supported"));
    if (section != 0 || offset != 0)
        throw ENotImplemented(QStringLiteral("CreateDIBSection: hSection, dwOffset not implemented (must be 0)"));
    int64_t minimum = int64_t(b->FWidth) * b->FScale * 4;
    int32_t pitch;
    if (info.BitsPerPixel == 32 || info.BitsPerPixel == 24) {
        // Here the pitch comes from the width, not from WidthBytes. For example, 3 pixels at 24
        // bits give 12 bytes.
        pitch = CheckedPitch(RowBytes64(int64_t(b->FWidth) * b->FScale, info.BitsPerPixel));
        RtlAssert(pitch >= minimum);
    } else if (info.BitsPerPixel == 1) {
        pitch = CheckedPitch(minimum);
    } else {
        throw ENotImplemented(QStringLiteral("TBitmapImpl2.CreateBitmap BitCount"));
    }
    b->Allocate(pitch);
    if (bits)
        *bits = b->FData.data();
    if (info.Bits) {
        // The header is built from the bitmap's own fields, so SetDIBits' bit-count assertion
        // holds and its source pitch matches the one computed above.
        BITMAPINFOHEADER header;
        header.biWidth = b->FWidth;
        header.biHeight = b->FHeight;
        header.biPlanes = uint16_t(b->FPlanes);
        header.biBitCount = uint16_t(b->FBitsPerPixel);
        b->SetDIBits(0, b->FHeight, info.Bits, header, 0);
    }
    return b.release();
}

int32_t TBitmapImpl2::SetDIBits(int32_t startScan, int32_t numScans, const void* bits, const BITMAPINFOHEADER& header,
                                uint32_t usage)
{
    RtlAssert(usage == DIB_RGB_COLORS);
    RtlAssert(header.biBitCount == FBitsPerPixel, QStringLiteral("not implemented"));
    if (!bits || startScan < 0 || startScan >= FHeight)
        return 0; // no rows copied
    // The count is cut to the rows left. For example, height 10, start 8 and 5 scans copy 2.
    numScans = std::clamp(numScans, 0, FHeight - startScan);
    const auto* src = static_cast<const uint8_t*>(bits);
    // Rows are counted in device rows. Bits is addressed from row 0 of the whole image, so each
    // row is read at the same row index it is written to.
    int64_t rows = int64_t(numScans) * FScale, firstRow = int64_t(startScan) * FScale;
    if (FBitsPerPixel == 1) {
        // One bit a pixel, rows padded to 4 bytes; a set bit is white.
        int64_t srcPitch = RowBytes64(int64_t(header.biWidth) * FScale, 1);
        int64_t w = std::min(int64_t(header.biWidth) * FScale, int64_t(FWidth) * FScale);
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t x = 0; x < w; ++x) {
                // Bits are read most significant first. For example, x = 10 reads byte 1 shifted
                // right by 5.
                bool set = (src[(firstRow + r) * srcPitch + x / 8] >> (7 - x % 8)) & 1;
                uint32_t value = set ? 0xFFFFFFu : 0u;
                std::memcpy(&FData[size_t((firstRow + r) * FPitch + x * 4)], &value, 4);
            }
        return numScans;
    }
    int64_t srcPitch = RowBytes64(int64_t(header.biWidth) * FScale, header.biBitCount);
    // With equal pitches one block copy does. Otherwise each row copies the shorter pitch and
    // leaves the rest of the destination row as it was.
    if (srcPitch == FPitch) {
        std::memcpy(&FData[size_t(firstRow * FPitch)], src + firstRow * srcPitch, size_t(rows * FPitch));
    } else if (srcPitch > 0) {
        size_t n = size_t(std::min<int64_t>(srcPitch, FPitch));
        for (int64_t r = 0; r < rows; ++r)
            std::memcpy(&FData[size_t((firstRow + r) * FPitch)], src + (firstRow + r) * srcPitch, n);
    }
    return numScans;
}

bool TBitmapImpl2::PixelOffset(int32_t x, int32_t y, size_t& offset) const
{
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        return false;
    // This is the offset of the top-left device pixel of the logical pixel's scale × scale block.
    // For example, scale 2 and pitch 80 put (3, 1) at 24 + 160 = 184.
    int64_t o = int64_t(4) * x * FScale + int64_t(y) * FPitch * FScale;
    if (o + 4 > int64_t(FData.size()))
        return false;
    offset = size_t(o);
    return true;
}

uint32_t TBitmapImpl2::GetPixel(int32_t x, int32_t y) const
{
    size_t offset;
    if (!PixelOffset(x, y, offset))
        return 0xFFFFFFFFu;
    uint32_t value;
    std::memcpy(&value, &FData[offset], 4);
    return value;
}

void TBitmapImpl2::SetPixel(int32_t x, int32_t y, uint32_t color)
{
    size_t offset;
    // Outside the bitmap nothing happens. Inside, only the block's top-left device pixel is
    // written.
    if (PixelOffset(x, y, offset))
        std::memcpy(&FData[offset], &color, 4);
}

namespace {

std::array<HGDIOBJ, STOCK_OBJECT_COUNT>& StockHandles()
{
    // Zero marks a slot not yet made.
    static std::array<HGDIOBJ, STOCK_OBJECT_COUNT> handles{};
    return handles;
}

} // namespace

HGDIOBJ GetStockObject(int index)
{
    // An index in range that has no case also throws below, and its slot stays 0.
    if (index < 0 || index >= STOCK_OBJECT_COUNT)
        throw EQVMacWinDCNotImplemented(QStringLiteral("GetStockObject: %1").arg(index));
    HGDIOBJ& slot = StockHandles()[size_t(index)];
    // Later requests return the same handle until DeleteStockObjects.
    if (slot != 0)
        return slot;
    TGdiTable& table = GdiTable();
    switch (index) {
    case WHITE_BRUSH:
        slot = table.CreateHandle(GDI_TYPE_BRUSH, new TBrushImplStock(0xFFFFFF, 0, BS_SOLID), nullptr, true);
        break;
    case BLACK_BRUSH:
        slot = table.CreateHandle(GDI_TYPE_BRUSH, new TBrushImplStock(0, 0, BS_SOLID), nullptr, true);
        break;
    case NULL_BRUSH:
        slot = table.CreateHandle(GDI_TYPE_BRUSH, new TBrushImplStock(0xFF00FF, 0, BS_NULL), nullptr, true);
        break;
    case BLACK_PEN:
        slot = table.CreateHandle(GDI_TYPE_PEN, new TPenImplStock(0, 1, 0), nullptr, true);
        break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        // Each of the two indexes gets its own default font object, Helvetica at height 11, and so
        // its own handle.
        slot = table.CreateHandle(GDI_TYPE_FONT, new TFontImpl, nullptr, true);
        break;
    case DEFAULT_BITMAP: {
        TBitmapImplInfo info;
        info.Width = 1;
        info.Height = 1;
        // The 1-bit path ignores WidthBytes, and the pitch becomes 4 × scale.
        info.WidthBytes = 1;
        info.BitsPerPixel = 1;
        slot = table.CreateHandle(GDI_TYPE_BITMAP_IMPL, TBitmapImpl2::CreateBitmap(info), nullptr, true);
        break;
    }
    default:
        throw EQVMacWinDCNotImplemented(QStringLiteral("GetStockObject: %1").arg(index));
    }
    return slot;
}

void DeleteStockObjects()
{
    for (HGDIOBJ& h : StockHandles()) {
        // The deletion used here is the one that includes stock objects. Zeroing the slot lets the
        // next GetStockObject make the object again.
        if (h != 0)
            GdiTable().DeleteHandleIncludingStockObjects(h);
        h = 0;
    }
}
