/*
 * Implements the common dialogs declared in CommonDialogs.h. Each dialog first describes itself in
 * a TShownDialog and offers it to TDialogAnswers::Answer. Only when no answer comes back does it
 * run the real dialog: Qt's file, font, message or input dialogs, or the emulated ChooseColor
 * call. An answer whose ModalResult is not mrOk counts as a cancel. The colour dialog turns its
 * CustomColors lines into a sixteen-entry COLORREF array for ChooseColor and writes the array back
 * after a confirmed choice.
 */
#include "Compat/Dialogs/CommonDialogs.h"

#include "Compat/Dialogs/ChooseColor.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Platform/Rtl/Strings.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <cmath>

// --- TCommonDialog ---

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {}

// A zero handle leaves the choice of parent to the platform.
bool TCommonDialog::Execute()
{
    // The platform parents the dialog on the active window itself; no handle is needed here.
    return Execute(HWND(0));
}

// --- file dialogs ---

bool TOpenDialog::Execute()
{
    // A proposed name with a folder: the dialog opens in that folder with the bare name.
    if (!FileName.isEmpty()) {
        // Only a '/' counts as a folder separator; a name without one keeps InitialDir as it is.
        // For example, "docs/a.txt" becomes InitialDir "docs" and FileName "a.txt".
        const QFileInfo info(FileName);
        if (FileName.contains(u'/')) {
            InitialDir = info.path();
            FileName = info.fileName();
        }
    }
    TShownDialog shown;
    shown.Kind = IsSave() ? TDialogKind::Save : TDialogKind::Open;
    shown.Caption = Title;
    shown.FileName = FileName;
    shown.InitialDir = InitialDir;
    shown.Filter = Filter;
    shown.DefaultExt = DefaultExt;
    TDialogAnswer answer;
    // A hook answer of mrOk makes answer.Text both FileName and the only entry of Files. Any other
    // result returns false, leaving FileName as the bare name set above.
    if (TDialogAnswers::Answer(shown, answer)) {
        if (answer.ModalResult != mrOk)
            return false;
        FileName = answer.Text;
        Files = QStringList{answer.Text};
        return true;
    }
    return RunPlatformDialog();
}

// --- TColorDialog ---

TColorDialog::TColorDialog(TComponent* owner) : TComponent(owner), FCustomColors(std::make_unique<TStringList>()) {}

TColorDialog::~TColorDialog() = default;

void TColorDialog::SetCustomColors(TStrings* v)
{
    // A null list clears every custom colour line.
    if (v)
        FCustomColors->Assign(v);
    else
        FCustomColors->Clear();
}

namespace {
// Slot 0 gives "ColorA" and slot 15 gives "ColorP".
QString CustomColorName(int slot) { return QStringLiteral("Color") + QChar(u'A' + slot); }
} // namespace

bool TColorDialog::Execute(HWND parentWnd)
{
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i) {
        const int index = FCustomColors->IndexOfName(CustomColorName(i));
        // A slot with no line is passed to ChooseColor as 0xFFFFFFFF.
        if (index < 0) {
            custom[i] = 0xFFFFFFFF;
            continue;
        }
        const QString value = FCustomColors->Values(CustomColorName(i)).trimmed();
        bool ok = false;
        // Trimmed, base 16: an empty or non-hexadecimal value fails the parse and throws.
        const uint32_t parsed = value.toUInt(&ok, 16);
        if (!ok)
            throw EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(value));
        custom[i] = parsed;
    }
    CHOOSECOLORW record;
    record.hwndOwner = parentWnd;
    // Only the low 24 bits of ColorToRGB's result are kept.
    record.rgbResult = COLORREF(ColorToRGB(FColor)) & 0xFFFFFF;
    record.lpCustColors = custom;
    record.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    // Bit o of FOptions selects entry o, in the order of TColorDialogOption. For example, FOptions
    // 0b01001 adds CC_FULLOPEN and CC_SOLIDCOLOR.
    static constexpr DWORD OptionFlags[] = {CC_FULLOPEN, CC_PREVENTFULLOPEN, CC_SHOWHELP, CC_SOLIDCOLOR, CC_ANYCOLOR};
    for (int o = 0; o < 5; ++o)
        if (FOptions & (1u << o))
            record.Flags |= OptionFlags[o];
    // On a cancel both FColor and CustomColors stay untouched.
    if (ChooseColor(record) == FALSE_BOOL)
        return false;
    FColor = TColor(record.rgbResult);
    for (int i = 0; i < 16; ++i)
        FCustomColors->SetValues(CustomColorName(i), QStringLiteral("%1").arg(custom[i], 6, 16, QLatin1Char('0')).toUpper());
    return true;
}

// --- TFontDialog ---

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), FFont(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

void TFontDialog::SetFont(TFont* v)
{
    if (v)
        FFont->Assign(*v);
}

bool TFontDialog::Execute(HWND)
{
    TShownDialog shown;
    shown.Kind = TDialogKind::Font;
    shown.FontName = FFont->Name();
    shown.FontSize = FFont->Size();
    TDialogAnswer answer;
    QFont chosen;
    if (TDialogAnswers::Answer(shown, answer)) {
        if (answer.ModalResult != mrOk)
            return false;
        // The current font is the base, so an empty family or a size of zero or less keeps the
        // present value. Bold and italic are always taken from the answer.
        chosen = FFont->QtFont();
        if (!answer.Text.isEmpty())
            chosen.setFamily(answer.Text);
        if (answer.FontSize > 0)
            chosen.setPointSizeF(answer.FontSize);
        chosen.setBold(answer.Bold);
        chosen.setItalic(answer.Italic);
    } else {
        // The panel reports a cancel: closing it without choosing leaves the font alone.
        bool ok = false;
        chosen = QFontDialog::getFont(&ok, FFont->QtFont(), QApplication::activeWindow());
        if (!ok)
            return false;
    }
    FFont->SetName(chosen.family());
    // std::lround rounds halves away from zero, so 10.5 points become 11.
    FFont->SetSize(int32_t(std::lround(chosen.pointSizeF())));
    // Style bits other than bold and italic are carried over unchanged.
    TFontStyles style = FFont->Style() & ~(FontStyleBit(fsBold) | FontStyleBit(fsItalic));
    if (chosen.bold())
        style |= FontStyleBit(fsBold);
    if (chosen.italic())
        style |= FontStyleBit(fsItalic);
    FFont->SetStyle(style);
    return true;
}

// --- procedures ---

QString AllFilesFilter() { return QStringLiteral("All files (*.*)|*.*"); }

bool PromptForFileName(QString& fileName, const QString& filter, const QString& defaultExt, const QString& title,
                       const QString& initialDir, bool saveDialog)
{
    // A TSaveDialog is held through a TOpenDialog pointer; its IsSave override makes Execute show
    // the save kind.
    std::unique_ptr<TOpenDialog> dialog;
    if (saveDialog) {
        dialog = std::make_unique<TSaveDialog>();
        dialog->Options |= ofOverwritePrompt;
    } else {
        dialog = std::make_unique<TOpenDialog>();
    }
    dialog->Title = title;
    dialog->DefaultExt = defaultExt;
    dialog->Filter = filter.isEmpty() ? AllFilesFilter() : filter;
    dialog->InitialDir = initialDir;
    dialog->FileName = fileName;
    // On a cancel fileName keeps the caller's value.
    if (!dialog->Execute())
        return false;
    fileName = dialog->FileName;
    return true;
}

void ShowMessage(const QString& msg)
{
    TShownDialog shown;
    shown.Kind = TDialogKind::ShowMessage;
    // The message box title is the application's display name.
    shown.Caption = QApplication::applicationDisplayName();
    shown.Text = msg;
    shown.Buttons = mbOK;
    TDialogAnswer answer;
    // Any hook answer ends the call, whatever its result.
    if (TDialogAnswers::Answer(shown, answer))
        return;
    QMessageBox::information(QApplication::activeWindow(), shown.Caption, msg);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    TShownDialog shown;
    shown.Kind = TDialogKind::InputQuery;
    shown.Caption = caption;
    shown.Text = prompt;
    shown.Value = value;
    TDialogAnswer answer;
    if (TDialogAnswers::Answer(shown, answer)) {
        if (answer.ModalResult != mrOk)
            return false;
        value = answer.Text;
        return true;
    }
    bool ok = false;
    // value changes only when OK was pressed; a cancel keeps the original text.
    const QString entered = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = entered;
    return ok;
}
