/*
 * Turns the Qt key event being dispatched into the control layer's key codes and characters.
 * CurrentKeyCharacter finds the typed character and MacKeyCodeToVirtualKey the virtual key.
 * KeyFromCurrentEvent combines the two and adjusts them by modifiers, and
 * KeyMessagesFromCurrentEvent packs the result into key and character messages. Everything reads
 * Ui::CurrentEvent, so calls outside a key press or release give zeros.
 */
#include "Compat/Controls/Keyboard.h"

#include "Compat/WinApi/MessageNumbers.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QEvent>
#include <Qt>

namespace {

// The keys whose virtual key is a function, editing or navigation key.
bool IsFunctionQtKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_NumLock:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
        return true;
    default:
        // Relies on Qt's F1 to F24 key values running in one contiguous block.
        return key >= Qt::Key_F1 && key <= Qt::Key_F24;
    }
}

bool IsLetter(char16_t ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z'); }

bool IsKeyEventType(int type) { return type == QEvent::KeyPress || type == QEvent::KeyRelease; }

} // namespace

uint16_t MacKeyCodeToVirtualKey(int keyCode, char16_t ch, bool& isFunctionKey)
{
    // A letter maps straight to its capital, 'q' to 'Q', and isFunctionKey keeps the caller's
    // value.
    if (IsLetter(ch))
        return uint16_t(ch >= u'a' ? ch - 32 : ch);
    // Modifier bits are masked only for the function-key test. The full code, keypad flag
    // included, goes to the key table.
    isFunctionKey = IsFunctionQtKey(keyCode & ~int(Qt::KeyboardModifierMask));
    return Ui::VirtualKeyFromQtKey(keyCode);
}

uint16_t MacKeyCodeToVirtualKey(int keyCode, char16_t ch)
{
    // Starting false makes a letter report no function key.
    bool isFunctionKey = false;
    return MacKeyCodeToVirtualKey(keyCode, ch, isFunctionKey);
}

char16_t CurrentKeyCharacter()
{
    const Ui::TCurrentEvent& e = Ui::CurrentEvent();
    if (!IsKeyEventType(e.Type))
        return 0;
    // Modifier flags carried in the Qt key are removed before the key is compared.
    const int key = e.QtKey & ~int(Qt::KeyboardModifierMask);
    // The keys that type a control character type it whatever the modifiers.
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    default: break;
    }
    if (!e.Text.isEmpty()) {
        const char16_t c = e.Text.at(0).unicode();
        // Control characters and DEL in the text are rejected so the key's own character is used
        // instead.
        if (c >= 0x20 && c != 0x7F)
            return c;
    }
    // Ctrl turns a letter's text into its control character, and some keys type nothing with
    // Ctrl or Super: the character then is the key's own, with Shift for the case of a letter.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char16_t((e.Shift & Ui::ssShift) ? key : key + 32);
    // Printable ASCII keys have Qt values equal to their characters, so the key itself is
    // returned. Ctrl+Shift+A, with text 0x01, gives 'A'.
    if (key >= 0x20 && key <= 0x7E)
        return char16_t(key);
    return 0;
}

void KeyFromCurrentEvent(char16_t ch, Ui::TShiftState shift, char16_t& keyChar, uint16_t& key)
{
    // Key starts at 0, so a call outside a key event leaves it 0 and KeyChar equal to Ch.
    key = 0;
    const Ui::TCurrentEvent& e = Ui::CurrentEvent();
    if (IsKeyEventType(e.Type)) {
        if (ch == 0)
            ch = CurrentKeyCharacter();
        key = MacKeyCodeToVirtualKey(e.QtKey, ch);
        // Other keys than letters are the filter's: a shifted symbol ("!") is the key of its
        // base level ("1") in the active layout.
        if (!IsLetter(ch) && e.VirtualKey != 0)
            key = e.VirtualKey;
    }
    keyChar = ch;
    // Only modifier flags remain, so a held mouse button does not spoil the exact Ctrl or empty
    // match below.
    shift = KeyShiftOnly(shift);
    // With exactly Ctrl, a letter becomes its control character: Ctrl+C gives Key 'C' (67) and
    // KeyChar 67 − 64 = 3.
    if (shift == Ui::ssCtrl) {
        if (key == VK_BACK)
            keyChar = 127;
        else if (key == VK_RETURN)
            keyChar = 13;
        else if (key >= 'A' && key <= 'Z')
            keyChar = char16_t(key - 64);
    } else if (shift == 0) {
        if (key == VK_RETURN) {
            keyChar = 13;
        } else if (keyChar != 0) {
            // Without modifiers the character decides the key: '5' gives Key 0x35, and 'b' gives
            // Key 'B'.
            if (keyChar == u' ')
                key = VK_SPACE;
            else if (keyChar == u'+')
                key = VK_OEM_PLUS;
            else if (keyChar == u'-')
                key = VK_OEM_MINUS;
            else if ((keyChar >= u'0' && keyChar <= u'9') || (keyChar >= u'A' && keyChar <= u'Z'))
                key = keyChar;
            else if (keyChar >= u'a' && keyChar <= u'z')
                key = uint16_t(keyChar - 32);
        } else if (key == VK_BACK || key == VK_RETURN || key == VK_ESCAPE) {
            // Backspace, Return and Escape have virtual keys 8, 13 and 27, which equal their
            // characters.
            keyChar = char16_t(key);
        }
    }
}

void MakeKeyDownMessage(uint16_t& key, char16_t ch, Ui::TShiftState shift, TMessage& message)
{
    // The character worked out here is discarded; only Key reaches the message.
    char16_t keyChar = 0;
    KeyFromCurrentEvent(ch, shift, keyChar, key);
    message = TMessage{};
    message.Msg = WM_KEYDOWN;
    message.WParam = key;
}

TMessage TKeyEventMessages::KeyMessage() const
{
    TMessage m;
    m.Msg = IsKeyDown ? WM_KEYDOWN : WM_KEYUP;
    m.WParam = Key;
    if (Shift & Ui::ssAlt)
        m.LParam = 0x20000000; // the context bit: Alt held
    return m;
}

TMessage TKeyEventMessages::CharMessage() const
{
    TMessage m;
    m.Msg = WM_CHAR;
    m.WParam = KeyChar;
    return m;
}

TKeyEventMessages KeyMessagesFromCurrentEvent()
{
    TKeyEventMessages r;
    const Ui::TCurrentEvent& e = Ui::CurrentEvent();
    if (!IsKeyEventType(e.Type))
        return r;
    r.IsKeyEvent = true;
    r.IsKeyDown = e.Type == QEvent::KeyPress;
    r.Shift = KeyShiftOnly(e.Shift);
    const char16_t ch = CurrentKeyCharacter();
    KeyFromCurrentEvent(ch, r.Shift, r.KeyChar, r.Key);
    // A character message follows only a press that types something or yields a control character.
    // An arrow key (ch 0, KeyChar 0) sends none, while Ctrl+Backspace (ch 8, KeyChar 127) sends
    // one.
    r.SendChar = r.IsKeyDown && (ch != 0 || (r.KeyChar >= 1 && r.KeyChar <= 31));
    return r;
}
