/*
 * Keeps the window layer of the flat API: registered window classes, and window handles in the
 * USER handle table whose THWNDImpl objects point at the control or component behind them. Each
 * call turns a handle into its object through Internal::WindowObject, which sets last error 1400
 * for a stale handle, and then into a TWinControl when it needs one. The capture, the desktop
 * window and the deferred-position lists are module state. FinalizeWinApi frees timers, the
 * desktop window, handle tables, atoms and classes in that order.
 */
#include "Compat/WinApi/Windows.h"

#include "Compat/Controls/Controls.h"
#include "Compat/WinApi/AtomTable.h"
#include "Compat/WinApi/DropTargets.h"
#include "Compat/WinApi/Messages.h"
#include "Compat/WinApi/Timers.h"

#include <QGuiApplication>
#include <QWindow>
#include <QScreen>
#include <cstring>

namespace {

// Made by the first WindowClassList call and freed by FreeWindowClasses. While it is nil,
// FindClass finds no class.
TWindowClassList* GClassList = nullptr;
// Made on demand by GetDesktopWindow; 0 until then and again after DeleteDesktopWindow.
HWND GDesktopWindow = 0;
HWND GCapture = 0;
// Set by SetApplicationFormsQuery. Until it is set, no platform window maps to a form.
std::function<std::vector<TWinControl*>()> GFormsQuery;

// The list that a deferred-position handle stands for.
struct TDeferWindowPosItem {
    HWND Wnd = 0;
    HWND InsertAfter = 0;
    int X = 0, Y = 0, CX = 0, CY = 0;
    UINT Flags = 0;
};
class TDeferWindowPosList : public TObject {
public:
    std::vector<TDeferWindowPosItem> Items;
};
// Deferred-position handles are addresses of live lists; only those are accepted back.
std::vector<TDeferWindowPosList*>& DeferLists()
{
    // A slot becomes nil once its list has ended. Only trailing nil slots are removed, so every
    // live handle keeps its slot number.
    static std::vector<TDeferWindowPosList*> lists;
    return lists;
}

TWindowClass* FindClass(const TWndClassName& name)
{
    if (!GClassList)
        return nullptr;
    // A class name given as text is looked up in the atom table first. A name the table does not
    // know (a negative value) means there is no class.
    ATOM atom = name.Atom;
    if (!name.IsAtom) {
        int64_t v = AtomTable().GetValue(name.Name);
        if (v < 0)
            return nullptr;
        atom = ATOM(v);
    }
    return GClassList->FindByAtom(atom);
}

TWinControl* ControlOf(HWND wnd)
{
    THWNDImpl* w = Internal::WindowObject(wnd);
    return w ? dynamic_cast<TWinControl*>(w->Target) : nullptr;
}

// The windowed control a control sits in, nil at the top.
TWinControl* ParentOf(const TWinControl* c) { return dynamic_cast<TWinControl*>(c->Parent()); }

TWinControl* TopmostForm(TWinControl* c)
{
    TWinControl* form = nullptr;
    // Walks all the way up and keeps the last form seen, so a form nested inside another yields
    // the outer one.
    for (; c; c = ParentOf(c))
        if (c->IsFormWindow())
            form = c;
    return form;
}

// The form of ours shown in a platform window, nil for none.
TWinControl* FormOfNativeWindow(const QWindow* window)
{
    if (!window || !GFormsQuery)
        return nullptr;
    // The query is asked for the current forms on every call, and the first form shown in this
    // window wins.
    for (TWinControl* form : GFormsQuery())
        if (form && form->NativeWindow() == window)
            return form;
    return nullptr;
}

// The whole 8 bytes must fit. Example: with 16 extra bytes the valid indexes run from 0 to 8, so
// index 8 reads bytes 8–15 and index 9 fails.
bool ExtraIndexValid(const THWNDImpl* w, int index) { return index >= 0 && index <= w->ExtraSize() - 8; }

} // namespace

TWindowClass* TWindowClassList::FindByAtom(ATOM atom) const
{
    // A linear search that answers the first class with this atom.
    for (const auto& c : FItems)
        if (c->Atom == atom)
            return c.get();
    return nullptr;
}

TWindowClassList& WindowClassList()
{
    if (!GClassList)
        GClassList = new TWindowClassList;
    return *GClassList;
}

ATOM RegisterClass(const WNDCLASS& wc) { return RegisterClassEx(wc); }

ATOM RegisterClassEx(const WNDCLASSEX& wc)
{
    // A name or atom that is already registered fails with ERROR_CLASS_ALREADY_EXISTS instead of
    // replacing the existing class.
    if (FindClass(wc.lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_unique<TWindowClass>();
    c->Style = wc.style;
    c->WndProc = wc.lpfnWndProc;
    c->ClsExtra = wc.cbClsExtra;
    c->WndExtra = wc.cbWndExtra;
    c->Instance = wc.hInstance;
    c->Icon = wc.hIcon;
    c->Cursor = wc.hCursor;
    c->Background = wc.hbrBackground;
    c->MenuName = wc.lpszMenuName;
    c->SmallIcon = 0;
    // A textual name is registered in the atom table, and that atom becomes the key FindClass
    // matches.
    c->Atom = wc.lpszClassName.IsAtom ? wc.lpszClassName.Atom : ATOM(AtomTable().Register(wc.lpszClassName.Name));
    ATOM atom = c->Atom;
    WindowClassList().Add(std::move(c));
    return atom;
}

ATOM GetClassInfoEx(uint64_t, const TWndClassName& name, WNDCLASSEX* out)
{
    TWindowClass* c = FindClass(name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return 0;
    }
    if (out) {
        out->style = c->Style;
        out->lpfnWndProc = c->WndProc;
        out->cbClsExtra = c->ClsExtra;
        out->cbWndExtra = c->WndExtra;
        out->hInstance = c->Instance;
        out->hIcon = c->Icon;
        out->hCursor = c->Cursor;
        out->hbrBackground = c->Background;
        out->lpszMenuName = c->MenuName;
        // The class stores only its atom, so the name comes back in the form the caller gave it,
        // atom or text.
        out->lpszClassName = name;
        out->hIconSm = c->SmallIcon;
    }
    return c->Atom;
}

ATOM GetClassInfo(uint64_t instance, const TWndClassName& name, WNDCLASS* out)
{
    return GetClassInfoEx(instance, name, out);
}

BOOL UnregisterClass(const TWndClassName& name, uint64_t)
{
    // The class entry stays; only the name's atom goes (the atom table keeps names it made).
    QString text = name.IsAtom ? AtomTable().GetName(name.Atom) : name.Name;
    // Lookups by this name then find no class. AllocateHWnd relies on this to register its name
    // again with another procedure.
    return ToBOOL(AtomTable().UnRegister(text));
}

namespace Internal {
THWNDImpl* WindowObject(HWND wnd)
{
    // A handle GetHWND does not resolve gives nil with last error 1400. Handle 0 gives nil and
    // leaves the last error as it was.
    auto* w = static_cast<THWNDImpl*>(UserObjects().GetHWND(wnd));
    if (!w && wnd != 0)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

bool IsDesktopWindow(HWND wnd) { return wnd != 0 && wnd == GDesktopWindow; }
} // namespace Internal

HWND CreateWindowEx(TObject* object, DWORD, const TWndClassName& className, const QString&, DWORD, int, int,
                    int width, int height, HWND, uint64_t, uint64_t, void*)
{
    Internal::TrackPlatformEvents();
    // An empty textual name skips the lookup, so the window gets no procedure and no extra bytes.
    TWindowClass* c = (className.IsAtom || !className.Name.isEmpty()) ? FindClass(className) : nullptr;
    auto* w = new THWNDImpl;
    w->Target = object;
    if (c) {
        w->WndProc = c->WndProc;
        // The extra bytes start zeroed. GetWindowLongPtr and SetWindowLongPtr read and write them
        // 8 at a time.
        if (c->WndExtra > 0)
            w->Extra.assign(size_t(c->WndExtra), 0);
    }
    // If the table gives no handle, the object is freed here and 0 is answered.
    HWND h = UserObjects().CreateHandle(USER_TYPE_HWND, w);
    if (!h)
        delete w;
    // WM_SIZE packs the width into the low 16 bits and the height into the high 16. Example: width
    // 300 and height 200 give 200·65536 + 300 = 13107500.
    int32_t size = int32_t((uint32_t(height) << 16) | (uint32_t(width) & 0xFFFF));
    SendMessage(h, WM_SIZE, 0, LPARAM(size));
    return h;
}

BOOL DestroyWindow(HWND wnd)
{
    if (wnd == GDesktopWindow && wnd != 0)
        return TRUE_BOOL; // the desktop window is stock: it cannot be removed
    if (wnd != 0 && !Internal::WindowObject(wnd))
        return FALSE_BOOL; // destroyed before: last error 1400
    // The capture owner gets WM_CANCELMODE before its destroy messages. The capture itself is
    // dropped only after them.
    if (wnd != 0 && wnd == GCapture)
        SendMessage(wnd, WM_CANCELMODE, 0, 0);
    // The window's timers are removed first, so none is left naming the handle once it is deleted.
    if (wnd != 0)
        Internal::DestroyTimersOfWindow(wnd);
    SendMessage(wnd, WM_DESTROY, 0, 0);
    SendMessage(wnd, WM_NCDESTROY, 0, 0);
    // A registration left behind would hold (or point at) a target whose window is gone, and
    // RevokeDragDrop could no longer remove it.
    if (wnd != 0)
        Internal::ForgetDropTarget(wnd);
    // A destroyed window cannot keep the capture: GetCapture would answer a handle that names
    // nothing.
    if (wnd != 0 && wnd == GCapture)
        GCapture = 0;
    // Checked again because a handler of the messages above may already have removed the handle,
    // as a method can through DeallocateHWnd.
    if (wnd != 0 && UserObjects().IsHWND(wnd))
        UserObjects().DeleteHandle(wnd);
    return TRUE_BOOL;
}

LRESULT DefaultWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT MethodWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Slot 0 of the extra bytes holds the TWndMethod that AllocateHWnd stored there.
    auto* method = reinterpret_cast<TWndMethod*>(intptr_t(GetWindowLongPtr(wnd, 0)));
    // A method may destroy its own window (DeallocateHWnd): keep it alive for the call.
    std::shared_ptr<TWndMethod> keep;
    // The shared pointer is copied only while slot 0 still points at the window's own method. A
    // method whose window is destroyed during the call then lives until this returns.
    if (THWNDImpl* w = Internal::WindowObject(wnd); w && w->Method.get() == method)
        keep = w->Method;
    // Result starts at 0, so a message the method leaves alone answers 0.
    TMessage m{msg, wParam, lParam, 0};
    if (method && *method)
        (*method)(m);
    return m.Result;
}

HWND AllocateHWnd(TWndMethod method)
{
    // One class name shared by every such window, registered with DefaultWindowProc and 16 extra
    // bytes.
    static const QString className = QStringLiteral("TPUtilWindow");
    WNDCLASS wc;
    wc.lpfnWndProc = &DefaultWindowProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = className;
    WNDCLASS existing;
    bool found = GetClassInfo(0, className, &existing) != 0;
    // If a class of that name exists with another procedure, its name is unregistered and the
    // class registered anew. The windows then get DefaultWindowProc and 16 extra bytes whatever
    // was registered before.
    if (found && existing.lpfnWndProc != wc.lpfnWndProc)
        UnregisterClass(className);
    if (!found || existing.lpfnWndProc != wc.lpfnWndProc)
        RegisterClass(wc);
    // No target object, so calls that need a control fail on this window.
    HWND h = CreateWindowEx(nullptr, WS_EX_TOOLWINDOW, className, QString(), WS_POPUP, 0, 0, 0, 0);
    if (h && method) {
        THWNDImpl* w = Internal::WindowObject(h);
        // The window object owns the method through the shared pointer; slot 0 holds only a raw
        // copy of its address.
        w->Method = std::make_shared<TWndMethod>(std::move(method));
        // The procedure becomes MethodWindowProc, which finds the method in slot 0 (bytes 0–7).
        // Slot 8 (bytes 8–15) is zeroed.
        SetWindowLongPtr(h, GWL_WNDPROC, int64_t(reinterpret_cast<intptr_t>(&MethodWindowProc)));
        SetWindowLongPtr(h, 0, int64_t(reinterpret_cast<intptr_t>(w->Method.get())));
        SetWindowLongPtr(h, 8, 0);
    }
    return h;
}

void DeallocateHWnd(HWND wnd) { DestroyWindow(wnd); }

TComponentWinPropertyStorage::~TComponentWinPropertyStorage()
{
    if (Handle && UserObjects().IsHWND(Handle)) {
        // The window goes with its component, without messages (the component is being
        // freed): its timers would go on ticking at a handle that names nothing, and a drop
        // target registration would outlive it, as DestroyWindow prevents for other windows.
        Internal::DestroyTimersOfWindow(Handle);
        Internal::ForgetDropTarget(Handle);
        UserObjects().DeleteHandle(Handle);
    }
}

HWND HWNDFromObject(TObject* object)
{
    if (!object)
        return 0;
    // A windowed control answers its own handle.
    if (auto* control = dynamic_cast<TWinControl*>(object))
        return control->Handle();
    if (auto* component = dynamic_cast<TComponent*>(object)) {
        TComponentWinPropertyStorage* storage = nullptr;
        // The storage is a child component, and the first one found is reused, so a component
        // keeps one handle across calls.
        for (int i = 0; i < component->ComponentCount() && !storage; ++i)
            storage = dynamic_cast<TComponentWinPropertyStorage*>(component->Components(i));
        if (!storage)
            storage = new TComponentWinPropertyStorage(component); // owned by the component
        // A failed CreateHandle leaves Handle at 0, so the next call tries again.
        if (!storage->Handle) {
            auto* w = new THWNDImpl;
            w->Target = object;
            storage->Handle = UserObjects().CreateHandle(USER_TYPE_HWND, w);
            if (!storage->Handle)
                delete w;
        }
        return storage->Handle;
    }
    // An object that is neither a control nor a component has no handle. The message names its
    // dynamic type.
    throw EAssertionFailed(QStringLiteral("No Handle found for: ") + QString::fromUtf8(typeid(*object).name()));
}

HWND HWNDFromNativeWindow(const QWindow* window)
{
    TWinControl* form = FormOfNativeWindow(window);
    return form ? form->Handle() : 0;
}

TObject* ObjectFromHWND(HWND wnd)
{
    THWNDImpl* w = Internal::WindowObject(wnd);
    return w ? w->Target : nullptr;
}

HWND GetDesktopWindow()
{
    // Made as a stock handle on the first call, and again whenever the stored handle no longer
    // names a window.
    if (!GDesktopWindow || !UserObjects().IsHWND(GDesktopWindow))
        GDesktopWindow = UserObjects().CreateHandle(USER_TYPE_HWND, new THWNDImpl, nullptr, true);
    return GDesktopWindow;
}

int64_t GetWindowLongPtr(HWND wnd, int index)
{
    THWNDImpl* w = Internal::WindowObject(wnd);
    if (!w)
        return 0;
    // The procedure index is checked before the sign test, so it is served from the object and not
    // from the extra bytes.
    if (index == GWL_WNDPROC)
        return int64_t(reinterpret_cast<intptr_t>(w->WndProc));
    if (index >= 0) {
        if (!ExtraIndexValid(w, index)) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        int64_t v;
        // memcpy reads the 8 bytes without needing alignment, in host byte order.
        std::memcpy(&v, w->Extra.data() + index, 8);
        return v;
    }
    // The only other negative indexes answered are the styles of windowed controls. A form reports
    // extended style 0 and WS_THICKFRAME plus WS_VISIBLE when shown. A child reports WS_CHILD plus
    // WS_VISIBLE and WS_DISABLED as they apply. Anything else raises.
    if (auto* c = dynamic_cast<TWinControl*>(w->Target)) {
        if (c->IsFormWindow() && index == GWL_EXSTYLE)
            return 0;
        if (c->IsFormWindow() && index == GWL_STYLE)
            return int64_t(WS_THICKFRAME | (c->Visible() ? WS_VISIBLE : 0));
        if (!c->IsFormWindow() && index == GWL_STYLE)
            return int64_t(WS_CHILD | (c->Visible() ? WS_VISIBLE : 0) | (c->Enabled() ? 0 : WS_DISABLED));
    }
    throw EQVMACNotImplemented(QStringLiteral("GetWindowLongPtr"));
}

int64_t GetWindowLong(HWND wnd, int index) { return GetWindowLongPtr(wnd, index); }

int64_t SetWindowLongPtr(HWND wnd, int index, int64_t value)
{
    THWNDImpl* w = Internal::WindowObject(wnd);
    if (!w)
        return 0;
    if (index == GWL_WNDPROC) {
        WNDPROC old = w->WndProc;
        // Answers the previous procedure.
        w->WndProc = reinterpret_cast<WNDPROC>(intptr_t(value));
        return int64_t(reinterpret_cast<intptr_t>(old));
    }
    // Among negative indexes only the procedure can be set; the styles are read-only here.
    if (index < 0)
        throw EQVMACNotImplemented(QStringLiteral("SetWindowLongPtr: ") + QString::number(index));
    if (!ExtraIndexValid(w, index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The old value is read before it is overwritten, and it is what this answers.
    int64_t old;
    std::memcpy(&old, w->Extra.data() + index, 8);
    std::memcpy(w->Extra.data() + index, &value, 8);
    return old;
}

BOOL ShowWindow(HWND wnd, int command)
{
    TWinControl* c = ControlOf(wnd);
    if (!c)
        return FALSE_BOOL;
    // A child control knows only hide (0) and the show commands 1, 5 and 10. Any other command
    // fails without changing anything.
    if (!c->IsFormWindow()) {
        if (command == 0)
            c->SetVisible(false);
        else if (command == 1 || command == 5 || command == 10)
            c->SetVisible(true);
        else
            return FALSE_BOOL;
        return TRUE_BOOL;
    }
    // A form maps each command to a window state, visibility and activation. Command 4 restores
    // the state and orders the form to the front, without setting it visible or activating it.
    switch (command) {
    case 0: c->SetVisible(false); break;
    case 1: c->SetWindowState(wsNormal); c->SetVisible(true); c->Activate(); break;
    case 2: c->SetWindowState(wsMinimized); c->SetVisible(true); c->Activate(); break;
    case 3: c->SetWindowState(wsMaximized); c->SetVisible(true); c->Activate(); break;
    case 4: c->SetWindowState(wsNormal); c->OrderFront(); break;
    case 5: c->SetVisible(true); c->Activate(); break;
    case 6: c->SetWindowState(wsMinimized); break;
    case 7: c->SetWindowState(wsMinimized); c->SetVisible(true); break;
    case 8: c->SetVisible(true); break;
    case 9: c->SetWindowState(wsNormal); break;
    case 10: c->SetVisible(true); break;
    case 11: c->SetWindowState(wsMinimized); break;
    default: return FALSE_BOOL;
    }
    return TRUE_BOOL;
}

BOOL SetWindowPos(HWND wnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    TWinControl* c = ControlOf(wnd);
    if (!c)
        return FALSE_BOOL;
    // Hide is applied before show, so setting both flags leaves the window visible.
    if (flags & SWP_HIDEWINDOW)
        c->SetVisible(false);
    if (flags & SWP_SHOWWINDOW)
        c->SetVisible(true);
    // The insert-after handle is ignored. With both SWP_NOSIZE and SWP_NOMOVE, only the visibility
    // flags have an effect.
    bool noSize = flags & SWP_NOSIZE, noMove = flags & SWP_NOMOVE;
    if (!noSize && !noMove) {
        c->SetBounds(x, y, cx, cy);
    } else if (noMove && !noSize) {
        c->SetWidth(cx);
        c->SetHeight(cy);
    } else if (noSize && !noMove) {
        c->SetLeft(x);
        c->SetTop(y);
    }
    return TRUE_BOOL;
}

HANDLE BeginDeferWindowPos(int)
{
    auto* list = new TDeferWindowPosList;
    DeferLists().push_back(list);
    // The handle is the list's 1-based slot number with bit 30 set. For example, the third slot
    // gives 0x40000003.
    return HANDLE(DeferLists().size()) | 0x40000000u; // an index, never a table handle
}

namespace {
TDeferWindowPosList* DeferList(HANDLE dwp)
{
    if ((dwp & 0x40000000u) == 0)
        return nullptr;
    // Slot numbers start at 1, so 0 or a number past the end yields nil. A slot whose list has
    // ended holds nil, so a handle that was already ended yields nil too.
    size_t i = (dwp & ~0x40000000u);
    if (i == 0 || i > DeferLists().size())
        return nullptr;
    return DeferLists()[i - 1];
}
} // namespace

HANDLE DeferWindowPos(HANDLE dwp, HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    TDeferWindowPosList* list = DeferList(dwp);
    if (!list)
        return 0;
    list->Items.push_back({wnd, insertAfter, x, y, cx, cy, flags});
    return dwp;
}

BOOL EndDeferWindowPos(HANDLE dwp)
{
    TDeferWindowPosList* list = DeferList(dwp);
    if (!list) {
        SetLastError(ERROR_INVALID_DWP_HANDLE);
        return FALSE_BOOL;
    }
    // The list leaves the table before any position is applied, and it is freed when this returns.
    std::unique_ptr<TDeferWindowPosList> owned(list);
    DeferLists()[(dwp & ~0x40000000u) - 1] = nullptr;
    // Trailing nil slots are removed, so their numbers can be handed out again.
    while (!DeferLists().empty() && DeferLists().back() == nullptr)
        DeferLists().pop_back();
    // Every parent gets BeginUpdate before any move and EndUpdate after all of them. A parent of
    // several items is entered once per item, so the calls stay paired.
    std::vector<TWinControl*> parents;
    for (const auto& item : list->Items)
        if (TWinControl* c = ControlOf(item.Wnd))
            if (TWinControl* p = ParentOf(c)) {
                p->BeginUpdate();
                parents.push_back(p);
            }
    for (const auto& item : list->Items)
        SetWindowPos(item.Wnd, item.InsertAfter, item.X, item.Y, item.CX, item.CY, item.Flags);
    for (TWinControl* p : parents)
        p->EndUpdate();
    return TRUE_BOOL;
}

BOOL IsWindowVisible(HWND wnd)
{
    if (wnd != 0 && !Internal::WindowObject(wnd))
        return FALSE_BOOL; // a window destroyed a moment earlier shows nothing
    // Visible only when the control and each of its parents are visible. A handle that is no
    // control, such as 0, answers True.
    for (TWinControl* c = ControlOf(wnd); c; c = ParentOf(c))
        if (!c->Visible())
            return FALSE_BOOL;
    return TRUE_BOOL;
}

BOOL UpdateWindow(HWND wnd)
{
    // Paints through the outermost form, whatever control the handle names.
    TWinControl* form = TopmostForm(ControlOf(wnd));
    if (!form)
        return FALSE_BOOL;
    form->DisplayIfNeeded();
    return TRUE_BOOL;
}

BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL)
{
    TWinControl* c = ControlOf(wnd);
    if (!c)
        return FALSE_BOOL;
    (void)rect; // the platform repaints the whole control
    c->Invalidate();
    return TRUE_BOOL;
}

// Nothing is validated; this always answers True.
BOOL ValidateRect(HWND, const RECT*) { return TRUE_BOOL; }

namespace {
RECT WorkArea()
{
    RECT r;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect a = s->availableGeometry();
        // right and bottom are left plus width and top plus height, one past the last pixel.
        r = {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    }
    return r;
}

// Whether wnd names a window destroyed a moment earlier (last error 1400 set).
bool IsStaleWindow(HWND wnd) { return wnd != 0 && !Internal::WindowObject(wnd); }

TWinControl* RequireControl(HWND wnd)
{
    TWinControl* c = ControlOf(wnd);
    // A live handle whose target is no windowed control raises.
    if (!c)
        throw EAssertionFailed(QStringLiteral("Invalid class typecast"));
    return c;
}
} // namespace

BOOL GetWindowRect(HWND wnd, RECT* rect)
{
    // Asking about another window does not make the desktop window.
    if (Internal::IsDesktopWindow(wnd)) {
        *rect = WorkArea();
        return TRUE_BOOL;
    }
    if (IsStaleWindow(wnd))
        return FALSE_BOOL;
    TWinControl* c = RequireControl(wnd);
    // The control's screen position with its full width and height.
    TPoint origin = c->ClientToScreen(TPoint{0, 0});
    *rect = {origin.X, origin.Y, origin.X + c->Width(), origin.Y + c->Height()};
    return TRUE_BOOL;
}

namespace {
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    void* lppos = nullptr;
};
} // namespace

BOOL GetClientRect(HWND wnd, RECT* rect)
{
    RECT r;
    if (!GetWindowRect(wnd, &r))
        return FALSE_BOOL;
    // The window rectangle goes into all three slots. The WM_NCCALCSIZE handler may shrink the
    // first one, and its size, placed at origin (0, 0), is the client rectangle. If no handler
    // changes it, the client rectangle is as large as the window.
    NCCALCSIZE_PARAMS p{{r, r, r}};
    SendStructMessage(wnd, WM_NCCALCSIZE, 0, p);
    *rect = {0, 0, p.rgrc[0].right - p.rgrc[0].left, p.rgrc[0].bottom - p.rgrc[0].top};
    return TRUE_BOOL;
}

BOOL ClientToScreen(HWND wnd, POINT* point)
{
    if (IsStaleWindow(wnd))
        return FALSE_BOOL;
    // Desktop coordinates are screen coordinates, so the point is left as it is. This call also
    // makes the desktop window when none exists yet.
    if (wnd != GetDesktopWindow())
    {
        TPoint p = RequireControl(wnd)->ClientToScreen(TPoint{point->x, point->y});
        *point = POINT{p.X, p.Y};
    }
    return TRUE_BOOL;
}

int32_t MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    // An origin is the screen position of client point (0, 0). The desktop, 0 and any handle that
    // is no control all count as (0, 0).
    auto origin = [](HWND w) {
        if (w == 0 || w == GetDesktopWindow())
            return POINT{0, 0};
        if (TWinControl* c = ControlOf(w)) {
            TPoint p = c->ClientToScreen(TPoint{0, 0});
            return POINT{p.X, p.Y};
        }
        return POINT{0, 0};
    };
    POINT a = origin(from), b = origin(to);
    POINT d{a.x - b.x, a.y - b.y};
    for (UINT i = 0; i < count; ++i) {
        points[i].x += d.x;
        points[i].y += d.y;
    }
    // The offset comes back packed, x in the low 16 bits and y in the high 16. Example: d = (−10,
    // 5) gives 0x0005FFF6.
    return int32_t((uint32_t(d.x) & 0xFFFF) | (uint32_t(d.y) << 16));
}

TObject* TUserObjects::GetHWNDObject(HWND h)
{
    auto* w = static_cast<THWNDImpl*>(GetHWND(h));
    return w ? w->Target : nullptr;
}

void SetApplicationFormsQuery(std::function<std::vector<TWinControl*>()> query) { GFormsQuery = std::move(query); }

HWND WindowFromPoint(POINT point)
{
    // Only forms are matched, so the answer is the form's handle even when a child control lies
    // under the point.
    TWinControl* form = FormOfNativeWindow(QGuiApplication::topLevelAt(QPoint(point.x, point.y)));
    return form ? form->Handle() : 0;
}

HWND GetActiveWindow()
{
    // 0 when the focus is in no platform window or in one that shows no form of ours.
    TWinControl* form = FormOfNativeWindow(QGuiApplication::focusWindow());
    return form ? form->Handle() : 0;
}

bool FormAcceptsInput(HWND form)
{
    // With no modal window every form takes input; with one, only the form shown in it does.
    QWindow* modal = QGuiApplication::modalWindow();
    if (!modal)
        return true;
    TWinControl* c = ControlOf(form);
    return c && c->NativeWindow() == modal;
}

HWND SetFocus(HWND wnd)
{
    // The previous focus is read from the platform before the focus is moved.
    HWND previous = GetFocus();
    if (TWinControl* c = ControlOf(wnd)) {
        // A form is activated, while a control inside a form takes the focus itself.
        if (c->IsFormWindow())
            c->Activate();
        else
            c->SetFocus();
    }
    return previous;
}

HWND GetFocus()
{
    // The focus is the platform's: a click into another control or form moves it without any
    // call of ours, so it is asked for each time instead of remembered from SetFocus.
    TWinControl* form = FormOfNativeWindow(QGuiApplication::focusWindow());
    TWinControl* focused = form ? form->FocusedControl() : nullptr;
    return focused ? focused->Handle() : 0;
}

HWND SetCapture(HWND wnd)
{
    // The capture is only recorded here. DestroyWindow, ReleaseCapture and DeleteDesktopWindow
    // clear it.
    HWND previous = GCapture;
    GCapture = wnd;
    return previous;
}

BOOL ReleaseCapture()
{
    GCapture = 0;
    return TRUE_BOOL;
}

HWND GetCapture() { return GCapture; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    // Any request other than TME_LEAVE fails the assertion. A TME_LEAVE request changes nothing
    // here and answers True.
    RtlAssert(track && track->dwFlags == TME_LEAVE, QStringLiteral("TrackMouseEvent is only implemented for TME_LEAVE)"));
    return TRUE_BOOL;
}

namespace {
void DeleteDesktopWindow()
{
    // The desktop handle is stock, so it needs the deletion that includes stock objects.
    if (GDesktopWindow)
        UserObjects().DeleteHandleIncludingStockObjects(GDesktopWindow);
    GDesktopWindow = 0;
    GCapture = 0;
}

void FreeWindowClasses()
{
    delete GClassList;
    GClassList = nullptr;
    // Lists that were never ended are freed here, and their handles then resolve to nothing.
    for (TDeferWindowPosList* l : DeferLists())
        delete l;
    DeferLists().clear();
}
} // namespace

void FinalizeWindows()
{
    // Timers, handle tables and atoms stay; FinalizeWinApi is the one that frees everything.
    DeleteDesktopWindow();
    FreeWindowClasses();
}

void FinalizeWinApi()
{
    // Timers go first, while their windows' handles still exist. Class entries go last, after the
    // atom table.
    FinalizeTimers();
    DeleteDesktopWindow();
    FinalizeHandleTables();
    FinalizeAtomTable();
    FreeWindowClasses();
}
