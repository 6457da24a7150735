// The imaging settings: one instance, its defaults and the setters with rules.
#include "ImageView/ImagingSettings.h"

#include "Compat/Graphics/Bitmap.h"

#include <gtest/gtest.h>

namespace {

// Destroys the singleton after each test, so every test starts from fresh defaults and nothing set
// in one test reaches the next.
class ImagingSettings : public ::testing::Test {
protected:
    void TearDown() override { DestroySingletonInstance(); }
};

TEST_F(ImagingSettings, OneInstanceUntilDestroyedThenFreshDefaults)
{
    TIEImageEnGlobalSettings* first = GlobalSettingsInstance();
    EXPECT_EQ(first, GlobalSettingsInstance());
    first->SetImageProcMaxThreads(12);
    first->SetMsgLanguage(msGerman);
    // After destruction the next GlobalSettingsInstance call builds a new instance, so the 12
    // threads and German set before are gone: 4 threads and msSystem again.
    DestroySingletonInstance();
    TIEImageEnGlobalSettings* fresh = GlobalSettingsInstance();
    EXPECT_EQ(fresh->ImageProcMaxThreads(), 4);
    EXPECT_EQ(fresh->MsgLanguage(), msSystem);
}

TEST_F(ImagingSettings, Defaults)
{
    TIEImageEnGlobalSettings& s = *GlobalSettingsInstance();
    EXPECT_EQ(s.DefaultCoresCount(), -1);
    EXPECT_EQ(s.CoreCount(), -1);
    EXPECT_EQ(s.BufferedReadStreamSize(), 1024);
    EXPECT_EQ(s.OpSys(), ieosWinXP); // the compatibility layer reports 5.1 on platform 2
    EXPECT_TRUE(s.UnicodeOS());
    EXPECT_EQ(s.DefaultResampleFilter(), rfFastLinear);
    EXPECT_FALSE(s.UseGDIPlus());
    EXPECT_EQ(s.PreviewImageBackgroundColor(), TColor(0xFF00000F));
    EXPECT_EQ(s.SystemColors(), 32);
    EXPECT_EQ(s.EdgeX(), 2);
    EXPECT_EQ(s.ObjectsTIFFTag(), 40101);
    // Only the sum of the three grey coefficients is fixed here: 100.
    EXPECT_EQ(s.RedToGrayCoef() + s.GreenToGrayCoef() + s.BlueToGrayCoef(), 100);
    EXPECT_EQ(s.WordTransitionParams()->Word, QStringLiteral("A"));
    EXPECT_EQ(s.WordTransitionParams()->Quality, 200);
    EXPECT_EQ(s.HintStyle()->Transparency, 128);
    EXPECT_EQ(s.IOParamDefaults()->JPEG_Quality, 80);
    EXPECT_EQ(s.IOParamDefaults()->JPEG_Scale, ioJPEG_FULLSIZE);
    // Shortcuts are stored as 0x4000 plus a letter; the first and the twelfth entries are checked.
    EXPECT_EQ(s.MemoShortCuts[0], 0x4000 + 'L');
    EXPECT_EQ(s.MemoShortCuts[11], 0x4000 + 'G');
    EXPECT_EQ(s.MeasureUnits[ieuMicrons], QStringLiteral("microns"));
    EXPECT_EQ(s.MeasureUnits[ieuMiles], QStringLiteral("miles"));
    EXPECT_EQ(s.DialogBackgroundStyle(), iedbDefault);
}

TEST_F(ImagingSettings, MessageLanguage)
{
    TIEImageEnGlobalSettings& s = *GlobalSettingsInstance();
    s.SetMsgLanguage(msEnglish);
    EXPECT_TRUE(s.MsgLanguage_IsEnglish());
    s.SetMsgLanguage(msGerman);
    EXPECT_EQ(s.MsgLanguage(), msGerman);
    EXPECT_FALSE(s.MsgLanguage_IsEnglish());
}

TEST_F(ImagingSettings, ImageProcMaxThreadsAtLeastOne)
{
    TIEImageEnGlobalSettings& s = *GlobalSettingsInstance();
    // Values below 1 are raised to 1; values of 1 or more are kept as given.
    for (auto [value, expected] : {std::pair{-5, 1}, {0, 1}, {1, 1}, {7, 7}}) {
        s.SetImageProcMaxThreads(value);
        EXPECT_EQ(s.ImageProcMaxThreads(), expected) << value;
    }
}

TEST_F(ImagingSettings, CustomDialogBackgroundNeedsAnImage)
{
    TIEImageEnGlobalSettings& s = *GlobalSettingsInstance();
    // Custom is refused while no image is set, and a 0 × 0 image is refused too; after a 40 × 30
    // image the style reads iedbCustom with no further call to SetDialogBackgroundStyle.
    s.SetDialogBackgroundStyle(iedbCustom);
    EXPECT_EQ(s.DialogBackgroundStyle(), iedbDefault);
    s.SetDialogBackgroundImage(std::make_unique<TBitmap>(0, 0));
    EXPECT_EQ(s.DialogBackgroundStyle(), iedbDefault);
    s.SetDialogBackgroundImage(std::make_unique<TBitmap>(40, 30));
    EXPECT_EQ(s.DialogBackgroundStyle(), iedbCustom);
}

TEST_F(ImagingSettings, SoftShadowAssignCopiesEveryField)
{
    TIEVSoftShadow a;
    EXPECT_FALSE(a.Enabled);
    EXPECT_EQ(a.Radius, 3.0);
    EXPECT_EQ(a.Intensity, 100);
    TIEVSoftShadow b;
    // Every field of b differs from a's defaults, so any field Assign skipped would show in the
    // checks below.
    b.Enabled = true;
    b.Radius = 7.5;
    b.OffsetX = -2;
    b.OffsetY = 9;
    b.Intensity = 40;
    b.ShadowColor = TRGB{10, 20, 30};
    a.Assign(b);
    EXPECT_TRUE(a.Enabled);
    EXPECT_EQ(a.Radius, 7.5);
    EXPECT_EQ(a.OffsetX, -2);
    EXPECT_EQ(a.OffsetY, 9);
    EXPECT_EQ(a.Intensity, 40);
    EXPECT_EQ(a.ShadowColor, (TRGB{10, 20, 30}));
}

} // namespace
