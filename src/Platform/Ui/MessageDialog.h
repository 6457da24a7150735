// The modal message dialog of the UI framework, on QMessageBox. Main thread only.
#pragma once

#include <QString>
#include <vector>

namespace Ui {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbHelp };

// Modal results; the same numbers as the Win32 dialog answers (IDOK .. IDCONTINUE).
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrHelp = 9;

// The buttons' texts, which a test or a screen reader finds them by.
QString ButtonText(TMsgDlgBtn button);

// Shows the text with the buttons in the given order, the default button focused, and waits.
// mtCustom shows no icon. Answers the modal result of the button pressed, mrCancel when the
// dialog was closed without one.
int MessageDlg(const QString& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons, TMsgDlgBtn defaultButton);

} // namespace Ui
