/*
 * Implements the canvas lock and a canvas that draws through a device-context handle. Every live
 * canvas is registered in a program-wide list, and the list lock also guards each canvas's lock
 * count. FState records which of the handle, font, pen and brush are set up on the context.
 * RequiredState sets up only the missing ones. The change handlers of the font, pen and brush
 * clear their bit, so the next drawing call selects the changed object. Most drawing calls go
 * through Paint, which fires Changing, sets up the states and puts this canvas's selection back.
 * It then lets the context draw with them, runs the drawing inside a scene and fires Changed only
 * when drawing succeeds.
 */
#include "Compat/Graphics/VclCanvas.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiShapes.h"
#include "Compat/WinApi/GdiText.h"
#include "Compat/WinApi/HandleTable.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// A function-local static, ready on first use. It guards both the canvas list and the FLockCount
// of every canvas.
TCriticalSection& CanvasListLock()
{
    static TCriticalSection lock;
    return lock;
}
std::vector<TVCLCanvas*>& CanvasList()
{
    static std::vector<TVCLCanvas*> list;
    return list;
}
} // namespace

void TCustomCanvas::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TCustomCanvas::Changing()
{
    if (OnChanging)
        OnChanging(this);
}

// The count goes up under the list lock before the call waits on FLock. TryLock therefore already
// sees a canvas as busy while another thread is still waiting for it.
void TCustomCanvas::Lock()
{
    {
        TLockGuard guard(CanvasListLock());
        ++FLockCount;
    }
    FLock.Enter();
}

// Fails at once whenever the count is non-zero. Otherwise it takes the lock while still holding
// the list lock, so no other TryLock can get in between the check and the increment.
bool TCustomCanvas::TryLock()
{
    TLockGuard guard(CanvasListLock());
    if (FLockCount != 0)
        return false;
    Lock();
    return true;
}

// Pairs with a Lock or with a TryLock that succeeded. FLock is left before the count drops.
void TCustomCanvas::Unlock()
{
    FLock.Leave();
    TLockGuard guard(CanvasListLock());
    --FLockCount;
}

// ---------------------------------------------------------------------------------------------

TVCLCanvas::TVCLCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TKTBrush>())
{
    // The font, pen and brush report their changes to this canvas so it can drop their selection.
    // They guard themselves with the canvas's own FLock.
    FFont->OnChange = [this](TObject*) { FontChanged(); };
    FFont->SetOwnerCriticalSection(&FLock);
    FPen->OnChange = [this](TObject*) { PenChanged(); };
    FPen->SetOwnerCriticalSection(&FLock);
    FBrush->OnChange = [this](TObject*) { BrushChanged(); };
    FBrush->SetOwnerCriticalSection(&FLock);
    TLockGuard guard(CanvasListLock());
    // The canvas is registered only after its tools are wired up, so every canvas in the list is
    // fully built.
    CanvasList().push_back(this);
}

TVCLCanvas::~TVCLCanvas()
{
    {
        TLockGuard guard(CanvasListLock());
        // Removed from the list before the handle is released, so CanvasCount no longer counts a
        // canvas that is being destroyed.
        std::erase(CanvasList(), this);
    }
    try {
        SetHandle(0);
    } catch (const Exception&) {
        // A canvas whose device context went away first is freed all the same.
    }
}

int TVCLCanvas::CanvasCount()
{
    TLockGuard guard(CanvasListLock());
    return int(CanvasList().size());
}

TCanvasQuartzEx& TVCLCanvas::DC()
{
    // The canvas itself, or the one behind a device context of its own (a control's canvas).
    TCanvasQuartzEx* canvas = CanvasOfDC(FHandle);
    if (!canvas)
        throw EInvalidOperation(QStringLiteral("Canvas does not allow drawing"));
    return *canvas;
}

HDC TVCLCanvas::Handle()
{
    // Changing fires because the caller may draw on the returned handle directly. Every state is
    // made valid, so the context already holds this canvas's font, pen and brush.
    Changing();
    RequiredState(csAllValid);
    return FHandle;
}

void TVCLCanvas::SetHandle(HDC value)
{
    // Setting the same handle again keeps the current selection untouched.
    if (value == FHandle)
        return;
    if (FHandle) {
        // The old handle's tools and pen position are read only while it is still a live device
        // context. The saved position carries over to the next handle.
        if (GdiTable().IsDC(FHandle)) {
            DeselectHandles();
            FPenPos = GetPenPos();
        }
        FHandle = 0;
        FState &= ~csHandleValid;
    }
    if (value) {
        // csHandleValid is set before SetPenPos, whose MoveTo asks for a valid handle. In the
        // other order, that request would call CreateHandle.
        FState |= csHandleValid;
        FHandle = value;
        SetPenPos(FPenPos);
    }
}

void TVCLCanvas::DeselectHandles()
{
    // Acts only when something is selected. The stock pen, null brush and system font replace this
    // canvas's objects on the context, and clearing the bits makes the next RequiredState select
    // them again.
    if (FHandle && (FState & (csFontValid | csPenValid | csBrushValid))) {
        TCanvasQuartzEx& dc = DC();
        dc.SetSelectedPen(GetStockObject(BLACK_PEN));
        dc.SetSelectedBrush(GetStockObject(NULL_BRUSH));
        dc.SetSelectedFont(GetStockObject(SYSTEM_FONT));
        FState &= ~(csFontValid | csPenValid | csBrushValid);
    }
}

void TVCLCanvas::RequiredState(TCanvasStates required)
{
    // Only the missing states are set up. For example, a request for handle and pen with FState at
    // handle and font needs the pen alone.
    TCanvasStates needed = required & ~FState;
    if (!needed)
        return;
    if (needed & csHandleValid) {
        // CreateHandle is the descendant's hook. A canvas that still has no handle after it cannot
        // draw.
        CreateHandle();
        if (!FHandle)
            throw EInvalidOperation(QStringLiteral("Canvas does not allow drawing"));
    }
    TCanvasQuartzEx& dc = DC();
    if (needed & csFontValid) {
        dc.SetSelectedFont(FFont->Handle());
        dc.SetTextColor(ColorToRGB(FFont->Color()));
    }
    if (needed & csPenValid) {
        dc.SetSelectedPen(FPen->Handle());
        dc.SetROP2(PenModeToRop2(FPen->Mode()));
    }
    if (needed & csBrushValid) {
        dc.SetSelectedBrush(FBrush->Handle());
        // A solid brush paints text and hatch backgrounds in its own colour. Any other style makes
        // the background transparent and stores the complemented colour.
        if (FBrush->Style() == bsSolid) {
            dc.SetBkColor(ColorToRGB(FBrush->Color()));
            dc.SetBkMode(OPAQUE);
        } else {
            dc.SetBkColor(~ColorToRGB(FBrush->Color()));
            dc.SetBkMode(TRANSPARENT);
        }
    }
    // States are marked valid only after every selection has succeeded, so an exception leaves
    // them to be set up again on the next call.
    FState |= needed;
}

void TVCLCanvas::FontChanged()
{
    // Nothing happens while the font is not selected. Otherwise the context gets the stock font,
    // so it stops holding this canvas's font, and the next drawing call selects the changed one.
    // PenChanged and BrushChanged follow the same steps.
    if (FState & csFontValid) {
        FState &= ~csFontValid;
        if (FHandle && GdiTable().IsDC(FHandle))
            DC().SetSelectedFont(GetStockObject(SYSTEM_FONT));
    }
}

void TVCLCanvas::PenChanged()
{
    if (FState & csPenValid) {
        FState &= ~csPenValid;
        if (FHandle && GdiTable().IsDC(FHandle))
            DC().SetSelectedPen(GetStockObject(BLACK_PEN));
    }
}

void TVCLCanvas::BrushChanged()
{
    if (FState & csBrushValid) {
        FState &= ~csBrushValid;
        if (FHandle && GdiTable().IsDC(FHandle))
            DC().SetSelectedBrush(GetStockObject(NULL_BRUSH));
    }
}

// ---- the device-context calls ----

namespace {
// Runs a drawing call on the canvas behind the handle inside a scene (opened when none is).
template <typename F>
void InScene(TCanvasQuartzEx& dc, F&& draw)
{
    // A scene is opened only when none is open, so nested calls draw inside the outer scene. Only
    // the caller that opened the scene ends it, on an exception as well.
    bool opened = dc.BeginSceneCount() == 0 && dc.BeginScene();
    RtlAssert(dc.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    try {
        draw();
    } catch (...) {
        if (opened)
            dc.EndScene();
        throw;
    }
    if (opened)
        dc.EndScene();
}
} // namespace

template <typename F>
void TVCLCanvas::Paint(TCanvasStates states, F&& draw)
{
    Changing();
    RequiredState(states);
    TCanvasQuartzEx& dc = DC();
    // The context may be shared with drawing through its own tools: this canvas's selection is
    // put back, and the context's tools are selected again on their next use.
    if (FState & csFontValid)
        dc.SetSelectedFont(FFont->Handle());
    if (FState & csPenValid)
        dc.SetSelectedPen(FPen->Handle());
    if (FState & csBrushValid)
        dc.SetSelectedBrush(FBrush->Handle());
    // The context's own state is marked as fully selected so that it does not select its own tools
    // over this canvas's during the draw. Afterwards only its handle bit is kept, so its own tools
    // are selected again on their next use.
    TCanvasStates own = dc.State();
    dc.SetState(own | csFontValid | csPenValid | csBrushValid);
    try {
        InScene(dc, [&] { draw(dc); });
    } catch (...) {
        dc.SetState(own & csHandleValid);
        throw;
    }
    dc.SetState(own & csHandleValid);
    // Reached only when drawing succeeded, so a failed draw fires Changing without Changed.
    Changed();
}

TCanvasOrientation TVCLCanvas::GetCanvasOrientation()
{
    // Right-to-left applies only when the text flags ask for RTL reading and the window origin has
    // been moved horizontally.
    if (FTextFlags & ETO_RTLREADING) {
        TPoint org;
        DC().GetWindowOrgEx(org);
        if (org.X != 0)
            return coRightToLeft;
    }
    return coLeftToRight;
}

TRect TVCLCanvas::GetClipRect()
{
    RequiredState(csHandleValid);
    TRect r;
    ::GetClipBox(FHandle, &r);
    return r;
}

TPoint TVCLCanvas::GetPenPos()
{
    RequiredState(csHandleValid);
    TPoint p;
    GetCurrentPositionEx(FHandle, &p);
    return p;
}

TColor TVCLCanvas::GetPixel(int32_t x, int32_t y)
{
    RequiredState(csHandleValid);
    return TColor(::GetPixel(FHandle, x, y));
}

void TVCLCanvas::SetPixel(int32_t x, int32_t y, TColor value)
{
    // The colour goes through ColorToRGB before it is given to the flat call as a COLORREF.
    Paint(csHandleValid | csPenValid, [&](TCanvasQuartzEx&) { ::SetPixel(FHandle, x, y, COLORREF(ColorToRGB(value))); });
}

void TVCLCanvas::MoveTo(int32_t x, int32_t y)
{
    RequiredState(csHandleValid);
    MoveToEx(FHandle, x, y, nullptr);
}

void TVCLCanvas::LineTo(int32_t x, int32_t y)
{
    Paint(csHandleValid | csPenValid | csBrushValid, [&](TCanvasQuartzEx&) { ::LineTo(FHandle, x, y); });
}

void TVCLCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    Changing();
    // Calls the flat function directly, outside Paint. It opens no scene of its own and does not
    // put the canvas's selection back first.
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Arc(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
    Changed();
}

void TVCLCanvas::ArcTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    Paint(csHandleValid | csPenValid | csBrushValid,
          [&](TCanvasQuartzEx&) { ::ArcTo(FHandle, x1, y1, x2, y2, x3, y3, x4, y4); });
}

void TVCLCanvas::AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle, float sweepAngle)
{
    Paint(csHandleValid | csPenValid | csBrushValid,
          [&](TCanvasQuartzEx&) { ::AngleArc(FHandle, x, y, radius, startAngle, sweepAngle); });
}

void TVCLCanvas::Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    Paint(csHandleValid | csPenValid | csBrushValid,
          [&](TCanvasQuartzEx&) { ::Chord(FHandle, x1, y1, x2, y2, x3, y3, x4, y4); });
}

void TVCLCanvas::Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    Paint(csHandleValid | csPenValid | csBrushValid,
          [&](TCanvasQuartzEx&) { ::Pie(FHandle, x1, y1, x2, y2, x3, y3, x4, y4); });
}

void TVCLCanvas::PolyBezier(const std::vector<TPoint>& points)
{
    Paint(csHandleValid | csPenValid | csBrushValid,
          [&](TCanvasQuartzEx&) { ::PolyBezier(FHandle, points.data(), uint32_t(points.size())); });
}

void TVCLCanvas::PolyBezierTo(const std::vector<TPoint>& points)
{
    Paint(csHandleValid | csPenValid | csBrushValid,
          [&](TCanvasQuartzEx&) { ::PolyBezierTo(FHandle, points.data(), uint32_t(points.size())); });
}

void TVCLCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Paint(csHandleValid | csPenValid | csBrushValid, [&](TCanvasQuartzEx&) { ::Rectangle(FHandle, x1, y1, x2, y2); });
}

void TVCLCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Paint(csHandleValid | csPenValid | csBrushValid, [&](TCanvasQuartzEx&) { ::Ellipse(FHandle, x1, y1, x2, y2); });
}

void TVCLCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    Paint(csHandleValid | csPenValid | csBrushValid, [&](TCanvasQuartzEx& dc) {
        dc.ApplySelectedPen();
        dc.ApplySelectedBrush();
        // The rectangle is inset by half a pixel so that the one-pixel stroke lies on pixel
        // centres: (0, 0, 10, 10) becomes the 9-by-9 rectangle at (0.5, 0.5). x3 and y3 are
        // ellipse sizes and are halved into corner radii.
        QRectF r = QRectF(x1, y1, x2 - x1, y2 - y1).adjusted(0.5, 0.5, -0.5, -0.5);
        dc.Ui::TPlatformCanvas::FillRect(r, x3 / 2.0f, y3 / 2.0f, Ui::crAll, 1, dc.Fill());
        dc.DrawRect(r, x3 / 2.0f, y3 / 2.0f, Ui::crAll, 1, dc.Stroke());
    });
}

void TVCLCanvas::Polygon(const std::vector<TPoint>& points)
{
    Paint(csHandleValid | csPenValid | csBrushValid, [&](TCanvasQuartzEx& dc) {
        dc.ApplySelectedPen();
        dc.ApplySelectedBrush();
        CanvasPolygon(dc, points);
    });
}

void TVCLCanvas::Polyline(const std::vector<TPoint>& points)
{
    Paint(csHandleValid | csPenValid | csBrushValid, [&](TCanvasQuartzEx&) {
        ::Polyline(FHandle, points.data(), int(points.size()));
    });
}

void TVCLCanvas::FillRect(const TRect& r)
{
    // Only the brush is needed, because the rectangle is filled and not outlined.
    Paint(csHandleValid | csBrushValid, [&](TCanvasQuartzEx& dc) {
        dc.ApplySelectedBrush();
        dc.Ui::TPlatformCanvas::FillRect(QRectF(r.Left, r.Top, r.Width(), r.Height()), 1);
    });
}

void TVCLCanvas::FrameRect(const TRect& r)
{
    Paint(csHandleValid | csBrushValid, [&](TCanvasQuartzEx& dc) { dc.FrameRect(r); });
}

void TVCLCanvas::DrawFocusRect(const TRect& r)
{
    Paint(csHandleValid | csBrushValid, [&](TCanvasQuartzEx& dc) { CanvasFocusRect(dc, r); });
}

void TVCLCanvas::FloodFill(int32_t x, int32_t y, TColor color, TFillStyle style)
{
    Paint(csHandleValid | csBrushValid, [&](TCanvasQuartzEx&) {
        ::ExtFloodFill(FHandle, x, y, COLORREF(color), style == fsSurface ? 1u : 0u); // FLOODFILLSURFACE / BORDER
    });
}

void TVCLCanvas::Refresh()
{
    // Drops the selection; the next drawing call selects the font, pen and brush again.
    DeselectHandles();
}

TSize TVCLCanvas::TextExtent(const QString& text)
{
    RequiredState(csHandleValid | csFontValid);
    TSize size;
    // A length of -1 measures the whole string. A failed measurement gives an empty size.
    if (!GetTextExtentPoint32(FHandle, text, -1, &size))
        return TSize();
    return size;
}

void TVCLCanvas::TextOut(int32_t x, int32_t y, const QString& text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    // In right-to-left mode, x moves past the text: x 10 with a width of 30 draws at 41. The pen
    // then moves to 71, the end of the text.
    if (GetCanvasOrientation() == coRightToLeft)
        x += TextWidth(text) + 1;
    TCanvasQuartzEx& dc = DC();
    InScene(dc, [&] { ExtTextOut(FHandle, x, y, FTextFlags, nullptr, text, -1, nullptr); });
    MoveTo(x + TextWidth(text), y);
    Changed();
}

void TVCLCanvas::TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    uint32_t options = FTextFlags | ETO_CLIPPED;
    // Text is always clipped to rect, and the background is filled unless the brush style is
    // bsClear.
    if (FBrush->Style() != bsClear)
        options |= ETO_OPAQUE;
    if ((FTextFlags & ETO_RTLREADING) && GetCanvasOrientation() == coRightToLeft)
        x += TextWidth(text) + 1;
    TCanvasQuartzEx& dc = DC();
    InScene(dc, [&] { ExtTextOut(FHandle, x, y, options, &rect, text, -1, nullptr); });
    Changed();
}

void TVCLCanvas::TextRect(TRect& rect, QString& text, TTextFormat format)
{
    if (format & TextFormatBit(tfComposited))
        throw EInvalidOperation(
            QStringLiteral("Text format flag '%1' not supported").arg(TextFormatName(tfComposited)));
    // Called for its side effects: it fires Changing and makes every state valid.
    Handle();
    TCanvasQuartzEx& dc = DC();
    uint32_t flags = TTextFormatFlags::FromSet(format).FValue;
    auto draw = [&] { DrawTextEx(FHandle, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()), rect, flags, nullptr); };
    // DT_CALCRECT only measures into rect and draws nothing, so no scene is opened.
    if (flags & DT_CALCRECT)
        draw();
    else
        InScene(dc, draw);
    if (format & TextFormatBit(tfModifyString)) {
        // With tfModifyString the text is cut at its first NUL. For example, "abc" followed by a
        // NUL and more characters becomes "abc".
        qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
    }
}

void TVCLCanvas::CopyRect(const TRect& dest, TVCLCanvas& canvas, const TRect& source)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    // The source canvas needs only its handle and brush for the copy.
    canvas.RequiredState(csHandleValid | csBrushValid);
    TCanvasQuartzEx& dc = DC();
    InScene(dc, [&] {
        // FCopyMode, SRCCOPY by default, decides how the source and destination pixels are
        // combined.
        StretchBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), canvas.FHandle, source.Left, source.Top,
                   source.Width(), source.Height(), FCopyMode);
    });
    Changed();
}

void TVCLCanvas::DrawGraphic(const TRect& rect, TGraphic* graphic, float opacity)
{
    TCanvasQuartzEx& dc = DC();
    InScene(dc, [&] {
        // save and restore keep the opacity from carrying over into later drawing on the same
        // context.
        dc.Context()->save();
        dc.Context()->setOpacity(opacity);
        graphic->Draw(dc, rect);
        dc.Context()->restore();
    });
}

void TVCLCanvas::Draw(int32_t x, int32_t y, TGraphic* graphic)
{
    Draw(x, y, graphic, 255);
}

void TVCLCanvas::Draw(int32_t x, int32_t y, TGraphic* graphic, uint8_t opacity)
{
    // A null or empty graphic draws nothing and fires no change events.
    if (!graphic || graphic->Empty())
        return;
    Changing();
    RequiredState(csHandleValid);
    DC().SetBkColor(ColorToRGB(FBrush->Color()));
    DC().SetTextColor(ColorToRGB(FFont->Color()));
    // An opacity of 255 draws fully opaque, and 128 gives about 0.5.
    DrawGraphic(TRect{x, y, x + graphic->Width(), y + graphic->Height()}, graphic, opacity / 255.0f);
    Changed();
}

void TVCLCanvas::StretchDraw(const TRect& rect, TGraphic* graphic)
{
    if (!graphic)
        return;
    Changing();
    RequiredState(csAllValid);
    DrawGraphic(rect, graphic, 1);
    Changed();
}

void TVCLCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color)
{
    if (!bitmap)
        return;
    // The unlock guard releases the canvas on every way out of the method, including an exception.
    Lock();
    struct TUnlock {
        TVCLCanvas& C;
        ~TUnlock() { C.Unlock(); }
    } unlock{*this};
    RequiredState(csHandleValid | csBrushValid);
    TCanvasQuartzEx& dc = DC();
    // The canvas's brush, not the context's own tools, paints the key colour.
    dc.Brush().Assign(*FBrush);
    TCanvasCHelper(dc).BrushCopy(dest, bitmap, source, color);
}
