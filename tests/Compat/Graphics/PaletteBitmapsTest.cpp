// The palette BMP reader against Pillow's decoding of the same files (tests/data/images/pal*.bmp,
// written by make_palette_bmps.py in the layout of the BMP Suite's palette images), its refusals,
// and the PNG picture class.
#include "Compat/Graphics/PaletteBitmaps.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString ImagePath(const char* name)
{
    return QStringLiteral(QV_TEST_DATA "/images/") + QLatin1String(name);
}

QByteArray Fixture(const char* name)
{
    QFile f(ImagePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QString PillowPython()
{
    for (const QString& p : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))})
        if (!p.isEmpty() && QProcess::execute(p, {QStringLiteral("-c"), QStringLiteral("import PIL")}) == 0)
            return p;
    return QString();
}

// Pillow's pixels of a file as "width height" then RRGGBB per pixel, row by row.
QByteArray PillowPixels(const QString& python, const QString& path)
{
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n"
                                    "print(im.size[0], im.size[1])\n"
                                    "print(''.join('%02x%02x%02x' % px for px in im.getdata()))"),
                     path});
    p.waitForFinished(20000);
    return p.readAllStandardOutput();
}

QByteArray OurPixels(const QImage& image)
{
    QByteArray out = QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) + '\n';
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = image.pixel(x, y);
            out += QByteArray::number((qRed(c) << 16) | (qGreen(c) << 8) | qBlue(c), 16).rightJustified(6, '0');
        }
    return out + '\n';
}

} // namespace

TEST(PaletteBitmaps, DecodePixelExactAsPillow)
{
    QString python = PillowPython();
    for (const char* name : {"pal1.bmp", "pal4.bmp", "pal8.bmp", "pal8topdown.bmp", "pal8short.bmp", "pal4clrused300.bmp"}) {
        SCOPED_TRACE(name);
        TBytesStream stream(Fixture(name));
        QImage surface;
        ASSERT_TRUE(LoadPalettedBMP(stream, surface));
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                ASSERT_EQ(qAlpha(surface.pixel(x, y)), 255);
        if (!python.isEmpty()) {
            EXPECT_EQ(OurPixels(surface), PillowPixels(python, ImagePath(name)));
        }
    }
    if (python.isEmpty())
        GTEST_SKIP() << "Python's Pillow is not installed (python3-pil in scripts/deps.txt): only decoded, not compared";
}

// The BMP Suite's palette images (tests/data/images/bmpsuite, byte for byte the suite's files:
// their MD5 sums are the suite's own list) decode as Pillow decodes them, through our palette
// reader where it reads the file and through the platform's reader otherwise.
TEST(PaletteBitmaps, BmpSuiteDecodesAsPillow)
{
    QFile list(ImagePath("bmpsuite/checksums"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QString python = PillowPython();
    int decoded = 0;
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QByteArray md5 = line.left(32), name = line.mid(34);
        SCOPED_TRACE(name.toStdString());
        QByteArray bytes = Fixture(("bmpsuite/" + name).constData());
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(), md5);
        TBytesStream stream(bytes);
        QImage surface;
        bool ours = LoadPalettedBMP(stream, surface);
        // Our reader takes the uncompressed files with a 40-byte header, the others are left.
        bool plain = !name.contains("os2") && !name.contains("v4") && !name.contains("v5") && !name.startsWith("b/badpal");
        EXPECT_EQ(ours, plain);
        TBitmap bitmap;
        if (name.startsWith("b/")) {
            // Damaged files: a clear error or a picture, never a crash.
            try {
                bitmap.LoadFromStream(stream);
            } catch (const EInvalidGraphic&) {
            }
            continue;
        }
        stream.SetPosition(0);
        bitmap.LoadFromStream(stream);
        if (name.startsWith("q/")) {
            // A palette longer than 256 entries, which Pillow refuses: the picture is pal8's.
            TBitmap reference;
            TBytesStream pal8(Fixture("bmpsuite/g/pal8.bmp"));
            reference.LoadFromStream(pal8);
            EXPECT_EQ(bitmap.ToImage(), reference.ToImage());
            continue;
        }
        if (!python.isEmpty()) {
            EXPECT_EQ(OurPixels(bitmap.ToImage()), PillowPixels(python, ImagePath(("bmpsuite/" + name).constData())));
            ++decoded;
        }
    }
    // Palette indexes beyond a short palette read as opaque black.
    TBytesStream bad(Fixture("bmpsuite/b/pal8badindex.bmp"));
    QImage surface;
    ASSERT_TRUE(LoadPalettedBMP(bad, surface));
    if (python.isEmpty())
        GTEST_SKIP() << "Python's Pillow is not installed (python3-pil in scripts/deps.txt): decoded, not compared";
    EXPECT_EQ(decoded, 16);
}

TEST(PaletteBitmaps, LayoutDetails)
{
    // 1 bit, 20 pixels a row: every pixel converted, the last byte half used.
    TBytesStream one(Fixture("pal1.bmp"));
    QImage surface;
    ASSERT_TRUE(LoadPalettedBMP(one, surface));
    EXPECT_EQ(surface.size(), QSize(20, 7));
    EXPECT_EQ(surface.pixel(19, 0), qRgb(255, 255, 0));
    EXPECT_EQ(surface.pixel(0, 0), qRgb(0, 0, 128));
    // Top-down and bottom-up files of the same picture decode the same.
    TBytesStream up(Fixture("pal8.bmp")), down(Fixture("pal8topdown.bmp"));
    QImage a, b;
    ASSERT_TRUE(LoadPalettedBMP(up, a));
    ASSERT_TRUE(LoadPalettedBMP(down, b));
    EXPECT_EQ(a, b);
}

TEST(PaletteBitmaps, RefusesWhatItDoesNotRead)
{
    QByteArray pal8 = Fixture("pal8.bmp");
    auto patched = [&](int offset, QByteArray bytes) {
        QByteArray b = pal8;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    struct TCase {
        const char* What;
        QByteArray Data;
    };
    const TCase cases[] = {
        {"24 bits (the system decoder reads it)", patched(28, QByteArray("\x18\0", 2))},
        {"2 bits", patched(28, QByteArray("\x02\0", 2))},
        {"run-length compression", patched(30, QByteArray("\x01\0\0\0", 4))},
        {"a core header", patched(14, QByteArray("\x0c\0\0\0", 4))},
        {"not a BMP", patched(0, QByteArray("XX"))},
        {"cut pixel data", pal8.left(pal8.size() - 10)},
        {"a width beyond the data", patched(18, QByteArray("\xff\xff\0\0", 4))},
        {"a huge height", patched(22, QByteArray("\0\0\0\x7f", 4))},
        {"zero width", patched(18, QByteArray("\0\0\0\0", 4))},
        {"too short", pal8.left(20)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TBytesStream stream(c.Data);
        stream.SetPosition(0);
        QImage surface;
        EXPECT_FALSE(LoadPalettedBMP(stream, surface));
        EXPECT_EQ(stream.Position(), 0); // left for the next reader
    }
    // Indexes beyond a short palette read as black instead of reaching past the palette.
    QByteArray shortPal = Fixture("pal8short.bmp");
    shortPal[shortPal.size() - 4] = char(200); // pixel 8 of the top row (the last file row)
    TBytesStream s(shortPal);
    QImage surface;
    ASSERT_TRUE(LoadPalettedBMP(s, surface));
    EXPECT_EQ(surface.pixel(8, 0), qRgb(0, 0, 0));
}

TEST(PaletteBitmaps, BitmapsLoadPaletteFilesThroughTheReader)
{
    TBitmap b;
    TBytesStream s(Fixture("pal4.bmp"));
    b.LoadFromStream(s);
    EXPECT_EQ(b.Width(), 13);
    EXPECT_EQ(b.Height(), 9);
}

TEST(PngImage, ChecksTheSignature)
{
    TPngImage png;
    png.SetSize(3, 3);
    png.Clear(clRed);
    TMemoryStream s;
    png.SaveToStream(s);
    EXPECT_EQ(s.Bytes().left(4), QByteArray("\x89PNG", 4));
    s.SetPosition(0);
    TPngImage back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Pixel(2, 2), clRed);
    back.ScanLineDone();
    TBytesStream bmp(Fixture("pal8.bmp"));
    try {
        back.LoadFromStream(bmp);
        FAIL();
    } catch (const EPNGInvalidFileHeader& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The file being read is not a valid \"Portable Network Graphics\"")));
    }
    EXPECT_EQ(back.Width(), 3); // the previous content stays
    TMemoryStream empty;
    back.LoadFromStream(empty);
    EXPECT_EQ(back.Width(), 1);
}

TEST(Printers, ListIsKeptForFiveSecondsAndIndexesChecked)
{
    int asked = 0;
    Printer().SetDeviceSource([&] {
        ++asked;
        return QStringList{QStringLiteral("Office"), QStringLiteral("Stage")};
    });
    FreePrinters();
    EXPECT_EQ(Printers(), (QStringList{QStringLiteral("Office"), QStringLiteral("Stage")}));
    int first = asked;
    Printers();
    EXPECT_EQ(asked, first); // within 5 seconds: the same list, the platform not asked again
    TPrinterHelper::SetPrinterIndex(1);
    EXPECT_EQ(TPrinterHelper::PrinterIndex(), 1);
    EXPECT_EQ(TPrinterHelper::ActivePrinter(), QStringLiteral("Stage"));
    TPrinterHelper::SetPrinterIndex(7);
    EXPECT_EQ(TPrinterHelper::PrinterIndex(), -1);
    EXPECT_EQ(TPrinterHelper::GetFMXPrinter(5), QString());
    Printer().SetDeviceSource({});
    FreePrinters();
}
