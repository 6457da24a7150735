// The single-line edit and the multi-line memo. TFMXCustomEdit is the layer's single-line edit
// as the VCL edit relies on it (text, selection, password mode, typing and change events, the
// key press that inserts the typed character); here it holds a hosted QLineEdit, and a fuller
// edit of our own can later take its place behind the same members. The memo holds a hosted
// QPlainTextEdit. Keys reach both through the form first (dialog keys, OnKeyDown, OnKeyPress);
// typed characters pass the CharCase and NumbersOnly filter. Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/TextControls.h"

#include <memory>

class QLineEdit;
class QPlainTextEdit;
namespace Ui {
class TNativeWidgetHost;
}

enum TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

class TFMXCustomEdit : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TFMXCustomEdit>(); }
    explicit TFMXCustomEdit(TComponent* owner = nullptr);
    ~TFMXCustomEdit() override;

    void Dispatch(TMessage& message) override;

    virtual QString Text() const;
    // Text set by code: OnChange when it differs (not while loading).
    virtual void SetText(const QString& v);
    // Font and font colour of the shown text.
    virtual void SetTextSettings(const Ui::TTextSettings& v);
    const Ui::TTextSettings& TextSettings() const { return FTextSettings; }
    virtual void SetStyledSettings(TStyledSettings v) { FStyledSettings = v; }
    TStyledSettings StyledSettings() const { return FStyledSettings; }

    // The caret position, or the start of the selection.
    int32_t SelStart() const;
    void SetSelStart(int32_t v);
    // The length of the selection; setting a negative one selects to the left of SelStart.
    int32_t SelLength() const;
    void SetSelLength(int32_t v);
    QString SelText() const;
    // Unless read-only: removes the selection, the caret at its start.
    void DeleteSelection();
    // Replaces length characters from start (a negative length counts to the left) with text.
    virtual void ReplaceRange(int32_t start, int32_t length, const QString& text);

    bool Password() const;
    virtual void SetPassword(bool v);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool v) { FAutoSelect = v; }
    int32_t MaxLength() const { return FMaxLength; }
    void SetMaxLength(int32_t v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);

    // Fires OnChange once when a change is pending (typed, not yet reported) and not loading.
    virtual void NotifyPendingChange();

    std::function<void(TObject*)> OnTyping;
    std::function<void(TObject*)> OnChange;

    QLineEdit* NativeEdit() const { return FEdit; }

    // Fires OnKeyPress, then inserts the character (#0: nothing; Backspace deletes).
    void KeyPress(QChar& key) override;
    void DoEnter() override;
    void DoExit() override;

protected:
    // Something was typed: the change is pending, OnTyping fires.
    void Typed();

private:
    QLineEdit* FEdit = nullptr; // owned by the host
    std::unique_ptr<Ui::TNativeWidgetHost> FHost;
    Ui::TTextSettings FTextSettings;
    TStyledSettings FStyledSettings = AllStyledSettings;
    bool FAutoSelect = true;
    int32_t FMaxLength = 0;
    bool FChangePending = false;
    bool FSelectionLeft = false;
};

class TCustomEdit : public TFMXCustomEdit {
public:
    using inherited = TFMXCustomEdit;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomEdit>(); }
    explicit TCustomEdit(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;
    void KeyPress(QChar& key) override;

    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase v) { FCharCase = v; }
    bool NumbersOnly() const { return FNumbersOnly; }
    void SetNumbersOnly(bool v) { FNumbersOnly = v; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v) { FAlignment = v; }
    QString TextHint() const { return FTextHint; }
    void SetTextHint(const QString& v) { FTextHint = v; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool v) { FHideSelection = v; }
    bool OEMConvert() const { return FOEMConvert; }
    void SetOEMConvert(bool v) { FOEMConvert = v; }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }
    // "*" in password mode, #0 otherwise; any character but #0 switches password mode on.
    QChar PasswordChar() const;
    void SetPasswordChar(QChar v);
    // Replaces the selection (at the caret: inserts); SelStart and SelLength stay as they were.
    void SetSelText(const QString& v);
    virtual void Clear() { SetText(QString()); }
    void ClearSelection() { DeleteSelection(); }

private:
    void TypingHandler();
    TEditCharCase FCharCase = ecNormal;
    bool FHideSelection = true;
    bool FOEMConvert = false;
    TFormBorderStyle FBorderStyle = bsSingle;
    bool FNumbersOnly = false;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    QString FTextHint;
    QString FPreviousText;
};

class TEdit : public TCustomEdit {
public:
    using inherited = TCustomEdit;
    const TClassInfo* ClassType() const override { return ClassOf<TEdit>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TEdit(TComponent* owner = nullptr) : TCustomEdit(owner) {}
};

class TCustomMemo : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomMemo>(); }
    explicit TCustomMemo(TComponent* owner = nullptr);
    ~TCustomMemo() override;

    void Dispatch(TMessage& message) override;
    void KeyPress(QChar& key) override;
    void SetFocus() override;

    QString Text() const;
    void SetText(const QString& v);
    QStringList Lines() const;
    void SetLines(const QStringList& v);
    int32_t MaxLength() const { return FMaxLength; }
    void SetMaxLength(int32_t v) { FMaxLength = v; }
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    int32_t SelStart() const;
    void SetSelStart(int32_t v);
    int32_t SelLength() const;
    void SetSelLength(int32_t v);
    QString SelText() const;
    // The selected range (SelStart, SelLength) replaced by v.
    void SetSelText(const QString& v);
    bool WordWrap() const;
    void SetWordWrap(bool v);
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase v) { FCharCase = v; }
    bool NumbersOnly() const { return FNumbersOnly; }
    void SetNumbersOnly(bool v) { FNumbersOnly = v; }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle v) { FScrollBars = v; }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool v) { FHideSelection = v; }
    // Not published; code of the program and tests set them.
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool v) { FWantReturns = v; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool v) { FWantTabs = v; }

    // X: the caret's position within its line, Y: its line.
    virtual TPoint GetCaretPos() const;
    virtual void Clear() { SetText(QString()); }
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void SelectAll();
    void ClearUndo() {}

    std::function<void(TObject*)> OnChange;
    QPlainTextEdit* NativeMemo() const { return FMemo; }

protected:
    virtual void Change();

private:
    QPlainTextEdit* FMemo = nullptr; // owned by the host
    std::unique_ptr<Ui::TNativeWidgetHost> FHost;
    TEditCharCase FCharCase = ecNormal;
    bool FHideSelection = true;
    TFormBorderStyle FBorderStyle = bsSingle;
    bool FNumbersOnly = false;
    bool FAutoSelect = true;
    TScrollStyle FScrollBars = ssNone;
    bool FWantTabs = false;
    bool FWantReturns = true;
    int32_t FMaxLength = 0;
};

class TMemo : public TCustomMemo {
public:
    using inherited = TCustomMemo;
    const TClassInfo* ClassType() const override { return ClassOf<TMemo>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TMemo(TComponent* owner = nullptr) : TCustomMemo(owner) {}
};

// The typed-character filter of edits and memos: the case conversion, then with numbersOnly
// everything but Backspace and the digits becomes #0.
QChar FilterEditChar(QChar key, TEditCharCase charCase, bool numbersOnly);
