// The form class on the offscreen platform: defaults, border styles, scaling, the close query,
// modal display, the emulated window and the kernel's view of the forms; on two offscreen
// screens the full-screen switch of a borderless form; under Xvfb the decoration as xprop sees it.
#include "Compat/Controls/Forms.h"

#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/MessageDialog.h"
#include "Platform/Ui/Screens.h"
#include "FormTestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using FormTestSupport::WaitUntil;

// Forms are initialized before each test, and TearDown drops any screens set by
// SetScreensForTesting so later tests see the real screens.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeForms(); }
    void TearDown() override { Ui::SetScreensForTesting(std::nullopt); }
};

TEST_F(FormTest, CreateNewDefaults)
{
    // CreateNew reads no resource, so these are the bare defaults, checked before any window
    // handle exists.
    std::unique_ptr<TForm> form(TForm::CreateNew());
    EXPECT_EQ(form->Color(), TColor(0xFFFFFF));
    EXPECT_TRUE(form->Enabled());
    EXPECT_EQ(form->AlphaBlendValue(), 255);
    EXPECT_FALSE(form->AlphaBlend());
    EXPECT_EQ(form->PrintScale(), poProportional);
    EXPECT_EQ(form->PixelsPerInch(), 96);
    EXPECT_FALSE(form->Scaled());
    EXPECT_EQ(form->BorderStyle(), bsSizeable);
    EXPECT_EQ(form->Position(), poDefaultPosOnly);
    EXPECT_EQ(form->DefaultMonitor(), dmActiveForm);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Window().Visible());
    EXPECT_TRUE(form->IsFormWindow());
    // No handle exists yet; the kernel test below obtains one through Handle().
    EXPECT_EQ(form->HandleAllocated(), false);
    // A new form appears in ApplicationForms at creation, without being shown.
    const std::vector<TForm*> forms = ApplicationForms();
    EXPECT_NE(std::find(forms.begin(), forms.end(), form.get()), forms.end());

    // Nested controls find their form; the top form is the root of the chain.
    auto* outer = new TWinControl(form.get());
    outer->SetParent(form.get());
    auto* inner = new TWinControl(form.get());
    inner->SetParent(outer);
    // Whether or not the top form is asked for, inner's chain inner, outer, form ends at the same
    // form.
    EXPECT_EQ(GetParentForm(inner, false), form.get());
    EXPECT_EQ(GetParentForm(inner, true), form.get());
    EXPECT_EQ(GetParentForm(form.get()), form.get());
    TWinControl loose;
    EXPECT_EQ(GetParentForm(&loose), nullptr);
    std::unique_ptr<TForm> docked(TForm::CreateNew());
    auto* host = new TWinControl(form.get());
    host->SetParent(outer);
    docked->SetParent(host);
    // A form docked inside another form's control is its own form when false is passed; true
    // climbs on to the outer form.
    EXPECT_EQ(GetParentForm(docked.get(), false), docked.get());
    EXPECT_EQ(GetParentForm(docked.get(), true), form.get());
    // Docked in a control that is in no form: no top form.
    TWinControl shelf;
    docked->SetParent(&shelf);
    EXPECT_EQ(GetParentForm(docked.get(), false), docked.get());
    EXPECT_EQ(GetParentForm(docked.get(), true), nullptr);
    // shelf goes out of scope before docked, so docked is reparented to its own window first.
    docked->SetParent(&docked->Window());
}

TEST_F(FormTest, BorderStylesMapToThePlatformAndReadBack)
{
    struct Case {
        TFormBorderStyle Set;
        Ui::TFormBorderStyle Platform;
        bool Transparency;
    };
    // bsNone and bsToolWindow are the only styles that turn transparency on.
    const Case cases[] = {
        {bsDialog, Ui::TFormBorderStyle::Single, false},   {bsSingle, Ui::TFormBorderStyle::Single, false},
        {bsNone, Ui::TFormBorderStyle::None, true},        {bsToolWindow, Ui::TFormBorderStyle::ToolWindow, true},
        {bsSizeable, Ui::TFormBorderStyle::Sizeable, false}, {bsSizeToolWin, Ui::TFormBorderStyle::SizeToolWin, false},
    };
    std::unique_ptr<TForm> form(TForm::CreateNew());
    for (const Case& c : cases) {
        form->SetBorderStyle(c.Set);
        EXPECT_EQ(form->Window().BorderStyle(), c.Platform) << int(c.Set);
        EXPECT_EQ(form->Window().Transparency(), c.Transparency) << int(c.Set);
        // bsSingle after bsDialog keeps the icons bsDialog removed: it reads as a dialog, as the
        // border style is derived from the platform's style and icons.
        const TFormBorderStyle expected = c.Set == bsSingle ? bsDialog : c.Set;
        EXPECT_EQ(form->BorderStyle(), expected) << int(c.Set);
    }
    std::unique_ptr<TForm> dialog(TForm::CreateNew());
    dialog->SetBorderStyle(bsDialog);
    // bsDialog removes the minimize and maximize icons.
    EXPECT_EQ(dialog->BorderIcons() & (Ui::biMinimize | Ui::biMaximize), 0);
    EXPECT_EQ(dialog->BorderStyle(), bsDialog);
    dialog->SetBorderIcons(dialog->BorderIcons() | Ui::biMinimize);
    // Adding the minimize icon back makes the form read as bsSingle, since the style is derived
    // from the icons.
    EXPECT_EQ(dialog->BorderStyle(), bsSingle);
}

TEST_F(FormTest, PixelsPerInchAndScaled)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetPixelsPerInch(20);
    // 20 is refused and read as 96, and Scaled stays off; 120 is kept and turns Scaled on.
    EXPECT_EQ(form->PixelsPerInch(), 96);
    EXPECT_FALSE(form->Scaled());
    form->SetPixelsPerInch(120);
    EXPECT_EQ(form->PixelsPerInch(), 120);
    EXPECT_TRUE(form->Scaled());
    // 0 is read as 96 as well.
    form->SetPixelsPerInch(0);
    EXPECT_EQ(form->PixelsPerInch(), 96);
    form->SetScaled(true);
    EXPECT_TRUE(form->Scaled());
    // SetScaled leaves PixelsPerInch unchanged.
    EXPECT_EQ(form->PixelsPerInch(), 96);
}

TEST_F(FormTest, CloseQueryIsAskedAgainAfterAnAbortedClose)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    int asked = 0;
    bool answer = true;
    // caNone in OnClose aborts a close that OnCloseQuery allowed.
    TCloseAction action = TCloseAction::caNone;
    form->OnCloseQuery = [&](TObject*, bool& canClose) {
        ++asked;
        canClose = answer;
    };
    form->OnClose = [&](TObject*, TCloseAction& a) { a = action; };
    form->Show();
    // The close is aborted by OnClose: the next close must ask again (the user may have edited).
    form->Close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(form->Visible());
    form->Close();
    EXPECT_EQ(asked, 2);
    // A False answer is asked every time.
    answer = false;
    form->Close();
    form->Close();
    EXPECT_EQ(asked, 4);
    // A completed close keeps the True answer until the form is activated or shown modally.
    answer = true;
    action = TCloseAction::caHide;
    form->Close();
    EXPECT_EQ(asked, 5);
    EXPECT_FALSE(form->Visible());
    // CloseQuery returns the kept answer without calling the handler, so asked stays at 5.
    EXPECT_TRUE(form->CloseQuery());
    EXPECT_EQ(asked, 5);
    // The zero-delay timer runs inside ShowModal's loop and closes the form. Showing the form
    // modally drops the kept answer, so the close asks again and asked becomes 6.
    QTimer::singleShot(0, [&] { form->Close(); });
    EXPECT_EQ(form->ShowModal(), 2);
    EXPECT_EQ(asked, 6);
}

TEST_F(FormTest, ShowModalOfAMaximisedFormStartsOnTheWorkArea)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The work area is 30 pixels in at the top and bottom; on an 800 by 600 screen at 0,0 it is
    // 800 by 540 at 0,30.
    const QRect work(screen.left(), screen.top() + 30, screen.width(), screen.height() - 60);
    Ui::SetScreensForTesting(std::vector<Ui::TScreenInfo>{{screen, QStringLiteral("one"), true, work}});
    std::unique_ptr<TForm> other(TForm::CreateNew());
    other->Show();
    for (TFormBorderStyle style : {bsSizeable, bsDialog}) {
        std::unique_ptr<TForm> form(TForm::CreateNew());
        form->SetBorderStyle(style);
        form->SetBounds(100, 100, 300, 200);
        form->SetWindowState(wsMaximized);
        TWindowState stateInside = wsMinimized;
        QRect frameInside;
        // The start values are the opposite of the expected ones, so a timer that never ran fails
        // the checks.
        bool modalAccepts = false, otherAccepts = true;
        // This callback runs inside ShowModal, records what the modal state looks like, then ends
        // the loop with mrOk.
        QTimer::singleShot(0, [&] {
            stateInside = form->WindowState();
            frameInside = form->OSXBounds();
            // The kernel finds the modal form among the forms: only it takes input.
            modalAccepts = FormAcceptsInput(form->Handle());
            otherAccepts = FormAcceptsInput(other->Handle());
            form->SetModalResult(Ui::mrOk);
        });
        EXPECT_EQ(form->ShowModal(), Ui::mrOk);
        EXPECT_TRUE(modalAccepts);
        EXPECT_FALSE(otherAccepts);
        // Once ShowModal returns, the other form takes input again.
        EXPECT_TRUE(FormAcceptsInput(other->Handle()));
        // A dialog stays maximised inside ShowModal. A sizeable form becomes a normal window
        // filling the work area, and its Position is set to poDesigned.
        if (style == bsDialog) {
            EXPECT_EQ(stateInside, wsMaximized);
        } else {
            EXPECT_EQ(stateInside, wsNormal);
            EXPECT_EQ(frameInside, work);
            EXPECT_EQ(form->Position(), poDesigned);
        }
    }
}

TEST_F(FormTest, EmulatedWindowAndTheKernelsForms)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetCaption(QStringLiteral("Kernel"));
    form->SetBounds(40, 50, 300, 200);
    EXPECT_EQ(form->Window().Caption(), QStringLiteral("Kernel"));
    const HWND h = form->Handle();
    ASSERT_NE(h, 0u);
    const TCreateParams& p = form->CreateParamsUsed();
    // The style must equal this value exactly; the disabled form below differs only by
    // WS_DISABLED.
    EXPECT_EQ(p.Style, 0x44000000u);
    EXPECT_EQ(p.WinClassName, QStringLiteral("TForm"));
    EXPECT_EQ(p.X, 40);
    EXPECT_EQ(p.Y, 50);
    EXPECT_EQ(p.Width, 0);
    EXPECT_EQ(p.WindowClass.style, CS_DBLCLKS);
    // The handle maps back to the form that owns it.
    EXPECT_EQ(ObjectFromHWND(h), form.get());
    // Window functions on the form's handle move and show the window.
    SetWindowPos(h, 0, 60, 70, 0, 0, SWP_NOSIZE);
    EXPECT_EQ(form->Window().Left(), 60);
    EXPECT_EQ(form->Window().Top(), 70);
    EXPECT_EQ(form->Width(), 300);
    // With SWP_NOMOVE the position stays at 60,70 while the size becomes 320 by 210.
    SetWindowPos(h, 0, 0, 0, 320, 210, SWP_NOMOVE);
    EXPECT_EQ(QRect(form->Left(), form->Top(), form->Width(), form->Height()), QRect(60, 70, 320, 210));
    ShowWindow(h, 5);
    EXPECT_TRUE(form->Window().Visible());
    EXPECT_TRUE(IsWindowVisible(h));
    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 70);
    // right is left plus width: 60 + 320 = 380.
    EXPECT_EQ(r.right, 380);
    // WindowFromPoint is queried only after the native window is exposed.
    ASSERT_TRUE(WaitUntil([&] { return form->NativeWindow() && form->NativeWindow()->isExposed(); }));
    // The point 100,100 lies inside 60..380 by 70..280, while 5,5 is outside every form.
    EXPECT_EQ(WindowFromPoint(POINT{100, 100}), h);
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), 0u);
    ShowWindow(h, 0);
    EXPECT_FALSE(form->Visible());

    // A disabled form's window is made disabled.
    std::unique_ptr<TForm> disabled(TForm::CreateNew());
    disabled->SetEnabled(false);
    disabled->HandleNeeded();
    EXPECT_EQ(disabled->CreateParamsUsed().Style, 0x44000000u | WS_DISABLED);
    // A window that can no longer be destroyed is logged when the form goes; nothing is raised.
    DestroyWindow(disabled->Handle());
    EXPECT_NO_THROW(disabled.reset());
}

TEST_F(FormTest, AlphaBlendSetsTheWindowsOpacity)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetAlphaBlendValue(128);
    // Setting the value alone leaves the opacity at 1. Once AlphaBlend is on, the opacity is
    // 128/255, about 0.502.
    EXPECT_FLOAT_EQ(form->Window().Opacity(), 1.0f);
    form->SetAlphaBlend(true);
    EXPECT_NEAR(form->Window().Opacity(), 128.0 / 255.0, 0.01);
    form->SetAlphaBlend(false);
    EXPECT_FLOAT_EQ(form->Window().Opacity(), 1.0f);
}

TEST_F(FormTest, CloseWithCaFreeFreesTheFormLater)
{
    TComponent owner;
    auto* form = TForm::CreateNew(&owner);
    form->OnClose = [](TObject*, TCloseAction& a) { a = TCloseAction::caFree; };
    form->Show();
    form->Close();
    // caFree defers the free: right after Close the owner still holds the form, and WaitUntil
    // polls until the owner has none.
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_TRUE(WaitUntil([&] { return owner.ComponentCount() == 0; }));
}

// ---- on two offscreen screens: 800 x 600 at (0, 0), 1024 x 768 at (800, 0) ----

TEST(VclFormTwoScreensChild, BorderlessFormCoveringTheSecondScreenGoesFullScreen)
{
    // The body runs only in the child that RunSelfOn starts on two screens; in a normal run it is
    // skipped.
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on two offscreen screens";
    InitializeForms();
    ASSERT_EQ(Ui::Screens().size(), 2u);
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetBorderStyle(bsNone);
    form->SetBounds(850, 40, 400, 300);
    form->Show();
    // At 850,40 and 400 by 300, the form lies on the second screen but does not cover it.
    EXPECT_FALSE(form->CoversMonitor());
    // These bounds are exactly the second screen's rectangle, so the form switches to full screen
    // and stays on top there.
    form->SetBounds(800, 0, 1024, 768);
    EXPECT_TRUE(form->CoversMonitor());
    EXPECT_TRUE(form->Window().FullScreen());
    EXPECT_EQ(form->FormStyle(), Ui::TFormStyle::StayOnTop);
    EXPECT_EQ(form->Window().ScreenIndex(), 1);
    // Moved off the rectangle: a normal window again, where it was put.
    form->SetBounds(820, 30, 500, 400);
    EXPECT_FALSE(form->CoversMonitor());
    EXPECT_FALSE(form->Window().FullScreen());
    EXPECT_EQ(form->FormStyle(), Ui::TFormStyle::Normal);
    EXPECT_EQ(QRect(form->Left(), form->Top(), form->Width(), form->Height()), QRect(820, 30, 500, 400));
    // A sizeable form covering the screen stays a normal window.
    form->SetBorderStyle(bsSizeable);
    // Only a borderless form switches; the same bounds leave a sizeable form a normal window.
    form->SetBounds(800, 0, 1024, 768);
    EXPECT_FALSE(form->CoversMonitor());

    // ShowModal of a maximised form on the second screen starts on that screen's work area.
    std::unique_ptr<TForm> modal(TForm::CreateNew());
    modal->SetBounds(900, 100, 300, 200);
    modal->SetWindowState(wsMaximized);
    QRect frameInside;
    QTimer::singleShot(0, [&] {
        frameInside = modal->OSXBounds();
        modal->SetModalResult(Ui::mrCancel);
    });
    EXPECT_EQ(modal->ShowModal(), Ui::mrCancel);
    // The modal form's bounds lie on the second screen, so its frame inside ShowModal is that
    // screen's work area.
    EXPECT_EQ(frameInside, Ui::Screens()[1].WorkArea);
}

TEST(VclFormTwoScreens, PresentationAndModalPlacement)
{
    // The test runs this binary again with a filter for the child tests, and passes only if the
    // child exits with 0 and reports one passed test.
    const TestSupport::TChildResult r =
        TestSupport::RunSelfOn(QStringLiteral("VclFormTwoScreensChild.*"), TestSupport::TwoOffscreenScreens());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

// ---- under Xvfb: the decoration the window manager is asked for ----

int Decorations(TForm& form)
{
    // xprop is run on the native id of the form's widget to read its _MOTIF_WM_HINTS property.
    const QString out = QString::fromLocal8Bit(
        TestSupport::RunToolServingEvents(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(form.Window().Widget()->winId()),
                                                                    QStringLiteral("_MOTIF_WM_HINTS")})
            .Output);
    // The first three hint fields are flags, functions and decorations. The function returns -1
    // unless the flags field has the value-2 bit set, and otherwise returns the third field; "=
    // 0x2, 0x0, 0x0" gives 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)")).match(out);
    if (!m.hasMatch() || !(m.captured(1).toUInt(nullptr, 16) & 2))
        return -1;
    return int(m.captured(3).toUInt(nullptr, 16));
}

TEST(VclFormXChild, BorderlessFormHasNoDecoration)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on Xvfb";
    InitializeForms();
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetBounds(100, 100, 320, 240);
    form->Show();
    ASSERT_TRUE(WaitUntil([&] { return form->NativeWindow() && form->NativeWindow()->isExposed(); }));
    // A sizeable, shown form is asked to have some decoration.
    EXPECT_GT(Decorations(*form), 0);
    form->SetBorderStyle(bsNone);
    EXPECT_TRUE(form->Window().Transparency());
    // The hints are polled until they report zero decorations.
    EXPECT_TRUE(WaitUntil([&] { return Decorations(*form) == 0; })) << Decorations(*form);
    form->Hide();
}

TEST(VclFormXTest, BorderlessFormUnderXvfb)
{
    TestSupport::TChildResult r;
    QString reason;
    // When RunSelfOnXvfb cannot run the child, it fills in the reason and the test is skipped with
    // it.
    if (!TestSupport::RunSelfOnXvfb(QStringLiteral("VclFormXChild.*"), {QStringLiteral("xprop")}, r, reason))
        GTEST_SKIP() << reason.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

} // namespace
