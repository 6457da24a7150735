/*
 * Answers key-state queries from the platform's current event. Modifier keys come from the event's
 * shift flags; any other key counts only while the current event is a key press of that same key,
 * with left and right modifier codes folded to their generic key. GetKeyboardState builds its 256
 * bytes by asking GetKeyState for each code, while GetAsyncKeyState asks the platform's record of
 * keys held down.
 */
#include "Compat/WinApi/KeyboardState.h"

#include "Compat/WinApi/MessageNumbers.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

#include <cstring>

namespace {

// The low byte is 0x80, which is what GetKeyboardState keeps for a pressed key (0xFF80 & 0xFF =
// 0x80).
constexpr uint16_t Pressed = 0xFF80;

// The generic key of a left or right modifier key (VK_LSHIFT … VK_RMENU).
int GenericKey(int vk)
{
    switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

} // namespace

uint16_t GetKeyState(int virtualKey)
{
    const Ui::TCurrentEvent& e = Ui::CurrentEvent();
    if (e.Type == 0)
        return 0;
    auto flag = [&](Ui::TShiftState bit) { return (e.Shift & bit) ? Pressed : uint16_t(0); };
    switch (virtualKey) {
    case VK_SHIFT: return flag(Ui::ssShift);
    case VK_CONTROL: return flag(Ui::ssCtrl);
    case VK_MENU: return flag(Ui::ssAlt);
    case VK_LWIN:
    case VK_RWIN: return flag(Ui::ssCommand); // the Super key
    default: break;
    }
    if (e.Type != QEvent::KeyPress || e.VirtualKey == 0)
        return 0;
    // Folding both sides means asking VK_LSHIFT (0xA0) during a VK_RSHIFT (0xA1) press still
    // answers pressed, since both give VK_SHIFT.
    return GenericKey(virtualKey) == GenericKey(e.VirtualKey) ? Pressed : uint16_t(0);
}

BOOL GetKeyboardState(uint8_t* keyState)
{
    std::memset(keyState, 0, 256);
    for (int i = 0; i < 256; ++i)
        keyState[i] = uint8_t(GetKeyState(i) & 0xFF);
    SetLastError(0);
    return 1;
}

uint16_t GetAsyncKeyState(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 0xFF)
        return 0;
    return Ui::IsVirtualKeyDown(uint16_t(GenericKey(virtualKey))) ? Pressed : uint16_t(0);
}

UINT GetDoubleClickTime()
{
    // Without a GUI application there are no style hints to read, so 500 ms is answered instead.
    if (!qGuiApp)
        return 500;
    return UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}
