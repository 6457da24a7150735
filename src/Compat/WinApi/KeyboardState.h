// The keyboard and mouse-button state of the flat API: read from the current platform event (the
// Qt event being dispatched, as the platform's event filter noted it) or, for GetAsyncKeyState,
// from the filter's record of the keys pressed in this program. Virtual keys follow the active
// keyboard layout: 'Y' is the key that types Y, wherever it sits. Main thread.
#pragma once

#include "Compat/WinApi/WinTypes.h"

#include <cstdint>

// 0xFF80 (pressed) or 0. VK_SHIFT, VK_CONTROL, VK_MENU and VK_LWIN/VK_RWIN answer the current
// event's Shift, Ctrl, Alt and Super flags; any other key answers whether the current event is
// the press of that key. No current event gives 0; the toggle bit is never reported.
uint16_t GetKeyState(int virtualKey);
// Byte i := the low byte of GetKeyState(i) (0x80 for a pressed key) for 256 bytes; last error 0.
BOOL GetKeyboardState(uint8_t* keyState);
// 0xFF80 when the key or mouse button (VK_LBUTTON 1, VK_RBUTTON 2, VK_MBUTTON 4) is down, else 0.
// Only what this program saw counts: with the focus elsewhere no key is down.
uint16_t GetAsyncKeyState(int virtualKey);
// The platform's double-click interval in milliseconds.
UINT GetDoubleClickTime();
