/*
 * Keeps the program's single TMouse in GMouse. Mouse() makes it on first use and FreeMouse drops
 * it, so the next Mouse() makes a fresh one. Its constructor reads every system setting through
 * SettingChanged(0), and the panning window it owns is replaced only through SetPanningWindow.
 */
#include "Compat/Controls/Mouse.h"

#include "Compat/Controls/Controls.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Compat/WinApi/WinCursors.h"
#include "Compat/WinApi/Windows.h"

#include <QCursor>

namespace {
std::unique_ptr<TMouse> GMouse;
}

TMouse::TMouse() { SettingChanged(0); }

TMouse::~TMouse() { SetCapture(0); }

void TMouse::SettingChanged(int32_t setting)
{
    // Both branches share this read of the wheel scroll lines.
    const auto readScrollLines = [this] {
        UINT lines = 0;
        SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        FScrollLines = int32_t(lines);
    };
    if (setting == 0) {
        FMousePresent = GetSystemMetrics(SM_MOUSEPRESENT) != 0;
        // Without the system's own wheel support there would be a registered wheel message to
        // look up; this system always has it.
        if (FNativeWheelSupport) {
            FWheelPresent = GetSystemMetrics(SM_MOUSEWHEELPRESENT) != 0;
            if (FWheelPresent)
                readScrollLines();
        }
    } else if (setting == int32_t(SPI_GETWHEELSCROLLLINES)) {
        // A lines change is ignored until a full read has found a wheel.
        if (FWheelPresent)
            readScrollLines();
    }
}

TPoint TMouse::CursorPos() const
{
    TPoint p;
    GetCursorPos(p);
    return p;
}

void TMouse::SetCursorPos(const TPoint& p) { QCursor::setPos(p.X, p.Y); }

HWND TMouse::Capture() const { return GetCapture(); }

bool TMouse::IsDragging() const { return ActiveDrag() != adNone; }

void TMouse::SetPanningWindow(TCustomPanningWindow* window)
{
    // Resetting to the pointer already held would delete the live window, so an identical pointer
    // is ignored.
    if (window != FPanningWindow.get())
        FPanningWindow.reset(window);
}

void TMouse::CreatePanningWindow()
{
    if (FPanningWindowClass && FWheelPresent) {
        // The old window is freed before the class makes the new one.
        SetPanningWindow(nullptr);
        SetPanningWindow(FPanningWindowClass());
    }
}

TMouse& Mouse()
{
    // After FreeMouse this builds a new object that reads the system settings again.
    if (!GMouse)
        GMouse = std::make_unique<TMouse>();
    return *GMouse;
}

void FreeMouse() { GMouse.reset(); }
