/*
 * Builds and shows message dialogs from a text, a dialog kind and a bitmask of buttons. A static
 * table, indexed by button, holds each button's control name, caption, modal result and platform
 * button, and the small helpers read from it. MessageDlg lets the test hook answer first. Off the
 * widget thread, or before the widget application exists, it only prints the text. Inside an
 * active modal form it shows a TMessageForm laid out by CreateMessageDialog; otherwise it shows
 * the platform's message box. In both cases a window closed without a button is mapped back to the
 * set's cancel button. Caption widths are measured once per button kind and kept for the rest of
 * the run.
 */
#include "Compat/Dialogs/MessageDlg.h"

#include "Compat/Dialogs/MessageForm.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/StdCtrls.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/MessageDialog.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One row of the button table: the control name, the caption with its "&" hotkey marker, the modal
// result the button answers, and the matching platform button.
struct TButtonInfo {
    const char* Name;
    const char* Caption;
    int32_t Result;
    Ui::TMsgDlgBtn Platform;
};

// Indexed by TMsgDlgBtn, so the rows must stay in the enum's order. Help answers mrNone, so
// pressing it yields no modal result.
constexpr TButtonInfo Buttons[MsgDlgBtnCount] = {
    {"Yes", "&Yes", mrYes, Ui::TMsgDlgBtn::mbYes},
    {"No", "&No", mrNo, Ui::TMsgDlgBtn::mbNo},
    {"OK", "OK", mrOk, Ui::TMsgDlgBtn::mbOK},
    {"Cancel", "Cancel", mrCancel, Ui::TMsgDlgBtn::mbCancel},
    {"Abort", "&Abort", mrAbort, Ui::TMsgDlgBtn::mbAbort},
    {"Retry", "&Retry", mrRetry, Ui::TMsgDlgBtn::mbRetry},
    {"Ignore", "&Ignore", mrIgnore, Ui::TMsgDlgBtn::mbIgnore},
    {"All", "&All", mrAll, Ui::TMsgDlgBtn::mbAll},
    {"NoToAll", "N&o to All", mrNoToAll, Ui::TMsgDlgBtn::mbNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll, Ui::TMsgDlgBtn::mbYesToAll},
    {"Help", "&Help", mrNone, Ui::TMsgDlgBtn::mbHelp},
    {"Close", "&Close", mrClose, Ui::TMsgDlgBtn::mbClose},
};

// The table's captions are ASCII literals, so reading them as Latin-1 keeps every character.
QString CaptionText(TMsgDlgBtn button) { return QString::fromLatin1(Buttons[button].Caption); }

// The caption without its first "&" (a literal "&&" keeps one).
QString WithoutFirstMarker(const QString& caption)
{
    // Only the first "&" is removed: "N&o to All" becomes "No to All", "&&x" becomes "&x", and
    // "OK" is unchanged.
    QString s = caption;
    const qsizetype i = s.indexOf(u'&');
    if (i >= 0)
        s.remove(i, 1);
    return s;
}

// The widths of the button captions, measured once per button kind for the program's run.
int32_t MeasuredWidths[MsgDlgBtnCount] = {};

// Bit b of the set stands for button b. For example, mbOKCancel sets bits 2 and 3, so
// Has(mbOKCancel, mbbCancel) is true.
bool Has(TMsgDlgButtons buttons, TMsgDlgBtn b) { return buttons & (1u << b); }

// Whether a form of ours is the active window and shown modally.
bool ModalFormActive()
{
    Ui::TForm* form = Ui::ActiveWindowForm();
    // This is false when no form of this layer is the active window.
    return form && form->IsModal();
}

} // namespace

// The button must be a valid TMsgDlgBtn below MsgDlgBtnCount, because the table is indexed without
// a check.
QString MsgDlgButtonName(TMsgDlgBtn button) { return QString::fromLatin1(Buttons[button].Name); }
QString MsgDlgButtonCaption(TMsgDlgBtn button) { return CaptionText(button); }
int32_t MsgDlgButtonResult(TMsgDlgBtn button) { return Buttons[button].Result; }

// mtCustom breaks out of the switch, and so does any value outside the enum; both take the
// application's display name.
QString MsgDlgCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    return QApplication::applicationDisplayName();
}

// Checked in priority order. mbYesNoCancel gives Yes and mbAbortRetryIgnore gives Retry. A set
// with none of the three still gives Retry, which is not in the set, so callers test Has before
// treating it as a real default.
TMsgDlgBtn MsgDlgDefaultButton(TMsgDlgButtons buttons)
{
    if (Has(buttons, mbbOK))
        return mbbOK;
    if (Has(buttons, mbbYes))
        return mbbYes;
    return mbbRetry;
}

// Checked in priority order. mbYesNo gives No. mbAbortRetryIgnore falls through to OK, which is
// not in the set; MessageDlg's hasCancel catches that case.
TMsgDlgBtn MsgDlgCancelButton(TMsgDlgButtons buttons)
{
    if (Has(buttons, mbbCancel))
        return mbbCancel;
    if (Has(buttons, mbbNo))
        return mbbNo;
    return mbbOK;
}

TMessageForm* CreateMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                                  TMsgDlgBtn defaultButton)
{
    // The unique_ptr deletes the half-built form if anything below throws; release() at the end
    // hands it to the caller.
    std::unique_ptr<TMessageForm> form(TForm::CreateNew<TMessageForm>());
    form->SetBorderStyle(bsSingle);
    form->SetPosition(poDesigned);

    // Dialog units from the average letter of the form's font.
    const QFontMetricsF metrics(form->FontObject()->QtFont());
    // All 52 letters are measured together so that x is the average letter width, the base of the
    // dialog units.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double x = metrics.horizontalAdvance(letters) / 52.0;
    const double y = metrics.height();
    // Horizontal units are quarters of x and vertical units are eighths of y. Example: with x = 7
    // and y = 16, hMargin = 14, vMargin = 16, hSpacing = 17.5 and vSpacing = 20.
    const double hMargin = 8 * x / 4, vMargin = 8 * y / 8, hSpacing = 10 * x / 4, vSpacing = 10 * y / 8;
    // With y = 16 and x = 7, a button is 28 px high and buttons are 7 px apart.
    const double buttonHeight = 14 * y / 8, buttonSpacing = 4 * x / 4;
    // The minimum button width is 50 horizontal units, 87.5 px for x = 7. A wider caption raises
    // it, and every button shares the final width.
    double buttonWidth = 50 * x / 4;
    int n = 0;
    for (int b = 0; b < MsgDlgBtnCount; ++b) {
        if (!Has(buttons, TMsgDlgBtn(b)))
            continue;
        ++n;
        // Each width is measured with the "&" still in the caption, plus 8 px. The cache is keyed
        // only by button, so a later call with another font reuses the first measurement.
        if (MeasuredWidths[b] == 0)
            MeasuredWidths[b] = int32_t(std::ceil(metrics.horizontalAdvance(CaptionText(TMsgDlgBtn(b))))) + 8;
        buttonWidth = std::max(buttonWidth, double(MeasuredWidths[b]));
    }
    (void)hSpacing; // beside the icon, which the platform's styles do not provide

    // The text, word-wrapped within half the screen.
    const QString text = QCoreApplication::translate("MessageDlg", msg.toUtf8().constData());
    // Line breaks of any kind: "\n" to measure with, "\r" for the label's text drawing.
    QString measured = text;
    // Both CRLF and lone CR become LF for measuring. Example: "a\r\nb" is measured as "a\nb" and
    // shown as "a\rb".
    measured.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QString shown = measured;
    shown.replace(u'\n', u'\r');
    double textWidth = 0, textHeight = 0;
    if (!text.isEmpty()) {
        // The text wraps at half the screen width. An empty text skips measuring and leaves a 0 ×
        // 0 text area.
        const QRectF r = metrics.boundingRect(QRectF(0, 0, Screen().Width() / 2.0, 0), Qt::TextWordWrap, measured);
        textWidth = std::ceil(r.width());
        textHeight = std::ceil(r.height());
    }
    // The extra 9 px puts the label at hMargin + 8 (9 − 1 + hMargin), and the client width below
    // includes them.
    const double iconTextWidth = textWidth + 9;
    const double iconTextHeight = textHeight;

    auto* label = new TLabel(form.get());
    label->SetName(QStringLiteral("Message"));
    label->SetParent(form.get());
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetShowAccelChar(false);
    label->SetCaption(shown);
    // The label is 4 px wider than the measured text, and its height is exactly the measured text
    // height.
    label->SetBounds(int32_t(std::lround(iconTextWidth - textWidth - 1 + hMargin)), int32_t(std::lround(vMargin)),
                     int32_t(textWidth + 4), int32_t(textHeight));
    form->Message = label;

    // Example: three buttons of 87.5 px with 7 px spacing give 3 × 87.5 + 2 × 7 = 276.5 px. No
    // buttons give 0.
    const double groupWidth = n > 0 ? n * buttonWidth + (n - 1) * buttonSpacing : 0;
    // The client width is the wider of the text area and the button row, plus a margin on each
    // side.
    const int32_t clientWidth = int32_t(std::lround(std::max(iconTextWidth, groupWidth) + 2 * hMargin));
    // The client height covers the top and bottom margins, the text, one row of buttons and the
    // gap above it.
    const int32_t clientHeight = int32_t(std::lround(2 * vMargin + iconTextHeight + buttonHeight + vSpacing));
    // The form is centred on the screen from the computed size. MessageDlg later switches the
    // position to poScreenCenter.
    form->SetBounds(Screen().Width() / 2 - clientWidth / 2, Screen().Height() / 2 - clientHeight / 2, clientWidth,
                    clientHeight);
    form->SetCaption(MsgDlgCaption(dlgType));

    const TMsgDlgBtn cancelButton = MsgDlgCancelButton(buttons);
    // The button row is centred. Example: clientWidth 305 and groupWidth 276.5 put the first
    // button at 14.25.
    double left = (clientWidth - groupWidth) / 2;
    TButton* focused = nullptr;
    for (int b = 0; b < MsgDlgBtnCount; ++b) {
        if (!Has(buttons, TMsgDlgBtn(b)))
            continue;
        auto* button = new TButton(form.get());
        button->SetName(MsgDlgButtonName(TMsgDlgBtn(b)));
        button->SetParent(form.get());
        button->SetCaption(WithoutFirstMarker(CaptionText(TMsgDlgBtn(b))));
        button->SetModalResult(Buttons[b].Result);
        // A defaultButton missing from the set never matches, so no button becomes default or is
        // focused.
        if (b == defaultButton) {
            button->SetDefault(true);
            focused = button;
        }
        if (b == cancelButton)
            button->SetCancel(true);
        // Every button sits on one row, one vertical spacing below the text's bottom margin.
        button->SetBounds(int32_t(std::lround(left)), int32_t(std::lround(iconTextHeight + vMargin + vSpacing)),
                          int32_t(std::lround(buttonWidth)), int32_t(std::lround(buttonHeight)));
        // Help is given a click handler that does nothing.
        if (b == mbbHelp)
            button->OnClick = [](Ui::TControl*) {};
        left += buttonWidth + buttonSpacing;
    }
    // Focus can only be given once the form is showing, so the focus call is chained after any
    // OnShow handler already set. The captured button is owned by the form.
    if (focused) {
        const auto previous = form->OnShow;
        form->OnShow = [focused, previous](TObject* sender) {
            if (previous)
                previous(sender);
            focused->SetFocus();
        };
    }
    // The caller now owns the form.
    return form.release();
}

int32_t MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx)
{
    (void)helpCtx; // the program has no help file
    // The description handed to the test hook. When the hook answers, its modal result is returned
    // and no window is shown.
    TShownDialog shown;
    shown.Kind = TDialogKind::Message;
    shown.Caption = MsgDlgCaption(dlgType);
    shown.Text = msg;
    shown.DlgType = dlgType;
    shown.Buttons = buttons;
    TDialogAnswer answer;
    if (TDialogAnswers::Answer(shown, answer))
        return answer.ModalResult;

    // The dialog needs the widget application and its thread; a message met before it exists,
    // or on another thread, is kept in the log alone.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Only the raw message reaches stderr. The caption and buttons are dropped, and the call
    // answers mrOk as if OK were pressed.
    if (!app || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "%s\n", msg.toUtf8().constData());
        return mrOk;
    }
    // This is false for sets such as mbAbortRetryIgnore, where the fallback cancel button (OK) is
    // not in the set.
    const bool hasCancel = Has(buttons, MsgDlgCancelButton(buttons));
    if (ModalFormActive()) {
        // The form is deleted when this block ends, after ShowModal has returned.
        std::unique_ptr<TMessageForm> form(CreateMessageDialog(msg, dlgType, buttons, MsgDlgDefaultButton(buttons)));
        form->SetPosition(poScreenCenter);
        // Example: with mbYesNo, closing the window returns mrCancel, and the check below turns it
        // into mrNo.
        const int32_t result = form->ShowModal();
        // A window closed without a button answers as its cancel button would.
        if (result == mrCancel && hasCancel)
            return MsgDlgButtonResult(MsgDlgCancelButton(buttons));
        return result;
    }
    // Platform buttons are listed in the enum's order, which is the order the dialog shows them.
    std::vector<Ui::TMsgDlgBtn> platformButtons;
    for (int b = 0; b < MsgDlgBtnCount; ++b)
        if (Has(buttons, TMsgDlgBtn(b)))
            platformButtons.push_back(Buttons[b].Platform);
    const TMsgDlgBtn defaultButton = MsgDlgDefaultButton(buttons);
    const TMsgDlgBtn cancelButton = MsgDlgCancelButton(buttons);
    // Kinds follows TMsgDlgType's order. A dlgType past mtCustom is mapped to the platform's
    // custom kind.
    static constexpr Ui::TMsgDlgType Kinds[] = {Ui::TMsgDlgType::mtWarning, Ui::TMsgDlgType::mtError,
                                                Ui::TMsgDlgType::mtInformation, Ui::TMsgDlgType::mtConfirmation,
                                                Ui::TMsgDlgType::mtCustom};
    // The default and cancel buttons are passed together with flags saying whether they are in the
    // set, so the platform sees none when the fallback button is absent.
    const int result = Ui::MessageDlg(MsgDlgCaption(dlgType), msg, dlgType <= mtCustom ? Kinds[dlgType] : Ui::TMsgDlgType::mtCustom,
                                      platformButtons, Has(buttons, defaultButton), Buttons[defaultButton].Platform,
                                      hasCancel, Buttons[cancelButton].Platform);
    // The platform answers Help with its own number; here Help only shows help.
    if (result == Ui::mrHelp)
        return mrNone;
    // A platform Cancel that no Cancel button produced comes from closing the window. Example:
    // with mbYesNo it answers mrNo; with mbAbortRetryIgnore it stays mrCancel.
    if (result == Ui::mrCancel && !Has(buttons, mbbCancel))
        return hasCancel ? MsgDlgButtonResult(cancelButton) : mrCancel;
    return result;
}
