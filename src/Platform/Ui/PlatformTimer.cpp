#include "Platform/Ui/PlatformTimer.h"

#include "Platform/Ui/Application.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace Ui {

TTimerClock& TTimerClock::Instance()
{
    static TTimerClock clock;
    return clock;
}

void TTimerClock::UseManualClock()
{
    FManual = true;
    FNow = 0;
}

void TTimerClock::UseRealClock() { FManual = false; }

int64_t TTimerClock::Now() const
{
    if (FManual)
        return FNow;
    static QElapsedTimer monotonic = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return monotonic.elapsed();
}

void TTimerClock::Add(TPlatformTimer* timer)
{
    Remove(timer);
    FTimers.push_back(Entry{timer, FNow + timer->FInterval, FNextOrder++});
}

void TTimerClock::Remove(TPlatformTimer* timer)
{
    std::erase_if(FTimers, [timer](const Entry& e) { return e.Timer == timer; });
}

void TTimerClock::Advance(int64_t ms)
{
    if (!FManual || ms < 0)
        return;
    const int64_t target = FNow + ms;
    for (;;) {
        // The next timer due: the earliest, and of those the one started first. A handler may
        // start, stop or free any timer, so the list is searched again after each call.
        auto next = FTimers.end();
        for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
            if (it->Due <= target &&
                (next == FTimers.end() || it->Due < next->Due || (it->Due == next->Due && it->Order < next->Order)))
                next = it;
        if (next == FTimers.end())
            break;
        FNow = next->Due;
        next->Due += next->Timer->FInterval;
        next->Timer->Fire();
    }
    FNow = target;
}

TPlatformTimer::TPlatformTimer() = default;

TPlatformTimer::~TPlatformTimer()
{
    *FAlive = false;
    Stop();
    // A Qt timer freed from inside its own timeout goes at the next turn of the event loop.
    if (FQtTimer && FFiring)
        FQtTimer.release()->deleteLater();
}

void TPlatformTimer::Start(int32_t interval)
{
    Stop();
    FInterval = std::max(interval, 1);
    FActive = true;
    FManual = TTimerClock::Instance().Manual();
    if (FManual) {
        TTimerClock::Instance().Add(this);
        return;
    }
    if (!FQtTimer) {
        FQtTimer = std::make_unique<QTimer>();
        QObject::connect(FQtTimer.get(), &QTimer::timeout, [this] { Fire(); });
    }
    FQtTimer->start(FInterval);
}

void TPlatformTimer::Stop()
{
    if (!FActive)
        return;
    FActive = false;
    if (FManual)
        TTimerClock::Instance().Remove(this);
    else if (FQtTimer)
        FQtTimer->stop();
}

void TPlatformTimer::Fire()
{
    if (!FActive || !OnTimer)
        return;
    const std::shared_ptr<bool> alive = FAlive;
    FFiring = true;
    // A copy: a handler that frees the timer frees OnTimer with it.
    const std::function<void()> handler = OnTimer;
    CatchAndReport(handler);
    if (*alive)
        FFiring = false;
}

} // namespace Ui
