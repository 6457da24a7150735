#include "Compat/WinApi/Messages.h"

#include "Compat/Controls/AppEvents.h"
#include "Compat/Controls/Controls.h"

#include "Platform/Rtl/Threads.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QInputEvent>
#include <QThread>
#include <QtGlobal>

namespace {

std::mutex GQueueCreation;
std::atomic<TPostedMesssageQueue*> GQueue{nullptr};

LRESULT SendOnMainThread(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wnd == 0 || wnd == HWND(-1) || Internal::IsDesktopWindow(wnd))
        return 0;
    THWNDImpl* w = Internal::WindowObject(wnd); // asserts a handle of another type
    if (!w)
        return 0;
    if (w->WndProc)
        return w->WndProc(wnd, msg, wParam, lParam);
    if (auto* target = dynamic_cast<TStyledControlIntermediate*>(w->Target)) {
        TMessage m{msg, wParam, lParam, 0};
        target->Dispatch(m);
        return m.Result;
    }
    return 0;
}

} // namespace

void Internal::TrackPlatformEvents()
{
    // The platform's one event filter keeps the current event and its time stamp.
    Ui::TrackCurrentEvent();
}

TPostedMesssageQueue::TPostedMesssageQueue()
{
    // The idle hook belongs to the main thread; a queue made by a worker's first post gets it
    // through the main loop, which that post wakes anyway.
    if (Rtl::IsMainThread())
        HookIdle();
    else if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [this] { HookIdle(); }, Qt::QueuedConnection);
}

void TPostedMesssageQueue::HookIdle()
{
    // The queue is drained whenever the main loop is about to wait for events: that is when
    // the application goes idle. An application-events component of its own pumps it from its
    // OnIdle handler, once per idle period; nothing else drains it.
    static TApplicationEvents* pump = nullptr;
    if (!pump) {
        pump = new TApplicationEvents(nullptr);
        pump->SetName(QStringLiteral("PostedMessagePump"));
        pump->OnIdle = [this](TObject*, bool&) { Pump(); };
        Ui::InstallIdleHook();
    }
}

void TPostedMesssageQueue::WakeUp()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* d = app->thread()->eventDispatcher())
            d->wakeUp();
}

bool TPostedMesssageQueue::Post(const TPostedMessage& message)
{
    {
        auto guard = Lock();
        // The caller's check and this one are apart: the main thread may destroy the window in
        // between. That is no caller's error (a worker posts its result as the window goes).
        if (!UserObjects().IsHWND(message.Wnd))
            return false;
        FItems.push_back(message);
    }
    // Without this the message would wait for the next event of any kind (a mouse move): a
    // worker's result or MIDI input would sit undelivered while nobody touches the program.
    WakeUp();
    return true;
}

void TPostedMesssageQueue::Pump()
{
    for (;;) {
        TPostedMessage m;
        {
            auto guard = Lock();
            if (FItems.empty())
                return;
            m = FItems.front();
            FItems.pop_front();
        }
        if (!UserObjects().IsHWND(m.Wnd))
            continue; // the window went in the meantime
        // The event loop cannot carry an exception: the application reports it and the queue
        // goes on.
        Ui::CatchAndReport([&] { SendMessage(m.Wnd, m.Msg, m.WParam, m.LParam); });
    }
}

int TPostedMesssageQueue::Count()
{
    auto guard = Lock();
    return int(FItems.size());
}

std::vector<TPostedMessage> TPostedMesssageQueue::Extract(HWND wnd)
{
    std::vector<TPostedMessage> out;
    auto guard = Lock();
    for (auto it = FItems.begin(); it != FItems.end();) {
        if (it->Wnd == wnd) {
            out.push_back(*it);
            it = FItems.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

TPostedMesssageQueue& PostedMessageQueue()
{
    if (TPostedMesssageQueue* q = GQueue.load(std::memory_order_acquire))
        return *q;
    std::lock_guard<std::mutex> g(GQueueCreation);
    if (!GQueue.load())
        GQueue.store(new TPostedMesssageQueue, std::memory_order_release);
    return *GQueue.load();
}

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (Rtl::IsMainThread())
        return SendOnMainThread(wnd, msg, wParam, lParam);
    LRESULT result = 0;
    Rtl::Synchronize([&] { result = SendOnMainThread(wnd, msg, wParam, lParam); });
    return result;
}

LRESULT SendTextMessage(HWND wnd, UINT msg, WPARAM wParam, const QString& text)
{
    // QString's data is null-terminated UTF-16.
    return SendMessage(wnd, msg, wParam, LPARAM(reinterpret_cast<intptr_t>(text.utf16())));
}

BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RtlAssert(wnd != 0 && wnd != HWND_BROADCAST, QStringLiteral("PostMessage: parameters not yet implemented"));
    // A window destroyed a moment earlier is no caller's error: a worker may post its result
    // just after the window went. Only a handle of another kind raises.
    if (!UserObjects().GetHWND(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_BOOL;
    }
    if (!PostedMessageQueue().Post(TPostedMessage{wnd, msg, wParam, lParam})) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_BOOL;
    }
    return TRUE_BOOL;
}

BOOL PeekMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT remove)
{
    if (filterMin != WM_PAINT || filterMax != WM_PAINT)
        throw EQVMACNotImplemented(QStringLiteral("PeekMessage"));
    *msg = MSG{};
    THWNDImpl* w = Internal::WindowObject(wnd);
    // A form answers for itself, also one docked in another form; any other control is asked
    // through the topmost form that contains it.
    auto* target = w ? dynamic_cast<TWinControl*>(w->Target) : nullptr;
    TWinControl* form = target && target->IsFormWindow() ? target : nullptr;
    if (!form)
        for (auto* c = target; c; c = dynamic_cast<TWinControl*>(c->Parent()))
            if (c->IsFormWindow())
                form = c;
    if (!form)
        return FALSE_BOOL;
    bool pending = form->NeedsDisplay();
    if (pending) {
        msg->hwnd = form->Handle();
        msg->message = WM_PAINT;
    }
    if (remove != PM_NOREMOVE)
        throw EQVMACNotImplemented(QStringLiteral("PeekMessage: NO_REMOVE is needed"));
    return ToBOOL(pending);
}

void PostQuitMessage(int)
{
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

LONG GetMessageTime()
{
    Internal::TrackPlatformEvents();
    const int64_t stamp = Ui::CurrentEventTime();
    return stamp < 0 ? -1 : LONG(uint32_t(stamp)); // milliseconds, wrapping as the tick count does
}

DWORD GetMessagePos()
{
    QPoint p = QCursor::pos();
    return (uint32_t(p.x()) & 0xFFFF) | (uint32_t(p.y()) << 16);
}
