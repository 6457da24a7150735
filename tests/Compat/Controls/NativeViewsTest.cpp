// Hosts of native views: a widget hosted three levels deep follows its control's place,
// visibility and window handle, and its mouse and key input arrives as the control's messages.
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/NativeViews.h"

#include "Platform/Ui/PlatformEvents.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

void Settle(int ms = 20)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A host whose view is a plain widget; it notes the messages its view's input makes.
struct TTestHost : TOSXControl {
    using inherited = TOSXControl;
    const TClassInfo* ClassType() const override { return ClassOf<TTestHost>(); }
    explicit TTestHost(TComponent* owner) : TOSXControl(owner) {}
    QStringList Log;
    int ViewsMade = 0;
    void Dispatch(TMessage& m) override
    {
        switch (m.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
            Log << QStringLiteral("%1 %2,%3 keys %4")
                       .arg(m.Msg == WM_LBUTTONDOWN ? "ldown" : m.Msg == WM_LBUTTONUP ? "lup" : "rdown")
                       .arg(LParamX(m.LParam))
                       .arg(LParamY(m.LParam))
                       .arg(m.WParam, 0, 16);
            break;
        case WM_KEYDOWN: Log << QStringLiteral("keydown %1").arg(m.WParam); break;
        case WM_CHAR: Log << QStringLiteral("char %1").arg(m.WParam); break;
        case WM_KEYUP: Log << QStringLiteral("keyup %1").arg(m.WParam); break;
        default: break;
        }
        inherited::Dispatch(m);
    }

protected:
    void CreateWindowHandle(const TCreateParams& params) override
    {
        inherited::CreateWindowHandle(params);
        auto* view = new QWidget;
        view->setObjectName(QStringLiteral("view %1").arg(++ViewsMade));
        SetView(view);
    }
};

// A host whose view handles input itself (and, being a plain widget, leaves keys unaccepted).
struct TTextViewHost : TTestHost {
    using inherited = TTestHost;
    using TTestHost::TTestHost;
    const TClassInfo* ClassType() const override { return ClassOf<TTextViewHost>(); }

protected:
    bool ViewHandlesInput() const override { return true; }
};

struct TNativeFixture {
    bool TextView;
    std::unique_ptr<TForm> Form;
    TWinControl *P1, *P2, *P3;
    TTestHost* Host;
    explicit TNativeFixture(bool textView = false) : TextView(textView)
    {
        InitializeAppScreen();
        Ui::TrackCurrentEvent();
        Form.reset(TForm::CreateNew());
        Form->SetBounds(50, 50, 400, 300);
        auto panel = [&](TWinControl* parent, int l, int t) {
            auto* p = new TWinControl(Form.get());
            p->SetParent(parent);
            p->SetBounds(l, t, 300, 200);
            return p;
        };
        P1 = panel(Form.get(), 10, 20);
        P2 = panel(P1, 5, 6);
        P3 = panel(P2, 3, 4);
        Host = TextView ? new TTextViewHost(Form.get()) : new TTestHost(Form.get());
        Host->SetParent(P3);
        Host->SetBounds(7, 8, 100, 60);
        Form->Show();
        Host->HandleNeeded();
        Settle();
    }
    QWidget* View() const { return Host->NSControl(); }
    // Activates the window (focus that comes with the activation is no focus change inside the
    // form), then focuses the host; answers whether its view has the focus.
    bool FocusHost()
    {
        QWidget* window = Form->Window().Widget();
        for (int i = 0; i < 50 && !window->isActiveWindow(); ++i) {
            Form->Window().Activate();
            window->activateWindow();
            Settle();
        }
        Host->SetFocus();
        Settle();
        return View() && View()->hasFocus();
    }
};

TEST(NativeViewsTest, TheViewFollowsItsControlThreeLevelsDeep)
{
    TNativeFixture f;
    QWidget* view = f.View();
    ASSERT_NE(view, nullptr);
    // In the window at the control's place: 10+5+3+7, 20+6+4+8.
    EXPECT_EQ(view->parentWidget(), TFormHelper::NSView(f.Form.get()));
    EXPECT_EQ(view->geometry(), QRect(25, 38, 100, 60));
    EXPECT_TRUE(view->isVisible());

    // Moving a panel moves the view; the control's own Left and Top stay.
    f.P1->SetBounds(30, 40, 300, 200);
    EXPECT_EQ(view->geometry(), QRect(45, 58, 100, 60));
    EXPECT_EQ(f.Host->Left(), 7);
    f.Host->SetBounds(7, 8, 120, 70);
    EXPECT_EQ(view->geometry(), QRect(45, 58, 120, 70));

    // Hidden with any ancestor, shown again only when every ancestor is visible.
    f.P2->SetVisible(false);
    EXPECT_FALSE(view->isVisible());
    f.P1->SetVisible(false);
    f.P2->SetVisible(true);
    EXPECT_FALSE(view->isVisible());
    f.P1->SetVisible(true);
    EXPECT_TRUE(view->isVisible());
    f.Host->SetVisible(false);
    EXPECT_FALSE(view->isVisible());
    f.Host->SetVisible(true);
    EXPECT_TRUE(view->isVisible());

    // A new window handle brings a fresh view in the same place; the old one goes.
    QPointer<QWidget> old = view;
    f.Host->DestroyHandle();
    EXPECT_EQ(f.Host->NSControl(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    f.Host->HandleNeeded();
    ASSERT_NE(f.View(), nullptr);
    EXPECT_EQ(f.View()->objectName(), QStringLiteral("view 2"));
    EXPECT_EQ(f.View()->geometry(), QRect(45, 58, 120, 70));
    EXPECT_TRUE(f.View()->isVisible());

    // Out of the form: out of every window.
    f.P3->SetParent(nullptr);
    EXPECT_EQ(f.View()->parentWidget(), nullptr);
    EXPECT_FALSE(f.View()->isVisible());
    f.P3->SetParent(f.P2);
    EXPECT_EQ(f.View()->parentWidget(), TFormHelper::NSView(f.Form.get()));
    EXPECT_EQ(f.View()->geometry(), QRect(45, 58, 120, 70));
}

TEST(NativeViewsTest, MouseInputArrivesInClientCoordinatesAtAnyDepth)
{
    TNativeFixture f;
    QWidget* view = f.View();
    ASSERT_NE(view, nullptr);
    const QPointF at(5, 5);
    const QPointF global = QPointF(view->mapToGlobal(QPoint(5, 5)));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &dbl);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(9, 3), QPointF(view->mapToGlobal(QPoint(9, 3))), Qt::RightButton,
                      Qt::RightButton, Qt::ShiftModifier);
    QApplication::sendEvent(view, &right);
    EXPECT_EQ(f.Host->Log.join(QLatin1Char('|')),
              QStringLiteral("ldown 5,5 keys 1|lup 5,5 keys 1|ldown 5,5 keys 201|rdown 9,3 keys 6"));
}

TEST(NativeViewsTest, KeysOfTheViewBecomeTheControlsKeyMessages)
{
    TNativeFixture f;
    QWidget* view = f.View();
    ASSERT_NE(view, nullptr);
    auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text) {
        f.Host->Log.clear();
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(view, &down);
        return f.Host->Log.join(QLatin1Char('|'));
    };
    // Tab that no dialog key takes makes no message; the physical Ctrl+C is the control character;
    // Super+C none.
    EXPECT_EQ(press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")), QString());
    EXPECT_EQ(press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03")), QStringLiteral("keydown 67|char 3"));
    EXPECT_EQ(press(Qt::Key_C, Qt::MetaModifier, QStringLiteral("c")), QStringLiteral("keydown 67|char 99"));
    EXPECT_EQ(press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")), QStringLiteral("keydown 65|char 97"));
    // A key that a shortcut of the form takes reaches the view's control not at all.
    f.Form->OnShortCut = [](TMessage& m, bool& handled) { handled = m.WParam == 'C'; };
    EXPECT_EQ(press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03")), QString());
}

TEST(NativeViewsTest, TheViewTakesTheFocusWithItsControl)
{
    TNativeFixture f;
    QWidget* view = f.View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(f.FocusHost());
    // The control follows: it is the form's focused control and has had its entry.
    EXPECT_EQ(f.Form->FocusedControl(), f.Host);
    EXPECT_TRUE(f.Host->Focused());
    // A key now goes to the view, and from it to the control's messages, once.
    f.Host->Log.clear();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(QApplication::focusWidget(), &down);
    EXPECT_EQ(f.Host->Log.join(QLatin1Char('|')), QStringLiteral("keydown 66|char 98"));
}

TEST(NativeViewsTest, AShortCutTypedIntoAViewThatWantsKeysRunsOnce)
{
    TNativeFixture f(true);
    QWidget* view = f.View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(f.FocusHost());
    int runs = 0;
    f.Form->OnShortCut = [&](TMessage& m, bool& handled) {
        if (m.WParam == '3') {
            ++runs;
            handled = true;
        }
    };
    // The view leaves the key unaccepted: Qt hands it to the window next.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    QApplication::sendEvent(view, &down);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(f.Host->Log.join(QLatin1Char('|')), QString());
    // A key no shortcut takes reaches the control's messages once.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
    QApplication::sendEvent(view, &other);
    QKeyEvent otherUp(QEvent::KeyRelease, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
    QApplication::sendEvent(view, &otherUp);
    EXPECT_EQ(f.Host->Log.join(QLatin1Char('|')), QStringLiteral("keydown 52|char 52|keyup 52"));
}

} // namespace
