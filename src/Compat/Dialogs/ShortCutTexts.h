// Shortcut values of menus and key commands, and their texts ("Ctrl+S"). Any thread.
#pragma once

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
