// The flat device-context functions: asking for device contexts, creating, selecting and reading
// back drawing objects, the attributes of a device context, and the stand-alone device context
// TDCImpl. A handle is either a canvas DC (a TCanvasQuartzEx) or a TDCImpl; every function finds
// out which and forwards.
#pragma once

#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/Graphics/Regions.h"
#include "Compat/WinApi/HandleTable.h"
#include "Compat/WinApi/Windows.h"

#include <QPainterPath>
#include <QTransform>
#include <vector>

using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using HRGN = HGDIOBJ;
using COLORREF = uint32_t;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;

// The message of every canvas operation that needs an open scene.
inline QString MissingSceneMessage()
{
    return QStringLiteral("Missing call to BeginScene or superfluous FContext in TCanvasQuartzEx");
}

// Records exchanged with callers, laid out as their 64-bit Win32 twins.
struct LOGFONTW {
    int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0, lfClipPrecision = 0,
            lfQuality = 0, lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONTW) == 92);

struct LOGFONTA {
    int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0, lfClipPrecision = 0,
            lfQuality = 0, lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};

struct LOGBRUSH {
    uint32_t lbStyle = 0;
    COLORREF lbColor = 0;
    uint64_t lbHatch = 0;
};
static_assert(sizeof(LOGBRUSH) == 16);

struct LOGPEN {
    uint32_t lopnStyle = 0;
    TPoint lopnWidth;
    COLORREF lopnColor = 0;
};
static_assert(sizeof(LOGPEN) == 16);

// EXTLOGPEN is 28 bytes plus 4 a dash entry; it is written by offset (the hatch is unaligned).
constexpr uint32_t ExtLogPenSize(uint32_t entries) { return 28 + 4 * entries; }

struct BITMAP {
    int32_t bmType = 0, bmWidth = 0, bmHeight = 0, bmWidthBytes = 0;
    uint16_t bmPlanes = 0, bmBitsPixel = 0;
    void* bmBits = nullptr;
};
static_assert(sizeof(BITMAP) == 32);

struct PAINTSTRUCT {
    HDC hdc = 0;
    uint32_t Pad = 0;
    int32_t fErase = 0;
    TRect rcPaint;
    uint8_t Reserved[44] = {};
};
static_assert(sizeof(PAINTSTRUCT) == 72);

struct XFORM {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

// GetDeviceCaps indexes and GetCurrentObject kinds.
constexpr int HORZRES = 8, BITSPIXEL = 12, PLANES = 14, RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90,
              SIZEPALETTE = 104;
constexpr uint32_t OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7;
constexpr int GM_ADVANCED = 2;
constexpr int MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3;
constexpr int ERROR_REGION = 0; // the region result ERROR

// The stand-alone device context: a Windows DC with its own selected objects, save stack, path,
// clip and world transform, drawing into a bitmap of its own (kept in a scene for its life).
class TDCImpl : public TObject {
public:
    TDCImpl(int32_t width, int32_t height);
    ~TDCImpl() override;

    static HGDIOBJ GetStockObject(int index) { return ::GetStockObject(index); }

    TBitmap& Bitmap() { return *FBitmap; }
    // The selection, with the stock objects a new Windows DC starts with where nothing was
    // selected yet: the black pen, the white brush and the system font.
    HGDIOBJ SelectedPen() const { return FHPen ? FHPen : GetStockObject(BLACK_PEN); }
    HGDIOBJ SelectedBrush() const { return FHBrush ? FHBrush : GetStockObject(WHITE_BRUSH); }
    HGDIOBJ SelectedFont() const { return FHFont ? FHFont : GetStockObject(SYSTEM_FONT); }
    TCanvasQuartzEx& Canvas() { return FBitmap->Canvas(); }
    QPainter* Context() { return Canvas().Context(); }

    // Answers the object it replaces (a stock default when nothing was selected), so that
    // selecting the answer back restores the DC.
    HGDIOBJ SelectObject(HGDIOBJ h);
    COLORREF GetBkColor() const { return FBkColor; }
    COLORREF SetBkColor(COLORREF c);
    int32_t GetBkMode() const { return FBkMode; }
    int32_t SetBkMode(int32_t mode);
    int32_t SetPolyFillMode(int32_t mode);
    int32_t PolyFillMode() const { return FPolyFillMode; }

    void MoveTo(int32_t x, int32_t y) { FLastPoint = {x, y}; }
    TPoint GetLastPoint() const { return FLastPoint; }
    BOOL LineTo(int32_t x, int32_t y);
    BOOL Arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    BOOL ArcTo(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    BOOL AngleArc(int32_t x, int32_t y, uint32_t radius, float start, float sweep);
    BOOL Chord(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    BOOL Rectangle(int32_t l, int32_t t, int32_t r, int32_t b);
    BOOL RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h);
    BOOL Polygon(const TPoint* points, int count);
    BOOL Polyline(const TPoint* points, int count);
    BOOL PolyBezier(const TPoint* points, uint32_t count);
    BOOL PolyBezierTo(const TPoint* points, uint32_t count);
    BOOL ExtFloodFill(int32_t, int32_t, COLORREF, uint32_t) { return FALSE_BOOL; }
    void BeginPath();
    void EndPath();
    void StrokeAndFillPath();
    bool ModifyWorldTransform(const XFORM& xf, int mode);

    int32_t GetOutlineTextMetrics(uint32_t size, OUTLINETEXTMETRICW* buffer);
    int32_t DrawText(const QString& text, TRect& r, uint32_t format);
    int32_t DrawTextEx(const QString& text, TRect& r, uint32_t format, void* params);

    int GetClipBox(TRect& r);
    int IntersectClipRect(int32_t l, int32_t t, int32_t r, int32_t b);
    BOOL RectVisible(const TRect& r);
    int SelectClipRgn(HRGN region);
    int32_t SaveDC();
    BOOL RestoreDC(int32_t saved);

    COLORREF GetPixel(int32_t x, int32_t y);
    COLORREF SetPixel(int32_t x, int32_t y, COLORREF c);
    void GetWindowOrgEx(TPoint& p) const { p = FWindowOrg; }
    BOOL SetWindowOrgEx(int32_t x, int32_t y, TPoint* old);
    void FillRect(const TRect& r, HBRUSH brush);
    int32_t FrameRect(const TRect& r, HBRUSH brush);
    BOOL DrawFocusRect(const TRect& r);
    BOOL StretchBlt(const TRect& dest, TDCImpl* source, const TRect& src, uint32_t rop);

private:
    struct TState {
        HGDIOBJ Pen, Brush, Font;
        COLORREF BkColor;
        int32_t BkMode, PolyFillMode;
        TPoint LastPoint, WindowOrg;
        QTransform World;
    };
    // Pen and brush of the selection made into the canvas's stroke and fill.
    void ApplyTools();
    // Adds the shape to the open path, or fills and strokes it now.
    void Shape(const QPainterPath& path, bool fill);
    // The painter's transform: the world transform, then the window origin (logical to device).
    void ApplyTransform();

    std::unique_ptr<TBitmap> FBitmap;
    HGDIOBJ FHPen = 0, FHBrush = 0, FHFont = 0;
    COLORREF FBkColor = 0xFFFFFF;
    int32_t FBkMode = OPAQUE;
    int32_t FPolyFillMode = ALTERNATE;
    TPoint FLastPoint, FWindowOrg;
    QTransform FWorld;
    bool FPathDrawing = false;
    QPainterPath FPath;
    std::vector<TState> FSaved;
};

// A second handle onto a canvas's open drawing context (CreateDCForCanvasDC): it draws with the
// canvas itself, so it must not outlive it. Deleting the handle leaves the canvas alone.
class TCanvasDCAlias : public TObject {
public:
    explicit TCanvasDCAlias(TCanvasQuartzEx* canvas) : Canvas(canvas) {}
    TCanvasQuartzEx* Canvas;
};


// ---- device contexts ----
HDC GetDC(HWND window);
// Opens a scene on the canvas the control is being painted with (EInvalidCast when it is not
// painting), puts it into a device context of its own, sends the control WM_ERASEBKGND and answers a DC for the canvas
// (in ps.hdc too); EndPaint ends the scene and deletes that DC, the canvas stays.
HDC BeginPaint(HWND window, PAINTSTRUCT& ps);
BOOL EndPaint(HWND window, const PAINTSTRUCT& ps);
int32_t ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
HDC CreateDCForCanvasDC(HDC canvasDC);
BOOL DeleteDC(HDC dc);
int32_t SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int32_t saved);
int32_t GetDeviceCaps(HDC dc, int index);
QPainter* DCToCGContext(HDC dc);

// The canvas behind a canvas DC, or nil; the TDCImpl behind a type-1026 handle, or nil.
TCanvasQuartzEx* CanvasOfDC(HDC dc);
// The canvas through the table's typed getter: nil for an invalid handle, an assertion failure
// for a live handle of another type.
TCanvasQuartzEx* TypedCanvas(HDC dc);
TDCImpl* DCImplOf(HDC dc);
// Registers a new stand-alone device context (owned by the table).
HDC CreateDCImpl(int32_t width, int32_t height);

// ---- drawing objects ----
HFONT CreateFontIndirect(const LOGFONTW& lf);
HFONT CreateFontIndirectA(const LOGFONTA& lf);
HPEN CreatePen(uint32_t style, uint32_t width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN& lp);
HPEN ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH& lb, uint32_t count, const uint32_t* dashes);
HBRUSH CreateBrushIndirect(const LOGBRUSH& lb);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
BOOL DeleteObject(HGDIOBJ h);
BOOL UnrealizeObject(HGDIOBJ h);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ h);
int32_t GetObject(HGDIOBJ h, int32_t size, void* buffer);
HGDIOBJ GetCurrentObject(HDC dc, uint32_t kind);

// ---- attributes ----
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int32_t SetBkMode(HDC dc, int32_t mode);
int32_t GetBkMode(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
uint32_t SetTextAlign(HDC dc, uint32_t flags);
uint32_t GetTextAlign(HDC dc);
int32_t SetPolyFillMode(HDC dc, int32_t mode);
int32_t SetROP2(HDC dc, int32_t mode);
int32_t SetGraphicsMode(HDC dc, int32_t mode);
int32_t SetMapMode(HDC dc, int32_t mode);
BOOL SetViewportExtEx(HDC dc, int32_t x, int32_t y, TSize* old);
BOOL SetWindowExtEx(HDC dc, int32_t x, int32_t y, TSize* old);
BOOL SetWindowOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old);
BOOL GetWindowOrgEx(HDC dc, TPoint* point);
COLORREF GetPixel(HDC dc, int32_t x, int32_t y);
COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF color);
