// Panels, shapes, images, paint boxes and bevels: simple controls drawn with the VCL canvas.
// Main thread only.
#pragma once

#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/Graphic.h"

#include <memory>

enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum TBevelStyle : uint8_t { bsLowered, bsRaised };
enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
// A panel's border: none or a single line (the first two form border styles).
using TBorderStyle = TFormBorderStyle;
using TBevelWidth = int32_t;
using TBorderWidth = int32_t;

// Draws Width nested frames inside Rect, TopColor on the left and top, BottomColor on the right
// and bottom, and shrinks Rect by Width on every side.
void Frame3D(TVCLCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int32_t width);

class TShape : public TGraphicControl {
public:
    using inherited = TGraphicControl;
    const TClassInfo* ClassType() const override { return ClassOf<TShape>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TShape(TComponent* owner = nullptr);
    ~TShape() override;

    TPen* Pen() const { return FPen.get(); }
    void SetPen(TPen* v) { FPen->Assign(v); }
    TKTBrush* Brush() const { return FBrush.get(); }
    void SetBrush(TKTBrush* v) { FBrush->Assign(v); }
    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType v);
    void StyleChanged(TObject* sender);

    // Where a shape of that size, pen width and type is drawn: the figure's rectangle and, for
    // the rounded ones, the corner size (0 otherwise).
    struct TGeometry {
        TRect Rect;
        int32_t Corner = 0;
    };
    static TGeometry Geometry(int32_t width, int32_t height, int32_t penWidth, TShapeType shape);

protected:
    void Paint() override;

    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TKTBrush> FBrush;
    TShapeType FShape = stRectangle;
};

class TPaintBox : public TGraphicControl {
public:
    using inherited = TGraphicControl;
    const TClassInfo* ClassType() const override { return ClassOf<TPaintBox>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TPaintBox(TComponent* owner = nullptr);

    TNotifyEvent OnPaint;

protected:
    void Paint() override;
};

class TImage : public TGraphicControl {
public:
    using inherited = TGraphicControl;
    const TClassInfo* ClassType() const override { return ClassOf<TImage>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TImage(TComponent* owner = nullptr);
    ~TImage() override;

    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(TPicture* v) { FPicture->Assign(v); }
    // The picture's bitmap canvas; an empty picture first gets a bitmap of the image's size.
    // EInvalidOperation "Can only modify an image if it contains a bitmap" for another graphic.
    TCanvasQuartzEx& ImageCanvas();
    bool Center() const { return FCenter; }
    void SetCenter(bool v);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool v);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    bool IncrementalDisplay() const { return FIncrementalDisplay; }
    void SetIncrementalDisplay(bool v) { FIncrementalDisplay = v; }
    // Where the picture is drawn in the client area.
    TRect DestRect() const;
    bool CanAutoSize(int32_t& newWidth, int32_t& newHeight) override;
    bool CanObserve(int32_t id) const { return id == 1; }

    TProgressEvent OnProgress;

protected:
    void Paint() override;
    void PictureChanged(TObject* sender);
    void Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& r,
                  const QString& msg);

    std::unique_ptr<TPicture> FPicture;
    bool FStretch = false, FCenter = false, FIncrementalDisplay = false, FTransparent = false, FDrawing = false,
         FProportional = false;
};

class TBevel : public TGraphicControl {
public:
    using inherited = TGraphicControl;
    const TClassInfo* ClassType() const override { return ClassOf<TBevel>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TBevel(TComponent* owner = nullptr);

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;

    TBevelStyle FStyle = bsLowered;
    TBevelShape FShape = bsBox;
};

class TCustomPanel : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomPanel>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TCustomPanel(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment v);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut v);
    TBevelWidth BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(TBevelWidth v);
    // Stored, and the padding of all four sides becomes the border width.
    void SetBorderWidth(TBorderWidth v);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool v) { FFullRepaint = v; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool v) { FLocked = v; }
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool v);
    bool AutoSizeDocking() const { return FAutoSizeDocking; }
    void SetAutoSizeDocking(bool v) { FAutoSizeDocking = v; }
    void SetParentBackground(bool v) override;
    TAlignment GetControlsAlignment() const { return FAlignment; }
    bool CanAutoSize(int32_t& newWidth, int32_t& newHeight) override;
    void AdjustClientRect(TRect& rect) override;

protected:
    void Paint() override;
    void CreateParams(TCreateParams& params) override;
    void WMWindowPosChanged(TMessage& m);
    void RealignAndRepaint();

    TAlignment FAlignment = TAlignment::taCenter;
    bool FAutoSizeDocking = false;
    TBorderStyle FBorderStyle = bsNone;
    bool FFullRepaint = true;
    bool FLocked = false;
    bool FParentBackgroundSet = false;
    bool FShowCaption = true;
    TVerticalAlignment FVerticalAlignment = taVerticalCenter;
    int32_t FLastWidth = -1, FLastHeight = -1;
};

class TPanel : public TCustomPanel {
public:
    using inherited = TCustomPanel;
    const TClassInfo* ClassType() const override { return ClassOf<TPanel>(); }
    using TCustomPanel::TCustomPanel;
};

// Makes the classes known to the component streams.
void RegisterExtCtrlsClasses();
