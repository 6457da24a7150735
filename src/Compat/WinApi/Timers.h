// Win32 timers on Qt timers: SetTimer makes a window receive WM_TIMER at an interval (or calls a
// timer procedure), KillTimer stops it. Created, killed and fired on the main thread only.
#pragma once

#include "Compat/WinApi/Windows.h"

#include <memory>
#include <vector>

using TIMERPROC = void (*)(HWND wnd, UINT msg, uint64_t id, DWORD time);

// One timer: its window (0 for none), its id (for a windowless timer, a USER handle of type 258)
// and the platform timer that fires it.
class TWinTimerItem : public TObject {
public:
    ~TWinTimerItem() override;   // stops the platform timer; releases a windowless timer's handle
    HWND Wnd = 0;
    uint32_t Id = 0;
    TIMERPROC Proc = nullptr;
    void Arm(UINT interval);     // starts a new countdown; an interval of 0 never fires
    void Stop();
    void Tick();
    int PlatformTimerId() const { return FTimerId; }

private:
    int FTimerId = 0;
};

// The program-wide timer list: made by the first SetTimer, freed by the KillTimer that leaves it
// empty. Ids are matched as unsigned 32-bit values, so windowless timer handles of every
// generation match.
class TWinTimerList : public TObject {
public:
    uint64_t CreateTimer(HWND wnd, uint64_t id, UINT interval, TIMERPROC proc);
    void DestroyTimer(HWND wnd, uint64_t id);
    void DestroyTimers(HWND wnd);
    int Count() const { return int(FItems.size()); }
    TWinTimerItem* ByPlatformTimer(int timerId) const;

private:
    std::vector<std::unique_ptr<TWinTimerItem>> FItems;
};

// The timer's id, or 0 with last error 87 (a window given with id 0), 1400 (a handle that is no
// window, such as one destroyed a moment earlier) or 14 (no free handle for a windowless timer).
// With an interval of 0 the timer exists but does not fire until it is set again with another
// interval.
uint64_t SetTimer(HWND wnd, uint64_t id, UINT interval, TIMERPROC proc);
// False with last error 87 when no timer list exists; True otherwise, also for an unknown id.
BOOL KillTimer(HWND wnd, uint64_t id);

// The current list, nil when none exists.
TWinTimerList* WinTimerList();
void FinalizeTimers();

namespace Internal {
// DestroyWindow: removes every timer of the window (the list stays even when empty).
void DestroyTimersOfWindow(HWND wnd);
}
