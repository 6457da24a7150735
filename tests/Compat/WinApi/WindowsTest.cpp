#include "Compat/WinApi/Windows.h"

#include "Compat/Controls/Controls.h"

#include "Compat/WinApi/AtomTable.h"
#include "Compat/WinApi/Messages.h"
#include "Compat/WinApi/Timers.h"
#include "Platform/Ui/ChildProcess.h"

#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<TMessage>& Log()
{
    static std::vector<TMessage> log;
    return log;
}

LRESULT RecordingProc(HWND, UINT msg, WPARAM w, LPARAM l)
{
    Log().push_back(TMessage{msg, w, l, 0});
    return 5;
}

// A windowed control that notes what the window functions ask of it; a form when Form is set.
struct TFakeControl : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TFakeControl>(); }
    bool Form = false;
    QStringList Calls;
    TFakeControl()
    {
        TVclControl::SetVisible(false);
        SetBounds(1, 2, 30, 40);
        SetBorderWidth(2); // the client area is 2 pixels in on every side
    }
    HWND GetHandle() { return Handle(); }
    int L() const { return Left(); }
    int W() const { return Width(); }
    int H() const { return Height(); }
    void SetVisible(bool v) override
    {
        Calls << (v ? QStringLiteral("show") : QStringLiteral("hide"));
        TWinControl::SetVisible(v);
    }
    void SetBounds(int32_t l, int32_t t, int32_t w, int32_t h) override
    {
        Calls << QStringLiteral("bounds");
        TWinControl::SetBounds(l, t, w, h);
    }
    void Invalidate() override { Calls << QStringLiteral("invalidate"); }
    void SetFocus() override { Calls << QStringLiteral("focus"); }
    void BeginUpdate() override { Calls << QStringLiteral("begin"); }
    void EndUpdate() override { Calls << QStringLiteral("end"); }
    bool IsFormWindow() const override { return Form; }
    QWindow* Native = nullptr;
    QWindow* NativeWindow() const override { return Native; }
    TFakeControl* Focused = nullptr; // of a form: its focused control
    TWinControl* FocusedControl() const override { return Focused; }
    void SetWindowState(TWindowState s) override { Calls << QStringLiteral("state%1").arg(int(s)); }
    void Activate() override { Calls << QStringLiteral("activate"); }
};

// Class names are program-wide: each use gets a name of its own so that repeated runs start clean.
QString UniqueClassName(const char* base)
{
    static int n = 0;
    return QString::fromLatin1(base) + QString::number(++n);
}

ATOM RegisterRecordingClass(const QString& name, int extra)
{
    WNDCLASSEX wc;
    wc.lpfnWndProc = &RecordingProc;
    wc.cbWndExtra = extra;
    wc.lpszMenuName = QStringLiteral("Menu");
    wc.lpszClassName = name;
    return RegisterClassEx(wc);
}

TEST(WindowsTest, ClassesRegisterOnceAndAreFoundByNameOrAtom)
{
    const QString name = UniqueClassName("QvTestClassA");
    ATOM atom = RegisterRecordingClass(name, 16);
    ASSERT_NE(atom, 0);
    SetLastError(0);
    EXPECT_EQ(RegisterRecordingClass(name, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    WNDCLASSEX out;
    EXPECT_EQ(GetClassInfoEx(0, name, &out), atom);
    EXPECT_EQ(out.cbWndExtra, 16);
    EXPECT_EQ(out.lpszMenuName, QStringLiteral("Menu"));
    EXPECT_EQ(out.lpszClassName.Name, name);
    EXPECT_EQ(GetClassInfo(0, TWndClassName(atom), &out), atom);
    EXPECT_EQ(GetClassInfo(0, QStringLiteral("QvNoSuchClass"), &out), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST(WindowsTest, CreateSendsSizeAndExtraValuesAreChecked)
{
    const QString name = UniqueClassName("QvTestClassB");
    RegisterRecordingClass(name, 16);
    Log().clear();
    HWND w = CreateWindowEx(nullptr, 0, name, QString(), 0, 0, 0, 300, 200);
    ASSERT_NE(w, 0u);
    ASSERT_EQ(Log().size(), 1u); // before CreateWindowEx returned
    EXPECT_EQ(Log()[0].Msg, WM_SIZE);
    EXPECT_EQ(Log()[0].LParam, 0x00C8012C);
    EXPECT_EQ(SetWindowLongPtr(w, 8, 0x1122334455667788), 0);
    EXPECT_EQ(GetWindowLongPtr(w, 8), 0x1122334455667788);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtr(w, 9), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetWindowLongPtr(w, GWL_WNDPROC), int64_t(reinterpret_cast<intptr_t>(&RecordingProc)));
    EXPECT_THROW(GetWindowLongPtr(w, GWL_STYLE), EQVMACNotImplemented);
    EXPECT_THROW(SetWindowLongPtr(w, -8, 0), EQVMACNotImplemented);
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 5);
    DestroyWindow(w);
}

TEST(WindowsTest, DestroyingTheCaptureWindowSendsItsMessagesAndClearsTheCapture)
{
    const QString name = UniqueClassName("QvTestClassC");
    RegisterRecordingClass(name, 0);
    HWND w = CreateWindowEx(nullptr, 0, name, QString(), 0, 0, 0, 1, 1);
    SetCapture(w);
    Log().clear();
    EXPECT_EQ(DestroyWindow(w), TRUE_BOOL);
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0].Msg, WM_CANCELMODE);
    EXPECT_EQ(Log()[1].Msg, WM_DESTROY);
    EXPECT_EQ(Log()[2].Msg, WM_NCDESTROY);
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_FALSE(UserObjects().IsHWND(w));
}

TEST(WindowsTest, UtilityWindowsShareOneClassAndCallTheirOwnMethods)
{
    int a = 0, b = 0;
    HWND wa = AllocateHWnd([&](TMessage& m) { a += int(m.WParam); m.Result = 1; });
    int classes = WindowClassList().Count();
    HWND wb = AllocateHWnd([&](TMessage& m) { b += int(m.WParam); m.Result = 2; });
    EXPECT_EQ(WindowClassList().Count(), classes);
    EXPECT_EQ(SendMessage(wa, WM_USER, 3, 0), 1);
    EXPECT_EQ(SendMessage(wb, WM_USER, 4, 0), 2);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    DeallocateHWnd(wa);
    DeallocateHWnd(wb);

    // A one-shot window that frees itself while handling its message (legal under Win32): the
    // method still reads what it captured afterwards.
    auto captured = std::make_shared<int>(0);
    auto self = std::make_shared<HWND>(0);
    *self = AllocateHWnd([captured, self](TMessage& m) {
        if (m.Msg != WM_USER)
            return; // the destruction's own messages
        DeallocateHWnd(*self);
        *captured += int(m.WParam);
        m.Result = *captured;
    });
    EXPECT_EQ(SendMessage(*self, WM_USER, 6, 0), 6);
    EXPECT_EQ(*captured, 6);
    EXPECT_FALSE(UserObjects().IsHWND(*self));
}

TEST(WindowsTest, ComponentWindowIsMadeOnceAndGoesWithTheComponent)
{
    auto* owner = new TComponent;
    auto* c = new TComponent(owner);
    c->SetName(QStringLiteral("Worker"));
    HWND h = HWNDFromObject(c);
    EXPECT_EQ(HWNDFromObject(c), h);
    EXPECT_EQ(ObjectFromHWND(h), c);
    ASSERT_EQ(c->ComponentCount(), 1); // the storage, owned by the component
    // A run-time handle is no part of a component stream: the writer is never handed the storage.
    int children = 0;
    c->GetChildren([&](TComponent*) { ++children; }, c);
    EXPECT_EQ(children, 0);
    // Its timers go with it too: they would tick on at a handle that names nothing.
    const int timersBefore = WinTimerList() ? WinTimerList()->Count() : 0;
    EXPECT_EQ(SetTimer(h, 7, 60000, nullptr), 7u);
    delete owner; // frees the component and, with it, its window
    EXPECT_FALSE(UserObjects().IsHWND(h));
    EXPECT_EQ(WinTimerList() ? WinTimerList()->Count() : 0, timersBefore);
    if (WinTimerList() && WinTimerList()->Count() == 0)
        KillTimer(0, 0);
    TObject plain;
    EXPECT_THROW(HWNDFromObject(&plain), EAssertionFailed);
    EXPECT_EQ(HWNDFromObject(nullptr), 0u);
}

TEST(WindowsTest, PositionVisibilityAndRectanglesReachTheControl)
{
    TFakeControl parent, child;
    child.SetParent(&parent);
    child.Calls.clear();
    HWND w = child.GetHandle();
    // Both NOSIZE and NOMOVE: bounds stay, SHOWWINDOW still applies.
    EXPECT_EQ(SetWindowPos(w, 0, 9, 9, 9, 9, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW), TRUE_BOOL);
    EXPECT_EQ(child.Calls, QStringList{QStringLiteral("show")});
    EXPECT_EQ(child.L(), 1);
    SetWindowPos(w, 0, 0, 0, 50, 60, SWP_NOMOVE);
    EXPECT_EQ(child.W(), 50);
    EXPECT_EQ(child.H(), 60);
    EXPECT_EQ(child.L(), 1);
    EXPECT_EQ(IsWindowVisible(w), FALSE_BOOL); // the parent is hidden
    parent.TWinControl::SetVisible(true);
    EXPECT_EQ(IsWindowVisible(w), TRUE_BOOL);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 2); // parent origin 1,2 + child origin 1,2
    EXPECT_EQ(r.right, 52);
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 46);
    EXPECT_EQ(r.bottom, 56);
    POINT pts[1] = {{10, 10}};
    int32_t packed = MapWindowPoints(w, 0, pts, 1);
    EXPECT_EQ(pts[0].x, 12);
    EXPECT_EQ(packed, 0x00040002);

    HANDLE dwp = BeginDeferWindowPos(1);
    EXPECT_EQ(DeferWindowPos(dwp, w, 0, 7, 8, 0, 0, SWP_NOSIZE), dwp);
    parent.Calls.clear();
    EXPECT_EQ(EndDeferWindowPos(dwp), TRUE_BOOL);
    EXPECT_EQ(parent.Calls, (QStringList{QStringLiteral("begin"), QStringLiteral("end")}));
    EXPECT_EQ(child.L(), 7);
    SetLastError(0);
    EXPECT_EQ(EndDeferWindowPos(dwp), FALSE_BOOL); // already ended
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DWP_HANDLE);
    EXPECT_EQ(DeferWindowPos(0x1234, w, 0, 0, 0, 0, 0, 0), 0u);

    EXPECT_EQ(InvalidateRect(w, nullptr, 0), TRUE_BOOL);
    EXPECT_EQ(child.Calls.last(), QStringLiteral("invalidate"));
    HWND bare = CreateWindowEx(nullptr, 0, QString(), QString(), 0, 0, 0, 0, 0);
    EXPECT_EQ(InvalidateRect(bare, nullptr, 0), FALSE_BOOL);
    EXPECT_EQ(ShowWindow(bare, 1), FALSE_BOOL);
    EXPECT_EQ(IsWindowVisible(bare), TRUE_BOOL); // no control behind it: counts as visible
    DestroyWindow(bare);
    SetLastError(0);
    EXPECT_EQ(IsWindowVisible(bare), FALSE_BOOL); // destroyed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // A destroyed window has no rectangle; a window of no control is a caller's mistake.
    EXPECT_EQ(GetWindowRect(bare, &r), FALSE_BOOL);
    EXPECT_EQ(GetClientRect(bare, &r), FALSE_BOOL);
    POINT p{1, 1};
    EXPECT_EQ(ClientToScreen(bare, &p), FALSE_BOOL);
    EXPECT_EQ(p.x, 1);
    HWND plain = CreateWindowEx(nullptr, 0, QString(), QString(), 0, 0, 0, 0, 0);
    EXPECT_THROW(GetWindowRect(plain, &r), EAssertionFailed);
    DestroyWindow(plain);
}

TEST(WindowsTest, ShowWindowCommandsOnFormsAndControls)
{
    TFakeControl form;
    form.Form = true;
    struct Case {
        int Command;
        QStringList Calls;
    };
    const Case cases[] = {
        {0, {QStringLiteral("hide")}},
        {3, {QStringLiteral("state2"), QStringLiteral("show"), QStringLiteral("activate")}},
        {6, {QStringLiteral("state1")}},
        {8, {QStringLiteral("show")}},
        {12, {}},
    };
    for (const Case& c : cases) {
        form.Calls.clear();
        EXPECT_EQ(ShowWindow(form.GetHandle(), c.Command), ToBOOL(c.Command != 12)) << c.Command;
        EXPECT_EQ(form.Calls, c.Calls) << c.Command;
    }
    EXPECT_EQ(GetWindowLongPtr(form.GetHandle(), GWL_STYLE), int64_t(WS_THICKFRAME | WS_VISIBLE));
    TFakeControl control;
    EXPECT_EQ(ShowWindow(control.GetHandle(), 2), FALSE_BOOL);
    EXPECT_EQ(ShowWindow(control.GetHandle(), 5), TRUE_BOOL);
    EXPECT_EQ(GetWindowLongPtr(control.GetHandle(), GWL_STYLE), int64_t(WS_CHILD | WS_VISIBLE));
    control.Calls.clear();
    EXPECT_EQ(SetFocus(control.GetHandle()), 0u); // no form of ours has the focus
    EXPECT_EQ(control.Calls, QStringList{QStringLiteral("focus")});
}

TEST(WindowsTest, DesktopWindowIsStock)
{
    HWND d = GetDesktopWindow();
    EXPECT_TRUE(UserObjects().IsStockObject(d));
    DestroyWindow(d);
    EXPECT_EQ(GetDesktopWindow(), d);
    RECT r;
    EXPECT_EQ(GetWindowRect(d, &r), TRUE_BOOL);
    TRACKMOUSEEVENT t;
    t.dwFlags = TME_LEAVE;
    EXPECT_EQ(TrackMouseEvent(&t), TRUE_BOOL);
    t.dwFlags = 1;
    EXPECT_THROW(TrackMouseEvent(&t), EAssertionFailed);
}

} // namespace

// Forms are found through their platform windows: under a point, by keyboard focus, and for input
// while another window is modal.
TEST(WindowsTest, FormsAreFoundThroughTheirPlatformWindows)
{
    QWindow left, right;
    left.setGeometry(100, 100, 200, 150);
    right.setGeometry(400, 100, 200, 150);
    left.show();
    right.show();
    TFakeControl formA, formB, button;
    formA.Form = formB.Form = true;
    formA.Native = &left;
    formB.Native = &right;
    // Until the control core tells which forms exist, nothing is found.
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), 0u);
    SetApplicationFormsQuery([&] { return std::vector<TWinControl*>{&formA, &formB}; });

    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), formA.GetHandle());
    EXPECT_EQ(WindowFromPoint(POINT{450, 200}), formB.GetHandle());
    EXPECT_EQ(WindowFromPoint(POINT{350, 150}), 0u); // between the two
    EXPECT_EQ(HWNDFromNativeWindow(&right), formB.GetHandle());
    QWindow stranger;
    EXPECT_EQ(HWNDFromNativeWindow(&stranger), 0u);

    right.requestActivate();
    QCoreApplication::processEvents();
    ASSERT_EQ(QGuiApplication::focusWindow(), &right);
    EXPECT_EQ(GetActiveWindow(), formB.GetHandle());
    left.requestActivate();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetActiveWindow(), formA.GetHandle());

    // The focus is the active form's focused control, whoever moved it there.
    EXPECT_EQ(GetFocus(), 0u); // formA has no focused control yet
    formA.Focused = &button;
    EXPECT_EQ(GetFocus(), button.GetHandle());
    formB.Calls.clear();
    EXPECT_EQ(SetFocus(formB.GetHandle()), button.GetHandle()); // answers the focus from before
    EXPECT_EQ(formB.Calls, QStringList{QStringLiteral("activate")});
    right.requestActivate();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetFocus(), 0u); // formB's platform window is active, and it has no focused control
    left.requestActivate();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetFocus(), button.GetHandle());

    EXPECT_TRUE(FormAcceptsInput(formA.GetHandle()));
    right.hide();
    right.setModality(Qt::ApplicationModal);
    right.show();
    ASSERT_EQ(QGuiApplication::modalWindow(), &right);
    EXPECT_FALSE(FormAcceptsInput(formA.GetHandle()));
    EXPECT_TRUE(FormAcceptsInput(formB.GetHandle()));
    EXPECT_FALSE(FormAcceptsInput(button.GetHandle())); // no form of its own

    EXPECT_EQ(UserObjects().GetHWNDObject(formA.GetHandle()), &formA);
    EXPECT_EQ(UserObjects().GetHWNDObject(0), nullptr);
    HWND gone = CreateWindowEx(nullptr, 0, QString(), QString(), 0, 0, 0, 0, 0);
    DestroyWindow(gone);
    EXPECT_EQ(UserObjects().GetHWNDObject(gone), nullptr);
    SetApplicationFormsQuery(nullptr);
}

// The layer's shut-down frees the desktop window, the tables, the atoms, the classes and the
// timers (the child run's leak check sees what stays), and every table is made anew after it.
TEST(WindowsChild, LayerShutDown)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of WindowsTest.LayerShutDownRunsInAChild";
    const QString name = UniqueClassName("QvShutDownClass");
    RegisterRecordingClass(name, 8);
    HWND desktop = GetDesktopWindow();
    HWND w = CreateWindowEx(nullptr, 0, name, QString(), 0, 0, 0, 1, 1);
    uint64_t windowless = SetTimer(0, 0, 10000, nullptr);
    ASSERT_NE(windowless, 0u);
    SetTimer(w, 7, 10000, nullptr);
    DestroyWindow(w);
    ASSERT_GT(AtomTable().Count(), 0);

    FinalizeWinApi();

    EXPECT_EQ(WinTimerList(), nullptr);
    EXPECT_EQ(UserObjects().HandleCount(), 0);
    EXPECT_EQ(GdiTable().HandleCount(), 0);
    EXPECT_EQ(AtomTable().Count(), 0);
    EXPECT_EQ(WindowClassList().Count(), 0);
    EXPECT_FALSE(UserObjects().IsHWND(desktop));
    HWND again = GetDesktopWindow();
    EXPECT_TRUE(UserObjects().IsStockObject(again));
    WNDCLASSEX out;
    EXPECT_EQ(GetClassInfoEx(0, name, &out), 0); // the classes went with the layer
    FinalizeWinApi();
}

TEST(WindowsTest, LayerShutDownRunsInAChild)
{
    if (TestSupport::IsChild())
        GTEST_SKIP();
    const TestSupport::TChildResult r = TestSupport::RunSelf(QStringLiteral("WindowsChild.*"), QProcessEnvironment());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}
