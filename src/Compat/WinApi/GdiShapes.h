// The flat line, shape, path, clipping and world-transform functions.
#pragma once

#include "Compat/WinApi/DeviceContexts.h"

// Each declaration mirrors the Win32 GDI call of the same name, with the device context first and
// TPoint, TRect and fixed-width integers in place of the Win32 structures.
BOOL MoveToEx(HDC dc, int32_t x, int32_t y, TPoint* old);
BOOL LineTo(HDC dc, int32_t x, int32_t y);
BOOL GetCurrentPositionEx(HDC dc, TPoint* point);
// As in Win32, l, t, r and b bound the ellipse, and the points x1, y1 and x2, y2 mark where the
// arc starts and ends; Chord and Pie take the same arguments.
BOOL Arc(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
BOOL ArcTo(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
BOOL AngleArc(HDC dc, int32_t x, int32_t y, uint32_t radius, float start, float sweep);
BOOL Chord(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
BOOL Pie(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
BOOL Ellipse(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b);
BOOL Rectangle(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b);
BOOL RoundRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h);
BOOL Polygon(HDC dc, const TPoint* points, int count);
BOOL Polyline(HDC dc, const TPoint* points, int count);
// counts holds n entries, one point count per polyline, and points holds all the polylines' points
// one after another.
BOOL PolyPolyline(HDC dc, const TPoint* points, const uint32_t* counts, uint32_t n);
BOOL PolyBezier(HDC dc, const TPoint* points, uint32_t count);
BOOL PolyBezierTo(HDC dc, const TPoint* points, uint32_t count);
BOOL ExtFloodFill(HDC dc, int32_t x, int32_t y, COLORREF color, uint32_t type);

BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL StrokeAndFillPath(HDC dc);

// The clipping calls answer an int, as their Win32 counterparts do with a region kind, while
// RectVisible takes its rectangle by reference.
int GetClipBox(HDC dc, TRect* r);
int IntersectClipRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b);
int ExcludeClipRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b);
int SelectClipRgn(HDC dc, HRGN region);
int GetClipRgn(HDC dc, HRGN region);
BOOL RectVisible(HDC dc, const TRect& r);

BOOL GetWorldTransform(HDC dc, XFORM* xf);
// The transform is passed by reference, so no null XFORM can reach these; in ModifyWorldTransform,
// mode chooses how xf is combined with the current transform.
BOOL SetWorldTransform(HDC dc, const XFORM& xf);
BOOL ModifyWorldTransform(HDC dc, const XFORM& xf, int mode);
