/*
 * Implements the application singleton and the screen services. Exceptions from platform callbacks
 * reach HandleException in two ways: through CatchAndReport, or through TQtApplication::notify,
 * which wraps every event Qt delivers. HandleException offers them to OnException first and
 * otherwise passes them to ShowExceptionMessage. The screen cursor is one global override, so at
 * most one override of ours sits on Qt's cursor stack.
 */
#include "Platform/Ui/Application.h"

#include "Platform/Rtl/Object.h"
#include "Platform/Ui/Control_p.h"
#include "Platform/Ui/Form.h"
#include "Platform/Ui/MessageDialog.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QCursor>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>

namespace Ui {

TApplication& Application()
{
    // Created on first use and shared by every caller for the rest of the program.
    static TApplication application;
    return application;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    RunIdlePump();
}

void TApplication::HandleMessage()
{
    // Waiting passes through aboutToBlock, which runs the idle hook.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Run()
{
    FTerminated = false;
    InstallIdleHook();
    // Blocks until the loop quits, which Terminate queues.
    QCoreApplication::exec();
}

void TApplication::Terminate()
{
    FTerminated = true;
    // The quit is queued, so a handler that calls Terminate finishes before the loop ends. Without
    // an application instance, only the flag is set.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TApplication::DoIdle()
{
    if (OnIdle) {
        bool done = true;
        OnIdle(nullptr, done);
    }
}

void TApplication::HandleException(std::exception_ptr e, TObject* sender)
{
    try {
        // Rethrowing lets the catch clauses below sort the stored exception by type.
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        // Silent by definition.
    } catch (const std::exception& ex) {
        if (OnException) {
            try {
                OnException(sender, ex);
                // A handler that returns normally has dealt with the exception, so nothing is
                // shown.
                return;
            } catch (const std::exception& inner) {
                // A handler that fails itself: show what it let through instead.
                qWarning("Exception in OnException: %s", inner.what());
            } catch (...) {
                qWarning("Unknown exception in OnException");
            }
        }
        // Reached when there is no handler or the handler itself threw.
        ShowExceptionMessage(ex);
    } catch (...) {
        // Exceptions not derived from std::exception never reach OnException; they are only
        // logged.
        qWarning("Unhandled exception of an unknown type");
    }
}

void TApplication::ShowExceptionMessage(const std::exception& ex)
{
    // Checked again because callers may reach this method directly, not only through
    // HandleException.
    if (dynamic_cast<const EAbort*>(&ex))
        return;
    // The platform's own exceptions give their Message; any other exception gives its what() text.
    const QString message = dynamic_cast<const Exception*>(&ex) ? static_cast<const Exception&>(ex).Message()
                                                                  : QString::fromUtf8(ex.what());
    if (ShowException) {
        ShowException(message);
        return;
    }
    qWarning("Unhandled exception: %s", qUtf8Printable(message));
    // Nobody could answer a message box without a screen.
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && QGuiApplication::platformName() != QLatin1String("minimal"))
        MessageDlg(message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK);
}

void TApplication::CloseAllPopupForms()
{
    // The loop runs over a copy, so changes to FPopups while forms close do not disturb it.
    const std::vector<TForm*> popups = FPopups;
    for (TForm* form : popups)
        form->Close();
}

void ReportUncaughtException(std::exception_ptr e)
{
    Application().HandleException(e);
}

bool TQtApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUncaughtException(std::current_exception());
        // Returning false reports the event as unhandled; the exception stops here, and Qt's loop
        // keeps running.
        return false;
    }
}

namespace {
// The shape last set; Default means no override is installed.
TCursorShape GCursor = TCursorShape::Default;

Qt::CursorShape QtShape(TCursorShape s)
{
    switch (s) {
    case TCursorShape::IBeam: return Qt::IBeamCursor;
    case TCursorShape::Wait: return Qt::WaitCursor;
    case TCursorShape::Cross: return Qt::CrossCursor;
    case TCursorShape::SizeNS: return Qt::SizeVerCursor;
    case TCursorShape::SizeWE: return Qt::SizeHorCursor;
    case TCursorShape::SizeAll: return Qt::SizeAllCursor;
    case TCursorShape::HandPoint: return Qt::PointingHandCursor;
    case TCursorShape::No: return Qt::ForbiddenCursor;
    case TCursorShape::Drag: return Qt::DragMoveCursor;
    default: return Qt::ArrowCursor;
    }
}
} // namespace

void SetScreenCursor(TCursorShape shape)
{
    // Setting the same shape again does nothing, so Qt's override stack does not grow.
    if (shape == GCursor)
        return;
    // The previous override is popped before a new one is pushed.
    if (GCursor != TCursorShape::Default)
        QGuiApplication::restoreOverrideCursor();
    GCursor = shape;
    if (shape != TCursorShape::Default)
        QGuiApplication::setOverrideCursor(QCursor(QtShape(shape)));
}

TCursorShape ScreenCursor() { return GCursor; }

QPointF MousePosition() { return QPointF(QCursor::pos()); }

QStringList FontFamilies()
{
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    return families;
}

} // namespace Ui

namespace Ui {
TForm* ActiveWindowForm()
{
    // The cast yields null when no window is active or the window is not a TControlWidget.
    auto* widget = dynamic_cast<TControlWidget*>(QApplication::activeWindow());
    if (!widget || !widget->Control || !widget->Control->IsForm())
        return nullptr;
    return static_cast<TForm*>(widget->Control);
}
} // namespace Ui
