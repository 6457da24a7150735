// Image files written by our writers and read by outside tools (ImageMagick, pngcheck, Pillow),
// files written by those tools read by us, and damaged or oversized headers refused.
#include "Platform/Ui/ImageCodecs.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Looks the program up on PATH; an empty result means it is missing, and every caller then skips
// the check that needs it.
QString Tool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// Debian's interpreter with Pillow (a user's own interpreter may lack it).
QString PillowPython()
{
    // The lambda runs once per process. It tries the system interpreter first, then whichever
    // python3 is on PATH, and keeps the first whose `import PIL` exits with 0; an empty string
    // means neither has Pillow.
    static QString python = [] {
        for (const QString& p : {QStringLiteral("/usr/bin/python3"), Tool(QStringLiteral("python3"))}) {
            if (p.isEmpty())
                continue;
            if (QProcess::execute(p, {QStringLiteral("-c"), QStringLiteral("import PIL")}) == 0)
                return p;
        }
        return QString();
    }();
    return python;
}

// Returns false only on a 20-second timeout or a crash. A non-zero exit still returns true, so
// callers judge exitCode themselves. Standard output and standard error are joined because
// ImageMagick's compare prints its metric on stderr.
bool RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return false;
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    if (exitCode)
        *exitCode = p.exitCode();
    return p.exitStatus() == QProcess::NormalExit;
}

// A picture with hard edges, a gradient and partial transparency.
QImage Sample(bool alpha)
{
    QImage image(97, 61, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(0, 0, 97, 61, QColor(20, 40, 200));
    p.fillRect(10, 5, 40, 30, QColor(250, 200, 10));
    QLinearGradient g(0, 0, 97, 0);
    g.setColorAt(0, Qt::red);
    g.setColorAt(1, Qt::green);
    p.fillRect(0, 40, 97, 21, g);
    if (alpha) {
        // Source mode replaces the blue underneath instead of blending over it, so the
        // half-transparent red keeps alpha 128.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(60, 5, 30, 20, QColor(255, 0, 0, 128));
        // Leaves pixels 60..89 × 27..36 fully transparent; the GIF test samples (70, 30) inside
        // this hole.
        p.fillRect(60, 27, 30, 10, Qt::transparent);
    }
    p.end();
    return image;
}

QByteArray Write(const QImage& image, const QString& ext)
{
    QByteArray data;
    QString error;
    // EXPECT, not ASSERT, because gtest's ASSERT macros need a function that returns void; on
    // failure the empty data is returned.
    EXPECT_TRUE(Ui::EncodeImage(image, ext, data, error)) << error.toStdString();
    return data;
}

QString SaveTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    QString path = dir.filePath(name);
    QFile f(path);
    // The file is flushed and closed when f leaves scope, before any tool opens the path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

} // namespace

TEST(ImageCodecs, PngRoundTripIsLosslessAndValid)
{
    QImage image = Sample(true);
    QByteArray png = Write(image, QStringLiteral(".png"));
    QImage back;
    QString error;
    ASSERT_TRUE(Ui::DecodeImage(png, back, error)) << error.toStdString();
    // Both sides are converted to one format because the decoder's output format need not match
    // the premultiplied source.
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));

    QTemporaryDir dir;
    QString path = SaveTemp(dir, QStringLiteral("a.png"), png);
    // Each outside checker runs only if it is installed; otherwise its check is skipped without a
    // failure.
    if (QString pngcheck = Tool(QStringLiteral("pngcheck")); !pngcheck.isEmpty()) {
        QByteArray out;
        int code = -1;
        ASSERT_TRUE(RunTool(pngcheck, {path}, &out, &code));
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains("OK")) << out.toStdString();
    }
    if (QString identify = Tool(QStringLiteral("identify")); !identify.isEmpty()) {
        QByteArray out;
        // The format string prints the format name, width and height, e.g. "PNG 97 61".
        ASSERT_TRUE(RunTool(identify, {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path}, &out));
        EXPECT_EQ(out.trimmed(), QByteArray("PNG 97 61"));
    }
}

TEST(ImageCodecs, WritersAgreeWithImageMagickAndPillow)
{
    QString compare = Tool(QStringLiteral("compare"));
    QString python = PillowPython();
    // The test is skipped only when both tools are missing; with one of them, that one still
    // checks every case.
    if (compare.isEmpty() && python.isEmpty())
        GTEST_SKIP() << "neither ImageMagick's compare nor Python's Pillow is installed (scripts/deps.txt)";
    QTemporaryDir dir;
    QImage opaque = Sample(false);
    QString reference = SaveTemp(dir, QStringLiteral("ref.png"), Write(opaque, QStringLiteral("png")));
    // Extension, the largest mean error allowed (0: exact), and the format Pillow names.
    struct TCase {
        const char* Ext;
        double MaxError;
        const char* PillowFormat;
    };
    // BMP and GIF must match exactly; JPEG may differ by a mean of 8 out of 255.
    for (const TCase& c : {TCase{"bmp", 0, "BMP"}, TCase{"gif", 0, "GIF"}, TCase{"jpg", 8.0, "JPEG"}}) {
        SCOPED_TRACE(c.Ext);
        QString path = SaveTemp(dir, QStringLiteral("out.") + QLatin1String(c.Ext), Write(opaque, QLatin1String(c.Ext)));
        if (!compare.isEmpty()) {
            // Mean absolute error over the channels, 0..255.
            QByteArray out;
            ASSERT_TRUE(RunTool(compare, {QStringLiteral("-metric"), QStringLiteral("MAE"), path, reference,
                                      QStringLiteral("null:")},
                            &out));
            // The first token is compare's raw error on the 0..65535 scale; dividing by 257 maps
            // 65535 to 255, so a raw 1028 becomes 4.0.
            double mae = out.split(' ').first().toDouble() / 257.0;
            EXPECT_LE(mae, c.MaxError) << out.toStdString();
        }
        if (!python.isEmpty()) {
            QByteArray out;
            ASSERT_TRUE(RunTool(python, {QStringLiteral("-c"),
                                     QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]);im.load()\n"
                                                    "print(im.format, im.size[0], im.size[1])"),
                                     path},
                            &out));
            // im.load() forces the whole body to be decoded, so a damaged file fails here even
            // when its header alone would open.
            EXPECT_EQ(out.trimmed(), QByteArray(c.PillowFormat) + " 97 61");
        }
    }
}

TEST(ImageCodecs, GifKeepsTransparencyAndManyColours)
{
    // Transparent pixels come back transparent; a picture of many colours still decodes.
    QImage image = Sample(true);
    QImage back;
    QString error;
    // (20, 10) lies in the yellow rectangle 10..49 × 5..34 and must come back exactly.
    ASSERT_TRUE(Ui::DecodeImage(Ui::EncodeGif(image), back, error)) << error.toStdString();
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(qAlpha(back.pixel(70, 30)), 0);
    EXPECT_EQ(back.pixel(20, 10), QColor(250, 200, 10).rgba());
    // There are far more distinct colours than a GIF palette holds, so only the size is checked,
    // not the pixels.
    QImage noisy(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    ASSERT_TRUE(Ui::DecodeImage(Ui::EncodeGif(noisy), back, error)) << error.toStdString();
    EXPECT_EQ(back.size(), noisy.size());
}

TEST(ImageCodecs, ReadsFilesMadeByImageMagick)
{
    QString convert = Tool(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/deps.txt)";
    QTemporaryDir dir;
    for (const char* ext : {"png", "bmp", "gif", "jpg"}) {
        SCOPED_TRACE(ext);
        QString path = dir.filePath(QStringLiteral("magick.") + QLatin1String(ext));
        // A solid 31 × 17 picture of colour 0x20, 0x40, 0xC0. The centre pixel may be off by 3 per
        // channel to allow for JPEG.
        ASSERT_TRUE(RunTool(convert, {QStringLiteral("-size"), QStringLiteral("31x17"), QStringLiteral("xc:#2040C0"), path}));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QImage image;
        QString error;
        ASSERT_TRUE(Ui::DecodeImage(f.readAll(), image, error)) << error.toStdString();
        EXPECT_EQ(image.size(), QSize(31, 17));
        QColor c = image.pixelColor(15, 8);
        EXPECT_NEAR(c.red(), 0x20, 3);
        EXPECT_NEAR(c.green(), 0x40, 3);
        EXPECT_NEAR(c.blue(), 0xC0, 3);
    }
}

TEST(ImageCodecs, RefusesDamagedAndOversizedPictures)
{
    QImage image;
    QString error;
    EXPECT_FALSE(Ui::DecodeImage(QByteArray(), image, error));
    EXPECT_FALSE(Ui::DecodeImage(QByteArray("not a picture at all"), image, error));
    // A BMP header declaring 40000 pixels a row is refused before decoding.
    QByteArray png = Write(Sample(false), QStringLiteral("png"));
    QByteArray huge = Write(Sample(false), QStringLiteral("bmp"));
    // Writes v little-endian. Offsets 18 and 22 are the width and height fields just after the
    // 14-byte file header.
    auto put32 = [&](int offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            huge[offset + i] = char((v >> (8 * i)) & 0xFF);
    };
    put32(18, 40000);
    put32(22, 2);
    EXPECT_FALSE(Ui::DecodeImage(huge, image, error));
    // The error message has to name the declared width.
    EXPECT_TRUE(error.contains(QStringLiteral("40000"))) << error.toStdString();
    // A cut file gives an error, not a crash.
    EXPECT_FALSE(Ui::DecodeImage(png.left(40), image, error));
    // Limits are the caller's.
    Ui::TImageLimits small;
    // 50 is below the sample's 97-pixel width, so the same PNG that decoded above is refused now.
    small.MaxSide = 50;
    EXPECT_FALSE(Ui::DecodeImage(png, image, error, small));
    QByteArray data;
    EXPECT_FALSE(Ui::EncodeImage(Sample(false), QStringLiteral("xyz"), data, error));
    // A picture without pixels is refused by every writer, the GIF writer among them.
    for (const char* ext : {"gif", "png", "bmp"}) {
        error.clear();
        EXPECT_FALSE(Ui::EncodeImage(QImage(), QString::fromLatin1(ext), data, error)) << ext;
        EXPECT_EQ(error, QStringLiteral("The picture is empty"));
    }
    // EncodeGif, called directly, still produces a decodable 1 × 1 GIF for an empty picture.
    ASSERT_TRUE(Ui::DecodeImage(Ui::EncodeGif(QImage()), image, error)) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(1, 1));
}

// An 8-bit BMP (negative height: rows top-down) whose pixels all hold index, with a colour
// table of colours entries.
static QByteArray PalettedBmp(int32_t width, int32_t height, uint32_t colours, uint8_t index)
{
    QByteArray b;
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    // Rows are padded to a multiple of 4 bytes: a width of 81 gives 84.
    const int64_t rowBytes = (int64_t(width) + 3) & ~int64_t(3);
    // 14-byte file header, 40-byte info header and 4 bytes per table entry: with 2 colours the
    // pixels start at 62.
    const uint32_t pixelsAt = 14 + 40 + colours * 4;
    // Real pixel bytes are written only for a positive width and at most 64 rows (84 × 11 = 924).
    // Otherwise 16 bytes stand in, so a header declaring 40000 columns stays small.
    const int64_t pixels = width > 0 && std::abs(int64_t(height)) <= 64 ? rowBytes * std::abs(int64_t(height)) : 16;
    b.append("BM");
    put(uint32_t(pixelsAt + pixels), 4);
    put(0, 4);
    put(pixelsAt, 4);
    put(40, 4);
    put(uint32_t(width), 4);
    put(uint32_t(height), 4);
    put(1, 2);
    put(8, 2);
    put(0, 4); // BI_RGB
    put(uint32_t(pixels), 4);
    put(2835, 4);
    put(2835, 4);
    put(colours, 4);
    put(0, 4);
    for (uint32_t i = 0; i < colours; ++i)
        put(0x00FF8040, 4);
    b.append(QByteArray(pixels, char(index)));
    return b;
}

// Fitting an indexed picture whose pixels point past its colour table (Qt's scaling reads the
// table unchecked), and top-down BMPs, whose header size the reader reports with a negative height.
TEST(ImageCodecs, DamagedIndexedAndTopDownPicturesAreSafe)
{
    QImage image;
    QString error;
    for (int32_t height : {-11, 11}) {
        SCOPED_TRACE(height);
        // Index 0xEE is 238, far past the 2-entry table.
        const QByteArray bmp = PalettedBmp(81, height, 2, 0xEE);
        // Indexes beyond the table read as opaque black, fitted or not.
        auto allBlack = [&image] {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != 0xFF000000u)
                        return false;
            return true;
        };
        // The width limits the fit: 64/81 of 11 rows is about 8.7, and the expected height is 8.
        ASSERT_TRUE(Ui::DecodeImageFitted(bmp, QSizeF(64, 48), image, error)) << error.toStdString();
        EXPECT_EQ(image.size(), QSize(64, 8));
        EXPECT_TRUE(allBlack());
        ASSERT_TRUE(Ui::DecodeImage(bmp, image, error)) << error.toStdString();
        EXPECT_EQ(image.size(), QSize(81, 11));
        EXPECT_TRUE(allBlack());
    }
    error.clear();
    EXPECT_FALSE(Ui::DecodeImage(PalettedBmp(40000, -2, 2, 0), image, error));
    // The height is declared as −2 but is reported as 2.
    EXPECT_TRUE(error.contains(QStringLiteral("declares 40000 × 2"))) << error.toStdString(); // before decoding
}

TEST(PlatformBitmap, PixelLayoutsAndCanvasSurviveResize)
{
    // Both bitmaps are 2 × 1 and cleared with the same value; only the byte order in memory
    // differs.
    Ui::TPlatformBitmap rgba(2, 1), bgra(2, 1, Ui::TPixelFormat::BGRA);
    rgba.Clear(0xFF112233);
    bgra.Clear(0xFF112233);
    Ui::TBitmapData d;
    ASSERT_TRUE(rgba.Map(Ui::TMapAccess::Read, d));
    // In the RGBA layout the first byte is 0x11 and the third is 0x33; BGRA swaps them.
    EXPECT_EQ(d.Data[0], 0x11);
    EXPECT_EQ(d.Data[2], 0x33);
    rgba.Unmap(d);
    ASSERT_TRUE(bgra.Map(Ui::TMapAccess::Read, d));
    EXPECT_EQ(d.Data[0], 0x33);
    EXPECT_EQ(d.Data[2], 0x11);
    bgra.Unmap(d);
    Ui::TPlatformCanvas* canvas = rgba.Canvas();
    // Resizing keeps the same canvas object, and its width follows the new size.
    rgba.SetSize(10, 5);
    EXPECT_EQ(rgba.Canvas(), canvas);
    EXPECT_EQ(canvas->Width(), 10);
    ASSERT_TRUE(canvas->BeginScene());
    // Resizing between BeginScene and EndScene throws, so EndScene follows to close the open
    // scene.
    EXPECT_THROW(rgba.SetSize(3, 3), Exception);
    canvas->EndScene();
}
