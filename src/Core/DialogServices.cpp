#include "Core/DialogServices.h"

#include "Platform/Ui/MessageDialog.h"

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

TMessageDlgHook& Hook()
{
    static TMessageDlgHook hook;
    return hook;
}

} // namespace

int32_t MessageDlg(const QString& text, TMsgDlgType type, uint32_t buttons, int32_t helpContext)
{
    (void)helpContext;
    // Also kept in the log: a message met before the application exists is shown nowhere else.
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (Hook()) {
        Hook()(text, type);
        return mrOk;
    }
    // The dialog needs the widget application and its thread; start-up messages before the
    // first form exist still get their dialog, those before the application only the log.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return mrOk;
    static constexpr std::pair<uint32_t, Ui::TMsgDlgBtn> Buttons[] = {
        {mbYes, Ui::TMsgDlgBtn::mbYes},     {mbNo, Ui::TMsgDlgBtn::mbNo},       {mbOK, Ui::TMsgDlgBtn::mbOK},
        {mbCancel, Ui::TMsgDlgBtn::mbCancel}, {mbAbort, Ui::TMsgDlgBtn::mbAbort}, {mbRetry, Ui::TMsgDlgBtn::mbRetry},
        {mbIgnore, Ui::TMsgDlgBtn::mbIgnore}, {mbHelp, Ui::TMsgDlgBtn::mbHelp},
    };
    std::vector<Ui::TMsgDlgBtn> shown;
    for (const auto& [bit, button] : Buttons)
        if (buttons & bit)
            shown.push_back(button);
    if (shown.empty())
        shown.push_back(Ui::TMsgDlgBtn::mbOK);
    static constexpr Ui::TMsgDlgType Types[] = {Ui::TMsgDlgType::mtWarning, Ui::TMsgDlgType::mtError,
                                                Ui::TMsgDlgType::mtInformation, Ui::TMsgDlgType::mtConfirmation,
                                                Ui::TMsgDlgType::mtCustom};
    const Ui::TMsgDlgType kind = type <= mtCustom ? Types[type] : Ui::TMsgDlgType::mtCustom;
    return Ui::MessageDlg(text, kind, shown, shown.front());
}

void SetMessageDlgHook(TMessageDlgHook hook) { Hook() = std::move(hook); }
