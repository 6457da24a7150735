// The messaging core's speed: a posted message from a worker reaching the main thread's event
// loop, and a SendMessage on the main thread.
#include "Compat/WinApi/Messages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "quenvaro_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives until the process ends
}

LRESULT CountingProc(HWND, UINT, WPARAM w, LPARAM) { return LRESULT(w) + 1; }

// Per iteration: the main thread asks a worker to post, then runs its event loop until the
// message has been delivered; nothing else wakes the loop.
void BM_PostedMessageRoundTrip(benchmark::State& state)
{
    EnsureApplication();
    QEventLoop loop;
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_USER)
            loop.quit();
    });
    std::mutex lock;
    std::condition_variable cond;
    int requests = 0;
    bool stop = false;
    std::thread worker([&] {
        int served = 0;
        for (;;) {
            std::unique_lock<std::mutex> l(lock);
            cond.wait(l, [&] { return stop || requests > served; });
            if (stop)
                return;
            ++served;
            l.unlock();
            PostMessage(wnd, WM_USER, 0, 0);
        }
    });
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> g(lock);
            ++requests;
        }
        cond.notify_one();
        loop.exec();
    }
    {
        std::lock_guard<std::mutex> g(lock);
        stop = true;
    }
    cond.notify_one();
    worker.join();
    DeallocateHWnd(wnd);
}
BENCHMARK(BM_PostedMessageRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_SendMessageOnMainThread(benchmark::State& state)
{
    EnsureApplication();
    WNDCLASS wc;
    wc.lpfnWndProc = &CountingProc;
    wc.lpszClassName = QStringLiteral("QvBenchCounting");
    RegisterClass(wc);
    HWND wnd = CreateWindowEx(nullptr, 0, QStringLiteral("QvBenchCounting"), QString(), 0, 0, 0, 0, 0);
    WPARAM w = 0;
    for (auto _ : state) {
        w = WPARAM(SendMessage(wnd, WM_USER, w, 0));
        benchmark::DoNotOptimize(w);
    }
    DestroyWindow(wnd);
}
BENCHMARK(BM_SendMessageOnMainThread);

} // namespace
