/*
 * Keeps a tree of controls, each owning a QWidget (a TControlWidget) that is created on first need
 * and mirrors the control's rounded bounds, visibility, enabled state and focus policy. FChildren
 * holds the children in z-order, the last topmost. A bounds change applies the geometry, tells all
 * descendants their absolute position moved, realigns the control's own children and then asks an
 * aligned control's parent to realign; FAligning and FDisableAlign stop that from recursing. The
 * widget turns Qt events into the control's callbacks, each under a TDispatchScope, so the
 * destructor can defer freeing a widget that is still inside a handler.
 */
#include "Platform/Ui/Control.h"

#include "Platform/Ui/Application.h"
#include "Platform/Ui/Control_p.h"
#include "Platform/Ui/Form.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QContextMenuEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace Ui {

namespace {

// std::nearbyint follows the current rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int RoundEven(qreal v) { return int(std::nearbyint(v)); } // the default rounding mode: ties to even

// Each of the four values is rounded on its own, so the right edge may differ from the rounded
// exact edge: x 1.5 and width 1.5 give 2 and 2, an edge at 4 where the exact one is at 3.
QRect RoundedRect(const QRectF& r)
{
    return QRect(RoundEven(r.left()), RoundEven(r.top()), RoundEven(r.width()), RoundEven(r.height()));
}

} // namespace

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// The order matters: ParentForm walks FParent, so the form is told first, before this control is
// unlinked from its parent.
TControl::~TControl()
{
    if (TForm* form = ParentForm(); form && form != this)
        form->ControlGone(this);
    // SetParent(nullptr) removes the child from FChildren, so the loop ends. The children are
    // detached, not deleted.
    while (!FChildren.empty())
        FChildren.back()->SetParent(nullptr);
    if (FParent) {
        auto& siblings = FParent->FChildren;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        FParent = nullptr;
    }
    // The canvas is released before the widget it paints on.
    FCanvas.reset();
    if (auto* w = static_cast<TControlWidget*>(FWidget)) {
        // A null Control makes every later handler on this widget return at once, and
        // TDispatchScope::Alive report the control as gone.
        w->Control = nullptr;
        w->hide();
        if (w->Dispatching > 0)
            w->deleteLater(); // freed by its own handler: Qt is still inside the widget
        else
            delete w;
    }
}

// The widget is created lazily, even from const code. CreateWidget asks for the parent's widget,
// so all ancestors get theirs first, and ApplyGeometry places the new one at the rounded bounds.
QWidget* TControl::Widget() const
{
    if (!FWidget) {
        auto* self = const_cast<TControl*>(this);
        self->FWidget = self->CreateWidget();
        self->ApplyGeometry();
    }
    return FWidget;
}

QWidget* TControl::CreateWidget()
{
    auto* w = new TControlWidget(this, FParent ? FParent->Widget() : nullptr);
    w->setFocusPolicy(FCanFocus ? Qt::StrongFocus : Qt::NoFocus);
    w->setEnabled(FEnabled);
    // Only a parented widget gets its visibility here. A parentless one stays hidden, as Qt
    // creates it, until something shows it.
    if (FParent)
        w->setVisible(FVisible);
    return w;
}

void TControl::ApplyGeometry()
{
    if (FWidget)
        FWidget->setGeometry(RoundedRect(FBounds));
}

// --- bounds ---

void TControl::SetBounds(float x, float y, float width, float height)
{
    // Negative sizes clamp to zero, and the comparison below runs on the clamped rectangle.
    const QRectF r(x, y, std::max(0.0f, width), std::max(0.0f, height));
    // Bounds set while this control or its parent is aligning come from the layout, so they are
    // not kept as the bounds the user asked for.
    if (!FAligning && !(FParent && FParent->FAligning))
        FExplicitBounds = r;
    if (r == FBounds)
        return;
    const bool moved = r.topLeft() != FBounds.topLeft();
    const bool resized = r.size() != FBounds.size();
    // The size is taken only when none is recorded yet; after that Realign keeps it. Several
    // resizes made while alignment is disabled therefore all refer to the size the children were
    // last placed for.
    if (resized && !FLastAlignSize.isValid())
        FLastAlignSize = FBounds.size(); // the size anchors and Scale children were placed for
    FBounds = r;
    ApplyGeometry();
    // A move shifts the absolute position of this control and of every descendant.
    if (moved)
        NotifyAbsoluteChanged();
    if (resized) {
        Resize();
        Realign();
    }
    // This runs on a move alone too, so an aligned control moved by hand is put back by its
    // parent.
    AlignAfterChange();
}

QRectF TControl::AbsoluteRect() const
{
    return QRectF(LocalToAbsolute(QPointF(0, 0)), FBounds.size());
}

QPointF TControl::LocalToAbsolute(const QPointF& p) const
{
    QPointF r = p;
    // The form's own offset is left out, so absolute coordinates are the form's client
    // coordinates. A control at (10,5) in a panel at (20,30) maps local (1,1) to (31,36).
    for (const TControl* c = this; c && !c->IsForm(); c = c->FParent)
        r += c->FBounds.topLeft();
    return r;
}

QPointF TControl::AbsoluteToLocal(const QPointF& p) const
{
    return p - LocalToAbsolute(QPointF(0, 0));
}

QPointF TControl::LocalToScreen(const QPointF& p) const
{
    const QPointF absolute = LocalToAbsolute(p);
    // Without a form, absolute coordinates are returned as screen coordinates.
    if (TForm* form = ParentForm())
        return absolute + QPointF(form->Widget()->mapToGlobal(QPoint(0, 0)));
    return absolute;
}

// The mapping is a pure translation, so subtracting the origin inverts it.
QPointF TControl::ScreenToLocal(const QPointF& p) const
{
    return p - LocalToScreen(QPointF(0, 0));
}

// --- tree ---

void TControl::SetParent(TControl* parent)
{
    if (parent == FParent)
        return;
    // A form can never be moved into a parent.
    RtlAssert(parent != this && !IsForm(), QStringLiteral("A form or a control cannot be its own child"));
    // Walking up from the new parent catches a cycle at any depth.
    for (TControl* p = parent; p; p = p->FParent)
        RtlAssert(p != this, QStringLiteral("A control cannot be put inside its own child"));
    // The current form is told the control is leaving before the links change, even when the new
    // parent is in the same form.
    if (TForm* form = ParentForm())
        form->ControlGone(this);
    TControl* old = FParent;
    if (old) {
        auto& siblings = old->FChildren;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    }
    FParent = parent;
    if (parent)
        parent->FChildren.push_back(this);
    if (FWidget) {
        // Qt hides a widget when it is reparented, so its visibility is set again below.
        FWidget->setParent(parent ? parent->Widget() : nullptr);
        ApplyGeometry();
        if (parent)
            FWidget->setVisible(FVisible);
    } else if (parent) {
        // Creates the widget, and any missing ancestor widgets, under the new parent.
        Widget();
    }
    // The old parent closes the gap only if this control took part in its alignment.
    if (old && FAlign != TAlignLayout::None)
        old->Realign();
    // Descendants learn that an ancestor changed parent; AlignAfterChange then realigns the new
    // parent.
    NotifyAncestorParent();
    NotifyAbsoluteChanged();
    AlignAfterChange();
}

int TControl::ChildIndex(const TControl* child) const
{
    auto it = std::find(FChildren.begin(), FChildren.end(), child);
    // Returns -1 when the control is not a direct child.
    return it == FChildren.end() ? -1 : int(it - FChildren.begin());
}

// The last child is the topmost, and hit testing scans from the end. The widget's stacking is
// raised to match.
void TControl::BringToFront()
{
    if (FParent) {
        auto& s = FParent->FChildren;
        s.erase(std::find(s.begin(), s.end(), this));
        s.push_back(this);
    }
    if (FWidget)
        FWidget->raise();
}

// The first child is drawn lowest and hit last.
void TControl::SendToBack()
{
    if (FParent) {
        auto& s = FParent->FChildren;
        s.erase(std::find(s.begin(), s.end(), this));
        s.insert(s.begin(), this);
    }
    if (FWidget)
        FWidget->lower();
}

// Returns the root of the tree if it is a form, or null. A form returns itself.
TForm* TControl::ParentForm() const
{
    const TControl* c = this;
    while (c->FParent)
        c = c->FParent;
    return c->IsForm() ? static_cast<TForm*>(const_cast<TControl*>(c)) : nullptr;
}

// --- visibility, state, hit testing ---

void TControl::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    // Parentless widgets are left to whoever shows them.
    if (FWidget && FParent)
        FWidget->setVisible(visible);
    // Descendants are told, but their own FVisible stays as it was.
    for (TControl* child : FChildren)
        child->NotifyAncestorVisible(visible);
    // Realign passes FVisible to the layout, so aligned siblings take over or give back the space.
    if (FParent && FAlign != TAlignLayout::None)
        FParent->Realign();
}

bool TControl::ParentedVisible() const
{
    // False if this control or any ancestor is hidden.
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible)
            return false;
    return true;
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    if (FWidget)
        FWidget->setEnabled(enabled);
    // Repaints so that the painting can reflect the new state.
    Repaint();
}

bool TControl::AbsoluteEnabled() const
{
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FEnabled)
            return false;
    return true;
}

TControl* TControl::ObjectAtPoint(const QPointF& screenPoint)
{
    return ObjectAtLocalPoint(ScreenToLocal(screenPoint));
}

TControl* TControl::ObjectAtLocalPoint(const QPointF& local)
{
    // A hidden or disabled control hides its whole subtree from hit testing.
    if (!FVisible || !FEnabled || !LocalRect().contains(local))
        return nullptr;
    // Topmost child first. A child at (10,10) gets point (15,15) as (5,5).
    for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it)
        if (TControl* hit = (*it)->ObjectAtLocalPoint(local - (*it)->Position()))
            return hit;
    // With FHitTest off, the control lets the point through, but its children can still be hit.
    return FHitTest ? this : nullptr;
}

// --- focus ---

void TControl::SetCanFocus(bool v)
{
    FCanFocus = v;
    // The policy is applied even when the value is unchanged.
    if (FWidget)
        FWidget->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

bool TControl::IsFocused() const
{
    // False while no widget exists yet.
    return FWidget && FWidget->hasFocus();
}

void TControl::SetFocus()
{
    if (!FCanFocus)
        return;
    // The form records the active control before Qt moves the focus. The focus-in handler then
    // calls ControlEntered.
    if (TForm* form = ParentForm(); form && form != this)
        form->FActiveControl = this;
    // Creates the widget if needed.
    Widget()->setFocus(Qt::OtherFocusReason);
}

std::vector<TControl*> TControl::TabList() const
{
    std::vector<TControl*> list = FChildren;
    // Covers direct children only. The sort is stable, so equal orders keep child order: orders 2,
    // -1, 0 give 0, 2, -1.
    std::stable_sort(list.begin(), list.end(), [](const TControl* a, const TControl* b) {
        const unsigned ka = unsigned(a->FTabOrder), kb = unsigned(b->FTabOrder); // -1 sorts last
        return ka < kb;
    });
    return list;
}

// --- alignment ---

void TControl::SetAlign(TAlignLayout v)
{
    if (v == FAlign)
        return;
    const bool wasAligned = FAlign != TAlignLayout::None;
    FAlign = v;
    // One of the old and new values is always not None here, so the parent redoes its layout.
    if (FParent && (wasAligned || v != TAlignLayout::None))
        FParent->Realign();
}

void TControl::SetMargins(const TBounds& v)
{
    if (v == FMargins)
        return;
    FMargins = v;
    // Margins only affect the parent's layout of this control.
    AlignAfterChange();
}

void TControl::SetPadding(const TBounds& v)
{
    if (v == FPadding)
        return;
    FPadding = v;
    // Padding shapes this control's own children, so it realigns itself.
    Realign();
}

void TControl::EnableAlign()
{
    // Calls at a count of zero do nothing. The last one runs any Realign that was asked for while
    // alignment was disabled.
    if (FDisableAlign > 0 && --FDisableAlign == 0 && FNeedsAlign)
        Realign();
}

void TControl::AlignAfterChange()
{
    // While the parent is aligning, it is the one setting these bounds, so it is not asked again.
    if (FParent && !FParent->FAligning && FAlign != TAlignLayout::None)
        FParent->Realign();
}

void TControl::Realign()
{
    // Deferred: EnableAlign runs it when the count reaches zero.
    if (FDisableAlign > 0) {
        FNeedsAlign = true;
        return;
    }
    // Guards against reentry from the SetBounds calls below.
    if (FAligning)
        return;
    FNeedsAlign = false;
    FAligning = true;
    std::vector<TAlignItem> items;
    items.reserve(FChildren.size());
    for (const TControl* c : FChildren)
        items.push_back({c->FAlign, c->FAnchors, c->FMargins, c->FBounds, c->FVisible});
    const QSizeF size = FBounds.size();
    // Anchors use the size the children were last placed for. On the first pass that is the
    // current size.
    AlignItems(items, size, FPadding, FLastAlignSize.isValid() ? FLastAlignSize : size);
    // A child's callbacks may change the tree: place only those still there.
    const std::vector<TControl*> children = FChildren;
    for (size_t i = 0; i < children.size(); ++i) {
        if (ChildIndex(children[i]) < 0)
            continue;
        const QRectF& r = items[i].Bounds;
        // With FAligning set, a child's SetBounds records no explicit bounds and does not call
        // back here, though it may realign its own children.
        if (r != children[i]->FBounds)
            children[i]->SetBounds(float(r.left()), float(r.top()), float(r.width()), float(r.height()));
    }
    // The size the children are now placed for, used as the reference on the next resize.
    FLastAlignSize = size;
    FAligning = false;
}

// --- notifications down the tree ---

void TControl::NotifyAbsoluteChanged()
{
    DoAbsoluteChanged();
    // Iterates over a copy, because a callback may change the children.
    for (TControl* child : std::vector<TControl*>(FChildren))
        child->NotifyAbsoluteChanged();
}

void TControl::NotifyAncestorVisible(bool visible)
{
    AncestorVisibleChanged(visible);
    for (TControl* child : std::vector<TControl*>(FChildren))
        child->NotifyAncestorVisible(visible);
}

void TControl::NotifyAncestorParent()
{
    for (TControl* child : std::vector<TControl*>(FChildren)) {
        child->AncestorParentChanged();
        child->NotifyAncestorParent();
    }
}

// --- painting and styles ---

void TControl::Repaint()
{
    // Schedules a paint. There is nothing to do without a widget.
    if (FWidget)
        FWidget->update();
}

void TControl::SetStyleLookup(const QString& name)
{
    if (name == FStyleLookup)
        return;
    FStyleLookup = name;
    // The style is dropped and loaded again by the next Style call.
    FStyle.reset();
    FStyleLoaded = false;
    Repaint();
}

QString TControl::DefaultStyleLookupName() const
{
    // "TButton" gives "Buttonstyle". Only one leading T is removed, and a name without one keeps
    // it.
    QString name = ClassName();
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    return name + QStringLiteral("style");
}

TStyleElement* TControl::Style()
{
    // The load is tried once, even when LoadStyle returns null, and again only after the lookup
    // name changes.
    if (!FStyleLoaded) {
        FStyleLoaded = true;
        FStyle = LoadStyle(FStyleLookup.isEmpty() ? DefaultStyleLookupName() : FStyleLookup);
    }
    return FStyle.get();
}

TStyleElement* TControl::FindStyleResource(const QString& name)
{
    TStyleElement* style = Style();
    return style ? style->Find(name) : nullptr;
}

void TControl::SetTrigger(const QString& trigger, bool on)
{
    // Triggers are case-insensitive: "IsPressed" is stored as "ispressed". Only a real change
    // repaints.
    const QString key = trigger.toLower();
    const bool was = FTriggers.count(key) > 0;
    if (was == on)
        return;
    if (on)
        FTriggers.insert(key);
    else
        FTriggers.erase(key);
    Repaint();
}

TTextSettings TControl::ResultingTextSettings() const
{
    // The nearest own settings from this control upward win. Otherwise default-constructed
    // settings are returned.
    for (const TControl* c = this; c; c = c->FParent)
        if (c->FOwnTextSettings)
            return *c->FOwnTextSettings;
    return TTextSettings();
}

void TControl::SetTextSettings(const TTextSettings& s)
{
    // Keeps its own copy of the settings.
    FOwnTextSettings = std::make_unique<TTextSettings>(s);
    Repaint();
}

void TControl::ResetTextSettings()
{
    // Falls back to the settings of the nearest ancestor.
    FOwnTextSettings.reset();
    Repaint();
}

// --- default callbacks ---

void TControl::Paint(TPlatformCanvas& canvas, const QRectF&)
{
    // Fills only when the style has a background with a non-empty colour. Otherwise nothing is
    // drawn.
    if (TStyleElement* background = FindStyleResource(QStringLiteral("background")); background && background->Color) {
        canvas.Fill().Kind = TBrushKind::Solid;
        canvas.Fill().Color = background->Color;
        canvas.FillRect(LocalRect(), 1);
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState, float, float)
{
    // Only the left button makes the control pressed.
    if (button == TMouseButton::mbLeft) {
        FPressed = true;
        SetTrigger(QStringLiteral("IsPressed"), true);
    }
}

void TControl::MouseMove(TShiftState, float, float) {}

// Called by paintEvent for the first paint. Later size changes reuse the canvas through
// ReplaceDevice.
std::unique_ptr<TPlatformCanvas> TControl::CreatePaintCanvas(QWidget* widget, int width, int height)
{
    return std::make_unique<TPlatformCanvas>(widget, width, height);
}

void TControl::MouseUp(TMouseButton button, TShiftState, float x, float y)
{
    if (button != TMouseButton::mbLeft)
        return;
    const bool wasPressed = FPressed;
    FPressed = false;
    SetTrigger(QStringLiteral("IsPressed"), false);
    // A click needs the press to have started here and the release to be inside the control.
    // Pressing, dragging out and releasing cancels it.
    if (wasPressed && LocalRect().contains(QPointF(x, y)))
        Click();
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::MouseWheel(TShiftState, int, bool&) {}
void TControl::KeyDown(uint16_t&, QChar&, TShiftState) {}
void TControl::KeyUp(uint16_t&, QChar&, TShiftState) {}
// FMouseOver follows the pointer's enter and leave events.
void TControl::MouseEnter() { FMouseOver = true; }
void TControl::MouseLeave() { FMouseOver = false; }
// False lets the context menu handler try the parent.
bool TControl::ShowContextMenu(const QPointF&) { return false; }
void TControl::DragOver(const TDragObject&, TDragOperation&) {}
void TControl::DragDrop(const TDragObject&) {}
void TControl::DragLeave() {}
void TControl::DoEnter() {}
void TControl::DoExit() {}
// Called by SetBounds before the children are realigned.
void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}
void TControl::DoAbsoluteChanged() {}
void TControl::AncestorVisibleChanged(bool) {}
void TControl::AncestorParentChanged() {}

// --- the widget ---

TControlWidget::TControlWidget(TControl* control, QWidget* parent) : QWidget(parent), Control(control)
{
    // Tracking delivers moves with no button held. Accepting drops enables the drag callbacks.
    setMouseTracking(true);
    setAcceptDrops(true);
}

namespace {

// Counts the handlers running on a widget and tells whether its control is still there after one.
class TDispatchScope {
public:
    // The count lets the control's destructor see that Qt is inside this widget and defer deleting
    // it.
    explicit TDispatchScope(TControlWidget* w) : FWidget(w) { ++w->Dispatching; }
    ~TDispatchScope()
    {
        // QPointer becomes null if the widget is deleted during the handler, so nothing is touched
        // then.
        if (FWidget)
            --FWidget->Dispatching;
    }
    // False once the widget is gone, or once the control's destructor has cut it off.
    bool Alive() const { return FWidget && FWidget->Control; }

private:
    QPointer<TControlWidget> FWidget;
};

TDragObject DragObjectOf(const QMimeData* mime, const QPointF& position)
{
    TDragObject d;
    d.Position = position;
    // Only local file URLs are collected; others are dropped.
    if (mime && mime->hasUrls())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                d.Files << url.toLocalFile();
    return d;
}

TMouseButton ButtonOf(Qt::MouseButton b)
{
    // Callers filter with IsReportedButton, so the default branch maps only the left button.
    switch (b) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
    }
}

bool IsReportedButton(Qt::MouseButton b)
{
    return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

} // namespace

// FPressed is this widget's mask of held buttons. A hit-test miss keeps the moves on the widget's
// own control.
TControl* TControlWidget::Target(const QPointF& globalPos) const
{
    // Without AutoCapture, the moves of a press go to whatever is under the pointer.
    if (Control && !Control->AutoCapture() && FPressed)
        if (TForm* form = Control->ParentForm())
            if (TControl* hit = form->ObjectAtPoint(globalPos))
                return hit;
    return Control;
}

bool TControlWidget::event(QEvent* e)
{
    // Tab is a key like any other: the form's key callback moves the focus through our tab lists.
    if (e->type() == QEvent::KeyPress) {
        // Returning before QWidget::event skips Qt's own Tab and Backtab focus chain.
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QWidget::event(e);
}

void TControlWidget::paintEvent(QPaintEvent* e)
{
    if (!Control)
        return;
    TDispatchScope scope(this);
    TControl* c = Control;
    // The canvas is made at the widget's size on the first paint and given the new size after a
    // resize.
    if (!c->FCanvas)
        c->FCanvas = c->CreatePaintCanvas(this, width(), height());
    else if (c->FCanvas->Width() != width() || c->FCanvas->Height() != height())
        c->FCanvas->ReplaceDevice(this, width(), height());
    TPlatformCanvas& canvas = *c->FCanvas;
    // No paint happens if the scene cannot begin.
    if (!canvas.BeginScene())
        return;
    CatchAndReport([&] { c->Paint(canvas, QRectF(e->rect())); }, c);
    // The paint may have destroyed the control or reset its canvas. Alive is checked first, so c
    // is touched only if it still exists.
    if (scope.Alive() && c->FCanvas)
        c->FCanvas->EndScene();
}

void TControlWidget::mousePressEvent(QMouseEvent* e)
{
    // Other buttons get Qt's default handling.
    if (!Control || !IsReportedButton(e->button()))
        return QWidget::mousePressEvent(e);
    TDispatchScope scope(this);
    // The bit is set before the callback, so Target sees the press.
    FPressed |= e->button();
    TControl* c = Control;
    const TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
    const QPointF p = e->position();
    CatchAndReport([&] { c->MouseDown(ButtonOf(e->button()), shift, float(p.x()), float(p.y())); }, c);
}

void TControlWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!Control || !IsReportedButton(e->button()))
        return QWidget::mouseDoubleClickEvent(e);
    TDispatchScope scope(this);
    FPressed |= e->button();
    TControl* c = Control;
    // Qt sends press, release, double-click, release; the double-click reaches the control as a
    // second MouseDown marked ssDouble.
    const TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons()) | ssDouble;
    const QPointF p = e->position();
    CatchAndReport([&] { c->MouseDown(ButtonOf(e->button()), shift, float(p.x()), float(p.y())); }, c);
}

void TControlWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!Control)
        return;
    TDispatchScope scope(this);
    // The target may be another control, so the point is mapped through its own coordinates.
    TControl* c = Target(e->globalPosition());
    const QPointF p = c->ScreenToLocal(e->globalPosition());
    const TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
    CatchAndReport([&] { c->MouseMove(shift, float(p.x()), float(p.y())); }, c);
}

void TControlWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (!Control || !IsReportedButton(e->button()))
        return QWidget::mouseReleaseEvent(e);
    TDispatchScope scope(this);
    // Every press ends with a release callback to the control that was pressed, whatever the
    // button and AutoCapture, so that no control keeps a capture or a pressed state.
    TControl* c = Control;
    // Qt sends the release to the widget that got the press, so this is the pressed control.
    FPressed &= ~e->button();
    const QPointF p = c->ScreenToLocal(e->globalPosition());
    const TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
    CatchAndReport([&] { c->MouseUp(ButtonOf(e->button()), shift, float(p.x()), float(p.y())); }, c);
}

void TControlWidget::wheelEvent(QWheelEvent* e)
{
    if (!Control)
        return QWidget::wheelEvent(e);
    TDispatchScope scope(this);
    TControl* c = Control;
    const QPoint delta = e->angleDelta();
    // angleDelta is in eighths of a degree, 120 per usual notch. Vertical turns win; (-120, 0) is
    // sent as horizontal with amount -120.
    TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
    int amount = delta.y();
    if (delta.y() == 0 && delta.x() != 0) {
        shift |= ssHorizontal;
        amount = delta.x();
    }
    // The form's wheel callback first (it hands the turn to the control under the pointer and
    // its parents); without a form, the control and its parents until one has handled it.
    bool handled = false;
    if (TForm* form = c->ParentForm()) {
        const QPointF at = e->globalPosition();
        CatchAndReport([&] { form->FormMouseWheel(c, at, shift, amount, handled); }, form);
    } else {
        // Stops as soon as a control handles the turn or this widget's control is destroyed.
        for (TControl* target = c; target && !handled && scope.Alive(); target = target->Parent())
            CatchAndReport([&] { target->MouseWheel(shift, amount, handled); }, target);
    }
    // Accepted, so the turn does not go on to the parent Qt widget.
    e->accept();
}

void TControlWidget::Key(QKeyEvent* e, bool down)
{
    if (!Control)
        return;
    TDispatchScope scope(this);
    uint16_t key = VirtualKeyFromQtKey(e->key());
    const QString text = e->text();
    // Keys without text, such as the arrows, give a null character.
    QChar ch = text.isEmpty() ? QChar() : text.at(0);
    // Key events carry no buttons, so they are read from the application.
    const TShiftState shift = ShiftStateFromQt(e->modifiers(), QGuiApplication::mouseButtons());
    // The form's callback runs first and hands the key on to the active control.
    TControl* target = Control->ParentForm();
    if (!target)
        target = Control;
    // Key and character are passed by reference. A callback's changes to them end here.
    CatchAndReport(
        [&] {
            if (down)
                target->KeyDown(key, ch, shift);
            else
                target->KeyUp(key, ch, shift);
        },
        target);
    e->accept();
}

void TControlWidget::keyPressEvent(QKeyEvent* e) { Key(e, true); }
void TControlWidget::keyReleaseEvent(QKeyEvent* e) { Key(e, false); }

void TControlWidget::enterEvent(QEnterEvent*)
{
    if (!Control)
        return;
    TDispatchScope scope(this);
    TControl* c = Control;
    CatchAndReport([&] { c->MouseEnter(); }, c);
}

void TControlWidget::leaveEvent(QEvent*)
{
    if (!Control)
        return;
    TDispatchScope scope(this);
    TControl* c = Control;
    CatchAndReport([&] { c->MouseLeave(); }, c);
}

void TControlWidget::contextMenuEvent(QContextMenuEvent* e)
{
    // Ignored events go on to the parent Qt widget.
    if (!Control)
        return e->ignore();
    TDispatchScope scope(this);
    // The control under the pointer first, then its parents until one shows a menu.
    bool shown = false;
    // Uses the screen position. Stops once a menu is shown or the control is gone.
    for (TControl* target = Control; target && !shown && scope.Alive(); target = target->Parent())
        CatchAndReport([&] { shown = target->ShowContextMenu(QPointF(e->globalPos())); }, target);
    e->accept();
}

// The enter event shares the decision made for moves.
void TControlWidget::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void TControlWidget::dragMoveEvent(QDragMoveEvent* e)
{
    if (!Control)
        return e->ignore();
    TDispatchScope scope(this);
    TControl* c = Control;
    TDragOperation op = TDragOperation::None;
    const TDragObject data = DragObjectOf(e->mimeData(), e->position());
    CatchAndReport([&] { c->DragOver(data, op); }, c);
    // No operation rejects the drop, and Qt shows a no-drop pointer.
    if (op == TDragOperation::None) {
        e->ignore();
        return;
    }
    // Move and Link keep their Qt actions; any other operation becomes a copy.
    e->setDropAction(op == TDragOperation::Move ? Qt::MoveAction : op == TDragOperation::Link ? Qt::LinkAction : Qt::CopyAction);
    e->accept();
}

void TControlWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    if (!Control)
        return;
    TDispatchScope scope(this);
    TControl* c = Control;
    CatchAndReport([&] { c->DragLeave(); }, c);
}

void TControlWidget::dropEvent(QDropEvent* e)
{
    if (!Control)
        return e->ignore();
    TDispatchScope scope(this);
    TControl* c = Control;
    const TDragObject data = DragObjectOf(e->mimeData(), e->position());
    CatchAndReport([&] { c->DragDrop(data); }, c);
    // The proposed action is accepted whatever the callback did.
    e->acceptProposedAction();
}

namespace {
// Focus that comes and goes with the window's activation or a popup is no focus change inside
// the form.
bool IsFormFocusChange(QFocusEvent* e)
{
    // DoEnter and DoExit fire only for focus moves inside the window.
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}
} // namespace

void TControlWidget::focusInEvent(QFocusEvent* e)
{
    if (!Control || !IsFormFocusChange(e))
        return;
    TDispatchScope scope(this);
    TControl* c = Control;
    // The form hears of the entered control before the control's own callback. A form focusing
    // itself is excluded.
    if (TForm* form = c->ParentForm(); form && form != c)
        form->ControlEntered(c);
    CatchAndReport([&] { c->DoEnter(); }, c);
}

void TControlWidget::focusOutEvent(QFocusEvent* e)
{
    if (!Control || !IsFormFocusChange(e))
        return;
    TDispatchScope scope(this);
    TControl* c = Control;
    CatchAndReport([&] { c->DoExit(); }, c);
}

void TControlWidget::closeEvent(QCloseEvent* e)
{
    // Ignored first, so the window stays open here even when the control is gone or not a form.
    e->ignore(); // the form decides: CloseQuery, OnClose and the close action
    if (!Control || !Control->IsForm())
        return;
    TDispatchScope scope(this);
    auto* form = static_cast<TForm*>(Control);
    CatchAndReport([&] { form->WindowCloseRequested(); }, form);
}

void TControlWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only a form's top-level window reports geometry; the base handler runs first.
    if (Control && Control->IsForm() && isWindow()) {
        TDispatchScope scope(this);
        auto* form = static_cast<TForm*>(Control);
        CatchAndReport([&] { form->WindowGeometryChanged(); }, form);
    }
}

void TControlWidget::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (Control && Control->IsForm() && isWindow()) {
        TDispatchScope scope(this);
        auto* form = static_cast<TForm*>(Control);
        CatchAndReport([&] { form->WindowGeometryChanged(); }, form);
    }
}

void TControlWidget::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Only activation changes of a form's own window are passed on.
    if (e->type() == QEvent::ActivationChange && Control && Control->IsForm() && isWindow()) {
        TDispatchScope scope(this);
        auto* form = static_cast<TForm*>(Control);
        CatchAndReport([&] { form->WindowActivationChanged(); }, form);
    }
}

// True only for widgets made by this file's control widget class.
bool IsControlWidget(const QWidget* widget) { return dynamic_cast<const TControlWidget*>(widget) != nullptr; }

} // namespace Ui
