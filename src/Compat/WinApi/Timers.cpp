#include "Compat/WinApi/Timers.h"

#include "Compat/WinApi/Clocks.h"
#include "Compat/WinApi/Messages.h"
#include "Platform/Ui/Application.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimerEvent>

namespace {

TWinTimerList* GTimerList = nullptr;

// Receives the Qt timer events of every Win32 timer. It outlives the timer list, which may be
// freed from inside a tick, and goes with the application object.
class TTimerDispatcher : public QObject {
protected:
    void timerEvent(QTimerEvent* e) override
    {
        if (TWinTimerItem* item = GTimerList ? GTimerList->ByPlatformTimer(e->timerId()) : nullptr)
            Ui::CatchAndReport([item] { item->Tick(); }); // may free the item and the list
        else
            killTimer(e->timerId());
    }
};

QPointer<TTimerDispatcher>& DispatcherRef()
{
    static QPointer<TTimerDispatcher> dispatcher;
    return dispatcher;
}

TTimerDispatcher* Dispatcher()
{
    QPointer<TTimerDispatcher>& d = DispatcherRef();
    if (!d)
        d = new TTimerDispatcher; // parented below when an application exists
    if (!d->parent() && QCoreApplication::instance())
        d->setParent(QCoreApplication::instance());
    return d;
}

} // namespace

TWinTimerItem::~TWinTimerItem()
{
    Stop();
    if (Wnd == 0 && Id != 0 && UserObjects().GetType(Id) == USER_TYPE_TIMER)
        UserObjects().ReleaseHandle(Id);
}

void TWinTimerItem::Arm(UINT interval)
{
    Stop();
    // The platform's timer component does not fire with an interval of 0; a Qt timer of 0 ms
    // would fire at every pass of the event loop and keep the processor busy.
    if (interval > 0)
        FTimerId = Dispatcher()->startTimer(int(std::min<UINT>(interval, INT32_MAX)));
}

void TWinTimerItem::Stop()
{
    if (FTimerId) {
        if (TTimerDispatcher* d = DispatcherRef().data())
            d->killTimer(FTimerId);
        FTimerId = 0;
    }
}

void TWinTimerItem::Tick()
{
    if (Wnd != 0) {
        SendMessage(Wnd, WM_TIMER, WPARAM(int64_t(int32_t(Id))), LPARAM(reinterpret_cast<intptr_t>(Proc)));
    } else if (Proc) {
        Proc(0, WM_TIMER, Id, GetTickCount());
    }
}

TWinTimerItem* TWinTimerList::ByPlatformTimer(int timerId) const
{
    for (const auto& item : FItems)
        if (item->PlatformTimerId() == timerId)
            return item.get();
    return nullptr;
}

uint64_t TWinTimerList::CreateTimer(HWND wnd, uint64_t id, UINT interval, TIMERPROC proc)
{
    if (wnd != 0 && id == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A window destroyed a moment earlier: DestroyWindow has already removed its timers, so a
    // timer made now would tick at a handle that names nothing until the program ends.
    if (wnd != 0 && !UserObjects().IsHWND(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (wnd == 0 && UserObjects().GetType(HANDLE(id)) != USER_TYPE_TIMER) {
        id = UserObjects().CreateHandle(USER_TYPE_TIMER, nullptr);
        // A full table (last error 14) gives no id: no timer is armed that nobody could kill.
        if (id == 0)
            return 0;
    }
    uint32_t id32 = uint32_t(id);
    TWinTimerItem* reuse = nullptr;
    for (const auto& item : FItems)
        if (item->Wnd == wnd && item->Id == id32) {
            item->Stop();
            reuse = item.get();
        }
    if (!reuse) {
        FItems.push_back(std::make_unique<TWinTimerItem>());
        reuse = FItems.back().get();
    }
    reuse->Wnd = wnd;
    reuse->Id = id32;
    reuse->Proc = proc;
    reuse->Arm(interval);
    return id;
}

void TWinTimerList::DestroyTimer(HWND wnd, uint64_t id)
{
    for (size_t i = FItems.size(); i-- > 0;)
        if (FItems[i]->Wnd == wnd && FItems[i]->Id == uint32_t(id))
            FItems.erase(FItems.begin() + ptrdiff_t(i));
}

void TWinTimerList::DestroyTimers(HWND wnd)
{
    for (size_t i = FItems.size(); i-- > 0;)
        if (FItems[i]->Wnd == wnd)
            FItems.erase(FItems.begin() + ptrdiff_t(i));
}

uint64_t SetTimer(HWND wnd, uint64_t id, UINT interval, TIMERPROC proc)
{
    if (!GTimerList)
        GTimerList = new TWinTimerList;
    return GTimerList->CreateTimer(wnd, id, interval, proc);
}

BOOL KillTimer(HWND wnd, uint64_t id)
{
    if (!GTimerList) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_BOOL;
    }
    GTimerList->DestroyTimer(wnd, id);
    if (GTimerList->Count() == 0) {
        delete GTimerList;
        GTimerList = nullptr;
    }
    return TRUE_BOOL;
}

TWinTimerList* WinTimerList() { return GTimerList; }

void FinalizeTimers()
{
    delete GTimerList;
    GTimerList = nullptr;
}

namespace Internal {
void DestroyTimersOfWindow(HWND wnd)
{
    if (GTimerList)
        GTimerList->DestroyTimers(wnd);
}
} // namespace Internal
