// The application and screen services of the VCL-style code: the operations the program calls on
// Application and Screen, the monitors (snapshots of the displays), the screen's cursor table and
// the font families. Coordinates are the desktop's (origin at the top left of the primary
// display, y downwards). Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/MultiMon.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/WinApi/WinCursors.h"
#include "Platform/Rtl/Strings.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/Styles.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QWindow;

// The screen's cursor ids (crDrag and crNone stand with the controls).
constexpr int16_t crDefault = 0;
constexpr int16_t crArrow = -2;
constexpr int16_t crCross = -3;
constexpr int16_t crIBeam = -4;
constexpr int16_t crSize = -5;
constexpr int16_t crSizeNESW = -6;
constexpr int16_t crSizeNS = -7;
constexpr int16_t crSizeNWSE = -8;
constexpr int16_t crSizeWE = -9;
constexpr int16_t crUpArrow = -10;
constexpr int16_t crHourGlass = -11;
constexpr int16_t crNoDrop = -13;
constexpr int16_t crHSplit = -14;
constexpr int16_t crVSplit = -15;
constexpr int16_t crMultiDrag = -16;
constexpr int16_t crSQLWait = -17;
constexpr int16_t crNo = -18;
constexpr int16_t crAppStart = -19;
constexpr int16_t crHelp = -20;
constexpr int16_t crHandPoint = -21;
constexpr int16_t crSizeAll = -22;

// One display as it was when asked: a snapshot that does not follow later changes.
class TMonitor {
public:
    TMonitor(int monitorNum, const TRect& bounds, const TRect& workArea, bool primary)
        : FBoundsRect(bounds), FWorkAreaRect(workArea), FMonitorNum(monitorNum), FPrimary(primary)
    {
    }
    int32_t Left() const { return FBoundsRect.Left; }
    int32_t Height() const { return FBoundsRect.Height(); }
    int32_t Top() const { return FBoundsRect.Top; }
    int32_t Width() const { return FBoundsRect.Width(); }
    const TRect& BoundsRect() const { return FBoundsRect; }
    const TRect& WorkareaRect() const { return FWorkAreaRect; }
    // The display the desktop's origin belongs to.
    bool Primary() const { return FPrimary; }
    // The index in the display list (Screen().Monitors).
    int MonitorNum() const { return FMonitorNum; }

private:
    TRect FBoundsRect;
    TRect FWorkAreaRect;
    int FMonitorNum;
    bool FPrimary;
};
using TMonitorRef = std::shared_ptr<const TMonitor>;

enum TMonitorDefaultTo : uint8_t { mdNearest, mdNull, mdPrimary };

// The screen object: displays, work area, cursors and fonts.
class TScreenHelper {
public:
    int MonitorCount() const;
    // A new snapshot of display index; nil when there is no such display.
    TMonitorRef Monitors(int index) const;
    // The first primary display, else the first display.
    TMonitorRef PrimaryMonitor() const;
    TMonitorRef MonitorFromPoint(const TPoint& point, TMonitorDefaultTo defaultTo = mdNearest) const;
    TMonitorRef MonitorFromRect(const TRect& rect, TMonitorDefaultTo defaultTo = mdNearest) const;
    TMonitorRef MonitorFromWindow(HWND window, TMonitorDefaultTo defaultTo = mdNearest) const;

    // The primary display's work area (without panels and docks).
    TRect WorkAreaRect() const;
    int32_t WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int32_t WorkAreaHeight() const { return WorkAreaRect().Height(); }
    int32_t Width() const;    // SM_CXSCREEN
    int32_t Height() const;   // SM_CYSCREEN
    int32_t PixelsPerInch() const { return FPixelsPerInch; }

    // The platform form of the active window; nil when no window of ours is active.
    Ui::TForm* ActiveCustomForm() const;
    // The same when it is the window of a TForm (that form), else nil.
    TForm* ActiveForm() const;

    // The cursor table. Reading: 0 for -1, the entry of the id, else the default cursor.
    // Writing: 0 sets the default cursor (the arrow for 0); -1 is ignored; any other id drops
    // its entry and, for a handle other than 0, enters the new one.
    HCURSOR Cursors(int index) const;
    void SetCursors(int index, HCURSOR cursor);
    int CursorEntryCount() const { return int(FCursorTable.size()); }
    // The current cursor id; a change shows it (SetCursor), every write counts.
    int16_t Cursor() const { return FCursor; }
    void SetCursor(int16_t id);
    int CursorCount() const { return FCursorCount; }

    // 6 (dock hidden, bars auto-hidden) or 0, every time: see DESIGN.md for what it means here.
    void SetPresentationOptions(bool hide);
    uint32_t PresentationOptions() const { return FPresentationOptions; }

    // The font families, sorted; built on first use.
    const TStringList& Fonts();
    // The font of desktop-font controls, with the font class's defaults.
    TFont& IconFont();
    QString DefaultIme() const { return QString(); }

    // Start-up: the default cursor and the cursor table, the resolution. Shut-down frees both.
    void Initialize();
    void Finalize();

private:
    TMonitorRef FromNumber(int number) const;
    struct TCursorEntry {
        int Index;
        HCURSOR Handle;
    };
    std::vector<TCursorEntry> FCursorTable;   // newest first
    HCURSOR FDefaultCursor = 0;
    int16_t FCursor = crDefault;
    int FCursorCount = 0;
    int32_t FPixelsPerInch = 96;
    uint32_t FPresentationOptions = 0;
    std::unique_ptr<TStringList> FFonts;
    std::unique_ptr<TFont> FIconFont;
};
TScreenHelper& Screen();

// The application object's operations beyond the platform's (Ui::Application()).
class ApplicationHelper {
public:
    Ui::TApplication& Platform() const { return Ui::Application(); }
    // Activates the program's main window; Force asks the window manager the same (X has no
    // way to take the focus from another program by force).
    void BringToFront();
    void ForceBringToFront();
    // Shows the program's windows again (the main window out of its minimised state).
    void Restore();
    // 5 (bars auto-hidden) for True, 0 for False; only a change is applied.
    void SetPresentationOptions(bool autoHide);
    uint32_t PresentationOptions() const { return FPresentationOptions; }
    int PresentationOptionsChanges() const { return FPresentationChanges; }
    // The shortcut hook first; then the main form's, when it accepts input.
    bool IsShortCut(TMessage& message);
    QString ExeName() const;
    bool HelpContext(int32_t) { return false; }
    void CancelHint() {}
    void NormalizeTopMosts() {}
    void RestoreTopMosts() {}
    bool UseRightToLeftReading() const;
    // The hook's window when it gives one, else GetActiveWindow.
    HWND ActiveFormHandle() const;
    // The main form's window handle; 0 without a main form.
    HWND MainFormHandle() const;
    // The style the platform's forms draw with (a fresh copy of the style book's form style):
    // there is one style book and no style manager that switches between styles.
    std::unique_ptr<Ui::TStyleElement> ActiveStyle() const;
    TPopupMode ModalPopupMode() const { return FModalPopupMode; }
    void SetModalPopupMode(TPopupMode v) { FModalPopupMode = v; }

    // The handler of files the desktop or a second start asks the program to open.
    void SetOpenFileHandler(std::function<bool(const QString& fileName)> handler);
    // The handler's answer for the file; False without a handler.
    bool OpenFile(const QString& fileName);

    // Hooks nothing in the program installs yet.
    std::function<void(TMessage& message, bool& handled)> OnShortCut;
    std::function<HWND()> OnGetActiveFormHandle;
    // The main form's shortcut handling (installed by the forms' input routing).
    std::function<bool(TForm* mainForm, TMessage& message)> MainFormIsShortCut;

    void Initialize();
    void Finalize();

private:
    uint32_t FPresentationOptions = 0;
    int FPresentationChanges = 0;
    bool FRightToLeft = false;
    TPopupMode FModalPopupMode = pmNone;
    std::function<bool(const QString&)> FOpenFileHandler;
};
ApplicationHelper& Application();

// The form whose platform window this is; nil for a platform form of no TForm.
TForm* FormOfWindow(const Ui::TForm* window);

// The screen services' operations on forms.
struct TFormHelper {
    // The display that holds the centre of the form's window frame (right and bottom edges
    // exclusive), in display order; the first display when none does; nil without displays.
    static TMonitorRef Monitor(const TForm* form);
    // The form's platform window and its content; nil without a form.
    static QWindow* NSWin(const TForm* form);
    static QWidget* NSView(const TForm* form);
};

// Any platform form's window handle: a TForm's own (made when needed), for other platform forms
// the handle the kernel gives the object.
struct TCustomFormHelper {
    static HWND Handle(Ui::TForm* window);
};

// The unit's start-up (before any form is made) and shut-down.
void InitializeAppScreen();
void FinalizeAppScreen();
