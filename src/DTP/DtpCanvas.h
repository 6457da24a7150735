// The layout drawing canvas: a facade over the canvas being painted and the page-to-device
// matrix. Figures, fills and text are drawn with the matrix as the device context's world
// transformation (their pens and glyphs scale and turn with the page); frames, handles, lines and
// pictures only have their coordinates transformed (device-pixel lines, upright pictures).
// Made for one paint on the main thread and freed after it; it owns nothing.
#pragma once

#include "Compat/Graphics/Graphic.h"
#include "Presentation/MarkupCanvasRender.h"
#include "Units/Geometry.h"

class TCanvasQuartzEx;
class TFont;
class TGraphic;
class TKTBrush;
class TPen;

// Text alignments of the layout's text boxes; the ordinals are those of the file.
enum class TDtpAlignment : uint8_t { LeftJustify, RightJustify, Center };

class TdtpCanvas {
public:
    explicit TdtpCanvas(TCanvasQuartzEx& canvas);
    TdtpCanvas(const TdtpCanvas&) = delete;
    TdtpCanvas& operator=(const TdtpCanvas&) = delete;

    TCanvasQuartzEx& Canvas() const { return FCanvas; }
    const TMatrix& Matrix() const { return FMatrix; }
    void SetMatrix(const TMatrix& m) { FMatrix = m; }
    TKTBrush& Brush();
    TFont& Font();
    TPen& Pen();
    HDC Handle();

    // World-transformed.
    void Rectangle(const TRect& r);
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Rectangle(TRect{x1, y1, x2, y2}); }
    void Ellipse(const TRect& r);
    void FillRect(const TRect& r);
    void TextRect(const TRect& r, int32_t x, int32_t y, const QString& text);
    void TextOut(int32_t x, int32_t y, const QString& text);
    // Word-wrapped text in the box (see DESIGN.md); lines beyond the box's height are dropped.
    void TextRectWrapped(const TRect& r, int32_t x, int32_t y, const QString& text, TDtpAlignment alignment);

    // Coordinate-transformed (device-pixel pens).
    void FrameRect(const TRect& r);
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void Arrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void StretchDraw(const TRect& r, TGraphic* graphic);
    void DrawHandle(const TPoint& p, int32_t size);
    void DrawPlaceHolder(const TRect& r);

    // A figure of MoveTo/LineTo points between BeginPath and EndPath, filled with the brush and
    // outlined with the pen (device-pixel width) by StrokeAndFillPath.
    void BeginPath();
    void EndPath();
    void StrokeAndFillPath();
    // The canvas's clip rectangle in page units (the inverse matrix applied to its corners).
    TRect ClipRect();

    // The lines TextRectWrapped draws for a text: the word wrap of the text into the width with
    // the canvas's current font (the font as given, measured without the matrix).
    QStringList WrapLines(const QString& text, int32_t width, int32_t height);

private:
    void SetWorld(const TMatrix& m);
    void ResetWorld();
    // Text at (x, y) in page units, clipped to the rectangle when given.
    void DrawTextRun(int32_t x, int32_t y, const TRect* clip, const QString& text);
    // The width of a line in the current font; false when measuring failed.
    bool LineWidth(const QString& text, int32_t& width);
    int32_t FitCount(const QString& text, int32_t width);

    TCanvasQuartzEx& FCanvas;
    TMatrix FMatrix{0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool FPathOpen = false;
    std::vector<TPoint> FPath;
};

// The markup renderer's back end drawing through the facade: its text follows the page matrix;
// measuring, pictures and lines are the device-context back end's own on the wrapped canvas.
class TdtpCanvasRender : public TCanvasRenderGDI {
public:
    explicit TdtpCanvasRender(TdtpCanvas& canvas);
    void TextOut(int32_t x, int32_t y, const QString& text) override;

private:
    TdtpCanvas* FCanvas;
};
