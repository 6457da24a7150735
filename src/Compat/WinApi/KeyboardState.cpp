#include "Compat/WinApi/KeyboardState.h"

#include "Platform/Ui/PlatformEvents.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

#include <cstring>

namespace {

constexpr uint16_t Pressed = 0xFF80;

// The generic key of a left or right modifier key (VK_LSHIFT … VK_RMENU).
int GenericKey(int vk)
{
    switch (vk) {
    case 0xA0: case 0xA1: return 0x10;
    case 0xA2: case 0xA3: return 0x11;
    case 0xA4: case 0xA5: return 0x12;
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
    case 0x10: return flag(Ui::ssShift);       // VK_SHIFT
    case 0x11: return flag(Ui::ssCtrl);        // VK_CONTROL
    case 0x12: return flag(Ui::ssAlt);         // VK_MENU
    case 0x5B: case 0x5C: return flag(Ui::ssCommand); // VK_LWIN, VK_RWIN: the Super key
    default: break;
    }
    if (e.Type != QEvent::KeyPress || e.VirtualKey == 0)
        return 0;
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
    if (!qGuiApp)
        return 500;
    return UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}
