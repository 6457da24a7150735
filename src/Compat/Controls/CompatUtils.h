// The small class-less services the program's Windows-style sources call: the theme query, the
// font-style letters of stored settings and a wait that keeps the main thread responsive.
#pragma once

#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/WinApi/Threads.h"

#include <QString>

// Always False: the program's own controls keep their light colours.
inline bool IsDarkModeActive() { return false; }

// "B", "I", "U" and "S" in either case give bold, italic, underline and strike-out; other
// characters are ignored.
TFontStyles FontStyleFromLetters(const QString& text);

// Waits for the handles (all of them, or any one) for at most timeoutMs (INFINITE: no limit) in
// slices of 10 ms; each slice that runs out serves the calls other threads hand to the main
// thread and the pending application messages. Answers WaitForMultipleObjects' result as soon
// as it has one (0, or 0 + index of the handle for any one; WAIT_FAILED), WAIT_TIMEOUT after
// the limit.
DWORD WaitWithMessages(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs);
