/*
 * Shows a framework message dialog on a QMessageBox. Each requested button becomes a push button
 * with an English text, a Qt role and a modal result, and the result of the button clicked is
 * answered. The short MessageDlg forwards to the full one with an empty caption, the given button
 * as default and no escape button.
 */
#include "Platform/Ui/MessageDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace Ui {

// Fixed English texts; a value outside the enumeration gives an empty string.
QString ButtonText(TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::mbYes: return QStringLiteral("Yes");
    case TMsgDlgBtn::mbNo: return QStringLiteral("No");
    case TMsgDlgBtn::mbOK: return QStringLiteral("OK");
    case TMsgDlgBtn::mbCancel: return QStringLiteral("Cancel");
    case TMsgDlgBtn::mbAbort: return QStringLiteral("Abort");
    case TMsgDlgBtn::mbRetry: return QStringLiteral("Retry");
    case TMsgDlgBtn::mbIgnore: return QStringLiteral("Ignore");
    case TMsgDlgBtn::mbAll: return QStringLiteral("All");
    case TMsgDlgBtn::mbNoToAll: return QStringLiteral("No to All");
    case TMsgDlgBtn::mbYesToAll: return QStringLiteral("Yes to All");
    case TMsgDlgBtn::mbHelp: return QStringLiteral("Help");
    case TMsgDlgBtn::mbClose: return QStringLiteral("Close");
    }
    return QString();
}

namespace {
// A value outside the enumeration answers mrCancel, the same as a dialog closed without a button.
int ResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::mbYes: return mrYes;
    case TMsgDlgBtn::mbNo: return mrNo;
    case TMsgDlgBtn::mbOK: return mrOk;
    case TMsgDlgBtn::mbCancel: return mrCancel;
    case TMsgDlgBtn::mbAbort: return mrAbort;
    case TMsgDlgBtn::mbRetry: return mrRetry;
    case TMsgDlgBtn::mbIgnore: return mrIgnore;
    case TMsgDlgBtn::mbAll: return mrAll;
    case TMsgDlgBtn::mbNoToAll: return mrNoToAll;
    case TMsgDlgBtn::mbYesToAll: return mrYesToAll;
    case TMsgDlgBtn::mbHelp: return mrHelp;
    case TMsgDlgBtn::mbClose: return mrClose;
    }
    return mrCancel;
}

// The role decides where the style places each button; Retry, Ignore and All have no role of their
// own and fall to ActionRole.
QMessageBox::ButtonRole RoleOf(TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::mbYes:
    case TMsgDlgBtn::mbYesToAll: return QMessageBox::YesRole;
    case TMsgDlgBtn::mbNo:
    case TMsgDlgBtn::mbNoToAll: return QMessageBox::NoRole;
    case TMsgDlgBtn::mbClose: return QMessageBox::RejectRole;
    case TMsgDlgBtn::mbOK: return QMessageBox::AcceptRole;
    case TMsgDlgBtn::mbCancel:
    case TMsgDlgBtn::mbAbort: return QMessageBox::RejectRole;
    case TMsgDlgBtn::mbHelp: return QMessageBox::HelpRole;
    default: return QMessageBox::ActionRole;
    }
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}
} // namespace

// The escape button argument is passed but ignored, since hasEscape is false.
int MessageDlg(const QString& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons, TMsgDlgBtn defaultButton)
{
    return MessageDlg(QString(), text, type, buttons, true, defaultButton, false, defaultButton);
}

int MessageDlg(const QString& caption, const QString& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons,
               bool hasDefault, TMsgDlgBtn defaultButton, bool hasEscape, TMsgDlgBtn escapeButton)
{
    // An empty caption shows the application's display name; with no active window the box has no
    // parent.
    QMessageBox box(IconOf(type), caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    // The map ties each created button back to its modal result; for buttons {mbYes, mbNo},
    // pressing No finds its entry and answers mrNo, 7.
    std::map<QAbstractButton*, int> results;
    for (TMsgDlgBtn b : buttons) {
        QPushButton* pushButton = box.addButton(ButtonText(b), RoleOf(b));
        results[pushButton] = ResultOf(b);
        // With a duplicate in buttons, each match calls the setter again, so the last matching
        // button becomes the default or the escape button.
        if (hasDefault && b == defaultButton)
            box.setDefaultButton(pushButton);
        if (hasEscape && b == escapeButton)
            box.setEscapeButton(pushButton);
    }
    box.exec();
    auto it = results.find(box.clickedButton());
    // A dialog closed without a button leaves no clicked button found in the map, which answers
    // mrCancel.
    return it == results.end() ? mrCancel : it->second;
}

} // namespace Ui
