// The platform's form: modal display, closing, the idle hook, placement on two offscreen
// screens with the full-screen switch, and under Xvfb the frame and decoration that the X
// server reports (xwininfo, xprop).
#include "ChildProcess.h"
#include "InputScenario.h"

#include "Platform/Ui/Application.h"
#include "Platform/Ui/Form.h"
#include "Platform/Ui/PlatformEvents.h"
#include "Platform/Ui/Screens.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

namespace {

TEST(FormTest, ShowModalAnswersTheResultAHandlerSetsWhileTimersRun)
{
    Ui::TForm form;
    form.SetBounds(10, 10, 200, 100);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Timers keep running inside the nested loop; the third tick ends it.
        EXPECT_TRUE(form.IsModal());
        if (++ticks == 3)
            form.SetModalResult(6);
    });
    timer.start(5);
    EXPECT_EQ(form.ShowModal(), 6);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.IsModal());
}

TEST(FormTest, ClosingTheWindowEndsShowModalWithCancelAfterTheQueries)
{
    Ui::TForm form;
    int queries = 0;
    std::vector<Ui::TCloseAction> actions;
    form.OnCloseQuery = [&](Ui::TForm*, bool& canClose) { canClose = ++queries > 1; };
    form.OnClose = [&](Ui::TForm*, Ui::TCloseAction& action) {
        actions.push_back(action);
        if (actions.size() == 1)
            action = Ui::TCloseAction::caNone; // the first close that gets this far is refused too
    };
    int attempts = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        ++attempts;
        form.Widget()->close(); // what the window manager's close button does
    });
    closer.start(5);
    EXPECT_EQ(form.ShowModal(), 2);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0], Ui::TCloseAction::caHide);
}

TEST(FormTest, WindowPropertiesBecomeTheWindowsFlagsAndState)
{
    Ui::TForm form;
    form.SetCaption(QStringLiteral("Schedule"));
    EXPECT_EQ(form.Widget()->windowTitle(), QStringLiteral("Schedule"));
    form.SetFormStyle(Ui::TFormStyle::StayOnTop);
    EXPECT_TRUE(form.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    form.SetBorderIcons(Ui::biSystemMenu);
    EXPECT_FALSE(form.Widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.Widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
    form.SetBorderStyle(Ui::TFormBorderStyle::None);
    EXPECT_TRUE(form.Widget()->windowFlags() & Qt::FramelessWindowHint);
    form.SetTransparency(true);
    EXPECT_TRUE(form.Widget()->testAttribute(Qt::WA_TranslucentBackground));
    form.SetOpacity(0.5f);
    EXPECT_NEAR(form.Opacity(), 0.5f, 0.01f); // the window keeps 8 bits
    // Screen centre: in the middle of the first display's work area.
    form.SetBounds(0, 0, 200, 100);
    form.SetFormPosition(Ui::TFormPosition::ScreenCenter);
    form.Show();
    const QRect area = Ui::Screens().at(0).WorkArea;
    EXPECT_EQ(form.BoundsRect(), QRectF(area.left() + (area.width() - 200) / 2.0, area.top() + (area.height() - 100) / 2.0, 200, 100));
    form.SetWindowState(Ui::TWindowState::wsMaximized);
    EXPECT_EQ(form.WindowState(), Ui::TWindowState::wsMaximized);
    form.SetWindowState(Ui::TWindowState::wsNormal);
    EXPECT_EQ(form.WindowState(), Ui::TWindowState::wsNormal);
    form.Hide();
}

TEST(FormTest, ActivationMovesBetweenForms)
{
    // Which of the two hears first is the window system's affair; each hears its own in order.
    std::vector<std::string> logA, logB;
    Ui::TForm a, b;
    a.OnActivate = [&](Ui::TForm*) { logA.push_back("activate"); };
    a.OnDeactivate = [&](Ui::TForm*) { logA.push_back("deactivate"); };
    b.OnActivate = [&](Ui::TForm*) { logB.push_back("activate"); };
    b.OnDeactivate = [&](Ui::TForm*) { logB.push_back("deactivate"); };
    a.Show();
    a.Activate();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return a.Active(); }));
    b.Show();
    b.Activate();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return b.Active(); }));
    EXPECT_EQ(logA, (std::vector<std::string>{"activate", "deactivate"}));
    EXPECT_EQ(logB, std::vector<std::string>{"activate"});
    a.Hide();
    b.Hide();
}

TEST(FormTest, CaFreeFreesTheFormAfterTheEvent)
{
    auto* form = new Ui::TForm;
    form->OnClose = [](Ui::TForm*, Ui::TCloseAction& a) { a = Ui::TCloseAction::caFree; };
    QPointer<QWidget> widget = form->Widget();
    form->Show();
    form->Close();
    EXPECT_FALSE(widget.isNull()); // still there while the close is handled
    EXPECT_TRUE(TestSupport::WaitFor([&] { return widget.isNull(); }));
}

TEST(FormTest, TheIdleHookRunsThePumpAndOnIdleOncePerIdlePeriod)
{
    int pumps = 0, idles = 0, blocks = 0;
    Ui::SetIdlePump([&] { ++pumps; });
    Ui::Application().OnIdle = [&](TObject*, bool&) { ++idles; };
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    QEventLoop loop;
    // Pieces of work apart in time: the loop runs out of work between them. It ends after the
    // fourth idle period (a loaded machine may run two timers in one go), at the latest after 10 s.
    QMetaObject::Connection c = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (++blocks >= 4)
            loop.quit();
    });
    for (int i = 1; i <= 6; ++i)
        QTimer::singleShot(10 * i, &loop, [] {});
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    Ui::Application().OnIdle = nullptr;
    Ui::SetIdlePump(nullptr);
    EXPECT_GE(blocks, 4);
    EXPECT_EQ(pumps, blocks);
    EXPECT_EQ(idles, blocks);
}

TEST(FormTest, AnExceptionInOnIdleIsReportedAndTheLoopGoesOn)
{
    int idles = 0;
    std::vector<std::string> reported;
    Ui::Application().OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    Ui::Application().OnIdle = [&](TObject*, bool&) {
        if (++idles == 1)
            throw EInvalidOperation(QStringLiteral("idle failed"));
    };
    Ui::InstallIdleHook();
    QEventLoop loop;
    QTimer::singleShot(10, &loop, [] {});
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    Ui::Application().OnIdle = nullptr;
    Ui::Application().OnException = nullptr;
    EXPECT_GE(idles, 2);
    EXPECT_EQ(reported, std::vector<std::string>{"idle failed"});
}

// The current event: kept by the one application filter until the next input event comes.
TEST(FormTest, TheCurrentEventCarriesTheKeyAndButtonState)
{
    Ui::TrackCurrentEvent();
    Ui::TForm form;
    form.SetBounds(0, 0, 100, 100);
    form.Show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    key.setTimestamp(777);
    QCoreApplication::sendEvent(form.Widget(), &key);
    EXPECT_EQ(Ui::CurrentEvent().Type, int(QEvent::KeyPress));
    EXPECT_EQ(Ui::CurrentEvent().VirtualKey, 37);
    EXPECT_EQ(Ui::CurrentEvent().Shift, Ui::ssShift);
    EXPECT_EQ(Ui::CurrentEventTime(), 777);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(form.Widget(), &press);
    EXPECT_EQ(Ui::CurrentEvent().Shift, Ui::ssRight | Ui::ssCtrl);
    EXPECT_EQ(Ui::CurrentEvent().ScreenPos, QPointF(5, 5));
    form.Hide();
}

// Records the full-screen messages.
class TFullScreenForm : public Ui::TForm {
public:
    std::vector<std::pair<uint32_t, intptr_t>> Messages;
    void FullScreenMessage(uint32_t msg, intptr_t& lParam, intptr_t& result) override
    {
        Messages.emplace_back(msg, lParam);
        (void)result;
    }
};

TEST(FormScreensChild, PlacementAndFullScreenOnTheSecondScreen)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on two offscreen screens";
    const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].Bounds, QRect(0, 0, 800, 600));
    EXPECT_EQ(screens[1].Bounds, QRect(800, 0, 1024, 768));
    EXPECT_EQ(screens[0].WorkArea, QRect(0, 0, 800, 600)); // the offscreen platform has no panels
    EXPECT_EQ(screens[1].WorkArea, QRect(800, 0, 1024, 768));

    TFullScreenForm form;
    form.SetBounds(50, 50, 300, 200);
    form.Show();
    form.PlaceOnScreen(1);
    EXPECT_TRUE(screens[1].Bounds.contains(form.WindowFrame())) << form.WindowFrame().x();
    EXPECT_EQ(form.ScreenIndex(), 1);
    EXPECT_EQ(form.Widget()->screen()->geometry(), screens[1].Bounds);

    form.SetFullScreen(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Widget()->geometry(), QRect(800, 0, 1024, 768));
    EXPECT_EQ(form.BoundsRect(), QRectF(800, 0, 1024, 768));
    ASSERT_EQ(form.Messages.size(), 2u);
    EXPECT_EQ(form.Messages[0].first, 0xA002u);
    EXPECT_EQ(form.Messages[0].second, intptr_t(1024 | (768 << 16)));
    EXPECT_EQ(form.Messages[1].first, 0xA003u);
    form.SetFullScreen(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screens[1].Bounds.contains(form.WindowFrame()));
    EXPECT_FALSE(form.FullScreen());
    form.Hide();
}

TEST(FormScreensTest, PlacementAndFullScreenOnTwoOffscreenScreens)
{
    const TestSupport::TChildResult r =
        TestSupport::RunSelfOn(QStringLiteral("FormScreensChild.*"), TestSupport::TwoOffscreenScreens());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

// Runs an X tool on the form's window; its output.
QString RunOnWindow(const QString& tool, QStringList args, const Ui::TForm& form)
{
    args.prepend(QString::number(form.Widget()->winId()));
    args.prepend(QStringLiteral("-id"));
    return QString::fromLocal8Bit(TestSupport::RunToolServingEvents(tool, args).Output);
}

int XwininfoValue(const QString& out, const char* label)
{
    const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
    const QRegularExpressionMatch m = re.match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -99999;
}

TEST(FormXChild, FrameAndDecorationAsTheXServerSeesThem)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on Xvfb";
    Ui::TForm form;
    form.SetWindowFrame(QRect(150, 120, 320, 240));
    form.Show();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return form.Widget()->windowHandle()->isExposed(); }));
    // Xvfb has no window manager: the frame is the window itself.
    const QString info = RunOnWindow(QStringLiteral("xwininfo"), {}, form);
    EXPECT_EQ(XwininfoValue(info, "Absolute upper-left X"), 150) << info.toStdString();
    EXPECT_EQ(XwininfoValue(info, "Absolute upper-left Y"), 120);
    EXPECT_EQ(XwininfoValue(info, "Width"), 320);
    EXPECT_EQ(XwininfoValue(info, "Height"), 240);
    EXPECT_EQ(form.WindowFrame(), QRect(150, 120, 320, 240));
    // Moved while shown.
    form.SetWindowFrame(QRect(200, 100, 300, 200));
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        return XwininfoValue(RunOnWindow(QStringLiteral("xwininfo"), {}, form), "Absolute upper-left X") == 200;
    }));
    const QString moved = RunOnWindow(QStringLiteral("xwininfo"), {}, form);
    EXPECT_EQ(XwininfoValue(moved, "Absolute upper-left Y"), 100);
    EXPECT_EQ(XwininfoValue(moved, "Width"), 300);

    // A sizeable window asks the window manager for decoration, a borderless one for none: the
    // hints' flags say decorations are given (2) and the third value is the decoration (0 none).
    auto decorations = [&] {
        const QString out = RunOnWindow(QStringLiteral("xprop"), {QStringLiteral("_MOTIF_WM_HINTS")}, form);
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)")).match(out);
        if (!m.hasMatch() || !(m.captured(1).toUInt(nullptr, 16) & 2))
            return -1;
        return int(m.captured(3).toUInt(nullptr, 16));
    };
    EXPECT_GT(decorations(), 0);
    form.SetBorderStyle(Ui::TFormBorderStyle::None);
    EXPECT_TRUE(TestSupport::WaitFor([&] { return decorations() == 0; })) << decorations();
    form.Hide();
}

TEST(FormXTest, FrameAndDecorationUnderXvfb)
{
    TestSupport::TChildResult r;
    QString reason;
    if (!TestSupport::RunSelfOnXvfb(QStringLiteral("FormXChild.*"), {QStringLiteral("xwininfo"), QStringLiteral("xprop")}, r,
                                    reason))
        GTEST_SKIP() << reason.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

// Placement on two X screens needs a server with two outputs that Qt sees as two screens.
TEST(FormXTest, PlacementOnTwoXScreens)
{
    GTEST_SKIP() << "Xvfb has one output (RandR monitors on it are not seen by Qt as screens); placement on two "
                    "screens is tested on the offscreen platform";
}

} // namespace
