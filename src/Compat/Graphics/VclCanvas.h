// The VCL canvas interface and the canvas that draws through a device-context handle.
#pragma once

#include "Compat/Graphics/CanvasHelper.h"

// Passed to FloodFill: fsSurface fills the area that has the given colour, and fsBorder fills out
// to a border of that colour.
enum TFillStyle : uint8_t { fsSurface, fsBorder };
enum TFillMode : uint8_t { fmAlternate, fmWinding };

// The abstract VCL canvas.
class TCustomCanvas : public TObject {
public:
    TCustomCanvas() = default;

    virtual TCanvasOrientation GetCanvasOrientation() = 0;
    virtual TRect GetClipRect() = 0;
    virtual TPoint GetPenPos() = 0;
    virtual TColor GetPixel(int32_t x, int32_t y) = 0;
    virtual void SetPenPos(const TPoint& value) = 0;
    virtual void SetPixel(int32_t x, int32_t y, TColor value) = 0;
    // TVCLCanvas fires these around its drawing calls: Changing before the states are set up, and
    // Changed after a successful draw. Each calls its handler only when one is set.
    virtual void Changed();
    virtual void Changing();
    // Sets up the listed states before drawing. TVCLCanvas sets up only those that are not yet
    // valid.
    virtual void RequiredState(TCanvasStates required) = 0;
    virtual void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) = 0;
    virtual void ArcTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) = 0;
    virtual void AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle, float sweepAngle) = 0;
    virtual void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) = 0;
    virtual void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) = 0;
    virtual void Draw(int32_t x, int32_t y, TGraphic* graphic) = 0;
    // The opacity runs from 0 to 255 and is scaled to 0..1 for drawing.
    virtual void Draw(int32_t x, int32_t y, TGraphic* graphic, uint8_t opacity) = 0;
    virtual void DrawFocusRect(const TRect& r) = 0;
    virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void FillRect(const TRect& r) = 0;
    virtual void FloodFill(int32_t x, int32_t y, TColor color, TFillStyle style) = 0;
    virtual void FrameRect(const TRect& r) = 0;
    virtual void LineTo(int32_t x, int32_t y) = 0;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) = 0;
    virtual void Polygon(const std::vector<TPoint>& points) = 0;
    virtual void Polyline(const std::vector<TPoint>& points) = 0;
    virtual void PolyBezier(const std::vector<TPoint>& points) = 0;
    virtual void PolyBezierTo(const std::vector<TPoint>& points) = 0;
    virtual void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void Refresh() = 0;
    virtual void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) = 0;
    virtual void StretchDraw(const TRect& rect, TGraphic* graphic) = 0;
    virtual TSize TextExtent(const QString& text) = 0;
    virtual void TextOut(int32_t x, int32_t y, const QString& text) = 0;
    // The format can change rect, since DT_CALCRECT measures into it. It can also change text,
    // since tfModifyString cuts it at the first NUL.
    virtual void TextRect(TRect& rect, QString& text, TTextFormat format) = 0;
    virtual void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text) = 0;

    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(const TRect& r, int32_t cx, int32_t cy) { RoundRect(r.Left, r.Top, r.Right, r.Bottom, cx, cy); }
    // Both measure through TextExtent, which on TVCLCanvas needs a handle with the font selected.
    int32_t TextWidth(const QString& text) { return TextExtent(text).cx; }
    int32_t TextHeight(const QString& text) { return TextExtent(text).cy; }

    // Lock waits on FLock. TryLock never waits and fails while any thread holds or is waiting for
    // the lock. Each Lock, and each TryLock that succeeds, needs one Unlock.
    void Lock();
    bool TryLock();
    void Unlock();
    // Counts threads that hold the lock and threads waiting for it. It is read here without the
    // list lock.
    int32_t LockCount() const { return FLockCount; }
    uint32_t TextFlags() const { return FTextFlags; }
    // ETO_ flags passed to text output; ETO_RTLREADING turns on the right-to-left handling.
    void SetTextFlags(uint32_t v) { FTextFlags = v; }
    TCanvasOrientation CanvasOrientation() { return GetCanvasOrientation(); }
    TRect ClipRect() { return GetClipRect(); }
    TPoint PenPos() { return GetPenPos(); }

    // The handlers receive the canvas as their sender.
    std::function<void(TObject*)> OnChange, OnChanging;

protected:
    uint32_t FTextFlags = 0;
    // Shared with the canvas's font, pen and brush through SetOwnerCriticalSection.
    TCriticalSection FLock;
    // Changed only while the canvas list lock is held.
    int32_t FLockCount = 0;
};

// Draws through the drawing layer's canvas behind a device-context handle. Descendants obtain
// the handle in CreateHandle.
class TVCLCanvas : public TCustomCanvas {
public:
    // Creates the font, pen and brush and adds the canvas to the program's canvas list.
    TVCLCanvas();
    ~TVCLCanvas() override;

    // Creates the handle through CreateHandle when needed and selects the font, pen and brush
    // before returning it.
    HDC Handle();
    // 0 releases the current handle. A new handle takes over the pen position saved from the old
    // one.
    void SetHandle(HDC value);
    // Does not create a handle.
    bool HandleAllocated() const { return FHandle != 0; }
    TFont& Font() { return *FFont; }
    TPen& Pen() { return *FPen; }
    TKTBrush& Brush() { return *FBrush; }
    // Copies the values into the canvas's own font, which the canvas keeps owning; SetPen and
    // SetBrush do the same for their objects.
    void SetFont(const TFont& v) { FFont->Assign(v); }
    void SetPen(const TPen& v) { FPen->Assign(v); }
    void SetBrush(const TKTBrush& v) { FBrush->Assign(v); }
    // The raster operation CopyRect uses; SRCCOPY by default.
    uint32_t CopyMode() const { return FCopyMode; }
    void SetCopyMode(uint32_t v) { FCopyMode = v; }

    TCanvasOrientation GetCanvasOrientation() override;
    TRect GetClipRect() override;
    TPoint GetPenPos() override;
    TColor GetPixel(int32_t x, int32_t y) override;
    // Moves the current position without drawing.
    void SetPenPos(const TPoint& value) override { MoveTo(value.X, value.Y); }
    void SetPixel(int32_t x, int32_t y, TColor value) override;
    void RequiredState(TCanvasStates required) override;
    void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
    // ArcTo, AngleArc, Chord, Pie, PolyBezier, PolyBezierTo and FloodFill are the flat drawing
    // functions of the same name on the handle, with what those do on a canvas's device context
    // (ArcTo draws the line and moves; Chord and Pie raise; AngleArc, the Bézier curves and flood
    // fills exist for stand-alone device contexts only and fail their assertion).
    void ArcTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
    void AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle, float sweepAngle) override;
    void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
    void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
    void PolyBezier(const std::vector<TPoint>& points) override;
    void PolyBezierTo(const std::vector<TPoint>& points) override;
    void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) override;
    void Draw(int32_t x, int32_t y, TGraphic* graphic) override;
    void Draw(int32_t x, int32_t y, TGraphic* graphic, uint8_t opacity) override;
    void DrawFocusRect(const TRect& r) override;
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void FillRect(const TRect& r) override;
    void FloodFill(int32_t x, int32_t y, TColor color, TFillStyle style) override;
    void FrameRect(const TRect& r) override;
    void LineTo(int32_t x, int32_t y) override;
    void MoveTo(int32_t x, int32_t y) override;
    void Polygon(const std::vector<TPoint>& points) override;
    void Polyline(const std::vector<TPoint>& points) override;
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void Refresh() override;
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) override;
    void StretchDraw(const TRect& rect, TGraphic* graphic) override;
    TSize TextExtent(const QString& text) override;
    void TextOut(int32_t x, int32_t y, const QString& text) override;
    void TextRect(TRect& rect, QString& text, TTextFormat format) override;
    void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text) override;
    // Stretches the source rectangle of canvas into dest on this canvas, using CopyMode.
    void CopyRect(const TRect& dest, TVCLCanvas& canvas, const TRect& source);

    using TCustomCanvas::Ellipse;
    using TCustomCanvas::Rectangle;
    using TCustomCanvas::RoundRect;

    // All live canvases (the program's canvas list).
    static int CanvasCount();

protected:
    // Does nothing here. A canvas that was given no handle through SetHandle therefore raises
    // EInvalidOperation on its first drawing call.
    virtual void CreateHandle() {}
    // The drawing layer's canvas behind the handle.
    TCanvasQuartzEx& DC();

private:
    void DeselectHandles();
    void FontChanged();
    void PenChanged();
    void BrushChanged();
    // Draws the graphic into rect inside a scene at an opacity from 0 to 1. Callers set up the
    // states first.
    void DrawGraphic(const TRect& rect, TGraphic* graphic, float opacity);
    // Changing, the states, the drawing on the canvas behind the handle in a scene, Changed.
    template <typename F>
    void Paint(TCanvasStates states, F&& draw);

    // 0 while no handle is set.
    HDC FHandle = 0;
    // Bits for the handle, font, pen and brush that are set up on the context. The change handlers
    // and DeselectHandles clear them.
    TCanvasStates FState = 0;
    // Owned by the canvas. Their OnChange handlers capture this canvas, so they must not outlive
    // it.
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TKTBrush> FBrush;
    // The pen position saved when a live handle is released, and restored on the next handle.
    TPoint FPenPos;
    uint32_t FCopyMode = SRCCOPY;
};
