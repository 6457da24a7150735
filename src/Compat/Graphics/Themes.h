// The theme services (themes are never enabled here, so every control paints its classic look)
// and the colour utilities: RGB to hue, lightness and saturation on the 0..240 scale and back,
// lighter and darker shades for bevels and highlights, and small arrow triangles.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Persistent.h"

#include <functional>

class TVCLCanvas;
struct TMessage;
using HDC = HGDIOBJ;

constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;

// The range of hue, lightness and saturation, of an RGB channel, and the hue of a grey.
constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;
constexpr int UNDEFINED_HUE = HLSMAX * 2 / 3;

struct TThemedElementDetails {
    int32_t Element = 0, Part = 0, State = 0;
};

// The answers controls ask for before painting themed parts. ThemesAvailable, UseThemes and
// ControlsEnabled are always False after construction and after UpdateThemes, so Enabled is
// False and the drawing operations do nothing. Main thread.
class TThemeServices : public TObject {
public:
    TThemeServices();

    bool ThemesAvailable() const { return FThemesAvailable; }
    bool Available() const { return FThemesAvailable; }
    bool ThemesEnabled() const { return FThemesAvailable && FUseThemes && FControlsEnabled; }
    bool Enabled() const { return ThemesEnabled(); }
    std::function<void(TObject*)> OnThemeChange;

    void UpdateThemes() { FControlsEnabled = false; }
    void ApplyThemeChange();

    // One answer for every themed element: Element, Part and State 0.
    template <typename TElement>
    TThemedElementDetails GetElementDetails(TElement) const { return {}; }
    void DrawElement(HDC, const TThemedElementDetails&, const TRect&, const TRect* = nullptr) {}
    bool DrawEdge(HDC, const TThemedElementDetails&, const TRect&, uint32_t, uint32_t, TRect* = nullptr) { return false; }
    void DrawIcon(HDC, const TThemedElementDetails&, const TRect&, uintptr_t, int32_t) {}
    void DrawText(HDC, const TThemedElementDetails&, const QString&, const TRect&, uint32_t, uint32_t) {}
    void DrawParentBackground(HWND, HDC, const TThemedElementDetails*, bool, const TRect* = nullptr) {}
    void PaintBorder(TObject*, bool) {}
    bool HasTransparentParts(const TThemedElementDetails&) const { return false; }
    TRect ContentRect(HDC, const TThemedElementDetails&, const TRect&) const { return TRect{0, 0, 0, 0}; }
    // The colour unchanged; a system colour asked for a themed element gives the theme's, 0.
    TColor ColorToRGB(TColor color, const TThemedElementDetails* details = nullptr) const;
    uintptr_t GetTheme(int element) const;
    // clWhite $FFFFFF, clBtnFace $F0F0F0, clBtnShadow $A0A0A0; any other colour raises
    // EQVMACNotImplemented: no other colour has been needed.
    TColor GetSystemColor(TColor color) const;

protected:
    virtual void DoOnThemeChange();

private:
    bool FThemesAvailable = false;
    bool FUseThemes = false;
    bool FControlsEnabled = false;
    uintptr_t FThemeData[64] = {};
};

// The program-wide theme services, made on first use (main thread).
TThemeServices& ThemeServices();
TThemeServices& StyleServices();

// Style hooks: nothing registers or handles them here. HandleMessage and Notification are
// abstract in the engine and raise EAbstractError.
class TCustomStyleEngine : public TObject {
public:
    static bool HandleMessage(TObject* control, TMessage& message);
    static void Notification(int notification, void* data);
    static void RegisterStyleHook(const TClassInfo*, const TClassInfo*) {}
    static void UnRegisterStyleHook(const TClassInfo*, const TClassInfo*) {}
    static void RegisterSysStyleHook(const QString&, const TClassInfo*) {}
    static void UnRegisterSysStyleHook(const QString&, const TClassInfo*) {}
};

// ---- colour utilities ----
// Each keeps its last answer per thread (thread_local): any thread may call them.

// Hue, lightness and saturation of an RGB colour (0x00BBGGRR), each 0..240; a grey has hue 160.
void ColorRGBToHLS(TColor rgb, uint16_t& hue, uint16_t& luminance, uint16_t& saturation);
// The RGB colour of hue, lightness and saturation; channels above 255 are cut to 255.
TColor ColorHLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation);
// The colour with n added to its lightness. A sum below 0 gives lightness 0 (black), not a
// wrapped 16-bit value; Scale is not used.
TColor ColorAdjustLuma(TColor rgb, int n, bool scale = false);
// A lighter shade for highlights: clBtnFace gives clWhite; a strongly saturated colour
// (S ≥ 221) is highlighted by lowering its lightness instead.
TColor GetHighLightColor(TColor color, int luminance = 19);
// A darker shade for shadows: clBtnFace gives clBtnShadow; a saturated colour (S ≥ 160) is
// darkened in its own hue.
TColor GetShadowColor(TColor color, int luminance = -50);
// How many conversions this thread has computed (not answered from a cache); for tests.
int ColorUtilityComputations();

enum TScrollDirection : uint8_t { sdLeft, sdRight, sdUp, sdDown };

// A filled triangle in the pen's colour, Size pixels per unit from Location: left (1, 0),
// (0, 1), (1, 2); right (0, 0), (1, 1), (0, 2); up (0, 1), (1, 0), (2, 1); down (0, 0),
// (1, 1), (2, 0). Pen width and brush colour are put back. Nothing for a nil canvas.
void DrawArrow(TVCLCanvas* canvas, TScrollDirection direction, const TPoint& location, int size);
