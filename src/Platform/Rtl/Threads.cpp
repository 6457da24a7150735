/*
 * Runs functions on the main thread for other threads, and provides an event and a thread wrapper
 * on the standard library. Synchronize queues a call in a process-wide TSyncState and blocks until
 * CheckSynchronize, on the main thread, has run it. A queued Qt event triggers that drain when an
 * application object exists; otherwise the main thread must call CheckSynchronize itself. TThread
 * signals its TEvent when its work ends. On the main thread, its destructor keeps draining the
 * queue while waiting, so a worker blocked in Synchronize can finish.
 */
#include "Platform/Rtl/Threads.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <deque>
#include <exception>
#include <memory>

namespace Rtl {

namespace {

struct TSyncCall {
    std::function<void()> Call;
    std::exception_ptr Error;
    bool Done = false;
};

struct TSyncState {
    std::mutex Lock;
    std::condition_variable Queued;   // a call was queued (waits of other threads)
    std::condition_variable Served;   // a call has run (the callers)
    std::deque<std::shared_ptr<TSyncCall>> Calls;
    std::atomic<bool> WakeScheduled{false};
};

TSyncState& SyncState()
{
    static TSyncState state;
    return state;
}

std::atomic<std::thread::id> FallbackMainThread{};

} // namespace

bool IsMainThread()
{
    // Without a QCoreApplication, the first thread that asks is recorded and counts as the main
    // thread from then on.
    if (QCoreApplication* app = QCoreApplication::instance())
        return app->thread() == QThread::currentThread();
    std::thread::id none{};
    std::thread::id self = std::this_thread::get_id();
    FallbackMainThread.compare_exchange_strong(none, self);
    return FallbackMainThread.load() == self;
}

void Synchronize(const std::function<void()>& call)
{
    if (IsMainThread()) {
        call();
        return;
    }
    TSyncState& s = SyncState();
    auto item = std::make_shared<TSyncCall>();
    item->Call = call;
    {
        std::lock_guard<std::mutex> g(s.Lock);
        s.Calls.push_back(item);
    }
    s.Queued.notify_all();
    // One queued event serves every call queued before it runs.
    if (!s.WakeScheduled.exchange(true)) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    }
    std::unique_lock<std::mutex> lock(s.Lock);
    // Waits for Done under the lock. An exception thrown by the call on the main thread is
    // rethrown here.
    s.Served.wait(lock, [&] { return item->Done; });
    if (item->Error)
        std::rethrow_exception(item->Error);
}

bool CheckSynchronize(int timeoutMs)
{
    TSyncState& s = SyncState();
    // Off the main thread nothing runs: the call only waits up to timeoutMs for a queued call,
    // then returns false.
    if (!IsMainThread()) {
        std::unique_lock<std::mutex> lock(s.Lock);
        if (timeoutMs > 0)
            s.Queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !s.Calls.empty(); });
        return false;
    }
    // Cleared before draining so that a call queued after the final empty check schedules a fresh
    // wake.
    s.WakeScheduled.store(false);
    bool ran = false;
    for (;;) {
        std::shared_ptr<TSyncCall> item;
        {
            std::lock_guard<std::mutex> g(s.Lock);
            if (s.Calls.empty())
                break;
            item = s.Calls.front();
            s.Calls.pop_front();
        }
        try {
            item->Call();
        } catch (...) {
            item->Error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> g(s.Lock);
            item->Done = true;
        }
        s.Served.notify_all();
        ran = true;
    }
    return ran;
}

void TEvent::SetEvent()
{
    {
        std::lock_guard<std::mutex> g(FMutex);
        FSignaled = true;
    }
    if (FManualReset)
        FCond.notify_all();
    else
        FCond.notify_one();
}

void TEvent::ResetEvent()
{
    std::lock_guard<std::mutex> g(FMutex);
    FSignaled = false;
}

TWaitResult TEvent::WaitFor(int64_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(FMutex);
    auto ready = [&] { return FSignaled; };
    // A negative timeout waits without limit. An auto-reset event consumes the signal, so one
    // waiter passes per SetEvent.
    if (timeoutMs < 0)
        FCond.wait(lock, ready);
    else if (!FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return TWaitResult::wrTimeout;
    if (!FManualReset)
        FSignaled = false;
    return TWaitResult::wrSignaled;
}

TThread::TThread(std::function<void()> work) : FWork(std::move(work))
{
    static std::atomic<uint32_t> nextId{1};
    FThreadId = nextId.fetch_add(1);
}

TThread::~TThread()
{
    // On the main thread keep serving synchronised calls: the work may be waiting for one.
    if (FStarted.load() && IsMainThread())
        while (!WaitFor(1))
            CheckSynchronize();
    std::lock_guard<std::mutex> g(FStartLock);
    if (FThread.joinable())
        FThread.join();
}

void TThread::Start()
{
    std::lock_guard<std::mutex> g(FStartLock);
    if (FStarted.exchange(true))
        return;
    FThread = std::thread([this] {
        try {
            FWork();
        } catch (...) {
            // The work's result is discarded, as is an exception that escapes it.
        }
        FFinished.store(true);
        FDone.SetEvent();
    });
}

bool TThread::WaitFor(int64_t timeoutMs)
{
    if (FFinished.load())
        return true;
    // With a timeout, an unstarted thread simply waits that long on FDone.
    if (!FStarted.load() && timeoutMs < 0)
        return false; // never started: it would never end
    return FDone.WaitFor(timeoutMs) == TWaitResult::wrSignaled;
}

} // namespace Rtl
