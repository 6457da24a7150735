// The one test hook of the program's modal dialogs: while a TDialogAnswers exists, every message
// dialog, file, font and colour chooser, input query and message box of this layer records what
// it would show and takes the next queued answer instead of showing a window. Main thread.
#pragma once

#include "Compat/Dialogs/MessageDlg.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

enum class TDialogKind : uint8_t { Message, Open, Save, Font, Color, InputQuery, ShowMessage };

// What a dialog would have shown.
struct TShownDialog {
    TDialogKind Kind = TDialogKind::Message;
    QString Caption;                   // window caption or title
    QString Text;                      // the message or prompt
    QString Value;                     // input query: the initial value
    TMsgDlgType DlgType = mtCustom;    // messages
    TMsgDlgButtons Buttons = 0;        // messages
    QString FileName, InitialDir, Filter, DefaultExt; // file dialogs, as the dialog opens
    uint32_t Color = 0;                // colour dialogs: the colour offered
    QString FontName;                  // font dialog: the font offered
    int32_t FontSize = 0;
};

// One answer. ModalResult is the button of a message; for the other dialogs mrOk confirms and
// anything else cancels.
struct TDialogAnswer {
    int32_t ModalResult = mrOk;
    QString Text;           // file name (full path), input value, font family
    uint32_t Color = 0;     // colour dialogs
    int32_t FontSize = 0;   // font dialog (0 keeps the size)
    bool Bold = false, Italic = false;
};

class TDialogAnswers {
public:
    // Installs this hook in place of the one installed before (restored by the destructor).
    TDialogAnswers();
    ~TDialogAnswers();
    TDialogAnswers(const TDialogAnswers&) = delete;
    TDialogAnswers& operator=(const TDialogAnswers&) = delete;

    // Queues answers, taken in order. With the queue empty a message answers mrOk and any other
    // dialog is cancelled.
    TDialogAnswers& Push(const TDialogAnswer& answer);
    TDialogAnswers& PushResult(int32_t modalResult);
    TDialogAnswers& PushText(const QString& text); // a confirmed file name or input value

    const std::vector<TShownDialog>& Shown() const { return FShown; }
    // The texts of the dialogs shown, in order.
    QStringList Texts() const;
    size_t Pending() const { return FQueue.size(); }
    void Clear() { FShown.clear(); FQueue.clear(); }

    // Called with each dialog as it is recorded.
    std::function<void(const TShownDialog&)> OnShown;

    // The dialogs' side: when a hook is installed, records shown, fills answer and answers True.
    static bool Answer(const TShownDialog& shown, TDialogAnswer& answer);

private:
    TDialogAnswers* FPrevious = nullptr;
    std::deque<TDialogAnswer> FQueue;
    std::vector<TShownDialog> FShown;
};
