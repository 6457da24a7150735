// The form's main menu with the least menu (binding, messages, free notification), the form's
// font and help context as form-file properties, a control's action and an action's secondary
// shortcuts read from a form file, the handle destruction and the recreating flag.
#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Forms.h"

#include "Compat/Graphics/IntegerIdents.h"
#include "FormTestSupport.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A main menu that notes the windows it was bound to.
class TNotingMainMenu : public TMainMenuBase {
public:
    using inherited = TMainMenuBase;
    const TClassInfo* ClassType() const override { return ClassOf<TNotingMainMenu>(); }
    explicit TNotingMainMenu(TComponent* owner = nullptr) : TMainMenuBase(owner) {}
    std::vector<HWND> Bound;
    void SetWindowHandle(HWND wnd) override
    {
        Bound.push_back(wnd);
        inherited::SetWindowHandle(wnd);
    }
};

// A windowed control with a published caption, hint and action, and one that notes the
// messages it gets and whether it carried csRecreating then.
class TMenuTestButton : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TMenuTestButton>(); }
    static void DeclareProperties(TPropertyList& p) { p.String("Caption", &TVclControl::Caption, &TVclControl::SetCaption); }
    explicit TMenuTestButton(TComponent* owner = nullptr) : TWinControl(owner) {}
    std::vector<uint32_t> Messages;
    bool SawRecreating = false;
    void Dispatch(TMessage& m) override
    {
        Messages.push_back(m.Msg);
        if (FControlState & csRecreating)
            SawRecreating = true;
        inherited::Dispatch(m);
    }
};

class TMenuTestForm : public TForm {
public:
    using inherited = TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TMenuTestForm>(); }
    static void DeclareProperties(TPropertyList& p) { p.Handler("SaveExecute", &TMenuTestForm::SaveExecute); }
    explicit TMenuTestForm(TComponent* owner = nullptr) : TForm(owner) {}
    void SaveExecute(TObject*) {}
};

const auto WriteText = FormTestSupport::WriteFormText;

using FormTestSupport::WaitUntil;

// Runs a check on every event of the object it watches.
class TEventWatch : public QObject {
public:
    explicit TEventWatch(std::function<void()> check) : FCheck(std::move(check)) {}
    bool eventFilter(QObject*, QEvent*) override
    {
        FCheck();
        return false;
    }

private:
    std::function<void()> FCheck;
};

class FormMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterRtlClasses();
        RegisterStreamingIdents();
        InitializeForms();
        RegisterActionClasses();
        RegisterClass<TNotingMainMenu>();
        RegisterClass<TMenuTestButton>();
        RegisterClass<TMenuTestForm>();
    }
};

TEST_F(FormMenuTest, TheMainMenuIsBoundToTheFormsWindowAndDetachedAgain)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    // A main menu the form owns becomes its menu and is bound to its window.
    auto* menu = new TNotingMainMenu(form.get());
    ASSERT_EQ(form->Menu(), menu);
    const HWND h = form->Handle();
    EXPECT_EQ(menu->WindowHandle(), h);
    // CM_MENUCHANGED binds it again; WM_DESTROY detaches it.
    menu->Bound.clear();
    form->Perform(CM_MENUCHANGED);
    EXPECT_EQ(menu->Bound, std::vector<HWND>{h});
    form->Perform(WM_DESTROY);
    EXPECT_EQ(menu->WindowHandle(), 0u);
    // A second menu: the first is detached, the second bound.
    TNotingMainMenu second;
    form->Perform(CM_MENUCHANGED);
    form->SetMenu(&second);
    EXPECT_EQ(menu->WindowHandle(), 0u);
    EXPECT_EQ(second.WindowHandle(), h);
    // Freed, it is no longer the form's menu.
    delete menu;
    EXPECT_EQ(form->Menu(), &second);
    form->SetMenu(nullptr);
    EXPECT_EQ(second.WindowHandle(), 0u);
    {
        TNotingMainMenu gone;
        form->SetMenu(&gone);
    }
    EXPECT_EQ(form->Menu(), nullptr);

    // A dialog's menu and a merging menu are kept but not bound.
    struct TCase {
        const char* What;
        bool Dialog, AutoMerge;
    };
    for (const TCase& c : {TCase{"dialog", true, false}, TCase{"auto merge", false, true}}) {
        SCOPED_TRACE(c.What);
        std::unique_ptr<TForm> other(TForm::CreateNew());
        if (c.Dialog)
            other->SetBorderStyle(bsDialog);
        TNotingMainMenu m;
        m.AutoMerge = c.AutoMerge;
        other->SetMenu(&m);
        EXPECT_EQ(other->Menu(), &m);
        EXPECT_EQ(m.WindowHandle(), 0u);
        EXPECT_FALSE(other->HandleAllocated());
        other->SetMenu(nullptr);
    }
}

TEST_F(FormMenuTest, EnteringTheMenuLoopCancelsTheActiveControlsMode)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    auto* button = new TMenuTestButton(form.get());
    button->SetParent(form.get());
    form->SetBounds(10, 10, 200, 100);
    form->Show();
    ASSERT_TRUE(WaitUntil([&] { return form->Active(); }));
    button->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return form->FocusedControl() == button; }));
    button->Messages.clear();
    form->Perform(WM_ENTERMENULOOP);
    EXPECT_NE(std::find(button->Messages.begin(), button->Messages.end(), CM_CANCELMODE), button->Messages.end());
    form->Hide();
}

TEST_F(FormMenuTest, FontMenuHelpContextAndActionsComeFromTheFormFile)
{
    std::unique_ptr<TMenuTestForm> form(TForm::CreateNew<TMenuTestForm>());
    form->ReadFormStream("object F: TMenuTestForm\n"
                         "  Font.Name = 'Noto Sans'\n"
                         "  Font.Style = [fsBold]\n"
                         "  Menu = MainMenu1\n"
                         "  HelpContext = 7\n"
                         "  object MainMenu1: TNotingMainMenu\n"
                         "  end\n"
                         "  object ActionList1: TActionList\n"
                         "    object ActionSave: TAction\n"
                         "      Caption = 'Save'\n"
                         "      Hint = 'Saves the song'\n"
                         "      SecondaryShortCuts.Strings = (\n"
                         "        'Ctrl+S'\n"
                         "        'F2')\n"
                         "      ShortCut = 16467\n"
                         "      OnExecute = SaveExecute\n"
                         "    end\n"
                         "  end\n"
                         "  object Button1: TMenuTestButton\n"
                         "    Action = ActionSave\n"
                         "    Caption = 'Store'\n"
                         "  end\n"
                         "end\n",
                         QStringLiteral(":/MenuTest"));
    EXPECT_EQ(form->Font().Name(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(form->Font().Style(), TFontStyles(FontStyleBit(fsBold)));
    auto* menu = dynamic_cast<TNotingMainMenu*>(form->FindComponent(QStringLiteral("MainMenu1")));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(form->Menu(), menu);
    // One help context: the control's, whichever way it is reached.
    EXPECT_EQ(form->HelpContext, 7);
    EXPECT_EQ(static_cast<TVclControl*>(form.get())->HelpContext, 7);

    auto* action = dynamic_cast<TAction*>(form->FindComponent(QStringLiteral("ActionSave")));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->HasSecondaryShortCuts());
    EXPECT_EQ(action->SecondaryShortCuts().Count(), 2);
    EXPECT_EQ(action->SecondaryShortCuts().ShortCuts(0), 0x4053); // Ctrl+S
    EXPECT_EQ(action->SecondaryShortCuts().ShortCuts(1), 0x71);   // F2
    // The control follows its action; the caption the file gave it stays (it is no default).
    auto* button = dynamic_cast<TMenuTestButton*>(form->FindComponent(QStringLiteral("Button1")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Action(), action);
    EXPECT_EQ(button->Caption(), QStringLiteral("Store"));
    EXPECT_EQ(button->Hint, QStringLiteral("Saves the song"));
    EXPECT_TRUE(bool(button->OnClick));

    // Written back: the same names, the help context never.
    const QByteArray text = WriteText(form.get());
    for (const char* line : {"  Font.Name = 'Noto Sans'\n", "  Font.Style = [fsBold]\n", "  Menu = MainMenu1\n",
                             "    Action = ActionSave\n", "      SecondaryShortCuts.Strings = (\n"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.constData();
    EXPECT_FALSE(text.contains("HelpContext")) << text.constData();
    EXPECT_FALSE(text.contains("Font.Size")) << text.constData();

    // An action without secondary shortcuts writes none.
    TAction plain;
    plain.SetName(QStringLiteral("Plain"));
    EXPECT_FALSE(WriteText(&plain).contains("SecondaryShortCuts")) << WriteText(&plain).constData();
}

TEST_F(FormMenuTest, DestroyHandleTakesTheChildrensHandlesAndThePlatformWindowButKeepsTheForms)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    auto* child = new TMenuTestButton(form.get());
    child->SetParent(form.get());
    form->SetBounds(20, 20, 200, 120);
    form->Show();
    ASSERT_TRUE(WaitUntil([&] { return form->NativeWindow() && form->NativeWindow()->isExposed(); }));
    const HWND formHandle = form->Handle();
    ASSERT_TRUE(child->HandleAllocated());
    ASSERT_NE(form->NativeWindow()->handle(), nullptr);

    form->DestroyHandle();
    EXPECT_FALSE(child->HandleAllocated());
    EXPECT_EQ(form->Handle(), formHandle);
    EXPECT_EQ(ObjectFromHWND(formHandle), form.get());
    EXPECT_TRUE(form->NativeWindow() == nullptr || form->NativeWindow()->handle() == nullptr);
    // Shown again, the window is made anew.
    form->Window().Widget()->show();
    EXPECT_TRUE(WaitUntil([&] { return form->NativeWindow() && form->NativeWindow()->isExposed(); }));
    form->Hide();
}

TEST_F(FormMenuTest, TheFormAndItsWindowedControlsCarryRecreatingWhileTheWindowIsMadeAnew)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    auto* panel = new TWinControl(form.get());
    panel->SetParent(form.get());
    auto* inner = new TMenuTestButton(form.get());
    inner->SetParent(panel);
    auto* graphic = new TGraphicControl(form.get());
    graphic->SetParent(form.get());

    form->UpdateRecreatingFlag(true);
    EXPECT_TRUE(form->ControlState() & csRecreating);
    EXPECT_TRUE(panel->ControlState() & csRecreating);
    EXPECT_TRUE(inner->ControlState() & csRecreating);
    EXPECT_FALSE(graphic->ControlState() & csRecreating);
    form->UpdateRecreatingFlag(false);
    EXPECT_FALSE(form->ControlState() & csRecreating);
    EXPECT_FALSE(inner->ControlState() & csRecreating);

    // A change of the window's flags makes it anew: the window's events meanwhile (it is hidden
    // and shown again) find the flag on the controls.
    form->SetBounds(30, 30, 200, 120);
    form->Show();
    ASSERT_TRUE(WaitUntil([&] { return form->NativeWindow() && form->NativeWindow()->isExposed(); }));
    TEventWatch watch([&] {
        if (inner->ControlState() & csRecreating)
            inner->SawRecreating = true;
    });
    form->Window().Widget()->installEventFilter(&watch);
    inner->SawRecreating = false;
    form->SetBorderStyle(bsToolWindow);
    form->Window().Widget()->removeEventFilter(&watch);
    EXPECT_TRUE(inner->SawRecreating);
    EXPECT_FALSE(inner->ControlState() & csRecreating);
    EXPECT_FALSE(form->ControlState() & csRecreating);
    form->Hide();
}

} // namespace

namespace {

struct TDesktopFontControl : TWinControl {
    using inherited = TWinControl;
    TDesktopFontControl() { FDesktopFont = true; }
};

TEST(DesktopFont, ASystemFontChangeGivesTheScreensIconFont)
{
    TFont& icon = Screen().IconFont();
    const QString before = icon.Name();
    icon.SetName(QStringLiteral("Noto Serif"));
    TDesktopFontControl control;
    control.Perform(CM_SYSFONTCHANGED);
    EXPECT_EQ(control.Font().Name(), QStringLiteral("Noto Serif"));
    EXPECT_TRUE(control.DesktopFont());
    TWinControl plain;
    plain.Perform(CM_SYSFONTCHANGED);
    EXPECT_NE(plain.Font().Name(), QStringLiteral("Noto Serif"));
    icon.SetName(before);
}

} // namespace
