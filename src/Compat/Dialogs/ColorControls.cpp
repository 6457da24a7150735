/*
 * Renders and drives the colour-picker controls: a colour swatch field with drag and drop, an
 * old/new field, a vertical gradient bar, a transparency bar and a two-dimensional picker
 * rectangle. Each control builds a whole QImage in Render (swatch or gradient, then markers and a
 * sunken edge), and Paint copies that image to the canvas through DrawImageOnCanvas. Colours are
 * TColorValue with red in the low byte. The bars and the rectangle map mouse positions onto 0..255
 * with MulDiv and report through OnChange. The mode letters H, S, V, R, G and B pick which
 * component a bar shows or which one the rectangle's base value fixes.
 */
#include "Compat/Dialogs/ColorControls.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/SystemInfo.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// TColorValue keeps red in bits 0-7 and blue in bits 16-23; QRgb wants them the other way round.
// For example, 0x0000FF gives qRgb(255, 0, 0).
QRgb ToRgb(TColorValue c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

constexpr QRgb ShadowRgb = 0xFFA0A0A0;
constexpr QRgb HighlightRgb = 0xFFFFFFFF;

// A sunken outer edge around the image: shadow on the top and left, highlight below and right.
void DrawSunkenEdge(QImage& image, const QRect& r)
{
    // Rectangles under 2 pixels in width or height get no edge.
    if (r.width() < 2 || r.height() < 2)
        return;
    for (int x = r.left(); x <= r.right(); ++x) {
        image.setPixel(x, r.top(), ShadowRgb);
        image.setPixel(x, r.bottom(), HighlightRgb);
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        image.setPixel(r.left(), y, ShadowRgb);
        image.setPixel(r.right(), y, HighlightRgb);
    }
    // Both off-diagonal corners end up as shadow; the right-column loop has just painted the
    // top-right pixel with highlight.
    image.setPixel(r.left(), r.bottom(), ShadowRgb);
    image.setPixel(r.right(), r.top(), ShadowRgb);
}

// pixel := (pixel × (255 − alpha) + channel × alpha) div 256, per channel.
QRgb Blend(QRgb pixel, TColorValue color, int alpha)
{
    // Example: grey 0xCC under red 255 at alpha 127 gives (204 × 128 + 255 × 127) / 256 = 228.
    const int r = (qRed(pixel) * (255 - alpha) + int(color & 0xFF) * alpha) / 256;
    const int g = (qGreen(pixel) * (255 - alpha) + int((color >> 8) & 0xFF) * alpha) / 256;
    const int b = (qBlue(pixel) * (255 - alpha) + int((color >> 16) & 0xFF) * alpha) / 256;
    return qRgb(r, g, b);
}

// The high byte is masked off, leaving plain 24-bit RGB.
TColorValue ButtonFace() { return TColorValue(ColorToRGB(clBtnFace)) & 0xFFFFFF; }

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(hi, v)); }

} // namespace

// --- drawing ---

QImage RenderCheckerboard(int32_t width, int32_t height, int32_t cell)
{
    // Negative sizes give an empty image. A cell below 1 is raised to 1 so the modulo never
    // divides by zero.
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    cell = std::max(cell, 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // With cell 5, rows 0-4 are the upper half and rows 5-9 the lower. Pixel (0,0) has equal
        // halves and is grey; (5,0) is white. The squares alternate from a grey top-left one.
        const bool lowerHalf = (y % (2 * cell)) >= cell;
        for (int x = 0; x < image.width(); ++x) {
            const bool rightHalf = (x % (2 * cell)) >= cell;
            row[x] = lowerHalf == rightHalf ? 0xFFCCCCCC : 0xFFFFFFFF;
        }
    }
    return image;
}

QImage RenderColorSwatch(int32_t width, int32_t height, TColor color, uint8_t alpha, bool disabled, int32_t cell)
{
    // A disabled swatch uses a light grey of its colour, half alpha and a finer checker: cell 5
    // becomes 1.
    if (disabled) {
        if (color != ColorNotSet && color != ColorNone)
            color = TColor(LightGrayOfColor(TColorValue(color)));
        alpha = 127;
        cell = std::max(1, cell / 5);
    }
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    // A zero-sized image is returned before any painting.
    if (image.isNull())
        return image;
    // The two special colours show the button face with a diagonal cross. ToRgb(0x0000FF) is red
    // for ColorNotSet, and ToRgb(0x008000) is green for ColorNone.
    if (color == ColorNotSet || color == ColorNone) {
        image.fill(ToRgb(ButtonFace()));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor::fromRgb(color == ColorNotSet ? ToRgb(0x0000FF) : ToRgb(0x008000)));
        p.drawLine(1, 1, width - 2, height - 2);
        p.drawLine(1, height - 2, width - 2, 1);
        return image;
    }
    const TColorValue c = TColorValue(color) & 0xFFFFFF;
    // An opaque colour is a plain fill. Lower alpha lets more of the checker show through the
    // blend below.
    if (alpha == 255) {
        image.fill(ToRgb(c));
        return image;
    }
    image = RenderCheckerboard(width, height, cell);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = Blend(row[x], c, alpha);
    }
    return image;
}

void DrawImageOnCanvas(TCustomCanvas& canvas, int32_t x, int32_t y, const QImage& image)
{
    if (image.isNull())
        return;
    // Converting to RGBA8888 makes the source bytes R, G, B, A in memory order, whatever the input
    // format.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    TBitmap bitmap;
    bitmap.SetSize(rgba.width(), rgba.height());
    // For a BGRA bitmap, red and blue trade places. The alpha byte is always written as 255.
    const bool bgra = bitmap.FMXPixelFormat() == Ui::TPixelFormat::BGRA;
    for (int row = 0; row < rgba.height(); ++row) {
        uint8_t* d = bitmap.ScanLine(row);
        const uchar* s = rgba.constScanLine(row);
        for (int i = 0; i < rgba.width(); ++i) {
            d[4 * i + 0] = bgra ? s[4 * i + 2] : s[4 * i + 0];
            d[4 * i + 1] = s[4 * i + 1];
            d[4 * i + 2] = bgra ? s[4 * i + 0] : s[4 * i + 2];
            d[4 * i + 3] = 255;
        }
    }
    // The scan-line writes are committed before the bitmap is drawn.
    bitmap.ScanLineDone();
    canvas.Draw(x, y, &bitmap);
}

void DrawColorSwatch(TVclControl* control, TCustomCanvas& canvas, const TRect& rect, TColor color, uint8_t alpha, bool disabled)
{
    // The checker cell is 5 pixels, scaled by the control when there is one.
    const int32_t cell = control ? control->ScaleValue(5) : 5;
    DrawImageOnCanvas(canvas, rect.Left, rect.Top, RenderColorSwatch(rect.Width(), rect.Height(), color, alpha, disabled, cell));
}

// --- TColorField ---

TColorField::TColorField(TComponent* owner) : TCustomControl(owner)
{
    // Keeps the position and sets the default size of 49 × 33.
    SetBounds(Left(), Top(), 49, 33);
    SetCursor(-21);
}

// Called only after an actual change of colour or alpha.
void TColorField::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TColorField::SetColor(TColor v)
{
    if (v == FColor)
        return;
    FColor = v;
    Changed();
    Invalidate();
}

void TColorField::SetAlpha(uint8_t v)
{
    if (v == FAlpha)
        return;
    FAlpha = v;
    Changed();
    Invalidate();
}

void TColorField::Reset()
{
    // Reset does nothing without a default colour. Alpha is set first, so the OnChange from
    // SetColor already sees the opaque alpha.
    if (FDefaultColor == ColorNotSet)
        return;
    SetAlpha(255);
    SetColor(FDefaultColor);
}

void TColorField::SetEnabled(bool enabled)
{
    // Read before the inherited call, which would make Enabled() report the new value.
    const bool changed = enabled != Enabled();
    inherited::SetEnabled(enabled);
    if (changed)
        Invalidate();
}

QImage TColorField::Render()
{
    QImage image = RenderColorSwatch(Width(), Height(), FColor, FAlpha, !Enabled(), ScaleValue(5));
    DrawSunkenEdge(image, image.rect());
    return image;
}

void TColorField::Paint() { DrawImageOnCanvas(Canvas(), 0, 0, Render()); }

void TColorField::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    // Shift+left click resets to the default colour and reports ColorDropped without any drag. A
    // plain left click records the press point for drag detection.
    if (button == mbLeft) {
        if (shift & Ui::ssShift) {
            Reset();
            FPressPoint = {-1, -1};
            ColorDropped();
        } else {
            FPressPoint = {x, y};
        }
    }
    inherited::MouseDown(button, shift, x, y);
}

void TColorField::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    // A drag begins once the mouse moves more than 3 pixels on either axis. Clearing the press
    // point makes BeginDrag run at most once per press.
    if (FPressPoint.X >= 0 && !Dragging() &&
        (std::abs(x - FPressPoint.X) > 3 || std::abs(y - FPressPoint.Y) > 3)) {
        FPressPoint = {-1, -1};
        BeginDrag(true);
    }
    inherited::MouseMove(shift, x, y);
}

void TColorField::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    // FPressPoint at {-1, -1} means no press is pending.
    FPressPoint = {-1, -1};
    inherited::MouseUp(button, shift, x, y);
}

void TColorField::DragOver(TObject* source, int32_t x, int32_t y, TDragState state, bool& accept)
{
    inherited::DragOver(source, x, y, state, accept);
    // This overrides whatever the inherited handler decided. Only other colour fields are
    // accepted, and only while FAcceptColorDrag is set.
    accept = FAcceptColorDrag && dynamic_cast<TColorField*>(source) != nullptr && source != this;
}

void TColorField::DragDrop(TObject* source, int32_t x, int32_t y)
{
    auto* field = dynamic_cast<TColorField*>(source);
    if (field && FAcceptColorDrag) {
        // Takes the source field's colour and alpha, each through its setter, so OnChange fires
        // for each value that differs.
        SetColor(field->Color());
        SetAlpha(field->Alpha());
        ColorDropped();
    }
    inherited::DragDrop(source, x, y);
}

// --- TKTColorFieldOldNew ---

TKTColorFieldOldNew::TKTColorFieldOldNew(TComponent* owner) : TColorField(owner) { SetBounds(Left(), Top(), Width(), 66); }

// No equality check and no OnChange; the old colour only repaints.
void TKTColorFieldOldNew::SetOldColor(TColor v)
{
    FOldColor = v;
    Invalidate();
}

void TKTColorFieldOldNew::SetOldAlpha(uint8_t v)
{
    FOldAlpha = v;
    Invalidate();
}

QImage TKTColorFieldOldNew::Render()
{
    // The new colour goes on top and the old colour below, with any odd pixel in the bottom half:
    // 66 splits into 33/33, and 65 into 32/33.
    const int32_t half = Height() / 2;
    QImage image(Width(), Height(), QImage::Format_RGB32);
    QPainter p(&image);
    p.drawImage(0, 0, RenderColorSwatch(Width(), half, FColor, FAlpha, !Enabled(), ScaleValue(5)));
    p.drawImage(0, half, RenderColorSwatch(Width(), Height() - half, FOldColor, FOldAlpha, !Enabled(), ScaleValue(5)));
    p.end();
    DrawSunkenEdge(image, image.rect());
    return image;
}

void TKTColorFieldOldNew::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    // A left click without Shift on the bottom half copies the old colour into the current one. It
    // then calls TCustomControl::MouseDown directly, skipping TColorField::MouseDown, so no press
    // point is recorded and no drag can start.
    if (button == mbLeft && !(shift & Ui::ssShift) && y >= Height() / 2) {
        SetAlpha(FOldAlpha);
        SetColor(FOldColor);
        FPressPoint = {-1, -1};
        TCustomControl::MouseDown(button, shift, x, y);
        ColorDropped();
        return;
    }
    inherited::MouseDown(button, shift, x, y);
}

// --- the bars ---

TKTCustomColorBar::TKTCustomColorBar(TComponent* owner) : TCustomControl(owner)
{
    // The width leaves room for an arrow on each side of a 22-pixel gradient column.
    SetBounds(Left(), Top(), 2 * FArrowWidth + 22, 266);
    SetDoubleBuffered(true);
}

void TKTCustomColorBar::SetMode(QChar v)
{
    FMode = v;
    Invalidate();
}

void TKTCustomColorBar::SetHue(float v)
{
    if (v != FHue) {
        FHue = v;
        Invalidate();
    }
}

void TKTCustomColorBar::SetSaturation(float v)
{
    if (v != FSaturation) {
        FSaturation = v;
        Invalidate();
    }
}

void TKTCustomColorBar::SetBrightness(float v)
{
    if (v != FBrightness) {
        FBrightness = v;
        Invalidate();
    }
}

// The RGB setters repaint unconditionally, even for an equal value.
void TKTCustomColorBar::SetRed(uint8_t v) { FRed = v; Invalidate(); }
void TKTCustomColorBar::SetGreen(uint8_t v) { FGreen = v; Invalidate(); }
void TKTCustomColorBar::SetBlue(uint8_t v) { FBlue = v; Invalidate(); }

void TKTCustomColorBar::SetBarValue(uint8_t v)
{
    // OnChange fires only when the value really changes; the mouse handlers rely on this.
    if (v == FValue)
        return;
    FValue = v;
    Invalidate();
    if (OnChange)
        OnChange(this);
}

// This matches Render, which draws gradient row i at FMargin + i + 1. With margin 4, value 0 is at
// y = 5 and value 255 at GradientHeight() + 5.
int32_t TKTCustomColorBar::ArrowY() const { return MulDiv(FValue, GradientHeight(), 255) + FMargin + 1; }

TColor TKTCustomColorBar::RowColor(int32_t i) const
{
    const int32_t gh = std::max(GradientHeight(), 1);
    const int32_t c = MulDiv(i, 255, gh);
    // Row 0 gives c = 0 and d = 1, so the top of the bar shows the highest value of the component
    // and the bottom the lowest.
    const float d = 1.0f - float(c) / 255.0f;
    switch (FMode.unicode()) {
    case u'H': return TColor(HSVToColor(d, 1, 1));
    // Brightness is kept at 0.34 or more in saturation mode.
    case u'S': return TColor(HSVToColor(FHue, d, std::max(FBrightness, 0.34f)));
    case u'V': return TColor(HSVToColor(FHue, FSaturation, d));
    // In the RGB modes, the chosen channel runs from 255 at the top down to 0, with the other two
    // channels fixed.
    case u'R': return TColor(RGBTripleToColor(uint8_t(ClampInt(255 - c, 0, 255)), FGreen, FBlue));
    case u'G': return TColor(RGBTripleToColor(FRed, uint8_t(ClampInt(255 - c, 0, 255)), FBlue));
    case u'B': return TColor(RGBTripleToColor(FRed, FGreen, uint8_t(ClampInt(255 - c, 0, 255))));
    default: return TColor(0);
    }
}

void TKTCustomColorBar::DrawArrows(QImage& image) const
{
    const double s = FScale;
    const auto r = [](double v) { return int(std::lround(v)); };
    // b is four scaled pixels above ArrowY, so the arrow tip at (w - 1, b + 4s) sits exactly on
    // ArrowY.
    const int b = ArrowY() - r(4 * s);
    const int w = FArrowWidth;
    // The left arrow points right; the right one is its mirror image.
    const QPoint left[] = {{0, b + r(4 * s)},         {0, b + r(s)},         {r(s), b},
                           {r(3 * s), b},             {w - 1, b + r(4 * s)}, {r(3 * s), b + r(8 * s)},
                           {r(s), b + r(8 * s)},      {0, b + r(7 * s)},     {0, b + r(4 * s)}};
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0x74, 0x74, 0x74));
    QPolygon a, m;
    const int right = image.width() - 1;
    for (const QPoint& pt : left) {
        a << pt;
        // The mirror reflects each point across the image width; y is unchanged.
        m << QPoint(right - pt.x(), pt.y());
    }
    p.drawPolyline(a);
    p.drawPolyline(m);
}

QImage TKTCustomColorBar::Render()
{
    QImage image(Width(), Height(), QImage::Format_RGB32);
    image.fill(ToRgb(ButtonFace()));
    const int32_t gh = GradientHeight();
    // The gradient fills columns x0..x1-1 between the two arrows. Rows outside the image are
    // skipped.
    const int32_t x0 = FArrowWidth + 2, x1 = Width() - 1 - FArrowWidth;
    for (int32_t i = 0; i <= gh; ++i) {
        const int y = FMargin + i + 1;
        if (y < 0 || y >= image.height())
            continue;
        const QRgb c = ToRgb(TColorValue(RowColor(i)));
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x)
            row[x] = c;
    }
    // The edge sits one pixel outside the gradient on every side.
    DrawSunkenEdge(image, QRect(QPoint(x0 - 1, FMargin), QPoint(x1, FMargin + gh + 2)));
    DrawArrows(image);
    return image;
}

void TKTCustomColorBar::Paint() { DrawImageOnCanvas(Canvas(), 0, 0, Render()); }

void TKTCustomColorBar::ScaleBar(int32_t multiplier, int32_t divisor)
{
    if (divisor == 0)
        return;
    // FScale builds up over calls. At scale 1, the margin is 4 and the arrow width 8; at scale 1.5
    // they are 6 and 12. A zero divisor is ignored.
    FScale = FScale * multiplier / divisor;
    FMargin = int32_t(std::lround(4 * FScale));
    FArrowWidth = int32_t(std::lround(8 * FScale));
    Invalidate();
}

void TKTCustomColorBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    // This is the inverse of ArrowY, clamped so that clicks above or below the gradient give 0 or
    // 255. With margin 4 and GradientHeight 255, y = 5 gives 0.
    if (button == mbLeft)
        SetBarValue(uint8_t(ClampInt(MulDiv(y - FMargin - 1, 255, std::max(GradientHeight(), 1)), 0, 255)));
}

void TKTCustomColorBar::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    // The value follows the mouse only while the left button is held.
    if (shift & Ui::ssLeft)
        SetBarValue(uint8_t(ClampInt(MulDiv(y - FMargin - 1, 255, std::max(GradientHeight(), 1)), 0, 255)));
}

void TKTTransparencyBar::SetColor(TColor v)
{
    if (v == FBarColor)
        return;
    FBarColor = v;
    Invalidate();
    if (OnChange)
        OnChange(this);
}

QImage TKTTransparencyBar::Render()
{
    QImage image(Width(), Height(), QImage::Format_RGB32);
    image.fill(ToRgb(ButtonFace()));
    const int32_t gh = GradientHeight();
    const int32_t x0 = FArrowWidth + 2, x1 = Width() - 1 - FArrowWidth;
    // The checker cell here is a fixed 5 pixels, not scaled. The checker starts at column x0,
    // hence src[x - x0].
    const QImage checker = RenderCheckerboard(std::max(x1 - x0, 0), gh + 1, 5);
    const TColorValue c = TColorValue(FBarColor) & 0xFFFFFF;
    for (int32_t i = 0; i <= gh; ++i) {
        const int y = FMargin + i + 1;
        if (y < 0 || y >= image.height())
            continue;
        // v runs from 0 on the top row to 255 on the bottom row, so the top shows the bar colour
        // and the bottom shows almost only the checker.
        const int v = MulDiv(i, 255, std::max(gh, 1));
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(checker.constScanLine(i));
        for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x) {
            const QRgb k = src[x - x0];
            row[x] = qRgb((int(c & 0xFF) * (255 - v) + v * qRed(k)) / 256,
                          (int((c >> 8) & 0xFF) * (255 - v) + v * qGreen(k)) / 256,
                          (int((c >> 16) & 0xFF) * (255 - v) + v * qBlue(k)) / 256);
        }
    }
    DrawSunkenEdge(image, QRect(QPoint(x0 - 1, FMargin), QPoint(x1, FMargin + gh + 2)));
    DrawArrows(image);
    return image;
}

// --- TKTColorPickerRect ---

TKTColorPickerRect::TKTColorPickerRect(TComponent* owner) : TCustomControl(owner) { SetBounds(Left(), Top(), 257, 257); }

void TKTColorPickerRect::SetMode(QChar v)
{
    FMode = v;
    Invalidate();
}

TColor TKTColorPickerRect::ColorAt(int32_t px, int32_t py) const
{
    // Pixel coordinates are scaled to 0..255 over the usable area. The base value counts inverted
    // (255 - base), so base 0 means a full hue, saturation, value or channel.
    const int32_t x = MulDiv(px, 255, std::max(UsableWidth(), 1));
    const int32_t y = MulDiv(py, 255, std::max(UsableHeight(), 1));
    const int32_t base = FBaseValue;
    const auto byte = [](int32_t v) { return uint8_t(ClampInt(v, 0, 255)); };
    switch (FMode.unicode()) {
    case u'H': return TColor(HSVToColor(1 - base / 255.0f, x / 255.0f, 1 - y / 255.0f));
    case u'S': return TColor(HSVToColor(x / 255.0f, 1 - base / 255.0f, 1 - y / 255.0f));
    case u'V': return TColor(HSVToColor(x / 255.0f, 1 - y / 255.0f, 1 - base / 255.0f));
    case u'R': return TColor(RGBTripleToColor(byte(255 - base), byte(255 - y), byte(x)));
    case u'G': return TColor(RGBTripleToColor(byte(255 - y), byte(255 - base), byte(x)));
    case u'B': return TColor(RGBTripleToColor(byte(x), byte(255 - y), byte(255 - base)));
    // An unknown mode gives ColorNotSet.
    default: return ColorNotSet;
    }
}

void TKTColorPickerRect::SetMarker(int32_t x, int32_t y)
{
    // The same point returns early. Callers that need a fresh colour and OnChange first move
    // FMarker by one pixel.
    if (x == FMarker.X && y == FMarker.Y)
        return;
    FMarker = {x, y};
    FColor = ColorAt(x, y);
    Invalidate();
    if (OnChange)
        OnChange(this);
}

// Sets the colour without moving the marker or firing OnChange.
void TKTColorPickerRect::StoreColor(TColor v)
{
    FColor = v;
    Invalidate();
}

void TKTColorPickerRect::SetBaseValue(uint8_t v)
{
    if (v == FBaseValue)
        return;
    FBaseValue = v;
    const TPoint marker = FMarker;
    FMarker.Y += 1; // so that the marker is set anew
    SetMarker(marker.X, marker.Y);
    Invalidate();
}

void TKTColorPickerRect::SetColorHSV(const THSVTriple& hsv, QChar mode)
{
    SetMode(mode);
    // The HSV components are taken as 0..1. The y axis is inverted, so V = 1 is the top row.
    // Example: with 256 × 256, mode H, S = 0.5 and V = 0.25 give the marker (128, 192).
    const double w = UsableWidth(), h = UsableHeight();
    FMarker.X += 1; // so that OnChange always fires
    const auto r = [](double v) { return int32_t(std::lround(v)); };
    switch (mode.unicode()) {
    case u'H': SetMarker(r(hsv.S * w), r(h - hsv.V * h)); break;
    case u'S': SetMarker(r(hsv.H * w), r(h - hsv.V * h)); break;
    case u'V': SetMarker(r(hsv.H * w), r(h - hsv.S * h)); break;
    default: break;
    }
}

void TKTColorPickerRect::SetColorRGB(TColor color, QChar mode)
{
    SetMode(mode);
    const double w = UsableWidth(), h = UsableHeight();
    // Red is the low byte. Example: in mode B on 255 × 255, red 255 and green 128 give the marker
    // (255, 127).
    const int R = color & 0xFF, G = (color >> 8) & 0xFF, B = (color >> 16) & 0xFF;
    FMarker.X += 1;
    const auto r = [](double v) { return int32_t(std::lround(v)); };
    switch (mode.unicode()) {
    case u'R': SetMarker(r(B / 255.0 * w), r((255 - G) / 255.0 * h)); break;
    case u'G': SetMarker(r(B / 255.0 * w), r((255 - R) / 255.0 * h)); break;
    case u'B': SetMarker(r(R / 255.0 * w), r((255 - G) / 255.0 * h)); break;
    default: break;
    }
}

// The marker getters invert ColorAt. A component that the mode fixes through the base value comes
// back as 0; for example, MarkerHue is 0 in mode H.
float TKTColorPickerRect::MarkerHue() const
{
    return FMode == u'S' || FMode == u'V' ? float(FMarker.X) / float(std::max(UsableWidth(), 1)) : 0.0f;
}

float TKTColorPickerRect::MarkerSaturation() const
{
    if (FMode == u'H')
        return float(FMarker.X) / float(std::max(UsableWidth(), 1));
    if (FMode == u'V')
        return 1.0f - float(FMarker.Y) / float(std::max(UsableHeight(), 1));
    return 0.0f;
}

float TKTColorPickerRect::MarkerBrightness() const
{
    return FMode == u'H' || FMode == u'S' ? 1.0f - float(FMarker.Y) / float(std::max(UsableHeight(), 1)) : 0.0f;
}

uint8_t TKTColorPickerRect::Red() const
{
    const double w = std::max(UsableWidth(), 1), h = std::max(UsableHeight(), 1);
    switch (FMode.unicode()) {
    case u'B': return uint8_t(ClampInt(int32_t(std::lround(FMarker.X / w * 255)), 0, 255));
    case u'G': return uint8_t(ClampInt(255 - int32_t(std::lround(FMarker.Y / h * 255)), 0, 255));
    case u'R': return uint8_t(255 - FBaseValue);
    // In the HSV modes, the RGB getters fall back to the bytes of the stored FColor.
    default: return uint8_t(FColor & 0xFF);
    }
}

uint8_t TKTColorPickerRect::Green() const
{
    const double h = std::max(UsableHeight(), 1);
    switch (FMode.unicode()) {
    case u'R':
    case u'B': return uint8_t(ClampInt(255 - int32_t(std::lround(FMarker.Y / h * 255)), 0, 255));
    case u'G': return uint8_t(255 - FBaseValue);
    default: return uint8_t((FColor >> 8) & 0xFF);
    }
}

uint8_t TKTColorPickerRect::Blue() const
{
    const double w = std::max(UsableWidth(), 1);
    switch (FMode.unicode()) {
    case u'R':
    case u'G': return uint8_t(ClampInt(int32_t(std::lround(FMarker.X / w * 255)), 0, 255));
    case u'B': return uint8_t(255 - FBaseValue);
    default: return uint8_t((FColor >> 16) & 0xFF);
    }
}

QImage TKTColorPickerRect::Render()
{
    QImage image(Width(), Height(), QImage::Format_RGB32);
    image.fill(ToRgb(ButtonFace()));
    // Every usable pixel goes through ColorAt. Pixels outside the usable area keep the button
    // face.
    for (int y = 0; y < std::min(UsableHeight(), image.height()); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < std::min(UsableWidth(), image.width()); ++x)
            row[x] = ToRgb(TColorValue(ColorAt(x, y)));
    }
    QPainter p(&image);
    // The marker ring is black on light colours (Lab lightness above 61) and white on dark ones.
    const bool light = ColorToLab(TColorValue(FColor)).L > 61;
    p.setPen(light ? Qt::black : Qt::white);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(QPoint(FMarker.X - 7, FMarker.Y - 7), QPoint(FMarker.X + 4 - 1, FMarker.Y + 4 - 1)));
    p.end();
    DrawSunkenEdge(image, image.rect());
    return image;
}

void TKTColorPickerRect::Paint() { DrawImageOnCanvas(Canvas(), 0, 0, Render()); }

void TKTColorPickerRect::MouseTo(int32_t x, int32_t y)
{
    // The mouse point is shifted by one and clamped to 0..usable size, inclusive.
    SetMarker(ClampInt(x + 1, 0, UsableWidth()), ClampInt(y + 1, 0, UsableHeight()));
}

void TKTColorPickerRect::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    // Any mouse button moves the marker.
    MouseTo(x, y);
}

void TKTColorPickerRect::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    if (shift & Ui::ssLeft)
        MouseTo(x, y);
}
