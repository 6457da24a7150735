// One scenario of input on a form with nested panels, played by two drivers: real input from
// xdotool on Xvfb, and Qt events made up on the offscreen platform. Both must log the same table.
#pragma once

#include "ChildProcess.h"
#include "Platform/Ui/Form.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Qt's entries for input from the window system, exported for its test library.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text,
                                    bool autorep, ushort count);
QT_END_NAMESPACE

namespace TestSupport {

struct TInputLog {
    std::vector<std::string> Lines;
    void Add(const std::string& line)
    {
        // A run of moves to one control counts as its last one: how many the system
        // delivers is its own affair.
        if (line.rfind("move ", 0) == 0 && !Lines.empty() && Lines.back().rfind("move ", 0) == 0) {
            const std::string who = line.substr(0, line.find(' ', 5));
            if (Lines.back().rfind(who + " ", 0) == 0) {
                Lines.back() = line;
                return;
            }
        }
        Lines.push_back(line);
    }
};

inline std::string Pos(float x, float y)
{
    return std::to_string(int(x)) + "," + std::to_string(int(y));
}

inline std::string KeyText(uint16_t key, QChar ch)
{
    std::string s = std::to_string(key);
    if (!ch.isNull() && ch.unicode() >= 32)
        s += " '" + QString(ch).toStdString() + "'";
    return s;
}

inline const char* ButtonName(Ui::TMouseButton b)
{
    return b == Ui::TMouseButton::mbLeft ? "left" : b == Ui::TMouseButton::mbRight ? "right" : "middle";
}

// A control that logs its callbacks and then runs the platform's own handling.
class TLogControl : public Ui::TControl {
public:
    // Captures the mouse after a press, as the control core's controls do.
    TLogControl(const char* name, TInputLog& log) : FName(name), FLog(log) { SetAutoCapture(true); }
    bool HandlesWheel = false;

    void MouseDown(Ui::TMouseButton b, Ui::TShiftState s, float x, float y) override
    {
        FLog.Add("down " + FName + " " + ButtonName(b) + " " + Pos(x, y) + ((s & Ui::ssDouble) ? " double" : ""));
        TControl::MouseDown(b, s, x, y);
    }
    void MouseMove(Ui::TShiftState s, float x, float y) override
    {
        FLog.Add("move " + FName + " " + Pos(x, y));
        TControl::MouseMove(s, x, y);
    }
    void MouseUp(Ui::TMouseButton b, Ui::TShiftState s, float x, float y) override
    {
        FLog.Add("up " + FName + " " + ButtonName(b) + " " + Pos(x, y));
        TControl::MouseUp(b, s, x, y);
    }
    void Click() override
    {
        FLog.Add("click " + FName);
        TControl::Click();
    }
    void MouseWheel(Ui::TShiftState, int delta, bool& handled) override
    {
        FLog.Add("wheel " + FName + " " + std::to_string(delta));
        handled = HandlesWheel;
    }
    void KeyDown(uint16_t& key, QChar& ch, Ui::TShiftState) override { FLog.Add("keydown " + FName + " " + KeyText(key, ch)); }
    void KeyUp(uint16_t& key, QChar& ch, Ui::TShiftState) override { FLog.Add("keyup " + FName + " " + KeyText(key, ch)); }
    void DoEnter() override { FLog.Add("enter " + FName); }
    void DoExit() override { FLog.Add("exit " + FName); }

private:
    std::string FName;
    TInputLog& FLog;
};

// The form logs its key callbacks, then hands the key on as the platform does.
class TLogForm : public Ui::TForm {
public:
    explicit TLogForm(TInputLog& log) : FLog(log) {}
    void KeyDown(uint16_t& key, QChar& ch, Ui::TShiftState s) override
    {
        FLog.Add("form keydown " + KeyText(key, ch));
        TForm::KeyDown(key, ch, s);
    }
    void KeyUp(uint16_t& key, QChar& ch, Ui::TShiftState s) override
    {
        FLog.Add("form keyup " + KeyText(key, ch));
        TForm::KeyUp(key, ch, s);
    }

private:
    TInputLog& FLog;
};

// Spins the event loop until fn holds or the time is up.
template <typename F> bool WaitFor(F fn, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!fn()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Input at points given in the form's client coordinates.
class TInputDriver {
public:
    explicit TInputDriver(Ui::TForm& form) : Form(form) {}
    virtual ~TInputDriver() = default;
    virtual void MoveTo(QPoint p) = 0;
    virtual void Press() = 0;
    virtual void Release() = 0;
    virtual void Click() = 0;
    virtual void DoubleClick() = 0;
    virtual void Wheel(bool up) = 0;
    virtual void Key(const char* xName, int qtKey, const QString& text) = 0;
    // Lets what was sent arrive.
    virtual void Settle() = 0;

protected:
    Ui::TForm& Form;
};

// Real input: xdotool talks to the X server like a keyboard and a mouse.
class TXdotoolDriver : public TInputDriver {
public:
    using TInputDriver::TInputDriver;
    void MoveTo(QPoint p) override
    {
        FAt = Form.Widget()->mapToGlobal(p);
        Run({"mousemove", QString::number(FAt.x()), QString::number(FAt.y())});
    }
    void Press() override { Run({"mousedown", "1"}); }
    void Release() override { Run({"mouseup", "1"}); }
    void Click() override { Run({"click", "1"}); }
    void DoubleClick() override { Run({"click", "--repeat", "2", "--delay", "60", "1"}); }
    void Wheel(bool up) override { Run({"click", up ? "4" : "5"}); }
    void Key(const char* xName, int, const QString&) override { Run({"key", QString::fromLatin1(xName)}); }
    void Settle() override
    {
        // X events come through the connection when the loop runs; give them time to arrive.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

private:
    void Run(const QStringList& args)
    {
        const TToolResult r = RunToolServingEvents(QStringLiteral("xdotool"), args);
        EXPECT_EQ(r.ExitCode, 0) << "xdotool " << args.join(' ').toStdString();
        Settle();
    }
    QPoint FAt;
};

// Made-up input: the events a window system would give Qt, handed to Qt's entry for them (the
// one its test library uses), so that Qt makes double clicks, grabs and focus as for real input.
class TSyntheticDriver : public TInputDriver {
public:
    using TInputDriver::TInputDriver;
    void MoveTo(QPoint p) override
    {
        FAt = p;
        Mouse(QEvent::MouseMove, Qt::NoButton);
    }
    void Press() override
    {
        FButtons = Qt::LeftButton;
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    }
    void Release() override
    {
        FButtons = Qt::NoButton;
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
        FTime += 1000; // the next press is no double click
    }
    void Click() override
    {
        Press();
        Release();
    }
    void DoubleClick() override
    {
        Press();
        FButtons = Qt::NoButton;
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
        Press();
        Release();
    }
    void Wheel(bool up) override
    {
        // Qt has no public entry for a wheel turn; the window gets the event as the system's.
        const QPointF local(FAt), global(Form.Widget()->mapToGlobal(FAt));
        QWheelEvent e(local, global, QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QCoreApplication::sendEvent(Form.Widget()->windowHandle(), &e);
    }
    void Key(const char*, int qtKey, const QString& text) override
    {
        qt_handleKeyEvent(Form.Widget()->windowHandle(), QEvent::KeyPress, qtKey, Qt::NoModifier, text, false, 1);
        qt_handleKeyEvent(Form.Widget()->windowHandle(), QEvent::KeyRelease, qtKey, Qt::NoModifier, text, false, 1);
    }
    void Settle() override { QCoreApplication::processEvents(); }

private:
    void Mouse(QEvent::Type type, Qt::MouseButton button)
    {
        const QPointF local(FAt), global(Form.Widget()->mapToGlobal(FAt));
        qt_handleMouseEvent(Form.Widget()->windowHandle(), local, global, FButtons, button, type, Qt::NoModifier, ++FTime);
        QCoreApplication::processEvents();
    }
    QPoint FAt;
    Qt::MouseButtons FButtons;
    int FTime = 100000;
};

// The scenario and its table. Form client 300 × 200; Outer (20, 20, 200, 150) takes the wheel;
// Inner (30, 30, 100, 60) in Outer and Field (230, 20, 50, 30) can take the focus.
inline void PlayInputScenario(const std::function<std::unique_ptr<TInputDriver>(Ui::TForm&)>& makeDriver)
{
    TInputLog log;
    TLogForm form(log);
    TLogControl outer("Outer", log), inner("Inner", log), field("Field", log);
    outer.HandlesWheel = true;
    outer.SetBounds(20, 20, 200, 150);
    outer.SetParent(&form);
    inner.SetBounds(30, 30, 100, 60);
    inner.SetCanFocus(true);
    inner.SetParent(&outer);
    field.SetBounds(230, 20, 50, 30);
    field.SetCanFocus(true);
    field.SetParent(&form);
    form.SetBounds(100, 100, 300, 200);
    form.Show();
    form.Activate();
    ASSERT_TRUE(WaitFor([&] { return form.Widget()->windowHandle()->isExposed() && form.Active(); }))
        << "the form did not become the active window";
    field.SetFocus();
    ASSERT_TRUE(WaitFor([&] { return field.IsFocused(); }));
    std::unique_ptr<TInputDriver> input = makeDriver(form);

    struct TStep {
        const char* Name;
        std::function<void()> Act;
        std::vector<std::string> Expected;
    };
    const std::vector<TStep> steps = {
        {"click moves the focus",
         [&] { input->MoveTo({60, 60}); log.Lines.clear(); input->Click(); },
         {"exit Field", "enter Inner", "down Inner left 10,10", "up Inner left 10,10", "click Inner"}},
        {"double click",
         [&] { input->MoveTo({90, 60}); log.Lines.clear(); input->DoubleClick(); },
         {"down Inner left 40,10", "up Inner left 40,10", "click Inner", "down Inner left 40,10 double",
          "up Inner left 40,10", "click Inner"}},
        {"press, move out, release",
         [&] { input->MoveTo({60, 90}); log.Lines.clear(); input->Press(); input->MoveTo({40, 130}); input->Release(); },
         {"down Inner left 10,40", "move Inner -10,80", "up Inner left -10,80"}},
        {"wheel",
         [&] { input->MoveTo({60, 60}); log.Lines.clear(); input->Wheel(true); input->Wheel(false); },
         {"wheel Inner 120", "wheel Outer 120", "wheel Inner -120", "wheel Outer -120"}},
        {"key with text",
         [&] { log.Lines.clear(); input->Key("a", Qt::Key_A, QStringLiteral("a")); },
         {"form keydown 65 'a'", "keydown Inner 65 'a'", "form keyup 65 'a'", "keyup Inner 65 'a'"}},
        {"arrow key",
         [&] { log.Lines.clear(); input->Key("Left", Qt::Key_Left, QString()); },
         {"form keydown 37", "keydown Inner 37", "form keyup 37", "keyup Inner 37"}},
        {"focus moves back by the mouse",
         [&] { input->MoveTo({235, 25}); log.Lines.clear(); input->Click(); },
         {"exit Inner", "enter Field", "down Field left 5,5", "up Field left 5,5", "click Field"}},
    };
    for (const TStep& step : steps) {
        step.Act();
        input->Settle();
        EXPECT_EQ(log.Lines, step.Expected) << "step: " << step.Name;
    }
    form.Hide();
    inner.SetParent(nullptr);
    outer.SetParent(nullptr);
    field.SetParent(nullptr);
}

} // namespace TestSupport
