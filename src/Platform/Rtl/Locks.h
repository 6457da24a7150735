// Locks of the run-time library: a re-entrant critical section and its scope guard.
#pragma once

#include <mutex>

// Re-entrant for the owning thread, as the original's critical sections are: a destructor
// that calls back into the structure guarded by the lock on the same thread proceeds.
class TCriticalSection {
public:
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    bool TryEnter() { return FMutex.try_lock(); }
    // Standard Lockable names so std::lock_guard and std::scoped_lock work.
    void lock() { FMutex.lock(); }
    void unlock() { FMutex.unlock(); }
    bool try_lock() { return FMutex.try_lock(); }

private:
    std::recursive_mutex FMutex;
};

using TLockGuard = std::lock_guard<TCriticalSection>;
