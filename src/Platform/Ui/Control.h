// The platform's styled control on a QWidget: float bounds, the child tree, visibility, focus,
// alignment of the children by our own engine, styles and the input callbacks that the
// control core overrides. Main thread only.
#pragma once

#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/Alignment.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Styles.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QWidget;

namespace Ui {

class TForm;
class TPlatformCanvas;
class TControlWidget;

// A control and its widget (an alien child widget of its parent's widget; a form's widget is a
// window). The control's owner (a TComponent) frees it; freeing a control takes it out of its
// parent and leaves its children without a parent (their owner frees them). The widget's
// geometry follows the float bounds, each value rounded to the nearest integer, ties to even.
// Every callback runs under the application's catch-and-report point (Application.h): an
// exception of a handler never crosses Qt's event loop.
class TControl : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TControl>(); }
    explicit TControl(TComponent* owner = nullptr);
    ~TControl() override;

    // --- bounds (in the parent's coordinates) ---
    QPointF Position() const { return FBounds.topLeft(); }
    float Left() const { return float(FBounds.left()); }
    float Top() const { return float(FBounds.top()); }
    float Width() const { return float(FBounds.width()); }
    float Height() const { return float(FBounds.height()); }
    QRectF BoundsRect() const { return FBounds; }
    void SetPosition(const QPointF& p) { SetBounds(float(p.x()), float(p.y()), Width(), Height()); }
    void SetWidth(float v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(float v) { SetBounds(Left(), Top(), Width(), v); }
    void SetSize(float w, float h) { SetBounds(Left(), Top(), w, h); }
    // The one way bounds change (alignment included). Negative sizes become 0.
    virtual void SetBounds(float x, float y, float width, float height);
    // The bounds last set by code, not by alignment (what a form file stores).
    QRectF ExplicitBounds() const { return FExplicitBounds; }
    void SetExplicitBounds(const QRectF& r) { FExplicitBounds = r; }
    // (0, 0, Width, Height).
    QRectF LocalRect() const { return QRectF(0, 0, Width(), Height()); }
    // The bounds in the coordinates of the form (the top of the tree).
    QRectF AbsoluteRect() const;
    QPointF LocalToAbsolute(const QPointF& p) const;
    QPointF AbsoluteToLocal(const QPointF& p) const;
    QPointF LocalToScreen(const QPointF& p) const;
    QPointF ScreenToLocal(const QPointF& p) const;

    // --- tree ---
    TControl* Parent() const { return FParent; }
    // Appends to the new parent's children (on top of them). Nil takes the control out.
    virtual void SetParent(TControl* parent);
    int ControlsCount() const { return int(FChildren.size()); }
    TControl* Controls(int index) const { return FChildren[size_t(index)]; }
    int ChildIndex(const TControl* child) const;
    void BringToFront(); // last among the siblings: painted over them, hit first
    void SendToBack();
    // The form at the top of the tree (this one for a form), nil when there is none.
    TForm* ParentForm() const;
    virtual bool IsForm() const { return false; }

    // --- visibility and state ---
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool visible);
    // Visible with every ancestor visible.
    bool ParentedVisible() const;
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool enabled);
    // Enabled with every ancestor enabled.
    bool AbsoluteEnabled() const;
    // Answered by ObjectAtPoint; a control without it lets the point through to the one below.
    bool HitTest() const { return FHitTest; }
    void SetHitTest(bool v) { FHitTest = v; }
    // After a press, moves go to the pressed control wherever the pointer is (without it, to the
    // control under the pointer). The release always goes to the pressed control.
    bool AutoCapture() const { return FAutoCapture; }
    void SetAutoCapture(bool v) { FAutoCapture = v; }
    bool IsPressed() const { return FPressed; }
    bool IsMouseOver() const { return FMouseOver; }
    // The deepest visible, enabled, hit-testable control under a screen point (this one or a
    // descendant), nil when the point is outside. Style elements and hosted native widgets are
    // never answered: only controls.
    TControl* ObjectAtPoint(const QPointF& screenPoint);

    // --- focus ---
    bool CanFocus() const { return FCanFocus; }
    void SetCanFocus(bool v);
    bool IsFocused() const;
    void SetFocus();
    // Order in the parent's tab list; -1 until set (then the child order decides).
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int v) { FTabOrder = v; }
    // The children in tab order (TabOrder first, then child order).
    std::vector<TControl*> TabList() const;

    // --- alignment of this control and of its children ---
    TAlignLayout Align() const { return FAlign; }
    void SetAlign(TAlignLayout v);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors v) { FAnchors = v; }
    const TBounds& Margins() const { return FMargins; }
    void SetMargins(const TBounds& v);
    const TBounds& Padding() const { return FPadding; }
    void SetPadding(const TBounds& v);
    void DisableAlign() { ++FDisableAlign; }
    void EnableAlign();
    bool AlignDisabled() const { return FDisableAlign > 0; }
    // Places the children (unless alignment is disabled: then once it is enabled again).
    virtual void Realign();

    // --- painting and styles ---
    void Repaint();
    // The style's name: StyleLookup when set, else the class name without "T" plus "style".
    QString StyleLookup() const { return FStyleLookup; }
    void SetStyleLookup(const QString& name);
    QString DefaultStyleLookupName() const;
    // Loads the style on first use; nil when the book has none of the name.
    TStyleElement* Style();
    TStyleElement* FindStyleResource(const QString& name);
    // Triggers of the style ("IsPressed", "IsChecked", "ButtonState=bsDown"): set flags that repaint.
    void SetTrigger(const QString& trigger, bool on);
    bool Trigger(const QString& trigger) const { return FTriggers.count(trigger.toLower()) > 0; }
    // Text settings: own ones when set, otherwise the parent's (the form's defaults at the top).
    TTextSettings ResultingTextSettings() const;
    void SetTextSettings(const TTextSettings& s);
    void ResetTextSettings(); // inherit again
    bool HasOwnTextSettings() const { return FOwnTextSettings != nullptr; }

    QWidget* Widget() const;

    // --- events of the platform ---
    std::function<void(TControl*)> OnClick;
    std::function<void(TControl*)> OnResize;

    // --- callbacks, in the platform's order ---
    virtual void Paint(TPlatformCanvas& canvas, const QRectF& dirty);
    virtual void MouseDown(TMouseButton button, TShiftState shift, float x, float y);
    virtual void MouseMove(TShiftState shift, float x, float y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, float x, float y);
    // The platform's click: a left release over the control that was pressed.
    virtual void Click();
    virtual void MouseWheel(TShiftState shift, int wheelDelta, bool& handled);
    virtual void KeyDown(uint16_t& key, QChar& keyChar, TShiftState shift);
    virtual void KeyUp(uint16_t& key, QChar& keyChar, TShiftState shift);
    virtual void MouseEnter();
    virtual void MouseLeave();
    // At a screen point; answer True when a menu was shown (no parent is asked then).
    virtual bool ShowContextMenu(const QPointF& screenPoint);
    virtual void DragOver(const TDragObject& data, TDragOperation& operation);
    virtual void DragDrop(const TDragObject& data);
    virtual void DragLeave();
    virtual void DoEnter();
    virtual void DoExit();
    virtual void Resize();
    virtual void DoAbsoluteChanged();
    virtual void AncestorVisibleChanged(bool visible);
    virtual void AncestorParentChanged();

protected:
    // Makes the widget; a form makes a window. Called once from the first Widget().
    virtual QWidget* CreateWidget();
    // Makes the canvas the widget is painted with (kept across paints; moved to the new size).
    virtual std::unique_ptr<TPlatformCanvas> CreatePaintCanvas(QWidget* widget, int width, int height);
    void ApplyGeometry();

private:
    friend class TControlWidget;
    friend class TForm;
    void AlignAfterChange();
    void NotifyAbsoluteChanged();
    void NotifyAncestorVisible(bool visible);
    void NotifyAncestorParent();
    TControl* ObjectAtLocalPoint(const QPointF& local);

    QRectF FBounds{0, 0, 50, 50};
    QRectF FExplicitBounds{0, 0, 50, 50};
    TControl* FParent = nullptr;
    std::vector<TControl*> FChildren;
    bool FVisible = true;
    bool FEnabled = true;
    bool FHitTest = true;
    bool FAutoCapture = false;
    bool FCanFocus = false;
    bool FPressed = false;
    bool FMouseOver = false;
    int FTabOrder = -1;
    TAlignLayout FAlign = TAlignLayout::None;
    TAnchors FAnchors = AnchorAlign;
    TBounds FMargins, FPadding;
    int FDisableAlign = 0;
    bool FNeedsAlign = false;
    bool FAligning = false;
    QSizeF FLastAlignSize;
    QString FStyleLookup;
    std::unique_ptr<TStyleElement> FStyle;
    bool FStyleLoaded = false;
    std::set<QString> FTriggers;
    std::unique_ptr<TTextSettings> FOwnTextSettings;
    mutable QWidget* FWidget = nullptr;
    std::unique_ptr<TPlatformCanvas> FCanvas;
};

// Whether the widget is a control's own widget (not a hosted native widget or one of Qt's).
bool IsControlWidget(const QWidget* widget);

} // namespace Ui
