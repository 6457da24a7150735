// Speed buttons and bitmap buttons on a private Xvfb with real input from xdotool: a row of
// speed buttons (flat transparent, flat opaque, not flat, a group of two, disabled) hovered,
// pressed and clicked; a dialog with OK and Cancel bitmap buttons ended by Enter and Escape.
// Screenshots go to the temporary folder to be looked at.
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/BitBtns.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/SpeedButtons.h"
#include "Platform/Ui/ChildProcess.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::WaitUntil;

// Runs xdotool through RunToolServingEvents and records a non-fatal failure carrying the tool's
// output when it exits with anything but 0. The answer tells whether it exited with 0; the calls
// in this test ignore it.
bool Xdotool(const QStringList& args)
{
    const TestSupport::TToolResult r = TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), args);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    return r.ExitCode == 0;
}

// Moves the real pointer to the control's centre, shifted dx pixels right, turned into screen
// coordinates by LocalToScreen. The wait's condition never holds, so it is a fixed 150 ms pause.
// Example: a 68 by 28 button with dx 200 aims at local point (234, 14), far past its own right
// edge.
void MoveTo(TVclControl* c, int dx = 0)
{
    const QPointF p = c->LocalToScreen(QPointF(c->Width() / 2 + dx, c->Height() / 2));
    Xdotool({QStringLiteral("mousemove"), QString::number(int(p.x())), QString::number(int(p.y()))});
    WaitUntil([] { return false; }, 150);
}

// The same fixed pause, used after input whose effect has no condition to wait for.
void Settle() { WaitUntil([] { return false; }, 150); }

// Form stream for the dialog: an OK-kind and a Cancel-kind bitmap button side by side, the OK one
// first in tab order.
const char* const DialogText =
    "object GlyphDialog: TForm\n"
    "  Left = 100\n  Top = 100\n  Width = 300\n  Height = 140\n  Caption = 'Glyph dialog'\n"
    "  object OKButton: TBitBtn\n    Left = 40\n    Top = 50\n    Width = 100\n    Height = 30\n"
    "    Kind = bkOK\n    TabOrder = 0\n  end\n"
    "  object CancelButton: TBitBtn\n    Left = 150\n    Top = 50\n    Width = 100\n    Height = 30\n"
    "    Kind = bkCancel\n    TabOrder = 1\n  end\n"
    "end\n";

// Builds the dialog and answers the modal result as an int. The zero-delay timer runs its callback
// inside ShowModal's loop, so the window exists by then. The callback waits for exposure,
// activates the window, optionally saves a screenshot, types the key, then waits up to 2000 ms for
// a nonzero ModalResult.
int RunDialog(const QString& key, const QString& screenshot)
{
    std::unique_ptr<TForm> form(TForm::CreateNew<TForm>());
    form->ReadFormStream(QByteArray(DialogText), QStringLiteral("GlyphDialog"));
    QTimer::singleShot(0, [&] {
        QWidget* window = form->Widget()->window();
        if (!WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); })) {
            ADD_FAILURE() << "the dialog never showed";
            // 99 is neither expected result, so the caller's check fails while the modal loop
            // still ends instead of hanging.
            form->SetModalResult(99);
            return;
        }
        // xdotool key goes to the focused window, so the dialog must be active before the key is
        // typed.
        window->activateWindow();
        WaitUntil([&] { return window->isActiveWindow(); });
        Settle();
        if (!screenshot.isEmpty())
            window->grab().save(screenshot);
        Xdotool({QStringLiteral("key"), key});
        if (!WaitUntil([&] { return form->ModalResult() != 0; }, 2000)) {
            ADD_FAILURE() << "the key did not end the dialog";
            form->SetModalResult(99);
        }
    });
    // Does not return until a key, or the failure path's 99, sets ModalResult.
    return int(form->ShowModal());
}

TEST(GlyphButtonsXTest, SpeedButtonsAndBitmapButtonsUnderRealInput)
{
    // In the parent, reruns this suite in a child on Xvfb with xdotool required. It skips with the
    // reason when that cannot start, and passes or fails on the child's exit code. Only the child
    // runs the body below.
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("GlyphButtonsXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    InitializeAppScreen();
    std::unique_ptr<TForm> form(TForm::CreateNew<TForm>());
    form->SetBounds(50, 50, 460, 120);
    form->SetCaption(QStringLiteral("Speed buttons"));
    // Even-indexed buttons get the OK glyph and odd ones the Retry glyph.
    TBitmap* ok = TBitBtn::KindGlyph(bkOK);
    TBitmap* retry = TBitBtn::KindGlyph(bkRetry);
    struct TMade {
        const char* Caption;
        bool Flat, Transparent;
        int Group;
        bool Enabled;
    };
    // Index 1 is flat but opaque, index 2 not flat, indexes 3 and 4 share group 1, and index 5 is
    // disabled.
    const TMade made[] = {
        {"Flat", true, true, 0, true},  {"Opaque", true, false, 0, true}, {"Raised", false, true, 0, true},
        {"One", true, true, 1, true},   {"Two", true, true, 1, true},     {"Off", true, true, 0, false},
    };
    std::vector<TSpeedButton*> buttons;
    // One click counter per button. Each OnClick captures its index by value and the vector by
    // reference; the form is reset while the vector is still alive.
    std::vector<int> clicks(std::size(made), 0);
    for (size_t i = 0; i < std::size(made); ++i) {
        // The form is passed as owner and parent; the pointers kept in buttons are not deleted
        // here.
        auto* b = new TSpeedButton(form.get());
        b->SetParent(form.get());
        // A 72-pixel step with 68-pixel width leaves 4-pixel gaps; the last button spans x 370 to
        // 438 inside the 460-wide form.
        b->SetBounds(10 + int(i) * 72, 20, 68, 28);
        b->SetCaption(QString::fromLatin1(made[i].Caption));
        b->SetFlat(made[i].Flat);
        b->SetTransparent(made[i].Transparent);
        b->SetGroupIndex(made[i].Group);
        b->SetGlyph(i % 2 ? retry : ok);
        b->SetEnabled(made[i].Enabled);
        b->OnClick = [&clicks, i](Ui::TControl*) { ++clicks[i]; };
        buttons.push_back(b);
    }
    form->Show();
    QWidget* window = form->Widget()->window();
    // Stops the test if the window never shows, since every later step needs real pointer input on
    // it.
    ASSERT_TRUE(WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    Settle();
    const QString dir = QDir::temp().absolutePath();
    window->grab().save(dir + QStringLiteral("/quenvaro-test-speedbuttons.png"));

    // Hovering a flat button raises it; the opaque one paints its filled face.
    MoveTo(buttons[1]);
    EXPECT_TRUE(WaitUntil([&] { return buttons[1]->MouseInControl(); }, 2000));
    window->grab().save(dir + QStringLiteral("/quenvaro-test-speedbuttons-hover.png"));
    MoveTo(buttons[0]);
    // Going to button 0 also checks that hover has left button 1.
    EXPECT_TRUE(WaitUntil([&] { return buttons[0]->MouseInControl() && !buttons[1]->MouseInControl(); }, 2000));
    // A click clicks; the flat button is up again afterwards.
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return clicks[0] == 1; }, 2000));
    EXPECT_EQ(buttons[0]->State(), bsUp);
    MoveTo(buttons[2]);
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return clicks[2] == 1; }, 2000));
    // Pressed, held: the down look; moved away and released: no click.
    MoveTo(buttons[1]);
    Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return buttons[1]->State() == bsDown; }, 2000));
    window->grab().save(dir + QStringLiteral("/quenvaro-test-speedbuttons-pressed.png"));
    // Button 1 starts at x 82, so local x 34 + 200 puts the release at x 316, over button 4's area
    // (298 to 366), not on the pressed button.
    MoveTo(buttons[1], 200);
    Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    Settle();
    EXPECT_EQ(clicks[1], 0);
    EXPECT_EQ(buttons[1]->State(), bsUp);
    // The group: the second excludes the first; the disabled button does not click.
    MoveTo(buttons[3]);
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    // A grouped button stays down after its click.
    EXPECT_TRUE(WaitUntil([&] { return buttons[3]->Down(); }, 2000));
    MoveTo(buttons[4]);
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return buttons[4]->Down() && !buttons[3]->Down(); }, 2000));
    MoveTo(buttons[5]);
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    Settle();
    // The disabled button's OnClick must not run.
    EXPECT_EQ(clicks[5], 0);
    window->grab().save(dir + QStringLiteral("/quenvaro-test-speedbuttons-group.png"));
    // Destroys the form and its buttons before the dialogs run; the pointers in buttons are not
    // used after this.
    form.reset();

    // Enter must end the dialog with 1 and Escape with 2. Only the first run saves a screenshot;
    // the empty path skips the grab.
    EXPECT_EQ(RunDialog(QStringLiteral("Return"), dir + QStringLiteral("/quenvaro-test-bitbtn-dialog.png")), 1);
    EXPECT_EQ(RunDialog(QStringLiteral("Escape"), QString()), 2);
}

} // namespace
