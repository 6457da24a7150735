// The Win32 scalar types, Boolean convention and error codes that the compatibility layer keeps.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <cstdint>

using DWORD = uint32_t;
using UINT = uint32_t;
using WORD = uint16_t;
using LONG = int32_t;
using ATOM = uint16_t;
using HANDLE = uint32_t;   // a value issued by one of the two handle tables; 0 is "no handle"
using HWND = HANDLE;
using HGDIOBJ = HANDLE;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

// Boolean results of the layer are 32-bit: 0 for false, all bits set for true.
using BOOL = int32_t;
constexpr BOOL FALSE_BOOL = 0;
constexpr BOOL TRUE_BOOL = -1;
inline BOOL ToBOOL(bool b) { return b ? TRUE_BOOL : FALSE_BOOL; }

// Last-error codes the layer sets.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 14;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// An unsupported request of the program's Windows-style code; the message names the function
// or the unsupported case. A programming error of the caller.
QV_DECLARE_EXCEPTION(EQVMACNotImplemented, Exception);

// The program-wide last error: one value shared by all threads, as the original keeps it.
void SetLastError(DWORD code);
DWORD GetLastError();
