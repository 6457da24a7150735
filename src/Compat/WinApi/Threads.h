// The kernel side of the Win32 interface on the platform's threads: thread handles and waits,
// critical sections, and I/O completion ports used as work queues between threads.
#pragma once

#include "Compat/WinApi/HandleTable.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace Rtl {
class TThread;
}

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 128;
constexpr DWORD WAIT_IO_COMPLETION = 192;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD CREATE_SUSPENDED = 4;
constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;
constexpr DWORD ERROR_ABANDONED_WAIT_0 = 735;
constexpr DWORD ERROR_TIMEOUT = 1460;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// A run-time library thread in a USER slot of type 262: one call of Proc(Parameter).
class TWinInternalThread : public TObject {
public:
    TWinInternalThread(LPTHREAD_START_ROUTINE proc, void* parameter);
    ~TWinInternalThread() override; // waits for the end of a started thread
    LPTHREAD_START_ROUTINE Proc;
    void* Parameter;
    // Shared with waiters, so that closing the handle during a wait cannot free it under them.
    std::shared_ptr<Rtl::TThread> Thread;
    // The thread the work runs on, once it runs: a thread that closes its own handle cannot
    // wait for its own end.
    std::shared_ptr<std::atomic<std::thread::id>> RunningOn;
};

struct TIOCompletionItem {
    uint64_t CompletionKey = 0;
    uint64_t Overlapped = 0;
    DWORD NumberOfBytes = 0;
};

// The queue of a completion port. Waiters keep it alive; a port deleted while threads wait
// releases them with last error 735 instead of freeing the queue under them.
struct TIOCompletionPortState {
    std::mutex Lock;
    std::condition_variable WakeUp;
    std::deque<TIOCompletionItem> Items;
    bool Closed = false;
    std::atomic<int32_t> Waiters{0};
    uint64_t CompletionKey = 0;
    DWORD Concurrency = 0;
};

// A completion port in a USER slot of type 263.
class TIOCompletionPortImpl : public TObject {
public:
    TIOCompletionPortImpl() : State(std::make_shared<TIOCompletionPortState>()) {}
    ~TIOCompletionPortImpl() override;   // closes the port and wakes every waiter
    std::shared_ptr<TIOCompletionPortState> State;
};

// Threads and handles
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE proc, void* parameter,
                    DWORD creationFlags, DWORD* threadId);
DWORD ResumeThread(HANDLE thread);
BOOL CloseHandle(HANDLE h);
// Only thread handles are waited for; any other handle gives WAIT_FAILED. On the main thread
// the waits keep serving the calls other threads hand over (a SendMessage from the thread).
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
// No handles at all: WAIT_FAILED with last error 87.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// The form layer's wait: all handles, in slices of 10 ms, serving handed-over calls in between.
// 0 when all are signalled, WAIT_TIMEOUT otherwise.
DWORD WaitForHandlesWithMessages(DWORD count, const HANDLE* handles, DWORD milliseconds);

// Critical sections: the 48-byte Win32 record with the platform lock in its last 8 bytes.
struct RTL_CRITICAL_SECTION {
    uint8_t Reserved[40] = {};
    TCriticalSection* Impl = nullptr;
};
static_assert(sizeof(RTL_CRITICAL_SECTION) == 48 && offsetof(RTL_CRITICAL_SECTION, Impl) == 40);
void InitializeCriticalSection(RTL_CRITICAL_SECTION* cs);
void EnterCriticalSection(RTL_CRITICAL_SECTION* cs);
void LeaveCriticalSection(RTL_CRITICAL_SECTION* cs);
void DeleteCriticalSection(RTL_CRITICAL_SECTION* cs);

// Completion ports. Only a new port without file is supported (EQVMACNotImplemented otherwise).
HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingPort, uint64_t completionKey, DWORD concurrency);
BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, uint64_t key, uint64_t overlapped);
BOOL GetQueuedCompletionStatus(HANDLE port, DWORD* bytes, uint64_t* key, uint64_t* overlapped, DWORD milliseconds);
