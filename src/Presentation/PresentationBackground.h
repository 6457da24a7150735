// Item backgrounds: which background an item shows (a picture or a plain colour), the text
// profile mixed for it, and drawing it with its translucent colour layer into a page; and the
// program-wide holder of the background mixer.
#pragma once

#include "Presentation/BGMixer.h"
#include "Presentation/PresentationObjects.h"

#include <memory>

class TBitmap32;

// One item's background. The picture is loaded on the first DrawTo after its source or its
// colour layer changed, and reused for every page. Main thread only.
class TPresentationBGImage : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationBGImage>(); }

    TPresentationBGImage();
    ~TPresentationBGImage() override;

    const QString& FileName() const { return FFileName; }
    // An empty name, the song setting ForceDefaultBackground (unless the Bible profile is used) or
    // UseDefaultBackground give the configured default background; NoBGImage gives black.
    void SetFileName(const QString& value);
    bool NoBGImage() const { return FNoBGImage; }
    void SetNoBGImage(bool value);
    const QString& SongFileName() const { return FSongFileName; }
    void SetSongFileName(const QString& value) { FSongFileName = value; }
    bool UseBibleProfile() const { return FUseBibleProfile; }
    void SetUseBibleProfile(bool value) { FUseBibleProfile = value; }
    bool UseDefaultBackground() const { return FUseDefaultBackground; }
    void SetUseDefaultBackground(bool value) { FUseDefaultBackground = value; }
    const TBGMixedProfile& BG() const { return *FMixedProfile; }

    // The item's text profile from the program-wide mixer.
    void MixBG();
    // The background stretched over the whole of bitmap; a key colour other than BGKeyNotSet
    // fills it plainly instead. The flags are the caller's business.
    virtual void DrawTo(TBitmap32* bitmap, int32_t w, int32_t h, TRenderFlags flags, TColor bgKeyColor);

    // The picture with its colour layer, at its own size (empty until drawn).
    TBitmap32& Bitmap() { return *FBitmap; }

private:
    std::unique_ptr<TBitmap32> FBitmap;
    std::unique_ptr<TBGMixedProfile> FMixedProfile;
    QString FFileName;
    bool FChanged = false;
    QString FSongFileName;
    uint8_t FTRLayerAlpha = 0;
    TColor FTRLayerColor = 0;
    bool FUseBibleProfile = false;
    bool FNoBGImage = false;
    bool FUseDefaultBackground = false;
};

// Holds the program's mixer from start-up to shut-down.
class TPresentationBackground : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationBackground>(); }

    // Makes the mixer and loads the profile files into it.
    TPresentationBackground();
    ~TPresentationBackground() override;

    TBGMixer* BGMixer() const { return FBGMixer.get(); }
    // The mixer's mixed profile (EAssertionFailed without a mixer).
    const TBGMixedProfile& BG() const;

private:
    std::unique_ptr<TBGMixer> FBGMixer;
};

// The program-wide background holder (owned by the program globals); nil before it exists.
TPresentationBackground* PresentationBackground();
void SetPresentationBackground(TPresentationBackground* background);
