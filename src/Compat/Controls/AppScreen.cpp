/*
 * Backs the program-wide Screen and Application objects, which are function-local statics created
 * on first use. Screen builds a fresh display snapshot on each monitor query from the platform's
 * screen list. It keeps a cursor table of id and handle pairs, which owns its handles and falls
 * back to a default cursor, and it builds the font list and icon font lazily. Application routes
 * shortcuts, the active form handle and file-open requests through replaceable hooks.
 * InitializeAppScreen needs the Qt application object, starts Screen before Application and then
 * registers the control classes; FinalizeAppScreen shuts them down in reverse.
 */
#include "Compat/Controls/AppScreen.h"

#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/BitBtns.h"
#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/ContainerControls.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/StdCtrls.h"
#include "Compat/Controls/TimerComponent.h"
#include "Compat/Dialogs/Menus.h"
#include "Compat/Graphics/ImgList.h"
#include "Compat/Graphics/Cursors.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Platform/Ui/Form.h"
#include "Platform/Ui/Screens.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

namespace {
// The program's own module for its cursor resources (the loader does not look at it).
constexpr uint64_t ProgramModule = 1;

// Turns Qt's origin and size into left, top, right, bottom with exclusive right and bottom edges.
// For example, 100x50 at (10,20) becomes {10,20,110,70}.
TRect ToRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

struct TCursorRow {
    int16_t Id;
    uint32_t Idc;
};
// The cursors the screen starts with; crSQLWait … crDrag are the program's resources.
constexpr TCursorRow StartCursors[] = {
    {crSizeAll, 0x7F86}, {crHandPoint, 0x7F89}, {crHelp, 0x7F8B},     {crAppStart, 0x7F8A},
    {crNo, 0x7F88},      {crSQLWait, 0x7FFA},   {crMultiDrag, 0x7FFB}, {crVSplit, 0x7FFC},
    {crHSplit, 0x7FFD},  {crNoDrop, 0x7FFF},    {crDrag, 0x7FFE},      {crHourGlass, 0x7F02},
    {crUpArrow, 0x7F04}, {crSizeWE, 0x7F84},    {crSizeNWSE, 0x7F82},  {crSizeNS, 0x7F85},
    {crSizeNESW, 0x7F83}, {crSize, 0x7F86},     {crIBeam, 0x7F01},     {crCross, 0x7F03},
    {crArrow, 0x7F00},
};

// Null when there is no main form, so BringToFront and Restore then do nothing.
QWidget* MainFormWidget()
{
    Ui::TForm* main = Ui::Application().MainForm();
    return main ? main->Widget() : nullptr;
}
} // namespace

// --- TScreenHelper ---

int TScreenHelper::MonitorCount() const { return int(Ui::Screens().size()); }

TMonitorRef TScreenHelper::Monitors(int index) const
{
    // The list is copied once per call, so the index check and the snapshot read the same list
    // even if displays change in between.
    const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
    if (index < 0 || index >= int(screens.size()))
        return nullptr;
    const Ui::TScreenInfo& s = screens[size_t(index)];
    // A display that reports an empty work area gets its full bounds as its work area.
    const QRect work = s.WorkArea.isEmpty() ? s.Bounds : s.WorkArea;
    return std::make_shared<const TMonitor>(index, ToRect(s.Bounds), ToRect(work), s.Primary);
}

TMonitorRef TScreenHelper::PrimaryMonitor() const
{
    // Each Monitors call re-reads the screen list. With no displays the loop is skipped and
    // Monitors(0) gives nil.
    const int count = MonitorCount();
    for (int i = 0; i < count; ++i)
        if (TMonitorRef m = Monitors(i); m && m->Primary())
            return m;
    return Monitors(0);
}

TMonitorRef TScreenHelper::FromNumber(int number) const
{
    // Numbers count from 1; 0 is none.
    return number > 0 ? Monitors(number - 1) : nullptr;
}

namespace {
// Maps onto the Win32 MONITOR_DEFAULTTO flags; mdNearest and any value outside the enumeration
// give the nearest display.
uint32_t Flags(TMonitorDefaultTo d)
{
    switch (d) {
    case mdNull: return MONITOR_DEFAULTTONULL;
    case mdPrimary: return MONITOR_DEFAULTTOPRIMARY;
    case mdNearest: break;
    }
    return MONITOR_DEFAULTTONEAREST;
}
} // namespace

TMonitorRef TScreenHelper::MonitorFromPoint(const TPoint& point, TMonitorDefaultTo defaultTo) const
{
    // The compat call answers with a display number, which FromNumber turns into a snapshot.
    return FromNumber(::MonitorFromPoint(POINT{point.X, point.Y}, Flags(defaultTo)));
}

TMonitorRef TScreenHelper::MonitorFromRect(const TRect& rect, TMonitorDefaultTo defaultTo) const
{
    return FromNumber(::MonitorFromRect(RECT{rect.Left, rect.Top, rect.Right, rect.Bottom}, Flags(defaultTo)));
}

TMonitorRef TScreenHelper::MonitorFromWindow(HWND window, TMonitorDefaultTo defaultTo) const
{
    return FromNumber(::MonitorFromWindow(window, Flags(defaultTo)));
}

TRect TScreenHelper::WorkAreaRect() const
{
    const TMonitorRef primary = PrimaryMonitor();
    // Gives an empty rectangle when there is no display at all.
    return primary ? primary->WorkareaRect() : TRect{};
}

int32_t TScreenHelper::Width() const { return GetSystemMetrics(SM_CXSCREEN); }

int32_t TScreenHelper::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

Ui::TForm* TScreenHelper::ActiveCustomForm() const { return Ui::ActiveWindowForm(); }

TForm* TScreenHelper::ActiveForm() const { return FormOfWindow(ActiveCustomForm()); }

// Searches newest entry first. An id with no entry, including crDefault (0, which SetCursors never
// enters), gives the default cursor.
HCURSOR TScreenHelper::Cursors(int index) const
{
    if (index == -1)
        return 0;
    for (const TCursorEntry& e : FCursorTable)
        if (e.Index == index)
            return e.Handle;
    return FDefaultCursor;
}

void TScreenHelper::SetCursors(int index, HCURSOR cursor)
{
    // Id 0 only replaces the default cursor and leaves the table untouched. A null handle restores
    // the stock arrow.
    if (index == crDefault) {
        FDefaultCursor = cursor ? cursor : LoadCursor(0, IDC_ARROW);
        return;
    }
    if (index == -1)
        return;
    for (auto it = FCursorTable.begin(); it != FCursorTable.end(); ++it)
        if (it->Index == index) {
            // The table owns its handles: replacing or removing an id destroys the old cursor, so
            // a handle passed in belongs to the table afterwards.
            DestroyCursor(it->Handle);
            FCursorTable.erase(it);
            break;
        }
    if (cursor)
        FCursorTable.insert(FCursorTable.begin(), TCursorEntry{index, cursor});
}

void TScreenHelper::SetCursor(int16_t id)
{
    // The cursor is shown only on a change, but the count grows on every call, so two
    // SetCursor(crHourGlass) calls show it once and count 2.
    if (id != FCursor) {
        FCursor = id;
        ::SetCursor(Cursors(id));
    }
    ++FCursorCount;
}

void TScreenHelper::SetPresentationOptions(bool hide) { FPresentationOptions = hide ? 6 : 0; }

const TStringList& TScreenHelper::Fonts()
{
    // Built once, sorted after all families are added, and dropped again by Finalize.
    if (!FFonts) {
        FFonts = std::make_unique<TStringList>();
        for (const QString& family : Ui::FontFamilies())
            FFonts->Add(family);
        FFonts->SetSorted(true);
    }
    return *FFonts;
}

TFont& TScreenHelper::IconFont()
{
    if (!FIconFont)
        FIconFont = std::make_unique<TFont>();
    return *FIconFont;
}

void TScreenHelper::Initialize()
{
    // Clears the table without destroying handles, so it assumes Finalize has already run or the
    // table is fresh.
    FCursorTable.clear();
    FDefaultCursor = LoadCursor(0, IDC_ARROW);
    // Entered from the last row up, so that the table lists the first row first.
    for (auto it = std::rbegin(StartCursors); it != std::rend(StartCursors); ++it) {
        // Ids between crSQLWait and crDrag load from the program's module; every other id loads
        // the system cursor from module 0.
        const bool own = it->Id >= crSQLWait && it->Id <= crDrag;
        FCursorTable.insert(FCursorTable.begin(), TCursorEntry{it->Id, LoadCursor(own ? ProgramModule : 0, it->Idc)});
    }
    FCursor = crDefault;
    FCursorCount = 0;
    // The resolution is the screen context's vertical LOGPIXELSY; the context is released right
    // away.
    const HDC dc = GetDC(0);
    FPixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(0, dc);
}

void TScreenHelper::Finalize()
{
    FFonts.reset();
    FIconFont.reset();
    // Only entries matching this condition have their handles destroyed before the table is
    // cleared.
    for (const TCursorEntry& e : FCursorTable)
        if ((e.Index >= crSQLWait && e.Index <= crDrag) || e.Index == crHandPoint || e.Index > 0)
            DestroyCursor(e.Handle);
    FCursorTable.clear();
    // The stock arrow that LoadCursor hands out is left alone; any other default cursor is
    // destroyed.
    if (FDefaultCursor != LoadCursor(0, IDC_ARROW))
        DestroyCursor(FDefaultCursor);
    FDefaultCursor = 0;
}

TScreenHelper& Screen()
{
    static TScreenHelper screen;
    return screen;
}

// --- ApplicationHelper ---

void ApplicationHelper::BringToFront()
{
    // Raises the window before activating it, so it comes to the top of the stack as well as
    // taking the focus.
    if (QWidget* w = MainFormWidget()) {
        w->raise();
        w->activateWindow();
    }
}

// Does the same as BringToFront.
void ApplicationHelper::ForceBringToFront() { BringToFront(); }

void ApplicationHelper::Restore()
{
    // Clears only the minimised bit, so a window that was maximised before minimising comes back
    // maximised.
    if (QWidget* w = MainFormWidget(); w && w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

void ApplicationHelper::SetPresentationOptions(bool autoHide)
{
    // Unlike Screen's version, an unchanged value is ignored and only real changes are counted.
    const uint32_t options = autoHide ? 5 : 0;
    if (options == FPresentationOptions)
        return;
    FPresentationOptions = options;
    ++FPresentationChanges;
}

bool ApplicationHelper::IsShortCut(TMessage& message)
{
    // The hook goes first; setting handled ends the search with true before the main form is
    // asked.
    if (OnShortCut) {
        bool handled = false;
        OnShortCut(message, handled);
        if (handled)
            return true;
    }
    TForm* main = FormOfWindow(Ui::Application().MainForm());
    // The main form is asked only when it is a TForm, its hook is installed and its window accepts
    // input.
    if (!main || !MainFormIsShortCut)
        return false;
    if (!FormAcceptsInput(main->Handle()))
        return false;
    return MainFormIsShortCut(main, message);
}

QString ApplicationHelper::ExeName() const { return QCoreApplication::applicationFilePath(); }

bool ApplicationHelper::UseRightToLeftReading() const
{
    // Both the program's own flag and Qt's layout direction must say right-to-left.
    return FRightToLeft && QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

HWND ApplicationHelper::ActiveFormHandle() const
{
    // A hook that returns 0 falls back to GetActiveWindow.
    if (OnGetActiveFormHandle)
        if (const HWND h = OnGetActiveFormHandle())
            return h;
    return GetActiveWindow();
}

// Each call loads a new style object that the caller owns.
std::unique_ptr<Ui::TStyleElement> ApplicationHelper::ActiveStyle() const { return Ui::LoadStyle(QStringLiteral("formstyle")); }

HWND ApplicationHelper::MainFormHandle() const
{
    Ui::TForm* main = Ui::Application().MainForm();
    return main ? TCustomFormHelper::Handle(main) : 0;
}

void ApplicationHelper::SetOpenFileHandler(std::function<bool(const QString&)> handler)
{
    FOpenFileHandler = std::move(handler);
}

// False both without a handler and when the handler refuses the file.
bool ApplicationHelper::OpenFile(const QString& fileName) { return FOpenFileHandler && FOpenFileHandler(fileName); }

void ApplicationHelper::Initialize() { FRightToLeft = false; }

void ApplicationHelper::Finalize()
{
    // Drops every hook so that no stored callable outlives the unit's shutdown.
    FOpenFileHandler = nullptr;
    OnShortCut = nullptr;
    OnGetActiveFormHandle = nullptr;
    MainFormIsShortCut = nullptr;
}

ApplicationHelper& Application()
{
    static ApplicationHelper application;
    return application;
}

TForm* FormOfWindow(const Ui::TForm* window)
{
    if (!window)
        return nullptr;
    // Linear search over all application forms, comparing the address of each form's platform
    // window.
    for (TForm* form : ApplicationForms())
        if (&form->Window() == window)
            return form;
    return nullptr;
}

TMonitorRef TFormHelper::Monitor(const TForm* form)
{
    const QRect frame = form->Window().WindowFrame();
    // The centre is computed in 64 bits so that large coordinates plus half a size cannot
    // overflow. For example, a frame at (100,50) sized 800x600 has its centre at (500,350).
    const int64_t x = frame.x() + int64_t(frame.width()) / 2, y = frame.y() + int64_t(frame.height()) / 2;
    const int count = Screen().MonitorCount();
    for (int i = 0; i < count; ++i) {
        const TMonitorRef m = Screen().Monitors(i);
        const TRect& b = m->BoundsRect();
        if (x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom)
            return m;
    }
    return Screen().Monitors(0);
}

QWindow* TFormHelper::NSWin(const TForm* form) { return form ? form->NativeWindow() : nullptr; }

QWidget* TFormHelper::NSView(const TForm* form) { return form ? form->Window().Widget() : nullptr; }

HWND TCustomFormHelper::Handle(Ui::TForm* window)
{
    // Platform forms that belong to no TForm get the handle HWNDFromObject gives them.
    if (TForm* form = FormOfWindow(window))
        return form->Handle();
    return HWNDFromObject(window);
}

void InitializeAppScreen()
{
    RtlAssert(QCoreApplication::instance() != nullptr,
              QStringLiteral("The application object must exist before the forms unit starts (create it first in main)"));
    // Screen starts before Application and both before InitializeForms; the class registrations
    // come last.
    Screen().Initialize();
    Application().Initialize();
    InitializeForms();
    RegisterActionClasses();
    RegisterImageListClasses();
    RegisterButtonClasses();
    RegisterGlyphButtonClasses();
    RegisterExtCtrlsClasses();
    RegisterStdControlClasses();
    RegisterTimerClasses();
    RegisterMenuClasses();
    RegisterContainerClasses();
}

void FinalizeAppScreen()
{
    // Shuts down in the reverse order of InitializeAppScreen.
    Application().Finalize();
    Screen().Finalize();
}
