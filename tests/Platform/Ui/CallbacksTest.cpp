// The rest of the callbacks and services of controls and forms: styles and their triggers,
// inherited text settings, painting in a scene, notifications down the tree, files dragged in,
// the context-menu hook, keys cleared by the form, Tab through the tab list, mouse enter and
// leave, popup forms and the application's services.
#include "InputScenario.h"

#include "Platform/Ui/Application.h"
#include "Platform/Ui/PlatformBitmap.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QContextMenuEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace {

using TestSupport::WaitFor;

// Paints its whole local rectangle red, counting the paints and noting whether the last one ran
// inside a scene with a context. ClassType names this class, so the style lookup name derives from
// TGauge rather than TControl.
class TGauge : public Ui::TControl {
public:
    using inherited = Ui::TControl;
    const TClassInfo* ClassType() const override { return ClassOf<TGauge>(); }
    int Paints = 0;
    bool InScene = false;
    void Paint(Ui::TPlatformCanvas& canvas, const QRectF& dirty) override
    {
        ++Paints;
        InScene = canvas.BeginSceneCount() > 0 && canvas.Context() != nullptr;
        canvas.Fill().Color = 0xFFFF0000;
        canvas.FillRect(LocalRect(), 1);
        (void)dirty;
    }
};

TEST(StylesTest, LookupByClassNameElementsAndTriggersThatRepaint)
{
    Ui::TControl plain;
    // The default lookup name is the class name without its leading T plus "style": TControl gives
    // "Controlstyle" and TGauge "Gaugestyle".
    EXPECT_EQ(plain.DefaultStyleLookupName(), QStringLiteral("Controlstyle"));
    ASSERT_NE(plain.Style(), nullptr); // the book ignores case
    EXPECT_NE(plain.FindStyleResource(QStringLiteral("Background")), nullptr);
    // The control style has no "text" element, while "buttonstyle" has both "text" and
    // "foreground".
    EXPECT_EQ(plain.FindStyleResource(QStringLiteral("text")), nullptr);
    plain.SetStyleLookup(QStringLiteral("buttonstyle"));
    EXPECT_NE(plain.FindStyleResource(QStringLiteral("text")), nullptr);
    EXPECT_NE(plain.FindStyleResource(QStringLiteral("foreground")), nullptr);
    plain.SetStyleLookup(QStringLiteral("nosuchstyle"));
    // An unknown lookup name leaves no style at all, so no resource is found either.
    EXPECT_EQ(plain.Style(), nullptr);
    EXPECT_EQ(plain.FindStyleResource(QStringLiteral("background")), nullptr);

    // The factory builds a root with "track" nested under "content", and FindStyleResource still
    // finds it, so the search goes below the root's direct children; the root's lower-case name
    // does not stop the lookup under "Gaugestyle".
    Ui::RegisterStyle(QStringLiteral("Gaugestyle"), [] {
        auto root = std::make_unique<Ui::TStyleElement>(QStringLiteral("gaugestyle"));
        root->Add(QStringLiteral("content"))->Add(QStringLiteral("track"))->Color = 0xFF00FF00;
        return root;
    });
    Ui::TForm form;
    form.SetBounds(0, 0, 100, 100);
    TGauge gauge;
    gauge.SetBounds(0, 0, 40, 40);
    gauge.SetParent(&form);
    EXPECT_EQ(gauge.DefaultStyleLookupName(), QStringLiteral("Gaugestyle"));
    ASSERT_NE(gauge.FindStyleResource(QStringLiteral("track")), nullptr);
    EXPECT_EQ(gauge.FindStyleResource(QStringLiteral("track"))->Color, 0xFF00FF00u);

    form.Show();
    // The count is polled until the first paint lands, and the later checks compare against the
    // count at that point.
    ASSERT_TRUE(WaitFor([&] { return gauge.Paints > 0; }));
    const int before = gauge.Paints;
    gauge.SetTrigger(QStringLiteral("IsPressed"), true);
    // Trigger names match regardless of case.
    EXPECT_TRUE(gauge.Trigger(QStringLiteral("ispressed")));
    EXPECT_TRUE(WaitFor([&] { return gauge.Paints > before; }));
    const int after = gauge.Paints;
    // Setting and then clearing a name=value trigger leaves it off but still brings another paint.
    gauge.SetTrigger(QStringLiteral("ButtonState=bsDown"), true);
    gauge.SetTrigger(QStringLiteral("ButtonState=bsDown"), false);
    EXPECT_FALSE(gauge.Trigger(QStringLiteral("ButtonState=bsDown")));
    EXPECT_TRUE(WaitFor([&] { return gauge.Paints > after; }));
    gauge.SetParent(nullptr);
}

TEST(StylesTest, TextSettingsComeFromTheNearestAncestorThatHasThem)
{
    Ui::TForm form;
    Ui::TControl panel, label;
    panel.SetParent(&form);
    label.SetParent(&panel);
    // With no settings anywhere, the label gets default-constructed settings.
    EXPECT_EQ(label.ResultingTextSettings(), Ui::TTextSettings());
    Ui::TTextSettings big;
    big.Font.Family = QStringLiteral("DejaVu Sans");
    big.Font.Size = 20;
    big.FontColor = 0xFF0000FF;
    big.WordWrap = true;
    big.Trimming = Ui::TTextTrimming::Word;
    big.HorzAlign = Ui::TTextAlign::Center;
    form.SetTextSettings(big);
    EXPECT_EQ(label.ResultingTextSettings(), big);
    Ui::TTextSettings own = big;
    own.Font.Size = 9;
    panel.SetTextSettings(own);
    // The panel's own settings take precedence over the form's for everything below it.
    EXPECT_EQ(label.ResultingTextSettings(), own);
    panel.ResetTextSettings();
    EXPECT_FALSE(panel.HasOwnTextSettings());
    // After the reset the panel no longer has settings of its own, so the label reaches the form's
    // again.
    EXPECT_EQ(label.ResultingTextSettings(), big);
}

TEST(CallbacksTest, PaintRunsInASceneOnTheControlsWidget)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 100, 100);
    TGauge gauge;
    gauge.SetBounds(10, 10, 40, 30);
    gauge.SetParent(&form);
    form.Show();
    // grab() renders the form into an image, so the paint has run by the time InScene is read.
    const QImage shot = form.Widget()->grab().toImage();
    EXPECT_TRUE(gauge.InScene);
    // gauge covers 10..50 by 10..40, so 20,20 is red and 60,60 lies outside it.
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(255, 0, 0));
    EXPECT_NE(shot.pixelColor(60, 60), QColor(255, 0, 0));
    gauge.SetParent(nullptr);
}

class TNotified : public Ui::TControl {
public:
    int Absolute = 0, Reparented = 0, Resized = 0;
    void DoAbsoluteChanged() override { ++Absolute; }
    void AncestorParentChanged() override { ++Reparented; }
    void Resize() override
    {
        ++Resized;
        // Calls the base Resize, so the control's usual handling still runs.
        TControl::Resize();
    }
};

TEST(CallbacksTest, MovesResizesAndReparentingReachTheDescendants)
{
    Ui::TForm a, b;
    Ui::TControl panel;
    TNotified child;
    panel.SetParent(&a);
    child.SetParent(&panel);
    // Reset after the setup, so only the calls caused below are counted.
    child.Absolute = child.Reparented = 0;
    panel.SetPosition(QPointF(5, 5));
    EXPECT_EQ(child.Absolute, 1);
    // Moving the parent changes the child's absolute place but not its size, so Resize is not
    // called.
    EXPECT_EQ(child.Resized, 0);
    panel.SetParent(&b);
    EXPECT_EQ(child.Reparented, 1);
    int onResize = 0;
    child.OnResize = [&](Ui::TControl*) { ++onResize; };
    // The second SetSize repeats the same size and fires neither Resize nor OnResize, so both
    // counts stay at 1.
    child.SetSize(10, 20);
    child.SetSize(10, 20);
    EXPECT_EQ(child.Resized, 1);
    EXPECT_EQ(onResize, 1);
}

class TDropTarget : public Ui::TControl {
public:
    // Each drag callback appends a line, so the order of enter, drop and leave can be checked.
    std::vector<std::string> Log;
    void DragOver(const Ui::TDragObject& d, Ui::TDragOperation& op) override
    {
        // Logs the number of files and the position as "x,y", then accepts as a copy, which is why
        // the enter event comes back accepted with CopyAction.
        Log.push_back("over " + std::to_string(d.Files.size()) + " " + TestSupport::Pos(float(d.Position.x()), float(d.Position.y())));
        op = Ui::TDragOperation::Copy;
    }
    void DragDrop(const Ui::TDragObject& d) override { Log.push_back("drop " + d.Files.join(QLatin1Char('|')).toStdString()); }
    void DragLeave() override { Log.push_back("leave"); }
};

TEST(CallbacksTest, FilesDraggedOverAndDroppedOnAControl)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 100, 100);
    TDropTarget target;
    target.SetBounds(0, 0, 80, 80);
    target.SetParent(&form);
    form.Show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a song.txt")), QUrl(QStringLiteral("https://example.org/x")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/b.png"))});
    // As Qt delivers a drag: enter, then the drop (or a leave) to the control that took it.
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    // The enter event reaches DragOver with its own position, 5,6.
    QCoreApplication::sendEvent(target.Widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(7, 8), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    // The drop at 7,8 logs only "drop", with no DragOver before it.
    QCoreApplication::sendEvent(target.Widget(), &drop);
    QDragEnterEvent again(QPoint(1, 2), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target.Widget(), &again);
    QDragLeaveEvent leave;
    // The second enter logs its own "over", and the leave then reaches DragLeave.
    QCoreApplication::sendEvent(target.Widget(), &leave);
    // Only local files travel: the web address is left out.
    EXPECT_EQ(target.Log,
              (std::vector<std::string>{"over 2 5,6", "drop /tmp/a song.txt|/tmp/b.png", "over 2 1,2", "leave"}));
    target.SetParent(nullptr);
}

class TMenuHost : public Ui::TControl {
public:
    bool Shows = false;
    std::vector<QPointF> Asked;
    // Records each point it is asked at and answers Shows; false sends the question on to the
    // parent.
    bool ShowContextMenu(const QPointF& p) override
    {
        Asked.push_back(p);
        return Shows;
    }
};

TEST(CallbacksTest, TheContextMenuHookAsksTheParentsUntilOneShowsAMenu)
{
    Ui::TForm form;
    form.SetBounds(0, 0, 100, 100);
    TMenuHost outer, inner;
    outer.SetBounds(0, 0, 90, 90);
    outer.SetParent(&form);
    inner.SetBounds(0, 0, 50, 50);
    inner.SetParent(&outer);
    // Only outer shows a menu; inner keeps the default false.
    outer.Shows = true;
    form.Show();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 4), QPoint(103, 104));
    QCoreApplication::sendEvent(inner.Widget(), &e);
    // Both hooks get the event's global position 103,104, not the local 3,4.
    EXPECT_EQ(inner.Asked, std::vector<QPointF>{QPointF(103, 104)});
    EXPECT_EQ(outer.Asked, std::vector<QPointF>{QPointF(103, 104)});
    inner.SetParent(nullptr);
}

// The form's key callback clears a key: the active control never sees it.
class TFilteringForm : public Ui::TForm {
public:
    void KeyDown(uint16_t& key, QChar& ch, Ui::TShiftState s) override
    {
        // Qt::Key_X has the code of the upper-case letter. Clearing key and character before the
        // base call keeps the key from the active control.
        if (key == 'X') {
            key = 0;
            ch = QChar();
        }
        TForm::KeyDown(key, ch, s);
    }
};

TEST(CallbacksTest, KeysClearedByTheFormAndTabThroughTheTabList)
{
    TestSupport::TInputLog log;
    TFilteringForm form;
    form.SetBounds(0, 0, 200, 100);
    TestSupport::TLogControl first("First", log), second("Second", log), skipped("Skipped", log);
    // Added as Second, Skipped, First, while the tab order puts First before Second and Skipped
    // cannot take the focus.
    for (auto* c : {&second, &skipped, &first}) // child order differs from the tab order
        c->SetParent(&form);
    first.SetTabOrder(0);
    second.SetTabOrder(1);
    first.SetCanFocus(true);
    second.SetCanFocus(true);
    form.Show();
    form.Activate();
    // Activation and focus are polled because they do not take effect at once.
    ASSERT_TRUE(WaitFor([&] { return form.Active(); }));
    first.SetFocus();
    ASSERT_TRUE(WaitFor([&] { return first.IsFocused(); }));
    QWindow* window = form.Widget()->windowHandle();
    auto key = [&](int qtKey, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Injects the press at the window, as the platform would, so the form's key callback runs
        // before the focused control sees the key.
        qt_handleKeyEvent(window, QEvent::KeyPress, qtKey, mods, text, false, 1);
    };
    log.Lines.clear();
    key(Qt::Key_X, QStringLiteral("x"));
    key(Qt::Key_Y, QStringLiteral("y"));
    // Only 'y' arrives, as key code 89 ('Y') with its character.
    EXPECT_EQ(log.Lines, std::vector<std::string>{"keydown First 89 'y'"});
    log.Lines.clear();
    key(Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_TRUE(second.IsFocused());
    key(Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_TRUE(first.IsFocused()); // round again; Skipped cannot take the focus
    key(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_TRUE(second.IsFocused());
    EXPECT_EQ(form.ActiveControl(), &second);
    // Each Tab is logged as a keydown on the focused control before exit and enter move the focus;
    // Backtab arrives as key 9 with Shift and steps back from First around to Second.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"keydown First 9", "exit First", "enter Second", "keydown Second 9",
                                                   "exit Second", "enter First", "keydown First 9", "exit First",
                                                   "enter Second"}));
    form.Hide();
}

class TEnterLeave : public Ui::TControl {
public:
    explicit TEnterLeave(std::vector<std::string>& log, const char* name) : FLog(log), FName(name) {}
    void MouseEnter() override
    {
        FLog.push_back("enter " + FName);
        TControl::MouseEnter();
    }
    void MouseLeave() override
    {
        FLog.push_back("leave " + FName);
        TControl::MouseLeave();
    }

private:
    std::vector<std::string>& FLog;
    std::string FName;
};

TEST(CallbacksTest, MouseEnterAndLeaveFollowThePointer)
{
    std::vector<std::string> log;
    Ui::TForm form;
    form.SetBounds(0, 0, 200, 100);
    TEnterLeave a(log, "A"), b(log, "B");
    a.SetBounds(0, 0, 50, 50);
    b.SetBounds(100, 0, 50, 50);
    a.SetParent(&form);
    b.SetParent(&form);
    form.Show();
    ASSERT_TRUE(WaitFor([&] { return form.Widget()->windowHandle()->isExposed(); }));
    QWindow* window = form.Widget()->windowHandle();
    // Each injected move gets a later timestamp than the one before.
    int time = 5000;
    for (QPointF p : {QPointF(10, 10), QPointF(120, 10), QPointF(180, 80)})
        qt_handleMouseEvent(window, p, form.Widget()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                            Qt::NoModifier, ++time);
    // 10,10 is inside A (0..50), 120,10 inside B (100..150) and 180,80 outside both, so each move
    // leaves one control and enters the next.
    EXPECT_EQ(log, (std::vector<std::string>{"enter A", "leave A", "enter B", "leave B"}));
    EXPECT_FALSE(b.IsMouseOver());
    form.Hide();
}

TEST(ApplicationTest, PopupFormsAndTheServices)
{
    Ui::TForm popup, plain;
    popup.SetFormStyle(Ui::TFormStyle::Popup);
    popup.Show();
    plain.Show();
    // Only the shown form with the Popup style is listed.
    EXPECT_EQ(Ui::Application().PopupForms(), std::vector<Ui::TForm*>{&popup});
    // Closing the popups hides the popup form and leaves the plain one shown.
    Ui::Application().CloseAllPopupForms();
    EXPECT_FALSE(popup.Visible());
    EXPECT_TRUE(plain.Visible());
    EXPECT_TRUE(Ui::Application().PopupForms().empty());
    plain.Hide();

    // ProcessMessages runs the pump, without waiting.
    int pumps = 0;
    Ui::SetIdlePump([&] { ++pumps; });
    Ui::Application().ProcessMessages();
    EXPECT_EQ(pumps, 1);
    // The lambda refers to a local counter, so it is removed before the test ends.
    Ui::SetIdlePump(nullptr);

    const QStringList families = Ui::FontFamilies();
    EXPECT_FALSE(families.isEmpty());
    QStringList sorted = families;
    sorted.sort(Qt::CaseInsensitive);
    // The family list comes back sorted without regard to case.
    EXPECT_EQ(families, sorted);
    Ui::SetScreenCursor(Ui::TCursorShape::Wait);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Ui::SetScreenCursor(Ui::TCursorShape::Default);
    // Default removes the override cursor rather than setting an arrow.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
