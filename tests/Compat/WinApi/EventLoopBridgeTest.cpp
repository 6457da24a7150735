// The kernel's timers and posted messages on the platform's event-loop bridge: one idle hook runs

#include "Compat/Controls/Controls.h"
// the pump, exceptions of handlers reach Application().OnException once and the next tick or
// message works, and both keep running inside a modal form's nested loop.
#include "Compat/WinApi/EventLoopHelper.h"
#include "Compat/WinApi/Messages.h"
#include "Compat/WinApi/Timers.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/Form.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct TTarget : TWinControl {
    std::function<void(TMessage&)> OnMessage;
    void Dispatch(TMessage& m) override
    {
        if (OnMessage)
            OnMessage(m);
    }
};

// Collects what reaches OnException while it lives.
struct TReported {
    std::vector<std::string> Messages;
    TReported()
    {
        Ui::Application().OnException = [this](TObject*, const std::exception& e) { Messages.push_back(e.what()); };
    }
    ~TReported() { Ui::Application().OnException = nullptr; }
};

TEST(EventLoopBridgeTest, AnExceptionInATimerTickIsReportedOnceAndTheNextTickComes)
{
    TReported reported;
    TTarget target;
    HWND wnd = CreateWindowEx(&target, 0, QString(), QString(), 0, 0, 0, 0, 0);
    int ticks = 0;
    TTestLoop loop;
    target.OnMessage = [&](TMessage& m) {
        if (m.Msg != WM_TIMER)
            return;
        if (++ticks == 1)
            throw EInvalidOperation(QStringLiteral("tick failed"));
        if (ticks == 3)
            loop.Quit();
    };
    ASSERT_NE(SetTimer(wnd, 7, 5, nullptr), 0u);
    EXPECT_TRUE(loop.Run());
    KillTimer(wnd, 7);
    DestroyWindow(wnd);
    EXPECT_EQ(reported.Messages, std::vector<std::string>{"tick failed"});
}

TEST(EventLoopBridgeTest, AnExceptionInAPostedMessageIsReportedOnceAndTheNextMessageArrives)
{
    TReported reported;
    TTarget target;
    HWND wnd = CreateWindowEx(&target, 0, QString(), QString(), 0, 0, 0, 0, 0);
    std::vector<WPARAM> seen;
    TTestLoop loop;
    target.OnMessage = [&](TMessage& m) {
        if (m.Msg != WM_USER)
            return;
        seen.push_back(m.WParam);
        if (m.WParam == 1)
            throw EInvalidOperation(QStringLiteral("message failed"));
        loop.Quit();
    };
    // Posted by a worker with no input at all: the post wakes the loop and the one pump delivers.
    std::thread([&] {
        PostMessage(wnd, WM_USER, 1, 0);
        PostMessage(wnd, WM_USER, 2, 0);
    }).join();
    EXPECT_TRUE(loop.Run());
    DestroyWindow(wnd);
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
    EXPECT_EQ(reported.Messages, std::vector<std::string>{"message failed"});
}

TEST(EventLoopBridgeTest, TimersAndPostedMessagesRunInsideAModalForm)
{
    TTarget target;
    HWND wnd = CreateWindowEx(&target, 0, QString(), QString(), 0, 0, 0, 0, 0);
    Ui::TForm form;
    int ticks = 0, messages = 0;
    target.OnMessage = [&](TMessage& m) {
        if (m.Msg == WM_TIMER)
            ++ticks;
        else if (m.Msg == WM_USER)
            ++messages;
        if (ticks >= 2 && messages >= 1)
            form.SetModalResult(1);
    };
    SetTimer(wnd, 3, 5, nullptr);
    QTimer::singleShot(10, [&] { std::thread([&] { PostMessage(wnd, WM_USER, 0, 0); }).join(); });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] { form.SetModalResult(99); });
    guard.start(5000);
    EXPECT_EQ(form.ShowModal(), 1);
    KillTimer(wnd, 3);
    DestroyWindow(wnd);
}

} // namespace
