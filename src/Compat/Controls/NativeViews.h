// Hosts of native views: a windowed control that shows a widget of its own (video, a scene, a web
// view, a native list) inside its form's window, keeps the widget's place, visibility and focus in
// step with the control, and turns the widget's key and mouse input into the control's messages.
// Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Platform/Ui/HostedViews.h"

#include <QPointer>

class QWidget;

// The base of every control that hosts a native view. A subclass makes the view in
// CreateWindowHandle (after the inherited call) and hands it to SetView; this class places it in
// the window of the topmost form (over the controls, at the control's place in the window), hides
// it with any hidden ancestor, focuses it with the control and frees it with the window handle.
// A control without a form keeps its view out of every window. Input of the view arrives as the
// control's messages (mouse positions in the control's client coordinates at any depth).
class TOSXControl : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TOSXControl>(); }
    explicit TOSXControl(TComponent* owner = nullptr);
    ~TOSXControl() override;

    QWidget* NSControl() const { return FNSControl; }
    // Re-attaches the view when it has left its window and sets its place from the control's
    // bounds in the window. Subclasses lay out subviews after the inherited call.
    virtual void UpdateViewFrame();

    // The view's input as the control's messages.
    static void HandleNSKeyEvent(TOSXControl* control, const Ui::THostedViewEvent& event);
    static void HandleNSMouseEvent(TOSXControl* control, const Ui::THostedViewEvent& event);
    // The view took or lost the keyboard focus by itself (a click): the control follows.
    void ViewBecameFirstResponder();
    void ViewResignedFirstResponder();

    // --- the platform's notifications ---
    void SetParent(Ui::TControl* parent) override;
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    using TWinControl::SetBounds;
    void DoAbsoluteChanged() override;
    void Resize() override;
    void AncestorVisibleChanged(bool visible) override;
    void AncestorParentChanged() override;
    void SetFocus() override;
    void Dispatch(TMessage& message) override;

protected:
    // The view handles its own input as well (a native text field that wants the text keys):
    // its events reach it after the control's messages.
    virtual bool ViewHandlesInput() const { return false; }
    // Takes the view (the control owns it from now on) and watches its input.
    void SetView(QWidget* view);
    void CreateWnd() override;
    void DestroyWindowHandle() override;
    void PaintWindow(HDC) override {} // a host paints nothing itself
    void MakeFirstResponder();

private:
    static void DispatchKeyMessages(TOSXControl* control, Ui::TShiftState shift, char16_t& keyChar, uint16_t& key, bool isKeyDown,
                                    bool sendChar, bool checkShortCuts);
    // Puts the view into the topmost form's window (on top of its other children), or out of
    // every window without one.
    void Rehome();
    void SetViewFrame(const QRect& rect);
    void UpdateViewVisibility();
    void FreeView();

    QPointer<QWidget> FNSControl;
    bool FIsFirstResponder = false;
};
