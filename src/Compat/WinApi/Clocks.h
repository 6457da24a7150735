// The Win32 clocks: tick count, performance counter and the multimedia timer clock.
// Thread-safe and stateless; all are monotonic.
#pragma once

#include "Compat/WinApi/WinTypes.h"

#include <cstdint>

DWORD GetTickCount();                                 // ms since system start, wraps after 2^32 ms
BOOL QueryPerformanceCounter(int64_t* counter);       // microseconds of the host clock
BOOL QueryPerformanceFrequency(int64_t* frequency);   // always 1,000,000
DWORD timeGetTime();                                  // ms of the host clock
UINT timeBeginPeriod(UINT period);                    // 0, does nothing
UINT timeEndPeriod(UINT period);                      // 0, does nothing

namespace Internal {
// The tick count from a given up-time: truncated to 32 bits, as GetTickCount answers.
constexpr DWORD TickCountFromUptimeNs(uint64_t ns) { return DWORD(ns / 1000000u); }
}
