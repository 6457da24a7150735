/*
 * Builds the one program-wide imaging settings object. The constructor fills the system fields
 * from the operating-system query, the screen device context and system metrics, then sets the
 * memo shortcuts and unit names. GlobalSettingsInstance creates the instance lazily, and
 * DestroySingletonInstance frees it; a later request then builds a fresh one with the defaults.
 */
#include "ImageView/ImagingSettings.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "ImageView/SystemQueries_p.h"

#include <memory>

void TIEVSoftShadow::Assign(const TIEVSoftShadow& source)
{
    Enabled = source.Enabled;
    Radius = source.Radius;
    OffsetX = source.OffsetX;
    OffsetY = source.OffsetY;
    Intensity = source.Intensity;
    ShadowColor = source.ShadowColor;
}

TIEImageEnGlobalSettings::TIEImageEnGlobalSettings()
    : fGridPen(std::make_unique<TPen>()),
      fWordTransitionParams(std::make_unique<TIEWordTransitionParams>()),
      fIOParamDefaults(std::make_unique<TIOParamDefaults>()),
      fHintStyle(std::make_unique<TIEHintStyle>())
{
    fOpSys = IEGetOpSys();
    // True for every operating system that TIEOpSys orders after ieosWinME.
    fUnicodeOS = fOpSys > ieosWinME;
    // When no screen device context is obtained, the colour depth and both DPI fields keep their 0
    // defaults; otherwise the context is released right after the three queries.
    if (HDC dc = GetDC(0)) {
        fSystemColors = GetDeviceCaps(dc, BITSPIXEL);
        fSystemDPIX = GetDeviceCaps(dc, LOGPIXELSX);
        fSystemDPIY = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(0, dc);
    }
    fIsRemoteSession = IEIsRemoteSession();
    fMMX = IEHasMMX();
    fEdgeX = Internal::IESystemMetric(Internal::ieCxEdge);
    fEdgeY = Internal::IESystemMetric(Internal::ieCyEdge);
    fBorderX = Internal::IESystemMetric(Internal::ieCxBorder);
    fBorderY = Internal::IESystemMetric(Internal::ieCyBorder);
    fVScrollWidth = Internal::IESystemMetric(Internal::ieCxVScroll);
    fHScrollHeight = Internal::IESystemMetric(Internal::ieCyHScroll);
    // Each key is joined with Ctrl (0x4000), so entry 0 becomes 0x4000 | 'L' = 0x404C; the twelve
    // keys match the array's twelve entries.
    const char keys[12] = {'L', 'E', 'R', 'J', 'C', 'X', 'V', 'F', 'B', 'I', 'U', 'G'};
    for (size_t i = 0; i < MemoShortCuts.size(); ++i)
        MemoShortCuts[i] = uint16_t(0x4000 | keys[i]);
    // Eleven names in TIEUnits order, so MeasureUnits[ieuCentimeters], index 4, is "cm".
    MeasureUnits = {QStringLiteral("pixels"),      QStringLiteral("inches"), QStringLiteral("km"),
                    QStringLiteral("m"),           QStringLiteral("cm"),     QStringLiteral("mm"),
                    QStringLiteral("microns"),     QStringLiteral("nanometers"),
                    QStringLiteral("feet"),        QStringLiteral("yards"),  QStringLiteral("miles")};
}

TIEImageEnGlobalSettings::~TIEImageEnGlobalSettings() = default;

void TIEImageEnGlobalSettings::SetMsgLanguage(TMsgLanguage value)
{
    if (value == fMsgLanguage)
        return;
    fMsgLanguage = value;
}

bool TIEImageEnGlobalSettings::MsgLanguage_IsEnglish() const
{
    // Only msSystem defers to the user-interface language check; every other language but
    // msEnglish gives false.
    return fMsgLanguage == msEnglish || (fMsgLanguage == msSystem && Internal::IEUserLanguageIsEnglish());
}

TIEDialogBackgroundStyle TIEImageEnGlobalSettings::DialogBackgroundStyle() const
{
    // The graphics layer keeps a zero size as an empty 1 × 1 bitmap.
    if (fDialogBackgroundStyle == iedbCustom &&
        (!fDialogBackgroundImage || fDialogBackgroundImage->Empty() || fDialogBackgroundImage->Width() == 0 ||
         fDialogBackgroundImage->Height() == 0))
        return iedbDefault;
    return fDialogBackgroundStyle;
}

void TIEImageEnGlobalSettings::SetDialogBackgroundImage(std::unique_ptr<TBitmap> image)
{
    // Frees any previous image; a null image makes DialogBackgroundStyle answer iedbDefault even
    // while iedbCustom is set.
    fDialogBackgroundImage = std::move(image);
}

int32_t TIEImageEnGlobalSettings::CoreCount() const
{
    return IEDefaultCoreCount();
}

namespace {
// A plain pointer: the instance is freed by DestroySingletonInstance, never by a static
// destructor that could run after the graphics layer's tables are gone.
TIEImageEnGlobalSettings* Instance = nullptr;
} // namespace

TIEImageEnGlobalSettings* GlobalSettingsInstance()
{
    // Later calls answer the same pointer until DestroySingletonInstance runs.
    if (!Instance)
        Instance = new TIEImageEnGlobalSettings;
    return Instance;
}

void DestroySingletonInstance()
{
    delete Instance;
    // Resetting to null makes the next request build a new instance instead of handing out the
    // freed one; a second destroy then deletes null, which does nothing.
    Instance = nullptr;
}
