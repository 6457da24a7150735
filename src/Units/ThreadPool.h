// The program's thread pool: a fixed set of worker threads fed through a completion port; every
// finished item goes back to the main thread as a posted message to a hidden window, so its
// Done, the item-done event and the idle event run on the main thread in finishing order.
#pragma once

#include "Compat/WinApi/Windows.h"

#include <atomic>
#include <functional>
#include <vector>

// The message that hands a finished item back: wParam is the item.
constexpr UINT WM_KTWORKITEMDONE = WM_USER + 1;

class TKTWorkItem : public TObject {
public:
    virtual void Execute() {}   // on a worker thread
    virtual void Done() {}      // on the main thread, before the item-done event
    bool FFreeOnTerminate = false;
};

// Runs a procedure on a worker; freed by the pool after the hand-back.
class TKTWorkItemRefProc : public TKTWorkItem {
public:
    explicit TKTWorkItemRefProc(std::function<void()> proc) : FWorkProc(std::move(proc)) { FFreeOnTerminate = true; }
    void Execute() override
    {
        if (FWorkProc)
            FWorkProc();
    }

private:
    std::function<void()> FWorkProc;
};

class TKTThreadPool : public TObject {
public:
    explicit TKTThreadPool(bool initCOM = false);
    // Stops the workers; items still queued are freed (those the pool owns) without events.
    ~TKTThreadPool() override;

    // Starts the pool when needed; False (item not counted) when the port cannot be made.
    bool QueueWorkItem(TKTWorkItem* item);
    void QueueWorkItemProc(std::function<void()> proc);
    bool HasIdleThread() const { return FWorkItemCount.load() < FNumberOfThreads; }

    virtual void Start();
    // Ends every worker (waiting as long as they need, serving their hand-overs meanwhile) and
    // hands back the items that were still queued: they did not run.
    virtual void Stop();

    bool InitCOM() const { return FInitCOM; }
    int ThreadCount() const;
    void SetThreadCount(int count);   // ignored while the pool runs
    int WorkItemCount() const { return FWorkItemCount.load(); }

    std::function<void(TKTWorkItem* context)> OnWorkItemDone;
    std::function<void(TObject* sender)> OnIdle;

private:
    static DWORD WorkerProc(void* pool);
    void WndProc(TMessage& message);
    void HandBack(TKTWorkItem* item);
    // Ends the workers and answers the items still queued behind the stop packets.
    std::vector<TKTWorkItem*> StopWorkers();
    void Discard(TKTWorkItem* item);

    mutable TCriticalSection FCriticalSection;
    std::atomic<HANDLE> FRequestQueue;
    bool FInitCOM;
    HWND FHWND = 0;
    std::atomic<int32_t> FWorkItemCount{0};
    int32_t FNumberOfThreads = 3;
    std::vector<HANDLE> FThreads;
};
