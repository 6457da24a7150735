// Pictures from the program's resources: device-independent bitmap resources rebuilt into BMP
// files (checked against the BMP files of bmpsuite and of ImageMagick they were cut from), raw
// data resources read as image files, resources by number, and the Qt resource layout.
#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/PaletteBitmaps.h"
#include "Platform/Ui/Resources.h"

#include <QFile>
#include <QResource>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const QString& name)
{
    QFile f(QStringLiteral(QV_TEST_DATA "/images/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

QImage Decoded(const QByteArray& file)
{
    TBitmap b;
    TBytesStream s(file);
    b.LoadFromStream(s);
    return b.ToImage();
}

// A resource registered for the length of a test.
struct TScopedResource {
    uint16_t Type;
    QString Name;
    TScopedResource(uint16_t type, const QString& name, const QByteArray& bytes) : Type(type), Name(name)
    {
        Ui::RegisterResource(type, name, bytes);
    }
    ~TScopedResource() { Ui::UnregisterResource(Type, Name); }
};

} // namespace

TEST(ResourceBitmaps, DibResourcesRebuildTheirFiles)
{
    // Each file without its 14-byte file header is the bitmap resource a resource compiler makes
    // of it. The rebuilt file is the original byte for byte (its offset counts header, masks and
    // palette as the writers did), and loading the resource gives the original's picture.
    const char* const files[] = {
        "bmpsuite/g/pal1.bmp",      "bmpsuite/g/pal4.bmp",        "bmpsuite/g/pal8-0.bmp", // colours used 0
        "bmpsuite/g/pal8v4.bmp",    "bmpsuite/g/pal8v5.bmp",      "bmpsuite/g/pal8topdown.bmp",
        "resources/rle8.bmp",       // run-length encoded
        "resources/rgb565v5.bmp",   // masks inside a 124-byte header
        "resources/bitfields565.bmp", // masks after a 40-byte header
        "resources/rgb24.bmp",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const QByteArray file = Fixture(QLatin1String(name));
        ASSERT_GT(file.size(), 54);
        const QByteArray dib = file.mid(14);
        EXPECT_EQ(DIBResourceToBMPFile(dib), file);
        TScopedResource res(Ui::RT_BITMAP, QStringLiteral("PICTURE"), dib);
        TBitmap b;
        b.LoadFromResourceName(nullptr, QStringLiteral("Picture")); // names are found in upper case too
        EXPECT_EQ(b.ToImage(), Decoded(file));
        EXPECT_GT(b.Width(), 1);
    }
}

TEST(ResourceBitmaps, CoreHeadersAreWidened)
{
    const QByteArray file = Fixture(QStringLiteral("bmpsuite/g/pal8os2.bmp"));
    const QByteArray dib = file.mid(14);
    ASSERT_EQ(qFromLittleEndian<uint32_t>(dib.constData()), 12u);
    const QByteArray rebuilt = DIBResourceToBMPFile(dib);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(rebuilt.constData() + 14), 40u);              // BITMAPINFOHEADER
    EXPECT_EQ(qFromLittleEndian<uint32_t>(rebuilt.constData() + 10), 14u + 40 + 256 * 4); // pixels after the quads
    EXPECT_EQ(qFromLittleEndian<uint32_t>(rebuilt.constData() + 2), uint32_t(rebuilt.size()));
    // The palette's triples became quads in the same order.
    EXPECT_EQ(rebuilt.mid(54, 3), dib.mid(12, 3));
    EXPECT_EQ(rebuilt.at(57), '\0');
    EXPECT_EQ(rebuilt.mid(58, 3), dib.mid(15, 3));
    EXPECT_EQ(Decoded(rebuilt), Decoded(file));
}

TEST(ResourceBitmaps, RawDataNumbersAndMissingResources)
{
    const QByteArray png = [] {
        TBitmap b(3, 2);
        b.Clear(clLime);
        TMemoryStream s;
        b.SaveToStreamPng(s);
        return s.Bytes();
    }();
    TScopedResource data(Ui::RT_RCDATA, Ui::ResourceIdName(7), png);
    TBitmap b;
    b.LoadFromResourceID(nullptr, 7); // no bitmap resource "#7": the raw data as an image file
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(2, 1), clLime);
    b.ScanLineDone();

    // A bitmap resource of the name comes first.
    TScopedResource bitmap(Ui::RT_BITMAP, Ui::ResourceIdName(7), Fixture(QStringLiteral("bmpsuite/g/pal4.bmp")).mid(14));
    b.LoadFromResourceID(nullptr, 7);
    EXPECT_EQ(b.Width(), 127);

    try {
        b.LoadFromResourceName(nullptr, QStringLiteral("NOSUCHPICTURE"));
        FAIL() << "a missing resource loaded";
    } catch (const Ui::EResNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource NOSUCHPICTURE not found"));
    }
    EXPECT_THROW(b.LoadFromResourceID(nullptr, 8), Ui::EResNotFound);
    EXPECT_EQ(b.Width(), 127); // nothing changed

    // The PNG class reads raw data only, and only PNG.
    TPngImage p;
    p.LoadFromResourceName(nullptr, QStringLiteral("#7"));
    EXPECT_EQ(p.Width(), 3);
    TScopedResource onlyBitmap(Ui::RT_BITMAP, QStringLiteral("ONLYBITMAP"), Fixture(QStringLiteral("bmpsuite/g/pal4.bmp")).mid(14));
    EXPECT_THROW(p.LoadFromResourceName(nullptr, QStringLiteral("ONLYBITMAP")), Ui::EResNotFound);
    TScopedResource notPng(Ui::RT_RCDATA, QStringLiteral("NOTPNG"), Fixture(QStringLiteral("bmpsuite/g/pal4.bmp")));
    EXPECT_THROW(p.LoadFromResourceName(nullptr, QStringLiteral("NOTPNG")), EPNGInvalidFileHeader);
    EXPECT_EQ(p.Width(), 3);
}

TEST(ResourceBitmaps, DamagedResourcesRaiseAndChangeNothing)
{
    const QByteArray pal8 = Fixture(QStringLiteral("bmpsuite/g/pal8.bmp")).mid(14);
    const QByteArray core = Fixture(QStringLiteral("bmpsuite/g/pal8os2.bmp")).mid(14);
    QByteArray hugeHeader = pal8;
    qToLittleEndian<uint32_t>(0x7FFFFFF0u, hugeHeader.data());
    QByteArray hugePalette = pal8;
    qToLittleEndian<uint32_t>(0xFFFFFFFFu, hugePalette.data() + 32); // colours used
    const QByteArray cases[] = {
        QByteArray("\x28\x00", 2),  // no header size
        pal8.left(30),               // a cut-off 40-byte header
        pal8.left(40 + 100),         // the palette cut off
        core.left(10),               // a cut-off core header
        core.left(12 + 3 * 100),     // a cut-off core palette
        hugeHeader,
        hugePalette,
        QByteArray("\x10\x00\x00\x00", 4) + QByteArray(60, '\0'), // a header smaller than 40 bytes
    };
    TBitmap b(2, 2);
    for (const QByteArray& dib : cases) {
        SCOPED_TRACE(dib.size());
        try {
            DIBResourceToBMPFile(dib);
            FAIL() << "damaged data was accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Bitmap image is not valid: "))) << e.what();
        }
        TScopedResource res(Ui::RT_BITMAP, QStringLiteral("DAMAGED"), dib);
        EXPECT_THROW(b.LoadFromResourceName(nullptr, QStringLiteral("DAMAGED")), EInvalidGraphic);
        EXPECT_EQ(b.Width(), 2);
    }
}

TEST(ResourceBitmaps, QtResourcesAreThePrograms)
{
    const QString rcc = QStringLiteral(QV_TEST_DATA "/images/resources/resources.rcc");
    ASSERT_TRUE(QResource::registerResource(rcc));
    EXPECT_EQ(Ui::ResourcePath(Ui::RT_BITMAP, QStringLiteral("CORE8")), QStringLiteral(":/BITMAP/CORE8"));
    EXPECT_EQ(Ui::ResourcePath(Ui::RT_RCDATA, QStringLiteral("LOGO")), QStringLiteral(":/LOGO"));

    TBitmap b;
    b.LoadFromResourceName(nullptr, QStringLiteral("CORE8"));
    EXPECT_EQ(b.ToImage(), Decoded(Fixture(QStringLiteral("bmpsuite/g/pal8os2.bmp"))));
    TPngImage logo;
    logo.LoadFromResourceName(nullptr, QStringLiteral("LOGO"));
    EXPECT_EQ(logo.Width(), 6);
    EXPECT_EQ(logo.Height(), 4);
    EXPECT_THROW(logo.LoadFromResourceName(nullptr, QStringLiteral("BITMAP")), Ui::EResNotFound); // a folder

    {
        // A registered resource hides the Qt resource of its type and name.
        TScopedResource mine(Ui::RT_RCDATA, QStringLiteral("LOGO"), [] {
            TBitmap small(2, 2);
            TMemoryStream s;
            small.SaveToStreamPng(s);
            return s.Bytes();
        }());
        logo.LoadFromResourceName(nullptr, QStringLiteral("LOGO"));
        EXPECT_EQ(logo.Width(), 2);
    }
    logo.LoadFromResourceName(nullptr, QStringLiteral("LOGO"));
    EXPECT_EQ(logo.Width(), 6);
    EXPECT_TRUE(QResource::unregisterResource(rcc));
    EXPECT_THROW(logo.LoadFromResourceName(nullptr, QStringLiteral("LOGO")), Ui::EResNotFound);
}
