// The colour swatch and the colour picker's controls: a swatch that takes colours dragged from
// another swatch, an old/new swatch, a colour bar and a transparency bar with arrow markers, and
// the two-dimensional colour area. Each control renders its pixels into an image (the Render
// functions, which tests read) and draws it on its canvas. Colours are the system's colour
// values (red in the low byte); 0x1FFFFFFF is "not set" and 0x20000000 "none". Main thread.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Compat/Graphics/ColorConversions.h"
#include "Compat/Graphics/Colors.h"

#include <QChar>
#include <QImage>
#include <functional>

constexpr TColor ColorNotSet = 0x1FFFFFFF;
constexpr TColor ColorNone = 0x20000000;

// The swatch's pixels for a rectangle of width × height: a cross on the button face for the two
// special values (red for "not set", dark green for "none"); the colour itself when opaque;
// otherwise the colour blended over a checkerboard of cell-sized squares. Disabled: the colour's
// light grey at half opacity over a checkerboard of 1-pixel cells (the cell given is the scaled 5
// or 1).
QImage RenderColorSwatch(int32_t width, int32_t height, TColor color, uint8_t alpha, bool disabled, int32_t cell = 5);
// A checkerboard of 2 × cell tiles: white with light grey (0xCCCCCC) top-left and bottom-right
// quarters.
QImage RenderCheckerboard(int32_t width, int32_t height, int32_t cell);
// Draws the swatch into rect of the control's canvas.
void DrawColorSwatch(TVclControl* control, TCustomCanvas& canvas, const TRect& rect, TColor color, uint8_t alpha, bool disabled);
// Draws an image at (x, y) of a canvas.
void DrawImageOnCanvas(TCustomCanvas& canvas, int32_t x, int32_t y, const QImage& image);

// The colour swatch: shows Color at Alpha; Shift+click resets it to DefaultColor; a drag of more
// than 3 pixels drags the swatch onto another, which takes its colour.
class TColorField : public TCustomControl {
public:
    using inherited = TCustomControl;
    explicit TColorField(TComponent* owner = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    uint8_t Alpha() const { return FAlpha; }
    void SetAlpha(uint8_t v);
    TColor DefaultColor() const { return FDefaultColor; }
    void SetDefaultColor(TColor v) { FDefaultColor = v; }
    bool AcceptColorDrag() const { return FAcceptColorDrag; }
    void SetAcceptColorDrag(bool v) { FAcceptColorDrag = v; }
    // Alpha 255 and Color := DefaultColor, unless DefaultColor is "not set".
    void Reset();
    void SetEnabled(bool enabled) override;
    // The field's look as painted.
    virtual QImage Render();

    std::function<void(TObject*)> OnChange, OnColorDropped;

    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    using TVclControl::DragDrop;
    using TVclControl::DragOver;
    void DragOver(TObject* source, int32_t x, int32_t y, TDragState state, bool& accept) override;
    void DragDrop(TObject* source, int32_t x, int32_t y) override;

protected:
    void Paint() override;
    void Changed();
    void ColorDropped() { if (OnColorDropped) OnColorDropped(this); }
    TColor FColor = ColorNotSet;
    uint8_t FAlpha = 255;
    TColor FDefaultColor = ColorNotSet;
    bool FAcceptColorDrag = true;
    TPoint FPressPoint{-1, -1};
};

// The old/new swatch: the new colour (Color, Alpha) above, the old one below; a click on the
// lower half takes the old colour back.
class TKTColorFieldOldNew : public TColorField {
public:
    using inherited = TColorField;
    explicit TKTColorFieldOldNew(TComponent* owner = nullptr);
    TColor OldColor() const { return FOldColor; }
    void SetOldColor(TColor v);
    uint8_t OldAlpha() const { return FOldAlpha; }
    void SetOldAlpha(uint8_t v);
    QImage Render() override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

private:
    TColor FOldColor = ColorNotSet;
    uint8_t FOldAlpha = 255;
};

// A vertical bar showing one colour component from top (255) to bottom (0) with two arrows at
// the value. Mode: 'H' hue, 'S' saturation, 'V' brightness, 'R', 'G', 'B'.
class TKTCustomColorBar : public TCustomControl {
public:
    using inherited = TCustomControl;
    explicit TKTCustomColorBar(TComponent* owner = nullptr);

    QChar Mode() const { return FMode; }
    void SetMode(QChar v);
    float Hue() const { return FHue; }
    void SetHue(float v);
    float Saturation() const { return FSaturation; }
    void SetSaturation(float v);
    float Brightness() const { return FBrightness; }
    void SetBrightness(float v);
    uint8_t Red() const { return FRed; }
    void SetRed(uint8_t v);
    uint8_t Green() const { return FGreen; }
    void SetGreen(uint8_t v);
    uint8_t Blue() const { return FBlue; }
    void SetBlue(uint8_t v);
    int32_t ArrowWidth() const { return FArrowWidth; }
    int32_t Margin() const { return FMargin; }
    // Height − 2 × margin − 3: 255 for the default size.
    int32_t GradientHeight() const { return Height() - 2 * FMargin - 3; }
    // The y of the arrows' tip for the current value.
    int32_t ArrowY() const;
    // The colour of gradient row i (0 at the top).
    virtual TColor RowColor(int32_t i) const;
    virtual QImage Render();
    // Rescales by multiplier / divisor: margin and arrow width follow.
    void ScaleBar(int32_t multiplier, int32_t divisor);

    std::function<void(TObject*)> OnChange;

    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;

protected:
    void Paint() override;
    // Stores the value; when it differs repaints and fires OnChange.
    void SetBarValue(uint8_t v);
    void DrawArrows(QImage& image) const;
    QChar FMode = u'H';
    float FHue = 0, FSaturation = 0, FBrightness = 0;
    uint8_t FRed = 0, FGreen = 0, FBlue = 0;
    uint8_t FValue = 0;
    double FScale = 1.0;
    int32_t FArrowWidth = 8, FMargin = 4;
};

class TKTColorBar : public TKTCustomColorBar {
public:
    using TKTCustomColorBar::TKTCustomColorBar;
    uint8_t Value() const { return FValue; }
    void SetValue(uint8_t v) { SetBarValue(v); }
};

// The transparency bar: the colour opaque at the top fading into a checkerboard at the bottom.
class TKTTransparencyBar : public TKTCustomColorBar {
public:
    using TKTCustomColorBar::TKTCustomColorBar;
    uint8_t Alpha() const { return uint8_t(255 - FValue); }
    void SetAlpha(uint8_t v) { SetBarValue(uint8_t(255 - v)); }
    TColor Color() const { return FBarColor; }
    void SetColor(TColor v);
    QImage Render() override;

private:
    TColor FBarColor = 0;
};

// The colour area: two components over x and y, the third (BaseValue, the bar's) fixed; a round
// marker at the chosen point.
class TKTColorPickerRect : public TCustomControl {
public:
    using inherited = TCustomControl;
    explicit TKTColorPickerRect(TComponent* owner = nullptr);

    QChar Mode() const { return FMode; }
    void SetMode(QChar v);
    uint8_t BaseValue() const { return FBaseValue; }
    void SetBaseValue(uint8_t v);
    int32_t UsableWidth() const { return Width() - 2; }
    int32_t UsableHeight() const { return Height() - 2; }
    // The colour at a point of the usable area (0..usable size).
    TColor ColorAt(int32_t x, int32_t y) const;
    TPoint Marker() const { return FMarker; }
    // Moves the marker: when it differs, takes the colour there, repaints and fires OnChange.
    void SetMarker(int32_t x, int32_t y);
    TColor Color() const { return FColor; }
    // A plain store of the colour: repaints, fires nothing.
    void StoreColor(TColor v);
    void SetColorHSV(const THSVTriple& hsv, QChar mode);
    void SetColorRGB(TColor color, QChar mode);
    // The marker's components (see the modes).
    float MarkerHue() const;
    float MarkerSaturation() const;
    float MarkerBrightness() const;
    uint8_t Red() const;
    uint8_t Green() const;
    uint8_t Blue() const;
    QImage Render();

    std::function<void(TObject*)> OnChange;

    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;

protected:
    void Paint() override;

private:
    void MouseTo(int32_t x, int32_t y);
    QChar FMode = u'H';
    uint8_t FBaseValue = 0;
    TPoint FMarker{0, 0};
    TColor FColor = 0;
};
