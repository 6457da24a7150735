// The platform's view of the event loop: the current event (the input event being dispatched,
// or the one handled last, as a platform's "current event" stays until the next arrives) kept
// by one application event filter, and the one idle hook on the loop's aboutToBlock. Main thread.
#pragma once

#include "Platform/Ui/Input.h"

#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>

namespace Ui {

struct TCurrentEvent {
    int Type = 0;              // QEvent::Type; 0 before the first input event
    int64_t Timestamp = -1;    // milliseconds, -1 before the first
    TShiftState Shift = 0;     // modifier keys and the mouse buttons held
    int QtKey = 0;             // key events; with Qt::KeypadModifier for a key of the numeric pad
    uint16_t VirtualKey = 0;   // key events: of the key, else of its physical key's base symbol
    uint32_t ScanCode = 0;     // key events: the native key code (an X key code)
    QString Text;              // key events: the characters typed
    bool AutoRepeat = false;
    QPointF ScreenPos;         // mouse and wheel events
};

// Installs the event filter on the application once (later calls do nothing; a call from another
// thread is handed to the main thread).
void TrackCurrentEvent();
const TCurrentEvent& CurrentEvent(); // main thread
// The current event's time stamp (milliseconds, -1 before the first); any thread.
int64_t CurrentEventTime();
// The filter's key and button state: whether the virtual key (mouse buttons 1, 2, 4 included) was
// pressed and not yet released in this program. No key stays down once the program loses focus.
bool IsVirtualKeyDown(uint16_t vk); // main thread

// The idle hook: once each time the main loop is about to wait (it ran out of work) the pump
// runs, then Application().OnIdle, each under the catch-and-report point. The kernel hands its
// posted-message pump here; nothing else connects to aboutToBlock. Installs the hook on first use.
void SetIdlePump(std::function<void()> pump);
// Runs the pump now (Application().ProcessMessages uses it).
void RunIdlePump();
void InstallIdleHook();

} // namespace Ui
