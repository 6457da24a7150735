// SendMessage and PostMessage on Qt's event loop. A sent message is a direct call of the
// window's procedure or of its target's dispatch, always on the main thread (a call from another
// thread is handed over and waits for the result). A posted message goes into one program-wide
// first-in, first-out queue that the main thread drains whenever its event loop goes idle; every
// post wakes the loop, so a message posted by a worker never waits for user input.
#pragma once

#include "Compat/WinApi/Windows.h"

#include <deque>
#include <mutex>

struct TPostedMessage {
    HWND Wnd = 0;
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};

// The Win32 MSG record that PeekMessage fills.
struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

constexpr UINT PM_NOREMOVE = 0;

// The program-wide posted-message queue; any thread may append, the main thread drains it.
class TPostedMesssageQueue : public TObject {
public:
    TPostedMesssageQueue();
    // The queue's lock, held until the guard goes out of scope: an exception on the way cannot
    // leave it taken (a lock left held would block the main thread's next pump for ever).
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(FLock); }
    // Appends and wakes the main loop, unless the handle is no window any more (destroyed since
    // the caller looked): then nothing is queued and the answer is false.
    bool Post(const TPostedMessage& message);
    // Delivers every queued message, oldest first, including those posted while it runs;
    // a message whose window was destroyed in the meantime is dropped. Main thread only.
    void Pump();
    int Count();
    // Removes and answers the messages still queued for one window (a window about to go).
    std::vector<TPostedMessage> Extract(HWND wnd);

private:
    void WakeUp();
    void HookIdle(); // main thread
    std::recursive_mutex FLock;
    std::deque<TPostedMessage> FItems;
};

TPostedMesssageQueue& PostedMessageQueue();

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendTextMessage(HWND wnd, UINT msg, WPARAM wParam, const QString& text);
template <typename T>
LRESULT SendStructMessage(HWND wnd, UINT msg, WPARAM wParam, T& record)
{
    return SendMessage(wnd, msg, wParam, LPARAM(reinterpret_cast<intptr_t>(&record)));
}
// True when queued. A stale window handle (destroyed a moment earlier) gives False with last
// error 1400; 0, HWND_BROADCAST and handles of another type raise EAssertionFailed.
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Only the question whether a paint is pending (filter WM_PAINT..WM_PAINT, PM_NOREMOVE).
BOOL PeekMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT remove);
void PostQuitMessage(int exitCode);
// The time stamp in milliseconds of the platform input event handled last (the current one while
// it is being handled); -1 before the first one.
LONG GetMessageTime();
DWORD GetMessagePos();

namespace Internal {
// Starts noting the time stamps of platform events for GetMessageTime; made with the first window,
// so that every event a window of ours handles is seen.
void TrackPlatformEvents();
}
