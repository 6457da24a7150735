/*
 * Converts between 16-bit shortcut values and key texts, key messages, key glyphs and Qt key
 * sequences. Texts go through Qt's portable key-sequence format, and keys through the Ui table
 * between virtual keys and Qt keys. Along that path the keypad modifier travels inside the table's
 * Qt value, while the other modifiers become the scShift/scCtrl/scAlt/scCommand bits. Nothing is
 * shared between calls except the keyboard state that ShortCutFromMessage reads.
 */
#include "Compat/Dialogs/ShortCutTexts.h"

#include "Compat/WinApi/KeyboardState.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Ui/Input.h"

#include <QKeySequence>

// Example: "Ctrl+Shift+F6" gives F6's virtual key with scCtrl and scShift set. Text that is empty
// or only blanks gives 0.
TShortCut TextToShortCut(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // A lone "+" is the plus key, not a separator.
    const QKeySequence seq = t == QStringLiteral("+") ? QKeySequence(Qt::Key_Plus)
                                                      : QKeySequence::fromString(t, QKeySequence::PortableText);
    // Multi-chord text such as "Ctrl+K, Ctrl+C" and text Qt cannot parse both fail this test.
    if (seq.count() != 1)
        return 0;
    const QKeyCombination combo = seq[0];
    // Only the keypad modifier is passed to the table, because it selects a different virtual key.
    // The other modifiers are added as bits below.
    const int vk = Ui::VirtualKeyFromQtKey(int(combo.key()) | int(combo.keyboardModifiers() & Qt::KeypadModifier));
    if (vk == 0)
        return 0;
    TShortCut result = TShortCut(vk);
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    if (mods & Qt::ShiftModifier)
        result |= scShift;
    if (mods & Qt::ControlModifier)
        result |= scCtrl;
    if (mods & Qt::AltModifier)
        result |= scAlt;
    if (mods & Qt::MetaModifier)
        result |= scCommand;
    return result;
}

QString ShortCutToText(TShortCut shortCut)
{
    // Only the low byte names the key. The table's answer may carry Qt's keypad modifier.
    const int combined = Ui::QtKeyFromVirtualKey(shortCut & 0xFF);
    if (combined == 0)
        return {};
    const int key = combined & ~int(Qt::KeyboardModifierMask);
    Qt::KeyboardModifiers mods = Qt::KeyboardModifiers(combined & int(Qt::KeypadModifier));
    if (shortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (shortCut & scAlt)
        mods |= Qt::AltModifier;
    if (shortCut & scCommand)
        mods |= Qt::MetaModifier;
    const QKeyCombination combo(mods, Qt::Key(key));
    const QString text = QKeySequence(combo).toString(QKeySequence::PortableText);
    // Qt has no name for some keys (the right Super key): their "text" reads as nothing.
    const QKeySequence back = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (back.count() != 1 || back[0] != combo)
        return {};
    return text;
}

TShortCut ShortCut(uint32_t key, Ui::TShiftState shift)
{
    // The modifier bits start at 0x1000, so a key above one byte would collide with them.
    if (key > 0xFF)
        return 0;
    // Each bit is distinct and the key fits one byte, so adding works like OR. Example: 'S' (0x53)
    // with ssCtrl gives 0x4053.
    uint32_t result = key;
    if (shift & Ui::ssShift)
        result += scShift;
    if (shift & Ui::ssCtrl)
        result += scCtrl;
    if (shift & Ui::ssCommand)
        result += scCommand;
    if (shift & Ui::ssAlt)
        result += scAlt;
    return TShortCut(result);
}

TShortCut ShortCutFromMessage(const TMessage& message)
{
    // The key message's CharCode is the low word of WParam.
    const uint32_t key = uint32_t(message.WParam) & 0xFF;
    if (key == 0)
        return 0;
    // The high bit of GetKeyState marks a key held down; cast to int16, a set high bit reads as
    // negative.
    auto down = [](int vk) { return int16_t(GetKeyState(vk)) < 0; };
    uint32_t result = key;
    if (down(VK_SHIFT))
        result += scShift;
    if (down(VK_CONTROL))
        result += scCtrl;
    // Alt comes from the message's own key data rather than from the current keyboard state.
    if (uint64_t(message.LParam) & 0x20000000)
        result += scAlt;
    // Either Super key counts as Command.
    if (down(VK_LWIN) || down(VK_RWIN))
        result += scCommand;
    return TShortCut(result);
}

QString KeyCodeToGlyph(TShortCut shortCut)
{
    const int key = shortCut & 0xFF;
    // Explicit glyphs for editing, navigation and punctuation keys. Codes not listed fall to the
    // ranges below.
    switch (key) {
    case 0: return {};
    case 0x08: return QString(QChar(0x232B));
    case 0x09: return QString(QChar(0x21E5));
    case 0x0D: return QString(QChar(0x21B5));
    case 0x1B: return QString(QChar(0x238B));
    case 0x21: return QString(QChar(0x21DE));
    case 0x22: return QString(QChar(0x21DF));
    case 0x23: return QString(QChar(0x2198));
    case 0x24: return QString(QChar(0x2196));
    case 0x25: return QString(QChar(0x2190));
    case 0x26: return QString(QChar(0x2191));
    case 0x27: return QString(QChar(0x2192));
    case 0x28: return QString(QChar(0x2193));
    case 0x2E: return QString(QChar(0x2326));
    case 0x90: return QString(QChar(0x2327));
    case 0xBA: return QStringLiteral(";");
    case 0xBB: return QStringLiteral("=");
    case 0xBC: return QStringLiteral(",");
    case 0xBD: return QStringLiteral("-");
    case 0xBE: return QStringLiteral(".");
    case 0xBF: return QStringLiteral("/");
    case 0xC0: return QStringLiteral("~");
    case 0xDB: return QStringLiteral("[");
    case 0xDC: return QStringLiteral("\\");
    case 0xDD: return QStringLiteral("]");
    case 0xDE: return QStringLiteral("'");
    default: break;
    }
    // Keypad digits: 0x65 gives "Num5".
    if (key >= 0x60 && key <= 0x69)
        return QStringLiteral("Num") + QChar(u'0' + (key - 0x60));
    // Keypad operators take their character from the string by offset: 0x6B gives "Num+".
    if (key >= 0x6A && key <= 0x6F)
        return QStringLiteral("Num") + QChar(u"*+,-./"[key - 0x6A]);
    // Function keys F1 to F24: 0x7B gives "F12".
    if (key >= 0x70 && key <= 0x87)
        return QStringLiteral("F") + QString::number(key - 0x70 + 1);
    // Other codes from 0x21 up stand for themselves, for example 0x41 gives "A". Codes below 0x21
    // not listed above fall to the control picture.
    if (key >= 0x21)
        return QString(QChar(key));
    return QString(QChar(0x2400 + key)); // the control picture of the code
}

QKeySequence ShortCutToKeyEquivalent(TShortCut shortCut)
{
    const int combined = Ui::QtKeyFromVirtualKey(shortCut & 0xFF);
    if (combined == 0)
        return {};
    // The keypad modifier comes from the table, and the exchanged Ctrl and Command bits are added
    // after it.
    int mods = combined & int(Qt::KeypadModifier);
    if (shortCut & scCommand)
        mods |= int(Qt::ControlModifier);
    if (shortCut & scCtrl)
        mods |= int(Qt::MetaModifier);
    if (shortCut & scShift)
        mods |= int(Qt::ShiftModifier);
    if (shortCut & scAlt)
        mods |= int(Qt::AltModifier);
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(mods), Qt::Key(combined & ~int(Qt::KeyboardModifierMask))));
}
