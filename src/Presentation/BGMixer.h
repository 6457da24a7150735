// The least background mixer the item backgrounds need: the text profile mixed for a picture and
// a song when no profile files exist. The profile collections, their files and the merging rules
// of the backgrounds subsystem replace it; the names and the calls stay.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTypes.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

// A text-layout profile as the renderer reads it. $1FFFFFFF is a colour that is not set, "?" a
// style that is not set.
class TBGMixedProfile {
public:
    TColor Lang1Color = 0x1FFFFFFF, Lang2Color = 0x1FFFFFFF, Lang3Color = 0x1FFFFFFF, Lang4Color = 0x1FFFFFFF;
    QString Lang1Style = QStringLiteral("?"), Lang2Style = QStringLiteral("?"), Lang3Style = QStringLiteral("?"),
            Lang4Style = QStringLiteral("?");
    TColor TitleColor = 0x1FFFFFFF;
    QString TitleStyle = QStringLiteral("?");
    TColor ColorTPLinks = 0x1FFFFFFF, ColorTPRechts = 0x1FFFFFFF, CopyrightColor = 0x1FFFFFFF;
    TColor BibleVerseColor = 0x1FFFFFFF;
    TColor ChordColor = 0x1FFFFFFF;
    QString ChordStyle;
    TColor ShadowColor = 0x1FFFFFFF, OutlineColor = 0x1FFFFFFF;
    bool Shadow = false, Outline = false, Frame = false;
    bool ShadowSet = false, OutlineSet = false, FrameSet = false;
    QString VerseTagStyle;
    TColor VerseTagColor = 0x20000000;
    bool Shading = false;
    TColor ShadingColor = 0;
    uint8_t ShadingAlpha = 255;
    int32_t ShadingPadding = 0, ShadingMinWidth = 0;
    TRect TextBounds;
    TColor TRLayerColor = 0xFFFFFF; // the translucent colour layer over the picture
    uint8_t TRLayerAlpha = 0;       // its opacity; 0 = no layer
    QString Copyright;              // the picture's copyright

    void Assign(const TBGMixedProfile& source) { *this = source; }
    // The default colours of a new profile ("$$DEFAULT"): white language 1, yellow title …
    void LoadDefaultValues();
};

// The mixer: picture, song and Bible profiles merged over the master profile. Without profile
// files every picture has the default profile, songs and Bibles add nothing, and the master
// gives the outline and the styles "UC", "BC", "I". Main thread only.
class TBGMixer {
public:
    TBGMixer();

    // Loads the three profile files when present (none are read yet).
    void LoadFromFiles() {}
    // The picture's profile becomes the working picture profile.
    void LoadImgFromImgFileName(const QString& fileName);
    // The song's profile becomes the working song profile.
    void LoadSngFromSngFileName(const QString& fileName) { FSngFileName = fileName; }
    void Mix();
    void MixBible();
    void MixOutput();
    const TBGMixedProfile& MixedProfile() const { return FMixedProfile; }
    // The stored profile of a picture (made with the default values on first use); what the
    // background manager edits.
    TBGMixedProfile& ImageProfile(const QString& fileName);

private:
    void MixOver(const TBGMixedProfile& profile);

    QHash<QString, TBGMixedProfile> FImageProfiles;
    TBGMixedProfile FWorkingImage;
    QString FSngFileName;
    TBGMixedProfile FMixedProfile;
};
