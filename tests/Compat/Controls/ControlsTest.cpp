/*
 * Checks how the control layer turns platform input and calls into Windows-style messages and VCL
 * events, and the rules for bounds, constraints, parent properties, handles, tab order, erasing,
 * capture, painting and control canvases. TRecording wraps a control class: it logs every message
 * that reaches Dispatch and turns the mouse, click and wheel events into strings. Take drains that
 * log without WM_PAINT, WM_NCCALCSIZE and WM_SIZE. Tests drive a control either through the
 * platform's callbacks (MouseDown, KeyDown, key events sent to its widget) or with Perform and
 * SendMessage, then compare both logs. Take is called before the step under test so earlier
 * messages do not show up.
 */
#include "Compat/Controls/Controls.h"

#include "Compat/WinApi/Messages.h"
#include "Platform/Ui/Form.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// What reaches Dispatch, in order, and the VCL events the handlers fire.
template <typename Base>
struct TRecording : Base {
    // Every message number in the order Dispatch saw it, noted before the base class handles it.
    std::vector<uint32_t> Messages;
    QStringList Events;
    TRecording()
    {
        // A press notes the button number, the shift state in hex and the point, so one string
        // checks the button, the shift bits and the rounding.
        this->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
            Events << QStringLiteral("down%1 %2 %3,%4").arg(int(b)).arg(s, 0, 16).arg(x).arg(y);
        };
        this->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int32_t x, int32_t y) {
            Events << QStringLiteral("up%1 %2,%3").arg(int(b)).arg(x).arg(y);
        };
        this->OnClick = [this](Ui::TControl*) { Events << QStringLiteral("click"); };
        // Setting h marks the wheel step as handled, which keeps it from going on to an ancestor.
        this->OnMouseWheelUp = [this](TObject*, TShiftState, TPoint, bool& h) {
            Events << QStringLiteral("wheel-up");
            h = true;
        };
        this->OnMouseWheelDown = [this](TObject*, TShiftState, TPoint, bool& h) {
            Events << QStringLiteral("wheel-down");
            h = true;
        };
    }
    void Dispatch(TMessage& m) override
    {
        Messages.push_back(m.Msg);
        Base::Dispatch(m);
    }
    // The messages seen since the last call, without paint and bookkeeping noise.
    std::vector<uint32_t> Take()
    {
        std::vector<uint32_t> r;
        for (uint32_t m : Messages)
            if (m != WM_PAINT && m != WM_NCCALCSIZE && m != WM_SIZE)
                r.push_back(m);
        Messages.clear();
        return r;
    }
};
using TRecordingControl = TRecording<TGraphicControl>;
using TRecordingWinControl = TRecording<TWinControl>;

// A popup menu that notes where it was asked to pop up.
struct TNotingMenu : TPopupMenuBase {
    using inherited = TPopupMenuBase;
    const TClassInfo* ClassType() const override { return ClassOf<TNotingMenu>(); }
    std::vector<TPoint> At;
    // Records the requested point instead of showing a menu.
    void Popup(int32_t x, int32_t y) override { At.push_back({x, y}); }
};

TEST(ControlsTest, WheelDeltasStepBy120AndKeepTheirRemainder)
{
    struct TCase {
        const char* What;
        std::vector<int> Deltas;
        QStringList Steps;
        int Remainder;
    };
    // The remainder is kept between messages and each whole 120 fires one step. 40 + 40 + 40 = 120
    // gives one step on the third; 250 = 2 × 120 + 10; -130 = -120 - 10; 100 - 20 = 80 stays below
    // 120 and gives none.
    const TCase cases[] = {
        {"three times +40: one step on the third", {40, 40, 40}, {QStringLiteral("wheel-up")}, 0},
        {"+250: two steps, 10 left", {250}, {QStringLiteral("wheel-up"), QStringLiteral("wheel-up")}, 10},
        {"-130: one step down, -10 left", {-130}, {QStringLiteral("wheel-down")}, -10},
        {"+100 then -20: nothing", {100, -20}, {}, 80},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case uses a new control, so its remainder starts at zero.
        TRecordingControl control;
        for (int d : c.Deltas)
            control.Perform(WM_MOUSEWHEEL, WheelWParam(0, int16_t(d)), 0);
        EXPECT_EQ(control.Events, c.Steps);
        EXPECT_EQ(control.WheelAccumulator(), c.Remainder);
    }
}

TEST(ControlsTest, AWheelTurnNoChildHandlesClimbsToTheFirstAncestorThatDoes)
{
    TWinControl top;
    TRecordingWinControl middle;
    TVclControl child; // handles nothing
    middle.SetParent(&top);
    child.SetParent(&middle);
    int topTurns = 0;
    top.OnMouseWheel = [&](TObject*, TShiftState, int32_t, TPoint, bool& h) { ++topTurns, h = true; };
    // The turn climbs from child to middle, whose OnMouseWheelUp marks it handled, so Perform
    // returns 1 and top's handler never runs.
    EXPECT_EQ(child.Perform(WM_MOUSEWHEEL, WheelWParam(0, 120), 0), 1);
    EXPECT_EQ(middle.Events, QStringList{QStringLiteral("wheel-up")}); // the nearer one answered
    EXPECT_EQ(topTurns, 0);
    // With middle's handler gone, middle no longer answers and the turn goes on to top.
    middle.OnMouseWheelUp = nullptr;
    EXPECT_EQ(child.Perform(WM_MOUSEWHEEL, WheelWParam(0, 120), 0), 1);
    EXPECT_EQ(topTurns, 1);
    // Through the platform: the wheel's callback reports it handled, so the platform does not
    // hand the same turn to the parents a second time.
    bool handled = false;
    child.MouseWheel(0, 120, handled);
    EXPECT_TRUE(handled);
    // topTurns reaching 2 shows the platform call took the same climbing path as Perform.
    EXPECT_EQ(topTurns, 2);
}

TEST(ControlsTest, MouseMessagesBecomeVclEvents)
{
    TWinControl parent;
    parent.SetBounds(0, 0, 200, 200);
    TRecordingControl c;
    c.SetParent(&parent);
    c.SetBounds(10, 10, 50, 40);
    // Drains the messages from parenting and sizing, so the first comparison sees only the click's
    // messages.
    c.Take();

    // One click through the platform: OnClick once, from WM_LBUTTONUP; the platform's own click
    // adds nothing.
    c.MouseDown(mbLeft, Ui::ssLeft, 5.4f, 6.6f);
    c.MouseUp(mbLeft, 0, 5.0f, 6.0f);
    EXPECT_EQ(c.Take(), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(c.Events, (QStringList{QStringLiteral("down0 8 5,7"), QStringLiteral("click"), QStringLiteral("up0 5,6")}));
    EXPECT_FALSE(c.MouseCapture());

    // A release outside after a press inside: OnMouseUp, no click.
    c.Events.clear();
    c.Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(5, 5));
    // The release at x 500 lies outside the 50-pixel-wide control, so no click fires.
    c.Perform(WM_LBUTTONUP, 0, PointToLParam(500, 5));
    EXPECT_EQ(c.Events, (QStringList{QStringLiteral("down0 8 5,5"), QStringLiteral("up0 500,5")}));

    // Ctrl + left click asks for the context menu and nothing else.
    TNotingMenu menu;
    c.SetPopupMenu(&menu);
    c.Events.clear();
    c.Take();
    // MK_CONTROL with the left press turns into WM_CONTEXTMENU, and neither OnMouseDown nor
    // OnClick fires.
    c.Perform(WM_LBUTTONDOWN, MK_CONTROL | MK_LBUTTON, PointToLParam(5, 5));
    EXPECT_EQ(c.Take(), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_CONTEXTMENU}));
    EXPECT_TRUE(c.Events.isEmpty());
    ASSERT_EQ(menu.At.size(), 1u);
    // The point is the control's 10, 10 plus the click's 5, 5, with the parent at 0, 0.
    EXPECT_EQ(menu.At[0], (TPoint{15, 15})); // the click's screen point
    EXPECT_EQ(menu.PopupComponent, &c);

    // From the keyboard (-1, -1): at the control's top-left corner.
    c.Perform(WM_CONTEXTMENU, 0, PointToLParam(-1, -1));
    ASSERT_EQ(menu.At.size(), 2u);
    EXPECT_EQ(menu.At[1], (TPoint{10, 10}));

    // The middle button's release is delivered like the others.
    c.Events.clear();
    c.Take();
    c.MouseDown(mbMiddle, Ui::ssMiddle, 3.f, 4.f);
    c.MouseUp(mbMiddle, 0, 3.f, 4.f);
    EXPECT_EQ(c.Take(), (std::vector<uint32_t>{WM_MBUTTONDOWN, WM_MBUTTONUP}));
    EXPECT_EQ(c.Events, (QStringList{QStringLiteral("down2 20 3,4"), QStringLiteral("up2 3,4")}));
}

TEST(ControlsTest, DoubleClicksArriveAsASecondPressOnANonWindowedControl)
{
    TRecordingControl graphic;
    // A non-windowed control gets the double press as a plain WM_LBUTTONDOWN, with ssDouble kept
    // in the shift state its event reports.
    graphic.MouseDown(mbLeft, Ui::ssLeft | Ui::ssDouble, 1.f, 1.f);
    EXPECT_EQ(graphic.Take(), std::vector<uint32_t>{WM_LBUTTONDOWN});
    EXPECT_EQ(graphic.Events, QStringList{QStringLiteral("down0 48 1,1")}); // ssLeft | ssDouble

    TRecordingWinControl windowed;
    windowed.HandleNeeded(); // its window class has CS_DBLCLKS
    windowed.Take();
    windowed.MouseDown(mbLeft, Ui::ssLeft | Ui::ssDouble, 1.f, 1.f);
    // A windowed control's double press becomes WM_LBUTTONDBLCLK instead.
    EXPECT_EQ(windowed.Take(), std::vector<uint32_t>{WM_LBUTTONDBLCLK});
    windowed.MouseUp(mbLeft, 0, 1.f, 1.f);
}

TEST(ControlsTest, KeyDownThatClearsTheKeyStopsThePlatformButTheCharacterStillComes)
{
    TRecordingWinControl c;
    QStringList seen;
    // Setting key to 0 in OnKeyDown is returned to KeyDown's caller, and that is what stops the
    // platform's own handling.
    c.OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
        seen << QStringLiteral("keydown %1").arg(key);
        key = 0;
    };
    c.OnKeyPress = [&](TObject*, QChar& ch) { seen << QStringLiteral("press %1").arg(ch); };
    uint16_t key = 'A';
    QChar ch('a');
    c.Take();
    // KeyDown dispatches WM_KEYDOWN and then WM_CHAR from the same call, and the character goes
    // out even though the key was cleared.
    c.KeyDown(key, ch, 0);
    EXPECT_EQ(c.Take(), (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR}));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("keydown 65"), QStringLiteral("press a")}));
    EXPECT_EQ(key, 0);
}

TEST(ControlsTest, AKeyEventReachesTheActiveControlAsItsMessagePair)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 80, 60);
    TRecordingWinControl c;
    c.SetParent(&form);
    c.SetBounds(0, 0, 40, 30);
    c.HandleNeeded(); // the first window starts noting the platform's current event
    // Showing and activating the form and processing events come before SetFocus, so focus can
    // reach the control.
    form.Show();
    form.Activate();
    QApplication::processEvents();
    c.SetFocus(); // without TabStop: code may still focus it
    QApplication::processEvents();
    ASSERT_TRUE(c.IsFocused());
    QStringList chars;
    c.OnKeyPress = [&](TObject*, QChar& ch) { chars << QString::number(ch.unicode()); };
    struct TCase {
        int Key;
        Qt::KeyboardModifiers Mods;
        QString Text;
        std::vector<uint32_t> Messages;
        QStringList Chars;
    };
    // Plain A gives the character 97. Ctrl+A's text is the control character 1, which still comes
    // as WM_CHAR. The Left arrow has no text, so no WM_CHAR comes between its key messages.
    const TCase cases[] = {
        {Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), {WM_KEYDOWN, WM_CHAR, WM_KEYUP}, {QStringLiteral("97")}},
        {Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), {WM_KEYDOWN, WM_CHAR, WM_KEYUP}, {QStringLiteral("1")}},
        {Qt::Key_Left, Qt::NoModifier, QString(), {WM_KEYDOWN, WM_KEYUP}, {}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Key);
        c.Take();
        chars.clear();
        // Press and release go straight to the control's widget, and each yields its message in
        // order.
        QKeyEvent press(QEvent::KeyPress, k.Key, k.Mods, k.Text);
        QApplication::sendEvent(c.Widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, k.Key, k.Mods, k.Text);
        QApplication::sendEvent(c.Widget(), &release);
        EXPECT_EQ(c.Take(), k.Messages);
        EXPECT_EQ(chars, k.Chars);
    }
}

TEST(ControlsTest, BoundsAreIntegersOverTheFloatBounds)
{
    TRecordingControl c;
    // The platform's floats read rounded, ties to even.
    c.Ui::TControl::SetBounds(-0.5f, 2.5f, 10.5f, 11.5f);
    // -0.5 reads 0, 2.5 reads 2, 10.5 reads 10 and 11.5 reads 12.
    EXPECT_EQ(c.Left(), 0);
    EXPECT_EQ(c.Top(), 2);
    EXPECT_EQ(c.Width(), 10);
    EXPECT_EQ(c.Height(), 12);

    c.SetBounds(1, 2, 30, 40);
    c.Take();
    c.SetBounds(1, 2, 30, 40); // unchanged: nothing happens
    EXPECT_TRUE(c.Take().empty());
    c.SetWidth(31);
    // A real change sends WM_WINDOWPOSCHANGED, and Take would hide any WM_SIZE with it.
    EXPECT_EQ(c.Take(), std::vector<uint32_t>{WM_WINDOWPOSCHANGED});

    c.Constraints().SetMaxWidth(100);
    // MaxWidth 100 clamps the requested 150 to 100.
    c.SetWidth(150);
    EXPECT_EQ(c.Width(), 100);
    c.SetWidth(0); // MinWidth 0: no minimum
    EXPECT_EQ(c.Width(), 0);
    // A width of 0 is kept while ClientWidth reads 1.
    EXPECT_EQ(c.ClientWidth(), 1);
    c.Constraints().SetMinHeight(50);
    EXPECT_EQ(c.Height(), 50); // the constraint change re-checks the bounds
}

TEST(ControlsTest, SizeConstraintsPullTheOppositeLimitAlong)
{
    struct TCase {
        const char* What;
        // SetIndex 3 sets MinWidth, and any other value sets MaxWidth. WantMin and WantMax are
        // both limits afterwards.
        int MinW, MaxW, SetIndex, Value, WantMin, WantMax;
    };
    const TCase cases[] = {
        {"MinWidth 200 above MaxWidth 100 raises the maximum", 0, 100, 3, 200, 200, 200},
        {"MaxWidth 50 below MinWidth 80 lowers the minimum", 80, 0, 1, 50, 50, 50},
        {"MaxWidth 0 never changes MinWidth", 80, 100, 1, 0, 80, 0},
        {"MinWidth below the maximum leaves it", 0, 100, 3, 20, 20, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSizeConstraints s;
        s.SetMaxWidth(c.MaxW);
        s.SetMinWidth(c.MinW);
        int changes = 0;
        s.OnChange = [&](TObject*) { ++changes; };
        if (c.SetIndex == 3)
            s.SetMinWidth(c.Value);
        else
            s.SetMaxWidth(c.Value);
        EXPECT_EQ(s.MinWidth(), c.WantMin);
        EXPECT_EQ(s.MaxWidth(), c.WantMax);
        // Each set fires OnChange once, even when it also moves the other limit.
        EXPECT_EQ(changes, 1);
    }

    TVclControl control;
    control.SetBounds(4, 5, 20, 10);
    // Margins start at 3 on each side, so setting them to 3 again changes nothing and fires no
    // OnChange.
    EXPECT_EQ(control.Margins().Left(), 3);
    int changes = 0;
    control.Margins().OnChange = [&](TObject*) { ++changes; };
    control.Margins().SetBounds(3, 3, 3, 3);
    EXPECT_EQ(changes, 0);
    control.SetAlignWithMargins(true);
    EXPECT_EQ(control.Margins().ControlWidth(), 20); // no parent: the control's own width
    TWinControl parent;
    control.SetParent(&parent);
    // With a parent the margin box is 20 + 3 + 3 = 26 wide and starts at 4 - 3 = 1. The parent's
    // Padding stays 0.
    EXPECT_EQ(control.Margins().ControlWidth(), 26);
    EXPECT_EQ(control.Margins().ControlLeft(), 1);
    EXPECT_EQ(parent.Padding().Left(), 0);
}

TEST(ControlsTest, ReadStatePerformsTheSevenParentMessagesInOrder)
{
    TWinControl parent;
    TRecordingControl c;
    parent.Font().SetHeight(-20);
    bool readingSeen = false;
    // The callback runs during reading, while csReadingState is set.
    c.ReadState(&parent, [&] { readingSeen = c.ControlState() & csReadingState; });
    EXPECT_TRUE(readingSeen);
    std::vector<uint32_t> parentMessages;
    for (uint32_t m : c.Take())
        if (m != CM_FONTCHANGED) // the parent's font taken over changes the font
            parentMessages.push_back(m);
    EXPECT_EQ(parentMessages, (std::vector<uint32_t>{CM_PARENTCOLORCHANGED, CM_PARENTFONTCHANGED, CM_PARENTSHOWHINTCHANGED,
                                                CM_SYSFONTCHANGED, CM_PARENTBIDIMODECHANGED, CM_PARENTDOUBLEBUFFEREDCHANGED,
                                                CM_PARENTTABLETOPTIONSCHANGED}));
    EXPECT_EQ(c.Font().Height(), -20); // the parent's font
    // A font of its own clears ParentFont; the parent's later change no longer reaches it.
    c.Font().SetHeight(-30);
    EXPECT_FALSE(c.ParentFont());
    parent.Font().SetHeight(-12);
    EXPECT_EQ(c.Font().Height(), -30);
}

TEST(ControlsTest, WindowedControlsHaveHandlesOnDemandAndATabOrder)
{
    TRecordingWinControl parent;
    // No window exists until Handle() is first read.
    EXPECT_FALSE(parent.HandleAllocated());
    HWND h = parent.Handle();
    EXPECT_TRUE(parent.HandleAllocated());
    parent.Take();
    // A message sent to the raw handle reaches Dispatch and returns 0, and FindControl maps the
    // handle back to the control.
    EXPECT_EQ(SendMessage(h, WM_USER + 3, 1, 2), 0);
    EXPECT_EQ(parent.Take(), std::vector<uint32_t>{WM_USER + 3});
    EXPECT_EQ(FindControl(h), &parent);

    TWinControl a, b, c;
    for (TWinControl* w : {&a, &b, &c}) {
        w->SetParent(&parent);
        w->SetTabStop(true);
    }
    // Tab orders follow the order of parenting, so c, the third child, is 2.
    EXPECT_EQ(c.TabOrder(), 2);
    // A negative order puts c first, giving c, a, b, and 99 is then clamped to the last index, 2.
    c.SetTabOrder(-5);
    EXPECT_EQ(parent.TabList(), (std::vector<TVclControl*>{&c, &a, &b}));
    c.SetTabOrder(99);
    EXPECT_EQ(c.TabOrder(), 2);
    // From a control not in the list the search starts at the last entry: the first is found.
    TWinControl stranger;
    EXPECT_EQ(parent.FindNextControl(&stranger, true, true, true), &a);
    EXPECT_EQ(parent.FindNextControl(&a, true, true, true), &b);
    // Going backwards from a, the first entry, the search wraps round to c.
    EXPECT_EQ(parent.FindNextControl(&a, false, true, true), &c);
    b.SetTabStop(false);
    // b, once without TabStop, is skipped.
    EXPECT_EQ(parent.FindNextControl(&a, true, true, true), &c);

    // A failing window destruction is raised by DestroyHandle, and a destructor only logs it.
    auto doomed = std::make_unique<TWinControl>();
    HWND d = doomed->Handle();
    DestroyWindow(d); // gone behind the control's back
    EXPECT_THROW(doomed->DestroyHandle(), EOSError);
    auto quiet = std::make_unique<TWinControl>();
    DestroyWindow(quiet->Handle());
    EXPECT_NO_THROW(quiet.reset());
}

TEST(ControlsTest, EraseBackgroundFillsUnlessDoubleBufferedWithAnotherContext)
{
    // A control that records whether the erase filled: the brush fill goes to a bitmap's DC.
    TWinControl c;
    c.SetBounds(0, 0, 4, 4);
    c.SetColor(0x0000FF); // red
    TBitmap target(4, 4);
    HDC dc = target.Canvas().Handle();
    struct TCase {
        bool DoubleBuffered;
        LPARAM LParam; // 0: the DC itself
        bool Fills;
    };
    // A control that is not double-buffered fills whatever LParam is. A double-buffered one fills
    // only when LParam is the same DC as WParam; 7 and -1 leave the bitmap white.
    const TCase cases[] = {{false, 7, true}, {true, 0, true}, {true, 7, false}, {true, -1, false}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.DoubleBuffered << " " << k.LParam);
        // Each case first clears the bitmap to white in its own scene, so any fill seen comes from
        // this case.
        target.Canvas().BeginScene();
        target.Canvas().Clear(0xFFFFFFFF);
        target.Canvas().EndScene();
        c.SetDoubleBuffered(k.DoubleBuffered);
        target.Canvas().BeginScene();
        // WM_ERASEBKGND answers 1 whether or not it filled.
        EXPECT_EQ(c.Perform(WM_ERASEBKGND, WPARAM(dc), k.LParam == 0 ? LPARAM(dc) : k.LParam), 1);
        target.Canvas().EndScene();
        EXPECT_EQ(target.Pixel(1, 1) == 0x0000FF, k.Fills);
    }
}

TEST(ControlsTest, ControlAtPosAnswersOnlyOurControls)
{
    TWinControl panel;
    panel.SetBounds(0, 0, 100, 100);
    TGraphicControl graphic;
    graphic.SetParent(&panel);
    graphic.SetBounds(10, 10, 20, 20);
    Ui::TControl foreign; // a platform control that is no control of ours
    foreign.SetParent(&panel);
    foreign.SetBounds(50, 50, 20, 20);
    // ControlAtPos finds the graphic control at 15, 15 but not the platform control at 55, 55.
    EXPECT_EQ(panel.ControlAtPos({15, 15}), &graphic);
    EXPECT_EQ(panel.ControlAtPos({55, 55}), nullptr);
    // An ordinary mouse message over the foreign control is the panel's own.
    EXPECT_FALSE(IsControlMouseMsg(&panel, *std::make_unique<TMessage>(TMessage{WM_MOUSEMOVE, 0, PointToLParam(55, 55), 0})));
    foreign.SetParent(nullptr);
}

TEST(ControlsTest, AGraphicControlInAPanelGetsTheCapturedMouse)
{
    TWinControl panel;
    panel.SetBounds(0, 0, 100, 100);
    TRecordingControl graphic;
    graphic.SetParent(&panel);
    graphic.SetBounds(10, 20, 30, 30);
    // A graphic control has no window, so capturing it captures the panel's window, while
    // GetCaptureControl still names the graphic control.
    SetCaptureControl(&graphic);
    EXPECT_EQ(GetCapture(), panel.Handle());
    EXPECT_EQ(GetCaptureControl(), &graphic);
    EXPECT_TRUE(graphic.MouseCapture());
    graphic.Take();
    // A move far outside the graphic control, sent to the panel's window, reaches the graphic
    // control in its own coordinates.
    SendMessage(panel.Handle(), WM_MOUSEMOVE, 0, PointToLParam(90, 95));
    EXPECT_EQ(graphic.Take(), std::vector<uint32_t>{WM_MOUSEMOVE});
    graphic.Events.clear();
    SendMessage(panel.Handle(), WM_LBUTTONUP, 0, PointToLParam(15, 25));
    // The release at panel point 15, 25 reaches the graphic control as 15 - 10, 25 - 20 = 5, 5.
    EXPECT_EQ(graphic.Events, QStringList{QStringLiteral("up0 5,5")});
    SetCaptureControl(nullptr);
    // Clearing the capture control also releases the window capture.
    EXPECT_EQ(GetCapture(), 0u);
}

// A custom control that fills its client area in Paint.
struct TFilledControl : TCustomControl {
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TFilledControl>(); }
    // Paints counts Paint calls, SeenContext keeps the canvas's device context from the last
    // paint, and DuringPaint runs at the end of each paint.
    int Paints = 0;
    HDC SeenContext = 0;
    std::function<void()> DuringPaint;
    void Paint() override
    {
        ++Paints;
        Canvas().Brush().SetColor(0x00FF00); // green
        Canvas().FillRect(TRect{0, 0, Width(), Height()});
        SeenContext = Canvas().DeviceContext();
        if (DuringPaint)
            DuringPaint();
    }
};

TEST(ControlsTest, PaintDrawsOnTheControlsOwnCanvasAndReachesTheWidget)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 80, 60);
    TFilledControl c;
    c.SetParent(&form);
    c.SetBounds(10, 10, 40, 30);
    c.SetColor(0x0000FF);
    // Grabbing the widget renders it, which runs Paint, and the grab has the control's 40 by 30
    // size.
    const QImage image = c.Widget()->grab().toImage();
    EXPECT_GE(c.Paints, 1);
    ASSERT_EQ(image.size(), QSize(40, 30));
    // The centre shows Paint's green although Color is red, so what the widget shows is the
    // painted canvas.
    EXPECT_EQ(image.pixelColor(20, 15), QColor(0, 255, 0));
}

TEST(ControlsTest, AFifthControlCanvasFreesOnlyTheContextsItCanLock)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 300, 60);
    std::vector<std::unique_ptr<TFilledControl>> controls;
    for (int i = 0; i < 5; ++i) {
        controls.push_back(std::make_unique<TFilledControl>());
        controls.back()->SetParent(&form);
        controls.back()->SetBounds(i * 50, 0, 40, 40);
    }
    // Counts are compared with the value taken here, not with zero.
    const int before = ControlCanvasCount();
    // Painting the first four gives each canvas its own device context.
    for (int i = 0; i < 4; ++i)
        controls[size_t(i)]->Widget()->grab();
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(controls[size_t(i)]->Canvas().DeviceContext(), 0u) << i;
    EXPECT_EQ(ControlCanvasCount(), before + 4);
    // The second one is busy painting while the fifth asks for its context.
    controls[1]->Canvas().Lock();
    controls[4]->Widget()->grab();
    controls[1]->Canvas().Unlock();
    EXPECT_EQ(controls[0]->Canvas().DeviceContext(), 0u);
    EXPECT_NE(controls[1]->Canvas().DeviceContext(), 0u); // its paint was not broken
    EXPECT_EQ(controls[2]->Canvas().DeviceContext(), 0u);
    // The fifth control still had a context while it painted.
    EXPECT_NE(controls[4]->SeenContext, 0u);
    controls.clear();
    // Destroying the controls returns the count to its earlier value.
    EXPECT_EQ(ControlCanvasCount(), before);
}

} // namespace
