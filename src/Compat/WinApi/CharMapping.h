// The Win32 character functions: FoldString (digit folding, composition) and character classes.
#pragma once

#include "Compat/WinApi/WinTypes.h"

constexpr DWORD MAP_FOLDCZONE = 0x10;
constexpr DWORD MAP_PRECOMPOSED = 0x20;
constexpr DWORD MAP_COMPOSITE = 0x40;
constexpr DWORD MAP_FOLDDIGITS = 0x80;
constexpr DWORD MAP_EXPAND_LIGATURES = 0x2000;

// Folds `count` UTF-16 units of `src` (-1: up to the terminating 0) into `dest`.
// destCount 0 answers the needed length (plus 1 for the terminator when count was -1).
// Contradictory flags: last error 1004, 0. Destination too small: last error 122, 0.
int FoldString(DWORD flags, const char16_t* src, int count, char16_t* dest, int destCount);

BOOL IsCharAlpha(char16_t c);
BOOL IsCharAlphaNumeric(char16_t c);
BOOL IsCharUpper(char16_t c);
