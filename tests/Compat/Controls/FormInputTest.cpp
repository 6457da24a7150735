// The form's input routing: the order in which a key press meets the main menu, the form's and
// the application's shortcuts, KeyPreview and the focused control (with made-up Qt key events
// and with real keys typed by xdotool on a private Xvfb); the dialog-key broadcast; the tab order
// across nested controls; the wheel; the shift-state conversions and accelerators.
#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Forms.h"

#include "../../Platform/Ui/ChildProcess.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Pumps the event loop in slices of up to 10 ms until ms milliseconds have passed, so posted work
// such as focus changes, activation and X input is delivered before a check reads its effects.
void Settle(int ms = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A windowed control that types: it notes its key messages.
struct TEditLike : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TEditLike>(); }
    // Left null, the control notes nothing; the fixture points it at the form's log so the edit's
    // lines and the form's lines land in one list in the order they happened.
    QStringList* Log = nullptr;
    explicit TEditLike(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }
    // Notes WM_KEYDOWN with the virtual key (88 for X) and WM_CHAR with the character code (120
    // for 'x'), then passes the message on, so the log shows exactly which key messages got past
    // the shortcut and preview steps.
    void Dispatch(TMessage& m) override
    {
        if (Log && m.Msg == WM_KEYDOWN)
            *Log << QStringLiteral("edit down %1").arg(m.WParam);
        if (Log && m.Msg == WM_CHAR)
            *Log << QStringLiteral("edit char %1").arg(m.WParam);
        inherited::Dispatch(m);
    }
};

// A form whose main menu takes the keys listed in MenuKeys (virtual keys) as shortcuts.
struct TRoutingForm : TForm {
    using inherited = TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TRoutingForm>(); }
    explicit TRoutingForm(TComponent* owner = nullptr) : TForm(owner) {}
    QStringList Log;
    QList<uint16_t> MenuKeys;
    // Takes only the virtual keys in MenuKeys and logs them as numbers: 'M' is 77, hence the
    // table's "menu 77"; any other key returns false and routing goes on.
    bool MenuIsShortCut(TMessage& m, bool) override
    {
        if (!MenuKeys.contains(uint16_t(m.WParam)))
            return false;
        Log << QStringLiteral("menu %1").arg(m.WParam);
        return true;
    }
};

// One key described for both drivers: XName is the xdotool key name, QtKey, Mods and Text build
// the Qt event; Text is empty for F2 and F3, which type no character.
struct TKeyStroke {
    const char* XName;           // for xdotool
    int QtKey;
    Qt::KeyboardModifiers Mods;
    const char* Text;
};

// Lets RunRoutingTable replay the same rows with made-up events and with real X keys and expect
// identical logs.
class TKeyDriver {
public:
    virtual ~TKeyDriver() = default;
    virtual const char* Name() const = 0;
    // Presses and releases the key; returns once the routing had its chance (expected lines).
    virtual void Press(const TKeyStroke& key, const QStringList& log, int expectedLines) = 0;
};

// Qt key events as the window system would deliver them: to the focus widget, else the window.
class TSyntheticKeys : public TKeyDriver {
public:
    explicit TSyntheticKeys(QWidget* window) : FWindow(window) {}
    const char* Name() const override { return "made-up Qt events"; }
    // sendEvent delivers synchronously, so the routing is finished when this returns and the log
    // and expected count need not be watched.
    void Press(const TKeyStroke& key, const QStringList&, int) override
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FWindow;
        const QString text = QString::fromLatin1(key.Text);
        QKeyEvent press(QEvent::KeyPress, key.QtKey, key.Mods, text);
        QApplication::sendEvent(target, &press);
        // The focus widget is looked up again because handling the press may have moved the focus;
        // the release goes wherever the focus now is.
        target = QApplication::focusWidget() ? QApplication::focusWidget() : FWindow;
        QKeyEvent release(QEvent::KeyRelease, key.QtKey, key.Mods, text);
        QApplication::sendEvent(target, &release);
    }

private:
    QWidget* FWindow;
};

// Real keys: xdotool talks to the X server like a keyboard.
class TRealKeys : public TKeyDriver {
public:
    const char* Name() const override { return "xdotool"; }
    // The key reaches the app only through the X connection, so after xdotool exits the loop is
    // run until the log holds the expected lines or 5 s pass; the final settle is 400 ms when no
    // line is expected, since then only waiting can show that nothing arrived, and 100 ms
    // otherwise to catch surplus lines.
    void Press(const TKeyStroke& key, const QStringList& log, int expectedLines) override
    {
        const TestSupport::TToolResult r =
            TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key.XName)});
        EXPECT_EQ(r.ExitCode, 0) << key.XName;
        // The X events come through the connection when the loop runs; a loaded machine is slow.
        QElapsedTimer t;
        t.start();
        while (log.size() < expectedLines && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Settle(expectedLines == 0 ? 400 : 100);
    }
};

// Builds one form whose key paths each leave a distinct log line: the menu takes M, an action
// takes 3, the form's OnShortCut takes F2, the application's takes F3, and KeyPreview handlers log
// and can swallow Z and q.
struct TRoutingFixture {
    std::unique_ptr<TRoutingForm> Form;
    TEditLike* Edit = nullptr;
    TAction* Digit3 = nullptr;

    TRoutingFixture()
    {
        InitializeAppScreen();
        Form.reset(TForm::CreateNew<TRoutingForm>());
        Form->SetBounds(100, 100, 300, 200);
        Edit = new TEditLike(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 100, 24);
        Edit->Log = &Form->Log;
        Form->MenuKeys = {'M'};
        // The action list sits on a component the form owns: the search goes depth first.
        auto* holder = new TComponent(Form.get());
        auto* list = new TActionList(holder);
        // The action itself is owned by the form while its list hangs under the extra holder
        // component, so the form reaches the list only through the depth-first search.
        Digit3 = new TAction(Form.get());
        Digit3->SetActionList(list);
        Digit3->SetShortCut(TShortCut('3'));
        Digit3->SetOnExecute([this](TObject*) { Form->Log << QStringLiteral("action 3"); });
        Form->OnShortCut = [this](TMessage& m, bool& handled) {
            if (m.WParam == 113 /* F2 */) {
                Form->Log << QStringLiteral("onshortcut %1").arg(m.WParam);
                handled = true;
            }
        };
        // Application() is shared by every test in the process; the destructor clears this handler
        // so later tests do not log into a freed form.
        Application().OnShortCut = [this](TMessage& m, bool& handled) {
            if (m.WParam == 114 /* F3 */) {
                Form->Log << QStringLiteral("app %1").arg(m.WParam);
                handled = true;
            }
        };
        // Zeroing the key for 'Z' keeps both WM_KEYDOWN and WM_CHAR from the edit, yet the table
        // shows the form's OnKeyPress still sees 'z'.
        Form->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
            Form->Log << QStringLiteral("form down %1").arg(key);
            if (key == 'Z')
                key = 0;
        };
        // Clearing 'q' to a null character also keeps the edit's WM_KEYDOWN away, as the table row
        // shows; this works because with KeyPreview the form sees both the down and the press
        // before the control sees its down.
        Form->OnKeyPress = [this](TObject*, QChar& key) {
            Form->Log << QStringLiteral("form press %1").arg(key);
            if (key == QLatin1Char('q'))
                key = QChar();
        };
        // Showing and activating through both the form and its widget is needed so that real keys
        // from the X server are sent to this window.
        Form->Show();
        Form->Window().Activate();
        Form->Window().Widget()->activateWindow();
    }
    ~TRoutingFixture() { Application().OnShortCut = nullptr; }

    // Focus under a real window system arrives asynchronously, so this retries activation and
    // SetFocus up to 100 times with 20 ms settles, about 2 s in all, and reports whether the edit
    // ended up focused.
    bool FocusEdit()
    {
        Edit->SetFocus();
        for (int i = 0; i < 100 && !Edit->IsFocused(); ++i) {
            Form->Window().Widget()->activateWindow();
            Edit->SetFocus();
            Settle(20);
        }
        return Edit->IsFocused();
    }
};

// Disabled runs the key against a disabled form, Preview sets KeyPreview, and an empty Expect
// means no line may be logged at all.
struct TRoutingRow {
    const char* Name;
    TKeyStroke Key;
    bool Disabled;
    bool Preview;
    const char* Expect; // the lines, joined by "|"
};

// The keyboard steps in their order. Keys taken by a shortcut reach no control (the main menu's
// included: a plain-key shortcut must not also be typed).
const TRoutingRow RoutingRows[] = {
    {"a disabled form swallows the key", {"x", Qt::Key_X, Qt::NoModifier, "x"}, true, true, ""},
    {"the main menu's shortcut", {"m", Qt::Key_M, Qt::NoModifier, "m"}, false, false, "menu 77"},
    {"the main menu comes before KeyPreview", {"m", Qt::Key_M, Qt::NoModifier, "m"}, false, true, "menu 77"},
    {"the form's OnShortCut", {"F2", Qt::Key_F2, Qt::NoModifier, ""}, false, true, "onshortcut 113"},
    {"an owned action list's digit shortcut runs once and types nothing", {"3", Qt::Key_3, Qt::NoModifier, "3"}, false, false,
     "action 3"},
    {"the application's shortcut", {"F3", Qt::Key_F3, Qt::NoModifier, ""}, false, true, "app 114"},
    {"without KeyPreview the control alone", {"x", Qt::Key_X, Qt::NoModifier, "x"}, false, false, "edit down 88|edit char 120"},
    {"KeyPreview: the form first", {"x", Qt::Key_X, Qt::NoModifier, "x"}, false, true,
     "form down 88|form press x|edit down 88|edit char 120"},
    {"KeyPreview: Key := 0 keeps the key from the control", {"z", Qt::Key_Z, Qt::NoModifier, "z"}, false, true,
     "form down 90|form press z"},
    {"KeyPreview: a cleared character keeps the key from the control", {"q", Qt::Key_Q, Qt::NoModifier, "q"}, false, true,
     "form down 81|form press q"},
};

// Each row first re-enables the form so the edit can be focused, then applies the row's KeyPreview
// and enabled state; the log is cleared only after settling so stray lines from the previous row
// are dropped.
void RunRoutingTable(TRoutingFixture& f, TKeyDriver& driver)
{
    for (const TRoutingRow& row : RoutingRows) {
        f.Form->SetEnabled(true);
        ASSERT_TRUE(f.FocusEdit()) << row.Name;
        f.Form->SetKeyPreview(row.Preview);
        f.Form->SetEnabled(!row.Disabled);
        Settle(20);
        f.Form->Log.clear();
        const QString expect = QString::fromLatin1(row.Expect);
        // The expected line count is the separators plus one, so "menu 77" gives 1, the four-part
        // KeyPreview row gives 4, and an empty row gives 0, which tells the real-key driver to
        // wait the long settle.
        driver.Press(row.Key, f.Form->Log, expect.isEmpty() ? 0 : int(expect.count(QLatin1Char('|'))) + 1);
        EXPECT_EQ(f.Form->Log.join(QLatin1Char('|')).toStdString(), row.Expect) << row.Name << " (" << driver.Name() << ")";
    }
    // Leaves the form enabled after the last row, whose state would otherwise carry over.
    f.Form->SetEnabled(true);
}

TEST(FormInputTest, TheKeyboardStepsInTheirOrder)
{
    Ui::TrackCurrentEvent();
    TRoutingFixture f;
    TSyntheticKeys keys(f.Form->Window().Widget());
    RunRoutingTable(f, keys);
}

// Runs only inside the child started by RealKeysUnderXvfb; the US layout makes the xdotool key
// names produce the characters the table expects.
TEST(FormInputXChild, TheKeyboardStepsWithRealKeys)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on Xvfb";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Ui::TrackCurrentEvent();
    TestSupport::RunToolServingEvents(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
    TRoutingFixture f;
    TRealKeys keys;
    RunRoutingTable(f, keys);
}

TEST(FormInputXTest, RealKeysUnderXvfb)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    TestSupport::TXvfb xvfb;
    if (xvfb.Display().isEmpty())
        GTEST_SKIP() << xvfb.Reason().toStdString();
    // Reruns this test binary, filtered to the child test, on the xcb platform against the private
    // display, with a timeout of 180000 ms; the output check makes sure the child test actually
    // ran and passed rather than being skipped.
    const TestSupport::TChildResult r =
        TestSupport::RunSelfOn(QStringLiteral("FormInputXChild.*"), QStringLiteral("xcb"), xvfb.Display(), 180000);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

// ---- shortcuts without keys ----

TEST(FormInputTest, AFormWithoutMenuActionsOrHandlerTakesNoShortCut)
{
    // With no menu, no actions and no OnShortCut, 'S' is not a shortcut and CM_ISSHORTCUT answers
    // 0; a handler that claims 'S' turns the answer into 1.
    std::unique_ptr<TForm> form(TForm::CreateNew());
    TMessage m{WM_KEYDOWN, 'S', 0, 0};
    EXPECT_FALSE(form->IsShortCut(m));
    EXPECT_EQ(form->Perform(CM_ISSHORTCUT, 'S'), 0);
    form->OnShortCut = [](TMessage& msg, bool& handled) { handled = msg.WParam == 'S'; };
    EXPECT_EQ(form->Perform(CM_ISSHORTCUT, 'S'), 1);
}

// ---- dialog keys and the tab order ----

struct TDialogKeyed : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TDialogKeyed>(); }
    QString Tag;
    QStringList* Log = nullptr;
    LRESULT Answer = 0;
    TDialogKeyed(TComponent* owner, const QString& tag, QStringList* log) : TWinControl(owner), Tag(tag), Log(log)
    {
        SetTabStop(true);
    }
    // Answers CM_DIALOGKEY itself, logging its tag and returning Answer without passing the
    // message on; every other message takes the normal path.
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == CM_DIALOGKEY) {
            *Log << Tag;
            m.Result = Answer;
            return;
        }
        inherited::Dispatch(m);
    }
};

// The tree is a with children a1, a2, a3, then b; the log shows the broadcast visits a parent
// before its children, and a non-zero answer from a2 ends it.
TEST(FormInputTest, TheDialogKeyBroadcastStopsAtTheFirstAnswer)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    QStringList log;
    auto add = [&](TWinControl* parent, const char* tag) {
        auto* c = new TDialogKeyed(form.get(), QString::fromLatin1(tag), &log);
        c->SetParent(parent);
        return c;
    };
    TDialogKeyed* a = add(form.get(), "a");
    add(a, "a1");
    TDialogKeyed* a2 = add(a, "a2");
    add(a, "a3");
    add(form.get(), "b");

    EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_RETURN), 0);
    EXPECT_EQ(log.join(QLatin1Char(',')), QStringLiteral("a,a1,a2,a3,b"));

    log.clear();
    a2->Answer = 1;
    EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_RETURN), 1);
    EXPECT_EQ(log.join(QLatin1Char(',')), QStringLiteral("a,a1,a2")); // a3 and b see nothing
}

// The tree is first, a panel holding inner (which holds deep) and second, then last; panel and
// inner are not tab stops, so the forward walk runs deep, second, last, wraps to first and reaches
// deep again.
TEST(FormInputTest, TabOrderAcrossNestedPanelsIsDepthFirstWithWrap)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    QStringList log;
    auto add = [&](TWinControl* parent, const char* tag, bool tabStop = true) {
        auto* c = new TDialogKeyed(form.get(), QString::fromLatin1(tag), &log);
        c->SetName(QString::fromLatin1(tag));
        c->SetParent(parent);
        c->SetTabStop(tabStop);
        return c;
    };
    TDialogKeyed* first = add(form.get(), "first");
    TDialogKeyed* panel = add(form.get(), "panel", false);
    TDialogKeyed* inner = add(panel, "inner", false);
    TDialogKeyed* deep = add(inner, "deep");
    TDialogKeyed* second = add(panel, "second");
    TDialogKeyed* last = add(form.get(), "last");
    form->Show();

    auto name = [](TWinControl* c) { return c ? c->Name() : QStringLiteral("nil"); };
    // Forward from the first through the nested panels, the last wrapping to the first.
    QStringList forward;
    TWinControl* c = first;
    for (int i = 0; i < 5; ++i) {
        c = form->FindNextControl(c, true, true, false);
        forward << name(c);
    }
    EXPECT_EQ(forward.join(QLatin1Char(',')), QStringLiteral("deep,second,last,first,deep"));
    // Going backward also wraps: before first comes last, and before deep comes first.
    EXPECT_EQ(name(form->FindNextControl(first, false, true, false)), QStringLiteral("last"));
    EXPECT_EQ(name(form->FindNextControl(deep, false, true, false)), QStringLiteral("first"));
    // Panels that cannot take the focus are passed over; with the parent check only the form's
    // own controls count.
    EXPECT_EQ(name(form->FindNextControl(first, true, false, false)), QStringLiteral("deep"));
    EXPECT_EQ(name(form->FindNextControl(first, true, false, true)), QStringLiteral("last"));
    EXPECT_EQ(name(form->FindNextControl(panel, true, false, true)), QStringLiteral("last"));
    // SelectNext focuses what it finds.
    form->SelectNext(deep, true, true);
    Settle(20);
    EXPECT_EQ(name(form->FocusedControl()), QStringLiteral("second"));
    (void)second;
    (void)last;
}

// ---- the wheel ----

struct TWheelFixture {
    // Form is declared before Outer and Inner, so it already exists when they are created with it
    // as their owner.
    std::unique_ptr<TForm> Form{TForm::CreateNew()};
    TWinControl* Outer = new TWinControl(Form.get());
    TWinControl* Inner = new TWinControl(Form.get());
    QStringList Log;
    TWheelFixture()
    {
        Outer->SetParent(Form.get());
        Outer->SetBounds(10, 10, 200, 150);
        Inner->SetParent(Outer);
        Inner->SetBounds(10, 10, 100, 100);
        Form->Show();
        Form->OnMouseWheelUp = [this](TObject*, TShiftState, TPoint, bool&) { Log << QStringLiteral("form up"); };
        Form->OnMouseWheelDown = [this](TObject*, TShiftState, TPoint, bool&) { Log << QStringLiteral("form down"); };
        Inner->OnMouseWheel = [this](TObject*, TShiftState, int32_t d, TPoint, bool&) { Log << QStringLiteral("inner %1").arg(d); };
        // Only Outer marks the wheel handled; the form's up and down handlers and Inner's handler
        // just log, so unhandled turns travel on.
        Outer->OnMouseWheel = [this](TObject*, TShiftState, int32_t d, TPoint, bool& handled) {
            Log << QStringLiteral("outer %1").arg(d);
            handled = true;
        };
    }
    TPoint InnerPoint() const { return Inner->ClientToScreen({5, 5}); }
    // Calls the form's wheel entry directly with no shift keys at a point inside Inner and returns
    // whether anyone handled the turn.
    bool Turn(int delta)
    {
        bool handled = false;
        Form->WindowMouseWheel(0, delta, InnerPoint(), handled);
        return handled;
    }
};

TEST(FormInputTest, TheWheelGoesToTheCaptureThenOnMouseWheelThenTheAccumulatorThenThePointer)
{
    TWheelFixture f;
    // Nothing at the form: the control under the pointer, then its parents until one handles it.
    EXPECT_TRUE(f.Turn(40));
    EXPECT_TRUE(f.Turn(40));
    EXPECT_EQ(f.Log.join(QLatin1Char('|')), QStringLiteral("inner 40|outer 40|inner 40|outer 40"));
    f.Log.clear();
    // The third 40 completes a step of 120: one OnMouseWheelUp, the accumulator back at 0; the
    // step's handler did not handle it, so the pointer's controls still get it.
    EXPECT_TRUE(f.Turn(40));
    EXPECT_EQ(f.Log.join(QLatin1Char('|')), QStringLiteral("form up|inner 40|outer 40"));
    EXPECT_EQ(f.Form->WheelAccumulator(), 0);
    f.Log.clear();
    f.Form->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
        f.Log << QStringLiteral("form down");
        handled = true;
    };
    // -250 gives two full steps of -120, so OnMouseWheelDown runs twice and handles it, leaving
    // -10 in the accumulator; being handled, the turn never reaches the controls.
    EXPECT_TRUE(f.Turn(-250));
    EXPECT_EQ(f.Log.join(QLatin1Char('|')), QStringLiteral("form down|form down"));
    EXPECT_EQ(f.Form->WheelAccumulator(), -10);
    f.Log.clear();

    // OnMouseWheel of the form before the accumulator.
    f.Form->OnMouseWheel = [&](TObject*, TShiftState, int32_t d, TPoint, bool& handled) {
        f.Log << QStringLiteral("form %1").arg(d);
        handled = d > 0;
    };
    // The form's OnMouseWheel handles positive deltas only, so 120 stops there and the accumulator
    // keeps its -10.
    EXPECT_TRUE(f.Turn(120));
    EXPECT_EQ(f.Log.join(QLatin1Char('|')), QStringLiteral("form 120"));
    EXPECT_EQ(f.Form->WheelAccumulator(), -10);
    f.Log.clear();

    // A control holding the capture gets it first (its parents after it): the form's
    // OnMouseWheel hears nothing.
    SetCaptureControl(f.Inner);
    EXPECT_TRUE(f.Turn(120));
    SetCaptureControl(nullptr);
    EXPECT_EQ(f.Log.join(QLatin1Char('|')), QStringLiteral("inner 120|outer 120"));
}

TEST(FormInputTest, AWheelTurnFromQtMeetsTheFormFirst)
{
    TWheelFixture f;
    f.Form->Window().Activate();
    Settle();
    QWidget* inner = f.Inner->Widget();
    const QPointF local(5, 5);
    const QPointF global = QPointF(inner->mapToGlobal(QPoint(5, 5)));
    // A full step: the form's OnMouseWheelUp, then (unhandled) the controls under the pointer.
    QWheelEvent turn(local, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(inner, &turn);
    EXPECT_EQ(f.Log.join(QLatin1Char('|')), QStringLiteral("form up|inner 120|outer 120"));
    EXPECT_EQ(f.Form->WheelAccumulator(), 0);
}

// ---- shift states and accelerators ----

TEST(FormInputTest, KeyFlagsAndShiftStatesConvertBothWays)
{
    // Each row pairs one key-flag bit with one shift state and is checked in both directions; the
    // last row combines 0x4, 0x8, 0x1 and 0x200 into 0x20D.
    const struct {
        uint32_t Keys;
        Ui::TShiftState Shift;
    } rows[] = {
        {0x4, Ui::ssShift},  {0x8, Ui::ssCtrl},    {0x1, Ui::ssLeft},   {0x2, Ui::ssRight},
        {0x10, Ui::ssMiddle}, {0x40, Ui::ssAlt},   {0x20, Ui::ssCommand}, {0x80, Ui::ssTouch},
        {0x100, Ui::ssPen},  {0x200, Ui::ssDouble}, {0x400, Ui::ssHorizontal},
        {0x4 | 0x8 | 0x1 | 0x200, Ui::TShiftState(Ui::ssShift | Ui::ssCtrl | Ui::ssLeft | Ui::ssDouble)},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(KeysToShiftState(r.Keys), r.Shift) << r.Keys;
        EXPECT_EQ(ShiftStateToKeys(r.Shift), r.Keys) << r.Keys;
    }
}

TEST(FormInputTest, TheAcceleratorIsTheCharacterAfterASingleAmpersand)
{
    // The match ignores case, a doubled "&&" is a literal ampersand and not a marker, and a
    // trailing "&" marks no character.
    EXPECT_TRUE(IsAccel('F', QStringLiteral("&File")));
    EXPECT_TRUE(IsAccel('f', QStringLiteral("&File")));
    EXPECT_FALSE(IsAccel('S', QStringLiteral("Save &as")));
    EXPECT_TRUE(IsAccel('A', QStringLiteral("Save &as")));
    EXPECT_TRUE(IsAccel('C', QStringLiteral("Fish && &Chips")));
    EXPECT_FALSE(IsAccel('&', QStringLiteral("Fish && Chips")));
    EXPECT_FALSE(IsAccel('F', QStringLiteral("File")));
    EXPECT_FALSE(IsAccel('F', QStringLiteral("File&")));
}

} // namespace
