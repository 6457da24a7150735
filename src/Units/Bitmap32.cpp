/*
 * Implements TBitmap32's drawing on the platform canvas, plus the two colour conversions the
 * header declares. Each fill, line and scaled draw first calls ScanLineDone so pending pixel
 * access is finished, then works inside a TSceneGuard, which opens a scene only when BeginScene
 * reports it opened one. Colour values carry red in the low byte. OpaqueOf reorders them for the
 * platform brush and pen. AlphaOf turns the high byte into the opacity of the translucent fills.
 */
#include "Units/Bitmap32.h"

#include "Compat/Controls/Controls.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/HandleTable.h"

#include <QPainterPath>
#include <algorithm>

TColor32 ColorToOpaqueARGB(TColorValue color)
{
    // A zero channel stays 0 instead of wrapping. For example, 0x010203 (red 3, green 2, blue 1)
    // becomes 0xFF020100.
    auto lowered = [](uint32_t channel) { return channel == 0 ? 0u : channel - 1; };
    const uint32_t red = lowered(color & 0xFF), green = lowered((color >> 8) & 0xFF), blue = lowered((color >> 16) & 0xFF);
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

uint32_t ColorWithAlpha(TColorValue color, int32_t alpha)
{
    const uint32_t rgb = color & 0xFFFFFFu;
    if (alpha < 0)
        return rgb;
    // An alpha of 300 is clamped to 0xFF. The colour's own high byte is always dropped first.
    return rgb | (uint32_t(std::min(alpha, 255)) << 24);
}

namespace {

// The opaque platform colour (0xAARRGGBB) of the low 24 bits of a colour value.
Ui::TAlphaColor OpaqueOf(uint32_t color)
{
    // 0x123456 (red 0x56) gives 0xFF563412. Any alpha in the high byte is discarded.
    return 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

float AlphaOf(uint32_t color)
{
    // A high byte of 0x80 gives 128 / 255 ≈ 0.502.
    return float(color >> 24) / 255.0f;
}

QRectF ToQ(const TRect& r)
{
    // TRect holds two corners, while QRectF takes an origin and a size.
    return QRectF(r.Left, r.Top, r.Width(), r.Height());
}

// Opens a scene for the call unless one is open (scenes nest).
class TSceneGuard {
public:
    // EndScene runs in the destructor only when this guard's BeginScene returned true, so an
    // enclosing scene is left open.
    explicit TSceneGuard(TCanvasQuartzEx& canvas) : FCanvas(canvas) { FOpened = FCanvas.BeginScene(); }
    ~TSceneGuard()
    {
        if (FOpened)
            FCanvas.EndScene();
    }
    // Without copying, two guards can never end the same scene.
    TSceneGuard(const TSceneGuard&) = delete;
    TSceneGuard& operator=(const TSceneGuard&) = delete;

private:
    TCanvasQuartzEx& FCanvas;
    bool FOpened = false;
};
} // namespace



void TBitmap32::Assign(const TGraphic* source)
{
    if (!source) {
        SetSize(0, 0);
        return;
    }
    TBitmap::Assign(source);
}

void TBitmap32::SetSize(int32_t width, int32_t height)
{
    TBitmap::SetSize(width, height);
}

void TBitmap32::SetSizeFrom(const TObject* source)
{
    if (!source) {
        SetSize(0, 0);
        return;
    }
    // A graphic is checked before a control. Any other object type falls through to the exception,
    // which names its class.
    if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        SetSize(graphic->Width(), graphic->Height());
        return;
    }
    if (const auto* control = dynamic_cast<const TVclControl*>(source)) {
        SetSize(control->Width(), control->Height());
        return;
    }
    throw EBitmap32Error(QStringLiteral("Can't set size from '%1'").arg(source->ClassName()));
}

void TBitmap32::Draw(int32_t x, int32_t y, TBitmap32* src)
{
    if (src)
        DrawBitmap(x, y, *src);
}

void TBitmap32::Draw(const TRect& dstRect, const TRect& srcRect, TBitmap32* src)
{
    if (!src)
        return;
    // This goes through FillRectT with colour 0, so the opacity taken from its high byte is 0.
    if (src->Empty()) {
        FillRectT(dstRect.Left, dstRect.Top, dstRect.Right, dstRect.Bottom, 0);
        return;
    }
    // Both bitmaps finish their pending scan-line access before the canvas draws from one onto the
    // other.
    ScanLineDone();
    src->ScanLineDone();
    TCanvasQuartzEx& canvas = Canvas();
    TSceneGuard scene(canvas);
    // Only sfNearest asks for nearest-neighbour scaling. Every other filter value passes false.
    const bool nearest = src->StretchFilter() == sfNearest;
    if (src == this) {
        // Drawing onto itself reads from a copy.
        Ui::TPlatformBitmap copy;
        copy.Assign(FMXBitmap());
        canvas.DrawBitmap(copy, ToQ(srcRect), ToQ(dstRect), 1, nearest);
    } else {
        canvas.DrawBitmap(src->FMXBitmap(), ToQ(srcRect), ToQ(dstRect), 1, nearest);
    }
}

void TBitmap32::DrawTo(HDC dc, const TRect& dstRect, const TRect& srcRect)
{
    if (Empty())
        return;
    // The handle is looked up in the GDI table. A device context without a quartz canvas behind it
    // draws nothing.
    auto* dest = dynamic_cast<TCanvasQuartzEx*>(GdiTable().GetDC(dc));
    if (!dest)
        return;
    ScanLineDone();
    CanvasStretchBlt(*dest, dstRect, Canvas(), srcRect, SRCCOPY);
}

void TBitmap32::Fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, float opacity)
{
    ScanLineDone();
    TCanvasQuartzEx& canvas = Canvas();
    TSceneGuard scene(canvas);
    Ui::TPlatformBrush brush;
    brush.Kind = Ui::TBrushKind::Solid;
    brush.Color = OpaqueOf(color);
    // The width is x2 − x1, so x1 2 and x2 5 cover columns 2 to 4. The qualified call uses the
    // platform canvas's FillRect with corner radii 0. The opacity is passed separately because
    // OpaqueOf drops the alpha.
    canvas.Ui::TPlatformCanvas::FillRect(QRectF(x1, y1, x2 - x1, y2 - y1), 0, 0, Ui::crAll, opacity, brush);
}

void TBitmap32::FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color)
{
    Fill(x1, y1, x2, y2, color, 1);
}

void TBitmap32::FillRectT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color)
{
    Fill(x1, y1, x2, y2, color, AlphaOf(color));
}

void TBitmap32::FillRectTS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color)
{
    // This does the same as FillRectT. A high byte of 0x40 gives an opacity of about 0.25.
    Fill(x1, y1, x2, y2, color, AlphaOf(color));
}

void TBitmap32::HorzLineS(int32_t x1, int32_t y, int32_t x2, uint32_t color)
{
    ScanLineDone();
    TCanvasQuartzEx& canvas = Canvas();
    TSceneGuard scene(canvas);
    Ui::TStrokeBrush pen;
    pen.Color = OpaqueOf(color);
    pen.Thickness = 1;
    // Through the pixel centres of the row, from the left edge of x1 to the left edge of x2.
    QPainterPath path(QPointF(x1, y + 0.5));
    path.lineTo(QPointF(x2, y + 0.5));
    // The path is drawn at opacity 1, so the colour's alpha byte has no effect.
    canvas.DrawPath(path, 1, pen);
}
