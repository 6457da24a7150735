// The common dialog components of the program's windows: open and save file dialogs, the colour
// dialog (the program's own colour picker behind the emulated colour-chooser call), the font
// dialog, and the procedures PromptForFileName, ShowMessage and InputQuery. Every dialog answers
// through the test hook (DialogTestHook.h) while one is installed. Main thread only.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/FileDialogs.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TFont;
class TStrings;

using Ui::ofAllowMultiSelect;
using Ui::ofFileMustExist;
using Ui::ofOverwritePrompt;
using Ui::TOpenOptions;

class TCommonDialog : public TComponent {
public:
    using inherited = TComponent;
    explicit TCommonDialog(TComponent* owner = nullptr);
    // The owner window is the active form's while a modal form runs, else the application's.
    virtual bool Execute();
    virtual bool Execute(HWND parentWnd) = 0;

    using TNotifyEvent = std::function<void(TObject* sender)>;
    TNotifyEvent OnClose, OnShow;

protected:
    void DoShow() { if (OnShow) OnShow(this); }
    void DoClose() { if (OnClose) OnClose(this); }
    bool FCtl3D = true; // kept for the form streams, without effect
};

// The platform's file dialogs. A FileName with a folder part opens the dialog in that folder
// with only the bare name proposed.
class TOpenDialog : public TComponent, public Ui::TOpenDialog {
public:
    explicit TOpenDialog(TComponent* owner = nullptr) : TComponent(owner) {}
    bool Execute() override;
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool IsSave() const override { return true; }
};

enum TColorDialogOption : uint8_t { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = uint8_t; // bit n: option n

// The colour dialog. CustomColors holds the sixteen custom colours as lines "ColorA=…" to
// "ColorP=…" with hexadecimal values; a confirmed choice writes all sixteen back.
class TColorDialog : public TComponent {
public:
    using inherited = TComponent;
    explicit TColorDialog(TComponent* owner = nullptr);
    ~TColorDialog() override;
    bool Execute() { return Execute(0); }
    // Raises EConvertError for a custom colour line whose value is not hexadecimal.
    bool Execute(HWND parentWnd);

    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    TStrings* CustomColors() const { return FCustomColors.get(); }
    void SetCustomColors(TStrings* v);
    TColorDialogOptions Options() const { return FOptions; }
    void SetOptions(TColorDialogOptions v) { FOptions = v; }

private:
    TColor FColor = TColor(0);
    std::unique_ptr<TStrings> FCustomColors;
    TColorDialogOptions FOptions = 0;
};

enum TFontDialogDevice : uint8_t { fdScreen, fdPrinter, fdBoth };
enum TFontDialogOption : uint8_t {
    fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, fdNoOEMFonts,
    fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize,
    fdScalableOnly, fdApplyButton
};
using TFontDialogOptions = uint32_t; // bit n: option n

// The font dialog: the platform's font panel, modal. Only Font takes part; the other settings
// are kept for the form streams.
class TFontDialog : public TCommonDialog {
public:
    using inherited = TCommonDialog;
    explicit TFontDialog(TComponent* owner = nullptr);
    ~TFontDialog() override;
    using TCommonDialog::Execute;
    // True when the user chose a font: Font takes its family, size (rounded to whole points),
    // bold and italic. False when the panel was cancelled: Font is unchanged.
    bool Execute(HWND parentWnd) override;

    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* v);
    TFontDialogDevice Device() const { return FDevice; }
    void SetDevice(TFontDialogDevice v) { FDevice = v; }
    TFontDialogOptions Options() const { return FOptions; }
    void SetOptions(TFontDialogOptions v) { FOptions = v; }
    int32_t MinFontSize() const { return FMinFontSize; }
    void SetMinFontSize(int32_t v) { FMinFontSize = v; }
    int32_t MaxFontSize() const { return FMaxFontSize; }
    void SetMaxFontSize(int32_t v) { FMaxFontSize = v; }

private:
    std::unique_ptr<TFont> FFont;
    TFontDialogDevice FDevice = fdScreen;
    TFontDialogOptions FOptions = 1u << fdEffects;
    int32_t FMinFontSize = 0, FMaxFontSize = 0;
};

// The filter PromptForFileName offers when given none.
QString AllFilesFilter(); // "All files (*.*)|*.*"

// Asks for a file name with a save dialog (with the overwrite prompt) or an open dialog; on
// confirmation fileName takes the choice. Answers the confirmation.
bool PromptForFileName(QString& fileName, const QString& filter = QString(), const QString& defaultExt = QString(),
                       const QString& title = QString(), const QString& initialDir = QString(), bool saveDialog = false);
// The platform's message box with an OK button.
void ShowMessage(const QString& msg);
// The platform's input box; on OK value takes the text entered. Answers whether OK was pressed.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
