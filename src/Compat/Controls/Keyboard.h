// Key events as the control layer's key messages: virtual-key codes of Qt keys, the key and
// character of the current key event, and the WM_KEYDOWN/WM_CHAR pair a key press makes. Needs no
// control: the current event is the Qt key event being dispatched, as the platform's event
// filter noted it (Ui::CurrentEvent, installed by Ui::TrackCurrentEvent). Main thread.
#pragma once

#include "Compat/WinApi/Windows.h"
#include "Platform/Ui/Input.h"

#include <cstdint>

// The virtual key of a key code (a Qt key, with Qt::KeypadModifier for a key of the numeric pad)
// and the character the key types without Ctrl, Alt or Super (0 for none): a letter character
// gives its capital (the layout's letter), everything else the one key table. IsFunctionKey is
// set for function, editing and navigation keys (F1-F24, Tab, Insert, Delete, Home, End, the page
// and arrow keys, Num Lock, Return, Enter, Backspace, Escape). 0 for a key without a code.
uint16_t MacKeyCodeToVirtualKey(int keyCode, char16_t ch, bool& isFunctionKey);
uint16_t MacKeyCodeToVirtualKey(int keyCode, char16_t ch);

// The character the current key event types without Ctrl, Alt and Super (Shift applied):
// Backspace, Tab, Return and Escape their control characters 8, 9, 13, 27 with any modifiers;
// 0 for a key that types none (arrows, F-keys, Delete).
char16_t CurrentKeyCharacter();

// Refines Key and sets KeyChar from the current event. Key := 0; for a key event, Ch (when 0)
// becomes the event's character and Key its virtual key; KeyChar := Ch. Then, by Shift (only its
// key flags count):
// - exactly ssCtrl: Backspace gives KeyChar 127, Return 13, a letter its control character (1-26);
// - empty: Return gives KeyChar 13; a space gives Key 32, "+" 187, "-" 189, a digit or letter the
//   digit or capital; without a character Backspace, Return and Escape give KeyChar 8, 13, 27;
// - any other state leaves both.
void KeyFromCurrentEvent(char16_t ch, Ui::TShiftState shift, char16_t& keyChar, uint16_t& key);

// A cleared WM_KEYDOWN message whose CharCode (WParam) is the key KeyFromCurrentEvent gives; Key
// is set to it as well.
void MakeKeyDownMessage(uint16_t& key, char16_t ch, Ui::TShiftState shift, TMessage& message);

// What the current key event makes, before any control's dialog keys and shortcuts see it: the
// key message (WM_KEYDOWN or WM_KEYUP with CharCode Key; bit 29 of KeyData for Alt) and, when
// SendChar, a WM_CHAR with CharCode KeyChar after a WM_KEYDOWN that leaves a key.
struct TKeyEventMessages {
    bool IsKeyEvent = false; // false: the current event is no key press or release
    bool IsKeyDown = false;
    Ui::TShiftState Shift = 0; // modifier keys only
    uint16_t Key = 0;
    char16_t KeyChar = 0;
    bool SendChar = false;
    // The key message: Msg, WParam = Key, LParam = KeyData.
    TMessage KeyMessage() const;
    // The character message: Msg WM_CHAR, WParam = KeyChar (use it only when SendChar).
    TMessage CharMessage() const;
};
TKeyEventMessages KeyMessagesFromCurrentEvent();

// The shift state of the modifier keys alone (no mouse buttons, no double-click mark).
constexpr Ui::TShiftState KeyShiftOnly(Ui::TShiftState shift)
{
    return Ui::TShiftState(shift & (Ui::ssShift | Ui::ssAlt | Ui::ssCtrl | Ui::ssCommand));
}
