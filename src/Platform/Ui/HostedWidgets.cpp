/*
 * Hosts a native widget inside a control's widget and keeps the two joined. The widget fills the
 * host and is refitted on each resize. It serves as the host's focus proxy, and its focus changes
 * are echoed to the host. Its key presses and releases go to the control's form, or else to the
 * control, before the widget may see them. A left-button release is delivered to the widget first
 * and then reported through OnMouseReleased.
 */
#include "Platform/Ui/HostedWidgets.h"

#include "Platform/Ui/Application.h"
#include "Platform/Ui/Form.h"
#include "Platform/Ui/Input.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

namespace Ui {

namespace {
// A depth count rather than a flag, so a key routed from inside another routed key leaves it
// positive until the outermost call ends.
int GRoutingHostedKey = 0;
} // namespace

bool IsRoutingHostedWidgetKey() { return GRoutingHostedKey > 0; }

// The host widget forwards focus to the hosted widget. Filters on the host catch resizes, and
// filters on the widget and on a scroll area's viewport catch its input.
TNativeWidgetHost::TNativeWidgetHost(TControl* control, QWidget* widget) : FControl(control), FHosted(widget)
{
    QWidget* host = control->Widget();
    widget->setParent(host);
    widget->setFocusPolicy(Qt::StrongFocus);
    host->setFocusProxy(widget);
    host->installEventFilter(this);
    widget->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->installEventFilter(this);
    Fit();
    widget->show();
}

// If the hosted widget is already gone, the guarded pointer is null and nothing is touched.
// Otherwise the proxy is cleared before the widget is deleted.
TNativeWidgetHost::~TNativeWidgetHost()
{
    if (FHosted) {
        if (QWidget* host = FHosted->parentWidget())
            host->setFocusProxy(nullptr);
        delete FHosted.data();
    }
}

void TNativeWidgetHost::Fit()
{
    if (FHosted && FHosted->parentWidget())
        FHosted->setGeometry(FHosted->parentWidget()->rect());
}

bool TNativeWidgetHost::eventFilter(QObject* watched, QEvent* event)
{
    if (!FHosted)
        return false;
    // Events of the host are only watched: a resize refits the hosted widget, and nothing is
    // consumed.
    if (watched == FHosted->parentWidget()) {
        if (event->type() == QEvent::Resize)
            Fit();
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // The control's widget is told, so that the control enters or exits and its form keeps
        // it as the active control.
        auto* e = static_cast<QFocusEvent*>(event);
        if (watched == FHosted.data() && FHosted->parentWidget()) {
            // A copy goes to the host, so the original still reaches the hosted widget.
            QFocusEvent copy(e->type(), e->reason());
            QCoreApplication::sendEvent(FHosted->parentWidget(), &copy);
        }
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (watched != FHosted.data())
            return false;
        auto* e = static_cast<QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        uint16_t key = VirtualKeyFromQtKey(e->key());
        const QString text = e->text();
        const QChar typed = text.isEmpty() ? QChar() : text.at(0);
        QChar ch = typed;
        const TShiftState shift = ShiftStateFromQt(e->modifiers(), QGuiApplication::mouseButtons());
        // A control outside any form gets the key itself.
        TControl* target = FControl->ParentForm();
        if (!target)
            target = FControl;
        // A key handler may destroy the hosted widget. The key is then consumed, as nothing is
        // left to receive it.
        QPointer<QWidget> alive = FHosted;
        ++GRoutingHostedKey;
        CatchAndReport(
            [&] {
                if (down)
                    target->KeyDown(key, ch, shift);
                else
                    target->KeyUp(key, ch, shift);
            },
            target);
        --GRoutingHostedKey;
        if (!alive)
            return true;
        if (OnKeyRouted)
            return OnKeyRouted(e, down, key, ch, typed);
        // With no handler set, the widget sees the key unless the routing cleared both the key
        // code and the character.
        return key == 0 && ch.isNull();
    }
    case QEvent::MouseButtonRelease: {
        // The release re-sent below passes through this filter again, and FInRelease lets it
        // through to the widget instead of looping.
        if (FInRelease || !OnMouseReleased || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        // The widget handles the release first; then the control hears of it.
        FInRelease = true;
        QPointer<QWidget> alive = FHosted;
        // The original release is consumed after this call, so the widget does not get it twice.
        QCoreApplication::sendEvent(watched, event);
        FInRelease = false;
        if (alive && OnMouseReleased)
            CatchAndReport([&] { OnMouseReleased(); }, FControl);
        return true;
    }
    default:
        return false;
    }
}

} // namespace Ui
