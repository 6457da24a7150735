/*
 * Picks and draws an item's background. SetFileName turns the requested source into the one
 * actually shown, swapping in the configured default or the black colour source, and marks the
 * picture stale when that result changes. DrawTo then reloads the picture from the image cache. It
 * has MixBG fetch the mixed text profile from the program-wide mixer and lays that profile's
 * translucent colour layer over the picture. The mixer's holder is reached through a file-level
 * pointer set by SetPresentationBackground, so MixBG does nothing until a holder has been
 * installed.
 */
#include "Presentation/PresentationBackground.h"

#include "Core/Folders.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Presentation/ImageCache.h"
#include "Units/Bitmap32.h"
#include "Units/FileUtils.h"

namespace {
TPresentationBackground* GBackground = nullptr;

// Slots 1 to 10 select one of the numbered background images; any other slot, 0 included, gives
// the default background. Without INI data the result is an empty name.
QString ConfiguredDefaultBackground()
{
    TIniData* ini = IniData();
    if (!ini)
        return {};
    int32_t slot = BackgroundSlot();
    if (slot >= 1 && slot <= 10)
        return ini->BackgroundImages[size_t(slot)];
    return ini->DefaultBackground;
}

const QString BlackSource = QStringLiteral("color://$000000");
} // namespace

TPresentationBGImage::TPresentationBGImage()
    : FBitmap(std::make_unique<TBitmap32>()), FMixedProfile(std::make_unique<TBGMixedProfile>())
{
    FBitmap->SetSize(0, 0);
}

TPresentationBGImage::~TPresentationBGImage() = default;

void TPresentationBGImage::SetFileName(const QString& value)
{
    QString v = value;
    TIniSFS* settings = IniSFS();
    bool forced = settings && settings->Song()->ForceDefaultBackground && !FUseBibleProfile;
    if (v.isEmpty() || forced || FUseDefaultBackground)
        v = ConfiguredDefaultBackground();
    // This is checked after the default substitution, so NoBGImage overrides every other rule.
    if (FNoBGImage)
        v = BlackSource;
    // The bitmap is cleared and FChanged set only on a real change, so repeated calls with the
    // same source keep the loaded picture.
    if (v != FFileName) {
        FFileName = v;
        FBitmap->SetSize(0, 0);
        FChanged = true;
    }
}

void TPresentationBGImage::SetNoBGImage(bool value)
{
    FNoBGImage = value;
    if (value)
        SetFileName(BlackSource);
}

void TPresentationBGImage::MixBG()
{
    TPresentationBackground* background = PresentationBackground();
    if (!background || !background->BGMixer())
        return;
    TBGMixer& mixer = *background->BGMixer();
    mixer.LoadImgFromImgFileName(FFileName);
    if (FUseBibleProfile) {
        mixer.MixBible();
    } else {
        mixer.LoadSngFromSngFileName(FSongFileName);
        mixer.Mix();
    }
    FMixedProfile->Assign(mixer.MixedProfile());
}

void TPresentationBGImage::DrawTo(TBitmap32* bitmap, int32_t w, int32_t h, TRenderFlags, TColor bgKeyColor)
{
    if (!bitmap)
        return;
    // The layer a profile change brings is noticed here: the picture is loaded with it again.
    if (FMixedProfile->TRLayerAlpha != FTRLayerAlpha || FMixedProfile->TRLayerColor != FTRLayerColor) {
        FBitmap->SetSize(0, 0);
        FChanged = true;
    }
    // A key colour skips the picture but leaves FChanged as it is, so a stale picture still loads
    // on the next draw without a key.
    if (bgKeyColor != BGKeyNotSet) {
        bitmap->FillRectS(0, 0, bitmap->Width(), bitmap->Height(), bgKeyColor);
        return;
    }
    if (FChanged) {
        QString source = FFileName;
        if (!source.contains(u"://"))
            source = MakeAbsolutePath(GetBackgroundBaseDirAbsolute(), source);
        TBitmap32* picture = ImageCache().RequestImage(source, 0, 0, cis_now);
        FBitmap->Assign(picture);
        MixBG();
        FTRLayerAlpha = FMixedProfile->TRLayerAlpha;
        FTRLayerColor = FMixedProfile->TRLayerColor;
        // Alpha goes in the top byte: alpha 128 with colour 0x112233 fills with 0x80112233. An
        // alpha of 0 skips the layer.
        if (FTRLayerAlpha != 0 && !FBitmap->Empty())
            FBitmap->FillRectT(0, 0, FBitmap->Width(), FBitmap->Height(),
                               (uint32_t(FTRLayerAlpha) << 24) | (FTRLayerColor & 0xFFFFFF));
        FChanged = false;
    }
    if (FBitmap->Empty())
        return;
    bitmap->Draw(bitmap->BoundsRect(), FBitmap->BoundsRect(), FBitmap.get());
}

TPresentationBackground::TPresentationBackground() : FBGMixer(std::make_unique<TBGMixer>())
{
    FBGMixer->LoadFromFiles();
}

TPresentationBackground::~TPresentationBackground() = default;

const TBGMixedProfile& TPresentationBackground::BG() const
{
    RtlAssert(FBGMixer != nullptr);
    return FBGMixer->MixedProfile();
}

TPresentationBackground* PresentationBackground()
{
    return GBackground;
}

void SetPresentationBackground(TPresentationBackground* background)
{
    GBackground = background;
}
