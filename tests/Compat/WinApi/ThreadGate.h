// A gate that worker threads wait at until a test opens it, and the thread routine that waits at
// one: threads that stay running exactly as long as a test needs them to.
#pragma once

#include "Compat/WinApi/Threads.h"

#include <condition_variable>
#include <mutex>

namespace TestSupport {

struct TGate {
    std::mutex M;
    std::condition_variable C;
    bool Open = false;
    void Wait()
    {
        std::unique_lock<std::mutex> l(M);
        C.wait(l, [&] { return Open; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> g(M);
            Open = true;
        }
        C.notify_all();
    }
};

inline DWORD WaitAtGate(void* gate)
{
    static_cast<TGate*>(gate)->Wait();
    return 0;
}

} // namespace TestSupport
