/*
 * Gives the flat GDI drawing calls two kinds of device-context handle in the GDI table. TDCImpl is
 * a context over its own bitmap that keeps its own selected objects, current point, window origin,
 * world transform, path and save stack, and pushes them into its canvas before each drawing.
 * Canvas handles are a TCanvasQuartzEx, or a TCanvasDCAlias that draws through another canvas's
 * painter. Most flat functions try DCImplOf first and CanvasOfDC second, and answer an error value
 * for any other handle. Fonts, pens, brushes and regions are created as table objects; the
 * deleting calls refuse the canvas a bitmap owns, and BeginPaint and EndPaint bracket a control's
 * paint with a scene and an alias handle.
 */
#include "Compat/WinApi/DeviceContexts.h"

#include "Compat/Controls/Controls.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/GlyphOutline.h"

#include <QPainter>
#include <QRegion>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

QRectF ToQ(const TRect& r)
{
    return QRectF(r.Left, r.Top, r.Width(), r.Height());
}

// The bitmap behind GetDC(0), kept for the program's life.
TBitmap& ScreenBitmap()
{
    // Only GetDC(0) draws into this 100 by 100 bitmap; each GetDC call makes a new canvas over it.
    static TBitmap* bitmap = new TBitmapImpl(100, 100);
    return *bitmap;
}

HDC Register(TCanvasQuartzEx* canvas)
{
    return canvas->Handle();
}

// A bitmap's own canvas (whose handle BitBlt onto a bitmap and the VCL canvas hand out) belongs
// to the bitmap: deleting it through its handle would leave the bitmap a freed canvas.
bool IsBitmapsOwnCanvas(HGDIOBJ h)
{
    // Only canvas handles can qualify. An alias handle fails the cast to TCanvasQuartzEx and so is
    // never treated as a bitmap's own canvas, so it can be deleted.
    if (GdiTable().GetType(h) != GDI_TYPE_CANVAS_DC)
        return false;
    auto* c = dynamic_cast<TCanvasQuartzEx*>(GdiTable().GetObject(h));
    Ui::TPlatformBitmap* b = c ? c->Bitmap() : nullptr;
    return b && b->HasCanvas() && b->Canvas() == c;
}

} // namespace

// ---- TDCImpl ----

TDCImpl::TDCImpl(int32_t width, int32_t height) : FBitmap(std::make_unique<TBitmapImpl>(width, height))
{
    // A new context starts white and already inside a scene; the destructor closes it.
    FBitmap->Clear(clWhite);
    Canvas().BeginScene();
}

TDCImpl::~TDCImpl()
{
    TCanvasQuartzEx& c = Canvas();
    // Ends every scene still open, nested ones included, before the bitmap goes.
    while (c.BeginSceneCount() > 0)
        c.EndScene();
}

HGDIOBJ TDCImpl::SelectObject(HGDIOBJ h)
{
    TGdiTable& t = GdiTable();
    HGDIOBJ old;
    // Selection only records the handle; ApplyTools pushes it into the canvas before the next
    // drawing. A brush flagged GDI_ATTR_EXTPEN was made by ExtCreatePen, so it replaces the pen.
    // Selecting a region answers its complexity in place of a handle, and an unknown kind sets
    // ERROR_INVALID_HANDLE and answers 0.
    switch (t.GetType(h)) {
    case GDI_TYPE_FONT:
        old = SelectedFont();
        FHFont = h;
        return old;
    case GDI_TYPE_BRUSH:
        if (static_cast<TBrushImpl*>(t.GetObject(h))->Flags() & GDI_ATTR_EXTPEN) {
            old = SelectedPen();
            FHPen = h;
        } else {
            old = SelectedBrush();
            FHBrush = h;
        }
        return old;
    case GDI_TYPE_PEN:
        old = SelectedPen();
        FHPen = h;
        return old;
    case GDI_TYPE_REGION: return HGDIOBJ(SelectClipRgn(h));
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
    }
}

COLORREF TDCImpl::SetBkColor(COLORREF c)
{
    return std::exchange(FBkColor, c);
}

int32_t TDCImpl::SetBkMode(int32_t mode)
{
    // An invalid mode leaves the current one in place and answers 0; SetPolyFillMode below works
    // the same way.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(FBkMode, mode);
}

int32_t TDCImpl::SetPolyFillMode(int32_t mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return std::exchange(FPolyFillMode, mode);
}

void TDCImpl::ApplyTools()
{
    // The canvas is shared with any other handle on it, so every drawing first reloads this
    // context's pen, brush, font and background into it.
    TCanvasQuartzEx& c = Canvas();
    c.SetSelectedPen(SelectedPen());
    c.SetSelectedBrush(SelectedBrush());
    c.SetSelectedFont(SelectedFont());
    c.SetBkColor(TColor(FBkColor));
    c.SetBkMode(FBkMode);
    c.ApplySelectedPen();
    c.ApplySelectedBrush();
    c.ApplySelectedFont();
}

void TDCImpl::ApplyTransform()
{
    // The logical point WindowOrg (after the world transform) is the device's origin.
    Context()->setTransform(FWorld * QTransform::fromTranslate(-FWindowOrg.X, -FWindowOrg.Y));
}

void TDCImpl::Shape(const QPainterPath& path, bool fill)
{
    // Between BeginPath and EndPath, shapes are only collected into FPath and nothing is drawn.
    if (FPathDrawing) {
        FPath.addPath(path);
        return;
    }
    ApplyTools();
    QPainterPath p = path;
    p.setFillRule(FPolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (fill)
        Canvas().FillPath(p, 1);
    // Only the outline is shifted by half a pixel, so 1-pixel lines fall on pixel centres; the
    // fill uses the path unshifted.
    Canvas().DrawPath(p.translated(0.5, 0.5), 1);
}

BOOL TDCImpl::LineTo(int32_t x, int32_t y)
{
    // Starts at the current point, which becomes the end point; inside a path bracket the segment
    // is collected too.
    QPainterPath p(QPointF(FLastPoint.X, FLastPoint.Y));
    p.lineTo(x, y);
    Shape(p, false);
    FLastPoint = {x, y};
    return TRUE_BOOL;
}

namespace {
// Angle in degrees (counter-clockwise, y up) of a radial point seen from the centre of a box.
qreal RadialAngle(const QRectF& box, int32_t x, int32_t y)
{
    QPointF c = box.center();
    // y is negated because device y grows downward while the arc angles count counter-clockwise,
    // and the width/height factor turns a point on an ellipse into the angle the arc parameter
    // uses. For box 0,0,200,100 with centre (100,50), the point (200,50) gives 0° and (100,0)
    // gives atan2(100,0) = 90°. A flat box divides by 1, not 0.
    return std::atan2(-(y - c.y()) * box.width() / std::max<qreal>(box.height(), 1), x - c.x()) * 180 / M_PI;
}

QPainterPath ArcPath(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     bool connect, QPointF from)
{
    QRectF box(l, t, r - l, b - t);
    qreal a1 = RadialAngle(box, x1, y1), a2 = RadialAngle(box, x2, y2);
    qreal sweep = a2 - a1;
    // The sweep runs counter-clockwise from the start to the end radial, in the range (0,360]: a1
    // = 90 and a2 = 0 give 270, and equal radials give a full ellipse.
    if (sweep <= 0)
        sweep += 360;
    QPainterPath p;
    // ArcTo starts at the current point, so a straight line joins it to the start of the arc; Arc
    // and Chord start on the arc itself.
    if (connect)
        p.moveTo(from);
    else
        p.arcMoveTo(box, a1);
    p.arcTo(box, a1, sweep);
    return p;
}
} // namespace

BOOL TDCImpl::Arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Shape(ArcPath(l, t, r, b, x1, y1, x2, y2, false, {}), false);
    return TRUE_BOOL;
}

BOOL TDCImpl::ArcTo(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    QPainterPath p = ArcPath(l, t, r, b, x1, y1, x2, y2, true, QPointF(FLastPoint.X, FLastPoint.Y));
    Shape(p, false);
    QPointF end = p.currentPosition();
    // The end of the arc, rounded to whole pixels, becomes the current point.
    FLastPoint = {int32_t(std::lrint(end.x())), int32_t(std::lrint(end.y()))};
    return TRUE_BOOL;
}

BOOL TDCImpl::AngleArc(int32_t x, int32_t y, uint32_t radius, float start, float sweep)
{
    // A line runs from the current point to the start of the arc; start and sweep are taken in
    // degrees as given, counter-clockwise positive.
    QRectF box(x - qreal(radius), y - qreal(radius), 2.0 * radius, 2.0 * radius);
    QPainterPath p(QPointF(FLastPoint.X, FLastPoint.Y));
    p.arcTo(box, start, sweep);
    Shape(p, false);
    QPointF end = p.currentPosition();
    FLastPoint = {int32_t(std::lrint(end.x())), int32_t(std::lrint(end.y()))};
    return TRUE_BOOL;
}

BOOL TDCImpl::Chord(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    QPainterPath p = ArcPath(l, t, r, b, x1, y1, x2, y2, false, {});
    // Closing the subpath joins the two ends of the arc with the chord that gets filled.
    p.closeSubpath();
    Shape(p, true);
    return TRUE_BOOL;
}

BOOL TDCImpl::Rectangle(int32_t l, int32_t t, int32_t r, int32_t b)
{
    QPainterPath p;
    // One pixel narrower and lower, so that with the half-pixel stroke shift the outline covers
    // columns l to r-1 and rows t to b-1: l = 0, r = 10 strokes at 0.5 and 9.5.
    p.addRect(QRectF(l, t, r - l - 1, b - t - 1));
    Shape(p, true);
    return TRUE_BOOL;
}

BOOL TDCImpl::RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h)
{
    QPainterPath p;
    // w and h are the full width and height of the corner ellipse, while the rounded-rectangle
    // radii are halves.
    p.addRoundedRect(QRectF(l, t, r - l - 1, b - t - 1), w / 2.0, h / 2.0);
    Shape(p, true);
    return TRUE_BOOL;
}

BOOL TDCImpl::Polygon(const TPoint* points, int count)
{
    // Fewer than two points fail; the last point is joined back to the first.
    if (count < 2)
        return FALSE_BOOL;
    QPainterPath p(QPointF(points[0].X, points[0].Y));
    for (int i = 1; i < count; ++i)
        p.lineTo(points[i].X, points[i].Y);
    p.closeSubpath();
    Shape(p, true);
    return TRUE_BOOL;
}

BOOL TDCImpl::Polyline(const TPoint* points, int count)
{
    if (count < 2)
        return FALSE_BOOL;
    QPainterPath p(QPointF(points[0].X, points[0].Y));
    for (int i = 1; i < count; ++i)
        p.lineTo(points[i].X, points[i].Y);
    Shape(p, false);
    return TRUE_BOOL;
}

BOOL TDCImpl::PolyBezier(const TPoint* points, uint32_t count)
{
    // The count must be 1 + 3k with k ≥ 1 (4, 7, 10 …); each triple is two control points and an
    // end point. The current point is neither used nor changed.
    if (count < 4 || (count - 1) % 3 != 0)
        return FALSE_BOOL;
    QPainterPath p(QPointF(points[0].X, points[0].Y));
    for (uint32_t i = 1; i + 2 < count; i += 3)
        p.cubicTo(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
    Shape(p, false);
    return TRUE_BOOL;
}

BOOL TDCImpl::PolyBezierTo(const TPoint* points, uint32_t count)
{
    // Starts at the current point. A count that is a multiple of 3 is needed; 0 draws nothing and
    // keeps the current point, otherwise the last point becomes current.
    if (count % 3 != 0)
        return FALSE_BOOL;
    QPainterPath p(QPointF(FLastPoint.X, FLastPoint.Y));
    for (uint32_t i = 0; i + 2 < count; i += 3)
        p.cubicTo(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
    Shape(p, false);
    if (count)
        FLastPoint = points[count - 1];
    return TRUE_BOOL;
}

void TDCImpl::BeginPath()
{
    // Drops any path left over from an earlier bracket.
    FPath = QPainterPath();
    FPathDrawing = true;
}

void TDCImpl::EndPath()
{
    // Stops collecting but keeps FPath for StrokeAndFillPath.
    FPathDrawing = false;
}

void TDCImpl::StrokeAndFillPath()
{
    // Collecting must stop first, or Shape would append the path to FPath again instead of drawing
    // it.
    FPathDrawing = false;
    QPainterPath p = std::exchange(FPath, QPainterPath());
    Shape(p, true);
}

bool TDCImpl::ModifyWorldTransform(const XFORM& xf, int mode)
{
    // The identity mode ignores xf; left multiply applies xf before the existing transform and
    // right multiply after it. An unknown mode answers false and changes nothing, and every other
    // mode reaches the painter at once.
    QTransform m(xf.eM11, xf.eM12, xf.eM21, xf.eM22, xf.eDx, xf.eDy);
    switch (mode) {
    case MWT_IDENTITY: FWorld = QTransform(); break;
    case MWT_LEFTMULTIPLY: FWorld = m * FWorld; break;
    case MWT_RIGHTMULTIPLY: FWorld = FWorld * m; break;
    default: return false;
    }
    ApplyTransform();
    return true;
}

int32_t TDCImpl::GetOutlineTextMetrics(uint32_t size, OUTLINETEXTMETRICW* buffer)
{
    constexpr uint32_t kSize = 232;
    // A null buffer with size 0 asks for the needed size of 232 bytes; a null buffer with any
    // other size, or a smaller size, answers 0. Otherwise the record is zeroed and filled from the
    // canvas with this context's font applied.
    if (!buffer)
        return size == 0 ? int32_t(kSize) : 0;
    if (size < kSize)
        return 0;
    ApplyTools();
    *buffer = OUTLINETEXTMETRICW();
    buffer->otmSize = kSize;
    return Canvas().GetOutlineTextMetrics(*buffer) ? int32_t(kSize) : 0;
}

int32_t TDCImpl::DrawText(const QString& text, TRect& r, uint32_t format)
{
    ApplyTools();
    Canvas().SetTextColor(Canvas().TextColor());
    // CanvasDrawText gets a copy, so the caller's text stays as it was.
    QString s = text;
    return CanvasDrawText(Canvas(), s, r, format);
}

int32_t TDCImpl::DrawTextEx(const QString& text, TRect& r, uint32_t format, void*)
{
    // The caller's rectangle is written back only for DT_CALCRECT; the extra parameter is ignored.
    TRect copy = r;
    int32_t h = DrawText(text, copy, format);
    if (format & DT_CALCRECT)
        r = copy;
    return h;
}

int TDCImpl::GetClipBox(TRect& r)
{
    // In logical coordinates: the painter's clip is kept in them already; the whole bitmap is
    // mapped back through the window origin and world transform.
    QPainter* p = Context();
    // Without clipping, the whole bitmap is mapped back to logical coordinates: a 100 by 100
    // bitmap with window origin (10,20) and an identity world gives 10,20 to 110,120. An empty box
    // answers NULLREGION and leaves r unchanged.
    QRectF box = p->hasClipping()
                     ? p->clipBoundingRect()
                     : p->transform().inverted().mapRect(QRectF(0, 0, FBitmap->GetWidth(), FBitmap->GetHeight()));
    if (box.width() <= 0 || box.height() <= 0)
        return NULLREGION;
    r = {int32_t(std::lrint(box.left())), int32_t(std::lrint(box.top())), int32_t(std::lrint(box.right())),
         int32_t(std::lrint(box.bottom()))};
    // A clip made of more than one rectangle counts as complex.
    return p->hasClipping() && p->clipRegion().rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION;
}

int TDCImpl::IntersectClipRect(int32_t l, int32_t t, int32_t r, int32_t b)
{
    // Narrows the current clip. The answer is NULLREGION or SIMPLEREGION, never COMPLEXREGION,
    // even when the clip has several rectangles.
    Context()->setClipRect(QRectF(l, t, r - l, b - t), Qt::IntersectClip);
    QRectF box = Context()->clipBoundingRect();
    return box.width() <= 0 || box.height() <= 0 ? NULLREGION : SIMPLEREGION;
}

BOOL TDCImpl::RectVisible(const TRect& r)
{
    QPainter* p = Context();
    // Without clipping, r is mapped to device pixels and tested against the bitmap; with clipping,
    // the logical rectangle is tested against the clip region as it is.
    if (!p->hasClipping())
        return ToBOOL(QRectF(0, 0, FBitmap->GetWidth(), FBitmap->GetHeight())
                          .intersects(p->transform().mapRect(ToQ(r))));
    return ToBOOL(p->clipRegion().intersects(QRect(r.Left, r.Top, r.Width(), r.Height())));
}

int TDCImpl::SelectClipRgn(HRGN region)
{
    QPainter* p = Context();
    // A null region removes clipping and answers NULLREGION; a handle that is not a region answers
    // ERROR_REGION.
    if (!region) {
        p->setClipping(false);
        return NULLREGION;
    }
    auto* rgn = dynamic_cast<TWinRegion*>(GdiTable().GetRegion(region));
    if (!rgn)
        return ERROR_REGION;
    QRegion q;
    for (const TRect& r : rgn->Rectangles)
        q += QRect(r.Left, r.Top, r.Width(), r.Height());
    // Regions are in device coordinates.
    QTransform t = p->transform();
    // The transform is cleared while the clip is set, so the rectangles count as device pixels,
    // and then put back.
    p->resetTransform();
    p->setClipRegion(q);
    p->setTransform(t);
    return rgn->RegionComplexity();
}

int32_t TDCImpl::SaveDC()
{
    // The context's own state and the painter's state (clip and transform) are pushed together, so
    // both stacks have the same depth; the answer is the new depth, counting from 1.
    FSaved.push_back({FHPen, FHBrush, FHFont, FBkColor, FBkMode, FPolyFillMode, FLastPoint, FWindowOrg, FWorld});
    Context()->save();
    return int32_t(FSaved.size());
}

BOOL TDCImpl::RestoreDC(int32_t saved)
{
    // A negative value counts back from the top: with 3 saved, -1 means level 3 and -2 means level
    // 2. An out-of-range level answers FALSE and changes nothing.
    int32_t level = saved < 0 ? int32_t(FSaved.size()) + 1 + saved : saved;
    if (level < 1 || level > int32_t(FSaved.size()))
        return FALSE_BOOL;
    // The painter is restored once per level dropped, keeping its stack in step with FSaved; the
    // target level itself is popped too.
    while (int32_t(FSaved.size()) > level) {
        FSaved.pop_back();
        Context()->restore();
    }
    TState s = FSaved.back();
    FSaved.pop_back();
    Context()->restore();
    FHPen = s.Pen;
    FHBrush = s.Brush;
    FHFont = s.Font;
    FBkColor = s.BkColor;
    FBkMode = s.BkMode;
    FPolyFillMode = s.PolyFillMode;
    FLastPoint = s.LastPoint;
    FWindowOrg = s.WindowOrg;
    FWorld = s.World;
    return TRUE_BOOL;
}

COLORREF TDCImpl::GetPixel(int32_t x, int32_t y)
{
    // The logical point is mapped through the painter's transform and floored to a device pixel; a
    // point outside the image answers CLR_INVALID.
    QPointF d = Context()->transform().map(QPointF(x, y));
    const QImage& image = FBitmap->FMXBitmap().Image();
    int dx = int(std::floor(d.x())), dy = int(std::floor(d.y()));
    if (dx < 0 || dy < 0 || dx >= image.width() || dy >= image.height())
        return CLR_INVALID;
    QRgb c = image.pixel(dx, dy);
    // COLORREF keeps red in the low byte, green in the next and blue in the third.
    return COLORREF(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

COLORREF TDCImpl::SetPixel(int32_t x, int32_t y, COLORREF c)
{
    // Answers the requested colour, not one read back from the bitmap.
    Canvas().SetPixel(x, y, TColor(c));
    return c;
}

BOOL TDCImpl::SetWindowOrgEx(int32_t x, int32_t y, TPoint* old)
{
    if (old)
        *old = FWindowOrg;
    FWindowOrg = {x, y};
    ApplyTransform();
    return TRUE_BOOL;
}

void TDCImpl::FillRect(const TRect& r, HBRUSH brush)
{
    // The given brush is selected only long enough for ApplyTools to load it into the canvas; the
    // context's own selection is restored before the fill, which uses the canvas's loaded brush.
    HGDIOBJ old = std::exchange(FHBrush, brush);
    ApplyTools();
    FHBrush = old;
    Canvas().Ui::TPlatformCanvas::FillRect(ToQ(r), 1);
}

int32_t TDCImpl::FrameRect(const TRect& r, HBRUSH brush)
{
    // Only the brush's colour is used, for a 1-pixel outline inset by half a pixel so it lies on
    // the edge pixels inside r; a handle that is not a brush answers 0.
    auto* b = dynamic_cast<TBrushImpl*>(GdiTable().GetBrush(brush));
    if (!b)
        return 0;
    Ui::TStrokeBrush s;
    s.Color = ToAlphaColor(b->Color());
    Canvas().DrawRect(ToQ(r).adjusted(0.5, 0.5, -0.5, -0.5), 0, 0, Ui::crAll, 1, s);
    return 1;
}

BOOL TDCImpl::DrawFocusRect(const TRect& r)
{
    CanvasFocusRect(Canvas(), r);
    return TRUE_BOOL;
}

BOOL TDCImpl::StretchBlt(const TRect& dest, TDCImpl* source, const TRect& src, uint32_t rop)
{
    // Only SRCCOPY is supported; any other operation throws.
    if (rop != SRCCOPY)
        throw EQVMACNotImplemented(QStringLiteral("StretchBlt ROP %1").arg(rop, 0, 16));
    RtlAssert(source != nullptr, QStringLiteral("Destination Context is nil."));
    // The source pixels are copied first, so a source that is this same context is read as it was
    // before the draw; the src rectangle is scaled onto dest through the current transform.
    QImage image = source->FBitmap->FMXBitmap().Image().copy();
    Context()->drawImage(ToQ(dest), image, ToQ(src));
    return TRUE_BOOL;
}

// ---- handle kinds ----

namespace {
TCanvasQuartzEx* CanvasOfObject(TObject* object)
{
    // An alias resolves to the canvas it draws through.
    if (auto* alias = dynamic_cast<TCanvasDCAlias*>(object))
        return alias->Canvas;
    return dynamic_cast<TCanvasQuartzEx*>(object);
}
} // namespace

TCanvasQuartzEx* CanvasOfDC(HDC dc)
{
    if (GdiTable().GetType(dc) != GDI_TYPE_CANVAS_DC)
        return nullptr;
    return CanvasOfObject(GdiTable().GetDC(dc));
}

// Unlike CanvasOfDC there is no type check; the dynamic casts alone decide.
TCanvasQuartzEx* TypedCanvas(HDC dc)
{
    return CanvasOfObject(GdiTable().GetDC(dc));
}

TDCImpl* DCImplOf(HDC dc)
{
    if (GdiTable().GetType(dc) != GDI_TYPE_DC_IMPL)
        return nullptr;
    return dynamic_cast<TDCImpl*>(GdiTable().GetDC2(dc));
}

HDC CreateDCImpl(int32_t width, int32_t height)
{
    auto* dc = new TDCImpl(width, height);
    HDC h = GdiTable().CreateHandle(GDI_TYPE_DC_IMPL, dc);
    // When the table refuses the handle, the new context is deleted and 0 is returned; the other
    // create functions here follow the same rule.
    if (!h)
        delete dc;
    return h;
}

// ---- device contexts ----

HDC GetDC(HWND window)
{
    // Only the screen (window 0) is supported.
    RtlAssert(window == 0);
    auto* canvas = new TCanvasImpl(&ScreenBitmap().FMXBitmap());
    return Register(canvas);
}

int32_t ReleaseDC(HWND window, HDC dc)
{
    RtlAssert(window == 0);
    // Refuses anything that is not a DC, and a bitmap's own canvas, answering 0.
    if (!GdiTable().IsDC(dc) || IsBitmapsOwnCanvas(dc))
        return 0;
    return GdiTable().DeleteHandle(dc) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC dc)
{
    return Register(TCanvasQuartzEx::CreateFromDCFromCompatible(dc).release());
}

HDC CreateDCForCanvasDC(HDC canvasDC)
{
    // Only canvas handles are accepted; anything else sets ERROR_INVALID_HANDLE and answers 0.
    TCanvasQuartzEx* source = CanvasOfDC(canvasDC);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The source must be inside a scene, because the alias draws through its painter.
    RtlAssert(source->Context() != nullptr, MissingSceneMessage());
    // A second painter cannot open on the same pixels: the handle draws through the canvas's own.
    auto* alias = new TCanvasDCAlias(source);
    HDC h = GdiTable().CreateHandle(GDI_TYPE_CANVAS_DC, alias);
    if (!h)
        delete alias;
    return h;
}

namespace {
// The control of a window and the canvas it paints on.
struct TPaintTarget {
    TObject* Control = nullptr;
    TCanvasQuartzEx* Canvas = nullptr;
};

TPaintTarget PaintTargetOf(HWND window)
{
    // The control's own canvas, while the platform paints it.
    auto* control = dynamic_cast<TVclControl*>(ObjectFromHWND(window));
    // Throws EInvalidCast when the window has no control or the control is not painting at the
    // time.
    if (!control || !control->PaintingCanvas())
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return {control, control->PaintingCanvas()};
}
} // namespace

HDC BeginPaint(HWND window, PAINTSTRUCT& ps)
{
    TPaintTarget t = PaintTargetOf(window);
    // The control's canvas enters a scene for the length of the paint; EndPaint ends it.
    t.Canvas->BeginScene();
    ps = PAINTSTRUCT();
    auto* alias = new TCanvasDCAlias(t.Canvas);
    ps.hdc = GdiTable().CreateHandle(GDI_TYPE_CANVAS_DC, alias);
    if (!ps.hdc)
        delete alias;
    auto* control = static_cast<TVclControl*>(t.Control);
    // The paint rectangle is always the whole control.
    ps.rcPaint = {0, 0, control->Width(), control->Height()};
    // The erase message carries the new handle; fErase becomes TRUE when the control answers 0 to
    // it.
    TMessage erase{WM_ERASEBKGND, WPARAM(ps.hdc), LPARAM(ps.hdc), 0};
    control->Dispatch(erase);
    ps.fErase = erase.Result == 0 ? TRUE_BOOL : FALSE_BOOL;
    return ps.hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT& ps)
{
    // Validity is taken before the scene ends and is what EndPaint answers.
    bool valid = GdiTable().IsHandleValid(ps.hdc);
    TPaintTarget t = PaintTargetOf(window);
    if (t.Canvas->BeginSceneCount() > 0)
        t.Canvas->EndScene();
    // Only an alias handle is deleted here.
    if (valid && GdiTable().GetType(ps.hdc) == GDI_TYPE_CANVAS_DC &&
        dynamic_cast<TCanvasDCAlias*>(GdiTable().GetObject(ps.hdc)))
        GdiTable().DeleteHandle(ps.hdc); // the alias only: the canvas is the control's
    return ToBOOL(valid);
}

BOOL DeleteDC(HDC dc)
{
    // Like ReleaseDC, but answering FALSE for anything that is not a DC and for a bitmap's own
    // canvas.
    if (!GdiTable().IsDC(dc) || IsBitmapsOwnCanvas(dc))
        return FALSE_BOOL;
    return ToBOOL(GdiTable().DeleteHandle(dc));
}

int32_t SaveDC(HDC dc)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->SaveDC();
    // Canvas handles save the painter only while in a scene and always answer -1, so only
    // RestoreDC with -1 fits them.
    if (TCanvasQuartzEx* c = CanvasOfDC(dc)) {
        if (c->Context())
            c->Context()->save();
        return -1;
    }
    // Any other handle answers 0.
    return 0;
}

BOOL RestoreDC(HDC dc, int32_t saved)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->RestoreDC(saved);
    if (TCanvasQuartzEx* c = CanvasOfDC(dc)) {
        // A canvas handle accepts only -1; any other level throws.
        if (saved != -1)
            throw EQVMACNotImplemented(QStringLiteral("RestoreDC"));
        if (c->Context())
            c->Context()->restore();
        return TRUE_BOOL;
    }
    return FALSE_BOOL;
}

int32_t GetDeviceCaps(HDC dc, int index)
{
    // Handles that are not canvases answer 0; the known indexes give fixed values (32 bits per
    // pixel, 96 dots per inch) and any other index throws.
    if (!TypedCanvas(dc))
        return 0;
    switch (index) {
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case RASTERCAPS: return 0x288D;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    default: throw EQVMACNotImplemented(QStringLiteral("Not implemented: GetDeviceCaps %1").arg(index));
    }
}

QPainter* DCToCGContext(HDC dc)
{
    // Null when the handle is neither kind, or when a canvas handle is outside a scene.
    if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        return c->Context();
    if (TDCImpl* d = DCImplOf(dc))
        return d->Context();
    return nullptr;
}

// ---- drawing objects ----

HFONT CreateFontIndirect(const LOGFONTW& lf)
{
    auto* f = new TFontImpl;
    int n = 0;
    // The face name ends at its first zero or after 32 characters, whichever comes first.
    while (n < 32 && lf.lfFaceName[n])
        ++n;
    f->SetFaceName(QString::fromUtf16(lf.lfFaceName, n));
    f->SetHeight(lf.lfHeight);
    f->SetWidth(lf.lfWidth);
    f->SetEscapement(lf.lfEscapement);
    f->SetOrientation(lf.lfOrientation);
    f->SetWeight(lf.lfWeight);
    f->SetItalic(lf.lfItalic);
    f->SetUnderline(lf.lfUnderline);
    f->SetStrikeOut(lf.lfStrikeOut);
    f->SetCharSet(lf.lfCharSet);
    f->SetOutPrecision(lf.lfOutPrecision);
    f->SetClipPrecision(lf.lfClipPrecision);
    f->SetQuality(lf.lfQuality);
    f->SetPitchAndFamily(lf.lfPitchAndFamily);
    HFONT h = GdiTable().CreateHandle(GDI_TYPE_FONT, f);
    if (!h)
        delete f;
    return h;
}

HFONT CreateFontIndirectA(const LOGFONTA& lf)
{
    LOGFONTW w;
    w.lfHeight = lf.lfHeight;
    w.lfWidth = lf.lfWidth;
    w.lfEscapement = lf.lfEscapement;
    w.lfOrientation = lf.lfOrientation;
    w.lfWeight = lf.lfWeight;
    w.lfItalic = lf.lfItalic;
    w.lfUnderline = lf.lfUnderline;
    w.lfStrikeOut = lf.lfStrikeOut;
    w.lfCharSet = lf.lfCharSet;
    w.lfOutPrecision = lf.lfOutPrecision;
    w.lfClipPrecision = lf.lfClipPrecision;
    w.lfQuality = lf.lfQuality;
    w.lfPitchAndFamily = lf.lfPitchAndFamily;
    // The name is read up to its first zero or 32 bytes and decoded with the local 8-bit encoding;
    // at most 31 characters are kept.
    QString face = QString::fromLocal8Bit(lf.lfFaceName, int(strnlen(lf.lfFaceName, 32))).left(31);
    std::memcpy(w.lfFaceName, face.utf16(), size_t(face.size()) * 2);
    return CreateFontIndirect(w);
}

namespace {
// The copy of a pattern bitmap that a brush or pen owns (and deletes with itself); 0 when the
// hatch is no bitmap handle. Never the caller's bitmap: deleting the object would delete it.
intptr_t PatternCopy(uint64_t hatch)
{
    HGDIOBJ source = HGDIOBJ(hatch);
    // Values above 32 bits, and handles that are not bitmaps, give 0, which makes the pattern
    // brush or pen fail.
    if (hatch > 0xFFFFFFFFu || GdiTable().GetType(source) != GDI_TYPE_BITMAP)
        return 0;
    auto* bitmap = dynamic_cast<TBitmap*>(GdiTable().GetObject(source));
    if (!bitmap)
        return 0;
    auto copy = std::make_unique<TBitmapImpl>();
    copy->Assign(bitmap);
    intptr_t h = intptr_t(copy->Handle());
    // The copy is released from the unique pointer, so it is not deleted when this function
    // returns.
    copy.release(); // the table holds it now
    return h;
}

HGDIOBJ RegisterObject(uint16_t type, TBrushImpl* object)
{
    // A handle the table refuses deletes the object and answers 0.
    HGDIOBJ h = GdiTable().CreateHandle(type, object);
    if (!h)
        delete object;
    return h;
}
} // namespace

HPEN CreatePen(uint32_t style, uint32_t width, COLORREF color)
{
    auto* p = new TBrushImpl;
    p->SetColor(TColor(color));
    p->SetPenStyle(style);
    p->SetPenWidth(width);
    // CreatePen makes cosmetic pens registered as the pen kind.
    p->SetFlags(GDI_ATTR_COSMETIC);
    return RegisterObject(GDI_TYPE_PEN, p);
}

HPEN CreatePenIndirect(const LOGPEN& lp)
{
    // Only the X part of lopnWidth is used.
    return CreatePen(lp.lopnStyle, uint32_t(lp.lopnWidth.X), lp.lopnColor);
}

HPEN ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH& lb, uint32_t count, const uint32_t* dashes)
{
    intptr_t hatch = intptr_t(lb.lbHatch);
    // A pattern style that yields no bitmap copy answers 0 before anything is created.
    if (lb.lbStyle == BS_PATTERN && !(hatch = PatternCopy(lb.lbHatch)))
        return 0;
    auto* p = new TBrushImpl;
    p->SetPenStyle(style);
    p->SetPenWidth(width);
    // The dash array is copied (count entries) when given; otherwise the pattern is empty.
    p->SetPenPattern(dashes ? std::vector<uint32_t>(dashes, dashes + count) : std::vector<uint32_t>());
    p->SetStyle(lb.lbStyle);
    p->SetColor(TColor(lb.lbColor));
    p->SetAlpha(255);
    p->SetHatch(hatch);
    p->SetFlags(GDI_ATTR_EXTPEN);
    // Registered as the brush kind with GDI_ATTR_EXTPEN, which is why SelectObject and GetObject
    // test that flag on brushes.
    return RegisterObject(GDI_TYPE_BRUSH, p);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH& lb)
{
    // Styles other than a pattern keep lbHatch exactly as given.
    intptr_t hatch = intptr_t(lb.lbHatch);
    if (lb.lbStyle == BS_PATTERN && !(hatch = PatternCopy(lb.lbHatch)))
        return 0;
    auto* b = new TBrushImpl;
    b->SetColor(TColor(lb.lbColor));
    b->SetStyle(lb.lbStyle);
    b->SetHatch(hatch);
    return RegisterObject(GDI_TYPE_BRUSH, b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    LOGBRUSH lb;
    lb.lbStyle = BS_PATTERN;
    // The pattern is copied by CreateBrushIndirect, so the caller's bitmap stays the caller's.
    lb.lbHatch = bitmap;
    return CreateBrushIndirect(lb);
}

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    TWinRegion* r = TWinRegion::CreateRect({left, top, right, bottom});
    HRGN h = GdiTable().CreateHandle(GDI_TYPE_REGION, r);
    if (!h)
        delete r;
    return h;
}

BOOL DeleteObject(HGDIOBJ h)
{
    // A stale or unknown handle sets ERROR_INVALID_HANDLE.
    if (!GdiTable().IsHandleValid(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_BOOL;
    }
    // A bitmap's own canvas answers FALSE without setting an error code.
    if (IsBitmapsOwnCanvas(h))
        return FALSE_BOOL;
    GdiTable().DeleteHandle(h); // a stock object stays and counts as deleted
    return TRUE_BOOL;
}

BOOL UnrealizeObject(HGDIOBJ)
{
    // Does nothing and answers TRUE.
    return TRUE_BOOL;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ h)
{
    // TDCImpl handles take the context's own selection; canvas handles pass the handle to the
    // canvas.
    if (TDCImpl* d = DCImplOf(dc))
        return d->SelectObject(h);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c || !GdiTable().IsHandleValid(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (GdiTable().GetType(h)) {
    case GDI_TYPE_FONT: {
        HGDIOBJ old = c->GetSelectedFont();
        c->SetSelectedFont(h);
        return old;
    }
    case GDI_TYPE_BRUSH: {
        auto* b = static_cast<TBrushImpl*>(GdiTable().GetObject(h));
        if (b->Flags() & GDI_ATTR_EXTPEN) {
            HGDIOBJ old = c->GetSelectedPen();
            c->SetSelectedPen(h);
            return old;
        }
        HGDIOBJ old = c->GetSelectedBrush();
        c->SetSelectedBrush(h);
        return old;
    }
    case GDI_TYPE_PEN: {
        HGDIOBJ old = c->GetSelectedPen();
        c->SetSelectedPen(h);
        return old;
    }
    // A bitmap is not selected into a canvas handle and answers 0; any unlisted kind throws.
    case GDI_TYPE_BITMAP_IMPL: return 0;
    default: throw EQVMACNotImplemented(QStringLiteral("SelectObject"));
    }
}

int32_t GetObject(HGDIOBJ h, int32_t size, void* buffer)
{
    TGdiTable& t = GdiTable();
    // A stale or unknown handle is the caller's mistake to be told, not an unsupported kind.
    if (!t.IsHandleValid(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (t.GetType(h)) {
    case GDI_TYPE_BITMAP: {
        // For each kind, a null buffer asks for the size needed and a buffer that is too small
        // answers 0.
        if (!buffer)
            return int32_t(sizeof(BITMAP));
        if (size < int32_t(sizeof(BITMAP)))
            return 0;
        auto* b = static_cast<TBitmap*>(t.GetObject(h));
        BITMAP bm;
        bm.bmWidth = b->GetWidth();
        bm.bmHeight = b->GetHeight();
        // Row bytes are width times bytes per pixel: 100 pixels at 4 bytes give 400.
        bm.bmWidthBytes = bm.bmWidth * b->BytesPerPixel();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = uint16_t(b->BytesPerPixel() * 8);
        Ui::TBitmapData data;
        if (b->Map(Ui::TMapAccess::Read, data)) {
            bm.bmBits = data.Data;
            b->Unmap(data);
        }
        std::memcpy(buffer, &bm, sizeof bm);
        return int32_t(sizeof bm);
    }
    case GDI_TYPE_FONT: {
        if (!buffer)
            return int32_t(sizeof(LOGFONTW));
        if (size < int32_t(sizeof(LOGFONTW)))
            return 0;
        auto* f = static_cast<TFontImpl*>(t.GetObject(h));
        LOGFONTW lf;
        lf.lfHeight = int32_t(f->Height());
        lf.lfWidth = int32_t(f->Width());
        lf.lfEscapement = int32_t(f->Escapement());
        lf.lfOrientation = int32_t(f->Orientation());
        lf.lfWeight = int32_t(f->Weight());
        lf.lfItalic = f->Italic();
        lf.lfUnderline = f->Underline();
        lf.lfStrikeOut = f->StrikeOut();
        lf.lfCharSet = f->CharSet();
        lf.lfOutPrecision = f->OutPrecision();
        lf.lfClipPrecision = f->ClipPrecision();
        lf.lfQuality = f->Quality();
        lf.lfPitchAndFamily = f->PitchAndFamily();
        QString face = f->FaceName().left(31);
        std::memcpy(lf.lfFaceName, face.utf16(), size_t(face.size()) * 2);
        std::memcpy(buffer, &lf, sizeof lf);
        return int32_t(sizeof lf);
    }
    case GDI_TYPE_BRUSH: {
        auto* b = static_cast<TBrushImpl*>(t.GetObject(h));
        if (b->Flags() & GDI_ATTR_EXTPEN) {
            uint32_t n = uint32_t(b->PenPattern().size());
            int32_t need = int32_t(ExtLogPenSize(n));
            if (!buffer)
                return need;
            if (size < need)
                return 0;
            // An extended pen is written as a 16-byte head (pen style, width, brush style,
            // colour), the 8-byte hatch, the 4-byte dash count and then 4 bytes per dash: 28 + 8 =
            // 36 bytes for two dashes.
            auto* p = static_cast<uint8_t*>(buffer);
            uint32_t head[4] = {b->PenStyle(), b->PenWidth(), b->Style(), uint32_t(b->Color())};
            uint64_t hatch = uint64_t(b->Hatch());
            std::memcpy(p, head, 16);
            std::memcpy(p + 16, &hatch, 8);
            std::memcpy(p + 24, &n, 4);
            if (n)
                std::memcpy(p + 28, b->PenPattern().data(), 4 * size_t(n));
            return need;
        }
        if (!buffer)
            return int32_t(sizeof(LOGBRUSH));
        if (size < int32_t(sizeof(LOGBRUSH)))
            return 0;
        LOGBRUSH lb{b->Style(), COLORREF(b->Color()), uint64_t(b->Hatch())};
        std::memcpy(buffer, &lb, sizeof lb);
        return int32_t(sizeof lb);
    }
    case GDI_TYPE_PEN: {
        if (!buffer)
            return int32_t(sizeof(LOGPEN));
        if (size < int32_t(sizeof(LOGPEN)))
            return 0;
        auto* b = static_cast<TBrushImpl*>(t.GetObject(h));
        // The single pen width is written to both X and Y.
        LOGPEN lp{b->PenStyle(), {int32_t(b->PenWidth()), int32_t(b->PenWidth())}, COLORREF(b->Color())};
        std::memcpy(buffer, &lp, sizeof lp);
        return int32_t(sizeof lp);
    }
    default: throw EQVMACNotImplemented(QStringLiteral("GetObject"));
    }
}

HGDIOBJ GetCurrentObject(HDC dc, uint32_t kind)
{
    // Any handle that resolves to a canvas is accepted; other handles answer 0.
    TCanvasQuartzEx* c = TypedCanvas(dc);
    if (!c)
        return 0;
    switch (kind) {
    case OBJ_PEN: return c->GetSelectedPen();
    case OBJ_BRUSH: return c->GetSelectedBrush();
    case OBJ_FONT: return c->GetSelectedFont();
    // A palette, or any unlisted kind, throws.
    case OBJ_BITMAP: return 0; // the platform bitmap has no GDI handle
    case OBJ_PAL: throw EQVMACNotImplemented(QStringLiteral("GetCurrentObject(..., OBJ_PAL"));
    default: throw EQVMACNotImplemented(QStringLiteral("GetCurrentObject: p2"));
    }
}

// ---- attributes ----

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->SetBkColor(color);
    if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        return COLORREF(c->SetBkColor(TColor(color)));
    // Unknown handles answer CLR_INVALID; GetBkColor below answers 0 for them.
    return CLR_INVALID;
}

COLORREF GetBkColor(HDC dc)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->GetBkColor();
    if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        return COLORREF(c->BkColor());
    return 0;
}

int32_t SetBkMode(HDC dc, int32_t mode)
{
    if (TDCImpl* d = DCImplOf(dc)) {
        // Answers the mode that was in force before the call, even when an invalid mode leaves it
        // in place.
        int32_t old = d->GetBkMode();
        d->SetBkMode(mode);
        return old;
    }
    if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        return c->SetBkMode(mode);
    // Unknown handles set ERROR_INVALID_HANDLE and answer 0.
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

int32_t GetBkMode(HDC dc)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->GetBkMode();
    if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        return c->BkMode();
    return 0;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    if (TCanvasQuartzEx* c = TypedCanvas(dc))
        return COLORREF(c->SetTextColor(TColor(color)));
    return CLR_INVALID;
}

uint32_t SetTextAlign(HDC dc, uint32_t flags)
{
    if (TCanvasQuartzEx* c = TypedCanvas(dc))
        return c->SetTextAlign(flags);
    // GDI_ERROR for handles that are not canvases; GetTextAlign answers the same.
    return uint32_t(GDI_ERROR);
}

uint32_t GetTextAlign(HDC dc)
{
    if (TCanvasQuartzEx* c = TypedCanvas(dc))
        return c->TextAlign();
    return uint32_t(GDI_ERROR);
}

int32_t SetPolyFillMode(HDC dc, int32_t mode)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->SetPolyFillMode(mode);
    // Canvas handles have no fill mode: they set ERROR_NOT_SUPPORTED, while other handles answer 0
    // without an error code.
    if (CanvasOfDC(dc)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    return 0;
}

int32_t SetROP2(HDC dc, int32_t mode)
{
    if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        return c->SetROP2(mode);
    return 0;
}

int32_t SetGraphicsMode(HDC, int32_t)
{
    // The mode is ignored and GM_ADVANCED is always reported.
    return GM_ADVANCED;
}

int32_t SetMapMode(HDC, int32_t)
{
    // The mapping mode is ignored; 0 is answered.
    return 0;
}

BOOL SetViewportExtEx(HDC, int32_t, int32_t, TSize*)
{
    throw EQVMACNotImplemented(QStringLiteral("SetViewportExtEx"));
}

BOOL SetWindowExtEx(HDC, int32_t, int32_t, TSize*)
{
    throw EQVMACNotImplemented(QStringLiteral("SetWindowExtEx"));
}

BOOL SetWindowOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old)
{
    // Only a TDCImpl has a settable window origin; other handles answer FALSE.
    auto* d = dynamic_cast<TDCImpl*>(GdiTable().GetDC2(dc));
    return d ? d->SetWindowOrgEx(x, y, old) : FALSE_BOOL;
}

BOOL GetWindowOrgEx(HDC dc, TPoint* point)
{
    if (TDCImpl* d = DCImplOf(dc)) {
        // A null point is allowed and still answers TRUE.
        if (point)
            d->GetWindowOrgEx(*point);
        return TRUE_BOOL;
    }
    if (TCanvasQuartzEx* c = CanvasOfDC(dc)) {
        if (point)
            c->GetWindowOrgEx(*point);
        return TRUE_BOOL;
    }
    return FALSE_BOOL;
}

COLORREF GetPixel(HDC dc, int32_t x, int32_t y)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->GetPixel(x, y);
    // Canvas coordinates are used as given, without a transform, unlike the TDCImpl path.
    if (TCanvasQuartzEx* c = CanvasOfDC(dc)) {
        // A point outside the pixels has no colour (black would be a wrong answer).
        if (x < 0 || y < 0 || x >= c->Width() || y >= c->Height())
            return CLR_INVALID;
        return COLORREF(c->GetPixel(x, y));
    }
    return CLR_INVALID;
}

COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF color)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->SetPixel(x, y, color);
    if (TCanvasQuartzEx* c = CanvasOfDC(dc)) {
        // Outside a scene nothing can be drawn: the colour would report a pixel never set.
        if (!c->Context())
            return CLR_INVALID;
        c->SetPixel(x, y, TColor(color));
        return color;
    }
    return CLR_INVALID;
}
