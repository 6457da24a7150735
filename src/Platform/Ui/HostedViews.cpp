/*
 * Turns the Qt mouse, key and focus events of a hosted view into THostedViewEvent values and hands
 * them to the filter's handlers. Handler exceptions are caught and reported. Mouse and key events
 * stop at the filter unless PassInput is set. Shortcut overrides and focus events always pass on
 * to the view.
 */
#include "Platform/Ui/HostedViews.h"

#include "Platform/Ui/Application.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace Ui {

// The view is the filter's QObject parent, so the filter is freed with the view.
THostedViewFilter::THostedViewFilter(QWidget* view) : QObject(view) { view->installEventFilter(this); }

bool THostedViewFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* view = qobject_cast<QWidget*>(watched);
    if (!view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        THostedViewEvent e;
        const bool release = event->type() == QEvent::MouseButtonRelease;
        // Press and release of the left button map to 1 and 2, of the right button to 3 and 4, and
        // any move maps to 5, whatever buttons are held.
        if (event->type() == QEvent::MouseMove)
            e.Type = 5;
        else if (m->button() == Qt::LeftButton)
            e.Type = release ? 2 : 1;
        else if (m->button() == Qt::RightButton)
            e.Type = release ? 4 : 3;
        else
            return !PassInput; // the middle button is no event of a hosted view
        // A double-click press counts 2 and a plain press 1; releases and moves carry 0.
        e.ClickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : (release || e.Type == 5) ? 0 : 1;
        e.Shift = ShiftStateFromQt(m->modifiers(), Qt::NoButton);
        // mapTo works in whole pixels, so the fractional part of the position is added back. A
        // view at (100, 50) in its window with the pointer at (10.25, 4.5) gives (110.25, 54.5).
        e.WindowPos = QPointF(view->mapTo(view->window(), m->position().toPoint())) + (m->position() - m->position().toPoint());
        if (OnMouse)
            CatchAndReport([&] { OnMouse(e); });
        return !PassInput;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        THostedViewEvent e;
        e.Type = event->type() == QEvent::KeyPress ? 10 : 11;
        e.Shift = ShiftStateFromQt(k->modifiers(), Qt::NoButton);
        // The keypad bit is kept in the key code itself, so a keypad digit differs from the same
        // digit on the main keys.
        e.QtKey = k->key() | int(k->modifiers() & Qt::KeypadModifier);
        if (OnKey)
            CatchAndReport([&] { OnKey(e); });
        if (PassInput)
            return false;
        // The event is accepted as well as filtered, so Qt does not treat it as ignored and pass
        // it to the parent widgets.
        event->accept();
        return true;
    }
    case QEvent::ShortcutOverride:
        // Tab and the like are keys of the view's host, not Qt's focus chain.
        return false;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        auto* f = static_cast<QFocusEvent*>(event);
        if (f->reason() == Qt::ActiveWindowFocusReason || f->reason() == Qt::PopupFocusReason)
            return false; // the window's activation is no focus change inside the form
        if (OnFocus) {
            const bool in = event->type() == QEvent::FocusIn;
            CatchAndReport([&] { OnFocus(in); });
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace Ui
