// The window state of a form, beside the controls; the stored window positions use it too.
#pragma once

#include <cstdint>

enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
