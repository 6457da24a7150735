/*
 * Keeps a stack of answer hooks in one function-local static pointer. Each TDialogAnswers
 * remembers the hook installed before it and reinstalls it when destroyed. Answer, called from the
 * dialog side, works only on the newest hook: it records the dialog, calls OnShown, then hands out
 * the next queued answer or a default one.
 */
#include "Compat/Dialogs/DialogTestHook.h"

namespace {
TDialogAnswers*& Installed()
{
    static TDialogAnswers* hook = nullptr;
    return hook;
}
} // namespace

TDialogAnswers::TDialogAnswers() : FPrevious(Installed()) { Installed() = this; }

TDialogAnswers::~TDialogAnswers()
{
    if (Installed() == this)
        Installed() = FPrevious;
}

TDialogAnswers& TDialogAnswers::Push(const TDialogAnswer& answer)
{
    FQueue.push_back(answer);
    return *this;
}

TDialogAnswers& TDialogAnswers::PushResult(int32_t modalResult)
{
    TDialogAnswer a;
    a.ModalResult = modalResult;
    return Push(a);
}

TDialogAnswers& TDialogAnswers::PushText(const QString& text)
{
    TDialogAnswer a;
    a.Text = text;
    return Push(a);
}

QStringList TDialogAnswers::Texts() const
{
    QStringList texts;
    for (const TShownDialog& d : FShown)
        texts << d.Text;
    return texts;
}

bool TDialogAnswers::Answer(const TShownDialog& shown, TDialogAnswer& answer)
{
    TDialogAnswers* hook = Installed();
    if (!hook)
        return false;
    hook->FShown.push_back(shown);
    if (hook->OnShown)
        hook->OnShown(shown);
    if (!hook->FQueue.empty()) {
        answer = hook->FQueue.front();
        hook->FQueue.pop_front();
    } else {
        answer = TDialogAnswer();
        // With nothing queued, Message and ShowMessage keep the default mrOk, while file, font,
        // colour and input dialogs get mrCancel.
        if (shown.Kind != TDialogKind::Message && shown.Kind != TDialogKind::ShowMessage)
            answer.ModalResult = mrCancel;
    }
    return true;
}
