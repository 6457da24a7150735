// Hosted native views: a widget of its own (video, a GL scene, a native text field) placed inside
// a form's window over the controls. An event filter on the widget hands its key, mouse and focus
// events to the control that hosts it, in the platform's terms. Main thread only.
#pragma once

#include "Platform/Ui/Input.h"

#include <QObject>
#include <QPointF>

#include <functional>

class QWidget;

namespace Ui {

// One input event of a hosted view.
struct THostedViewEvent {
    // 1 left down, 2 left up, 3 right down, 4 right up, 5 move (mouse); 10 key down, 11 key up.
    int Type = 0;
    QPointF WindowPos;       // mouse: in the coordinates of the view's top-level window
    TShiftState Shift = 0;   // modifier keys only
    int ClickCount = 0;      // mouse presses: 2 for the second press of a double click
    int QtKey = 0;           // keys: with Qt::KeypadModifier for a key of the numeric pad
};

// Installed on a hosted widget (its parent, the filter's owner, frees it with the widget).
// Mouse and key events go to the handlers and, unless PassInput, no further: an event the view
// leaves unaccepted would otherwise reach the window's own controls a second time.
class THostedViewFilter : public QObject {
public:
    explicit THostedViewFilter(QWidget* view);
    std::function<void(const THostedViewEvent&)> OnMouse;
    std::function<void(const THostedViewEvent&)> OnKey;
    std::function<void(bool focusIn)> OnFocus;
    // The view handles input itself as well (a native text field): events pass on to it.
    bool PassInput = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Ui
