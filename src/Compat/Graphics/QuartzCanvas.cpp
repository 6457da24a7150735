/*
 * Implements the device-context side of the drawing layer on top of the platform canvas. The
 * canvas keeps GDI-style state: background mode and colour, text alignment, arc direction and the
 * selected pen, brush and font handles. It also owns lazily made Brush, Pen and KTFont tools,
 * whose changes clear state bits. Before drawing, RequiredState turns the tools into handles and
 * copies the selected handles into the platform Stroke, Fill and Font. Drawing needs an active
 * scene (a painter from BeginScene), text goes through FontLayoutManager, and
 * TCanvasSaveStateEx/TCanvasRecall snapshot and restore the platform state.
 */
#include "Compat/Graphics/QuartzCanvas.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/WinApi/HandleTable.h"
#include "Platform/Rtl/SoftAssert.h"
#include "Platform/Ui/TextShaper.h"

#include <QPainter>
#include <QRegion>

#include <cmath>
#include <utility>

namespace {
// A function-local static, built on first use and shared by every canvas. It guards only
// FLockCount.
TCriticalSection& CanvasUnitLock()
{
    static TCriticalSection lock;
    return lock;
}

QRectF ToQ(const TRectF& r)
{
    return QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}
} // namespace

void RegisterCanvasQuartzEx()
{
    // After this, platform bitmaps make their canvases as TCanvasQuartzEx.
    Ui::SetDefaultCanvasClass([](Ui::TPlatformBitmap* bitmap) { return new TCanvasQuartzEx(bitmap); });
}

TRGBAF AlphaColorToRGBA(TAlphaColor color, float opacity)
{
    return {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
            ((color >> 24) & 0xFF) / 255.0f * opacity};
}

TCanvasQuartzEx::TCanvasQuartzEx(Ui::TPlatformBitmap* bitmap) : Ui::TPlatformCanvas(bitmap) {}

TCanvasQuartzEx::TCanvasQuartzEx(QPaintDevice* device, int32_t width, int32_t height)
    : Ui::TPlatformCanvas(device, width, height)
{
}

// The handle is released only while the table still maps it to this canvas. Open scenes are ended
// before the tools go, and the bitmap owned through CreateFromDCFromCompatible is freed last,
// after every scene on it has ended.
TCanvasQuartzEx::~TCanvasQuartzEx()
{
    // The handle table lets go of this canvas without freeing it.
    if (FDC && GdiTable().GetObject(FDC) == this)
        GdiTable().ReleaseHandle(FDC);
    FDC = 0;
    while (BeginSceneCount() > 0)
        EndScene();
    FBrush.reset();
    FPen.reset();
    FKTFont.reset();
    FOwnedBitmap.reset();
}

std::unique_ptr<TCanvasQuartzEx> TCanvasQuartzEx::CreateFromHBitmapHandle(HBITMAP bitmap)
{
    // The new canvas draws on the same platform bitmap as the TBitmap behind the handle.
    auto* b = dynamic_cast<TBitmap*>(GdiTable().GetBitmap(bitmap));
    RtlAssert(b != nullptr, QStringLiteral("No bitmap behind handle %1").arg(bitmap));
    return std::make_unique<TCanvasImpl>(&b->FMXBitmap());
}

std::unique_ptr<TCanvasQuartzEx> TCanvasQuartzEx::CreateFromDC(HDC dc)
{
    auto* c = dynamic_cast<TCanvasQuartzEx*>(GdiTable().GetDC(dc));
    RtlAssert(c != nullptr, QStringLiteral("No canvas behind device context %1").arg(dc));
    // A bitmap-backed canvas gives a canvas on the same bitmap; any other gives one on the same
    // device and size.
    if (c->Bitmap())
        return std::make_unique<TCanvasImpl>(c->Bitmap());
    return std::make_unique<TCanvasImpl>(c->Device(), c->Width(), c->Height());
}

std::unique_ptr<TCanvasQuartzEx> TCanvasQuartzEx::CreateFromDCFromCompatible(HDC)
{
    // The reference device context is not looked at. The new canvas owns a 1 × 1 bitmap, which
    // lives as long as the canvas.
    auto bitmap = std::make_unique<TBitmap>(1, 1);
    auto canvas = std::make_unique<TCanvasImpl>(&bitmap->FMXBitmap());
    canvas->FOwnedBitmap = std::move(bitmap);
    return canvas;
}

void TCanvasQuartzEx::ReplaceHBitmapHandle(HBITMAP)
{
    throw EQVMACNotImplemented(QStringLiteral("ReplacedHBitmapHandle"));
}

HDC TCanvasQuartzEx::Handle()
{
    // The handle is made on first request and registered with this canvas as its object. A zero
    // handle from the table raises EOutOfResources.
    if (!FDC) {
        FDC = GdiTable().CreateHandle(GDI_TYPE_CANVAS_DC, this);
        if (!FDC)
            throw EOutOfResources(QStringLiteral("Out of system resources"));
    }
    return FDC;
}

void TCanvasQuartzEx::Lock()
{
    CanvasUnitLock().Enter();
    // The count rises before FLock is entered, so it counts threads waiting for the canvas as well
    // as the holder. Unlock lowers it only after leaving FLock.
    ++FLockCount;
    CanvasUnitLock().Leave();
    FLock.Enter();
}

void TCanvasQuartzEx::Unlock()
{
    FLock.Leave();
    TLockGuard guard(CanvasUnitLock());
    --FLockCount;
}

int32_t TCanvasQuartzEx::SetBkMode(int32_t mode)
{
    // The setters return the previous value, as their GDI counterparts do.
    return std::exchange(FBkMode, mode);
}

uint32_t TCanvasQuartzEx::SetTextAlign(uint32_t align)
{
    return std::exchange(FTextAlign, align);
}

TColor TCanvasQuartzEx::SetBkColor(TColor color)
{
    return std::exchange(FcrBackgroundClr, color);
}

TColor TCanvasQuartzEx::SetTextColor(TColor color)
{
    return std::exchange(FcrForegroundClr, color);
}

HGDIOBJ TCanvasQuartzEx::GetSelectedPen() const
{
    // With nothing selected, the stock objects stand in: black pen, black brush and system font.
    return FHPen ? FHPen : GetStockObject(BLACK_PEN);
}

HGDIOBJ TCanvasQuartzEx::GetSelectedBrush() const
{
    return FHBrush ? FHBrush : GetStockObject(BLACK_BRUSH);
}

HGDIOBJ TCanvasQuartzEx::GetSelectedFont() const
{
    return FHFont ? FHFont : GetStockObject(SYSTEM_FONT);
}

void TCanvasQuartzEx::SetClipRects(const std::vector<TRect>& rects)
{
    FClipRects = rects;
    ApplyClip();
}

void TCanvasQuartzEx::ApplyClip()
{
    QPainter* p = Context();
    // Without a painter the rectangles are only stored; SceneBegun applies them when a scene
    // starts.
    if (!p)
        return;
    if (FClipRects.empty()) {
        // An empty list means no clipping, not an empty clip.
        p->setClipping(false);
        return;
    }
    QRegion region;
    for (const TRect& r : FClipRects)
        region += QRect(r.Left, r.Top, r.Width(), r.Height());
    p->setClipRegion(region);
}

void TCanvasQuartzEx::SceneBegun()
{
    ApplyClip();
}

int32_t TCanvasQuartzEx::SetArcDirection(int32_t direction)
{
    return std::exchange(FArcDirection, direction);
}

void TCanvasQuartzEx::SetBrushOrgEx(int32_t x, int32_t y, TPoint* old)
{
    if (old)
        *old = FBrushOrigin;
    FBrushOrigin = {x, y};
}

int32_t TCanvasQuartzEx::GetClipBox(TRect& r) const
{
    // Uses the painter's clip while a scene is active, the stored rectangles otherwise, and the
    // whole canvas when neither gives a clip. The right and bottom edges are exclusive: a clip of
    // QRect(10, 10, 5, 5) gives {10, 10, 15, 15}.
    QPainter* p = Context();
    QRectF box(0, 0, Width(), Height());
    if (p && p->hasClipping())
        box = p->clipBoundingRect();
    else if (!p && !FClipRects.empty()) {
        QRegion region;
        for (const TRect& c : FClipRects)
            region += QRect(c.Left, c.Top, c.Width(), c.Height());
        box = region.boundingRect();
    }
    if (box.isEmpty())
        return 1; // NULLREGION
    r = {int32_t(std::lrint(box.left())), int32_t(std::lrint(box.top())), int32_t(std::lrint(box.right())),
         int32_t(std::lrint(box.bottom()))};
    return 2; // SIMPLEREGION
}

// ---- tools ----

TKTBrush& TCanvasQuartzEx::Brush()
{
    if (!FBrush) {
        FBrush = std::make_unique<TKTBrush>();
        // Each change clears csBrushValid, so the next RequiredState takes the brush's handle
        // again. Pen and KTFont follow the same pattern.
        FBrush->OnChange = [this](TObject*) { BrushChanged(); };
    }
    return *FBrush;
}

TPen& TCanvasQuartzEx::Pen()
{
    if (!FPen) {
        FPen = std::make_unique<TPen>();
        FPen->OnChange = [this](TObject*) { PenChanged(); };
    }
    return *FPen;
}

TFont& TCanvasQuartzEx::KTFont()
{
    if (!FKTFont) {
        FKTFont = std::make_unique<TFont>();
        FKTFont->OnChange = [this](TObject*) { FontChanged(); };
    }
    return *FKTFont;
}

void TCanvasQuartzEx::BrushChanged()
{
    FState &= ~csBrushValid;
}

void TCanvasQuartzEx::PenChanged()
{
    FState &= ~csPenValid;
}

void TCanvasQuartzEx::FontChanged()
{
    // The font handle falls back to the system font until RequiredState selects the new one. Pen
    // and brush changes leave their handles selected.
    if (FState & csFontValid) {
        FState &= ~csFontValid;
        FHFont = GetStockObject(SYSTEM_FONT);
    }
}

void TCanvasQuartzEx::RequiredState(TCanvasStates required)
{
    // Tools that were never made leave the device context's own selection alone (the flat
    // drawing functions select handles directly).
    TCanvasStates needed = required & ~FState;
    // With no tool, its bit is never set, so a later RequiredState still picks up the tool once it
    // exists.
    if (!FKTFont)
        needed &= ~csFontValid;
    if (!FPen)
        needed &= ~csPenValid;
    if (!FBrush)
        needed &= ~csBrushValid;
    if (needed & csHandleValid)
        Handle();
    if (needed & csFontValid) {
        FHFont = FKTFont->Handle();
        FcrForegroundClr = ColorToRGB(FKTFont->Color());
    }
    if (needed & csPenValid)
        FHPen = FPen->Handle();
    if (needed & csBrushValid) {
        FHBrush = FBrush->Handle();
        // A solid brush sets an opaque background in its colour. Any other brush style sets a
        // transparent mode and the bitwise complement of its colour.
        if (FBrush->Style() == bsSolid) {
            FcrBackgroundClr = ColorToRGB(FBrush->Color());
            FBkMode = OPAQUE;
        } else {
            FcrBackgroundClr = ~ColorToRGB(FBrush->Color());
            FBkMode = TRANSPARENT;
        }
    }
    FState |= needed;
    // The platform's stroke, fill and font follow the selection on every call.
    if (required & csPenValid)
        ApplySelectedPen();
    if (required & csBrushValid)
        ApplySelectedBrush();
    if (required & csFontValid)
        ApplySelectedFont();
}

void TCanvasQuartzEx::ApplySelectedPen()
{
    HGDIOBJ h = GetSelectedPen();
    uint16_t type = GdiTable().GetType(h);
    // An extended pen may be stored as a brush. Such a handle is accepted only with
    // GDI_ATTR_EXTPEN set; other handle types leave the stroke as it was.
    if (type != GDI_TYPE_PEN && type != GDI_TYPE_BRUSH)
        return;
    auto* pen = dynamic_cast<TBrushImpl*>(GdiTable().GetObject(h));
    if (!pen || (type == GDI_TYPE_BRUSH && !(pen->Flags() & GDI_ATTR_EXTPEN)))
        return;
    Ui::TStrokeBrush& s = Stroke();
    s.Thickness = float(pen->PenWidth());
    s.Cap = Ui::TStrokeCap::Flat;
    s.Join = Ui::TStrokeJoin::Miter;
    if (pen->Flags() & GDI_ATTR_EXTPEN) {
        // The join bits of an extended pen choose the join; plain pens keep a miter join, and
        // every pen gets flat caps.
        switch (pen->PenStyle() & 0xF000) {
        case 0x0000: s.Join = Ui::TStrokeJoin::Round; break;  // PS_JOIN_ROUND
        case 0x1000: s.Join = Ui::TStrokeJoin::Bevel; break;  // PS_JOIN_BEVEL
        case 0x2000: s.Join = Ui::TStrokeJoin::Miter; break;  // PS_JOIN_MITER
        default: break;
        }
    }
    uint32_t style = pen->PenStyle() & PS_STYLE_MASK;
    s.Kind = Ui::TBrushKind::Solid;
    s.CustomDash.clear();
    s.DashOffset = 0;
    switch (style) {
    case PS_SOLID:
    case PS_INSIDEFRAME: s.Dash = Ui::TStrokeDash::Solid; break;
    case PS_DASH: s.Dash = Ui::TStrokeDash::Dash; break;
    case PS_DOT:
        s.Dash = Ui::TStrokeDash::Custom;
        // Dots are drawn as a custom pattern of 3 on and 4 off, shifted by half a unit.
        s.CustomDash = {3, 4};
        s.DashOffset = 0.5f;
        break;
    case PS_DASHDOT: s.Dash = Ui::TStrokeDash::DashDot; break;
    case PS_DASHDOTDOT: s.Dash = Ui::TStrokeDash::DashDotDot; break;
    case PS_NULL: s.Kind = Ui::TBrushKind::None; break;
    case PS_ALTERNATE:
        // PS_ALTERNATE gives an alternating 1-on, 1-off pattern with round caps.
        s.Cap = Ui::TStrokeCap::Round;
        s.Dash = Ui::TStrokeDash::Custom;
        s.CustomDash = {1, 1};
        break;
    // Any other style raises, naming the style number.
    default: throw EQVMACNotImplemented(QStringLiteral("CreatePen: PenStyle %1").arg(style));
    }
    s.Color = ToAlphaColor(pen->Color());
}

void TCanvasQuartzEx::ApplySelectedBrush()
{
    HGDIOBJ h = GetSelectedBrush();
    if (GdiTable().GetType(h) != GDI_TYPE_BRUSH)
        return;
    auto* brush = dynamic_cast<TBrushImpl*>(GdiTable().GetObject(h));
    if (!brush)
        return;
    Ui::TPlatformBrush& f = Fill();
    switch (brush->Style()) {
    case BS_SOLID: f.Kind = Ui::TBrushKind::Solid; break;
    case BS_NULL: f.Kind = Ui::TBrushKind::None; break;
    case BS_PATTERN: f.Kind = Ui::TBrushKind::Bitmap; break;
    // For a pattern brush the Hatch field holds a bitmap handle. When that is not a bitmap handle,
    // Bitmap stays null.
    default: break; // hatched brushes keep the kind
    }
    f.Color = ToAlphaColor(brush->Color());
    f.Bitmap = nullptr;
    if (f.Kind == Ui::TBrushKind::Bitmap) {
        HGDIOBJ hb = HGDIOBJ(brush->Hatch());
        if (GdiTable().GetType(hb) == GDI_TYPE_BITMAP)
            if (auto* b = dynamic_cast<TBitmap*>(GdiTable().GetObject(hb)))
                f.Bitmap = &b->FMXBitmap();
    }
}

void TCanvasQuartzEx::ApplySelectedFont()
{
    HGDIOBJ h = GetSelectedFont();
    if (GdiTable().GetType(h) != GDI_TYPE_FONT)
        return;
    auto* font = dynamic_cast<TFontImpl*>(GdiTable().GetObject(h));
    if (!font)
        return;
    Ui::TPlatformFont& f = Font();
    f.Family = font->FaceName();
    // A negative height is the character height itself; a positive one is divided by 1.3. Height
    // -13 gives size 13, height 13 gives 10, and height 0 gives 0.
    f.Size = font->Height() < 1 ? float(-font->Height()) : float(font->Height() / 1.3);
    uint8_t style = f.Style;
    // Style starts from the KTFont tool when it exists, otherwise from the current platform style.
    // Weight up to 400 then clears bold, 401–900 sets it, and above 900 leaves it. The handle's
    // italic, underline and strike-out flags override the rest.
    if (FKTFont)
        style = uint8_t((FKTFont->Style() & FontStyleBit(fsBold)) ? Ui::pfsBold : 0) |
                uint8_t((FKTFont->Style() & FontStyleBit(fsItalic)) ? Ui::pfsItalic : 0) |
                uint8_t((FKTFont->Style() & FontStyleBit(fsUnderline)) ? Ui::pfsUnderline : 0) |
                uint8_t((FKTFont->Style() & FontStyleBit(fsStrikeOut)) ? Ui::pfsStrikeOut : 0);
    if (font->Weight() <= 400)
        style &= ~Ui::pfsBold;
    else if (font->Weight() <= 900)
        style |= Ui::pfsBold;
    auto flag = [&](bool on, uint8_t bit) { style = on ? (style | bit) : (style & ~bit); };
    flag(font->Italic(), Ui::pfsItalic);
    flag(font->Underline(), Ui::pfsUnderline);
    flag(font->StrikeOut(), Ui::pfsStrikeOut);
    f.Style = style;
}

// ---- drawing ----

void TCanvasQuartzEx::AssertScene() const
{
    // Every drawing call needs the painter that BeginScene provides.
    RtlAssert(Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
}

void TCanvasQuartzEx::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TCanvasQuartzEx::Changing()
{
    if (OnChanging)
        OnChanging(this);
}

void TCanvasQuartzEx::MoveTo(int32_t x, int32_t y)
{
    // The half-pixel offset puts 1-pixel lines on pixel centres, and GetLastPoint removes it
    // again. MoveTo(3, 4) stores (3.5, 4.5), which reads back as (3, 4).
    FLastPoint = {x + 0.5f, y + 0.5f};
}

void TCanvasQuartzEx::LineTo(int32_t x, int32_t y)
{
    AssertScene();
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    // Draws from the new point back to the last one, then makes the new point current.
    DrawLine(QPointF(x + 0.5, y + 0.5), QPointF(FLastPoint.X, FLastPoint.Y), 1);
    FLastPoint = {x + 0.5f, y + 0.5f};
    Changed();
}

TPoint TCanvasQuartzEx::GetLastPoint() const
{
    return {int32_t(std::lrint(FLastPoint.X - 0.5f)), int32_t(std::lrint(FLastPoint.Y - 0.5f))};
}

void TCanvasQuartzEx::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    AssertScene();
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    // The fill covers the whole rectangle, and the outline is inset by half a pixel. For (0, 0,
    // 10, 10) the frame runs from 0.5 to 9.5.
    QRectF r(x1, y1, x2 - x1, y2 - y1);
    if (Fill().Kind != Ui::TBrushKind::None)
        FillRect(r, 1);
    // The outline runs through the outer pixels of the rectangle, as a 1-pixel pen does.
    QRectF frame = r.adjusted(0.5, 0.5, -0.5, -0.5);
    // When the mode is opaque, a dashed or dotted pen gets a solid line in the background colour
    // drawn first, so the gaps show that colour.
    if (Stroke().Dash != Ui::TStrokeDash::Solid && FBkMode != TRANSPARENT && Stroke().Kind != Ui::TBrushKind::None) {
        Ui::TStrokeBrush under = Stroke();
        under.Dash = Ui::TStrokeDash::Solid;
        under.Color = ToAlphaColor(FcrBackgroundClr);
        DrawRect(frame, 0, 0, Ui::crAll, 1, under);
    }
    DrawRect(frame, 1);
    Changed();
}

void TCanvasQuartzEx::FrameRect(const TRect& r)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    Ui::TStrokeBrush stroke;
    // The brush colour becomes a 1-pixel stroke; a null brush draws nothing. This overload does
    // not check for a scene.
    stroke.Kind = Fill().Kind == Ui::TBrushKind::None ? Ui::TBrushKind::None : Ui::TBrushKind::Solid;
    stroke.Color = Fill().Color;
    stroke.Thickness = 1;
    DrawRect(QRectF(r.Left, r.Top, r.Width(), r.Height()).adjusted(0.5, 0.5, -0.5, -0.5), 0, 0, Ui::crAll, 1, stroke);
    Changed();
}

void TCanvasQuartzEx::FrameRect(const TRect& r, TPen& pen)
{
    RtlAssert(BeginSceneCount() > 0, QStringLiteral("Missing call to BeginScene"));
    QPen q = pen.QtPen();
    Ui::TStrokeBrush stroke;
    // The pen's width becomes the stroke thickness, and psClear draws nothing.
    stroke.Kind = pen.Style() == psClear ? Ui::TBrushKind::None : Ui::TBrushKind::Solid;
    stroke.Color = ToAlphaColor(pen.Color());
    stroke.Thickness = float(pen.Width());
    DrawRect(QRectF(r.Left, r.Top, r.Width(), r.Height()).adjusted(0.5, 0.5, -0.5, -0.5), 0, 0, Ui::crAll, 1, stroke);
}

void TCanvasQuartzEx::FillRect2(const TRectF& r, TAlphaColor color)
{
    // Without a scene this silently does nothing.
    if (!Context())
        return;
    Ui::TPlatformBrush brush;
    brush.Color = color;
    Ui::TPlatformCanvas::FillRect(ToQ(r), 0, 0, Ui::crAll, 1, brush);
}

void TCanvasQuartzEx::ClearRect(const TRectF& r, TAlphaColor color)
{
    Ui::TPlatformCanvas::ClearRect(ToQ(r), color);
}

void TCanvasQuartzEx::SetPixel(int32_t x, int32_t y, TColor color)
{
    SetPixelAlphaC(x, y, ToAlphaColor(color));
}

void TCanvasQuartzEx::SetPixelAlphaC(int32_t x, int32_t y, TAlphaColor color)
{
    if (!Context())
        return;
    // Save and restore keep the source-over mode from leaking into later drawing. Source-over
    // blends the colour by its alpha.
    Context()->save();
    Context()->setCompositionMode(QPainter::CompositionMode_SourceOver);
    Context()->fillRect(QRectF(x, y, 1, 1), QColor::fromRgba(color));
    Context()->restore();
}

TAlphaColor TCanvasQuartzEx::GetPixelAlphaC(int32_t x, int32_t y) const
{
    if (!Bitmap())
        throw EQVMACNotImplemented(QStringLiteral("Canvas is not a Bitmap Canvas."));
    const QImage& image = Bitmap()->Image();
    // Points outside the bitmap read as 0.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return 0;
    return image.pixel(x, y); // straight 0xAARRGGBB
}

TColor TCanvasQuartzEx::GetPixel(int32_t x, int32_t y) const
{
    // A canvas without a bitmap gives -1 here, where GetPixelAlphaC raises.
    if (!Bitmap())
        return -1;
    return AlphaColorToColor(GetPixelAlphaC(x, y));
}

void TCanvasQuartzEx::Chord()
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

void TCanvasQuartzEx::MaskBlt()
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

// ---- text ----

std::shared_ptr<TQVFontLayout> TCanvasQuartzEx::FontLayout()
{
    return FontLayoutManager().GetFontLayout(*this);
}

void TCanvasQuartzEx::TextOut(float x, float y, const QString& text)
{
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    TEXTMETRICW tm;
    // The Win32 TA_BASELINE value contains TA_BOTTOM's bit, and TA_CENTER contains TA_RIGHT's, so
    // the combined values are tested first. Baseline alignment moves y up by the ascent, bottom
    // alignment by the full height.
    if ((FTextAlign & TA_BASELINE) == TA_BASELINE) {
        GetTextMetrics(tm);
        y -= float(tm.tmAscent);
    } else if (FTextAlign & TA_BOTTOM) {
        GetTextMetrics(tm);
        y -= float(tm.tmHeight);
    }
    TRectF box{x, y, x, y};
    FontLayout()->MeasureText(box, text, false);
    float w = box.Width(), h = box.Height();
    // Centred text 40 pixels wide at x = 100 starts at 80.
    if ((FTextAlign & TA_CENTER) == TA_CENTER)
        x -= w / 2;
    else if (FTextAlign & TA_RIGHT)
        x -= w;
    // The opaque background fills the measured text box in the background colour before the text
    // is drawn.
    if (FBkMode == OPAQUE)
        FillRect2(TRectF{x, y, x + w, y + h}, ToAlphaColor(FcrBackgroundClr));
    int32_t ix = int32_t(std::lrint(x)), iy = int32_t(std::lrint(y));
    // The huge rectangle with leading alignment keeps the text at (ix, iy), so the text is
    // effectively not clipped.
    FillText(TRect{ix, iy, ix + 100000, iy + 100000}, text, false, 1, FcrForegroundClr, 0, taLeading, taLeading);
}

void TCanvasQuartzEx::FillText(const TRect& r, const QString& text, bool wordWrap, float, TColor color, uint32_t,
                               int hAlign, int vAlign)
{
    RequiredState(csHandleValid | csFontValid);
    AssertScene();
    if (hAlign < 0 || hAlign > 2 || vAlign < 0 || vAlign > 2)
        throw EQVMACNotImplemented(QStringLiteral("unknown TextAlign"));
    QPainter* p = Context();
    p->save();
    // The clip is applied only to unrotated text, so that rotated runs are not cut by an unrotated
    // rectangle. Save and restore keep the clip local to this call.
    if (!FKTFont || FKTFont->Orientation() == 0)
        p->setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Qt::IntersectClip);
    FontLayoutManager().TextRect(*this, r, text, wordWrap, hAlign, vAlign, color);
    p->restore();
}

void TCanvasQuartzEx::FillText(int32_t x, int32_t y, const TRect& clip, const QString& text, TColor color)
{
    RequiredState(csHandleValid | csFontValid);
    AssertScene();
    QPainter* p = Context();
    p->save();
    // This overload always clips to the given rectangle, whatever the orientation.
    p->setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()), Qt::IntersectClip);
    FontLayoutManager().TextOut(*this, x, y, text, color);
    p->restore();
}

TSize TCanvasQuartzEx::GetTextExtentPoint32(const QString& text)
{
    auto layout = FontLayout();
    return {layout->TextWidth(text), layout->TextHeight()};
}

TSizeF TCanvasQuartzEx::GetTextExtentPoint32F(const QString& text)
{
    auto layout = FontLayout();
    return {layout->TextWidthF(text), float(layout->TextHeight())};
}

bool TCanvasQuartzEx::GetTextMetrics(TEXTMETRICW& tm)
{
    auto layout = FontLayout();
    // Fields the layout does not supply stay zero. The height is ascent plus descent, and the
    // break character is the space.
    tm = TEXTMETRICW();
    tm.tmAscent = layout->Ascent();
    tm.tmDescent = layout->Descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = float(layout->Leading());
    tm.tmExternalLeading = float(layout->ExternalLeading());
    tm.tmAveCharWidth = layout->AveCharWidth();
    tm.tmOverhang = layout->Overhang();
    tm.tmBreakChar = 32;
    return true;
}

bool TCanvasQuartzEx::GetOutlineTextMetrics(OUTLINETEXTMETRICW& otm)
{
    GetTextMetrics(otm.otmTextMetrics);
    auto layout = FontLayout();
    otm.otmAscent = float(otm.otmTextMetrics.tmAscent);
    otm.otmDescent = float(otm.otmTextMetrics.tmDescent);
    otm.otmEMSquare = uint32_t(layout->UnitsPerEM());
    otm.otmsUnderscoreSize = layout->UnderlineThickness();
    otm.otmsUnderscorePosition = layout->UnderlinePos();
    otm.otmsXHeight = uint32_t(layout->XHeight());
    otm.otmsCapEmHeight = uint32_t(layout->CapHeight());
    otm.otmrcFontBox = layout->BBox();
    otm.otmItalicAngle = layout->ItalicAngle();
    // Sub- and superscript boxes from the font's OS/2 table, scaled from font units to the size.
    const double em = double(layout->UnitsPerEM());
    const Ui::TScriptMetrics sm = Ui::ReadScriptMetrics(layout->FontTable("OS/2"), em);
    const double k = layout->FontSize() / em;
    // Halves go to the even neighbour, as the layout rounds its other metrics.
    auto scaled = [k](double x, double y) {
        // With an em of 2048 and a size of 12, a subscript width of 1331 scales to 7.8, which
        // becomes 8.
        return TPoint{int32_t(std::nearbyint(x * k)), int32_t(std::nearbyint(y * k))};
    };
    otm.otmptSubscriptSize = scaled(sm.SubscriptXSize, sm.SubscriptYSize);
    otm.otmptSubscriptOffset = scaled(sm.SubscriptXOffset, sm.SubscriptYOffset);
    otm.otmptSuperscriptSize = scaled(sm.SuperscriptXSize, sm.SuperscriptYSize);
    otm.otmptSuperscriptOffset = scaled(sm.SuperscriptXOffset, sm.SuperscriptYOffset);
    return true;
}

// ---- save state ----

void TCanvasSaveStateEx::Assign(TCanvasQuartzEx& canvas)
{
    FFill = canvas.Fill();
    FStroke = canvas.Stroke();
    FFont = canvas.Font();
    FTextAlign = canvas.TextAlign();
    // The painter state is pushed only while a scene is active. AssignTo pops it only in that
    // case, and only while a painter still exists, so each Assign with a scene expects one
    // AssignTo.
    FHasPainterState = canvas.Context() != nullptr;
    if (FHasPainterState)
        canvas.Context()->save();
}

void TCanvasSaveStateEx::AssignTo(TCanvasQuartzEx& canvas) const
{
    canvas.Fill() = FFill;
    canvas.Stroke() = FStroke;
    canvas.Font() = FFont;
    if (FHasPainterState && canvas.Context())
        canvas.Context()->restore();
    canvas.SetTextAlign(FTextAlign);
}

TCanvasRecall::TCanvasRecall(TCanvasQuartzEx& canvas) : FCanvas(&canvas)
{
    // The state is captured when the recall is made and written back by its destructor.
    FSaved.Assign(canvas);
}

TCanvasRecall::~TCanvasRecall()
{
    if (FCanvas)
        FSaved.AssignTo(*FCanvas);
}
