// A dialog written as a form resource, run modally on a private Xvfb with real keys from
// xdotool: Enter ends it through the default button, Escape through the cancel button, Enter on
// the focused cancel button answers Cancel, and neither key ends it with a modifier held.
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/Edits.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/ScrollBars.h"
#include "Compat/Controls/StdCtrls.h"
#include "Platform/Ui/ChildProcess.h"
#include "WaitUntil.h"

#include <QDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::WaitUntil;

// The form resource the dialog is read from. OK carries Default = True and ModalResult = 1, and
// Cancel carries Cancel = True and ModalResult = 2, so the results 1 and 2 expected in the case
// table are those buttons' values. Edit1 comes first in the tab order and the two buttons come
// last.
const char* const DialogText =
    "object TestDialog: TForm\n"
    "  Left = 100\n  Top = 100\n  Width = 360\n  Height = 260\n  Caption = 'Test dialog'\n"
    "  object Label1: TLabel\n    Left = 12\n    Top = 14\n    Width = 60\n    Height = 16\n    Caption = '&Name:'\n  end\n"
    "  object Edit1: TEdit\n    Left = 80\n    Top = 10\n    Width = 160\n    Height = 24\n    TabOrder = 0\n"
    "    Text = 'Amazing Grace'\n  end\n"
    "  object CheckBox1: TCheckBox\n    Left = 12\n    Top = 44\n    Width = 160\n    Height = 20\n"
    "    Caption = '&Show chords'\n    TabOrder = 1\n  end\n"
    "  object GroupBox1: TGroupBox\n    Left = 12\n    Top = 70\n    Width = 228\n    Height = 80\n"
    "    Caption = 'Language'\n    TabOrder = 2\n"
    "    object Radio1: TRadioButton\n      Left = 10\n      Top = 22\n      Width = 200\n      Height = 20\n"
    "      Caption = '&First'\n      Checked = True\n      TabOrder = 0\n    end\n"
    "    object Radio2: TRadioButton\n      Left = 10\n      Top = 48\n      Width = 200\n      Height = 20\n"
    "      Caption = 'Se&cond'\n      TabOrder = 1\n    end\n"
    "  end\n"
    "  object ScrollBar1: TScrollBar\n    Left = 260\n    Top = 10\n    Width = 16\n    Height = 140\n"
    "    Kind = sbVertical\n    TabOrder = 3\n  end\n"
    "  object OK: TButton\n    Left = 160\n    Top = 180\n    Width = 80\n    Height = 28\n    Caption = 'OK'\n"
    "    Default = True\n    ModalResult = 1\n    TabOrder = 4\n  end\n"
    "  object Cancel: TButton\n    Left = 250\n    Top = 180\n    Width = 80\n    Height = 28\n    Caption = 'Cancel'\n"
    "    Cancel = True\n    ModalResult = 2\n    TabOrder = 5\n  end\n"
    "end\n";

// Shows the dialog modally; once it is on screen, focuses the named control (or leaves the
// focus where the dialog put it) and presses the keys one after the other with xdotool.
int RunDialog(const QString& focus, const QStringList& keys, const QString& screenshot = QString())
{
    // The form lives until RunDialog returns, after ShowModal has come back. The timer lambda
    // captures it by reference, so the lambda has to run while ShowModal is still serving events.
    std::unique_ptr<TForm> form(TForm::CreateNew<TForm>());
    // Fills the new, empty form from DialogText, naming the resource's top object "TestDialog".
    form->ReadFormStream(QByteArray(DialogText), QStringLiteral("TestDialog"));
    // A zero-delay single shot is delivered by the event loop that ShowModal runs below. The
    // focusing and key presses therefore happen while the dialog is modal and ShowModal is
    // blocked.
    QTimer::singleShot(0, [&] {
        QWidget* window = form->Widget()->window();
        // If the window is never exposed, the dialog is ended with 99, a result neither button
        // carries. ShowModal then returns and the result comparison fails instead of the run
        // hanging.
        if (!WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); })) {
            ADD_FAILURE() << "the dialog never showed";
            form->SetModalResult(99);
            return;
        }
        // xdotool sends keys to whatever has the focus, so the dialog is activated first. The wait
        // for activation is not checked; a dialog that stays inactive shows up later as keys that
        // did not end it.
        window->activateWindow();
        WaitUntil([&] { return window->isActiveWindow(); });
        if (!focus.isEmpty()) {
            // The control is looked up by its resource name. A name that is not found, or is not a
            // TWinControl, leaves the focus where the dialog put it.
            auto* control = dynamic_cast<TWinControl*>(form->FindComponent(focus));
            if (control)
                control->SetFocus();
        }
        // A predicate that is never true turns WaitUntil into a 200 ms pause that keeps serving
        // events.
        WaitUntil([] { return false; }, 200); // let the focus settle
        // Only the first case is given a path, so a single picture of the dialog as first shown is
        // saved.
        if (!screenshot.isEmpty())
            window->grab().save(screenshot);
        for (const QString& key : keys) {
            // Once a key has set a result, the remaining keys are skipped. In the modifier cases
            // the first key must leave ModalResult at 0 for the plain second key to be sent.
            if (form->ModalResult() != 0)
                break;
            const TestSupport::TToolResult r =
                TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
            EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
            // Waits up to a second for the key to end the dialog. After a modifier key that does
            // nothing, this wait runs its full length before the next key.
            WaitUntil([&] { return form->ModalResult() != 0; }, 1000);
        }
        // Every key was sent and the dialog is still open. The failure is recorded and 99 is
        // forced so ShowModal returns.
        if (form->ModalResult() == 0) {
            ADD_FAILURE() << "the keys did not end the dialog";
            form->SetModalResult(99);
        }
    });
    // ShowModal comes back once ModalResult is non-zero, set either by a button or by the 99
    // above.
    return int(form->ShowModal());
}

TEST(DialogXTest, EnterAndEscapeEndTheDialogThroughItsButtons)
{
    // In the parent process the test binary reruns itself, filtered to DialogXTest.*, on Xvfb with
    // xdotool required, and only the child's exit code is checked. When that setup is not
    // possible, the test is skipped with the reason given.
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("DialogXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    // The code from here on runs only in the child, on the private display.
    InitializeAppScreen();
    const struct {
        const char* Case;
        const char* Focus;
        QStringList Keys;
        int Result;
    } cases[] = {
        {"Enter in the edit: the default button", "Edit1", {QStringLiteral("Return")}, 1},
        {"Escape: the cancel button", "Edit1", {QStringLiteral("Escape")}, 2},
        {"Enter on the focused cancel button", "Cancel", {QStringLiteral("Return")}, 2},
        // With a modifier neither key ends it; the plain key after it does.
        {"Ctrl+Enter does nothing", "Edit1", {QStringLiteral("ctrl+Return"), QStringLiteral("Escape")}, 2},
        {"Shift+Escape does nothing", "Edit1", {QStringLiteral("shift+Escape"), QStringLiteral("Return")}, 1},
    };
    const QString shot = QDir::temp().filePath(QStringLiteral("quenvaro-test-dialog.png"));
    // Each case builds and runs a fresh dialog. Comparing the Case pointers picks out the first
    // row, which alone gets the screenshot path.
    for (const auto& c : cases)
        EXPECT_EQ(RunDialog(QString::fromLatin1(c.Focus), c.Keys, c.Case == cases[0].Case ? shot : QString()), c.Result)
            << c.Case;
}

} // namespace
