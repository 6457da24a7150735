// The display controls: the label (a graphic control that draws its caption with DrawText), the
// static text (its windowed variant) and the group box (a frame with a caption that holds other
// controls). Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Compat/Controls/TextControls.h"

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
enum TEllipsisPosition : uint8_t { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };
enum TStaticBorderStyle : uint8_t { sbsNone, sbsSingle, sbsSunken };

// The system colour of the shadow side of 3-D elements: a disabled caption's second stroke.
constexpr TColor clBtnShadowColor = TColor(0xFF000010);

class TCustomLabel : public TGraphicControl {
public:
    using inherited = TGraphicControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomLabel>(); }
    explicit TCustomLabel(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    void SetAutoSize(bool v) override;
    TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
    void SetEllipsisPosition(TEllipsisPosition v);
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* v);
    int32_t GlowSize() const { return FGlowSize; }
    void SetGlowSize(int32_t v);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout v);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool v);
    // Transparent while csOpaque is not in the control style.
    bool Transparent() const { return !(FControlStyle & csOpaque); }
    void SetTransparent(bool v);
    bool TransparentSet() const { return FTransparentSet; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);

    // The text-drawing procedure (DrawText by default): device context, text, rectangle, flags.
    using TDrawTextProc = std::function<int32_t(HDC, const QString&, TRect&, uint32_t)>;
    TDrawTextProc DrawTextProc;

    virtual QString GetLabelText() const { return Caption(); }
    // Measures (DT_CALCRECT) or draws the caption in r.
    virtual void DoDrawText(TRect& r, uint32_t flags);
    // Sizes the label to its caption while AutoSize is on.
    virtual void AdjustBounds();

protected:
    void Paint() override;

private:
    // The device context text is measured or drawn on: the paint's, else a screen context.
    template <class F> void WithTextDC(F&& use);

    TWinControl* FFocusControl = nullptr;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    int32_t FGlowSize = 0;
    TTextLayout FLayout = tlTop;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
    bool FTransparentSet = false;
    TEllipsisPosition FEllipsisPosition = epNone;
};

class TLabel : public TCustomLabel {
public:
    using inherited = TCustomLabel;
    const TClassInfo* ClassType() const override { return ClassOf<TLabel>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TLabel(TComponent* owner = nullptr) : TCustomLabel(owner) {}
};

class TCustomStaticText : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomStaticText>(); }
    explicit TCustomStaticText(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;
    // Its size comes from its caption (AdjustBounds), not from the extents of children.
    bool CanAutoSize(int32_t&, int32_t&) override { return true; }
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    void SetAutoSize(bool v) override;
    TStaticBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TStaticBorderStyle v) { FBorderStyle = v; }
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* v);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool v);
    bool Transparent() const { return !(FControlStyle & csOpaque); }
    void SetTransparent(bool v);

    // Sizes the control to its caption plus 2 pixels on every side while AutoSize is on.
    virtual void AdjustBounds();

protected:
    void Paint() override;
    void DoDrawText(TRect& r, uint32_t flags);

private:
    TAlignment FAlignment = TAlignment::taLeftJustify;
    TStaticBorderStyle FBorderStyle = sbsNone;
    TWinControl* FFocusControl = nullptr;
    bool FShowAccelChar = true;
};

class TStaticText : public TCustomStaticText {
public:
    using inherited = TCustomStaticText;
    const TClassInfo* ClassType() const override { return ClassOf<TStaticText>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TStaticText(TComponent* owner = nullptr) : TCustomStaticText(owner) {}
};

class TCustomGroupBox : public TCustomTextControl {
public:
    using inherited = TCustomTextControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomGroupBox>(); }
    explicit TCustomGroupBox(TComponent* owner = nullptr);
    // Below the caption line and inside the frame.
    void AdjustClientRect(TRect& rect) override;

protected:
    void Paint() override;
};

class TGroupBox : public TCustomGroupBox {
public:
    using inherited = TCustomGroupBox;
    const TClassInfo* ClassType() const override { return ClassOf<TGroupBox>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TGroupBox(TComponent* owner = nullptr) : TCustomGroupBox(owner) {}
};

// Registers the published classes of the display controls, the scroll bar, the edit and the
// memo with the class registry (form resources find them by name).
void RegisterStdControlClasses();
