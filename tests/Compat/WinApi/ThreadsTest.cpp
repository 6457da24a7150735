/*
 * Exercises the emulated Win32 threading layer from several real threads. Completion ports hand
 * posted items to blocked waiters oldest first, report timeouts, and release a waiter when the
 * port is closed. Threads can start suspended and be waited on singly or in groups. Thread handles
 * may be closed while the thread runs, or by the thread itself, and critical sections can be
 * re-entered by their owner. The gate from ThreadGate.h keeps a created thread alive until the
 * test releases it, so the test, not timing, decides each wait's outcome.
 */
#include "Compat/WinApi/Threads.h"
#include "ThreadGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TestSupport::TGate;
using TestSupport::WaitAtGate;

TEST(ThreadsTest, CompletionPortHandsEightItemsToFourWaitersExactlyOnce)
{
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, 0, 0, 0);
    ASSERT_NE(port, 0u);
    std::mutex lock;
    std::vector<uint64_t> taken;
    std::vector<std::thread> waiters;
    // Four waiters taking two items each must consume exactly the eight posts. A duplicate would
    // spoil the sorted comparison below, and a lost item would leave one waiter blocked in
    // INFINITE, hanging the join.
    for (int t = 0; t < 4; ++t)
        waiters.emplace_back([&] {
            for (int i = 0; i < 2; ++i) {
                DWORD bytes = 0;
                uint64_t key = 0, ov = 0;
                ASSERT_EQ(GetQueuedCompletionStatus(port, &bytes, &key, &ov, INFINITE), TRUE_BOOL);
                // Item i is posted with bytes i, key i*10 and overlapped i, so item 3 must arrive
                // as 3, 30 and 3: the fields of one completion stay together.
                EXPECT_EQ(key, ov * 10);
                EXPECT_EQ(bytes, DWORD(ov));
                std::lock_guard<std::mutex> g(lock);
                taken.push_back(ov);
            }
        });
    for (uint64_t i = 1; i <= 8; ++i)
        ASSERT_EQ(PostQueuedCompletionStatus(port, DWORD(i), i * 10, i), TRUE_BOOL);
    for (auto& w : waiters)
        w.join();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(CloseHandle(port), TRUE_BOOL);
}

TEST(ThreadsTest, CompletionPortOrderTimeoutsAndDeletedPorts)
{
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, 0, 7, 2);
    DWORD bytes = 0;
    // Key and overlapped start nonzero so the checks below prove that a timed-out call zeroes
    // them.
    uint64_t key = 1, ov = 1;
    SetLastError(0);
    auto start = std::chrono::steady_clock::now();
    // A timeout of 0 only polls: the empty port fails at once with ERROR_TIMEOUT, well inside the
    // 500 ms allowance.
    EXPECT_EQ(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 0), FALSE_BOOL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(ov, 0u);
    for (uint64_t i = 1; i <= 3; ++i)
        PostQueuedCompletionStatus(port, 0, 0, i);
    for (uint64_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 0), TRUE_BOOL);
        EXPECT_EQ(ov, i); // oldest first
    }
    EXPECT_EQ(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 20), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    // A waiter still blocked when the port is deleted is released, not left on freed memory.
    std::atomic<BOOL> waited{TRUE_BOOL};
    std::atomic<DWORD> error{0};
    std::thread waiter([&] {
        DWORD b;
        uint64_t k, o;
        waited = GetQueuedCompletionStatus(port, &b, &k, &o, INFINITE);
        error = GetLastError();
    });
    // Delete only once the waiter is inside its wait (or has not yet looked the port up,
    // which gives last error 6 instead: both are clean failures).
    while (true) {
        std::this_thread::yield();
        if (UserObjects().GetObject(port, USER_TYPE_IOCP)) {
            auto* impl = static_cast<TIOCompletionPortImpl*>(UserObjects().GetObject(port, USER_TYPE_IOCP));
            if (impl->State->Waiters.load() > 0)
                break;
        }
    }
    // Closing with a waiter inside makes its wait fail with ERROR_ABANDONED_WAIT_0, and the handle
    // is invalid for posting afterwards.
    EXPECT_EQ(CloseHandle(port), TRUE_BOOL);
    waiter.join();
    EXPECT_EQ(waited.load(), FALSE_BOOL);
    EXPECT_EQ(error.load(), ERROR_ABANDONED_WAIT_0);
    SetLastError(0);
    EXPECT_EQ(PostQueuedCompletionStatus(port, 0, 0, 0), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Only INVALID_HANDLE_VALUE with no existing port is handled; a file handle or an existing
    // port throws.
    EXPECT_THROW(CreateIoCompletionPort(5, 0, 0, 0), EQVMACNotImplemented);
    EXPECT_THROW(CreateIoCompletionPort(INVALID_HANDLE_VALUE, 5, 0, 0), EQVMACNotImplemented);
}

TEST(ThreadsTest, ThreadsStartSuspendedAndWaitsTimeOut)
{
    TGate gate;
    DWORD id = 0;
    // The thread does not start WaitAtGate until ResumeThread, so releasing the gate first shows
    // that suspension alone keeps it alive.
    HANDLE t = CreateThread(nullptr, 0, &WaitAtGate, &gate, CREATE_SUSPENDED, &id);
    ASSERT_NE(t, 0u);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(UserObjects().GetType(t), USER_TYPE_THREAD);
    // Suspended: it cannot end even with the gate open.
    gate.Release();
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    ResumeThread(t);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0); // ended: no wait

    TGate closed;
    HANDLE running = CreateThread(nullptr, 0, &WaitAtGate, &closed, 0, nullptr);
    auto start = std::chrono::steady_clock::now();
    // The elapsed check shows the 50 ms timeout was really waited out, not returned early.
    EXPECT_EQ(WaitForSingleObject(running, 50), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    HANDLE both[2] = {running, t};
    // Wait-any on {running, t} reports the ended thread at index 1 as WAIT_OBJECT_0 + 1, while
    // wait-all times out as long as running lives.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE_BOOL, 1000), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE_BOOL, 10), WAIT_TIMEOUT);
    closed.Release();
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE_BOOL, 5000), WAIT_OBJECT_0);
    // With both ended, wait-any reports the first index, 0.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE_BOOL, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForHandlesWithMessages(2, both, 1000), 0u);

    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, 0, 0, 0);
    // A completion port is not waitable: waiting on it alone or within a wait-all set fails.
    EXPECT_EQ(WaitForSingleObject(port, 0), WAIT_FAILED);
    HANDLE mixed[2] = {t, port};
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, TRUE_BOOL, 0), WAIT_FAILED);
    // No handles: "any" of none would never come; without this check INFINITE spun for ever.
    for (BOOL waitAll : {FALSE_BOOL, TRUE_BOOL}) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(0, both, waitAll, INFINITE), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), 87u);
    }
    CloseHandle(port);
    EXPECT_EQ(CloseHandle(t), TRUE_BOOL);
    EXPECT_EQ(CloseHandle(running), TRUE_BOOL);
    // A second close of t fails, and later waits on the stale handle fail too.
    EXPECT_EQ(CloseHandle(t), FALSE_BOOL);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
}

TEST(ThreadsTest, ClosingARunningThreadWaitsForItsEnd)
{
    static std::atomic<bool> done{false};
    // CloseHandle on a running thread blocks until it returns, so done is already true once the
    // close returns.
    HANDLE t = CreateThread(nullptr, 0, [](void*) -> DWORD {
        // Touches the handle table while the main thread closes this thread's handle.
        for (int i = 0; i < 1000; ++i)
            UserObjects().IsHandleValid(HANDLE(i));
        done = true;
        return 0;
    }, nullptr, 0, nullptr);
    EXPECT_EQ(CloseHandle(t), TRUE_BOOL);
    EXPECT_TRUE(done.load());
}

TEST(ThreadsTest, AThreadMayCloseItsOwnHandle)
{
    // Legal under Win32; freeing the thread object from its own thread would join itself.
    static std::atomic<HANDLE> self{0};
    static std::atomic<bool> done{false};
    static std::atomic<BOOL> closed{FALSE_BOOL};
    done = false;
    // The thread starts suspended so that self is stored before the thread reads it.
    HANDLE t = CreateThread(nullptr, 0, [](void*) -> DWORD {
        closed = CloseHandle(self.load());
        done = true;
        return 0;
    }, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, 0u);
    self = t;
    ResumeThread(t);
    // Polls with a 10 s bound instead of waiting on t, because the thread itself invalidates t's
    // handle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done.load());
    EXPECT_EQ(closed.load(), TRUE_BOOL);
    EXPECT_FALSE(UserObjects().IsHandleValid(t));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
    // Later threads come and go as usual (and the ended one is freed on the way).
    HANDLE next = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(next, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(next), TRUE_BOOL);
}

TEST(ThreadsTest, CriticalSectionIsAReentrantLockInTheWin32Record)
{
    RTL_CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // InitializeCriticalSection sets Impl, and DeleteCriticalSection sets it back to null.
    ASSERT_NE(cs.Impl, nullptr);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs); // the owner may enter again
    int counter = 0;
    // The other thread blocks until the main thread has left twice. Main sets counter to 10 while
    // still owning the section, so the increment must come after it and give 11. Had the first
    // Leave released the lock, the increment could race the assignment.
    std::thread other([&] {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
    });
    counter = 10;
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    other.join();
    EXPECT_EQ(counter, 11);
    DeleteCriticalSection(&cs);
    EXPECT_EQ(cs.Impl, nullptr);
}

} // namespace
