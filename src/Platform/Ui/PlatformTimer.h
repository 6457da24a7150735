// The platform timer: a repeating countdown that calls its handler on the main thread, also
// while a modal loop or a nested event loop runs, and never after the timer is freed. Every
// timer takes its time from one clock service; tests switch that service to a manual clock and
// move time forward themselves, so intervals are checked without waiting. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace Ui {

class TPlatformTimer;

// The clock of every platform timer: the real one (Qt's timers on the event loop) or a manual
// one whose time moves only in Advance.
class TTimerClock {
public:
    static TTimerClock& Instance();
    bool Manual() const { return FManual; }
    // Timers started from now on count on a manual clock standing at 0 ms.
    void UseManualClock();
    // Timers started from now on count on the event loop's clock again.
    void UseRealClock();
    // Milliseconds: the manual time, or a monotonic clock's.
    int64_t Now() const;
    // Manual clock only: moves time forward by ms, firing each timer that falls due on the way in
    // the order of its due times (a timer started first fires first at the same moment); a
    // handler sees Now() at its own due time. Timers started or stopped by a handler take effect
    // at once.
    void Advance(int64_t ms);

private:
    friend class TPlatformTimer;
    void Add(TPlatformTimer* timer);
    void Remove(TPlatformTimer* timer);
    bool FManual = false;
    int64_t FNow = 0;
    uint64_t FNextOrder = 0;
    struct Entry {
        TPlatformTimer* Timer;
        int64_t Due;
        uint64_t Order;
    };
    std::vector<Entry> FTimers;
};

class TPlatformTimer {
public:
    TPlatformTimer();
    ~TPlatformTimer();
    TPlatformTimer(const TPlatformTimer&) = delete;
    TPlatformTimer& operator=(const TPlatformTimer&) = delete;

    // Starts a new countdown of interval ms (at least 1) that repeats until Stop; a running
    // countdown starts again.
    void Start(int32_t interval);
    void Stop();
    bool Active() const { return FActive; }
    int32_t Interval() const { return FInterval; }

    // Called at each expiry. What it lets through goes to the application's exception handler
    // and the timer goes on. It may free the timer.
    std::function<void()> OnTimer;

private:
    friend class TTimerClock;
    void Fire();
    std::unique_ptr<QTimer> FQtTimer;
    int32_t FInterval = 0;
    bool FActive = false;
    bool FManual = false;
    bool FFiring = false;
    // Cleared by the destructor, so a handler that frees its own timer is noticed.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace Ui
