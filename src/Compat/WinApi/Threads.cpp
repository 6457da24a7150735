#include "Compat/WinApi/Threads.h"

#include "Platform/Rtl/Threads.h"

#include <QThread>
#include <chrono>
#include <cstddef>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// The deadline of a wait; INFINITE never passes.
struct TDeadline {
    explicit TDeadline(DWORD ms) : Infinite(ms == INFINITE), At(TClock::now() + std::chrono::milliseconds(ms)) {}
    bool Passed() const { return !Infinite && TClock::now() >= At; }
    int64_t LeftMs() const
    {
        if (Infinite)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(At - TClock::now()).count();
        return left <= 0 ? 0 : (left + 999) / 1000;
    }
    bool Infinite;
    TClock::time_point At;
};

std::shared_ptr<Rtl::TThread> ThreadOf(HANDLE h)
{
    TUserObjects& t = UserObjects();
    TLockGuard guard(t.Lock());
    auto* th = static_cast<TWinInternalThread*>(t.GetObject(h, USER_TYPE_THREAD));
    return th ? th->Thread : nullptr;
}

std::shared_ptr<TIOCompletionPortState> PortOf(HANDLE h)
{
    TUserObjects& t = UserObjects();
    TLockGuard guard(t.Lock());
    auto* p = static_cast<TIOCompletionPortImpl*>(t.GetObject(h, USER_TYPE_IOCP));
    return p ? p->State : nullptr;
}

// One slice of a wait: the main thread serves handed-over calls, others wait for the signal.
void WaitSlice(const std::vector<std::shared_ptr<Rtl::TThread>>& threads, int ms)
{
    if (Rtl::IsMainThread()) {
        Rtl::CheckSynchronize();
        // Block on the first unfinished thread for the slice; a hand-over is served next slice.
        for (const auto& t : threads)
            if (!t->Finished()) {
                t->WaitFor(ms);
                return;
            }
        return;
    }
    for (const auto& t : threads)
        if (!t->Finished()) {
            t->WaitFor(ms);
            return;
        }
}

DWORD WaitForThreads(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, int sliceMs)
{
    std::vector<std::shared_ptr<Rtl::TThread>> threads;
    for (DWORD i = 0; i < count; ++i) {
        auto t = ThreadOf(handles[i]);
        if (!t)
            return WAIT_FAILED;
        threads.push_back(std::move(t));
    }
    TDeadline deadline(milliseconds);
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (const auto& t : threads)
                all = all && t->Finished();
            if (all)
                return WAIT_OBJECT_0;
        } else {
            for (DWORD i = 0; i < count; ++i)
                if (threads[i]->Finished())
                    return WAIT_OBJECT_0 + i;
        }
        if (deadline.Passed())
            return WAIT_TIMEOUT;
        int64_t left = deadline.LeftMs();
        WaitSlice(threads, int(left < 0 ? sliceMs : std::min<int64_t>(left, sliceMs)));
    }
}

// Threads that closed their own handle: freeing a thread object waits for (joins) its thread,
// which that thread itself cannot do. They are kept here and freed by a later CreateThread or
// CloseHandle of another thread once they have ended. Never destroyed: one still running when
// the program ends is left to the system.
std::mutex GSelfClosedLock;
std::vector<std::shared_ptr<Rtl::TThread>>* GSelfClosed = new std::vector<std::shared_ptr<Rtl::TThread>>;

void ReapSelfClosedThreads()
{
    std::vector<std::shared_ptr<Rtl::TThread>> ended;
    {
        std::lock_guard<std::mutex> g(GSelfClosedLock);
        for (auto it = GSelfClosed->begin(); it != GSelfClosed->end();) {
            if ((*it)->Finished()) {
                ended.push_back(std::move(*it));
                it = GSelfClosed->erase(it);
            } else {
                ++it;
            }
        }
    }
    // Freed here, outside the lock: joining an ended thread is short. A thread that is still
    // at work (the caller itself, for one) has not finished and stays.
}

} // namespace

TWinInternalThread::TWinInternalThread(LPTHREAD_START_ROUTINE proc, void* parameter)
    : Proc(proc), Parameter(parameter), RunningOn(std::make_shared<std::atomic<std::thread::id>>())
{
    Thread = std::make_shared<Rtl::TThread>([proc, parameter, runningOn = RunningOn] {
        runningOn->store(std::this_thread::get_id());
        proc(parameter);
    });
}

TWinInternalThread::~TWinInternalThread() = default;

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE proc, void* parameter, DWORD creationFlags, DWORD* threadId)
{
    ReapSelfClosedThreads();
    auto* t = new TWinInternalThread(proc, parameter);
    std::shared_ptr<Rtl::TThread> thread = t->Thread;
    HANDLE h = UserObjects().CreateHandle(USER_TYPE_THREAD, t);
    if (!h) {
        delete t;
        return 0;
    }
    if (!(creationFlags & CREATE_SUSPENDED))
        thread->Start();
    if (threadId)
        *threadId = thread->ThreadID();
    return h;
}

DWORD ResumeThread(HANDLE thread)
{
    if (auto t = ThreadOf(thread))
        t->Start();
    return 0;
}

BOOL CloseHandle(HANDLE h)
{
    if (UserObjects().GetObject(h) == nullptr)
        return FALSE_BOOL;
    // Objects are freed under the table's lock; a thread object waits for its thread, which may
    // need that lock to post or send. Keep the thread alive until the lock is released.
    std::shared_ptr<Rtl::TThread> thread;
    bool ownHandle = false;
    {
        TUserObjects& table = UserObjects();
        TLockGuard guard(table.Lock());
        if (auto* th = static_cast<TWinInternalThread*>(table.GetObject(h, USER_TYPE_THREAD))) {
            thread = th->Thread;
            ownHandle = th->RunningOn->load() == std::this_thread::get_id();
        }
    }
    BOOL result = ToBOOL(UserObjects().DeleteHandle(h));
    if (ownHandle) {
        // Closed by the thread itself: it cannot wait for its own end.
        std::lock_guard<std::mutex> g(GSelfClosedLock);
        GSelfClosed->push_back(std::move(thread));
    }
    thread.reset();
    ReapSelfClosedThreads();
    return result;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForThreads(1, &h, true, milliseconds, 1); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    // Nothing to wait for: "any" of no handle would never come, and an endless wait would spin.
    if (count == 0 || !handles) {
        SetLastError(87); // ERROR_INVALID_PARAMETER
        return WAIT_FAILED;
    }
    return WaitForThreads(count, handles, waitAll != 0, milliseconds, 1);
}

DWORD WaitForHandlesWithMessages(DWORD count, const HANDLE* handles, DWORD milliseconds)
{
    DWORD r = WaitForThreads(count, handles, true, milliseconds, 10);
    return r == WAIT_OBJECT_0 ? 0 : WAIT_TIMEOUT;
}

void InitializeCriticalSection(RTL_CRITICAL_SECTION* cs)
{
    *cs = RTL_CRITICAL_SECTION{};
    cs->Impl = new TCriticalSection;
}

void EnterCriticalSection(RTL_CRITICAL_SECTION* cs) { cs->Impl->Enter(); }
void LeaveCriticalSection(RTL_CRITICAL_SECTION* cs) { cs->Impl->Leave(); }

void DeleteCriticalSection(RTL_CRITICAL_SECTION* cs)
{
    delete cs->Impl;
    *cs = RTL_CRITICAL_SECTION{};
}

TIOCompletionPortImpl::~TIOCompletionPortImpl()
{
    {
        std::lock_guard<std::mutex> g(State->Lock);
        State->Closed = true;
        State->Items.clear();
    }
    State->WakeUp.notify_all();
}

HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingPort, uint64_t completionKey, DWORD concurrency)
{
    if (fileHandle != INVALID_HANDLE_VALUE)
        throw EQVMACNotImplemented(QStringLiteral("CreateIoCompletionPort: FileHandle not implemented "));
    if (existingPort != 0)
        throw EQVMACNotImplemented(QStringLiteral("CreateIoCompletionPort: ExistingCompletionPort <> 0 not implemented "));
    if (concurrency == 0)
        concurrency = DWORD(QThread::idealThreadCount());
    auto* port = new TIOCompletionPortImpl;
    port->State->CompletionKey = completionKey;
    port->State->Concurrency = concurrency;
    HANDLE h = UserObjects().CreateHandle(USER_TYPE_IOCP, port);
    if (!h)
        delete port;
    return h;
}

BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, uint64_t key, uint64_t overlapped)
{
    auto state = PortOf(port);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_BOOL;
    }
    {
        std::lock_guard<std::mutex> g(state->Lock);
        if (state->Closed) {
            SetLastError(ERROR_ABANDONED_WAIT_0);
            return FALSE_BOOL;
        }
        state->Items.push_back(TIOCompletionItem{key, overlapped, bytes});
    }
    state->WakeUp.notify_one();
    return TRUE_BOOL;
}

BOOL GetQueuedCompletionStatus(HANDLE port, DWORD* bytes, uint64_t* key, uint64_t* overlapped, DWORD milliseconds)
{
    auto state = PortOf(port);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_BOOL;
    }
    if (key)
        *key = 0;
    if (overlapped)
        *overlapped = 0;
    std::unique_lock<std::mutex> lock(state->Lock);
    if (state->Closed) {
        SetLastError(ERROR_ABANDONED_WAIT_0);
        return FALSE_BOOL;
    }
    state->Waiters.fetch_add(1);
    TDeadline deadline(milliseconds);
    auto ready = [&] { return state->Closed || !state->Items.empty(); };
    // The queue is checked before every wait, so an item posted while no one waited is taken.
    if (deadline.Infinite)
        state->WakeUp.wait(lock, ready);
    else
        state->WakeUp.wait_until(lock, deadline.At, ready);
    BOOL result = FALSE_BOOL;
    if (!state->Closed && !state->Items.empty()) {
        TIOCompletionItem item = state->Items.front();
        state->Items.pop_front();
        if (key)
            *key = item.CompletionKey;
        if (overlapped)
            *overlapped = item.Overlapped;
        if (bytes)
            *bytes = item.NumberOfBytes;
        result = TRUE_BOOL;
    } else {
        SetLastError(state->Closed ? ERROR_ABANDONED_WAIT_0 : ERROR_TIMEOUT);
    }
    state->Waiters.fetch_sub(1);
    return result;
}
