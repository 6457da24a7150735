/*
 * Draws layout content through FMatrix, which callers set with SetMatrix before drawing.
 * World-transformed calls install it as the device context's world transformation for one call
 * through TWorldScope; coordinate-transformed calls push their points through TransformPoint and
 * draw with the world reset. Wrapped text goes through WrapLines, which cuts lines with FitCount,
 * and then TextRectWrapped, which aligns each line and draws it with DrawTextRun. Between
 * BeginPath and StrokeAndFillPath, MoveTo and LineTo record device points in FPath instead of
 * drawing.
 */
#include "DTP/DtpCanvas.h"

#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Graphic.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/GdiShapes.h"
#include "Compat/WinApi/GdiText.h"
#include "DTP/DtpUtil.h"

#include <QStringList>
#include <cmath>

namespace {
constexpr qsizetype MaxLineChars = 4096;
}

TdtpCanvas::TdtpCanvas(TCanvasQuartzEx& canvas) : FCanvas(canvas) {}

TKTBrush& TdtpCanvas::Brush() { return FCanvas.Brush(); }
TFont& TdtpCanvas::Font() { return FCanvas.KTFont(); }
TPen& TdtpCanvas::Pen() { return FCanvas.Pen(); }
HDC TdtpCanvas::Handle() { return FCanvas.Handle(); }

void TdtpCanvas::SetWorld(const TMatrix& m)
{
    const TXForm x = MatrixToXForm(m);
    SetWorldTransform(Handle(), XFORM{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy});
}

void TdtpCanvas::ResetWorld() { SetWorldTransform(Handle(), XFORM{}); }

namespace {
// Sets the world transformation for one operation and always puts the identity back, also
// when the operation raises, so world-transformed and coordinate operations mix freely.
class TWorldScope {
public:
    explicit TWorldScope(TdtpCanvas& c, const std::function<void(const TMatrix&)>& set,
                         const std::function<void()>& reset)
        : FReset(reset)
    {
        set(c.Matrix());
    }
    ~TWorldScope() { FReset(); }

private:
    std::function<void()> FReset;
};
} // namespace

// Declares a local named world, so one operation holds one scope; it binds to this object's
// SetWorld and ResetWorld.
#define QV_WORLD_SCOPE TWorldScope world(*this, [this](const TMatrix& m) { SetWorld(m); }, [this] { ResetWorld(); })

void TdtpCanvas::Rectangle(const TRect& r)
{
    QV_WORLD_SCOPE;
    TCanvasCHelper(FCanvas).Rectangle(r);
}

void TdtpCanvas::Ellipse(const TRect& r)
{
    QV_WORLD_SCOPE;
    TCanvasCHelper(FCanvas).Ellipse(r);
}

void TdtpCanvas::FillRect(const TRect& r)
{
    QV_WORLD_SCOPE;
    TCanvasCHelper(FCanvas).FillRect(r);
}

bool TdtpCanvas::LineWidth(const QString& text, int32_t& width)
{
    FCanvas.RequiredState(csHandleValid | csFontValid);
    TSize size{};
    if (!GetTextExtentPoint32(Handle(), text, int32_t(text.size()), &size))
        return false;
    width = size.cx;
    return true;
}

void TdtpCanvas::DrawTextRun(int32_t x, int32_t y, const TRect* clip, const QString& text)
{
    const TMatrix& m = FMatrix;
    const uint32_t options = clip ? ETO_CLIPPED : 0;
    // The fast path needs positive scales and no rotation, shear or perspective. Only the vertical
    // scale resizes the font: a height of 20 with m22 of 1.5 draws at 30, and the height goes back
    // to 20 so later measuring sees the page-unit font.
    if (m.m12 == 0 && m.m21 == 0 && m.m13 == 0 && m.m23 == 0 && m.m33 == 1 && m.m11 > 0 && m.m22 > 0) {
        // Scaled and moved only: the text is drawn upright at the device size, on the layer's
        // cached glyph path; a world transformation would fill every glyph from its outline.
        TFont& font = FCanvas.KTFont();
        const int32_t height = font.Height();
        const TPoint p = TransformPoint(TPoint{x, y}, m);
        const TRect box = clip ? NormalizeRect(TransformRect(*clip, m)) : TRect{};
        font.SetHeight(RoundToInt(height * m.m22));
        FCanvas.RequiredState(csHandleValid | csFontValid | csBrushValid);
        ExtTextOut(Handle(), p.X, p.Y, options, clip ? &box : nullptr, text, int32_t(text.size()), nullptr);
        font.SetHeight(height);
        return;
    }
    QV_WORLD_SCOPE;
    FCanvas.RequiredState(csHandleValid | csFontValid | csBrushValid);
    ExtTextOut(Handle(), x, y, options, clip, text, int32_t(text.size()), nullptr);
}

void TdtpCanvas::TextRect(const TRect& r, int32_t x, int32_t y, const QString& text)
{
    DrawTextRun(x, y, &r, text);
}

void TdtpCanvas::TextOut(int32_t x, int32_t y, const QString& text)
{
    DrawTextRun(x, y, nullptr, text);
}

// Answers all characters when they fit. Otherwise it breaks just after the last space at or before
// the first overflowing character, or else takes the count that fits, but at least 1; a failed
// measurement also answers 1. For "ab cd" with room for four characters, fit is 4 and the space is
// at position 3, so the line is "ab " and "cd" is left over.
int32_t TdtpCanvas::FitCount(const QString& text, int32_t width)
{
    int32_t fit = 0;
    TSize size{};
    const int32_t n = int32_t(text.size());
    if (!GetTextExtentExPoint(Handle(), reinterpret_cast<const char16_t*>(text.utf16()), n, std::max(width, 0), &fit,
                              nullptr, &size))
        return 1;
    if (fit >= n)
        return n;
    // A space at 1-based position p ends the line there (it is trimmed with the line).
    for (int32_t p = fit + 1; p >= 2; --p)
        if (text[p - 1] == u' ')
            return p;
    return std::max(fit, 1);
}

// An empty paragraph adds no line. Trailing spaces and control characters (codes below 33) are
// trimmed from each cut line.
QStringList TdtpCanvas::WrapLines(const QString& text, int32_t width, int32_t height)
{
    QStringList lines;
    FCanvas.RequiredState(csHandleValid | csFontValid);
    TEXTMETRICW tm{};
    const int32_t lineHeight = GetTextMetrics(Handle(), &tm) ? tm.tmHeight : 0;
    for (QString paragraph : text.split(u'\r')) {
        while (!paragraph.isEmpty()) {
            // No line of a text box holds more than a few thousand characters: measuring only
            // that much keeps a huge paragraph from a layout file from costing its whole length
            // for every line.
            const int32_t n = FitCount(paragraph.left(MaxLineChars), width);
            QString line = paragraph.left(n);
            paragraph.remove(0, n);
            while (!line.isEmpty() && line.back().unicode() < 33)
                line.chop(1);
            lines.append(line);
            // Taken in 64 bits so the product cannot overflow; the line that first crosses the
            // bottom is kept, and only the rest of its paragraph is dropped.
            if (int64_t(lines.size()) * lineHeight > height)
                break; // the rest of this paragraph lies below the box
        }
    }
    return lines;
}

void TdtpCanvas::TextRectWrapped(const TRect& r, int32_t x, int32_t y, const QString& text, TDtpAlignment alignment)
{
    if (text.isEmpty())
        return;
    const int32_t width = r.Right - r.Left, height = r.Bottom - r.Top;
    FCanvas.RequiredState(csHandleValid | csFontValid);
    TEXTMETRICW tm{};
    const int32_t lineHeight = GetTextMetrics(Handle(), &tm) ? tm.tmHeight : 0;
    const QStringList lines = WrapLines(text, width, height);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty())
            continue;
        int32_t w = 0;
        if (!LineWidth(line, w))
            return;
        const int32_t ly = y + i * lineHeight;
        int32_t lx = x;
        if (alignment == TDtpAlignment::RightJustify)
            lx = x + width - w;
        else if (alignment == TDtpAlignment::Center)
            lx = x + width / 2 - w / 2;
        DrawTextRun(lx, ly, &r, line);
    }
}

// Each corner is transformed on its own, so a rotated frame is the turned quadrilateral drawn with
// a device-pixel pen; it draws on the wrapped canvas directly, so an open path does not record it.
void TdtpCanvas::FrameRect(const TRect& r)
{
    const TPoint a = TransformPoint(TPoint{r.Left, r.Top}, FMatrix);
    const TPoint b = TransformPoint(TPoint{r.Right, r.Top}, FMatrix);
    const TPoint c = TransformPoint(TPoint{r.Right, r.Bottom}, FMatrix);
    const TPoint d = TransformPoint(TPoint{r.Left, r.Bottom}, FMatrix);
    FCanvas.RequiredState(csHandleValid | csPenValid);
    FCanvas.MoveTo(a.X, a.Y);
    FCanvas.LineTo(b.X, b.Y);
    FCanvas.LineTo(c.X, c.Y);
    FCanvas.LineTo(d.X, d.Y);
    FCanvas.LineTo(a.X, a.Y);
}

void TdtpCanvas::MoveTo(int32_t x, int32_t y)
{
    // In an open path, MoveTo restarts the figure at this point and drops the points recorded
    // before it.
    const TPoint p = TransformPoint(TPoint{x, y}, FMatrix);
    if (FPathOpen) {
        FPath.assign(1, p);
        return;
    }
    FCanvas.MoveTo(p.X, p.Y);
}

void TdtpCanvas::LineTo(int32_t x, int32_t y)
{
    const TPoint p = TransformPoint(TPoint{x, y}, FMatrix);
    if (FPathOpen) {
        FPath.push_back(p);
        return;
    }
    FCanvas.RequiredState(csHandleValid | csPenValid);
    FCanvas.LineTo(p.X, p.Y);
}

void TdtpCanvas::Arrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    MoveTo(x1, y1);
    LineTo(x2, y2);
    // The barbs are the page-unit offsets (-10, -10) and (-10, 10), turned by the line's angle and
    // added to the tip. For a line pointing right with no turn, they end at (x2 - 10, y2 - 10) and
    // (x2 - 10, y2 + 10).
    const double a = std::atan2(double(y2) - y1, double(x2) - x1);
    const TMatrix rot = RotationMatrix(a);
    auto barb = [&](double ox, double oy) {
        const double bx = ox * rot.m11 + oy * rot.m21, by = ox * rot.m12 + oy * rot.m22;
        return TPoint{RoundToInt(x2 + bx), RoundToInt(y2 + by)};
    };
    const TPoint b1 = barb(-10, -10), b2 = barb(-10, 10);
    MoveTo(x2, y2);
    LineTo(b1.X, b1.Y);
    MoveTo(x2, y2);
    LineTo(b2.X, b2.Y);
}

void TdtpCanvas::StretchDraw(const TRect& r, TGraphic* graphic)
{
    // Only the corners are transformed and normalized, so the picture stays axis-aligned under
    // rotation.
    const TRect d = NormalizeRect(TransformRect(r, FMatrix));
    TCanvasCHelper(FCanvas).StretchDraw(d, graphic);
}

void TdtpCanvas::DrawHandle(const TPoint& p, int32_t size)
{
    // The centre follows the matrix but size is in device pixels, so handles keep their size at
    // any zoom.
    const TPoint c = TransformPoint(p, FMatrix);
    TCanvasCHelper(FCanvas).Ellipse(c.X - size, c.Y - size, c.X + size, c.Y + size);
}

void TdtpCanvas::DrawPlaceHolder(const TRect& r)
{
    // Leaves the pen black and the brush white for later drawing.
    Pen().SetColor(clBlack);
    Brush().SetColor(clWhite);
    Rectangle(r);
    MoveTo(r.Left, r.Top);
    LineTo(r.Right, r.Bottom);
    MoveTo(r.Right, r.Top);
    LineTo(r.Left, r.Bottom);
}

// The canvas's device context keeps no path of its own, so the facade records the figure's
// device points and fills and strokes it as one polygon.
void TdtpCanvas::BeginPath()
{
    FPathOpen = true;
    FPath.clear();
}

void TdtpCanvas::EndPath() { FPathOpen = false; }

void TdtpCanvas::StrokeAndFillPath()
{
    // Fewer than two points draw nothing; the points are cleared either way, so a figure is drawn
    // at most once.
    FPathOpen = false;
    if (FPath.size() >= 2)
        TCanvasCHelper(FCanvas).Polygon(FPath);
    FPath.clear();
}

TRect TdtpCanvas::ClipRect()
{
    TRect clip{};
    FCanvas.GetClipBox(clip);
    TMatrix inverse;
    double det = 0;
    // A matrix without an inverse gives an empty rectangle.
    if (!MatrixInverse(FMatrix, inverse, det))
        return TRect{};
    return TransformRect(clip, inverse);
}

// ---------------------------------------------------------------------------------------------

TdtpCanvasRender::TdtpCanvasRender(TdtpCanvas& canvas) : TCanvasRenderGDI(canvas.Canvas()), FCanvas(&canvas) {}

void TdtpCanvasRender::TextOut(int32_t x, int32_t y, const QString& text) { FCanvas->TextOut(x, y, text); }
