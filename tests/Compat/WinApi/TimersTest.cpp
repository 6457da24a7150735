#include "Compat/WinApi/Timers.h"

#include "Compat/Controls/Controls.h"

#include "Compat/WinApi/Clocks.h"
#include "Compat/WinApi/EventLoopHelper.h"
#include "Compat/WinApi/Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct TTimerWindow : TWinControl {
    std::function<void(TMessage&)> OnTimer;
    int Ticks = 0;
    WPARAM LastId = 0;
    void Dispatch(TMessage& m) override
    {
        if (m.Msg != WM_TIMER)
            return;
        ++Ticks;
        LastId = m.WParam;
        if (OnTimer)
            OnTimer(m);
    }
};

HWND MakeWindow(TTimerWindow& t) { return CreateWindowEx(&t, 0, QString(), QString(), 0, 0, 0, 0, 0); }

TEST(TimersTest, SetTimerTwiceKeepsOneTimerThatFiresAndRearms)
{
    TTimerWindow t;
    HWND wnd = MakeWindow(t);
    EXPECT_EQ(SetTimer(wnd, 60, 5000, nullptr), 60u);
    EXPECT_EQ(SetTimer(wnd, 60, 10, nullptr), 60u); // restarted with the shorter interval
    ASSERT_NE(WinTimerList(), nullptr);
    EXPECT_EQ(WinTimerList()->Count(), 1);
    TTestLoop loop;
    t.OnTimer = [&](TMessage&) {
        if (t.Ticks == 3)
            loop.Quit();
    };
    ASSERT_TRUE(loop.Run(2000));
    EXPECT_EQ(t.LastId, 60u);
    EXPECT_EQ(KillTimer(wnd, 60), TRUE_BOOL);
    EXPECT_EQ(WinTimerList(), nullptr); // the last kill frees the list
    SetLastError(0);
    EXPECT_EQ(KillTimer(wnd, 60), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(SetTimer(wnd, 0, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    DestroyWindow(wnd);
}

TEST(TimersTest, IntervalZeroDoesNotFireUntilSetAgain)
{
    TTimerWindow idle, clock;
    HWND idleWnd = MakeWindow(idle), clockWnd = MakeWindow(clock);
    EXPECT_EQ(SetTimer(idleWnd, 61, 0, nullptr), 61u);
    SetTimer(clockWnd, 62, 10, nullptr);
    TTestLoop loop;
    clock.OnTimer = [&](TMessage&) {
        if (clock.Ticks == 5)
            loop.Quit();
    };
    ASSERT_TRUE(loop.Run(2000));
    EXPECT_EQ(idle.Ticks, 0); // the loop ran many passes meanwhile
    TTestLoop again;
    idle.OnTimer = [&](TMessage&) { again.Quit(); };
    SetTimer(idleWnd, 61, 10, nullptr);
    EXPECT_TRUE(again.Run(2000));
    DestroyWindow(idleWnd);
    DestroyWindow(clockWnd);
}

TEST(TimersTest, KillTimerInsideItsOwnTickAndUnknownIds)
{
    TTimerWindow t;
    HWND wnd = MakeWindow(t);
    SetTimer(wnd, 1, 5, nullptr);
    EXPECT_EQ(KillTimer(wnd, 99), TRUE_BOOL); // unknown id: nothing changes
    EXPECT_EQ(WinTimerList()->Count(), 1);
    TTestLoop loop;
    t.OnTimer = [&](TMessage& m) {
        KillTimer(wnd, m.WParam); // frees the item and the list from inside the tick
        loop.Quit();
    };
    ASSERT_TRUE(loop.Run(2000));
    EXPECT_EQ(WinTimerList(), nullptr);
    DestroyWindow(wnd);
}

TEST(TimersTest, DestroyWindowRemovesOnlyItsOwnTimers)
{
    TTimerWindow a, b;
    HWND wa = MakeWindow(a), wb = MakeWindow(b);
    SetTimer(wa, 1, 5, nullptr);
    SetTimer(wa, 2, 5, nullptr);
    SetTimer(wb, 1, 5, nullptr);
    DestroyWindow(wa);
    ASSERT_NE(WinTimerList(), nullptr);
    EXPECT_EQ(WinTimerList()->Count(), 1);
    TTestLoop loop;
    b.OnTimer = [&](TMessage&) {
        if (b.Ticks == 2)
            loop.Quit();
    };
    ASSERT_TRUE(loop.Run(2000));
    EXPECT_EQ(a.Ticks, 0);
    // A timer for the destroyed window is refused instead of ticking at nothing for ever.
    SetLastError(0);
    EXPECT_EQ(SetTimer(wa, 3, 5, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(WinTimerList()->Count(), 1);
    KillTimer(wb, 1);
    DestroyWindow(wb);
}

std::function<void(uint64_t, DWORD)>& ProcCall()
{
    static std::function<void(uint64_t, DWORD)> f;
    return f;
}
void TimerProc(HWND wnd, UINT msg, uint64_t id, DWORD time)
{
    EXPECT_EQ(wnd, 0u);
    EXPECT_EQ(msg, WM_TIMER);
    ProcCall()(id, time);
}

TEST(TimersTest, WindowlessTimersOfEveryGenerationCanBeRearmedAndKilled)
{
    // A windowless timer's id is a USER handle; from generation 128 on its top bit is set.
    // Such ids must still match, or the timer could neither be re-armed nor killed.
    HANDLE high = 0;
    while (!high) {
        HANDLE h = UserObjects().CreateHandle(USER_TYPE_TIMER, nullptr);
        ASSERT_NE(h, 0u);
        if (h & 0x80000000u)
            high = h;
        else
            UserObjects().DeleteHandle(h);
    }
    HANDLE low = UserObjects().CreateHandle(USER_TYPE_TIMER, nullptr);
    for (HANDLE id : {low, high}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(SetTimer(0, id, 5000, &TimerProc), id);
        EXPECT_EQ(SetTimer(0, id, 5, &TimerProc), id); // re-armed, not a second timer
        EXPECT_EQ(WinTimerList()->Count(), 1);
        TTestLoop loop;
        uint64_t gotId = 0;
        DWORD gotTime = 0;
        ProcCall() = [&](uint64_t i, DWORD time) {
            gotId = i;
            gotTime = time;
            loop.Quit();
        };
        DWORD before = GetTickCount();
        ASSERT_TRUE(loop.Run(2000));
        EXPECT_EQ(gotId, uint64_t(id));
        EXPECT_GE(gotTime, before);
        EXPECT_EQ(KillTimer(0, id), TRUE_BOOL);
        EXPECT_EQ(WinTimerList(), nullptr);
        // The item released the handle when it went.
        EXPECT_FALSE(UserObjects().IsHandleValid(id));
    }
    // A windowless SetTimer with an id that is no timer handle makes a new handle.
    uint64_t made = SetTimer(0, 12345, 5000, &TimerProc);
    EXPECT_EQ(UserObjects().GetType(HANDLE(made)), USER_TYPE_TIMER);
    KillTimer(0, made);
}

TEST(TimersTest, WindowlessTimerWithoutAFreeHandleIsNotArmed)
{
    std::vector<HANDLE> filler;
    while (HANDLE h = UserObjects().CreateHandle(USER_TYPE_TIMER, nullptr))
        filler.push_back(h);
    SetLastError(0);
    EXPECT_EQ(SetTimer(0, 0, 5, &TimerProc), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // No timer with id 0 was left behind to fire (or to be killed by nobody).
    EXPECT_TRUE(WinTimerList() == nullptr || WinTimerList()->Count() == 0);
    for (HANDLE h : filler)
        UserObjects().DeleteHandle(h);
    if (WinTimerList())
        KillTimer(0, 0);
    EXPECT_EQ(WinTimerList(), nullptr);
}

} // namespace
