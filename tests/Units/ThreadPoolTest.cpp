#include "Units/ThreadPool.h"

#include "Compat/WinApi/EventLoopHelper.h"
#include "Compat/WinApi/Messages.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// An item that records where it ran and can be held at a gate.
struct TProbeItem : TKTWorkItem {
    static inline std::atomic<int> Live{0};
    static inline std::atomic<int> Running{0};
    static inline std::atomic<int> MaxRunning{0};
    std::atomic<bool> Executed{false};
    std::atomic<bool> ExecutedOnWorker{false};
    bool DoneOnMain = false;
    std::mutex* GateLock = nullptr;
    std::condition_variable* Gate = nullptr;
    bool* GateOpen = nullptr;
    explicit TProbeItem(bool freeOnTerminate = false)
    {
        FFreeOnTerminate = freeOnTerminate;
        ++Live;
    }
    ~TProbeItem() override { --Live; }
    void Execute() override
    {
        int now = ++Running;
        for (int m = MaxRunning.load(); now > m && !MaxRunning.compare_exchange_weak(m, now);) {
        }
        ExecutedOnWorker = !OnMainThread();
        if (Gate) {
            std::unique_lock<std::mutex> l(*GateLock);
            Gate->wait(l, [&] { return *GateOpen; });
        }
        Executed = true;
        --Running;
    }
    void Done() override { DoneOnMain = OnMainThread(); }
};

TEST(ThreadPoolTest, ThreeItemsComeBackOnTheMainThreadThenIdleOnce)
{
    TKTThreadPool pool;
    EXPECT_EQ(pool.ThreadCount(), 0);
    std::vector<TKTWorkItem*> done;
    int idle = 0;
    TTestLoop loop;
    pool.OnWorkItemDone = [&](TKTWorkItem* item) {
        EXPECT_TRUE(OnMainThread());
        done.push_back(item);
    };
    pool.OnIdle = [&](TObject* sender) {
        EXPECT_EQ(sender, &pool);
        EXPECT_EQ(done.size(), 3u); // after the third
        ++idle;
        loop.Quit();
    };
    TProbeItem a, b, c;
    for (TProbeItem* item : {&a, &b, &c})
        ASSERT_TRUE(pool.QueueWorkItem(item));
    EXPECT_EQ(pool.ThreadCount(), 3);
    ASSERT_TRUE(loop.Run()) << "results waited for some other event";
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(std::set<TKTWorkItem*>(done.begin(), done.end()), (std::set<TKTWorkItem*>{&a, &b, &c}));
    for (TProbeItem* item : {&a, &b, &c}) {
        EXPECT_TRUE(item->ExecutedOnWorker.load());
        EXPECT_TRUE(item->DoneOnMain);
    }
    EXPECT_EQ(pool.WorkItemCount(), 0);
}

TEST(ThreadPoolTest, AtMostThreeRunAtOnceAndFreeOnTerminateItemsAreFreed)
{
    TKTThreadPool pool;
    std::mutex lock;
    std::condition_variable gate;
    bool open = false;
    TProbeItem::MaxRunning = 0;
    int doneCount = 0;
    TTestLoop loop;
    bool aliveAtDone = false;
    pool.OnWorkItemDone = [&](TKTWorkItem*) {
        aliveAtDone = TProbeItem::Live.load() > 0;
        ++doneCount;
    };
    pool.OnIdle = [&](TObject*) { loop.Quit(); };
    int before = TProbeItem::Live;
    for (int i = 0; i < 5; ++i) {
        auto* item = new TProbeItem(true);
        item->GateLock = &lock;
        item->Gate = &gate;
        item->GateOpen = &open;
        ASSERT_TRUE(pool.QueueWorkItem(item));
    }
    EXPECT_FALSE(pool.HasIdleThread());
    {
        std::lock_guard<std::mutex> g(lock);
        open = true;
    }
    gate.notify_all();
    ASSERT_TRUE(loop.Run());
    EXPECT_EQ(doneCount, 5);
    EXPECT_TRUE(aliveAtDone);
    EXPECT_LE(TProbeItem::MaxRunning.load(), 3);
    EXPECT_EQ(TProbeItem::Live.load(), before); // freed right after their hand-back
    EXPECT_TRUE(pool.HasIdleThread());
}

TEST(ThreadPoolTest, ProcedureItemsRunOnAWorkerAndAThrowingItemIsStillHandedBack)
{
    TKTThreadPool pool;
    pool.SetThreadCount(1);
    std::atomic<bool> onWorker{false};
    TTestLoop loop;
    int done = 0;
    pool.OnWorkItemDone = [&](TKTWorkItem*) { ++done; };
    pool.OnIdle = [&](TObject*) { loop.Quit(); };
    pool.QueueWorkItemProc([] { throw Exception(QStringLiteral("item failed")); });
    pool.QueueWorkItemProc([&] { onWorker = !OnMainThread(); });
    ASSERT_TRUE(loop.Run());
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(onWorker.load());
    EXPECT_EQ(pool.ThreadCount(), 1);
    pool.Stop();
    EXPECT_EQ(pool.ThreadCount(), 0);
    pool.SetThreadCount(2); // taken at the next start
    pool.QueueWorkItemProc([] {});
    EXPECT_EQ(pool.ThreadCount(), 2);
}

// The item's Execute sends to the main thread (served while Stop waits for the worker) and then
// queues two more items: they land behind the stop packet and never run.
struct TQueuesBehindStop : TProbeItem {
    TKTThreadPool* Pool = nullptr;
    HWND Wnd = 0;
    TProbeItem* Behind[2] = {};
    TQueuesBehindStop() : TProbeItem(false) {}
    void Execute() override
    {
        SendMessage(Wnd, WM_USER, 0, 0);
        for (TProbeItem* b : Behind)
            Pool->QueueWorkItem(b);
        TProbeItem::Execute();
    }
};

TEST(ThreadPoolTest, StopJoinsTheWorkersAndHandsBackItemsQueuedBehindIt)
{
    TKTThreadPool pool;
    pool.SetThreadCount(1);
    std::atomic<bool> stopping{false};
    HWND wnd = AllocateHWnd([&](TMessage&) {
        // Runs on the main thread inside Stop's wait: wait until the stop packet is queued.
        EXPECT_TRUE(stopping.load());
    });
    TQueuesBehindStop first;
    TProbeItem second(false);
    auto* third = new TProbeItem(true);
    first.Pool = &pool;
    first.Wnd = wnd;
    first.Behind[0] = &second;
    first.Behind[1] = third;
    std::vector<TKTWorkItem*> done;
    int idle = 0;
    pool.OnWorkItemDone = [&](TKTWorkItem* item) { done.push_back(item); };
    pool.OnIdle = [&](TObject*) { ++idle; };
    int live = TProbeItem::Live;
    ASSERT_TRUE(pool.QueueWorkItem(&first));
    stopping = true;
    pool.Stop();
    EXPECT_EQ(pool.ThreadCount(), 0);
    EXPECT_FALSE(second.Executed.load());
    // The two that never ran came back (the third freed by the pool); the first's result is
    // still in the posted queue and comes back through the loop.
    EXPECT_EQ(done, (std::vector<TKTWorkItem*>{&second, third}));
    EXPECT_EQ(TProbeItem::Live.load(), live - 1);
    TTestLoop loop;
    pool.OnIdle = [&](TObject*) {
        ++idle;
        loop.Quit();
    };
    ASSERT_TRUE(loop.Run());
    EXPECT_EQ(done.back(), &first);
    EXPECT_EQ(pool.WorkItemCount(), 0);
    DeallocateHWnd(wnd);
}

TEST(ThreadPoolTest, DestroyingAPoolWithQueuedItemsFreesWhatItOwns)
{
    int live = TProbeItem::Live;
    HWND wnd = AllocateHWnd([](TMessage&) {});
    bool events = false;
    {
        TKTThreadPool pool;
        pool.SetThreadCount(1);
        pool.OnWorkItemDone = [&](TKTWorkItem*) { events = true; };
        pool.OnIdle = [&](TObject*) { events = true; };
        auto* first = new TQueuesBehindStop;
        first->FFreeOnTerminate = true;
        first->Pool = &pool;
        first->Wnd = wnd;
        first->Behind[0] = new TProbeItem(true);
        first->Behind[1] = new TProbeItem(true);
        ASSERT_TRUE(pool.QueueWorkItem(first));
        // The destructor stops the worker; the first item's result waits in the posted queue,
        // the two queued behind the stop never ran: all three belong to the pool.
    }
    EXPECT_FALSE(events);
    EXPECT_EQ(TProbeItem::Live.load(), live); // nothing leaked, nothing freed twice
    DeallocateHWnd(wnd);
}

} // namespace
