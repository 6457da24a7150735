// The mouse object: the one TMouse that Mouse() answers, with the pointer's position, the
// capture, the drag threshold and the wheel settings of the system. Main thread only.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"
#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Persistent.h"

#include <functional>
#include <memory>

// The base of a window that pans with the middle button; abstract, and no class of the program
// makes one.
class TCustomPanningWindow : public TObject {
public:
    using inherited = TObject;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomPanningWindow>(); }
    virtual bool GetIsPanning() = 0;
    virtual bool StartPanning(HWND wnd, TObject* control) = 0;
    virtual void StopPanning() = 0;
};

class TMouse : public TObject {
public:
    using inherited = TObject;
    const TClassInfo* ClassType() const override { return ClassOf<TMouse>(); }
    TMouse();
    ~TMouse() override;

    // Reads the settings again: 0 all of them, SPI_GETWHEELSCROLLLINES (104) the wheel lines;
    // any other setting changes nothing.
    void SettingChanged(int32_t setting);

    bool DragImmediate() const { return FDragImmediate; }
    void SetDragImmediate(bool v) { FDragImmediate = v; }
    // Pixels the pointer moves in X or Y before a pending drag starts.
    int32_t DragThreshold() const { return FDragThreshold; }
    void SetDragThreshold(int32_t v) { FDragThreshold = v; }
    bool MousePresent() const { return FMousePresent; }
    bool WheelPresent() const { return FWheelPresent; }
    int32_t WheelScrollLines() const { return FScrollLines; }
    UINT RegWheelMessage() const { return FWheelMessage; }

    // The pointer in screen coordinates, rounded; writing moves the system's pointer there.
    TPoint CursorPos() const;
    void SetCursorPos(const TPoint& p);
    // The window that holds the mouse capture (0 when none); writing it does nothing.
    HWND Capture() const;
    void SetCapture(HWND) {}
    // Whether a drag between the program's controls is running (pending drags are not).
    bool IsDragging() const;
    bool IsPanning() const { return false; }

    // The panning window, owned; a new one frees the one before.
    TCustomPanningWindow* PanningWindow() const { return FPanningWindow.get(); }
    void SetPanningWindow(TCustomPanningWindow* window);
    // What makes a panning window (the class of the VCL); empty by default.
    using TPanningWindowClass = std::function<TCustomPanningWindow*()>;
    const TPanningWindowClass& PanningWindowClass() const { return FPanningWindowClass; }
    void SetPanningWindowClass(TPanningWindowClass c) { FPanningWindowClass = std::move(c); }
    // With a class and a wheel: drops the window there was and makes one of the class.
    void CreatePanningWindow();

private:
    bool FDragImmediate = true;
    int32_t FDragThreshold = 5;
    bool FMousePresent = false;
    bool FNativeWheelSupport = true;
    int32_t FScrollLines = 0;
    UINT FWheelMessage = 0;
    bool FWheelPresent = false;
    std::unique_ptr<TCustomPanningWindow> FPanningWindow;
    TPanningWindowClass FPanningWindowClass;
};

// The program's mouse object, made on first use.
TMouse& Mouse();
// Frees the mouse object (the controls' shut-down); the next Mouse() makes a new one.
void FreeMouse();
