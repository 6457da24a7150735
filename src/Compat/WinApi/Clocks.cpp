#include "Compat/WinApi/Clocks.h"

#include <time.h>

namespace {
// System up-time: CLOCK_BOOTTIME counts suspended time too, as the up-time of the system does.
uint64_t UptimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The host clock: monotonic, not counting suspend, like the audio host clock.
uint64_t HostNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
}

DWORD GetTickCount() { return Internal::TickCountFromUptimeNs(UptimeNs()); }

BOOL QueryPerformanceCounter(int64_t* counter)
{
    if (counter)
        *counter = int64_t(HostNs() / 1000u);
    return TRUE_BOOL;
}

BOOL QueryPerformanceFrequency(int64_t* frequency)
{
    if (frequency)
        *frequency = 1000000;
    return TRUE_BOOL;
}

DWORD timeGetTime() { return DWORD(HostNs() / 1000000u); }
UINT timeBeginPeriod(UINT) { return 0; }
UINT timeEndPeriod(UINT) { return 0; }
