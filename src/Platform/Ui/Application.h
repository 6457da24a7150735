// The platform's application object: main form, message processing, termination, the idle event
// and the one catch-and-report point for exceptions (Qt's event loop cannot carry them); the
// screen services beside it (cursor, mouse position, font families, popup forms). Main thread.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QApplication>
#include <QPointF>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

class TObject;

namespace Ui {

class TForm;

class TApplication {
public:
    TForm* MainForm() const { return FMainForm; }
    void SetMainForm(TForm* form) { FMainForm = form; }
    // Delivers what is pending (input, timers, posted messages), without waiting.
    void ProcessMessages();
    // Waits for and handles the next events, then the idle pass.
    void HandleMessage();
    // Runs the main loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // Raised once each time the event loop runs out of work (see PlatformEvents.h). Done is
    // True on entry and not looked at afterwards: the loop waits for the next event either way.
    std::function<void(TObject* sender, bool& done)> OnIdle;
    // Gets every exception that a callback of the platform let through, except EAbort; without
    // a handler the exception is shown (logged, and in a message box where a screen exists).
    std::function<void(TObject* sender, const std::exception& e)> OnException;
    void HandleException(std::exception_ptr e, TObject* sender = nullptr);
    // Shows an exception that no handler took (ShowException when set, else logged and, where a
    // screen exists, a message box); an EAbort is never shown.
    void ShowExceptionMessage(const std::exception& e);
    // How an unhandled exception is shown; tests replace it.
    std::function<void(const QString& message)> ShowException;

    // Popup forms open at the moment; the platform closes them when the user clicks elsewhere.
    const std::vector<TForm*>& PopupForms() const { return FPopups; }
    void CloseAllPopupForms();

    void DoIdle(); // called by the idle hook

private:
    friend class TForm;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    std::vector<TForm*> FPopups;
};

TApplication& Application();

// Runs fn; an exception it lets through goes to Application().HandleException and the program
// goes on. Every callback of the platform runs under it.
template <typename F> void CatchAndReport(F&& fn, TObject* sender = nullptr)
{
    try {
        fn();
    } catch (...) {
        Application().HandleException(std::current_exception(), sender);
    }
}

// Application().HandleException for an exception that reached the application object.
void ReportUncaughtException(std::exception_ptr e);

// The application object of the program: Qt's with the catch-and-report point around every
// event it delivers.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// The screen services.
enum class TCursorShape : uint8_t { Default, Arrow, IBeam, Wait, Cross, SizeNS, SizeWE, SizeAll, HandPoint, No, Drag };
void SetScreenCursor(TCursorShape shape); // Default returns to each window's own cursor
TCursorShape ScreenCursor();
QPointF MousePosition();                  // screen coordinates
QStringList FontFamilies();               // sorted, as the font database offers them
// The form whose window is the application's active window; nil when none of ours is (no
// window active, or a window that is no form, such as a dialog of the platform).
TForm* ActiveWindowForm();

} // namespace Ui
