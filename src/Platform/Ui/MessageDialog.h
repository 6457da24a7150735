// The modal message dialog of the UI framework, on QMessageBox. Main thread only.
#pragma once

#include <QString>
#include <vector>

namespace Ui {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

// Modal results; the same numbers as the Win32 dialog answers (IDOK .. IDCONTINUE).
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;
constexpr int mrHelp = 9;
constexpr int mrAll = 12;
constexpr int mrNoToAll = 13;
constexpr int mrYesToAll = 14;

// The buttons' texts, which a test or a screen reader finds them by.
QString ButtonText(TMsgDlgBtn button);

// Shows the text with the buttons in the given order, the default button focused, and waits.
// mtCustom shows no icon. Answers the modal result of the button pressed, mrCancel when the
// dialog was closed without one.
int MessageDlg(const QString& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons, TMsgDlgBtn defaultButton);
// The same with a window caption (the application's name when empty), no default button when
// hasDefault is False, and escapeButton (when hasEscape) answering Escape and the window's close
// button; without one such a close answers mrCancel.
int MessageDlg(const QString& caption, const QString& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons,
               bool hasDefault, TMsgDlgBtn defaultButton, bool hasEscape, TMsgDlgBtn escapeButton);

} // namespace Ui
