#include "Compat/WinApi/Messages.h"

#include "Compat/Controls/Controls.h"

#include "Compat/WinApi/EventLoopHelper.h"
#include "Compat/WinApi/Threads.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A window whose procedure is a std::function: the window's target object dispatches to it.
struct TRecorder : TWinControl {
    std::function<void(TMessage&)> OnMessage;
    std::vector<TMessage> Received;
    void Dispatch(TMessage& m) override
    {
        Received.push_back(m);
        if (OnMessage)
            OnMessage(m);
    }
};

HWND MakeWindow(TRecorder& r) { return CreateWindowEx(&r, 0, QString(), QString(), 0, 0, 0, 0, 0); }

TEST(MessagesTest, PostsFromFourWorkersArriveInPostingOrderWithoutInput)
{
    // Two windows, four threads: delivery follows the posting order across all of them.
    TRecorder a, b;
    HWND wa = MakeWindow(a), wb = MakeWindow(b);
    constexpr int Threads = 4, PerThread = 50;
    std::mutex orderLock;
    std::vector<std::pair<HWND, WPARAM>> posted, delivered;
    TTestLoop loop;
    auto record = [&](HWND wnd) {
        return [&, wnd](TMessage& m) {
            EXPECT_TRUE(QThread::currentThread() == qApp->thread());
            delivered.emplace_back(wnd, m.WParam);
            if (delivered.size() == size_t(Threads * PerThread))
                loop.Quit();
        };
    };
    a.OnMessage = record(wa);
    b.OnMessage = record(wb);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // The lock makes the posting order known: delivery must follow it exactly.
                std::lock_guard<std::mutex> g(orderLock);
                HWND wnd = (t + i) % 2 ? wb : wa;
                WPARAM w = WPARAM(t * 1000 + i);
                ASSERT_EQ(PostMessage(wnd, WM_USER + 7, w, 0), TRUE_BOOL);
                posted.emplace_back(wnd, w);
            }
        });
    ASSERT_TRUE(loop.Run()) << "posted messages waited for some other event";
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(delivered, posted);
    DestroyWindow(wa);
    DestroyWindow(wb);
}

TEST(MessagesTest, BlockingSendFromWorkerReturnsMainThreadResult)
{
    TRecorder r;
    HWND wnd = MakeWindow(r);
    TTestLoop loop;
    r.OnMessage = [&](TMessage& m) {
        if (m.Msg == WM_USER)
            m.Result = QThread::currentThread() == qApp->thread() ? LRESULT(m.WParam) * 2 : -1;
        if (m.Msg == WM_USER + 1)
            loop.Quit();
    };
    std::atomic<LRESULT> result{0};
    std::thread worker([&] {
        result = SendMessage(wnd, WM_USER, 21, 0);
        PostMessage(wnd, WM_USER + 1, 0, 0); // ends the loop on the main thread
    });
    ASSERT_TRUE(loop.Run());
    worker.join();
    EXPECT_EQ(result.load(), 42);
    DestroyWindow(wnd);
}

TEST(MessagesTest, SendFromWorkerIsServedWhileMainThreadWaitsForIt)
{
    TRecorder r;
    HWND wnd = MakeWindow(r);
    r.OnMessage = [](TMessage& m) { m.Result = 7; };
    static std::atomic<LRESULT> result{0};
    static HWND target = 0;
    target = wnd;
    HANDLE t = CreateThread(nullptr, 0, [](void*) -> DWORD {
        result = SendMessage(target, WM_USER, 0, 0);
        return 0;
    }, nullptr, 0, nullptr);
    // Without serving the hand-over inside the wait this would deadlock.
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(result.load(), 7);
    CloseHandle(t);
    DestroyWindow(wnd);
}

TEST(MessagesTest, ExceptionOfSentMessageReachesTheSendingWorker)
{
    TRecorder r;
    HWND wnd = MakeWindow(r);
    r.OnMessage = [](TMessage& m) {
        if (m.Msg == WM_USER)
            throw EConvertError(QStringLiteral("bad value"));
    };
    static std::atomic<bool> caught{false};
    static HWND target = 0;
    target = wnd;
    HANDLE t = CreateThread(nullptr, 0, [](void*) -> DWORD {
        try {
            SendMessage(target, WM_USER, 0, 0);
        } catch (const EConvertError&) {
            caught = true;
        }
        return 0;
    }, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(caught.load());
    CloseHandle(t);
    DestroyWindow(wnd);
}

TEST(MessagesTest, StaleWindowAnswersFalseAndError1400FromAnyThread)
{
    TRecorder r;
    HWND wnd = MakeWindow(r);
    DestroyWindow(wnd);
    SetLastError(0);
    EXPECT_EQ(PostMessage(wnd, WM_USER, 0, 0), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    EXPECT_EQ(SendMessage(wnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // On a worker thread the same post must not raise (that would end the process).
    BOOL fromWorker = TRUE_BOOL;
    std::thread([&] { fromWorker = PostMessage(wnd, WM_USER, 0, 0); }).join();
    EXPECT_EQ(fromWorker, FALSE_BOOL);
    EXPECT_EQ(PostedMessageQueue().Count(), 0);
}

TEST(MessagesTest, WrongHandlesRaise)
{
    EXPECT_THROW(PostMessage(0, WM_USER, 0, 0), EAssertionFailed);
    EXPECT_THROW(PostMessage(HWND_BROADCAST, WM_USER, 0, 0), EAssertionFailed);
    HANDLE timerHandle = UserObjects().CreateHandle(USER_TYPE_TIMER, nullptr);
    EXPECT_THROW(PostMessage(timerHandle, WM_USER, 0, 0), EAssertionFailed);
    EXPECT_THROW(SendMessage(timerHandle, WM_USER, 0, 0), EAssertionFailed);
    UserObjects().DeleteHandle(timerHandle);
    EXPECT_EQ(SendMessage(0, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessage(HWND(-1), WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessage(GetDesktopWindow(), WM_USER, 0, 0), 0);
}

TEST(MessagesTest, PumpDropsDestroyedWindowsAndDeliversWhatItsHandlersPost)
{
    TRecorder a, b;
    HWND wa = MakeWindow(a), wb = MakeWindow(b);
    a.Received.clear();
    b.Received.clear();
    a.OnMessage = [&](TMessage& m) {
        if (m.Msg == WM_USER)
            PostMessage(wa, WM_USER + 2, 0, 0);
    };
    PostMessage(wb, WM_USER, 0, 0);
    PostMessage(wa, WM_USER, 0, 0);
    DestroyWindow(wb);
    b.Received.clear(); // WM_DESTROY and WM_NCDESTROY
    PostedMessageQueue().Pump();
    EXPECT_TRUE(b.Received.empty());
    ASSERT_EQ(a.Received.size(), 2u); // one idle pass takes what the delivery posted
    EXPECT_EQ(a.Received[1].Msg, WM_USER + 2);
    EXPECT_EQ(PostedMessageQueue().Count(), 0);
    DestroyWindow(wa);
}

TEST(MessagesTest, SendWithoutProcedureOrTargetAndTextMessages)
{
    HWND bare = CreateWindowEx(nullptr, 0, QString(), QString(), 0, 0, 0, 0, 0);
    EXPECT_EQ(SendMessage(bare, WM_USER, 1, 2), 0);
    DestroyWindow(bare);
    TRecorder r;
    HWND wnd = MakeWindow(r);
    QString seen;
    r.OnMessage = [&](TMessage& m) {
        if (m.Msg == WM_USER)
            seen = QString::fromUtf16(reinterpret_cast<const char16_t*>(m.LParam));
    };
    SendTextMessage(wnd, WM_USER, 0, QStringLiteral("Grüße"));
    EXPECT_EQ(seen, QStringLiteral("Grüße"));
    DestroyWindow(wnd);
}

// Workers post without pause while the main thread creates and destroys windows: a post that
// loses the race to DestroyWindow answers False (last error 1400), none raises, and the queue's
// lock is never left taken, so the main thread goes on delivering.
TEST(MessagesTest, PostsRacingDestroyWindowNeverRaiseOrBlockTheQueue)
{
    struct TCounter : TWinControl {
        std::atomic<int> Delivered{0};
        void Dispatch(TMessage& m) override
        {
            if (m.Msg == WM_USER + 9)
                ++Delivered;
        }
    } counter;
    constexpr int Cycles = 2000, Workers = 4;
    std::atomic<HWND> current{0};
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0}, refused{0}, raised{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Workers; ++t)
        workers.emplace_back([&] {
            // A few posts per window: enough to meet each destroyed window, while the queue
            // (drained once per cycle) cannot grow without bound on a slow machine.
            HWND last = 0;
            int posts = 0;
            while (!stop.load()) {
                HWND wnd = current.load();
                if (wnd != last) {
                    last = wnd;
                    posts = 0;
                }
                if (!wnd || posts++ >= 16) {
                    std::this_thread::yield();
                    continue;
                }
                try {
                    (PostMessage(wnd, WM_USER + 9, 0, 0) ? accepted : refused)++;
                } catch (const std::exception&) {
                    ++raised;
                }
                std::this_thread::yield();
            }
        });
    for (int i = 0; i < Cycles; ++i) {
        HWND wnd = CreateWindowEx(&counter, 0, QString(), QString(), 0, 0, 0, 0, 0);
        current.store(wnd);
        std::this_thread::yield();
        PostedMessageQueue().Pump();
        DestroyWindow(wnd); // the handle stays in `current` a moment longer: posts to it go stale
        std::this_thread::yield();
    }
    stop.store(true);
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(raised.load(), 0);
    EXPECT_GT(accepted.load(), 0);
    EXPECT_GT(refused.load(), 0) << "no post met a destroyed window: the race was not exercised";

    // Still responsive: a post from a worker reaches a window through the idle pump.
    TRecorder r;
    HWND wnd = MakeWindow(r);
    TTestLoop loop;
    r.OnMessage = [&](TMessage& m) {
        if (m.Msg == WM_USER + 3)
            loop.Quit();
    };
    std::thread([&] { EXPECT_EQ(PostMessage(wnd, WM_USER + 3, 0, 0), TRUE_BOOL); }).join();
    EXPECT_TRUE(loop.Run()) << "the posted-message queue no longer delivers";
    EXPECT_EQ(PostedMessageQueue().Count(), 0);
    DestroyWindow(wnd);
    SetLastError(0);
    EXPECT_EQ(PostMessage(wnd, WM_USER, 0, 0), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A windowed control that PeekMessage asks: whether it is a form and whether the views of its
// platform window need display.
struct TPeekControl : TWinControl {
    bool Form = false, Dirty = false;
    HWND GetHandle() { return Handle(); }
    bool IsFormWindow() const override { return Form; }
    bool NeedsDisplay() const override { return Dirty; }
};

TEST(MessagesTest, PeekMessageAsksTheWindowsOwnForm)
{
    // A form docked in a main form, a button on the docked form.
    TPeekControl mainForm, docked, button;
    mainForm.Form = docked.Form = true;
    docked.SetParent(&mainForm);
    button.SetParent(&docked);
    struct TCase {
        const char* What;
        TPeekControl* Target;
        bool MainDirty, DockedDirty;
        TPeekControl* Answer; // the form named in the record, nullptr for False
    };
    const TCase cases[] = {
        {"docked form, only it needs display", &docked, false, true, &docked},
        {"docked form answers for itself, not for the main form", &docked, true, false, nullptr},
        {"a control asks the topmost form", &button, true, false, &mainForm},
        {"a control does not see its own form's paint", &button, false, true, nullptr},
        {"the main form", &mainForm, true, true, &mainForm},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        mainForm.Dirty = c.MainDirty;
        docked.Dirty = c.DockedDirty;
        MSG msg;
        msg.message = 99;
        msg.wParam = 5;
        EXPECT_EQ(PeekMessage(&msg, c.Target->GetHandle(), WM_PAINT, WM_PAINT, PM_NOREMOVE), ToBOOL(c.Answer != nullptr));
        EXPECT_EQ(msg.hwnd, c.Answer ? c.Answer->GetHandle() : HWND(0));
        EXPECT_EQ(msg.message, c.Answer ? WM_PAINT : 0u);
        EXPECT_EQ(msg.wParam, 0u); // the record is zeroed first
    }
    // Removing the message is not supported: the form's answer is not given.
    docked.Dirty = true;
    MSG msg;
    try {
        PeekMessage(&msg, docked.GetHandle(), WM_PAINT, WM_PAINT, 1);
        FAIL() << "no exception";
    } catch (const EQVMACNotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PeekMessage: NO_REMOVE is needed"));
    }
    try {
        PeekMessage(&msg, docked.GetHandle(), WM_PAINT, WM_PAINT + 1, PM_NOREMOVE);
        FAIL() << "no exception";
    } catch (const EQVMACNotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PeekMessage"));
    }
}

TEST(MessagesTest, PeekMessageSupportsOnlyThePaintQuestion)
{
    MSG msg;
    msg.message = 99;
    EXPECT_EQ(PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE), FALSE_BOOL);
    EXPECT_EQ(msg.message, 0u);
    EXPECT_THROW(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE), EQVMACNotImplemented);
}

// An object of the program that reads the message time while it handles a platform event.
class TStampReader : public QObject {
public:
    LONG Seen = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->isInputEvent())
            Seen = GetMessageTime();
        return QObject::event(e);
    }
};

TEST(MessagesTest, MessageTimeIsThatOfThePlatformEventBeingHandled)
{
    HWND w = CreateWindowEx(nullptr, 0, QString(), QString(), 0, 0, 0, 0, 0); // the first window starts the clock
    TStampReader reader;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    key.setTimestamp(4242);
    QCoreApplication::sendEvent(&reader, &key);
    EXPECT_EQ(reader.Seen, 4242);
    EXPECT_EQ(GetMessageTime(), 4242); // until the next event comes
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    click.setTimestamp((uint64_t(1) << 32) + 5); // milliseconds wrap at 32 bits, as the tick count does
    QCoreApplication::sendEvent(&reader, &click);
    EXPECT_EQ(reader.Seen, 5);
    DestroyWindow(w);
}

} // namespace
