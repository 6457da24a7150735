// The run-time library's threads: the main thread, synchronised calls handed to it, events and a
// thread object that starts suspended.
#pragma once

#include "Platform/Rtl/Object.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace Rtl {

// The main thread is the thread of the Qt application object; before one exists, the first
// thread that asks.
bool IsMainThread();

// Runs call on the main thread and returns when it has run; on the main thread it runs at once.
// An exception raised by the call is raised again in the calling thread. The main thread serves
// such calls from its event loop and inside the waits that call CheckSynchronize.
void Synchronize(const std::function<void()>& call);

// Main thread: runs every call queued by Synchronize; answers whether any ran. Other threads:
// waits up to timeoutMs for a call to be queued (the signal that announces one) and answers false.
bool CheckSynchronize(int timeoutMs = 0);

enum class TWaitResult { wrSignaled, wrTimeout };

// A manual- or auto-reset event. An auto-reset event releases one waiter per SetEvent.
class TEvent : public TObject {
public:
    explicit TEvent(bool manualReset = false, bool initialState = false)
        : FManualReset(manualReset), FSignaled(initialState) {}
    void SetEvent();
    void ResetEvent();
    // timeoutMs < 0: no limit.
    TWaitResult WaitFor(int64_t timeoutMs);

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FManualReset;
    bool FSignaled;
};

// A thread that is created suspended and runs its work once after Start. The object is not
// freed when the work ends; its destructor waits for the end of a started thread.
class TThread : public TObject {
public:
    explicit TThread(std::function<void()> work);
    ~TThread() override;

    void Start();                       // a second call does nothing
    bool Started() const { return FStarted.load(); }
    bool Finished() const { return FFinished.load(); }
    // Waits up to timeoutMs (< 0: no limit) for the end of the work; true when it has ended.
    bool WaitFor(int64_t timeoutMs);
    uint32_t ThreadID() const { return FThreadId; } // unique in the process, known before Start

private:
    std::function<void()> FWork;
    std::thread FThread;
    std::mutex FStartLock;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
    uint32_t FThreadId;
    TEvent FDone{true, false};
};

} // namespace Rtl
