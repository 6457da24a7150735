// Check boxes, radio buttons and push buttons on a shown form of the offscreen platform: the
// toggle cycle, mouse releases inside and outside, Space, accelerators, radio groups, dialog keys
// and a button's image list.
#include "Compat/Controls/Buttons.h"

#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh form at 0,0 sized 300 by 200, shown and activated. Add makes every
// control with the form as its owner, so the controls go when the form does.
class ButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeForms();
        Form.reset(TForm::CreateNew());
        Form->SetBounds(0, 0, 300, 200);
        Form->Show();
        Form->Activate();
        // Pending events from Show and Activate are handled before the test starts, so focus
        // checks like the one in the accelerator test find an active form.
        QApplication::processEvents();
    }
    // Resetting the pointer frees the form and with it, as their owner, the controls that Add made
    // and the image list of the last test.
    void TearDown() override { Form.reset(); }

    // Makes a T owned by the form and places it at x,y in the given parent, or in the form when
    // none is given. The radio-group test passes a panel to get a second group. Pending events are
    // handled before the control is returned.
    template <typename T>
    T* Add(int x, int y, const QString& caption, TWinControl* parent = nullptr)
    {
        auto* c = new T(Form.get());
        c->SetParent(parent ? parent : Form.get());
        c->SetLeft(x);
        c->SetTop(y);
        c->SetCaption(caption);
        QApplication::processEvents();
        return c;
    }

    // Simulates the notification the control gets when it is clicked: BN_CLICKED goes in the high
    // word of WParam (shifted by 16) and the low word stays 0.
    static LRESULT Clicked(TWinControl& c) { return c.Perform(CN_COMMAND, WPARAM(BN_CLICKED) << 16); }

    std::unique_ptr<TForm> Form;
};

TEST_F(ButtonsTest, CheckBoxesCycleThroughTheirStates)
{
    // Then lists the state expected after each click in turn, starting from From.
    struct TCase {
        const char* What;
        bool AllowGrayed;
        TCheckBoxState From;
        std::vector<TCheckBoxState> Then;
    };
    // For example, "three states" starting from cbUnchecked goes grayed, checked, unchecked and
    // grayed again, one click each, and fires OnClick four times.
    const TCase cases[] = {
        {"two states", false, cbUnchecked, {cbChecked, cbUnchecked, cbChecked}},
        {"three states", true, cbUnchecked, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
        {"grayed without AllowGrayed goes to checked", false, cbGrayed, {cbChecked, cbUnchecked}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto* box = Add<TCheckBox>(10, 10, QStringLiteral("Box"));
        box->SetAllowGrayed(c.AllowGrayed);
        box->SetState(c.From);
        int clicks = 0;
        box->OnClick = [&](Ui::TControl*) { ++clicks; };
        for (TCheckBoxState expected : c.Then) {
            Clicked(*box);
            EXPECT_EQ(box->State(), expected);
        }
        EXPECT_EQ(clicks, int(c.Then.size()));
        // Setting the state it has is no click.
        box->SetState(box->State());
        EXPECT_EQ(clicks, int(c.Then.size()));
        // The box is freed so the next case starts with a new one at the same place.
        delete box;
    }
}

TEST_F(ButtonsTest, MouseReleasesToggleOnlyInside)
{
    auto* box = Add<TCheckBox>(10, 10, QStringLiteral("Box"));
    auto* radio = Add<TRadioButton>(10, 40, QStringLiteral("Radio"));
    struct TCase {
        const char* What;
        float UpX, UpY;
        bool Toggles;
    };
    // A release away from the control cancels the click, for check boxes as for radio buttons.
    const TCase cases[] = {
        {"release inside", 5, 5, true},
        {"release to the right", 400, 5, false},
        {"release above", 5, -10, false},
    };
    // A press at 5,5 presses and focuses the control. The move then decides: a point outside the
    // control drops the pressed state, and a release there changes nothing.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TCheckBoxState before = box->State();
        box->MouseDown(mbLeft, Ui::ssLeft, 5.f, 5.f);
        EXPECT_TRUE(box->IsPressed());
        EXPECT_TRUE(box->Focused());
        box->MouseMove(Ui::ssLeft, c.UpX, c.UpY);
        EXPECT_EQ(box->IsPressed(), c.Toggles);
        box->MouseUp(mbLeft, TShiftState(0), c.UpX, c.UpY);
        EXPECT_FALSE(box->IsPressed());
        EXPECT_EQ(box->State() != before, c.Toggles);

        // The radio button is unchecked first, so Checked afterwards shows whether this release
        // clicked it.
        radio->SetChecked(false);
        radio->MouseDown(mbLeft, Ui::ssLeft, 5.f, 5.f);
        radio->MouseUp(mbLeft, TShiftState(0), c.UpX, c.UpY);
        EXPECT_EQ(radio->Checked(), c.Toggles);
    }
}

TEST_F(ButtonsTest, PlatformMouseEventsThroughTheWindow)
{
    // The same through the form's window, as input arrives: the window keeps sending the pressed
    // control the moves and the release wherever they happen.
    auto* box = Add<TCheckBox>(10, 10, QStringLiteral("Box"));
    // Events sent to the QWindow take the same path as real input. They do not call the control's
    // mouse methods directly.
    QWindow* window = Form->Window().Widget()->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, p, p, Form->Window().Widget()->mapToGlobal(p), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &e);
    };
    // The press at 15,15 hits the box placed at 10,10. The move to 250,150 leaves the box, so it
    // is no longer pressed and the release there leaves it unchecked.
    send(QEvent::MouseButtonPress, {15, 15}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {250, 150}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(box->IsPressed());
    send(QEvent::MouseButtonRelease, {250, 150}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(box->State(), cbUnchecked);
    // Press and release only a pixel apart, both inside the box: this time it is checked.
    send(QEvent::MouseButtonPress, {15, 15}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {16, 16}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(box->State(), cbChecked);
}

TEST_F(ButtonsTest, SpaceTogglesOnKeyUpAndAcceleratorsFocus)
{
    auto* box = Add<TCheckBox>(10, 10, QStringLiteral("&Remember"));
    auto* radio = Add<TRadioButton>(10, 40, QStringLiteral("&Other"));
    box->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(box->Focused());
    // Space works in two steps: key down only presses the box, key up toggles it and releases it.
    box->Perform(WM_KEYDOWN, VK_SPACE);
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_TRUE(box->IsPressed());
    box->Perform(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_FALSE(box->IsPressed());
    // Enter is nothing special for a check box.
    box->Perform(WM_KEYDOWN, VK_RETURN);
    box->Perform(WM_KEYUP, VK_RETURN);
    EXPECT_EQ(box->State(), cbChecked);

    struct TCase {
        const char* What;
        TButtonControl* Control;
        char16_t Key;
        LRESULT Result;
        bool FocusMoves;
    };
    // CM_DIALOGCHAR answers 1 for the letter after the &, in either case: 'r' matches "&Remember"
    // and 'O' matches "&Other".
    const TCase cases[] = {
        {"check box accelerator, either case", box, u'r', 1, true},
        {"not the accelerator", box, u'e', 0, false},
        {"radio button accelerator", radio, u'O', 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The focus goes back to the form first, so FocusMoves shows whether the accelerator moved
        // it.
        Form->SetFocus();
        QApplication::processEvents();
        const bool boxWas = box->Checked();
        EXPECT_EQ(c.Control->Perform(CM_DIALOGCHAR, c.Key), c.Result);
        QApplication::processEvents();
        EXPECT_EQ(c.Control->Focused(), c.FocusMoves);
        // The check box's accelerator also toggles it; the radio button's only focuses it.
        EXPECT_EQ(box->Checked() != boxWas, c.Control == box && c.Result == 1);
        EXPECT_FALSE(radio->Checked());
    }
}

TEST_F(ButtonsTest, ARadioButtonUnchecksItsSiblingsOfTheSameParent)
{
    auto* a = Add<TRadioButton>(10, 10, QStringLiteral("A"));
    auto* b = Add<TRadioButton>(10, 30, QStringLiteral("B"));
    auto* panel = Add<TPanel>(120, 10, QString());
    auto* c = Add<TRadioButton>(5, 5, QStringLiteral("C"), panel);
    // An unchecked radio button has no tab stop. Checking one gives it the tab stop and takes it
    // from the sibling it unchecks.
    EXPECT_FALSE(a->TabStop());
    int clicks = 0;
    b->OnClick = [&](Ui::TControl*) { ++clicks; };
    c->SetChecked(true);
    a->SetChecked(true);
    EXPECT_TRUE(a->TabStop());
    Clicked(*b);
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(b->TabStop());
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(a->TabStop());
    // c was checked before a and b, but it sits on the panel, so their clicks do not reach it.
    EXPECT_TRUE(c->Checked()); // another parent, another group
    EXPECT_EQ(clicks, 1);
    // Clicking a checked radio button changes nothing.
    Clicked(*b);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->Checked());
}

TEST_F(ButtonsTest, EnterAndEscapeClickTheDefaultAndCancelButtons)
{
    auto* ok = Add<TButton>(10, 10, QStringLiteral("OK"));
    auto* cancel = Add<TButton>(100, 10, QStringLiteral("Cancel"));
    auto* box = Add<TCheckBox>(10, 60, QStringLiteral("Box"));
    ok->SetDefault(true);
    ok->SetModalResult(1);
    cancel->SetCancel(true);
    cancel->SetModalResult(2);
    QStringList clicks;
    ok->OnClick = [&](Ui::TControl*) { clicks << QStringLiteral("ok"); };
    cancel->OnClick = [&](Ui::TControl*) { clicks << QStringLiteral("cancel"); };
    struct TCase {
        const char* What;
        TWinControl* Focus;
        uint16_t Key;
        LPARAM KeyData;
        QString Clicked;
        int ModalResult;
    };
    // Enter clicks the focused button if the focus is on a button, otherwise the default button.
    // Escape clicks the cancel button. With AltMask in the key data neither key does anything, and
    // the result is 0.
    const TCase cases[] = {
        {"Enter with the focus on a check box: the default button", box, VK_RETURN, 0, QStringLiteral("ok"), 1},
        {"Enter with the focus on Cancel: the focused button", cancel, VK_RETURN, 0, QStringLiteral("cancel"), 2},
        {"Escape: the cancel button", box, VK_ESCAPE, 0, QStringLiteral("cancel"), 2},
        {"Alt+Enter: nothing", box, VK_RETURN, LPARAM(AltMask), QString(), 0},
        {"Alt+Escape: nothing", box, VK_ESCAPE, LPARAM(AltMask), QString(), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        c.Focus->SetFocus();
        QApplication::processEvents();
        ASSERT_TRUE(c.Focus->Focused());
        clicks.clear();
        // Reset on each pass, so ModalResult shows only what the button clicked in this case set
        // (1 for OK, 2 for Cancel).
        Form->SetModalResult(0);
        const LRESULT r = Form->Perform(CM_DIALOGKEY, c.Key, c.KeyData);
        EXPECT_EQ(r, c.Clicked.isEmpty() ? 0 : 1);
        EXPECT_EQ(clicks, c.Clicked.isEmpty() ? QStringList() : QStringList{c.Clicked});
        EXPECT_EQ(Form->ModalResult(), c.ModalResult);
    }
    // Space clicks a focused button on its release.
    ok->SetFocus();
    QApplication::processEvents();
    clicks.clear();
    // As with the check box, the button is only pressed on key down; OnClick waits for the
    // release.
    ok->Perform(WM_KEYDOWN, VK_SPACE);
    EXPECT_TRUE(ok->IsPressed());
    EXPECT_TRUE(clicks.isEmpty());
    ok->Perform(WM_KEYUP, VK_SPACE);
    EXPECT_FALSE(ok->IsPressed());
    EXPECT_EQ(clicks, QStringList{QStringLiteral("ok")});
}

// A button that counts its repaint requests.
struct TCountingButton : TButton {
    using inherited = TButton;
    const TClassInfo* ClassType() const override { return ClassOf<TCountingButton>(); }
    using TButton::TButton;
    int Invalidations = 0;
    // Counts the request, then passes it on, so painting still happens and the grabs show the real
    // image.
    void Invalidate() override
    {
        ++Invalidations;
        inherited::Invalidate();
    }
};

TEST_F(ButtonsTest, AButtonShowingAnImageRepaintsWhenItsListChanges)
{
    auto* list = new TCustomImageList(Form.get());
    TBitmap red(16, 16);
    red.Clear(clRed);
    list->Add(&red, nullptr);
    auto* button = Add<TCountingButton>(10, 10, QStringLiteral("Go"));
    button->SetImages(list);
    button->SetImageIndex(0);
    // Makes the widget before grabbing it. The count of 1 shows the button has registered a single
    // change link with the list.
    button->HandleNeeded();
    EXPECT_EQ(list->ChangeLinkCount(), 1);

    // The button paints the image.
    const QImage shown = button->Widget()->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    // The test expects the list's red image to show at 10,12 of the button.
    EXPECT_EQ(shown.pixelColor(10, 12), QColor(255, 0, 0));

    button->Invalidations = 0;
    TBitmap blue(16, 16);
    blue.Clear(clBlue);
    // Replacing image 0 reaches the button through its change link as exactly one repaint request.
    // The next grab then shows the blue image.
    list->Replace(0, &blue, nullptr);
    EXPECT_EQ(button->Invalidations, 1);
    const QImage after = button->Widget()->grab().toImage();
    EXPECT_EQ(after.pixelColor(10, 12), QColor(0, 0, 255));

    // A freed list leaves the button without images (and no link to a dead list).
    delete list;
    EXPECT_EQ(button->Images(), nullptr);
    EXPECT_NO_THROW(button->Widget()->grab());
}

} // namespace
