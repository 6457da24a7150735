// The VCL canvas operations on platform canvases: the drawing vocabulary of the program's
// drawing code, going to the drawing layer's canvas.
#pragma once

#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/QuartzCanvas.h"

#include <QString>
#include <vector>

QV_DECLARE_EXCEPTION(EInvalidCast, Exception);

// DrawText flags.
constexpr uint32_t DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                   DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80,
                   DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                   DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000,
                   DT_MODIFYSTRING = 0x10000, DT_RTLREADING = 0x20000, DT_WORD_ELLIPSIS = 0x40000,
                   DT_NOFULLWIDTHCHARBREAK = 0x80000, DT_HIDEPREFIX = 0x100000, DT_PREFIXONLY = 0x200000;
// ExtTextOut options.
constexpr uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_RTLREADING = 0x80;
constexpr uint32_t SRCCOPY = 0x00CC0020;

enum TTextFormats : uint8_t {
    tfBottom, tfCalcRect, tfCenter, tfEditControl, tfEndEllipsis, tfPathEllipsis, tfExpandTabs, tfExternalLeading,
    tfLeft, tfModifyString, tfNoClip, tfNoPrefix, tfRight, tfRtlReading, tfSingleLine, tfTop, tfVerticalCenter,
    tfWordBreak, tfHidePrefix, tfNoFullWidthCharBreak, tfPrefixOnly, tfTabStop, tfWordEllipsis, tfComposited
};
// A set of TTextFormats: bit n stands for the member of ordinal n.
using TTextFormat = uint32_t;
constexpr TTextFormat TextFormatBit(TTextFormats f) { return TTextFormat(1u << f); }
QString TextFormatName(TTextFormats f);

// The DrawText flags of a text-format set and back (tfLeft and tfTop always included).
struct TTextFormatFlags {
    uint32_t FValue = 0;
    static TTextFormatFlags FromSet(TTextFormat set);
    TTextFormat ToSet() const;
};

enum TCanvasOrientation : uint8_t { coLeftToRight, coRightToLeft };

// Text in a rectangle on a device-context canvas with DrawText flags: DT_CALCRECT measures
// (the rectangle's right and bottom become the text's extent), otherwise the text is drawn
// aligned by DT_CENTER/DT_RIGHT and DT_VCENTER/DT_BOTTOM, broken at words with DT_WORDBREAK.
// Answers the text's height.
int32_t CanvasDrawText(TCanvasQuartzEx& canvas, QString& text, TRect& rect, uint32_t flags);
// Text at (x, y) with ETO_OPAQUE (the rectangle filled with the background colour first) and
// ETO_CLIPPED (clipped to the rectangle).
void CanvasExtTextOut(TCanvasQuartzEx& canvas, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                      const QString& text);
// Copies a rectangle of the source canvas's bitmap scaled into the destination rectangle.
void CanvasStretchBlt(TCanvasQuartzEx& dest, const TRect& destRect, TCanvasQuartzEx& source, const TRect& srcRect,
                      uint32_t rop);

class TGraphic;

// Polygon and polyline paths with the canvas's current fill and stroke (no tool selection):
// the fill through the points, the outline through the pixel centres.
void CanvasPolygon(TCanvasQuartzEx& canvas, const std::vector<TPoint>& points);
void CanvasPolyline(TCanvasQuartzEx& canvas, const std::vector<TPoint>& points);
// The dotted focus frame.
void CanvasFocusRect(TCanvasQuartzEx& canvas, const TRect& r);

// The VCL canvas operations on a platform canvas. Operations that need the drawing layer's
// canvas raise EInvalidCast on any other canvas class.
class TCanvasCHelper {
public:
    explicit TCanvasCHelper(Ui::TPlatformCanvas& canvas) : FCanvas(canvas) {}
    explicit TCanvasCHelper(TBitmap& bitmap) : FCanvas(bitmap.Canvas()) {}

    TCanvasQuartzEx& Quartz() const;
    HDC Handle();
    TKTBrush& Brush();
    TPen& Pen();
    TFont& Font();
    void SetBrush(const TKTBrush& v) { Brush().Assign(v); }
    void SetPen(const TPen& v) { Pen().Assign(v); }
    void SetFont(const TFont& v) { Font().Assign(v); }

    void MoveTo(int32_t x, int32_t y) { Quartz().MoveTo(x, y); }
    void LineTo(int32_t x, int32_t y) { Quartz().LineTo(x, y); }
    TPoint PenPos() const { return Quartz().GetCurrentPosition(); }
    void SetPenPos(const TPoint& p) { Quartz().MoveTo(p.X, p.Y); }
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Quartz().Rectangle(x1, y1, x2, y2); }
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void RoundRect(const TRect& r, int32_t cx, int32_t cy) { RoundRect(r.Left, r.Top, r.Right, r.Bottom, cx, cy); }
    void FillRect(const TRect& r);
    void FillRect(const TRectF& r);
    void FillRect(const TRect& r, TKTBrush& brush);
    void FillRect(const TRectF& r, TKTBrush& brush);
    void FrameRect(const TRect& r);
    void FrameRect(const TRect& r, TPen& pen) { Quartz().FrameRect(r, pen); }
    void Polygon(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPointF>& points);
    void Polyline(const std::vector<TPoint>& points);
    bool Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
    {
        return Quartz().Arc(x1, y1, x2, y2, x3, y3, x4, y4);
    }
    void TextOut(int32_t x, int32_t y, const QString& text) { Quartz().TextOut(float(x), float(y), text); }
    void TextOut(float x, float y, const QString& text) { Quartz().TextOut(x, y, text); }
    void TextRect(TRect& rect, QString& text, TTextFormat format);
    void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text);
    int32_t TextWidth(const QString& text);
    int32_t TextHeight(const QString& text);
    TSize TextExtent(const QString& text);
    // The platform canvas's own measurement in its platform font (any canvas class), not the
    // font layouts' measurement in the VCL font.
    float InheritedTextWidth(const QString& text) const { return FCanvas.TextWidth(text); }
    float InheritedTextHeight(const QString& text) const { return FCanvas.TextHeight(text); }
    void MeasureText(TRectF& rect, const QString& text, bool wordWrap);
    void FillText(const TRectF& rect, const QString& text, bool wordWrap, float opacity, uint32_t flags, int hAlign,
                  int vAlign);
    void Draw(int32_t x, int32_t y, TGraphic* graphic);
    // At a fractional position: the rectangle's edges rounded (halves to even).
    void Draw(float x, float y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    void DrawBitmap(TBitmap& bitmap, const TRectF& src, const TRectF& dst, float opacity, bool highSpeed);
    void CopyRect(const TRect& dest, TCanvasQuartzEx& canvas, const TRect& source);
    void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color);
    void DrawFocusRect(const TRect& r);
    void SetAntialias(bool enable);
    // The painter of the open scene (nil outside a scene).
    QPainter* GetCGContext() const { return FCanvas.Context(); }
    TRect ClipRect() const;
    void Lock();
    void Unlock();
    int32_t LockCount() const { return Quartz().LockCount(); }
    TColor Pixel(int32_t x, int32_t y) { return AlphaColorToColor(Quartz().GetPixelAlphaC(x, y)); }
    TColor GetPixel(int32_t x, int32_t y) { return Pixel(x, y); }
    void SetPixel(int32_t x, int32_t y, TColor c) { Quartz().SetPixel(x, y, c); }
    static std::unique_ptr<TCanvasQuartzEx> CreateForBitmap(TBitmap& bitmap);
    void Refresh() {}
    uint32_t TextFlags() const { return 0; }
    void SetTextFlags(uint32_t) {}
    TCanvasOrientation CanvasOrientation() const { return coLeftToRight; }

private:
    // The drawing layer's canvas for the tool getters ("Canvas is wrong class" otherwise).
    TCanvasQuartzEx& ToolCanvas() const;
    Ui::TPlatformCanvas& FCanvas;
};
