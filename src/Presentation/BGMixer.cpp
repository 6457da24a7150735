#include "Presentation/BGMixer.h"

void TBGMixedProfile::LoadDefaultValues()
{
    TitleColor = 0xFFFF;
    Lang1Color = 0xFFFFFF;
    Lang2Color = 0xFF7D7D;
    Lang3Color = 0x80FFFF;
    Lang4Color = 0x71CB34;
    OutlineColor = 0;
    ShadowColor = 0;
    ColorTPLinks = 0x808040;
    ColorTPRechts = 0x808080;
    CopyrightColor = 0xFFFF;
    BibleVerseColor = 0xFF;
    ChordColor = 0x193FE;
    Shadow = Outline = Frame = false;
    ShadowSet = OutlineSet = FrameSet = false;
    ShadingColor = 0;
    ShadingAlpha = 255;
    ShadingPadding = 4;
    ShadingMinWidth = 0;
}

TBGMixer::TBGMixer()
{
    FWorkingImage.LoadDefaultValues();
}

TBGMixedProfile& TBGMixer::ImageProfile(const QString& fileName)
{
    auto it = FImageProfiles.find(fileName.toLower());
    if (it == FImageProfiles.end()) {
        TBGMixedProfile profile;
        profile.LoadDefaultValues();
        it = FImageProfiles.insert(fileName.toLower(), profile);
    }
    return *it;
}

void TBGMixer::LoadImgFromImgFileName(const QString& fileName)
{
    FWorkingImage = ImageProfile(fileName);
}

void TBGMixer::MixOver(const TBGMixedProfile& profile)
{
    // The master profile: outline on, shadow and frame off, all set; the styles of title and the
    // first two languages. The picture's colours and its layer come on top.
    FMixedProfile = profile;
    FMixedProfile.Outline = true;
    FMixedProfile.Shadow = false;
    FMixedProfile.Frame = false;
    FMixedProfile.OutlineSet = FMixedProfile.ShadowSet = FMixedProfile.FrameSet = true;
    if (FMixedProfile.TitleStyle == u"?")
        FMixedProfile.TitleStyle = QStringLiteral("UC");
    if (FMixedProfile.Lang1Style == u"?")
        FMixedProfile.Lang1Style = QStringLiteral("BC");
    if (FMixedProfile.Lang2Style == u"?")
        FMixedProfile.Lang2Style = QStringLiteral("I");
}

void TBGMixer::Mix()
{
    MixOver(FWorkingImage);
}

void TBGMixer::MixBible()
{
    MixOver(FWorkingImage);
}

void TBGMixer::MixOutput()
{
    MixOver(FWorkingImage);
}
