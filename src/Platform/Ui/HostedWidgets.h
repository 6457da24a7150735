// A native Qt widget hosted inside a control: it fills the control's widget, stands in for it in
// focus (the control enters and exits with it), and its key presses and releases go through the
// control's form first, as a key to the control would, so that dialog keys (Enter, Escape, Tab)
// and the control's key handlers see them. What the control leaves of a key reaches the widget.
// Main thread only.
#pragma once

#include "Platform/Ui/Control.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace Ui {

// True while a hosted widget's key press or release is handed to its form: that call is the
// key's routing, although the focus rests in a native widget (the form otherwise leaves keys a
// native view did not accept alone, as their host routed them already).
bool IsRoutingHostedWidgetKey();

class TNativeWidgetHost : public QObject {
public:
    // Takes the widget (freed with the host) and puts it into the control's widget.
    TNativeWidgetHost(TControl* control, QWidget* widget);
    ~TNativeWidgetHost() override;
    QWidget* Hosted() const { return FHosted; }

    // A key press or release after the form's routing: key is 0 when a handler took it; keyChar
    // is what the handlers left of the typed character. Answer True when the widget must not see
    // the event. Without a handler, a key the routing took is kept from the widget.
    std::function<bool(QKeyEvent* event, bool down, uint16_t key, QChar keyChar, QChar typed)> OnKeyRouted;
    // After the widget handled a left-button release.
    std::function<void()> OnMouseReleased;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fit();
    TControl* FControl;
    QPointer<QWidget> FHosted;
    bool FInRelease = false;
};

} // namespace Ui
