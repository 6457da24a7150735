// Pictures and their format lists, graphic equality and streaming, and the icon read from an
// icon file that ImageMagick wrote (tests/data/images/three.ico: 16, 32 and 48 pixels).
#include "Compat/Graphics/Graphic.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/PaletteBitmaps.h"
#include "Compat/WinApi/HandleTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(QV_TEST_DATA "/images/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A graphic class of the tests, registered for an extension.
class TTestGraphic : public TBitmap {
public:
    using inherited = TBitmap;
    const TClassInfo* ClassType() const override { return ClassOf<TTestGraphic>(); }
};

} // namespace

TEST(Picture, FileFormatsFindClassesByExtension)
{
    QTemporaryDir dir;
    TBitmap b(3, 2);
    b.Clear(clRed);
    QString jpg = dir.filePath(QStringLiteral("photo.JPG"));
    b.SaveToFile(jpg);
    TPicture picture;
    picture.LoadFromFile(jpg);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), QStringLiteral("TJPEGImage"));
    EXPECT_EQ(picture.Width(), 3);
    try {
        picture.LoadFromFile(dir.filePath(QStringLiteral("photo.xyz")));
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral(".xyz")));
    }
    EXPECT_EQ(picture.Graphic()->ClassName(), QStringLiteral("TJPEGImage")); // kept
    // A later registration of an extension wins.
    TPicture::RegisterFileFormat(QStringLiteral("jpg"), QStringLiteral("Test"), ClassOf<TTestGraphic>());
    picture.LoadFromFile(jpg);
    EXPECT_EQ(picture.Graphic()->ClassName(), QStringLiteral("TTestGraphic"));
    TPicture::UnregisterGraphicClass(ClassOf<TTestGraphic>());
    picture.LoadFromFile(jpg);
    EXPECT_EQ(picture.Graphic()->ClassName(), QStringLiteral("TJPEGImage"));
    EXPECT_TRUE(TPicture::SupportsFileFormat(QStringLiteral(".bmp")));
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_BITMAP));
    EXPECT_FALSE(TPicture::SupportsClipboardFormat(99));
}

TEST(Picture, FilterOfTheBuiltInFormats)
{
    FinalizeGraphicFormats(); // the three built-in entries only
    EXPECT_EQ(GraphicFilter(ClassOf<TGraphic>()),
              QStringLiteral("All (*.jpeg;*.jpg;*.bmp)|*.jpeg;*.jpg;*.bmp| (*.jpeg)|*.jpeg| (*.jpg)|*.jpg|"
                             "Bitmaps (*.bmp)|*.bmp"));
    EXPECT_EQ(GraphicFilter(ClassOf<TBitmap>()).left(3), QStringLiteral("All"));
    RegisterPngImage();
    EXPECT_TRUE(GraphicFilter(ClassOf<TGraphic>()).contains(QStringLiteral("Portable Network Graphics (*.png)|*.png")));
    UnregisterPngImage();
}

TEST(Picture, DataStreamsTheClassNameAndReadsBack)
{
    TPicture picture;
    picture.Bitmap()->SetSize(4, 3);
    picture.Bitmap()->Clear(clBlue);
    EXPECT_TRUE(picture.ShouldWriteData(nullptr));
    TMemoryStream data;
    picture.WriteData(data);
    EXPECT_EQ(data.Bytes().mid(0, 8), QByteArray("\x07TBitmap", 8));
    data.SetPosition(0);
    TPicture back;
    back.ReadData(data);
    ASSERT_NE(back.Graphic(), nullptr);
    EXPECT_EQ(back.Width(), 4);
    EXPECT_FALSE(back.ShouldWriteData(&picture)); // equal graphics
    // An unregistered class name leaves no graphic.
    TMemoryStream unknown;
    unknown.WriteBytes(QByteArray("\x05TFoo1", 6));
    unknown.SetPosition(0);
    back.ReadData(unknown);
    EXPECT_EQ(back.Graphic(), nullptr);
    EXPECT_TRUE(back.ShouldWriteData(&picture));
    // A PNG picture's data holds its PNG stream.
    TPngImage png;
    png.SetSize(2, 2);
    TMemoryStream pngData;
    png.WriteData(pngData);
    pngData.SetPosition(0);
    TPngImage pngBack;
    pngBack.ReadData(pngData);
    EXPECT_EQ(pngBack.Width(), 2);
}

TEST(Graphic, EqualityByContent)
{
    TBitmap a, b, c(2, 2), d(2, 2);
    EXPECT_TRUE(a.Equals(&b)); // two empty graphics
    EXPECT_FALSE(a.Equals(&c));
    c.Clear(clRed);
    d.Clear(clRed);
    EXPECT_TRUE(c.Equals(&d));
    d.Clear(clLime);
    EXPECT_FALSE(c.Equals(&d));
    int changes = 0;
    c.OnChange = [&](TObject*) { ++changes; };
    c.SetTransparent(true);
    c.SetTransparent(true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(c.Modified());
}

TEST(Icon, SizeFromTheDirectoryDrawingAndUnchangedBytes)
{
    QByteArray bytes = Fixture("three.ico");
    TIcon icon;
    EXPECT_TRUE(icon.Empty());
    EXPECT_EQ(icon.Width(), 32); // the system icon size without bytes
    TBytesStream in(bytes);
    icon.LoadFromStream(in);
    EXPECT_FALSE(icon.Empty());
    // The entry that suits the system size (32) best.
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    EXPECT_THROW(icon.SetWidth(16), EInvalidGraphicOperation);
    TMemoryStream out;
    icon.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), bytes);
    // Drawn at its natural size at the rectangle's corner.
    TBitmap page(40, 40);
    page.Clear(clWhite);
    icon.Draw(*page.FMXBitmap().Canvas(), TRect{4, 4, 100, 100});
    EXPECT_EQ(page.Pixel(4, 4), clRed);   // the red corner of the 32-pixel entry
    EXPECT_EQ(page.Pixel(20, 20), clLime);
    EXPECT_EQ(page.Pixel(37, 37), clWhite);
    page.ScanLineDone();
    // A requested size picks another entry.
    TIcon small;
    small.SetSize(16, 16);
    TBytesStream in2(bytes);
    small.LoadFromStream(in2);
    EXPECT_EQ(small.Width(), 16);
    // Sharing, releasing and freeing never raise.
    TIcon shared;
    shared.Assign(&icon);
    HICON h = shared.ReleaseHandle();
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(GdiTable().DeleteHandle(h));
    EXPECT_EQ(icon.Width(), 32);
}

TEST(Icon, DamagedFilesRaiseClearErrors)
{
    TIcon icon;
    TBytesStream badType(QByteArray("\0\0\x07\0\x01\0", 6));
    EXPECT_THROW(icon.LoadFromStream(badType), EInvalidGraphic);
    // A directory entry pointing past the end of the file.
    QByteArray bytes = Fixture("three.ico");
    bytes.truncate(200);
    TBytesStream cut(bytes);
    icon.LoadFromStream(cut);
    EXPECT_THROW(icon.Width(), EInvalidGraphic);
    // An empty icon (type 0) is saved as six zero bytes.
    TIcon empty;
    TBytesStream zero(QByteArray(6, '\0'));
    empty.LoadFromStream(zero);
    uint16_t f = 0;
    void* d = nullptr;
    HANDLE p = 0;
    EXPECT_THROW(empty.SaveToClipboardFormat(f, d, p), EInvalidGraphicOperation);
}
