/*
 * Keeps one caret object per window in a static map that owns it, plus a pointer to the most
 * recently created one, which the Win32-style caret calls act on. Each caret's QTimer flips its
 * phase and invalidates the caret's rectangle. The window's paint then calls PaintCaret, which
 * inverts that rectangle only in the visible phase. Destroying a caret clears the current pointer
 * if it pointed there.
 */
#include "Compat/WinApi/Caret.h"

#include "Compat/WinApi/GdiRects.h"
#include "Compat/WinApi/HandleTable.h"
#include "Compat/WinApi/Windows.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cmath>
#include <map>

namespace {

// Each window's caret, as its control keeps it.
std::map<HWND, std::unique_ptr<TWinCaret>>& Carets()
{
    static std::map<HWND, std::unique_ptr<TWinCaret>> carets;
    return carets;
}

TWinCaret* GCurrent = nullptr;

int BlinkIntervalMs()
{
    // qGuiApp is null before a QGuiApplication exists. For example, a flash time of 1000 ms gives
    // 500 ms per phase, and a flash time of 0 falls back to 500.
    const int flash = qGuiApp ? QGuiApplication::styleHints()->cursorFlashTime() : 0;
    return flash > 0 ? flash / 2 : 500;
}

} // namespace

TWinCaret::TWinCaret(HWND owner) : FOwner(owner)
{
    FTimer.setInterval(BlinkIntervalMs());
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Blink(); });
}

TWinCaret::~TWinCaret()
{
    // This keeps the current pointer from dangling when the map drops this caret.
    if (GCurrent == this)
        GCurrent = nullptr;
}

void TWinCaret::SetPosition(TPointF p)
{
    // The old rectangle is invalidated before the move and the new one after it, so both places
    // get repainted.
    Repaint();
    FPosition = p;
    Repaint();
}

void TWinCaret::Show()
{
    FShown = true;
    FOn = true;
    // start() also restarts a running timer, so a repeated Show begins again with the visible
    // phase.
    FTimer.start();
    Repaint();
}

TRect TWinCaret::Rect() const
{
    // Each edge is rounded on its own. For example, position (2.5, 3.4) and size (1.6, 10) give
    // left 3, top 3, right lround(4.1) = 4 and bottom lround(13.4) = 13.
    const auto l = int32_t(std::lround(FPosition.X));
    const auto t = int32_t(std::lround(FPosition.Y));
    return TRect{l, t, int32_t(std::lround(FPosition.X + FSize.X)), int32_t(std::lround(FPosition.Y + FSize.Y))};
}

void TWinCaret::Blink()
{
    FOn = !FOn;
    Repaint();
}

void TWinCaret::Repaint() const
{
    // A hidden caret, or one whose window handle no longer resolves, needs no repaint; FALSE_BOOL
    // asks for no background erase.
    if (!FShown || !UserObjects().GetHWND(FOwner))
        return;
    const TRect r = Rect();
    const RECT area{r.Left, r.Top, r.Right, r.Bottom};
    InvalidateRect(FOwner, &area, FALSE_BOOL);
}

void TWinCaretRectangle::Paint(HDC dc) const
{
    if (FCaret.VisiblePhase())
        InvertRect(dc, FCaret.Rect());
}

TWinCaret* CaretOfWindow(HWND window)
{
    const auto it = Carets().find(window);
    return it == Carets().end() ? nullptr : it->second.get();
}

void PaintCaret(HWND window, HDC dc)
{
    if (const TWinCaret* caret = CaretOfWindow(window))
        TWinCaretRectangle(*caret).Paint(dc);
}

TWinCaret* CurrentCaret() { return GCurrent; }

BOOL CreateCaret(HWND window, HGDIOBJ bitmap, int32_t width, int32_t height)
{
    (void)bitmap;
    if (!UserObjects().GetHWND(window)) {
        SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
        return FALSE_BOOL;
    }
    TPointF position;
    // operator[] makes an empty slot for a window's first caret; the handle was checked above, so
    // no slot is made for an invalid window.
    std::unique_ptr<TWinCaret>& slot = Carets()[window];
    if (slot) {
        position = slot->Position();
        // Destroying the old caret first also clears GCurrent if it pointed there. The new caret
        // stays hidden until ShowCaret.
        slot.reset();
    }
    slot = std::make_unique<TWinCaret>(window);
    slot->SetPosition(position);
    slot->SetSize(TPointF{float(width), float(height)});
    slot->SetColor(0xFF000000);
    GCurrent = slot.get();
    return TRUE_BOOL;
}

BOOL DestroyCaret()
{
    if (!GCurrent)
        return TRUE_BOOL;
    const HWND owner = GCurrent->Owner();
    // Setting the same position again only invalidates the rectangle while the caret still exists
    // and is shown, so the next paint finds no caret and draws none.
    GCurrent->SetPosition(GCurrent->Position()); // repaints its place without it
    // Erasing destroys the caret, and its destructor clears GCurrent.
    Carets().erase(owner);
    return TRUE_BOOL;
}

BOOL SetCaretPos(int32_t x, int32_t y)
{
    if (!GCurrent)
        return FALSE_BOOL;
    GCurrent->SetPosition(TPointF{float(x), float(y)});
    return TRUE_BOOL;
}

BOOL GetCaretPos(TPoint& point)
{
    if (!GCurrent) {
        SetLastError(5); // ERROR_ACCESS_DENIED
        return FALSE_BOOL;
    }
    // lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    point = TPoint{int32_t(std::lround(GCurrent->Position().X)), int32_t(std::lround(GCurrent->Position().Y))};
    return TRUE_BOOL;
}

BOOL ShowCaret(HWND window)
{
    // A window without a caret is ignored and still reported as success.
    if (TWinCaret* caret = CaretOfWindow(window))
        caret->Show();
    return TRUE_BOOL;
}
