// The callbacks of a form with nested panels for a click, a double click, a press moved out and
// released, the wheel, keys with and without text, and focus moved by the mouse: made-up Qt
// events on the offscreen platform, and real input from xdotool on a private Xvfb.
#include "ChildProcess.h"
#include "InputScenario.h"

#include "Platform/Ui/Application.h"

#include <QGuiApplication>

namespace {

TEST(InputTest, SynthesisedEventsLogTheTable)
{
    TestSupport::PlayInputScenario([](Ui::TForm& form) { return std::make_unique<TestSupport::TSyntheticDriver>(form); });
}

TEST(InputXChild, RealInputLogsTheTable)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on Xvfb";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TestSupport::PlayInputScenario([](Ui::TForm& form) { return std::make_unique<TestSupport::TXdotoolDriver>(form); });
}

TEST(InputXTest, RealInputFromXdotoolLogsTheTable)
{
    TestSupport::TChildResult r;
    QString reason;
    if (!TestSupport::RunSelfOnXvfb(QStringLiteral("InputXChild.*"), {QStringLiteral("xdotool")}, r, reason))
        GTEST_SKIP() << reason.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

// Every press ends with a release callback to the pressed control, the middle button too, and
// only a left release over the pressed control is a click.
TEST(InputTest, EveryPressEndsWithAReleaseToThePressedControl)
{
    TestSupport::TInputLog log;
    TestSupport::TLogForm form(log);
    TestSupport::TLogControl a("A", log);
    a.SetBounds(10, 10, 50, 50);
    a.SetParent(&form);
    form.SetBounds(0, 0, 200, 200);
    form.Show();
    QWindow* window = form.Widget()->windowHandle();
    auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, p, p, form.Widget()->mapToGlobal(p), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &e);
    };
    send(QEvent::MouseButtonPress, {20, 20}, Qt::MiddleButton, Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, {150, 150}, Qt::MiddleButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, {20, 20}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {20, 20}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"down A middle 10,10", "up A middle 140,140", "down A right 10,10",
                                                   "up A right 10,10"}));
    form.Hide();
}

TEST(InputTest, AHandlerThatThrowsReachesOnExceptionOnceAndTheNextClickWorks)
{
    Ui::TForm form;
    Ui::TControl button;
    button.SetBounds(10, 10, 50, 30);
    button.SetParent(&form);
    form.SetBounds(0, 0, 100, 100);
    form.Show();
    int clicks = 0;
    std::vector<std::string> reported;
    Ui::Application().OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    button.OnClick = [&](Ui::TControl*) {
        if (++clicks == 1)
            throw EInvalidOperation(QStringLiteral("first click fails"));
    };
    QWindow* window = form.Widget()->windowHandle();
    auto click = [&] {
        for (auto [type, held] : {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
                                  std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
            QMouseEvent e(type, QPointF(20, 20), QPointF(20, 20), form.Widget()->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                          held, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &e);
        }
    };
    click();
    click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(reported, std::vector<std::string>{"first click fails"});
    // EAbort is silent.
    button.OnClick = [](Ui::TControl*) { throw EAbort(QStringLiteral("quiet")); };
    click();
    EXPECT_EQ(reported.size(), 1u);
    Ui::Application().OnException = nullptr;
    form.Hide();
}

} // namespace
