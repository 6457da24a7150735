// Item backgrounds with the least mixer and image cache.
#include "Presentation/PresentationBackground.h"

#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Presentation/ImageCache.h"
#include "Units/Bitmap32.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PresentationBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ini = std::make_unique<TIniData>(nullptr);
        Ini->SetFolder_BackgroundImages(Temp.path() + u'/');
        SetIniData(Ini.get());
        Sfs = std::make_unique<TIniSFS>(nullptr);
        SetIniSFS(Sfs.get());
        // The background loads the profile files of the settings folder: an empty one of our own.
        SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), Temp.path() + u'/'}));
        Background = std::make_unique<TPresentationBackground>();
        SetPresentationBackground(Background.get());
        Red = Picture(QStringLiteral("red.png"), Qt::red);
        Green = Picture(QStringLiteral("green.png"), Qt::green);
        Ini->DefaultBackground = Green;
    }
    void TearDown() override
    {
        SetBackgroundSlot(0);
        SetPresentationBackground(nullptr);
        SetIniSFS(nullptr);
        SetIniData(nullptr);
        SetGlobalSettings(nullptr);
        FreeImageCache();
    }
    QString Picture(const QString& name, QColor color, QSize size = QSize(16, 12))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QString path = Temp.filePath(name);
        image.save(path);
        return path;
    }
    static QRgb PixelOf(TBitmap32& bitmap, int x, int y)
    {
        return bitmap.ToImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y);
    }

    QTemporaryDir Temp;
    std::unique_ptr<TIniData> Ini;
    std::unique_ptr<TIniSFS> Sfs;
    std::unique_ptr<TPresentationBackground> Background;
    QString Red, Green;
};

} // namespace

TEST_F(PresentationBackgroundTest, WhichBackground)
{
    TPresentationBGImage bg;
    bg.SetFileName(QString());
    EXPECT_EQ(bg.FileName(), Green);
    Ini->BackgroundImages[3] = QStringLiteral("slot3.jpg");
    SetBackgroundSlot(3);
    bg.SetFileName(QString());
    EXPECT_EQ(bg.FileName(), QStringLiteral("slot3.jpg"));
    SetBackgroundSlot(0);

    // A song's own picture gives way to the forced default; a Bible item's does not.
    Sfs->Song()->ForceDefaultBackground = true;
    bg.SetFileName(Red);
    EXPECT_EQ(bg.FileName(), Green);
    TPresentationBGImage bible;
    bible.SetUseBibleProfile(true);
    bible.SetFileName(Red);
    EXPECT_EQ(bible.FileName(), Red);
    Sfs->Song()->ForceDefaultBackground = false;

    TPresentationBGImage always;
    always.SetUseDefaultBackground(true);
    always.SetFileName(Red);
    EXPECT_EQ(always.FileName(), Green);

    // NoBGImage wins over any name written afterwards.
    bg.SetNoBGImage(true);
    EXPECT_EQ(bg.FileName(), QStringLiteral("color://$000000"));
    bg.SetFileName(Red);
    EXPECT_EQ(bg.FileName(), QStringLiteral("color://$000000"));
}

TEST_F(PresentationBackgroundTest, DrawingLoadsOncePerSourceAndLayer)
{
    TPresentationBGImage bg;
    bg.SetFileName(Red);
    TBitmap32 page;
    page.SetSize(64, 48);
    bg.DrawTo(&page, 64, 48, {}, BGKeyNotSet);
    EXPECT_EQ(PixelOf(page, 32, 24), qRgb(255, 0, 0));
    EXPECT_EQ(bg.Bitmap().Width(), 16) << "the picture at its own size";
    int decoded = ImageCache().DecodeCount();

    // The mixed profile of a picture without profile files: the defaults with the master's parts.
    EXPECT_EQ(bg.BG().Lang1Color, TColor(0xFFFFFF));
    EXPECT_EQ(bg.BG().TitleColor, TColor(0xFFFF));
    EXPECT_TRUE(bg.BG().Outline);
    EXPECT_EQ(bg.BG().TitleStyle, QStringLiteral("UC"));
    EXPECT_EQ(bg.BG().Lang1Style, QStringLiteral("BC"));
    EXPECT_EQ(bg.BG().Lang2Style, QStringLiteral("I"));

    bg.SetFileName(Red); // the same name again
    bg.DrawTo(&page, 64, 48, {}, BGKeyNotSet);
    EXPECT_EQ(ImageCache().DecodeCount(), decoded);

    // A plain key colour ignores the picture.
    bg.DrawTo(&page, 64, 48, {}, clBlue);
    EXPECT_EQ(PixelOf(page, 5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(ImageCache().DecodeCount(), decoded);

    // A new colour layer of the picture's profile alone: asked for again (the cache still holds
    // it, so it is not decoded again), the layer laid over it.
    TBGImgProfilesItem& profile = Background->BGMixer()->ImageProfile(Red);
    profile.TRLayerColor = 0x00FF00; // green
    profile.TRLayerAlpha = 128;
    bg.MixBG();
    bg.DrawTo(&page, 64, 48, {}, BGKeyNotSet);
    EXPECT_EQ(ImageCache().DecodeCount(), decoded);
    QRgb mixed = PixelOf(page, 32, 24);
    EXPECT_NEAR(qRed(mixed), 127, 3);
    EXPECT_NEAR(qGreen(mixed), 128, 3);

    // Another source is loaded.
    bg.SetFileName(QStringLiteral("color://$FF0000")); // blue
    bg.DrawTo(&page, 64, 48, {}, BGKeyNotSet);
    EXPECT_EQ(PixelOf(page, 32, 24), qRgb(0, 0, 255));
}

TEST_F(PresentationBackgroundTest, PicturesTheCacheCannotMake)
{
    TImageCache& cache = ImageCache();
    TBitmap32* missing = cache.RequestImage(Temp.filePath(QStringLiteral("none.jpg")), 0, 0, cis_now);
    EXPECT_TRUE(missing->Empty());
    EXPECT_TRUE(cache.ErrorMsg().startsWith(QStringLiteral("Cannot open file "))) << cache.ErrorMsg().toStdString();

    // A PNG header that promises 100000 × 100000 pixels: the decoder's limit, nothing allocated.
    QFile huge(Temp.filePath(QStringLiteral("huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000186A0000186A00806000000");
    png += QByteArray::fromHex("00000000"); // CRC (not checked before the size is)
    huge.write(png);
    huge.close();
    TBitmap32* big = cache.RequestImage(huge.fileName(), 0, 0, cis_now);
    EXPECT_TRUE(big->Empty());
    EXPECT_FALSE(cache.ErrorMsg().isEmpty());

    // The background then draws nothing over the page, and raises nothing.
    TPresentationBGImage bg;
    bg.SetFileName(huge.fileName());
    TBitmap32 page;
    page.SetSize(8, 8);
    page.FillRectS(0, 0, 8, 8, clWhite);
    EXPECT_NO_THROW(bg.DrawTo(&page, 8, 8, {}, BGKeyNotSet));
    EXPECT_EQ(PixelOf(page, 4, 4), qRgb(255, 255, 255));

    // A relative name is taken in the backgrounds folder.
    EXPECT_FALSE(cache.RequestImage(QStringLiteral("red.png"), 0, 0, cis_now)->Empty());
    // A colour that is no number is black.
    EXPECT_EQ(PixelOf(*cache.RequestImage(QStringLiteral("color://nonsense"), 0, 0, cis_now), 5, 5), qRgb(0, 0, 0));
}
