// Shortcut values of menus and key commands, and their texts ("Ctrl+S"). Any thread.
#pragma once

#include "Platform/Ui/Input.h"

#include <QKeySequence>
#include <QString>
#include <cstdint>

// A 16-bit shortcut: the virtual key in the low byte, 0x2000 Shift, 0x4000 Ctrl (the physical Ctrl
// key), 0x8000 Alt, 0x1000 Command (the Super key).
using TShortCut = uint16_t;
constexpr TShortCut scCommand = 0x1000;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// "Ctrl+Shift+F6", "B", "+" … to a shortcut through Qt's key-sequence parser and the one key
// table; 0 when the text is no single key combination or names a key without a virtual-key code.
TShortCut TextToShortCut(const QString& text);
// The display text of a shortcut (Qt's portable form); empty for 0 or a key without a text.
QString ShortCutToText(TShortCut shortCut);

// ---- shortcut values from keys, key glyphs and the key sequences of menu items ----

struct TMessage;

// Key plus 0x2000 Shift, 0x4000 Ctrl, 0x1000 Command and 0x8000 Alt of the shift state; 0 when
// the key does not fit in one byte.
TShortCut ShortCut(uint32_t key, Ui::TShiftState shift);
// The shortcut of a key message: its character code's low byte (0 gives 0) with the modifier
// keys of the current key event (Shift, Ctrl, the Super keys as Command) and bit 29 of the key
// data as Alt.
TShortCut ShortCutFromMessage(const TMessage& message);
// The display text of a shortcut's key (its low byte): arrows and symbols as their Unicode
// glyphs, "Num5", "F12", punctuation as typed, letters and digits as themselves; "" for 0.
QString KeyCodeToGlyph(TShortCut shortCut);
// The key sequence a native menu item answers to. A menu item stores its shortcut with Ctrl and
// Command exchanged, so the Command bit is the Ctrl key here and the Ctrl bit the Meta (Super)
// key: an item given Ctrl+S shows "Ctrl+S" and fires on the physical Ctrl+S. Empty for 0 or a key
// without a Qt key.
QKeySequence ShortCutToKeyEquivalent(TShortCut shortCut);
