// Application events: the multicaster's order and activation, exceptions shown once (an abort
// never), the posted-message queue pumped by an application-events OnIdle handler; and the tool
// window's client insets.
#include "Compat/Controls/AppEvents.h"

#include "../WinApi/EventLoopHelper.h"
#include "Compat/WinApi/Messages.h"
#include "Platform/Ui/Application.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Puts the multicaster's handlers back (other tests replace the application's handlers) and
// catches what the application shows.
struct TAppEventsFixture : ::testing::Test {
    QStringList Shown;
    void SetUp() override
    {
        TApplicationEvents probe; // makes the multicaster when none exists yet
        TMultiCaster::Instance()->HookApplication();
        Ui::Application().ShowException = [this](const QString& message) { Shown << message; };
    }
    void TearDown() override { Ui::Application().ShowException = nullptr; }
    static void Idle() { Ui::Application().DoIdle(); }
};

TEST_F(TAppEventsFixture, TheComponentMadeLastHearsFirstAndActivateMovesOneToTheFront)
{
    QStringList heard;
    TApplicationEvents first;
    TApplicationEvents second;
    first.OnIdle = [&](TObject*, bool&) { heard << QStringLiteral("first"); };
    second.OnIdle = [&](TObject*, bool&) { heard << QStringLiteral("second"); };
    Idle();
    EXPECT_EQ(heard.join(QLatin1Char(',')), QStringLiteral("second,first"));

    heard.clear();
    first.Activate();
    Idle();
    EXPECT_EQ(heard.join(QLatin1Char(',')), QStringLiteral("first,second"));

    // Activate inside a dispatch takes effect once the dispatch is over.
    heard.clear();
    first.OnIdle = [&](TObject*, bool&) {
        heard << QStringLiteral("first");
        second.Activate();
    };
    Idle();
    EXPECT_EQ(heard.join(QLatin1Char(',')), QStringLiteral("first,second"));
    heard.clear();
    Idle();
    EXPECT_EQ(heard.join(QLatin1Char(',')), QStringLiteral("second,first"));

    // CancelDispatch: the event reaches no further component.
    heard.clear();
    second.OnIdle = [&](TObject*, bool&) {
        heard << QStringLiteral("second");
        second.CancelDispatch();
    };
    Idle();
    EXPECT_EQ(heard.join(QLatin1Char(',')), QStringLiteral("second"));

    // A freed component leaves the list by itself.
    const int count = TMultiCaster::Instance()->Count();
    {
        TApplicationEvents third;
        EXPECT_EQ(TMultiCaster::Instance()->Count(), count + 1);
    }
    EXPECT_EQ(TMultiCaster::Instance()->Count(), count);
}

TEST_F(TAppEventsFixture, AnExceptionNobodyHandlesIsShownOnceAndAnAbortNever)
{
    TApplicationEvents listener; // without an OnException handler
    Ui::CatchAndReport([] { throw EInvalidOperation(QStringLiteral("handler failed")); });
    Ui::CatchAndReport([] { throw EAbort(QStringLiteral("quietly")); });
    EXPECT_EQ(Shown, QStringList{QStringLiteral("handler failed")});

    Shown.clear();
    QStringList heard;
    listener.OnException = [&](TObject*, const std::exception& e) { heard << QString::fromUtf8(e.what()); };
    Ui::CatchAndReport([] { throw EInvalidOperation(QStringLiteral("handled")); });
    Ui::CatchAndReport([] { throw EAbort(QStringLiteral("quietly")); });
    EXPECT_EQ(heard, QStringList{QStringLiteral("handled")});
    EXPECT_TRUE(Shown.isEmpty());
}

struct TPumpTarget : TWinControl {
    std::function<void(TMessage&)> OnMessage;
    void Dispatch(TMessage& m) override
    {
        if (OnMessage)
            OnMessage(m);
    }
};

TEST_F(TAppEventsFixture, APostedMessageRunsFromTheApplicationEventsIdleHandlerOnly)
{
    PostedMessageQueue(); // made here, so that its hook is in place before the worker posts
    TPumpTarget target;
    HWND wnd = CreateWindowEx(&target, 0, QString(), QString(), 0, 0, 0, 0, 0);
    int runs = 0;
    int runsInsideIdleDispatch = 0;
    TTestLoop loop;
    target.OnMessage = [&](TMessage& m) {
        if (m.Msg != WM_USER + 7)
            return;
        ++runs;
        if (TMultiCaster::Instance()->DispatchDepth() > 0)
            ++runsInsideIdleDispatch;
        loop.Quit();
    };
    std::thread([&] { PostMessage(wnd, WM_USER + 7, 0, 0); }).join();
    // Handling what is pending without going idle delivers nothing: only the idle handler pumps.
    Ui::Application().ProcessMessages();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(loop.Run());
    // More idle periods do not deliver it again.
    TTestLoop more;
    QTimer::singleShot(50, [&] { more.Quit(); });
    more.Run();
    DestroyWindow(wnd);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(runsInsideIdleDispatch, 1);
}

TEST(ToolWindowTest, BorderWidthAndDefaultEdgesInsetTheClientBySixOnEachSide)
{
    TToolWindow w;
    w.SetBorderWidth(2);
    struct {
        RECT rgrc[3];
        void* lppos = nullptr;
    } params{};
    params.rgrc[0] = {0, 0, 100, 50};
    w.Perform(WM_NCCALCSIZE, 1, LPARAM(reinterpret_cast<intptr_t>(&params)));
    EXPECT_EQ(params.rgrc[0].left, 6);
    EXPECT_EQ(params.rgrc[0].top, 6);
    EXPECT_EQ(params.rgrc[0].right, 94);
    EXPECT_EQ(params.rgrc[0].bottom, 44);

    // Edges only where asked, one pixel for each edge style that is not esNone.
    w.SetEdgeBorders(ebTop);
    w.SetEdgeOuter(esNone);
    params.rgrc[0] = {0, 0, 100, 50};
    w.Perform(WM_NCCALCSIZE, 1, LPARAM(reinterpret_cast<intptr_t>(&params)));
    EXPECT_EQ(params.rgrc[0].left, 4);
    EXPECT_EQ(params.rgrc[0].top, 5);
    EXPECT_EQ(params.rgrc[0].right, 96);
    EXPECT_EQ(params.rgrc[0].bottom, 46);
    EXPECT_TRUE(w.ControlStyle() & csPannable);
}

} // namespace
