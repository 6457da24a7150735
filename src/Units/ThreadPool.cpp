#include "Units/ThreadPool.h"

#include "Compat/WinApi/Messages.h"
#include "Compat/WinApi/Threads.h"

#include <algorithm>

namespace {

constexpr DWORD StopPacket = 0xFFFFFFFFu;

// The completion key of a work packet: runs the item's Execute on the worker.
void ExecuteItem(uint64_t overlapped) { reinterpret_cast<TKTWorkItem*>(uintptr_t(overlapped))->Execute(); }
using TExecuteRoutine = void (*)(uint64_t);

} // namespace

TKTThreadPool::TKTThreadPool(bool initCOM) : FRequestQueue(INVALID_HANDLE_VALUE), FInitCOM(initCOM)
{
    FHWND = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    FNumberOfThreads = 3;
}

TKTThreadPool::~TKTThreadPool()
{
    // The owner is going away: no events any more, but nothing the pool owns may leak.
    for (TKTWorkItem* item : StopWorkers())
        Discard(item);
    for (const TPostedMessage& m : PostedMessageQueue().Extract(FHWND))
        if (m.Msg == WM_KTWORKITEMDONE)
            Discard(reinterpret_cast<TKTWorkItem*>(uintptr_t(m.WParam)));
    DeallocateHWnd(FHWND);
}

void TKTThreadPool::Discard(TKTWorkItem* item)
{
    FWorkItemCount.fetch_sub(1);
    if (item && item->FFreeOnTerminate)
        delete item;
}

int TKTThreadPool::ThreadCount() const
{
    TLockGuard g(FCriticalSection);
    return int(FThreads.size());
}

void TKTThreadPool::SetThreadCount(int count)
{
    TLockGuard g(FCriticalSection);
    if (FRequestQueue.load() == INVALID_HANDLE_VALUE)
        FNumberOfThreads = count;
}

void TKTThreadPool::Start()
{
    TLockGuard g(FCriticalSection);
    if (FRequestQueue.load() != INVALID_HANDLE_VALUE)
        return;
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, 0, 0, 0);
    if (!port)
        return;
    FRequestQueue.store(port);
    // COM does not exist on this platform: InitCOM is kept but the workers have nothing to start.
    FThreads.assign(size_t(std::max(FNumberOfThreads, 0)), 0);
    for (HANDLE& t : FThreads) {
        t = CreateThread(nullptr, 0, &TKTThreadPool::WorkerProc, this, CREATE_SUSPENDED, nullptr);
        ResumeThread(t);
    }
}

bool TKTThreadPool::QueueWorkItem(TKTWorkItem* item)
{
    if (FRequestQueue.load() == INVALID_HANDLE_VALUE)
        Start();
    HANDLE port = FRequestQueue.load();
    if (port == INVALID_HANDLE_VALUE)
        return false;
    FWorkItemCount.fetch_add(1);
    auto key = uint64_t(reinterpret_cast<uintptr_t>(static_cast<TExecuteRoutine>(&ExecuteItem)));
    if (!PostQueuedCompletionStatus(port, 0, key, uint64_t(reinterpret_cast<uintptr_t>(item)))) {
        FWorkItemCount.fetch_sub(1); // not queued: it must not hold the idle event back
        return false;
    }
    return true;
}

void TKTThreadPool::QueueWorkItemProc(std::function<void()> proc)
{
    auto* item = new TKTWorkItemRefProc(std::move(proc));
    if (!QueueWorkItem(item))
        delete item;
}

DWORD TKTThreadPool::WorkerProc(void* parameter)
{
    auto* pool = static_cast<TKTThreadPool*>(parameter);
    HANDLE port = pool->FRequestQueue.load();
    for (;;) {
        DWORD bytes = 0;
        uint64_t key = 0, overlapped = 0;
        if (!GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE) || bytes == StopPacket)
            break;
        if (key) {
            try {
                reinterpret_cast<TExecuteRoutine>(uintptr_t(key))(overlapped);
            } catch (...) {
                // A failing item is still handed back; the worker goes on.
            }
        }
        if (overlapped)
            PostMessage(pool->FHWND, WM_KTWORKITEMDONE, WPARAM(overlapped), 0);
    }
    return 0;
}

std::vector<TKTWorkItem*> TKTThreadPool::StopWorkers()
{
    std::vector<TKTWorkItem*> pending;
    TLockGuard g(FCriticalSection);
    HANDLE port = FRequestQueue.load();
    if (port == INVALID_HANDLE_VALUE)
        return pending;
    for (size_t i = 0; i < FThreads.size(); ++i)
        PostQueuedCompletionStatus(port, StopPacket, 0, 0);
    // No time limit: freeing the port under a running worker would crash it. The wait serves
    // the calls the workers hand to the main thread, so a worker that sends a message finishes.
    if (!FThreads.empty())
        WaitForHandlesWithMessages(DWORD(FThreads.size()), FThreads.data(), INFINITE);
    DWORD bytes = 0;
    uint64_t key = 0, overlapped = 0;
    while (GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0))
        if (bytes != StopPacket && overlapped)
            pending.push_back(reinterpret_cast<TKTWorkItem*>(uintptr_t(overlapped)));
    CloseHandle(port);
    FRequestQueue.store(INVALID_HANDLE_VALUE);
    for (HANDLE t : FThreads)
        CloseHandle(t);
    FThreads.clear();
    return pending;
}

void TKTThreadPool::Stop()
{
    for (TKTWorkItem* item : StopWorkers())
        HandBack(item);
}

void TKTThreadPool::WndProc(TMessage& message)
{
    if (message.Msg == WM_KTWORKITEMDONE)
        HandBack(reinterpret_cast<TKTWorkItem*>(uintptr_t(message.WParam)));
}

void TKTThreadPool::HandBack(TKTWorkItem* item)
{
    FWorkItemCount.fetch_sub(1);
    item->Done();
    if (OnWorkItemDone)
        OnWorkItemDone(item);
    if (item->FFreeOnTerminate)
        delete item;
    if (FWorkItemCount.load() == 0 && OnIdle)
        OnIdle(this);
}
