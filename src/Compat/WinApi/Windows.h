// Window handles, window classes and the window-level functions of the flat API. A window is no
// native window: it is a THWNDImpl in the USER table that stands for an object (a control, a
// form, any component, or nothing) and optionally has a window procedure.
#pragma once

#include "Compat/WinApi/HandleTable.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWindow;
class TWinControl;

struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    LONG x = 0, y = 0;
};

// The message record a target's dispatch receives.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// The method behind a hidden utility window (AllocateHWnd).
using TWndMethod = std::function<void(TMessage&)>;

// Constants of the window functions (Win32 values); the message numbers are in MessageNumbers.h.
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr DWORD WS_EX_TOOLWINDOW = 0x80;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr UINT SWP_NOSIZE = 1;
constexpr UINT SWP_NOMOVE = 2;
constexpr UINT SWP_NOZORDER = 4;
constexpr UINT SWP_NOACTIVATE = 0x10;
constexpr UINT SWP_FRAMECHANGED = 0x20;
constexpr UINT SWP_SHOWWINDOW = 0x40;
constexpr UINT SWP_HIDEWINDOW = 0x80;
constexpr DWORD TME_LEAVE = 2;
constexpr HWND HWND_BROADCAST = 0xFFFF;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_DWP_HANDLE = 1405;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

// One registered window class.
class TWindowClass : public TObject {
public:
    UINT Style = 0;
    WNDPROC WndProc = nullptr;
    int32_t ClsExtra = 0;
    int32_t WndExtra = 0;
    uint64_t Instance = 0, Icon = 0, Cursor = 0, Background = 0;
    QString MenuName;
    uint64_t SmallIcon = 0;
    ATOM Atom = 0;
};

// The registered classes; look-up is linear by atom. Main thread only.
class TWindowClassList : public TObject {
public:
    TWindowClass* FindByAtom(ATOM atom) const;
    void Add(std::unique_ptr<TWindowClass> c) { FItems.push_back(std::move(c)); }
    int Count() const { return int(FItems.size()); }

private:
    std::vector<std::unique_ptr<TWindowClass>> FItems;
};

// The object in a window's USER slot.
class THWNDImpl : public TObject {
public:
    WNDPROC WndProc = nullptr;
    TObject* Target = nullptr;            // not owned
    std::vector<uint8_t> Extra;           // the class's window-extra bytes, zero-filled
    // The method of a utility window (AllocateHWnd); shared so that a method that destroys its
    // own window stays alive until it returns.
    std::shared_ptr<TWndMethod> Method;
    int32_t ExtraSize() const { return int32_t(Extra.size()); }
};

// Holds the window made for a component that is no control. It is owned by that component, so
// freeing the component deletes the window (with its timers and drop target); HWNDFromObject
// finds it among the owned components.
class TComponentWinPropertyStorage : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TComponentWinPropertyStorage>(); }
    explicit TComponentWinPropertyStorage(TComponent* owner) : TComponent(owner) {}
    ~TComponentWinPropertyStorage() override;
    // A window handle lives only while the program runs: the storage is never written into the
    // owner's component stream (the writer leaves components with a parent to their parent).
    bool HasParent() const override { return true; }
    HWND Handle = 0;
};

// The Win32 class records, with the class name as text or atom (a value not above 0xFFFF).
struct TWndClassName {
    TWndClassName(const QString& name) : Name(name) {}
    TWndClassName(const char* name) : Name(QString::fromUtf8(name)) {}
    TWndClassName(ATOM atom) : Atom(atom), IsAtom(true) {}
    QString Name;
    ATOM Atom = 0;
    bool IsAtom = false;
};
struct WNDCLASSEX {
    UINT cbSize = 0;
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int32_t cbClsExtra = 0;
    int32_t cbWndExtra = 0;
    uint64_t hInstance = 0, hIcon = 0, hCursor = 0, hbrBackground = 0;
    QString lpszMenuName;
    TWndClassName lpszClassName{QString()};
    uint64_t hIconSm = 0;
};
using WNDCLASS = WNDCLASSEX; // the short record is the extended one without size and small icon

struct TRACKMOUSEEVENT {
    DWORD cbSize = 0;
    DWORD dwFlags = 0;
    HWND hwndTrack = 0;
    DWORD dwHoverTime = 0;
};

// Window classes
ATOM RegisterClass(const WNDCLASS& wc);
ATOM RegisterClassEx(const WNDCLASSEX& wc);
ATOM GetClassInfo(uint64_t instance, const TWndClassName& name, WNDCLASS* out);
ATOM GetClassInfoEx(uint64_t instance, const TWndClassName& name, WNDCLASSEX* out);
BOOL UnregisterClass(const TWndClassName& name, uint64_t instance = 0);
TWindowClassList& WindowClassList();

// Creation and destruction
HWND CreateWindowEx(TObject* object, DWORD exStyle, const TWndClassName& className, const QString& windowName,
                    DWORD style, int x, int y, int width, int height, HWND parent = 0, uint64_t menu = 0,
                    uint64_t instance = 0, void* param = nullptr);
BOOL DestroyWindow(HWND wnd);
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);
HWND HWNDFromObject(TObject* object);
// The window of the form shown in a platform window (the platform's window-handle object); 0 when
// no form of ours is shown there.
HWND HWNDFromNativeWindow(const QWindow* window);
TObject* ObjectFromHWND(HWND wnd);
HWND GetDesktopWindow();
// The layer's default window procedure: does nothing.
LRESULT DefaultWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the method kept in the extra values of a utility window.
LRESULT MethodWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window long values
int64_t GetWindowLongPtr(HWND wnd, int index);
int64_t GetWindowLong(HWND wnd, int index);
int64_t SetWindowLongPtr(HWND wnd, int index, int64_t value);

// Visibility, position and drawing
BOOL ShowWindow(HWND wnd, int command);
BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HANDLE BeginDeferWindowPos(int count);
HANDLE DeferWindowPos(HANDLE dwp, HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HANDLE dwp);
BOOL IsWindowVisible(HWND wnd);
BOOL UpdateWindow(HWND wnd);
BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase);
inline BOOL InvalidateRect(HWND wnd, const RECT& rect, BOOL erase) { return InvalidateRect(wnd, &rect, erase); }
BOOL ValidateRect(HWND wnd, const RECT* rect);   // True, does nothing
inline BOOL ValidateRect(HWND wnd, const RECT& rect) { return ValidateRect(wnd, &rect); }
BOOL GetWindowRect(HWND wnd, RECT* rect);
BOOL GetClientRect(HWND wnd, RECT* rect);
BOOL ClientToScreen(HWND wnd, POINT* point);
int32_t MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

// The application's forms, in the order of the form list; the forms' unit installs the query,
// and until then there are none. WindowFromPoint, GetActiveWindow and FormAcceptsInput find
// forms through it.
void SetApplicationFormsQuery(std::function<std::vector<TWinControl*>()> query);

// The form window under a point of the desktop, 0 when no form of ours is there.
HWND WindowFromPoint(POINT point);

// Focus and capture
// Gives the window the focus (a form becomes the active window); answers GetFocus from before.
HWND SetFocus(HWND wnd);
// The focused control of the active form (the form whose platform window has the keyboard focus),
// made a window when needed; 0 when no form of ours is active or it has no focused control.
HWND GetFocus();
// The form whose platform window has the keyboard focus (where the current key event goes), or 0.
HWND GetActiveWindow();
// True when no window is modal, or when the form's own platform window is the modal one.
bool FormAcceptsInput(HWND form);
HWND SetCapture(HWND wnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

// The desktop window and the class list go at the layer's shut-down.
void FinalizeWindows();
// The layer's shut-down, after the graphics layer has deleted its stock objects: the timers
// (windowless ones hold USER handles), the desktop window, the USER and GDI tables, the atom
// table and the window classes. Objects of handles still open are not visited. Each table is
// made again by its next use.
void FinalizeWinApi();

namespace Internal {
// The window object of a valid window handle, nil for 0 and stale handles (last error 1400).
THWNDImpl* WindowObject(HWND wnd);
// Whether wnd is the desktop window (without making it).
bool IsDesktopWindow(HWND wnd);
}
