#include "Platform/Ui/MessageDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace Ui {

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
    case TMsgDlgBtn::mbHelp: return QStringLiteral("Help");
    }
    return QString();
}

namespace {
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
    case TMsgDlgBtn::mbHelp: return mrHelp;
    }
    return mrCancel;
}

QMessageBox::ButtonRole RoleOf(TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::mbYes: return QMessageBox::YesRole;
    case TMsgDlgBtn::mbNo: return QMessageBox::NoRole;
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

int MessageDlg(const QString& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons, TMsgDlgBtn defaultButton)
{
    QMessageBox box(IconOf(type), QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    std::map<QAbstractButton*, int> results;
    for (TMsgDlgBtn b : buttons) {
        QPushButton* pushButton = box.addButton(ButtonText(b), RoleOf(b));
        results[pushButton] = ResultOf(b);
        if (b == defaultButton)
            box.setDefaultButton(pushButton);
    }
    box.exec();
    auto it = results.find(box.clickedButton());
    return it == results.end() ? mrCancel : it->second;
}

} // namespace Ui
