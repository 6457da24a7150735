#include "Compat/WinApi/ImageListStreams.h"

#include "Compat/Graphics/Bitmap.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/ImageCodecs.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kHeaderSize = 28;
constexpr uint16_t kMagic = 0x4C49; // "IL"
constexpr uint16_t kVersion = 0x0101;

template <class T> T Get(const QByteArray& data, int64_t offset)
{
    T value;
    std::memcpy(&value, data.constData() + offset, sizeof(T));
    return value;
}

[[noreturn]] void ReadFailed() { throw EReadError(QStringLiteral("Failed to read ImageList data from stream")); }

// Decodes the bitmap at pos with the length its headers give; nil when that fails.
std::unique_ptr<TBitmap> DecodeEmbedded(const QByteArray& data, int64_t& pos)
{
    const int64_t length = EmbeddedBitmapLength(data, pos);
    if (length <= 0)
        return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    try {
        TBytesStream window(data.mid(qsizetype(pos), qsizetype(length)));
        bitmap->ReadStream(window, length);
    } catch (const Exception&) {
        return nullptr;
    }
    pos += length;
    return bitmap;
}

// How many cells of cx × cy a bitmap holds: a one-cell-wide strip, or a grid of whole cells.
int64_t CellsIn(const TBitmap& bitmap, int32_t cx, int32_t cy)
{
    const int64_t columns = bitmap.GetWidth() / cx, rows = bitmap.GetHeight() / cy;
    return columns * rows;
}

// Whether count cells of cx × cy (with the room a handle adds for growing) stay inside the image
// limits.
bool WithinLimits(int64_t count, int32_t cx, int32_t cy)
{
    const int64_t cells = count + 128;
    return cells * cy <= INT32_MAX && cells * cx * cy <= Ui::TImageLimits{}.MaxPixels;
}

// Cell k of the list from cell k of a grid read left to right, top to bottom.
void CopyGrid(TBitmap& strip, const TImageListImpl& list, TBitmap& grid, int32_t count)
{
    const int32_t columns = grid.GetWidth() / list.Width;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t x = (k % columns) * list.Width, y = (k / columns) * list.Height;
        strip.CopyFromBitmap(grid, TRect{x, y, x + list.Width, y + list.Height}, 0, k * list.Height);
    }
}

// The "IL" stream in data; nil when it is not one or is damaged. consumed gets its length.
HIMAGELIST ReadILBytes(const QByteArray& data, int64_t& consumed)
{
    if (data.size() < kHeaderSize || Get<uint16_t>(data, 0) != kMagic || Get<uint16_t>(data, 2) != kVersion)
        return nullptr;
    const int32_t count = Get<uint16_t>(data, 4);
    const int32_t grow = Get<uint16_t>(data, 8);
    const int32_t cx = Get<uint16_t>(data, 10), cy = Get<uint16_t>(data, 12);
    const uint32_t flags = Get<uint16_t>(data, 18);
    // The grids are divided by the cell size.
    if (cx == 0 || cy == 0 || !WithinLimits(count, cx, cy))
        return nullptr;
    int64_t pos = kHeaderSize;
    std::unique_ptr<TBitmap> image = DecodeEmbedded(data, pos);
    if (!image || CellsIn(*image, cx, cy) < count)
        return nullptr;
    std::unique_ptr<TBitmap> mask;
    if (flags & ILC_MASK) {
        mask = DecodeEmbedded(data, pos);
        if (!mask || CellsIn(*mask, cx, cy) < count)
            return nullptr;
    }
    HIMAGELIST handle = ImageList_Create(cx, cy, flags, count, grow);
    TImageListImpl* list = ImageListOf(handle);
    list->SetCount(count);
    CopyGrid(*list->Image, *list, *image, count);
    if (mask) {
        list->Mask = std::make_unique<TBitmap>(cx, list->Capacity * cy);
        list->Mask->Clear(clBlack);
        CopyGrid(*list->Mask, *list, *mask, count);
    }
    consumed = pos;
    return handle;
}

// The older stream: byte length and count, the image grid, the mask grid, cells of the list's
// size walked row by row.
HIMAGELIST ReadOlder(const QByteArray& data, int32_t cx, int32_t cy, uint32_t flags, int32_t grow)
{
    if (data.size() < 8 || cx <= 0 || cy <= 0)
        ReadFailed();
    const int32_t length = Get<int32_t>(data, 0), count = Get<int32_t>(data, 4);
    if (length < 0 || count < 0 || length > data.size() - 8 || !WithinLimits(count, cx, cy))
        ReadFailed();
    TBitmap image, mask;
    try {
        TBytesStream imageBytes(data.mid(8, length));
        image.ReadStream(imageBytes, length);
        TBytesStream maskBytes(data.mid(8 + length));
        mask.ReadStream(maskBytes, maskBytes.Size());
    } catch (const Exception&) {
        ReadFailed();
    }
    if (CellsIn(image, cx, cy) < count || CellsIn(mask, cx, cy) < count)
        ReadFailed();
    HIMAGELIST handle = ImageList_Create(cx, cy, flags, count, grow);
    TImageListImpl* list = ImageListOf(handle);
    const int32_t columns = image.GetWidth() / cx;
    const int32_t maskColumns = mask.GetWidth() / cx;
    TBitmap cell(cx, cy), cellMask(cx, cy);
    cellMask.SetMonochrome(true);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t x = (k % columns) * cx, y = (k / columns) * cy;
        const int32_t mx = (k % maskColumns) * cx, my = (k / maskColumns) * cy;
        cell.CopyFromBitmap(image, TRect{x, y, x + cx, y + cy}, 0, 0);
        cellMask.CopyFromBitmap(mask, TRect{mx, my, mx + cx, my + cy}, 0, 0);
        list->Add(&cell, &cellMask);
    }
    return handle;
}

} // namespace

int64_t EmbeddedBitmapLength(const QByteArray& data, int64_t start)
{
    constexpr int64_t kHeaders = 14 + 40;
    if (start < 0 || data.size() - start < kHeaders)
        return 0;
    if (data[qsizetype(start)] != 'B' || data[qsizetype(start + 1)] != 'M' || Get<uint32_t>(data, start + 14) != 40)
        return 0;
    const int64_t left = data.size() - start;
    const int64_t pixelOffset = Get<uint32_t>(data, start + 10);
    const int64_t width = Get<int32_t>(data, start + 18);
    const int64_t height = std::abs(int64_t(Get<int32_t>(data, start + 22)));
    const int bitCount = Get<uint16_t>(data, start + 28);
    const uint32_t compression = Get<uint32_t>(data, start + 30);
    if (pixelOffset < kHeaders || width <= 0 || height == 0 || width * height > Ui::TImageLimits{}.MaxPixels)
        return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 0;
    // Compressed rows have no length of their own to work out.
    if (compression != 0 && compression != 3)
        return 0;
    const int64_t rowBytes = (width * bitCount + 31) / 32 * 4;
    const int64_t length = pixelOffset + rowBytes * height;
    return length <= left ? length : 0;
}

HIMAGELIST ImageList_Read(TStream* stream)
{
    if (!stream)
        return nullptr;
    const int64_t start = stream->Position();
    const QByteArray data = stream->ReadBytes(std::max<int64_t>(stream->Remaining(), 0));
    int64_t consumed = 0;
    HIMAGELIST handle = ReadILBytes(data, consumed);
    stream->SetPosition(handle ? start + consumed : start);
    return handle;
}

HIMAGELIST ReadImageListData(TStream& stream, int32_t width, int32_t height, uint32_t flags, int32_t grow)
{
    const int64_t start = stream.Position();
    QByteArray data = stream.ReadBytes(std::max<int64_t>(stream.Remaining(), 0));
    if (data.size() < 8)
        ReadFailed();
    if (Get<int32_t>(data, 0) != Get<int32_t>(data, 4) && data[0] == 'I' && data[1] == 'L') {
        int64_t consumed = 0;
        HIMAGELIST handle = ReadILBytes(data, consumed);
        // Some writers set the mask flag alone; the colour bits are then those of the image.
        if (!handle && data.size() > 56 && uint8_t(data[18]) == ILC_MASK) {
            data[18] = char(uint8_t(data[18]) | uint8_t(data[56]));
            handle = ReadILBytes(data, consumed);
        }
        if (!handle)
            ReadFailed();
        stream.SetPosition(start + consumed);
        return handle;
    }
    HIMAGELIST handle = ReadOlder(data, width, height, flags, grow);
    stream.SetPosition(start + data.size());
    return handle;
}
