// The program's message dialog: a text, a kind and a set of buttons, answering the modal result
// of the button pressed. Inside a modal window of ours the dialog is a form of this layer, so it
// runs in the same modal machinery as that window; otherwise it is the platform's message box.
// Main thread; from elsewhere, and before the widget application exists, the text goes to the
// standard error output and the answer is mrOk.
#pragma once

#include <QString>
#include <cstdint>

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons, in the order the dialog shows them.
enum TMsgDlgBtn : uint8_t {
    mbbYes, mbbNo, mbbOK, mbbCancel, mbbAbort, mbbRetry, mbbIgnore, mbbAll, mbbNoToAll, mbbYesToAll, mbbHelp, mbbClose
};
constexpr int MsgDlgBtnCount = 12;
// A set of buttons: bit n stands for TMsgDlgBtn n.
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons mbYes = 1u << mbbYes;
constexpr TMsgDlgButtons mbNo = 1u << mbbNo;
constexpr TMsgDlgButtons mbOK = 1u << mbbOK;
constexpr TMsgDlgButtons mbCancel = 1u << mbbCancel;
constexpr TMsgDlgButtons mbAbort = 1u << mbbAbort;
constexpr TMsgDlgButtons mbRetry = 1u << mbbRetry;
constexpr TMsgDlgButtons mbIgnore = 1u << mbbIgnore;
constexpr TMsgDlgButtons mbAll = 1u << mbbAll;
constexpr TMsgDlgButtons mbNoToAll = 1u << mbbNoToAll;
constexpr TMsgDlgButtons mbYesToAll = 1u << mbbYesToAll;
constexpr TMsgDlgButtons mbHelp = 1u << mbbHelp;
constexpr TMsgDlgButtons mbClose = 1u << mbbClose;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Modal results.
constexpr int32_t mrNone = 0;
constexpr int32_t mrOk = 1;
constexpr int32_t mrCancel = 2;
constexpr int32_t mrAbort = 3;
constexpr int32_t mrRetry = 4;
constexpr int32_t mrIgnore = 5;
constexpr int32_t mrYes = 6;
constexpr int32_t mrNo = 7;
constexpr int32_t mrClose = 8;
constexpr int32_t mrAll = 12;
constexpr int32_t mrNoToAll = 13;
constexpr int32_t mrYesToAll = 14;

// The button's control name ("NoToAll"), caption with its hotkey marker ("N&o to All") and modal
// result (Help answers mrNone: it only shows help).
QString MsgDlgButtonName(TMsgDlgBtn button);
QString MsgDlgButtonCaption(TMsgDlgBtn button);
int32_t MsgDlgButtonResult(TMsgDlgBtn button);
// The window caption of a kind; the application's title for mtCustom.
QString MsgDlgCaption(TMsgDlgType type);
// The default button of a set: OK, else Yes, else Retry (none of them: no default).
TMsgDlgBtn MsgDlgDefaultButton(TMsgDlgButtons buttons);
// The cancel button of a set: Cancel, else No, else OK.
TMsgDlgBtn MsgDlgCancelButton(TMsgDlgButtons buttons);

// Shows the message and answers the modal result of the button pressed; a window closed without
// a button answers the cancel button's result (mrCancel when the set has none). The test hook
// (DialogTestHook.h) answers in the dialog's place while one is installed.
int32_t MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx);
