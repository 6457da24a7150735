// The few dialog and menu services the settings units call before the dialog layer exists: the
// message dialog, shortcut texts and hot-key stripping. Replaced by the dialog layer's own.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
constexpr uint32_t mbOK = 0x4;
constexpr int32_t mrOk = 1;

// Shows a message. Until the dialog layer exists the text is written to the standard error
// output and handed to the hook (tests and the start-up code set one); answers mrOk.
int32_t MessageDlg(const QString& text, TMsgDlgType type, uint32_t buttons, int32_t helpContext);
using TMessageDlgHook = std::function<void(const QString& text, TMsgDlgType type)>;
void SetMessageDlgHook(TMessageDlgHook hook); // empty: none

// A 16-bit shortcut: the Windows virtual key in the low byte, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt, 0x1000 Command.
using TShortCut = uint16_t;
constexpr TShortCut scCommand = 0x1000;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// "Ctrl+Shift+F6", "B", "+" … to a shortcut through Qt's key-sequence parser; 0 when the text is
// no single key combination or names a key without a virtual-key code.
TShortCut TextToShortCut(const QString& text);
// The display text of a shortcut (Qt's portable form); empty for 0 or an unknown key.
QString ShortCutToText(TShortCut shortCut);
// The caption without its "&" hot-key markers ("&&" stays one "&"); on a far-east locale a
// parenthesised "(&X)" group goes as a whole.
QString StripHotkey(const QString& caption);
