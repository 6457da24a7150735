/*
 * Reads uncompressed paletted BMPs into RGBA surfaces and gives PNG pictures a signature check
 * before decoding. It also registers the PNG format and serves the printing code's printer
 * queries. The printer name list is cached in a lazily made unit object, which is refreshed after
 * five seconds and dropped by FreePrinters.
 */
#include "Compat/Graphics/PaletteBitmaps.h"

#include "Platform/Ui/Resources.h"

#include <QtEndian>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

// At most 268,435,456 pixels (16384 squared). This also keeps the image height within int.
constexpr int64_t MaxPaletteBitmapPixels = int64_t(16384) * 16384;

template <typename T>
T Get(const uint8_t* p)
{
    // Reads a field of type T stored little-endian at p, whatever the host byte order.
    return qFromLittleEndian<T>(p);
}

} // namespace

bool LoadPalettedBMP(TStream& stream, QImage& surface)
{
    const int64_t start = stream.Position();
    // Every refusal puts the stream back where it started, so another reader can try the same
    // bytes.
    auto refuse = [&] {
        stream.SetPosition(start);
        return false;
    };
    try {
        const int64_t total = stream.Remaining();
        // 14 bytes of file header plus 40 bytes of info header.
        if (total < 14 + 40)
            return refuse();
        uint8_t fileHeader[14];
        stream.ReadBuffer(fileHeader, 14);
        // 0x4D42 is the "BM" tag read as a little-endian word.
        if (Get<uint16_t>(fileHeader) != 0x4D42)
            return refuse();
        const uint32_t offBits = Get<uint32_t>(fileHeader + 10);
        uint8_t info[40];
        stream.ReadBuffer(info, 40);
        if (Get<uint32_t>(info) != 40)
            return refuse();
        const int32_t width = Get<int32_t>(info + 4);
        const int64_t rawHeight = Get<int32_t>(info + 8);
        const uint16_t bitCount = Get<uint16_t>(info + 14);
        const uint32_t compression = Get<uint32_t>(info + 16);
        uint32_t clrUsed = Get<uint32_t>(info + 32);
        // Only what this reader converts: 1, 4 and 8 bits, no run-length compression.
        if (bitCount != 1 && bitCount != 4 && bitCount != 8)
            return refuse();
        // Compression 3 is accepted only at 1 bit per pixel. Its 12 mask bytes are skipped after
        // the palette.
        if (compression != 0 && !(compression == 3 && bitCount == 1))
            return refuse();
        // A negative height marks rows stored top-down.
        const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
        if (width <= 0 || height <= 0 || int64_t(width) * height > MaxPaletteBitmapPixels)
            return refuse();
        const bool bottomUp = rawHeight > 0;
        // Rows are padded to 4 bytes. For width 10 at 4 bits: 40 bits + 31 = 71, masked to 64
        // bits, which is 8 bytes.
        const int64_t rowBytes = ((int64_t(width) * bitCount + 31) & ~int64_t(31)) / 8;
        if (clrUsed > 256)
            clrUsed = 0;
        // A clrUsed of 0, or one above 256, means the full palette. For 4 bits that is 16 entries,
        // or 64 bytes.
        const uint32_t paletteSize = clrUsed ? clrUsed : (1u << bitCount);
        if (int64_t(paletteSize) * 4 > stream.Remaining())
            return refuse();
        QByteArray paletteBytes = stream.ReadBytes(int64_t(paletteSize) * 4);
        uint32_t palette[256];
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u; // indexes beyond the palette read as opaque black
        for (uint32_t i = 0; i < paletteSize && i < 256; ++i) {
            auto* e = reinterpret_cast<const uint8_t*>(paletteBytes.constData()) + i * 4;
            // Little-endian RGBA word: red in the low byte.
            palette[i] = 0xFF000000u | e[2] | (uint32_t(e[1]) << 8) | (uint32_t(e[0]) << 16);
        }
        if (compression == 3) {
            if (stream.Remaining() < 12)
                return refuse();
            stream.Seek(12, TSeekOrigin::soCurrent);
        }
        // The pixels start where the file header says when that lies past the palette.
        const int64_t here = stream.Position() - start;
        // An offBits pointing back into the headers, or past the data, is ignored, and the pixels
        // are then read right after the palette or masks.
        if (offBits >= here && int64_t(offBits) < total)
            stream.SetPosition(start + offBits);
        const int64_t dataBytes = rowBytes * height;
        if (dataBytes > stream.Remaining())
            return refuse();
        QByteArray pixels = stream.ReadBytes(dataBytes);
        QImage image(width, int(height), QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull())
            return refuse();
        const auto* data = reinterpret_cast<const uint8_t*>(pixels.constData());
        for (int64_t i = 0; i < height; ++i) {
            const uint8_t* src = data + i * rowBytes;
            // In bottom-up files the first stored row becomes the last scan line.
            auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(int(bottomUp ? height - 1 - i : i)));
            for (int32_t x = 0; x < width; ++x) {
                uint8_t index;
                switch (bitCount) {
                // The most significant bit is the leftmost pixel. For x = 10 the bit is in byte 1,
                // at shift 7 - 2 = 5.
                case 1: index = (src[x >> 3] >> (7 - (x & 7))) & 1; break;
                // The high nibble holds the even (left) pixel.
                case 4: index = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4); break;
                default: index = src[x]; break;
                }
                // qToLittleEndian puts the bytes in R, G, B, A order in memory on any host, as
                // Format_RGBA8888 expects. An index at or beyond a short palette gives black.
                dst[x] = qToLittleEndian(index < paletteSize ? palette[index] : 0xFF000000u);
            }
        }
        surface = std::move(image);
        return true;
    } catch (const Exception&) {
        return refuse();
    }
}

// ---------------------------------------------------------------------------------------------


void TPngImage::LoadFromStream(TStream& stream)
{
    // Only the bytes from the current position onward count. This size is passed on to ReadStream.
    int64_t size = stream.Remaining();
    if (size <= 0) {
        SetSize(1, 1);
        return;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    int64_t start = stream.Position();
    uint8_t head[8] = {};
    int64_t got = stream.Read(head, 8);
    // The check reads the signature before any content is replaced, so a failure leaves the
    // picture unchanged.
    if (got < 8 || std::memcmp(head, signature, 8) != 0)
        throw EPNGInvalidFileHeader(
            QStringLiteral("The file being read is not a valid \"Portable Network Graphics\" image because it contains an "
                           "invalid header. This file may be corrupted, try obtaining it again"));
    // Rewinds so that ReadStream also sees the signature.
    stream.SetPosition(start);
    ReadStream(stream, size);
}

void TPngImage::LoadFromResourceName(HMODULE, const QString& name)
{
    // The resource bytes are wrapped in a memory stream and go through the same signature check.
    TBytesStream stream(Ui::LoadResource(Ui::RT_RCDATA, name));
    LoadFromStream(stream);
}

void RegisterPngImage()
{
    TPicture::RegisterFileFormat(QStringLiteral("PNG"), QStringLiteral("Portable Network Graphics"),
                                 ClassOf<TPngImage>());
}

void UnregisterPngImage()
{
    TPicture::UnregisterGraphicClass(ClassOf<TPngImage>());
}

// ---------------------------------------------------------------------------------------------

Ui::TPlatformPrinter& Printer()
{
    return Ui::Printer();
}

QString TPrinterHelper::GetFMXPrinter(int index)
{
    return Printer().DeviceName(index);
}

QString TPrinterHelper::ActivePrinter()
{
    return Printer().ActiveDeviceName();
}

int TPrinterHelper::PrinterIndex()
{
    return Printer().ActiveIndex();
}

void TPrinterHelper::SetPrinterIndex(int index)
{
    Printer().SetActiveIndex(index);
}

namespace {
struct TPrinterList {
    QStringList Names;
    std::chrono::steady_clock::time_point Refreshed;
    bool Filled = false;
};
// Created on the first Printers call and destroyed by FreePrinters; a later Printers call makes it
// again.
std::unique_ptr<TPrinterList> GPrinterList;
} // namespace

const QStringList& Printers()
{
    if (!GPrinterList)
        GPrinterList = std::make_unique<TPrinterList>();
    auto now = std::chrono::steady_clock::now();
    // The list is asked again when it was never filled or is more than 5 seconds old. The returned
    // reference points at this object's Names: its contents change at a refresh, and the reference
    // ends with FreePrinters.
    if (!GPrinterList->Filled || now - GPrinterList->Refreshed > std::chrono::seconds(5)) {
        GPrinterList->Names = Printer().DeviceNames();
        GPrinterList->Refreshed = now;
        GPrinterList->Filled = true;
    }
    return GPrinterList->Names;
}

void FreePrinters()
{
    GPrinterList.reset();
}
