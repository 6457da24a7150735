// Shared helpers of the image-processing tests: outside tools, pictures as byte planes, PSNR.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "ImageView/ImagingSupport.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>

namespace TestSupport {

inline QString ToolPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// Runs a program without a shell (a minute at most); false unless it exits normally with 0.
inline bool RunProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
                       const QByteArray& input = {})
{
    if (program.isEmpty())
        return false;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode() == 0;
}

// Debian's interpreter, which has Pillow (a user's own python3 may lack it).
inline QString SystemPython()
{
    static const QString python = [] {
        for (const QString& p : {QStringLiteral("/usr/bin/python3"), ToolPath(QStringLiteral("python3"))})
            if (!p.isEmpty() && QProcess::execute(p, {QStringLiteral("-c"), QStringLiteral("import PIL")}) == 0)
                return p;
        return QString();
    }();
    return python;
}

// Runs a Python script with arguments and standard input; its standard output.
inline bool RunPython(const QString& script, const QStringList& args, QByteArray* out, const QByteArray& input = {})
{
    return RunProgram(SystemPython(), QStringList{QStringLiteral("-c"), script} + args, out, input);
}

// A picture made by ImageMagick's convert (8 bits a sample), loaded opaque; false when the tool is
// missing or fails.
inline bool MakePicture(const QString& path, const QStringList& args)
{
    const QString convert = ToolPath(QStringLiteral("convert"));
    return !convert.isEmpty() && RunProgram(convert, args + QStringList{QStringLiteral("-depth"), QStringLiteral("8"), path});
}

// Sets pixel (x, y) of a four-byte bitmap by channel.
inline void PutRGBA(TBitmap& b, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t bl, uint8_t a = 255)
{
    uint8_t* p = b.ScanLine(y) + int64_t(x) * 4;
    p[kIERed] = r;
    p[kIEGreen] = g;
    p[kIEBlue] = bl;
    p[kIEAlpha] = a;
}

inline const uint8_t* PixelAt(TBitmap& b, int32_t x, int32_t y)
{
    return b.ScanLine(y) + int64_t(x) * 4;
}

// An opaque bitmap from a picture file (its straight colours).
inline bool LoadOpaque(TBitmap& b, const QString& path)
{
    QImage image(path);
    if (image.isNull())
        return false;
    image = image.convertToFormat(QImage::Format_RGBA8888);
    b.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* s = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            PutRGBA(b, x, y, s[4 * x], s[4 * x + 1], s[4 * x + 2], 255);
    }
    b.ScanLineDone();
    return true;
}

// Writes the colour bytes of an opaque bitmap as a PNG.
inline bool SaveOpaque(TBitmap& b, const QString& path)
{
    QImage image(b.Width(), b.Height(), QImage::Format_RGBA8888);
    for (int y = 0; y < b.Height(); ++y) {
        uchar* d = image.scanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const uint8_t* p = PixelAt(b, x, y);
            d[4 * x] = p[kIERed], d[4 * x + 1] = p[kIEGreen], d[4 * x + 2] = p[kIEBlue], d[4 * x + 3] = 255;
        }
    }
    b.ScanLineDone();
    return image.save(path);
}

// PSNR of the colour bytes of two bitmaps of one size, in dB (infinity when equal).
inline double Psnr(TBitmap& a, TBitmap& b)
{
    double se = 0;
    int64_t n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint8_t* p = PixelAt(a, x, y);
            const uint8_t* q = PixelAt(b, x, y);
            for (int c = 0; c < 3; ++c) {
                const double d = double(p[c]) - q[c];
                se += d * d;
                ++n;
            }
        }
    a.ScanLineDone();
    b.ScanLineDone();
    if (se == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

} // namespace TestSupport
