#include "Platform/Ui/PlatformEvents.h"

#include "Platform/Rtl/Threads.h"
#include "Platform/Ui/Application.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QThread>

#include <atomic>
#include <bitset>

namespace Ui {

namespace {

TCurrentEvent GCurrent;
std::bitset<256> GKeysDown;
std::atomic<int64_t> GCurrentTime{-1};

// A key's virtual key is that of its symbol at the base level of the active layout, as a
// keyboard's keys have one code whatever Shift makes of them (Shift+1 of a US layout, "!", is
// '1'; Shift+7 of a German one, "/", is '7'); keys of the pad, letters and keys without a
// Latin-1 symbol are their own Qt key's.
uint16_t KeyEventVirtualKey(int qtKey, uint32_t scanCode, uint32_t nativeModifiers)
{
    const bool symbol = !(qtKey & Qt::KeypadModifier) && qtKey >= 0x20 && qtKey <= 0xFF &&
                        !(qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z);
    if (symbol)
        if (const uint16_t base = VirtualKeyFromQtKey(LayoutBaseQtKey(scanCode, nativeModifiers)))
            return base;
    return VirtualKeyFromQtKey(qtKey);
}

// The one application event filter: notes each input event (key, mouse, wheel, touch) before it
// is delivered, as the platform's current event.
class TEventClock : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->isInputEvent()) {
            auto* input = static_cast<QInputEvent*>(event);
            TCurrentEvent c;
            c.Type = int(event->type());
            c.Timestamp = int64_t(input->timestamp());
            c.Shift = ShiftStateFromQt(input->modifiers(), QGuiApplication::mouseButtons());
            switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(event);
                c.QtKey = k->key() | int(k->modifiers() & Qt::KeypadModifier);
                c.ScanCode = k->nativeScanCode();
                c.VirtualKey = KeyEventVirtualKey(c.QtKey, c.ScanCode, k->nativeModifiers());
                if (c.VirtualKey != 0 && !k->isAutoRepeat())
                    GKeysDown[c.VirtualKey] = event->type() == QEvent::KeyPress;
                c.Text = k->text();
                c.AutoRepeat = k->isAutoRepeat();
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(event);
                c.Shift = ShiftStateFromQt(m->modifiers(), m->buttons());
                if (event->type() == QEvent::MouseButtonDblClick)
                    c.Shift |= ssDouble;
                c.ScreenPos = m->globalPosition();
                break;
            }
            case QEvent::Wheel: {
                auto* w = static_cast<QWheelEvent*>(event);
                c.Shift = ShiftStateFromQt(w->modifiers(), w->buttons());
                c.ScreenPos = w->globalPosition();
                break;
            }
            default:
                break;
            }
            // Mouse buttons as their virtual keys (left 1, right 2, middle 4).
            GKeysDown[1] = (c.Shift & ssLeft) != 0;
            GKeysDown[2] = (c.Shift & ssRight) != 0;
            GKeysDown[4] = (c.Shift & ssMiddle) != 0;
            GCurrent = c;
            GCurrentTime.store(c.Timestamp, std::memory_order_relaxed);
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            GKeysDown.reset(); // the releases go to another program
        }
        return QObject::eventFilter(watched, event);
    }
};

void InstallEventClock()
{
    static bool installed = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (installed || !app)
        return;
    installed = true;
    app->installEventFilter(new TEventClock(app));
}

std::function<void()>& Pump()
{
    static std::function<void()> pump;
    return pump;
}

} // namespace

void TrackCurrentEvent()
{
    if (Rtl::IsMainThread())
        InstallEventClock();
    else if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { InstallEventClock(); }, Qt::QueuedConnection);
}

const TCurrentEvent& CurrentEvent() { return GCurrent; }

int64_t CurrentEventTime() { return GCurrentTime.load(std::memory_order_relaxed); }

bool IsVirtualKeyDown(uint16_t vk) { return vk < GKeysDown.size() && GKeysDown[vk]; }

void InstallIdleHook()
{
    static bool installed = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (installed || !app)
        return;
    QAbstractEventDispatcher* d = app->thread()->eventDispatcher();
    if (!d)
        return;
    installed = true;
    // aboutToBlock: the loop has run out of work and is about to wait. One pump, then OnIdle.
    QObject::connect(
        d, &QAbstractEventDispatcher::aboutToBlock, app,
        [] {
            RunIdlePump();
            CatchAndReport([] { Application().DoIdle(); });
        },
        Qt::DirectConnection);
}

void SetIdlePump(std::function<void()> pump)
{
    Pump() = std::move(pump);
    InstallIdleHook();
}

void RunIdlePump()
{
    if (Pump())
        CatchAndReport([] { Pump()(); });
}

} // namespace Ui
