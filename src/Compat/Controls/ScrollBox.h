// Scrolling controls: the VCL scroll-bar objects that the program's sources read and set
// (TControlScrollBar), the scrolling windowed base of scroll boxes and frames, and the scroll
// box itself, whose children live in a content object moved by the platform's scroll bars and
// the scroll-animation calculator. Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Platform/Ui/ScrollBarControl.h"

#include <functional>
#include <memory>

class TScrollingWinControl;
class TScrollBox;

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
enum TScrollBarStyle : uint8_t { ssRegular, ssFlat, ssHotTrack };
using TScrollBarInc = int16_t;

// One of a scrolling control's two VCL scroll bars. Position is the scroll box's platform bar;
// Range, Visible, Size and Style are kept for form files and drive nothing. Owned by its control.
class TControlScrollBar : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TControlScrollBar>(); }
    static void DeclareProperties(TPropertyList& p);
    TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind);

    void Assign(const TPersistent* source) override;
    TScrollBarKind Kind() const { return FKind; }
    // The rounded value of the scroll box's platform bar of this direction; EAssertionFailed
    // "TScrollBox needed" when the owner is not a scroll box.
    int32_t Position() const;
    void SetPosition(int32_t v);
    // Written to form files only for a scroll box's bars.
    bool PositionStored() const;
    int32_t ButtonSize() const { return FButtonSize; }
    void SetButtonSize(int32_t v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; FParentColor = false; }
    TScrollBarInc Increment() const { return FIncrement; }
    void SetIncrement(TScrollBarInc v) { FIncrement = v; }
    bool IncrementStored() const { return !FSmooth; }
    uint16_t Margin() const { return FMargin; }
    void SetMargin(uint16_t v) { FMargin = v; }
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool v);
    int32_t Range() const { return FRange; }
    void SetRange(int32_t) {}
    bool Smooth() const { return FSmooth; }
    void SetSmooth(bool v) { FSmooth = v; }
    int32_t Size() const { return FSize; }
    void SetSize(int32_t) {}
    TScrollBarStyle Style() const { return FStyle; }
    void SetStyle(TScrollBarStyle) {}
    int32_t ThumbSize() const { return FThumbSize; }
    void SetThumbSize(int32_t v) { FThumbSize = v; }
    bool Tracking() const { return FTracking; }
    void SetTracking(bool v) { FTracking = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool) {}
    // Visible and the owner's window style has WS_HSCROLL / WS_VSCROLL.
    bool IsScrollBarVisible() const;
    // A visible horizontal bar goes to Range for a right-to-left owner, else to 0.
    void ChangeBiDiPosition();
    // Whether Range exceeds the owner's client extent in this direction (the other bar's width
    // counted as the window's border and the bars' visibility ask).
    bool NeedsScrollBarVisible(bool otherAssumed) const;

private:
    Ui::TScrollBar* PlatformBar() const;
    TScrollingWinControl* FControl;
    TScrollBarInc FIncrement = 8;
    TScrollBarInc FPageIncrement = 80;
    int32_t FPosition = 0, FRange = 0, FCalcRange = 0;
    TScrollBarKind FKind;
    uint16_t FMargin = 0;
    bool FVisible = true, FTracking = false, FScaled = true, FSmooth = false;
    int32_t FDelay = 10, FButtonSize = 0;
    TColor FColor = 0xFFFFFF;
    bool FParentColor = true;
    int32_t FSize = 0;
    TScrollBarStyle FStyle = ssRegular;
    int32_t FThumbSize = 0, FPageDiv = 12, FLineDiv = 4;
    bool FUpdateNeeded = true;
};

// The base of controls that scroll their children: owns the two VCL scroll-bar objects.
class TScrollingWinControl : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TScrollingWinControl>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TScrollingWinControl(TComponent* owner = nullptr);
    ~TScrollingWinControl() override;

    TControlScrollBar* HorzScrollBar() const { return FHorzScrollBar.get(); }
    void SetHorzScrollBar(TControlScrollBar* v) { FHorzScrollBar->Assign(v); }
    TControlScrollBar* VertScrollBar() const { return FVertScrollBar.get(); }
    void SetVertScrollBar(TControlScrollBar* v) { FVertScrollBar->Assign(v); }
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool v) { FAutoScroll = v; }
    // Frame classes override it and call it as their inherited step.
    virtual void ChangeScale(int32_t, int32_t) {}
    // Decides which bars would be visible; the per-bar update that would apply it does nothing.
    void UpdateScrollBars();

private:
    std::unique_ptr<TControlScrollBar> FHorzScrollBar, FVertScrollBar;
    bool FAutoScroll = false;
    bool FUpdatingScrollBars = false;
};

// Border and bevel properties between the scrolling base and the scroll box.
class TScrollBoxAdditions : public TScrollingWinControl {
public:
    using inherited = TScrollingWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TScrollBoxAdditions>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TScrollBoxAdditions(TComponent* owner = nullptr) : TScrollingWinControl(owner) {}
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v) { FBorderStyle = v; }
    TBevelKind BevelKind() const { return FBevelKind; }
    void SetBevelKind(TBevelKind v) { FBevelKind = v; }
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut v) { FBevelInner = v; }
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut v) { FBevelOuter = v; }

private:
    TBorderStyle FBorderStyle = bsSingle;
};

// The object the scroll box's children live in; clips them to the viewport, never hit itself.
// Owned by its box.
class TScrollContent : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TScrollContent>(); }
    explicit TScrollContent(TComponent* owner = nullptr);
    TScrollBox* ScrollBox() const { return FScrollBox; }

    // The content takes no presses of its own: the platform delivers those on its empty room to
    // it, and it hands them to the box (in the box's coordinates), which pans.
    using TVclControl::MouseDown;
    using TVclControl::MouseMove;
    using TVclControl::MouseUp;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

protected:
    // Children coming and going are reported to the box.
    void InsertChild(TVclControl* child) override;
    void RemoveChild(TVclControl* child) override;

private:
    friend class TScrollBox;
    // Whether a child of the tree is still one of the content's controls.
    bool Holds(const Ui::TControl* child) const;
    TScrollBox* FScrollBox = nullptr;
};

// The calculator of a scroll box: its start, change and end realign the box.
class TScrollCalculations : public Ui::TAniCalculations {
public:
    // EArgumentException when owner is not a scroll box.
    explicit TScrollCalculations(TComponent* owner);
    TScrollBox* ScrollBox() const { return FScrollBox; }

private:
    TScrollBox* FScrollBox;
};

enum class TPanDirection : uint8_t { None, Horizontal, Vertical, Both };

// The pan gesture's report (gesture id 260): where the finger is, on the screen, and whether the
// gesture begins or ends with it.
constexpr int32_t igiPan = 260;
enum TInteractiveGestureFlag : uint8_t { gfBegin = 1, gfInertia = 2, gfEnd = 4 };
struct TGestureEventInfo {
    int32_t GestureID = 0;
    QPointF Location;
    uint8_t Flags = 0;
};

// The scrolling control the program uses: children added to it go into its content; the platform
// bars, the viewport and the size grip come from its style ("scrollboxstyle"). Owned by its owner.
class TScrollBox : public TScrollBoxAdditions {
public:
    using inherited = TScrollBoxAdditions;
    const TClassInfo* ClassType() const override { return ClassOf<TScrollBox>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TScrollBox(TComponent* owner = nullptr);
    ~TScrollBox() override;

    TWinControl* InsertionTarget(TVclControl* child) override;
    void Realign() override;
    void Loaded() override;
    void DefineProperties(TFiler& filer) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void GetTabOrderList(std::vector<TVclControl*>& list) override;

    bool AutoHide() const { return FAutoHide; }
    void SetAutoHide(bool v);
    bool DisableMouseWheel() const { return FDisableMouseWheel; }
    void SetDisableMouseWheel(bool v) { FDisableMouseWheel = v; }
    bool ShowScrollBars() const { return FShowScrollBars; }
    void SetShowScrollBars(bool v);
    bool ShowSizeGrip() const { return FShowSizeGrip; }
    void SetShowSizeGrip(bool v);

    // The visible vertical bar's value decreases by deltaY, the horizontal one's by deltaX.
    void ScrollBy(float deltaX, float deltaY);
    // Each visible bar to its middle.
    void Center();
    void InViewRect() {}
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    void ForceRealignContent();
    // Sorts the content's children (the box's own parts stay where they are).
    void Sort(const std::function<bool(Ui::TControl* a, Ui::TControl* b)>& less);
    QRectF ContentBounds() const { return FContentBounds; }
    QPointF ViewportPosition() const;
    void SetViewportPosition(const QPointF& p);
    // The active platform bars (nil when the style has none).
    Ui::TScrollBar* HScrollBar() const;
    Ui::TScrollBar* VScrollBar() const;
    TScrollContent* Content() const { return FContent; }
    Ui::TControl* Viewport() const { return FContentLayout; }
    TScrollCalculations* AniCalculations() const { return FAniCalculations.get(); }

    std::function<void(TObject* sender, const QPointF& oldPosition, const QPointF& newPosition, bool contentSizeChanged)>
        OnViewportPositionChange;
    TNotifyEvent OnHScrollChange, OnVScrollChange;

    // The platform's gesture callback; a pan (id 260) scrolls.
    void Gesture(const TGestureEventInfo& info, bool& handled);

    using TVclControl::MouseDown;
    using TVclControl::MouseMove;
    using TVclControl::MouseUp;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseLeave() override;
    bool DoMouseWheel(TShiftState shift, int32_t wheelDelta, const TPoint& mousePos) override;
    bool DoMouseHWheel(TShiftState shift, int32_t wheelDelta, const TPoint& mousePos) override;

    virtual bool IsAddToContent(Ui::TControl* object) const;
    virtual void ContentAddObject(Ui::TControl* object);
    virtual void ContentInsertObject(int index, Ui::TControl* object);
    virtual void ContentBeforeRemoveObject(Ui::TControl*) {}
    virtual void ContentRemoveObject(Ui::TControl* object);
    virtual void HScrollChange();
    virtual void VScrollChange();
    virtual void ViewportPositionChange(const QPointF& oldPosition, const QPointF& newPosition, bool contentSizeChanged);
    virtual bool IsOpaque() const { return false; }
    virtual TScrollContent* CreateScrollContent();
    virtual std::unique_ptr<TScrollCalculations> CreateAniCalculations();
    virtual void DoUpdateAniCalculations(TScrollCalculations& aniCalc);
    virtual QRectF DoCalcContentBounds();
    virtual void DoRealignContent(const QRectF& r);
    // Passes of the last internal alignment (at most 6).
    int LastAlignPasses() const { return FLastAlignPasses; }

private:
    friend class TScrollCalculations;
    friend class TScrollContent;
    struct TScrollInfo {
        Ui::TScrollBar* Bar = nullptr;
        Ui::TAlignLayout Align = Ui::TAlignLayout::None;
        Ui::TBounds Margins;
    };
    void ApplyStyle();
    void InternalAlign();
    void UpdateScrollBarsVisibility(const QSizeF& viewport);
    void UpdateScrollBarValues(const QRectF& viewport);
    bool Destroying() const { return ComponentState() & csDestroying; }

    bool FDisableMouseWheel = false;
    QPointF FPanPoint;
    QPointF FPanStart, FPanStartViewport;
    TPanDirection FPanDirection = TPanDirection::None;
    std::unique_ptr<TScrollCalculations> FAniCalculations;
    QPointF FLastViewportPosition;
    bool FInInternalAlign = false;
    Ui::TControl* FBackground = nullptr;
    TScrollContent* FContent = nullptr;
    Ui::TControl* FContentLayout = nullptr;
    QRectF FContentBounds;
    QSizeF FCachedContentSize;
    bool FShowScrollBars = true;
    bool FAutoHide = true;
    TScrollInfo FHScrollInfo[2], FVScrollInfo[2];
    QRectF FContentMargins;
    Ui::TControl* FSizeGrip = nullptr;
    bool FShowSizeGrip = false;
    int FLastAlignPasses = 0;
    // The platform parts the style made (owned here; freed before the content).
    std::vector<std::unique_ptr<Ui::TControl>> FStyleParts;
};
