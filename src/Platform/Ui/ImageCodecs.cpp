/*
 * Decodes picture bytes into premultiplied RGBA8888 images, checking the size the header declares
 * before decoding and the real size after it, and optionally fitting the result into a box. It can
 * probe a declared size without decoding. Encoding writes PNG, JPEG, BMP and TIFF through Qt's
 * writers, and GIF through a palette builder and a 12-bit LZW packer of its own. Failures leave
 * the output empty and put a message in error.
 */
#include "Platform/Ui/ImageCodecs.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>

#include <cstdlib>

#include <vector>

namespace Ui {

namespace {
// Example: " .JPG" becomes "jpeg" and "TIFF" becomes "tif", so each format has one spelling for
// the comparisons in EncodeImage.
QByteArray NormalisedExtension(const QString& extension)
{
    QString e = extension.trimmed().toLower();
    if (e.startsWith(u'.'))
        e.remove(0, 1);
    if (e == u"jpg")
        e = QStringLiteral("jpeg");
    if (e == u"tiff")
        e = QStringLiteral("tif");
    return e.toLatin1();
}
} // namespace

namespace {
// Decodes, at the fitted size when fit is valid (readers that can scale while decoding do so).
bool Decode(const QByteArray& data, const QSizeF& fit, QImage& surface, QString& error, const TImageLimits& limits)
{
    // The surface is reset first, so every failure path leaves it null.
    surface = QImage();
    if (data.isEmpty()) {
        error = QStringLiteral("The picture is empty");
        return false;
    }
    QByteArray copy = data; // the buffer device needs a non-const array; shares the bytes
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Orientation metadata is not applied: the pixels come out in stored order, and the size
    // checks match the header.
    reader.setAutoTransform(false);
    QByteArray format = reader.format();
    if (format.isEmpty()) {
        error = QStringLiteral("The picture is in no known format (%1 bytes)").arg(data.size());
        return false;
    }
    // The size from the header, checked before the decoder allocates anything. A top-down BMP
    // reports its rows as a negative height; (-1, -1) means the reader cannot tell.
    QSize size = reader.size();
    if (size != QSize(-1, -1))
        size = QSize(std::abs(size.width()), std::abs(size.height()));
    if (size != QSize(-1, -1)) {
        // The pixel product is taken in 64 bits. A 70000 × 70000 header would overflow an int,
        // though it needs no more than the side limit to be rejected.
        if (size.width() <= 0 || size.height() <= 0 || size.width() > limits.MaxSide || size.height() > limits.MaxSide ||
            int64_t(size.width()) * size.height() > limits.MaxPixels) {
            error = QStringLiteral("The %1 picture declares %2 × %3 pixels, beyond what is accepted")
                        .arg(QString::fromLatin1(format))
                        .arg(size.width())
                        .arg(size.height());
            return false;
        }
    }
    // Readers that scale while decoding (JPEG) do so; for the others QImageReader would scale the
    // decoded picture itself, which is done below instead, after the conversion.
    const bool readerScales = fit.isValid() && size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize);
    if (readerScales) {
        // Example: a 4000 × 3000 picture fitted into 800 × 800 is decoded at 800 × 600.
        QSizeF fitted = QSizeF(size).scaled(fit, Qt::KeepAspectRatio);
        // The floor of 1 keeps a thin picture from collapsing. A 10000 × 10 picture fitted into
        // 100 × 100 scales to 100 × 0.1 and becomes 100 × 1.
        reader.setScaledSize(QSize(qMax(1, int(fitted.width())), qMax(1, int(fitted.height()))));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        error = QStringLiteral("The %1 picture cannot be read: %2").arg(QString::fromLatin1(format), reader.errorString());
        return false;
    }
    // Checked again after decoding, as the header size may have been unknown or differ from the
    // decoded one.
    if (image.width() > limits.MaxSide || image.height() > limits.MaxSide ||
        int64_t(image.width()) * image.height() > limits.MaxPixels) {
        error = QStringLiteral("The %1 picture has %2 × %3 pixels, beyond what is accepted")
                    .arg(QString::fromLatin1(format))
                    .arg(image.width())
                    .arg(image.height());
        return false;
    }
    // Indexed pictures become 32-bit before any scaling: Qt's scaling looks pixel values up in
    // the colour table unchecked, and a damaged file has indexes beyond its table (or none).
    // The conversion reads those as opaque black.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Here the scaling runs on the decoded picture, with the same 1-pixel floor as above.
    if (fit.isValid() && !readerScales) {
        QSizeF fitted = QSizeF(image.size()).scaled(fit, Qt::KeepAspectRatio);
        image = image.scaled(qMax(1, int(fitted.width())), qMax(1, int(fitted.height())), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    surface = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return !surface.isNull();
}
} // namespace

bool DecodeImage(const QByteArray& data, QImage& surface, QString& error, const TImageLimits& limits)
{
    return Decode(data, QSizeF(), surface, error, limits);
}

bool DecodeImageFitted(const QByteArray& data, const QSizeF& fit, QImage& surface, QString& error,
                       const TImageLimits& limits)
{
    return Decode(data, fit, surface, error, limits);
}

// An unknown declared size, (-1, -1), answers true with size left invalid. Callers must treat an
// invalid size as "not known" rather than as an error.
bool ProbeImageSize(const QByteArray& data, QSize& size, QString& error, const TImageLimits& limits)
{
    size = QSize();
    if (data.isEmpty()) {
        error = QStringLiteral("The picture is empty");
        return false;
    }
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    if (format.isEmpty()) {
        error = QStringLiteral("The picture is in no known format (%1 bytes)").arg(data.size());
        return false;
    }
    QSize declared = reader.size();
    if (declared == QSize(-1, -1))
        return true;
    declared = QSize(std::abs(declared.width()), std::abs(declared.height())); // a top-down BMP
    if (declared.width() <= 0 || declared.height() <= 0 || declared.width() > limits.MaxSide ||
        declared.height() > limits.MaxSide || int64_t(declared.width()) * declared.height() > limits.MaxPixels) {
        error = QStringLiteral("The %1 picture declares %2 × %3 pixels, beyond what is accepted")
                    .arg(QString::fromLatin1(format))
                    .arg(declared.width())
                    .arg(declared.height());
        return false;
    }
    size = declared;
    return true;
}

bool EncodeImage(const QImage& surface, const QString& extension, QByteArray& data, QString& error)
{
    data.clear();
    if (surface.isNull()) {
        error = QStringLiteral("The picture is empty");
        return false;
    }
    QByteArray format = NormalisedExtension(extension);
    if (format == "gif") {
        // GIF always succeeds, since EncodeGif falls back to one transparent pixel when it has
        // nothing to read.
        data = EncodeGif(surface);
        return true;
    }
    if (format != "png" && format != "jpeg" && format != "bmp" && format != "tif") {
        error = QStringLiteral("No image writer for \"%1\"").arg(extension);
        return false;
    }
    QImage image = surface;
    if (format == "jpeg")
        image = surface.convertToFormat(QImage::Format_RGB888); // JPEG has no alpha
    else if (format == "bmp")
        image = surface.convertToFormat(surface.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    else
        image = surface.convertToFormat(QImage::Format_RGBA8888); // straight alpha in the file
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The normalised name "tif" is turned back into "tiff" for the writer.
    QImageWriter writer(&buffer, format == "tif" ? QByteArray("tiff") : format);
    if (!writer.write(image)) {
        error = QStringLiteral("The %1 writer failed: %2").arg(QString::fromLatin1(format), writer.errorString());
        // Partly written bytes are dropped, so a failure leaves data empty.
        data.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// GIF

namespace {

// Packs variable-width codes least significant bit first and groups the bytes into GIF data
// sub-blocks. Each sub-block has a length byte and holds at most 255 bytes. Example: Put(0x100, 9)
// on an empty accumulator emits byte 0x00 and keeps 1 bit pending.
class TGifBitWriter {
public:
    explicit TGifBitWriter(QByteArray& out) : FOut(out) {}
    void Put(uint32_t code, int bits)
    {
        FAcc |= uint64_t(code) << FCount;
        FCount += bits;
        while (FCount >= 8) {
            Byte(uint8_t(FAcc & 0xFF));
            FAcc >>= 8;
            FCount -= 8;
        }
    }
    // The pending bits are padded into one last byte, the open sub-block is written, and a
    // zero-length block ends the data.
    void Finish()
    {
        if (FCount > 0)
            Byte(uint8_t(FAcc & 0xFF));
        FAcc = 0;
        FCount = 0;
        FlushBlock();
        FOut.append(char(0)); // block terminator
    }

private:
    void Byte(uint8_t b)
    {
        FBlock.append(char(b));
        if (FBlock.size() == 255)
            FlushBlock();
    }
    void FlushBlock()
    {
        if (FBlock.isEmpty())
            return;
        FOut.append(char(FBlock.size()));
        FOut.append(FBlock);
        FBlock.clear();
    }
    QByteArray& FOut;
    QByteArray FBlock;
    uint64_t FAcc = 0;
    int FCount = 0;
};

// A 16-bit little-endian field of the GIF header.
void PutWord(QByteArray& out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// LZW of the index stream with codes of up to 12 bits; the table is reset when full.
void LzwEncode(QByteArray& out, const std::vector<uint8_t>& indexes, int minCodeSize)
{
    // The minimum code size leads the image data. Clear and end take the two codes just above the
    // index range.
    out.append(char(minCodeSize));
    TGifBitWriter writer(out);
    const uint32_t clear = 1u << minCodeSize, end = clear + 1;
    // Prefix codes stay below 4096 and indexes below 256, so the packed key is unique for each
    // pair.
    QHash<uint32_t, uint32_t> table; // (prefix code << 8 | next index) → code
    uint32_t next = end + 1;
    int width = minCodeSize + 1;
    writer.Put(clear, width);
    if (indexes.empty()) {
        writer.Put(end, width);
        writer.Finish();
        return;
    }
    // The current string starts as the first index. Each next index either extends it through the
    // table or emits it.
    uint32_t prefix = indexes[0];
    for (size_t i = 1; i < indexes.size(); ++i) {
        uint8_t k = indexes[i];
        uint32_t key = (prefix << 8) | k;
        auto it = table.constFind(key);
        if (it != table.constEnd()) {
            prefix = it.value();
            continue;
        }
        // The longest known string is emitted, and string plus index becomes a new code.
        writer.Put(prefix, width);
        if (next < 4096) {
            table.insert(key, next);
            // Example with minCodeSize 8: codes start at 258 with width 9, and assigning code 512
            // widens later codes to 10 bits.
            if (next == (1u << width) && width < 12)
                ++width;
            ++next;
        } else {
            writer.Put(clear, width);
            table.clear();
            next = end + 1;
            width = minCodeSize + 1;
        }
        prefix = k;
    }
    // The string still pending is flushed before the end code.
    writer.Put(prefix, width);
    writer.Put(end, width);
    writer.Finish();
}

} // namespace

QByteArray EncodeGif(const QImage& surface)
{
    QImage rgba = surface.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) { // no pixels to read: one transparent pixel
        rgba = QImage(1, 1, QImage::Format_RGBA8888);
        rgba.fill(Qt::transparent);
    }
    // The GIF header stores sides in 16 bits. Pixels beyond 65535 in either direction are left out
    // of the scans below.
    const int w = qBound(1, rgba.width(), 65535), h = qBound(1, rgba.height(), 65535);
    bool transparent = false;
    // Any pixel with alpha below 128 switches to transparent mode, which reserves index 255 and
    // leaves 255 colours.
    for (int y = 0; y < h && !transparent; ++y) {
        const uint8_t* row = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (row[x * 4 + 3] < 128) {
                transparent = true;
                break;
            }
    }
    // Exact colours when there are few enough, otherwise Qt's reduction to a palette.
    QList<QRgb> palette;
    std::vector<uint8_t> indexes(size_t(w) * h);
    const int maxColours = transparent ? 255 : 256;
    QHash<QRgb, int> lookup;
    bool exact = true;
    for (int y = 0; y < h && exact; ++y) {
        const uint8_t* row = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 4;
            if (transparent && p[3] < 128) {
                indexes[size_t(y) * w + x] = uint8_t(maxColours == 255 ? 255 : 0);
                continue;
            }
            // Alpha is dropped for colour matching: pixels differing only in opacity share an
            // entry.
            QRgb c = qRgb(p[0], p[1], p[2]);
            auto it = lookup.constFind(c);
            int idx;
            if (it != lookup.constEnd()) {
                idx = it.value();
            } else {
                // Once one colour too many appears, the exact palette is abandoned for Qt's
                // reduction below.
                if (palette.size() >= maxColours) {
                    exact = false;
                    break;
                }
                idx = int(palette.size());
                lookup.insert(c, idx);
                palette << c;
            }
            indexes[size_t(y) * w + x] = uint8_t(idx);
        }
    }
    if (!exact) {
        // Alpha is removed before reducing, so the reduction sees only colours.
        QImage opaque = rgba.convertToFormat(QImage::Format_RGB32);
        QImage indexed = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        palette = indexed.colorTable();
        if (palette.size() > maxColours)
            palette.resize(maxColours); // Qt's reduction makes at most 216 + a few; never more than 256
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = indexed.constScanLine(y);
            const uint8_t* row = rgba.constScanLine(y);
            for (int x = 0; x < w; ++x)
                indexes[size_t(y) * w + x] = (transparent && row[x * 4 + 3] < 128) ? 255 : qMin<uint8_t>(src[x], uint8_t(maxColours - 1));
        }
    }
    // The smallest table size that holds the colours, plus the transparent slot, and at least 2
    // entries. Example: 5 opaque colours give 3 bits and an 8-entry table.
    int bits = 1;
    while ((1 << bits) < qMax<int>(int(palette.size()) + (transparent ? 1 : 0), 2))
        ++bits;
    if (transparent)
        bits = 8; // the transparent index is 255
    const int tableSize = 1 << bits;

    QByteArray out("GIF89a");
    PutWord(out, w);
    PutWord(out, h);
    // Example: 3 bits give 0x80 | 0x20 | 0x02 = 0xA2.
    out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table, colour resolution, size
    out.append(char(0));                                    // background index
    out.append(char(0));                                    // aspect
    // Unused table entries are filled with black.
    for (int i = 0; i < tableSize; ++i) {
        QRgb c = i < palette.size() ? palette[i] : 0;
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    if (transparent) {
        out.append("\x21\xF9\x04\x01\x00\x00\xFF\x00", 8); // graphic control: transparent index 255
    }
    // An image descriptor at (0, 0) covering the whole picture; the flags byte 0 means no local
    // table and no interlacing.
    out.append(char(0x2C));
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, w);
    PutWord(out, h);
    out.append(char(0));
    // GIF requires a minimum code size of at least 2, so a 1-bit table is coded as 2.
    LzwEncode(out, indexes, qMax(bits, 2));
    // The GIF trailer ends the file.
    out.append(char(0x3B));
    return out;
}

} // namespace Ui
