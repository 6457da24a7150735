// The text caret of a window: one caret per window (the window's control keeps it), the most
// recently created one is current. It blinks by inversion: a QTimer flips its phase and has the
// window repaint the caret's rectangle; the window's paint ends with PaintCaret, whose painter
// inverts the rectangle's pixels in the visible phase. Main thread.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"
#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Object.h"

using HDC = HGDIOBJ;

#include <QTimer>

#include <memory>

class TWinCaret : public TObject {
public:
    explicit TWinCaret(HWND owner);
    ~TWinCaret() override;
    HWND Owner() const { return FOwner; }
    TPointF Position() const { return FPosition; }
    void SetPosition(TPointF p);
    TPointF Size() const { return FSize; }
    void SetSize(TPointF s) { FSize = s; }
    uint32_t Color() const { return FColor; } // ARGB
    void SetColor(uint32_t c) { FColor = c; }
    // Shown (ShowCaret) and, while shown, in the visible phase of its blink.
    bool Shown() const { return FShown; }
    bool VisiblePhase() const { return FShown && FOn; }
    // Shows the caret and starts its blink with the visible phase.
    void Show();
    // The blink's half period: the platform's cursor-flash time / 2 (500 ms when it has none).
    int IntervalMs() const { return FTimer.interval(); }
    // The caret's rectangle on its window, rounded to whole pixels.
    TRect Rect() const;

private:
    void Blink();
    void Repaint() const;
    HWND FOwner;
    TPointF FPosition;
    TPointF FSize;
    uint32_t FColor = 0xFF000000;
    bool FShown = false;
    bool FOn = false;
    QTimer FTimer;
};

// The painter of the caret: in the visible phase it inverts the caret's rectangle on the device
// context the window paints on (InvertRect); otherwise it leaves the pixels alone.
class TWinCaretRectangle {
public:
    explicit TWinCaretRectangle(const TWinCaret& caret) : FCaret(caret) {}
    void Paint(HDC dc) const;

private:
    const TWinCaret& FCaret;
};

// The window's caret, or nil.
TWinCaret* CaretOfWindow(HWND window);
// The caret of the window painted on the DC, when it has one: the window's paint calls it last.
void PaintCaret(HWND window, HDC dc);
// The current caret (the one created last, until it is destroyed), or nil.
TWinCaret* CurrentCaret();

// A caret of width × height for the window (the bitmap is not used): a caret the window had is
// replaced and its position kept, else (0, 0). Opaque black. False (last error 1400) for a handle
// that is no window.
BOOL CreateCaret(HWND window, HGDIOBJ bitmap, int32_t width, int32_t height);
// Removes the current caret from its window: True also when there is none.
BOOL DestroyCaret();
// Moves the current caret and repaints both places; False without one.
BOOL SetCaretPos(int32_t x, int32_t y);
// The current caret's position rounded; without one, last error 5 and False.
BOOL GetCaretPos(TPoint& point);
// Shows the window's caret and restarts its blink; True.
BOOL ShowCaret(HWND window);
