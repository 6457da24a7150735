/*
 * Implements the VCL-style canvas helper over TCanvasQuartzEx, together with the flat text and
 * copy functions the canvases use. Text formats convert between set bits and DT_ flags through one
 * table indexed by enum position. Each helper method casts the wrapped canvas to TCanvasQuartzEx
 * and calls RequiredState so the tools it needs are current. It then draws through the platform
 * canvas. Several methods open a scene with BeginScene only when none is open, and end only the
 * scene they opened.
 */
#include "Compat/Graphics/CanvasHelper.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiText.h"
#include "Compat/WinApi/HandleTable.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// The table is indexed directly by f in enum order, so f must be one of the 24 enumerators from
// tfBottom to tfComposited.
QString TextFormatName(TTextFormats f)
{
    static const char* const names[] = {
        "tfBottom", "tfCalcRect", "tfCenter", "tfEditControl", "tfEndEllipsis", "tfPathEllipsis",
        "tfExpandTabs", "tfExternalLeading", "tfLeft", "tfModifyString", "tfNoClip", "tfNoPrefix",
        "tfRight", "tfRtlReading", "tfSingleLine", "tfTop", "tfVerticalCenter", "tfWordBreak",
        "tfHidePrefix", "tfNoFullWidthCharBreak", "tfPrefixOnly", "tfTabStop", "tfWordEllipsis", "tfComposited"};
    return QString::fromLatin1(names[f]);
}

namespace {
// The DT_ flag for each TTextFormats position, in enum order; tfLeft, tfTop and tfComposited hold
// 0 because DT_LEFT and DT_TOP are zero in Windows and tfComposited has no flag.
constexpr uint32_t TextFormatFlagValues[] = {
    DT_BOTTOM, DT_CALCRECT, DT_CENTER, DT_EDITCONTROL, DT_END_ELLIPSIS, DT_PATH_ELLIPSIS, DT_EXPANDTABS,
    DT_EXTERNALLEADING, 0, DT_MODIFYSTRING, DT_NOCLIP, DT_NOPREFIX, DT_RIGHT, DT_RTLREADING, DT_SINGLELINE, 0,
    DT_VCENTER, DT_WORDBREAK, DT_HIDEPREFIX, DT_NOFULLWIDTHCHARBREAK, DT_PREFIXONLY, DT_TABSTOP, DT_WORD_ELLIPSIS, 0};

// Converts an edge-based rectangle into origin and size, so TRectF{1, 2, 4, 6} becomes a QRectF at
// (1, 2) of size 3 × 4.
QRectF ToQ(const TRectF& r)
{
    return QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}
QRectF ToQ(const TRect& r)
{
    return QRectF(r.Left, r.Top, r.Width(), r.Height());
}
} // namespace

// ORs in the flag of each set bit; bits whose table value is 0 add nothing. For example, tfCenter
// | tfWordBreak (bits 2 and 17) gives DT_CENTER | DT_WORDBREAK.
TTextFormatFlags TTextFormatFlags::FromSet(TTextFormat set)
{
    TTextFormatFlags f;
    for (int i = 0; i <= tfComposited; ++i)
        if (set & (1u << i))
            f.FValue |= TextFormatFlagValues[i];
    return f;
}

// tfLeft and tfTop are always in the answer because their zero flags cannot be detected. Any other
// bit is added only when every bit of its nonzero flag is present in FValue.
TTextFormat TTextFormatFlags::ToSet() const
{
    TTextFormat set = TextFormatBit(tfLeft) | TextFormatBit(tfTop);
    for (int i = 0; i <= tfComposited; ++i)
        if (TextFormatFlagValues[i] && (FValue & TextFormatFlagValues[i]) == TextFormatFlagValues[i])
            set |= 1u << i;
    return set;
}

// ---- device-context text and copies used by the canvases ----

int32_t CanvasDrawText(TCanvasQuartzEx& canvas, QString& text, TRect& rect, uint32_t flags)
{
    // The text is measured first. With DT_CALCRECT, only rect's right and bottom edges take the
    // measured values and nothing is drawn; either way the answer is the measured height.
    auto layout = canvas.FontLayout();
    // Word breaking applies only when DT_WORDBREAK is set without DT_SINGLELINE.
    bool wrap = (flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE);
    TRect measured = rect;
    layout->MeasureText(measured, text, wrap);
    int32_t height = measured.Height();
    if (flags & DT_CALCRECT) {
        rect.Right = measured.Right;
        rect.Bottom = measured.Bottom;
        return height;
    }
    // DT_CENTER wins over DT_RIGHT, and DT_VCENTER wins over DT_BOTTOM; without either flag the
    // text aligns to the leading edge.
    int h = (flags & DT_CENTER) ? taCenter : (flags & DT_RIGHT) ? taTrailing : taLeading;
    int v = (flags & DT_VCENTER) ? taCenter : (flags & DT_BOTTOM) ? taTrailing : taLeading;
    TRect r = rect;
    if (flags & DT_NOCLIP) {
        // Without clipping the block may leave the rectangle: widen it to the text.
        r.Right = qMax(r.Right, r.Left + measured.Width());
        r.Bottom = qMax(r.Bottom, r.Top + height);
    }
    canvas.FillText(r, text, wrap, 1, canvas.TextColor(), 0, h, v);
    return height;
}

void CanvasExtTextOut(TCanvasQuartzEx& canvas, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                      const QString& text)
{
    // Needs a scene opened by BeginScene. With ETO_OPAQUE and a rectangle, that rectangle is
    // filled with the background colour before the text is drawn.
    RtlAssert(canvas.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    canvas.RequiredState(csHandleValid | csFontValid);
    if (rect && (options & ETO_OPAQUE))
        canvas.FillRect2(TRectF{float(rect->Left), float(rect->Top), float(rect->Right), float(rect->Bottom)},
                         ToAlphaColor(canvas.BkColor()));
    // Without ETO_CLIPPED, the text is clipped only to a 100000 × 100000 box whose corner is (x,
    // y). It can therefore run right and down but not left of x or above y.
    TRect clip = rect && (options & ETO_CLIPPED) ? *rect : TRect{x, y, x + 100000, y + 100000};
    canvas.FillText(x, y, clip, text, canvas.TextColor());
}

void CanvasStretchBlt(TCanvasQuartzEx& dest, const TRect& destRect, TCanvasQuartzEx& source, const TRect& srcRect,
                      uint32_t rop)
{
    // A SRCCOPY from a canvas that has no bitmap draws nothing.
    if (rop == SRCCOPY && !source.Bitmap())
        return;
    // opened records whether this call began the scene, so only that scene is ended.
    bool opened = dest.BeginSceneCount() == 0 && dest.BeginScene();
    if (rop != SRCCOPY) {
        // Every other raster operation is done on the pixels by the flat function.
        struct TEnd {
            TCanvasQuartzEx& C;
            bool Opened;
            ~TEnd()
            {
                if (Opened)
                    C.EndScene();
            }
        } end{dest, opened};
        // The TEnd guard ends the scene opened above whether StretchBlt returns or throws.
        StretchBlt(dest.Handle(), destRect.Left, destRect.Top, destRect.Width(), destRect.Height(), source.Handle(),
                   srcRect.Left, srcRect.Top, srcRect.Width(), srcRect.Height(), rop);
        return;
    }
    // A canvas drawing onto itself reads from a copy of the source rectangle.
    if (source.Bitmap() == dest.Bitmap()) {
        // The whole source bitmap is copied, so the drawing never reads pixels it is writing.
        Ui::TPlatformBitmap copy;
        copy.Assign(*source.Bitmap());
        dest.DrawBitmap(copy, ToQ(srcRect), ToQ(destRect), 1, true);
    } else {
        dest.DrawBitmap(*source.Bitmap(), ToQ(srcRect), ToQ(destRect), 1, true);
    }
    if (opened)
        dest.EndScene();
}

// ---- the helper ----

TCanvasQuartzEx& TCanvasCHelper::Quartz() const
{
    // A canvas of another class raises EInvalidCast here, unlike ToolCanvas. The three tool
    // accessors are called before the canvas is answered.
    auto* q = dynamic_cast<TCanvasQuartzEx*>(&FCanvas);
    if (!q)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    // The VCL operations draw with the canvas's own tools.
    q->Brush();
    q->Pen();
    q->KTFont();
    return *q;
}

HDC TCanvasCHelper::Handle()
{
    // All four states are made valid before the handle is handed out, so flat calls on it use the
    // current font, pen and brush.
    auto* q = dynamic_cast<TCanvasQuartzEx*>(&FCanvas);
    if (!q)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    q->RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
    return q->Handle();
}

TCanvasQuartzEx& TCanvasCHelper::ToolCanvas() const
{
    // Raises EQVMACNotImplemented for a canvas of another class and, unlike Quartz, touches none
    // of the tools.
    auto* q = dynamic_cast<TCanvasQuartzEx*>(&FCanvas);
    if (!q)
        throw EQVMACNotImplemented(QStringLiteral("Canvas is wrong class"));
    return *q;
}

TKTBrush& TCanvasCHelper::Brush()
{
    return ToolCanvas().Brush();
}

TPen& TCanvasCHelper::Pen()
{
    return ToolCanvas().Pen();
}

TFont& TCanvasCHelper::Font()
{
    return ToolCanvas().KTFont();
}

void TCanvasCHelper::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csPenValid | csBrushValid);
    // The rectangle is inset by half a pixel so a 1-pixel stroke lies on pixel centres: (0, 0, 10,
    // 10) becomes 0.5 to 9.5, and the outline covers pixels 0 through 9. The fill is drawn before
    // the stroke, so the outline lies on top.
    QRectF r = QRectF(x1, y1, x2 - x1, y2 - y1).adjusted(0.5, 0.5, -0.5, -0.5);
    q.FillEllipse(r, 1);
    q.DrawEllipse(r, 1);
}

void TCanvasCHelper::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csPenValid | csBrushValid);
    QRectF r = QRectF(x1, y1, x2 - x1, y2 - y1).adjusted(0.5, 0.5, -0.5, -0.5);
    // x3 and y3 are corner diameters and are halved to radii, so x3 = 8 gives radius 4. A clear
    // brush skips the fill but the outline is still drawn.
    if (q.Brush().Style() != bsClear)
        q.Ui::TPlatformCanvas::FillRect(r, x3 / 2.0f, y3 / 2.0f, Ui::crAll, 1, q.Fill());
    q.DrawRect(r, x3 / 2.0f, y3 / 2.0f, Ui::crAll, 1, q.Stroke());
}

void TCanvasCHelper::FillRect(const TRect& r)
{
    TCanvasQuartzEx& q = Quartz();
    RtlAssert(q.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    q.RequiredState(csBrushValid);
    q.Ui::TPlatformCanvas::FillRect(ToQ(r), 1);
}

void TCanvasCHelper::FillRect(const TRectF& r)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csBrushValid);
    q.Ui::TPlatformCanvas::FillRect(ToQ(r), 1);
}

namespace {
// An image brush whose bitmap is not a TBitmap falls back to a solid fill in the brush's colour.
// Every style other than clear and image fills solid.
Ui::TPlatformBrush PlatformBrushOf(TKTBrush& brush)
{
    Ui::TPlatformBrush b;
    b.Color = brush.AlphaColor();
    switch (brush.Style()) {
    case bsClear: b.Kind = Ui::TBrushKind::None; break;
    case bsImage: {
        auto* bitmap = dynamic_cast<TBitmap*>(brush.Bitmap());
        b.Kind = bitmap ? Ui::TBrushKind::Bitmap : Ui::TBrushKind::Solid;
        b.Bitmap = bitmap ? &bitmap->FMXBitmap() : nullptr;
        break;
    }
    default: b.Kind = Ui::TBrushKind::Solid; break;
    }
    return b;
}
} // namespace

void TCanvasCHelper::FillRect(const TRect& r, TKTBrush& brush)
{
    FillRect(TRectF{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)}, brush);
}

void TCanvasCHelper::FillRect(const TRectF& r, TKTBrush& brush)
{
    TCanvasQuartzEx& q = Quartz();
    RtlAssert(q.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    q.RequiredState(csBrushValid);
    q.Ui::TPlatformCanvas::FillRect(ToQ(r), 0, 0, Ui::crAll, 1, PlatformBrushOf(brush));
}

void TCanvasCHelper::FrameRect(const TRect& r)
{
    TCanvasQuartzEx& q = Quartz();
    RtlAssert(q.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    q.FrameRect(r);
}

// Fewer than two points draw nothing. The fill follows the integer points, and the outline is
// shifted half a pixel so 1-pixel lines sit on pixel centres.
void CanvasPolygon(TCanvasQuartzEx& q, const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    QPainterPath fill, outline;
    fill.moveTo(points[0].X, points[0].Y);
    outline.moveTo(points[0].X + 0.5, points[0].Y + 0.5);
    for (size_t i = 1; i < points.size(); ++i) {
        fill.lineTo(points[i].X, points[i].Y);
        outline.lineTo(points[i].X + 0.5, points[i].Y + 0.5);
    }
    fill.closeSubpath();
    outline.closeSubpath();
    q.FillPath(fill, 1);
    q.DrawPath(outline, 1);
}

// Drawn open, with no closing segment and no fill, shifted half a pixel like the polygon outline.
void CanvasPolyline(TCanvasQuartzEx& q, const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.moveTo(points[0].X + 0.5, points[0].Y + 0.5);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].X + 0.5, points[i].Y + 0.5);
    q.DrawPath(path, 1);
}

void CanvasFocusRect(TCanvasQuartzEx& q, const TRect& r)
{
    RtlAssert(q.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    // A dashed outline of 1 on and 1 off, inset half a pixel like the other outlines; it ignores
    // the canvas pen.
    Ui::TStrokeBrush dotted;
    dotted.Color = 0xFF000000;
    dotted.Dash = Ui::TStrokeDash::Custom;
    dotted.CustomDash = {1, 1};
    q.DrawRect(ToQ(r).adjusted(0.5, 0.5, -0.5, -0.5), 0, 0, Ui::crAll, 1, dotted);
}

void TCanvasCHelper::Polygon(const std::vector<TPoint>& points)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csPenValid | csBrushValid);
    CanvasPolygon(q, points);
}

void TCanvasCHelper::Polygon(const std::vector<TPointF>& points)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csPenValid | csBrushValid);
    // Fewer than two points draw nothing. Float points get no half-pixel shift, and the same path
    // is both filled and stroked.
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.moveTo(points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].X, points[i].Y);
    path.closeSubpath();
    q.FillPath(path, 1);
    q.DrawPath(path, 1);
}

void TCanvasCHelper::Polyline(const std::vector<TPoint>& points)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csPenValid | csBrushValid);
    CanvasPolyline(q, points);
}

void TCanvasCHelper::TextRect(TRect& rect, QString& text, TTextFormat format)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csFontValid | csBrushValid);
    // The flat DrawTextEx, as the VCL canvas on a handle draws: both canvases draw text alike.
    DrawTextEx(q.Handle(), reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()), rect,
               TTextFormatFlags::FromSet(format).FValue, nullptr);
    // With tfModifyString, the text is cut at its first NUL character after drawing.
    if (format & TextFormatBit(tfModifyString)) {
        qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
    }
}

void TCanvasCHelper::TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csFontValid | csBrushValid);
    // Always clipped to rect; the background is filled only when the brush is not clear.
    uint32_t options = ETO_CLIPPED | (q.Brush().Style() != bsClear ? ETO_OPAQUE : 0);
    CanvasExtTextOut(q, x, y, options, &rect, text);
}

int32_t TCanvasCHelper::TextWidth(const QString& text)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csFontValid | csBrushValid);
    return q.FontLayout()->TextWidth(text);
}

// The text is not used: the answer is the font layout's line height.
int32_t TCanvasCHelper::TextHeight(const QString&)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csFontValid);
    return q.FontLayout()->TextHeight();
}

TSize TCanvasCHelper::TextExtent(const QString& text)
{
    Quartz().RequiredState(csHandleValid | csFontValid);
    return {TextWidth(text), TextHeight(text)};
}

void TCanvasCHelper::MeasureText(TRectF& rect, const QString& text, bool wordWrap)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csFontValid);
    // A lone zero-width space measures as an empty rectangle. A zero or negative width or height
    // is widened to 1 before layout, so {5, 5, 5, 9} becomes {5, 5, 6, 9}.
    if (text == QString(QChar(0x200B))) {
        rect = TRectF{};
        return;
    }
    if (rect.Width() <= 0)
        rect.Right = rect.Left + 1;
    if (rect.Height() <= 0)
        rect.Bottom = rect.Top + 1;
    q.FontLayout()->MeasureText(rect, text, wordWrap);
}

void TCanvasCHelper::FillText(const TRectF& rect, const QString& text, bool wordWrap, float opacity, uint32_t flags,
                              int hAlign, int vAlign)
{
    // A lone zero-width space draws nothing, matching MeasureText.
    if (text == QString(QChar(0x200B)))
        return;
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csFontValid | csBrushValid);
    RtlAssert(q.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    // Each edge is rounded with lrint, which uses the current rounding mode (normally ties to
    // even), so 2.5 becomes 2 and 3.5 becomes 4.
    TRect r{int32_t(std::lrint(rect.Left)), int32_t(std::lrint(rect.Top)), int32_t(std::lrint(rect.Right)),
            int32_t(std::lrint(rect.Bottom))};
    q.FillText(r, text, wordWrap, opacity, q.KTFont().Color(), flags, hAlign, vAlign);
}

void TCanvasCHelper::Draw(int32_t x, int32_t y, TGraphic* graphic)
{
    if (!graphic)
        return;
    // The graphic is drawn at its own size, inside a scene opened here only when none is open.
    bool opened = FCanvas.BeginSceneCount() == 0 && FCanvas.BeginScene();
    graphic->Draw(FCanvas, TRect{x, y, x + graphic->Width(), y + graphic->Height()});
    if (opened)
        FCanvas.EndScene();
}

void TCanvasCHelper::Draw(float x, float y, TGraphic* graphic)
{
    if (!graphic)
        return;
    // The right edge is computed as round(x + width) rather than round(x) + width. With x = 0.5
    // and width 3, left is 0 and right is round(3.5) = 4, giving a width of 4.
    auto round = [](double v) { return int32_t(std::nearbyint(v)); };
    bool opened = FCanvas.BeginSceneCount() == 0 && FCanvas.BeginScene();
    graphic->Draw(FCanvas, TRect{round(x), round(y), round(double(x) + graphic->Width()), round(double(y) + graphic->Height())});
    if (opened)
        FCanvas.EndScene();
}

void TCanvasCHelper::StretchDraw(const TRect& rect, TGraphic* graphic)
{
    // Unlike Draw, this opens no scene, so the caller must have one open.
    if (graphic)
        graphic->Draw(FCanvas, rect);
}

void TCanvasCHelper::DrawBitmap(TBitmap& bitmap, const TRectF& src, const TRectF& dst, float opacity, bool highSpeed)
{
    // Any open row mapping is closed first, so the platform bitmap is drawn with its current
    // pixels.
    bitmap.ScanLineDone();
    FCanvas.DrawBitmap(bitmap.FMXBitmap(), ToQ(src), ToQ(dst), opacity, highSpeed);
}

void TCanvasCHelper::CopyRect(const TRect& dest, TCanvasQuartzEx& canvas, const TRect& source)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csFontValid | csBrushValid);
    CanvasStretchBlt(q, dest, canvas, source, SRCCOPY);
}

void TCanvasCHelper::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color)
{
    if (!bitmap)
        return;
    TCanvasQuartzEx& q = Quartz();
    TCanvasQuartzEx& bc = bitmap->Canvas();
    // Both canvases are locked. TUnlock releases them in reverse order, including when the
    // clear-brush check below throws.
    q.Lock();
    bc.Lock();
    struct TUnlock {
        TCanvasQuartzEx &A, &B;
        ~TUnlock()
        {
            B.Unlock();
            A.Unlock();
        }
    } unlock{q, bc};
    if (q.Brush().Style() == bsClear)
        throw EQVMACNotImplemented(QStringLiteral("BrushCopy (Brush.Style = bsClear)"));
    q.RequiredState(csHandleValid | csBrushValid);
    // The bitmap scaled into Dest, then every pixel of the key colour painted with the brush.
    TBitmap copy;
    copy.Assign(bitmap);
    // The source rectangle is copied, scaled, into dest first; the brush-coloured mask is then
    // drawn on top of it.
    CanvasStretchBlt(q, dest, bc, source, SRCCOPY);
    uint32_t key = uint32_t(ColorToRGB(color) & 0xFFFFFF);
    QImage mask(source.Width(), source.Height(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QColor brushColour = QColor::fromRgba(q.Fill().Color);
    // Only the part of Source that lies on the bitmap can hold the key colour.
    int64_t x0 = std::max<int64_t>(0, -int64_t(source.Left)), y0 = std::max<int64_t>(0, -int64_t(source.Top));
    int64_t x1 = std::min<int64_t>(mask.width(), int64_t(copy.Width()) - source.Left);
    int64_t y1 = std::min<int64_t>(mask.height(), int64_t(copy.Height()) - source.Top);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            if (uint32_t(copy.Pixel(int32_t(source.Left + x), int32_t(source.Top + y))) == key)
                mask.setPixelColor(int(x), int(y), brushColour);
    copy.ScanLineDone();
    bool opened = q.BeginSceneCount() == 0 && q.BeginScene();
    q.Context()->save();
    // The mask is scaled into dest without smoothing so its edges stay hard. save and restore keep
    // the painter's hints as they were.
    q.Context()->setRenderHint(QPainter::SmoothPixmapTransform, false);
    q.Context()->drawImage(ToQ(dest), mask);
    q.Context()->restore();
    if (opened)
        q.EndScene();
}

void TCanvasCHelper::DrawFocusRect(const TRect& r)
{
    TCanvasQuartzEx& q = Quartz();
    q.RequiredState(csHandleValid | csBrushValid);
    CanvasFocusRect(q, r);
}

void TCanvasCHelper::SetAntialias(bool enable)
{
    auto* q = dynamic_cast<TCanvasQuartzEx*>(&FCanvas);
    // Needs an open scene; the hint stays on the painter until it is changed again.
    RtlAssert(q != nullptr);
    RtlAssert(q->Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    q->Context()->setRenderHint(QPainter::Antialiasing, enable);
}

TRect TCanvasCHelper::ClipRect() const
{
    auto* q = dynamic_cast<TCanvasQuartzEx*>(&FCanvas);
    // A canvas of another class gives an empty rectangle. A canvas without clipping gives its
    // whole area; otherwise the clip's bounding box is rounded to whole pixels.
    if (!q)
        return {};
    RtlAssert(q->Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    if (!q->Context()->hasClipping())
        return {0, 0, q->Width(), q->Height()};
    QRectF b = q->Context()->clipBoundingRect();
    int32_t l = int32_t(std::lrint(b.left())), t = int32_t(std::lrint(b.top()));
    return {l, t, l + int32_t(std::lrint(b.width())), t + int32_t(std::lrint(b.height()))};
}

void TCanvasCHelper::Lock()
{
    auto* q = dynamic_cast<TCanvasQuartzEx*>(&FCanvas);
    RtlAssert(q != nullptr);
    q->Lock();
}

void TCanvasCHelper::Unlock()
{
    auto* q = dynamic_cast<TCanvasQuartzEx*>(&FCanvas);
    RtlAssert(q != nullptr);
    q->Unlock();
}

std::unique_ptr<TCanvasQuartzEx> TCanvasCHelper::CreateForBitmap(TBitmap& bitmap)
{
    // The new canvas draws on the bitmap's platform bitmap and is owned by the caller; the bitmap
    // must outlive it.
    return std::make_unique<TCanvasQuartzEx>(&bitmap.FMXBitmap());
}
