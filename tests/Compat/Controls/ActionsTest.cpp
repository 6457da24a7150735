// Actions, action lists and the links that carry an action's changes into controls.
#include "Compat/Controls/ActnList.h"

#include "Platform/Ui/Input.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct TMenu : TPopupMenuBase {
    using inherited = TPopupMenuBase;
    using TPopupMenuBase::TPopupMenuBase;
    void Popup(int32_t, int32_t) override {}
};

// A form-like owner with a list and actions, freed in one go as a form frees its components.
struct ActionsFixture : ::testing::Test {
    TComponent Owner;
    TActionList* List = new TActionList(&Owner);
    TAction* NewAction(const QString& caption = QString())
    {
        auto* a = new TAction(&Owner);
        a->SetCaption(caption);
        a->SetActionList(List);
        return a;
    }
    void TearDown() override
    {
        ApplicationOnActionExecute() = nullptr;
        ApplicationOnActionUpdate() = nullptr;
    }
};

TEST_F(ActionsFixture, ExecuteWalksListApplicationAndHandler)
{
    TAction* a = NewAction();
    QStringList seen;
    // Without any handler every fallback answers no.
    EXPECT_FALSE(a->Execute());
    List->OnUpdate = [&](TBasicAction*, bool&) { seen << QStringLiteral("list update"); };
    List->OnExecute = [&](TBasicAction*, bool&) { seen << QStringLiteral("list execute"); };
    ApplicationOnActionUpdate() = [&](TBasicAction*, bool&) { seen << QStringLiteral("app update"); };
    ApplicationOnActionExecute() = [&](TBasicAction*, bool&) { seen << QStringLiteral("app execute"); };
    a->OnUpdate = [&](TObject*) { seen << QStringLiteral("update"); };
    EXPECT_FALSE(a->Execute());   // handlers that do not set Handled answer no either
    EXPECT_EQ(seen, (QStringList{"list update", "app update", "update", "list execute", "app execute"}));

    seen.clear();
    a->SetOnExecute([&](TObject* sender) { seen << (sender == a ? QStringLiteral("execute") : QStringLiteral("?")); });
    EXPECT_TRUE(a->Execute());
    EXPECT_EQ(seen.last(), QStringLiteral("execute"));

    // The list's handler that handles it stops the search before the action's own.
    seen.clear();
    List->OnExecute = [&](TBasicAction*, bool& handled) { handled = true; };
    EXPECT_TRUE(a->Execute());
    EXPECT_FALSE(seen.contains(QStringLiteral("execute")));

    // A disabled action runs its update (which may enable it) and otherwise nothing.
    seen.clear();
    a->SetEnabled(false);
    EXPECT_FALSE(a->Execute());
    a->OnUpdate = [&](TObject*) { a->SetEnabled(true); };
    EXPECT_TRUE(a->Execute());

    // A suspended list: not even the update runs.
    int updates = 0;
    a->OnUpdate = [&](TObject*) { ++updates; };
    List->SetState(asSuspended);
    EXPECT_FALSE(a->Execute());
    EXPECT_EQ(updates, 0);
    List->SetState(asNormal);
    EXPECT_TRUE(a->Execute());
    EXPECT_EQ(updates, 1);
}

TEST_F(ActionsFixture, AutoCheckAndGroups)
{
    struct TCase {
        int Group;
        bool Checked, Enabled;
        bool ExpectChecked;
    };
    const TCase cases[] = {
        {0, false, true, true},    // group 0 toggles on ...
        {0, true, true, false},    // ... and off
        {1, true, true, true},     // a checked group member stays checked
        {1, false, true, true},    // an unchecked member is checked
        {0, false, false, false},  // a disabled action is not toggled
    };
    for (const TCase& c : cases) {
        TAction* a = NewAction();
        a->SetAutoCheck(true);
        a->SetGroupIndex(c.Group);
        a->SetChecked(c.Checked);
        a->SetEnabled(c.Enabled);
        a->SetOnExecute([](TObject*) {});
        EXPECT_EQ(a->Execute(), c.Enabled) << c.Group << c.Checked << c.Enabled;
        EXPECT_EQ(a->Checked(), c.ExpectChecked) << c.Group << c.Checked << c.Enabled;
    }
    // Checking one member of a group unchecks the others of the list; group 0 is no group.
    TAction* x = NewAction();
    TAction* y = NewAction();
    TAction* z = NewAction();
    x->SetGroupIndex(2);
    y->SetGroupIndex(2);
    x->SetChecked(true);
    z->SetChecked(true);
    y->SetChecked(true);
    EXPECT_FALSE(x->Checked());
    EXPECT_TRUE(y->Checked());
    EXPECT_TRUE(z->Checked());
}

// Sends a key press through Qt and runs fn while it is the current event.
void DuringKey(int key, Qt::KeyboardModifiers mods, const std::function<void()>& fn)
{
    Ui::TrackCurrentEvent();
    QWidget w;
    struct TCatcher : QObject {
        std::function<void()> Run;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                Run();
            return false;
        }
    } catcher;
    catcher.Run = fn;
    w.installEventFilter(&catcher);
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&w, &press);
    // The release too (a key left down would stay in the record of pressed keys), and an event
    // that is no key, so that the platform's current event is no key event after the test.
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(&w, &release);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

TEST_F(ActionsFixture, ShortCutsFromTheKeyboard)
{
    TAction* save = NewAction(QStringLiteral("Save"));
    TAction* open = NewAction(QStringLiteral("Open"));
    QStringList ran;
    save->SetOnExecute([&](TObject*) { ran << QStringLiteral("save"); });
    open->SetOnExecute([&](TObject*) { ran << QStringLiteral("open"); });
    save->SetShortCut(TextToShortCut(QStringLiteral("Ctrl+Shift+S")));
    open->SetShortCut(TextToShortCut(QStringLiteral("Ctrl+O")));
    save->SecondaryShortCuts().Add(QStringLiteral("Ctrl+S"));
    ASSERT_EQ(save->SecondaryShortCuts().ShortCuts(0), TShortCut(scCtrl | 'S'));

    struct TCase {
        int Key;
        Qt::KeyboardModifiers Mods;
        uint16_t CharCode;
        bool Expect;
        QString Ran;
    };
    const TCase cases[] = {
        {Qt::Key_S, Qt::ControlModifier, 'S', true, QStringLiteral("save")},   // the secondary shortcut
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 'S', true, QStringLiteral("save")},
        {Qt::Key_O, Qt::ControlModifier, 'O', true, QStringLiteral("open")},
        {Qt::Key_O, Qt::NoModifier, 'O', false, QString()},                    // modifiers come from the keyboard
        {Qt::Key_S, Qt::AltModifier, 'S', false, QString()},
    };
    for (const TCase& c : cases) {
        ran.clear();
        bool result = !c.Expect;
        DuringKey(c.Key, c.Mods, [&] {
            TMessage m;
            m.WParam = c.CharCode;
            result = List->IsShortCut(m);
        });
        EXPECT_EQ(result, c.Expect) << c.CharCode << " " << int(c.Mods);
        EXPECT_EQ(ran.join(QLatin1Char(',')), c.Ran) << c.CharCode << " " << int(c.Mods);
    }

    // A key whose shortcut value is 0 answers no without looking at the actions, even at an
    // action whose shortcut is 0 as well.
    TAction* none = NewAction();
    none->SetOnExecute([&](TObject*) { ran << QStringLiteral("none"); });
    ran.clear();
    TMessage zero;
    EXPECT_FALSE(List->IsShortCut(zero));
    EXPECT_FALSE(List->HandleShortCut(0));
    EXPECT_TRUE(ran.isEmpty());
    // A disabled action takes its shortcut and answers no (the key is not passed on to another).
    open->SetEnabled(false);
    EXPECT_FALSE(List->HandleShortCut(TShortCut(scCtrl | 'O')));
}

TEST_F(ActionsFixture, ControlsFollowTheirAction)
{
    TAction* a = NewAction(QStringLiteral("Print"));
    a->SetHint(QStringLiteral("Prints the page"));
    int executed = 0;
    a->SetOnExecute([&](TObject*) { ++executed; });
    auto* edited = new TGraphicControl(&Owner);
    auto* plain = new TGraphicControl(&Owner);
    edited->SetAction(a);
    plain->SetAction(a);
    EXPECT_EQ(edited->Action(), a);
    EXPECT_EQ(plain->Caption(), QStringLiteral("Print"));
    EXPECT_EQ(plain->Hint, QStringLiteral("Prints the page"));
    EXPECT_TRUE(plain->ControlStyle() & csActionClient);

    // A client whose caption was edited no longer follows the action's caption; the rest it does.
    edited->SetCaption(QStringLiteral("Print now"));
    a->SetCaption(QStringLiteral("Print…"));
    a->SetEnabled(false);
    a->SetHint(QStringLiteral("Prints"));
    a->SetVisible(false);
    EXPECT_EQ(edited->Caption(), QStringLiteral("Print now"));
    EXPECT_EQ(plain->Caption(), QStringLiteral("Print…"));
    for (TGraphicControl* c : {edited, plain}) {
        EXPECT_FALSE(c->Enabled());
        EXPECT_FALSE(c->Visible());
        EXPECT_EQ(c->Hint, QStringLiteral("Prints"));
    }
    a->SetEnabled(true);

    // The click runs the action through the link: its update and AutoCheck apply.
    a->SetAutoCheck(true);
    plain->Click();
    EXPECT_EQ(executed, 1);
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(a->ActionComponent(), nullptr);   // only while it runs
    // A client's own click handler is its own.
    bool own = false;
    plain->OnClick = [&](Ui::TControl*) { own = true; };
    plain->Click();
    EXPECT_TRUE(own);
    EXPECT_EQ(executed, 1);
    auto* link = dynamic_cast<TControlActionLink*>(plain->ActionLink());
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->IsOnExecuteLinked());
    EXPECT_TRUE(dynamic_cast<TControlActionLink*>(edited->ActionLink())->IsOnExecuteLinked());

    // Loading (checkDefaults): a caption and handler of the control's own stay.
    auto* loaded = new TGraphicControl(&Owner);
    loaded->SetCaption(QStringLiteral("Mine"));
    loaded->ActionChange(a, true);
    EXPECT_EQ(loaded->Caption(), QStringLiteral("Mine"));

    // Freeing the action leaves the clients without one; freeing a client unregisters its link.
    delete plain;
    EXPECT_EQ(a->Clients().size(), 1u);
    delete a;
    EXPECT_EQ(edited->Action(), nullptr);
    edited->Click();   // no action any more: nothing runs, nothing crashes
    EXPECT_EQ(executed, 1);
    edited->SetAction(nullptr);
    EXPECT_FALSE(edited->ControlStyle() & csActionClient);
}

TEST(Actions, ControlLinkNeedsAControl)
{
    TComponent notAControl;
    EXPECT_THROW(TControlActionLink link(&notAControl), EInvalidCast);
}

TEST_F(ActionsFixture, ControlActionsCarryMenus)
{
    auto* action = new TControlAction(&Owner);
    auto* menu = new TMenu(&Owner);
    auto* other = new TMenu(&Owner);
    auto* control = new TGraphicControl(&Owner);
    control->SetAction(action);
    int changes = 0;
    action->OnChange = [&](TObject*) { ++changes; };
    action->SetPopupMenu(menu);   // the control had the action's (none): it follows
    EXPECT_EQ(control->PopupMenu(), menu);
    EXPECT_EQ(changes, 1);
    control->SetPopupMenu(other);
    action->SetPopupMenu(nullptr); // the control's own menu stays
    EXPECT_EQ(control->PopupMenu(), other);
    action->SetDropdownMenu(menu);
    delete menu;                   // the action lets go of a freed menu
    EXPECT_EQ(action->DropdownMenu(), nullptr);
}

TEST_F(ActionsFixture, ListStateAndMembership)
{
    TAction* a = NewAction();
    TAction* b = NewAction();
    EXPECT_EQ(b->Index(), 1);
    int stateChanges = 0;
    List->OnStateChange = [&](TObject*) { ++stateChanges; };
    a->SetEnabled(false);
    List->SetState(asSuspendedEnabled);
    EXPECT_TRUE(a->Enabled());
    a->SetEnabled(false);   // stays usable while the list is suspended so
    EXPECT_TRUE(a->Enabled());
    EXPECT_TRUE(a->Suspended());
    List->SetState(asSuspendedEnabled);
    EXPECT_EQ(stateChanges, 1);
    List->SetState(asNormal);
    delete a;
    EXPECT_EQ(List->ActionCount(), 1);
    EXPECT_EQ(b->Index(), 0);
    delete List;
    List = nullptr;
    EXPECT_EQ(b->ActionList(), nullptr);
    EXPECT_FALSE(b->Suspended());
}

} // namespace
