// The message dialog the settings units call before the dialog layer exists. Replaced by the
// dialog layer's own.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// The buttons as a set: one bit per button, in the order of the dialog layer's button kinds.
constexpr uint32_t mbYes = 0x1;
constexpr uint32_t mbNo = 0x2;
constexpr uint32_t mbOK = 0x4;
constexpr uint32_t mbCancel = 0x8;
constexpr uint32_t mbAbort = 0x10;
constexpr uint32_t mbRetry = 0x20;
constexpr uint32_t mbIgnore = 0x40;
constexpr uint32_t mbHelp = 0x400;
constexpr int32_t mrOk = 1;

// Shows a modal message dialog with the buttons of the set (the first one is the default) and
// answers the modal result of the button pressed (mrOk for an OK button). The text is also
// written to the standard error output. A hook, when set, takes the place of the dialog and the
// answer is mrOk; so does the log alone where no widget application runs (before it is created,
// or on another thread).
int32_t MessageDlg(const QString& text, TMsgDlgType type, uint32_t buttons, int32_t helpContext);
using TMessageDlgHook = std::function<void(const QString& text, TMsgDlgType type)>;
void SetMessageDlgHook(TMessageDlgHook hook); // empty: none
