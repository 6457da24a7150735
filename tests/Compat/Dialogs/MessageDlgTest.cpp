// The message dialog: the layer's window built for each button set, the choice between it and
// the platform's message box, the test hook, and real keys on a private Xvfb.
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/StdCtrls.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Compat/Dialogs/MessageDlg.h"
#include "Compat/Dialogs/MessageForm.h"
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/MessageBoxAnswer.h"
#include "../Controls/WaitUntil.h"

#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Looks a button up by its component name; it is null when no component has that name or the
// component is not a TButton, so each caller checks for null before using it.
TButton* ButtonOf(TForm& form, const char* name) { return dynamic_cast<TButton*>(form.FindComponent(QString::fromLatin1(name))); }

// Every button: its control name, the caption without the marker and its result.
TEST(MessageDlgTest, EveryButtonHasItsNameCaptionAndResult)
{
    InitializeAppScreen();
    const struct {
        const char* Name;
        const char* Caption;
        int32_t Result;
    } table[] = {
        {"Yes", "Yes", 6},       {"No", "No", 7},           {"OK", "OK", 1},
        {"Cancel", "Cancel", 2}, {"Abort", "Abort", 3},     {"Retry", "Retry", 4},
        {"Ignore", "Ignore", 5}, {"All", "All", 12},        {"NoToAll", "No to All", 13},
        {"YesToAll", "Yes to All", 14}, {"Help", "Help", 0}, {"Close", "Close", 8},
    };
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(QStringLiteral("All of them"), mtInformation, 0xFFF, mbbOK));
    // Starting at -1 lets a first button at Left 0 pass the strictly-greater check. After that,
    // each row must stand further right than the row before, so the table's order is also the
    // expected left-to-right order of the buttons.
    int32_t lastLeft = -1;
    for (const auto& row : table) {
        TButton* b = ButtonOf(*form, row.Name);
        ASSERT_NE(b, nullptr) << row.Name;
        EXPECT_EQ(b->Caption(), QString::fromLatin1(row.Caption)) << row.Name;
        EXPECT_EQ(b->ModalResult(), row.Result) << row.Name;
        EXPECT_GT(b->Left(), lastLeft) << row.Name << " stands right of the button before it";
        // The button's right edge, Left plus Width, must not pass the form's width, so no button
        // is cut off.
        EXPECT_LE(b->Left() + b->Width(), form->Width()) << row.Name;
        lastLeft = b->Left();
    }
    // The form's caption comes from the dialog type. mtInformation gives "Information" here, and
    // mtConfirmation gives "Confirm" in the next test.
    EXPECT_EQ(form->Caption(), QStringLiteral("Information"));
    EXPECT_EQ(form->Message->Caption(), QStringLiteral("All of them"));
}

// The default button (OK before Yes before Retry) and the cancel button (Cancel before No before
// OK) of the sets the program uses.
TEST(MessageDlgTest, DefaultAndCancelButtonsOfEachSet)
{
    InitializeAppScreen();
    const struct {
        TMsgDlgButtons Buttons;
        const char* Default; // nullptr: none
        const char* Cancel;
    } cases[] = {
        {mbYes | mbNo, "Yes", "No"},
        {mbYes | mbNo | mbCancel, "Yes", "Cancel"},
        {mbOK, "OK", "OK"},
        {mbOK | mbCancel, "OK", "Cancel"},
        {mbYes | mbOK, "OK", "OK"},
        {mbRetry | mbCancel, "Retry", "Cancel"},
        {mbAbort | mbRetry | mbIgnore, "Retry", nullptr},
        {mbHelp, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TMessageForm> form(
            CreateMessageDialog(QStringLiteral("?"), mtConfirmation, c.Buttons, MsgDlgDefaultButton(c.Buttons)));
        // The names of all flagged buttons are joined, not just found. Two default buttons, say
        // Yes and OK, would give "YesOK" and fail the comparison, so this checks for exactly one
        // flagged button, or none.
        QString defaults, cancels;
        // Every button kind is tried. Kinds that are not in the set have no component, so the cast
        // gives null and they are skipped.
        for (int b = 0; b < MsgDlgBtnCount; ++b)
            if (auto* button = dynamic_cast<TButton*>(form->FindComponent(MsgDlgButtonName(TMsgDlgBtn(b))))) {
                if (button->Default())
                    defaults += button->Name();
                if (button->Cancel())
                    cancels += button->Name();
            }
        // A null entry in the table becomes an empty string, which means no button may carry that
        // flag.
        EXPECT_EQ(defaults, QString::fromLatin1(c.Default ? c.Default : "")) << c.Buttons;
        EXPECT_EQ(cancels, QString::fromLatin1(c.Cancel ? c.Cancel : "")) << c.Buttons;
        EXPECT_EQ(form->Caption(), QStringLiteral("Confirm"));
    }
}

TEST(MessageDlgTest, AnEmptyMessageStillFitsItsButtons)
{
    InitializeAppScreen();
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(QString(), mtWarning, mbYesNoCancel, mbbYes));
    TButton* yes = ButtonOf(*form, "Yes");
    TButton* cancel = ButtonOf(*form, "Cancel");
    ASSERT_TRUE(yes && cancel);
    EXPECT_GT(yes->Left(), 0);
    EXPECT_LT(cancel->Left() + cancel->Width(), form->Width());
    EXPECT_GE(yes->Width(), 50) << "at least the dialog's minimum button width";
    // With no text, the message label takes no height, but the buttons are still laid out with
    // margins inside the form.
    EXPECT_EQ(form->Message->Height(), 0);
}

TEST(MessageDlgTest, TheHookRecordsAndAnswersInOrder)
{
    // While it is in scope, the hook answers each MessageDlg call from its queue of results, in
    // order, and records the call's text, buttons and type instead of showing a dialog.
    TDialogAnswers answers;
    answers.PushResult(mrNo).PushResult(mrCancel);
    EXPECT_EQ(MessageDlg(QStringLiteral("Save changes?"), mtConfirmation, mbYesNoCancel, 0), mrNo);
    EXPECT_EQ(MessageDlg(QStringLiteral("Replace the file?"), mtWarning, mbOKCancel, 0), mrCancel);
    // The queue held two results, so this third call finds it empty and gets mrOk.
    EXPECT_EQ(MessageDlg(QStringLiteral("Done."), mtInformation, mbOK, 0), mrOk) << "an empty queue answers OK";
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(answers.Texts(), QStringList({"Save changes?", "Replace the file?", "Done."}));
    EXPECT_EQ(answers.Shown()[0].Buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(answers.Shown()[1].DlgType, mtWarning);
    {
        TDialogAnswers inner; // a nested hook takes over and gives back
        MessageDlg(QStringLiteral("inner"), mtError, mbOK, 0);
        // The inner hook records only the call made while it exists.
        EXPECT_EQ(inner.Shown().size(), 1u);
    }
    MessageDlg(QStringLiteral("outer again"), mtError, mbOK, 0);
    // The outer hook had 3 calls recorded. The call made under the inner hook was not added to it,
    // so one more call gives 4.
    EXPECT_EQ(answers.Shown().size(), 4u);
}

TEST(MessageDlgTest, AnotherThreadGetsNoDialog)
{
    int32_t answer = 0;
    // A non-GUI thread gets mrOk straight back. The check after join shows that no modal widget
    // was left open.
    std::thread worker([&answer] { answer = MessageDlg(QStringLiteral("from a worker"), mtError, mbYesNo, -1); });
    worker.join();
    EXPECT_EQ(answer, mrOk);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Without a modal form of ours the platform's message box asks, with the dialog's caption,
// buttons, default and escape button.
TEST(MessageDlgTest, WithoutAModalFormThePlatformBoxAsks)
{
    TestSupport::TShownMessageBox shown;
    // The lambda runs while the platform's box is answered by the button captioned with the first
    // argument. What the box showed is filled into shown.
    const int32_t answer = TestSupport::AnswerMessageBox(
        QStringLiteral("No to All"), shown,
        [] { return MessageDlg(QStringLiteral("Replace?"), mtConfirmation, mbYes | mbNo | mbNoToAll | mbYesToAll, 0); });
    EXPECT_EQ(answer, mrNoToAll);
    ASSERT_TRUE(shown.Shown);
    EXPECT_EQ(shown.Icon, QMessageBox::Question);
    // From Yes, No, No to All and Yes to All, the default rule picks Yes, since OK is not in the
    // set.
    EXPECT_EQ(shown.DefaultButton, QStringLiteral("Yes"));
    EXPECT_EQ(shown.Buttons.size(), 4);

    const int32_t help = TestSupport::AnswerMessageBox(
        QStringLiteral("Help"), shown, [] { return MessageDlg(QStringLiteral("Help?"), mtInformation, mbHelp, 0); });
    // shown is reused for the second box. The Help button answers mrNone.
    EXPECT_EQ(help, mrNone) << "Help answers 0";
}

// Inside a modal form the layer's own window asks.
TEST(MessageDlgTest, InsideAModalFormTheLayersWindowAsks)
{
    InitializeAppScreen();
    std::unique_ptr<TForm> owner(TForm::CreateNew<TForm>());
    owner->SetBounds(100, 100, 300, 200);
    QString shownClass;
    QString shownText;
    int32_t answer = -1;
    // A zero-delay timer runs the lambda inside the event loop of ShowModal. This way MessageDlg
    // is called while a modal form of ours is open.
    QTimer::singleShot(0, [&] {
        QWidget* window = owner->Widget()->window();
        TestSupport::WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        window->activateWindow();
        TestSupport::WaitUntil([&] { return window->isActiveWindow(); });
        // This timer is queued before MessageDlg blocks, so it runs inside the dialog's own loop.
        // If the platform's box comes up instead, it is rejected and its class is recorded, so the
        // test fails at the class check rather than hanging.
        QTimer::singleShot(50, [&] {
            TestSupport::WaitUntil([&] {
                for (TForm* f : ApplicationForms())
                    if (auto* m = dynamic_cast<TMessageForm*>(f); m && m->Window().IsModal()) {
                        shownClass = QStringLiteral("TMessageForm");
                        shownText = m->Message->Caption();
                        if (TButton* no = ButtonOf(*m, "No"))
                            no->Click();
                        return true;
                    }
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    shownClass = QStringLiteral("QMessageBox");
                    box->reject();
                    return true;
                }
                return false;
            });
        });
        answer = MessageDlg(QStringLiteral("Save the song?"), mtConfirmation, mbYesNo, 0);
        // Setting a modal result on the owner ends its loop, so ShowModal below returns.
        owner->SetModalResult(mrOk);
    });
    owner->ShowModal();
    EXPECT_EQ(shownClass, QStringLiteral("TMessageForm"));
    EXPECT_EQ(shownText, QStringLiteral("Save the song?"));
    EXPECT_EQ(answer, mrNo);
}

// Real keys on a private X server: Escape answers No on a Yes/No dialog, both in the platform's
// box and in the layer's window; Enter answers the default button.
TEST(MessageDlgXTest, EscapeAnswersNoAndEnterTheDefault)
{
    // The parent process runs this binary again on a private Xvfb, limited to MessageDlgXTest.*
    // and needing xdotool. It skips the test when that cannot be set up, and otherwise passes or
    // fails on the child's exit code. Only the child runs the checks below.
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("MessageDlgXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    InitializeAppScreen();
    // Only the first dialog shown in the layer's window is saved to this image.
    const QString shot = QDir::temp().filePath(QStringLiteral("quenvaro-test-messagedlg.png"));
    // Presses key once a modal window other than except is shown and active.
    const auto pressWhenShown = [](const QString& key, QWidget* except, const QString& screenshot) {
        QTimer::singleShot(0, [=] {
            QWidget* modal = nullptr;
            if (!TestSupport::WaitUntil([&] {
                    modal = QApplication::activeModalWidget();
                    // The owner's window is itself modal, so it is passed as except and is not
                    // mistaken for the dialog.
                    if (!modal || modal == except || !modal->windowHandle() || !modal->windowHandle()->isExposed())
                        return false;
                    modal->activateWindow(); // no window manager activates it
                    return modal->isActiveWindow();
                })) {
                ADD_FAILURE() << "no dialog showed";
                // Closing the stray modal lets the waiting MessageDlg return instead of blocking
                // the child.
                if (modal)
                    modal->close();
                return;
            }
            // The condition is never true, so WaitUntil runs for its full timeout of 200 as a
            // pause before the grab and the key press.
            TestSupport::WaitUntil([] { return false; }, 200);
            if (!screenshot.isEmpty())
                modal->grab().save(screenshot);
            const TestSupport::TToolResult r =
                TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
            EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        });
    };
    // No modal form of ours is open yet, so the platform's box asks. Escape gives No, and Return
    // gives the default button, Yes.
    pressWhenShown(QStringLiteral("Escape"), nullptr, QString());
    EXPECT_EQ(MessageDlg(QStringLiteral("Platform box: save changes?"), mtConfirmation, mbYesNo, 0), mrNo);
    pressWhenShown(QStringLiteral("Return"), nullptr, QString());
    EXPECT_EQ(MessageDlg(QStringLiteral("Platform box: continue?"), mtConfirmation, mbYesNo, 0), mrYes);

    std::unique_ptr<TForm> owner(TForm::CreateNew<TForm>());
    owner->SetBounds(100, 100, 300, 200);
    int32_t escape = -1, enter = -1;
    QTimer::singleShot(0, [&] {
        QWidget* window = owner->Widget()->window();
        TestSupport::WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        window->activateWindow();
        TestSupport::WaitUntil([&] { return window->isActiveWindow(); });
        // Here the owner's modal loop is running, so the layer's window asks, and the same two
        // keys must give the same two answers.
        pressWhenShown(QStringLiteral("Escape"), window, shot);
        escape = MessageDlg(QStringLiteral("The song \"Amazing Grace\" was changed.\nSave the changes?"), mtConfirmation,
                            mbYesNo, 0);
        pressWhenShown(QStringLiteral("Return"), window, QString());
        enter = MessageDlg(QStringLiteral("Continue?"), mtConfirmation, mbYesNo, 0);
        owner->SetModalResult(mrOk);
    });
    owner->ShowModal();
    EXPECT_EQ(escape, mrNo);
    EXPECT_EQ(enter, mrYes);
}

} // namespace
