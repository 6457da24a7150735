/*
 * Tests the event object and the thread wrapper: an auto-reset event releases one wait per
 * SetEvent, a manual-reset one stays signaled until ResetEvent, and a thread created suspended
 * runs only after Start and hands Synchronize calls to the main thread.
 */
#include "Platform/Rtl/Threads.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace Rtl;

TEST(RtlThreadsTest, AutoResetEventReleasesOneWaitPerSignal)
{
    TEvent autoReset(false, false);
    EXPECT_EQ(autoReset.WaitFor(0), TWaitResult::wrTimeout);
    autoReset.SetEvent();
    EXPECT_EQ(autoReset.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(autoReset.WaitFor(0), TWaitResult::wrTimeout); // consumed
    TEvent manual(true, true);
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(10), TWaitResult::wrTimeout);
}

TEST(RtlThreadsTest, SuspendedThreadRunsAfterStartAndHandsCallsToTheMainThread)
{
    ASSERT_TRUE(IsMainThread());
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> workerIsMain{true};
    TThread t([&] {
        workerIsMain = IsMainThread();
        Synchronize([&] { ranOnMain = IsMainThread(); });
    });
    // Before Start the thread already has an ID but does not run, so the wait times out.
    EXPECT_FALSE(t.WaitFor(10)); // not started
    EXPECT_NE(t.ThreadID(), 0u);
    t.Start();
    // The synchronized call runs on the main thread, and ranOnMain can only become true there,
    // inside CheckSynchronize, so this loop must keep calling it.
    while (!t.WaitFor(1))
        CheckSynchronize(); // what the layer's waits do on the main thread
    EXPECT_TRUE(t.Finished());
    EXPECT_FALSE(workerIsMain.load());
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_FALSE(CheckSynchronize()); // nothing left
}

} // namespace
