// Helpers of the picture metadata tests: directories laid out by hand in either byte order,
// Exif segments wrapped into JPEG files, and outside tools run without a shell.
#pragma once

#include "Backgrounds/TiffTagList.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace TiffTest {

inline void Put16(QByteArray& b, uint16_t v, TEndian e)
{
    if (e == TEndian::big)
        b.append(char(v >> 8)).append(char(v));
    else
        b.append(char(v)).append(char(v >> 8));
}

inline void Put32(QByteArray& b, uint32_t v, TEndian e)
{
    if (e == TEndian::big)
        b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    else
        b.append(char(v)).append(char(v >> 8)).append(char(v >> 16)).append(char(v >> 24));
}

// One directory laid out as a camera would: entries in the order added, values of more than
// four bytes after the directory (each at an even offset), offsets relative to the base.
class TIfdBuilder {
public:
    explicit TIfdBuilder(TEndian endian) : FEndian(endian) {}

    TIfdBuilder& Raw(uint16_t tag, uint16_t type, uint32_t count, const QByteArray& value, int64_t forcedOffset = -1)
    {
        FEntries.push_back({tag, type, count, value, forcedOffset});
        return *this;
    }
    TIfdBuilder& Shorts(uint16_t tag, const std::vector<uint16_t>& values)
    {
        QByteArray b;
        for (uint16_t v : values)
            Put16(b, v, FEndian);
        return Raw(tag, TiffType::Short, uint32_t(values.size()), b);
    }
    TIfdBuilder& Longs(uint16_t tag, const std::vector<uint32_t>& values)
    {
        QByteArray b;
        for (uint32_t v : values)
            Put32(b, v, FEndian);
        return Raw(tag, TiffType::Long, uint32_t(values.size()), b);
    }
    TIfdBuilder& Ascii(uint16_t tag, const QByteArray& textWithZero)
    {
        return Raw(tag, TiffType::Ascii, uint32_t(textWithZero.size()), textWithZero);
    }
    TIfdBuilder& Undefined(uint16_t tag, const QByteArray& bytes)
    {
        return Raw(tag, TiffType::Undefined, uint32_t(bytes.size()), bytes);
    }
    TIfdBuilder& Rational(uint16_t tag, uint32_t num, uint32_t den, uint16_t type = TiffType::Rational)
    {
        QByteArray b;
        Put32(b, num, FEndian);
        Put32(b, den, FEndian);
        return Raw(tag, type, 1, b);
    }
    TIfdBuilder& SRational(uint16_t tag, int32_t num, int32_t den)
    {
        return Rational(tag, uint32_t(num), uint32_t(den), TiffType::SRational);
    }

    // The directory placed at dirOffset (relative to the base), then its data.
    QByteArray Build(uint32_t dirOffset, uint32_t nextIfd = 0) const
    {
        QByteArray dir, data;
        uint32_t dataAt = dirOffset + 2 + 12 * uint32_t(FEntries.size()) + 4;
        Put16(dir, uint16_t(FEntries.size()), FEndian);
        for (const Entry& e : FEntries) {
            Put16(dir, e.Tag, FEndian);
            Put16(dir, e.Type, FEndian);
            Put32(dir, e.Count, FEndian);
            if (e.ForcedOffset >= 0) {
                Put32(dir, uint32_t(e.ForcedOffset), FEndian);
            } else if (e.Value.size() <= 4) {
                dir.append(e.Value.leftJustified(4, '\0'));
            } else {
                Put32(dir, dataAt + uint32_t(data.size()), FEndian);
                data.append(e.Value);
                if (data.size() & 1)
                    data.append('\0');
            }
        }
        Put32(dir, nextIfd, FEndian);
        return dir + data;
    }

private:
    struct Entry {
        uint16_t Tag, Type;
        uint32_t Count;
        QByteArray Value;
        int64_t ForcedOffset;
    };
    TEndian FEndian;
    std::vector<Entry> FEntries;
};

// The 8-byte TIFF header with IFD0 at offset 8.
inline QByteArray TiffHeader(TEndian e)
{
    QByteArray b = e == TEndian::big ? QByteArray("MM") : QByteArray("II");
    Put16(b, 42, e);
    Put32(b, 8, e);
    return b;
}

// A JPEG marker segment: FF, the marker, the big-endian length and the payload.
inline QByteArray Segment(uint8_t marker, const QByteArray& payload)
{
    QByteArray b;
    b.append(char(0xFF)).append(char(marker));
    Put16(b, uint16_t(payload.size() + 2), TEndian::big);
    return b + payload;
}

// A small JPEG body after its start-of-image marker: a quantisation table segment and a frame
// header, so that the scan meets a frame and stops; then the end-of-image marker.
inline QByteArray JpegBody()
{
    QByteArray b = Segment(0xDB, QByteArray(65, '\x01'));
    b += Segment(0xC0, QByteArray::fromHex("0800300040030111002111003111"));
    b += QByteArray::fromHex("FFDA000C03010002110311003F00") + QByteArray(32, '\x55') + QByteArray::fromHex("FFD9");
    return b;
}

// A JPEG whose Exif segment (byte order e) holds ifd0 (the Exif pointer is added), the Exif IFD
// and, when makerNote is given, a maker note placed after the Exif IFD: makerNote receives the
// note's offset from the TIFF header and answers its bytes. body follows the Exif segment.
inline QByteArray ExifJpeg(TEndian e, TIfdBuilder ifd0, TIfdBuilder exif,
                           const std::function<QByteArray(uint32_t)>& makerNote = {}, const QByteArray& body = JpegBody())
{
    const uint32_t exifAt = 8 + uint32_t(TIfdBuilder(ifd0).Longs(0x8769, {0}).Build(8).size());
    ifd0.Longs(0x8769, {exifAt});
    QByteArray note;
    if (makerNote) {
        const uint32_t noteAt = exifAt + uint32_t(TIfdBuilder(exif).Raw(0x927C, TiffType::Undefined, 1, {}, 0).Build(exifAt).size());
        note = makerNote(noteAt);
        exif.Raw(0x927C, TiffType::Undefined, uint32_t(note.size()), {}, noteAt);
    }
    const QByteArray tiff = TiffHeader(e) + ifd0.Build(8) + exif.Build(exifAt) + note;
    return QByteArray::fromHex("FFD8") + Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff) + body;
}

inline QString Tool(const QString& name) { return QStandardPaths::findExecutable(name); }

// Runs a program without a shell; false when it did not finish normally with exit code 0.
inline bool RunTool(const QString& name, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(Tool(name), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode() == 0;
}

} // namespace TiffTest
