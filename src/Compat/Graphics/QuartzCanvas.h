// The drawing layer's canvas: the platform canvas with the state of a Windows device context,
// its GDI-style operations, the text-metric records and the canvas save state.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Locks.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <memory>
#include <vector>

class TQVFontLayout;

QV_DECLARE_EXCEPTION(EAbstractError, Exception);

struct TSizeF {
    float cx = 0, cy = 0;
};

// Background modes and text alignment flags.
constexpr int32_t TRANSPARENT = 1;
constexpr int32_t OPAQUE = 2;
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;

// The text metrics of the layer: heights as integers, the rest as floats.
struct tagTEXTMETRICW {
    int32_t tmHeight = 0, tmAscent = 0, tmDescent = 0;
    float tmInternalLeading = 0, tmExternalLeading = 0, tmAveCharWidth = 0, tmMaxCharWidth = 0, tmWeight = 0,
          tmOverhang = 0, tmDigitizedAspectX = 0, tmDigitizedAspectY = 0;
    char16_t tmFirstChar = 0, tmLastChar = 0, tmDefaultChar = 0, tmBreakChar = 0;
    uint8_t tmItalic = 0, tmUnderlined = 0, tmStruckOut = 0, tmPitchAndFamily = 0, tmCharSet = 0;
};
using TEXTMETRICW = tagTEXTMETRICW;

struct _OUTLINETEXTMETRICW {
    uint32_t otmSize = 0;
    tagTEXTMETRICW otmTextMetrics;
    uint8_t otmFiller = 0;
    uint8_t otmPanoseNumber[10] = {};
    uint32_t otmfsSelection = 0, otmfsType = 0;
    int32_t otmsCharSlopeRise = 0, otmsCharSlopeRun = 0, otmItalicAngle = 0;
    uint32_t otmEMSquare = 0;
    float otmAscent = 0, otmDescent = 0;
    uint32_t otmLineGap = 0, otmsCapEmHeight = 0, otmsXHeight = 0;
    TRect otmrcFontBox;
    float otmMacAscent = 0, otmMacDescent = 0;
    uint32_t otmMacLineGap = 0, otmusMinimumPPEM = 0;
    TPoint otmptSubscriptSize, otmptSubscriptOffset, otmptSuperscriptSize, otmptSuperscriptOffset;
    uint32_t otmsStrikeoutSize = 0;
    int32_t otmsStrikeoutPosition = 0, otmsUnderscoreSize = 0, otmsUnderscorePosition = 0;
    QString otmpFamilyName, otmpFaceName, otmpStyleName, otmpFullName;
};
using OUTLINETEXTMETRICW = _OUTLINETEXTMETRICW;

// Which of the canvas's VCL-style tools are selected into its device context.
enum TCanvasState : uint8_t { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
using TCanvasStates = uint8_t;
constexpr TCanvasStates csAllValid = csHandleValid | csFontValid | csPenValid | csBrushValid;

// The canvas of bitmaps, windows and printers, and the device context behind its handle.
class TCanvasQuartzEx : public Ui::TPlatformCanvas, public TObject {
public:
    explicit TCanvasQuartzEx(Ui::TPlatformBitmap* bitmap);
    // A canvas on another paint device of the given size.
    TCanvasQuartzEx(QPaintDevice* device, int32_t width, int32_t height);
    ~TCanvasQuartzEx() override;

    // A canvas on the platform bitmap of the bitmap behind the handle (not owned).
    static std::unique_ptr<TCanvasQuartzEx> CreateFromHBitmapHandle(HBITMAP bitmap);
    // A canvas on the same target as the canvas behind dc.
    static std::unique_ptr<TCanvasQuartzEx> CreateFromDC(HDC dc);
    // A memory device context: owns a 1 × 1 bitmap and draws on it.
    static std::unique_ptr<TCanvasQuartzEx> CreateFromDCFromCompatible(HDC dc);
    void ReplaceHBitmapHandle(HBITMAP);
    // Moves a canvas made on a paint device to another device and size (the platform's fill,
    // stroke and font start again from their defaults; the device-context state stays). A
    // bitmap's canvas stays on its bitmap (EAssertionFailed).
    void ReplaceContext(QPaintDevice* device, int32_t width, int32_t height) { ReplaceDevice(device, width, height); }

    // The device-context handle, registered on first request.
    HDC Handle();
    void HandleReleased() { FDC = 0; }
    void RequiredState(TCanvasStates required);
    TCanvasStates State() const { return FState; }
    // For drawing with handles selected from outside: marked valid, the tools are not selected.
    void SetState(TCanvasStates state) { FState = state; }

    void Lock();
    void Unlock();
    int32_t LockCount() const { return FLockCount; }

    QPainter* GetContext() const { return Context(); }
    int32_t BkMode() const { return FBkMode; }
    int32_t SetBkMode(int32_t mode);
    uint32_t TextAlign() const { return FTextAlign; }
    uint32_t SetTextAlign(uint32_t align);
    void SetMonochrome(bool v) { FMonochrome = v; }
    bool Monochrome() const { return FMonochrome; }
    TColor BkColor() const { return FcrBackgroundClr; }
    TColor SetBkColor(TColor color);
    TColor TextColor() const { return FcrForegroundClr; }
    TColor SetTextColor(TColor color);
    HGDIOBJ GetSelectedPen() const;
    HGDIOBJ GetSelectedBrush() const;
    HGDIOBJ GetSelectedFont() const;
    void SetSelectedPen(HGDIOBJ h) { FHPen = h; }
    void SetSelectedBrush(HGDIOBJ h) { FHBrush = h; }
    void SetSelectedFont(HGDIOBJ h) { FHFont = h; }
    // Clips this canvas to the union of the rectangles; none removes the clip.
    void SetClipRects(const std::vector<TRect>& rects);
    const std::vector<TRect>& ClipRects() const { return FClipRects; }
    int32_t SetROP2(int32_t) { return 0; }
    int32_t SetArcDirection(int32_t direction);
    void GetBrushOrgEx(TPoint& p) const { p = FBrushOrigin; }
    void SetBrushOrgEx(int32_t x, int32_t y, TPoint* old);
    void GetWindowOrgEx(TPoint& p) const { p = FWindowOrg; }
    void SetWindowOrg(const TPoint& p) { FWindowOrg = p; }
    int32_t TextCharacterExtra() const { return FTextCharacterExtra; }
    void SetTextCharacterExtra(int32_t v) { FTextCharacterExtra = v; }
    // NULLREGION (r untouched) for an empty clip, else SIMPLEREGION with the clip's bounds.
    int32_t GetClipBox(TRect& r) const;

    // The selected pen, brush and font made into the platform's stroke, fill and font.
    void ApplySelectedPen();
    void ApplySelectedBrush();
    void ApplySelectedFont();

    virtual void Changed();
    virtual void Changing();
    virtual void MoveTo(int32_t x, int32_t y);
    virtual void LineTo(int32_t x, int32_t y);
    TPoint GetLastPoint() const;
    TPoint GetCurrentPosition() const { return GetLastPoint(); }
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FrameRect(const TRect& r);
    void FrameRect(const TRect& r, TPen& pen);
    void FillRect2(const TRectF& r, TAlphaColor color);
    void ClearRect(const TRectF& r, TAlphaColor color);
    TColor GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, TColor color);
    TAlphaColor GetPixelAlphaC(int32_t x, int32_t y) const;
    void SetPixelAlphaC(int32_t x, int32_t y, TAlphaColor color);
    bool Arc(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
    [[noreturn]] void Chord();
    [[noreturn]] void MaskBlt();

    void TextOut(float x, float y, const QString& text);
    virtual void FillText(const TRect& r, const QString& text, bool wordWrap, float opacity, TColor color,
                          uint32_t flags, int hAlign, int vAlign);
    virtual void FillText(int32_t x, int32_t y, const TRect& clip, const QString& text, TColor color);
    TSize GetTextExtentPoint32(const QString& text);
    TSizeF GetTextExtentPoint32F(const QString& text);
    bool GetTextMetrics(TEXTMETRICW& tm);
    bool GetOutlineTextMetrics(OUTLINETEXTMETRICW& otm);
    // The layout of the font selected into the device context.
    std::shared_ptr<TQVFontLayout> FontLayout();

    // The VCL-style tools, made on first request and bound to this canvas.
    TKTBrush& Brush();
    TPen& Pen();
    TFont& KTFont();
    bool HasTools() const { return FBrush || FPen || FKTFont; }

    std::function<void(TObject*)> OnChange, OnChanging;

protected:
    void SceneBegun() override;

private:
    void ApplyClip();
    void BrushChanged();
    void PenChanged();
    void FontChanged();
    void AssertScene() const;

    TPointF FLastPoint{0.5f, 0.5f};
    int32_t FBkMode = 0;
    uint32_t FTextAlign = 0;
    bool FMonochrome = false;
    TColor FcrBackgroundClr = clWhite, FcrForegroundClr = clBlack;
    TPoint FBrushOrigin, FWindowOrg;
    HGDIOBJ FHPen = 0, FHBrush = 0, FHFont = 0;
    std::vector<TRect> FClipRects;
    int32_t FTextCharacterExtra = 0;
    std::unique_ptr<TBitmap> FOwnedBitmap;
    HDC FDC = 0;
    TCriticalSection FLock;
    int32_t FLockCount = 0;
    std::unique_ptr<TKTBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TFont> FKTFont;
    TCanvasStates FState = 0;
    int32_t FArcDirection = 0;
};

// The class of the canvases made for device contexts.
class TCanvasImpl : public TCanvasQuartzEx {
public:
    using TCanvasQuartzEx::TCanvasQuartzEx;
};

// Makes TCanvasQuartzEx the class of every canvas the platform bitmaps make.
void RegisterCanvasQuartzEx();

// Red, green, blue and alpha as 0..1, the alpha multiplied by opacity.
struct TRGBAF {
    float R = 0, G = 0, B = 0, A = 0;
};
TRGBAF AlphaColorToRGBA(TAlphaColor color, float opacity);

// A saved canvas state: the painter's state with the device context's text alignment.
class TCanvasSaveStateEx {
public:
    void Assign(TCanvasQuartzEx& canvas);
    void AssignTo(TCanvasQuartzEx& canvas) const;

private:
    Ui::TPlatformBrush FFill;
    Ui::TStrokeBrush FStroke;
    Ui::TPlatformFont FFont;
    uint32_t FTextAlign = 0;
    bool FHasPainterState = false;
};

// Saves a canvas's state at creation and puts it back when destroyed.
class TCanvasRecall {
public:
    explicit TCanvasRecall(TCanvasQuartzEx& canvas);
    ~TCanvasRecall();
    void Forget() { FCanvas = nullptr; }
    TCanvasRecall(const TCanvasRecall&) = delete;
    TCanvasRecall& operator=(const TCanvasRecall&) = delete;

private:
    TCanvasQuartzEx* FCanvas;
    TCanvasSaveStateEx FSaved;
};
