/*
 * Implements the line, curve, shape, path, clipping and world-transform functions of the flat API
 * over two kinds of device context. Most functions first ask DCImplOf for a stand-alone context
 * and hand it the call; otherwise they work on the handle's canvas, often after asserting it has a
 * QPainter and bringing its handle, pen and brush up to date with RequiredState. AngleArc,
 * RoundRect, PolyBezier, PolyBezierTo and ExtFloodFill go through ImplOnly, which asserts that the
 * handle is a stand-alone context. Paths are recorded only by stand-alone contexts. The canvas
 * clip and transform live in its QPainter.
 */
#include "Compat/WinApi/GdiShapes.h"

#include <QPainter>
#include <QRegion>

#include <cmath>

namespace {

// The stand-alone device context of a handle through the table's typed getter (a live handle of
// another kind fails its assertion).
TDCImpl& ImplOnly(HDC dc)
{
    // GetDC2 is the table's typed getter; with the cast and assertion, a handle whose object is no
    // TDCImpl stops here instead of returning FALSE.
    auto* d = dynamic_cast<TDCImpl*>(GdiTable().GetDC2(dc));
    RtlAssert(d != nullptr);
    return *d;
}

TCanvasQuartzEx& SceneCanvas(TCanvasQuartzEx* c)
{
    // Canvas code that reaches the painter needs a scene: the assertion carries
    // MissingSceneMessage when the canvas has no QPainter.
    RtlAssert(c->Context() != nullptr, MissingSceneMessage());
    return *c;
}

QRectF ClipBounds(TCanvasQuartzEx& c)
{
    QPainter* p = c.Context();
    // Without clipping the whole canvas counts as the clip area, so the bounds are always finite.
    return p->hasClipping() ? p->clipBoundingRect() : QRectF(0, 0, c.Width(), c.Height());
}

} // namespace

BOOL MoveToEx(HDC dc, int32_t x, int32_t y, TPoint* old)
{
    if (TDCImpl* d = DCImplOf(dc)) {
        // The current position is read before the move, so old receives the point as it stood
        // before this call.
        if (old)
            *old = d->GetLastPoint();
        d->MoveTo(x, y);
        return TRUE_BOOL;
    }
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return FALSE_BOOL;
    if (old)
        *old = c->GetLastPoint();
    c->MoveTo(x, y);
    return TRUE_BOOL;
}

BOOL LineTo(HDC dc, int32_t x, int32_t y)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->LineTo(x, y);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return FALSE_BOOL;
    c->LineTo(x, y);
    return TRUE_BOOL;
}

BOOL GetCurrentPositionEx(HDC dc, TPoint* point)
{
    auto* c = TypedCanvas(dc);
    if (!c || !point)
        return FALSE_BOOL;
    *point = c->GetLastPoint();
    return TRUE_BOOL;
}

BOOL Arc(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->Arc(l, t, r, b, x1, y1, x2, y2);
    if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        c->Arc(l, t, r, b, x1, y1, x2, y2);
    // TRUE is returned even when the handle has neither kind of context.
    return TRUE_BOOL;
}

BOOL ArcTo(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->ArcTo(l, t, r, b, x1, y1, x2, y2);
    if (TCanvasQuartzEx* c = CanvasOfDC(dc)) {
        // A line runs from the current position to x1,y1, the arc is drawn, and the current
        // position is then moved to x2,y2.
        c->LineTo(x1, y1);
        c->Arc(l, t, r, b, x1, y1, x2, y2);
        c->MoveTo(x2, y2);
    }
    return TRUE_BOOL;
}

BOOL AngleArc(HDC dc, int32_t x, int32_t y, uint32_t radius, float start, float sweep)
{
    return ImplOnly(dc).AngleArc(x, y, radius, start, sweep);
}

BOOL Chord(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        c->Chord(); // the canvas has no chord: the abstract-method error
    // Every call that gets this far ends at the stand-alone context's Chord; ImplOnly asserts the
    // handle has one.
    return ImplOnly(dc).Chord(l, t, r, b, x1, y1, x2, y2);
}

BOOL Pie(HDC, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    throw EQVMACNotImplemented(QStringLiteral("Pi"));
}

BOOL Ellipse(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    auto* c = TypedCanvas(dc);
    if (!c)
        return FALSE_BOOL;
    SceneCanvas(c).RequiredState(csHandleValid | csPenValid | csBrushValid);
    // The box shrinks by half a pixel on each side so that a one-pixel outline centred on it
    // covers pixels l to r-1: a box from 0,0 to 10,10 becomes 0.5,0.5 to 9.5,9.5.
    QRectF box = QRectF(l, t, r - l, b - t).adjusted(0.5, 0.5, -0.5, -0.5);
    // The interior is filled before the outline so the outline stays on top; a brush of kind None
    // leaves the ellipse hollow.
    if (c->Fill().Kind != Ui::TBrushKind::None)
        c->FillEllipse(box, 1);
    c->DrawEllipse(box, 1);
    return TRUE_BOOL;
}

BOOL Rectangle(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->Rectangle(l, t, r, b);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return FALSE_BOOL;
    c->Rectangle(l, t, r, b);
    return TRUE_BOOL;
}

BOOL RoundRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h)
{
    return ImplOnly(dc).RoundRect(l, t, r, b, w, h);
}

BOOL Polygon(HDC dc, const TPoint* points, int count)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->Polygon(points, count);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return FALSE_BOOL;
    SceneCanvas(c).RequiredState(csHandleValid | csPenValid | csBrushValid);
    QPolygonF poly;
    for (int i = 0; i < count; ++i)
        poly << QPointF(points[i].X + 0.5, points[i].Y + 0.5);
    QPainterPath path;
    path.addPolygon(poly);
    // Closing the subpath joins the last vertex back to the first.
    path.closeSubpath();
    c->DrawPath(path, 1);
    return TRUE_BOOL;
}

BOOL Polyline(HDC dc, const TPoint* points, int count)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->Polyline(points, count);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return FALSE_BOOL;
    SceneCanvas(c).RequiredState(csHandleValid | csPenValid);
    // std::max turns a negative count into an empty vector rather than a reversed range.
    CanvasPolyline(*c, std::vector<TPoint>(points, points + std::max(count, 0)));
    return TRUE_BOOL;
}

BOOL PolyPolyline(HDC dc, const TPoint* points, const uint32_t* counts, uint32_t n)
{
    auto* c = TypedCanvas(dc);
    if (!c)
        return FALSE_BOOL;
    // The pen in use: the VCL canvas's own pen when it draws, else the selected one.
    SceneCanvas(c).RequiredState(csHandleValid | csPenValid);
    // The stroke is built here rather than taken from the canvas as it is: the canvas colour,
    // round joins and width 1.
    Ui::TStrokeBrush stroke;
    // The OR sets the top byte of the colour to 0xFF whatever it held before.
    stroke.Color = c->Stroke().Color | 0xFF000000u;
    stroke.Join = Ui::TStrokeJoin::Round;
    stroke.Thickness = 1;
    QPainterPath path;
    const TPoint* p = points;
    // p walks the flat point array across all polylines; each polyline opens with a moveTo, so
    // polylines are not joined to one another, and a count of 0 adds nothing. No half-pixel offset
    // is applied here.
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < counts[i]; ++k, ++p) {
            if (k == 0)
                path.moveTo(p->X, p->Y);
            else
                path.lineTo(p->X, p->Y);
        }
    }
    c->DrawPath(path, 1, stroke);
    return TRUE_BOOL;
}

BOOL PolyBezier(HDC dc, const TPoint* points, uint32_t count)
{
    return ImplOnly(dc).PolyBezier(points, count);
}

BOOL PolyBezierTo(HDC dc, const TPoint* points, uint32_t count)
{
    return ImplOnly(dc).PolyBezierTo(points, count);
}

BOOL ExtFloodFill(HDC dc, int32_t x, int32_t y, COLORREF color, uint32_t type)
{
    return ImplOnly(dc).ExtFloodFill(x, y, color, type);
}

BOOL BeginPath(HDC dc)
{
    // A canvas handle has no path recording, so it returns FALSE here, as in EndPath and
    // StrokeAndFillPath.
    TDCImpl* d = DCImplOf(dc);
    if (!d)
        return FALSE_BOOL;
    d->BeginPath();
    return TRUE_BOOL;
}

BOOL EndPath(HDC dc)
{
    TDCImpl* d = DCImplOf(dc);
    if (!d)
        return FALSE_BOOL;
    d->EndPath();
    return TRUE_BOOL;
}

BOOL StrokeAndFillPath(HDC dc)
{
    TDCImpl* d = DCImplOf(dc);
    if (!d)
        return FALSE_BOOL;
    d->StrokeAndFillPath();
    return TRUE_BOOL;
}

// ---- clipping ----

int GetClipBox(HDC dc, TRect* r)
{
    TRect box;
    int kind = 0;
    if (TDCImpl* d = DCImplOf(dc))
        kind = d->GetClipBox(box);
    else if (TCanvasQuartzEx* c = CanvasOfDC(dc))
        kind = c->GetClipBox(box);
    else
        return ERROR_REGION;
    // r may be null; it is written only when the handle has a context.
    if (r)
        *r = box;
    return kind;
}

int IntersectClipRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->IntersectClipRect(l, t, r, b);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c) {
        // Unlike GetClipBox, an unknown handle here also sets the last error.
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_REGION;
    }
    QPainter* p = SceneCanvas(c).Context();
    // Qt::IntersectClip narrows the existing clip. The kind comes from the resulting bounding box,
    // so this path gives only NULLREGION or SIMPLEREGION.
    p->setClipRect(QRectF(l, t, r - l, b - t), Qt::IntersectClip);
    QRectF box = p->clipBoundingRect();
    return box.width() <= 0 || box.height() <= 0 ? NULLREGION : SIMPLEREGION;
}

int ExcludeClipRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    auto* c = TypedCanvas(dc);
    if (!c || !c->Context())
        return ERROR_REGION;
    QPainter* p = c->Context();
    // With no clip yet, the starting region is the whole canvas, so the exclusion cuts a hole out
    // of it.
    QRegion region = p->hasClipping() ? p->clipRegion() : QRegion(0, 0, c->Width(), c->Height());
    region -= QRegion(l, t, r - l, b - t);
    p->setClipRegion(region);
    QRectF box = ClipBounds(*c);
    // Any non-empty result is reported as COMPLEXREGION, even when what remains is a single
    // rectangle.
    return box.width() <= 0 || box.height() <= 0 ? NULLREGION : COMPLEXREGION;
}

int SelectClipRgn(HDC dc, HRGN region)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->SelectClipRgn(region);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_REGION;
    }
    if (!region) {
        // A null region removes the canvas clip by setting an empty rectangle list.
        c->SetClipRects({});
        return NULLREGION;
    }
    // The type check must come first, because the static_cast below takes the object to be a
    // TWinRegion.
    if (GdiTable().GetType(region) != GDI_TYPE_REGION)
        return ERROR_REGION;
    auto* rgn = static_cast<TWinRegion*>(GdiTable().GetObject(region));
    c->SetClipRects(rgn->Rectangles);
    // The kind follows from how many rectangles the region holds.
    return RegionKindOfCount(rgn->Rectangles.size());
}

int GetClipRgn(HDC dc, HRGN region)
{
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    // Only canvas handles are served here: -1 is returned for a handle without a canvas or a
    // region handle of another type.
    if (!c || GdiTable().GetType(region) != GDI_TYPE_REGION)
        return -1;
    if (GdiTable().IsStockObject(region)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto* rgn = static_cast<TWinRegion*>(GdiTable().GetObject(region));
    // The canvas's clip rectangles replace the region's list; 0 means the canvas has no clip
    // rectangles, 1 that some were copied.
    rgn->Rectangles = c->ClipRects();
    return rgn->Rectangles.empty() ? 0 : 1;
}

BOOL RectVisible(HDC dc, const TRect& r)
{
    if (TDCImpl* d = DCImplOf(dc))
        return d->RectVisible(r);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return FALSE_BOOL;
    TRect box;
    if (c->GetClipBox(box) == NULLREGION)
        return FALSE_BOOL;
    // The comparisons are strict, so rectangles that only touch do not count: r from 10 to 20 is
    // not visible against a clip box ending at 10.
    return ToBOOL(box.Left < r.Right && r.Left < box.Right && box.Top < r.Bottom && r.Top < box.Bottom);
}

// ---- world transform ----

BOOL GetWorldTransform(HDC dc, XFORM* xf)
{
    auto* c = TypedCanvas(dc);
    if (!c || !xf)
        return FALSE_BOOL;
    *xf = XFORM();
    if (QPainter* p = c->Context()) {
        QTransform m = p->worldTransform();
        *xf = {float(m.m11()), float(m.m12()), float(m.m21()), float(m.m22()), float(m.dx()), float(m.dy())};
    }
    // A canvas without a painter still succeeds and reports a default-constructed XFORM.
    return TRUE_BOOL;
}

BOOL SetWorldTransform(HDC dc, const XFORM& xf)
{
    // A stand-alone DC's MWT_IDENTITY resets its world transform and ignores the XFORM, as
    // Windows does: the XFORM is applied to the reset transform afterwards, so it is set.
    if (TDCImpl* d = DCImplOf(dc))
        return ToBOOL(d->ModifyWorldTransform(xf, MWT_IDENTITY) && d->ModifyWorldTransform(xf, MWT_LEFTMULTIPLY));
    // On a canvas, MWT_IDENTITY installs the given matrix directly (see ModifyWorldTransform), so
    // a single call sets it.
    return ModifyWorldTransform(dc, xf, MWT_IDENTITY);
}

BOOL ModifyWorldTransform(HDC dc, const XFORM& xf, int mode)
{
    if (TDCImpl* d = DCImplOf(dc))
        return ToBOOL(d->ModifyWorldTransform(xf, mode));
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return FALSE_BOOL;
    QPainter* p = SceneCanvas(c).Context();
    QTransform m(xf.eM11, xf.eM12, xf.eM21, xf.eM22, xf.eDx, xf.eDy);
    switch (mode) {
    // On a canvas, MWT_IDENTITY installs xf itself rather than the identity, and MWT_LEFTMULTIPLY
    // combines xf with the current transform through setWorldTransform's combine flag.
    case MWT_IDENTITY: p->setWorldTransform(m); break;
    case MWT_LEFTMULTIPLY: p->setWorldTransform(m, true); break;
    case MWT_RIGHTMULTIPLY:
        throw EQVMACNotImplemented(QStringLiteral("ModifyWorldTransform: MWT_RIGHTMULTIPLY"));
    // An unknown mode changes nothing and still returns TRUE.
    default: break;
    }
    return TRUE_BOOL;
}
