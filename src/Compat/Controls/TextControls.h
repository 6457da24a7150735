// Three small bases of the standard controls: the content object that holds windowed children
// inside a platform container, the text control (a custom control whose caption is drawn with
// text settings: font, colour, alignment, word wrap, trimming) and the abstract list control.
// Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Platform/Ui/Styles.h"

// Scoped: the font layout's text alignment already names an unscoped taCenter.
// Check boxes and radio buttons take the first two.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
constexpr TAlignment taLeftJustify = TAlignment::taLeftJustify;
constexpr TAlignment taRightJustify = TAlignment::taRightJustify;

// The windowed control inside a platform container that holds the container's windowed children;
// realigning it realigns the container too.
class TWinControlContent : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TWinControlContent>(); }
    explicit TWinControlContent(TComponent* owner = nullptr);
    void Loaded() override;
    void Realign() override;
    // CM_CHANGED with this object as the parameter.
    void Changed();

private:
    bool FParentAligning = false;
};

// Which of the text settings come from the style rather than from the control.
enum TStyledSetting : uint8_t { ssFamily = 1, ssSize = 2, ssStyle = 4, ssFontColor = 8, ssOther = 16 };
using TStyledSettings = uint8_t;
constexpr TStyledSettings AllStyledSettings = ssFamily | ssSize | ssStyle | ssFontColor | ssOther;

// A custom control with a caption laid out by its text settings. The caption is painted by the
// control itself (the style book has no text objects): DoChanged repaints.
class TCustomTextControl : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomTextControl>(); }
    explicit TCustomTextControl(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;
    void Loaded() override;
    // "<class> '<caption>'".
    QString ToString() const;

    // Text settings: the ones the control has, and the ones it paints with (its own, with the
    // font and colour of the VCL font).
    const Ui::TTextSettings& TextSettings() const { return FTextSettings; }
    virtual void SetTextSettings(const Ui::TTextSettings& v);
    Ui::TTextSettings ResultingTextSettings() const;
    TStyledSettings StyledSettings() const { return FStyledSettings; }
    virtual void SetStyledSettings(TStyledSettings v) { FStyledSettings = v; }
    bool StyledSettingsStored() const { return FStyledSettings != AllStyledSettings; }
    Ui::TTextAlign TextAlign() const { return FTextSettings.HorzAlign; }
    void SetTextAlign(Ui::TTextAlign v);
    Ui::TTextAlign VertTextAlign() const { return FTextSettings.VertAlign; }
    void SetVertTextAlign(Ui::TTextAlign v);
    bool WordWrap() const { return FTextSettings.WordWrap; }
    void SetWordWrap(bool v);
    Ui::TTextTrimming Trimming() const { return FTextSettings.Trimming; }
    void SetTrimming(Ui::TTextTrimming v);

    // The caption without its accelerator marks ("&&" stays as "&").
    QString DisplayText() const;

    // Runs DoChanged once (never re-entered, never while loading or being destroyed).
    void Change();

protected:
    virtual void DoChanged();
    bool FIsChanging = false;

private:
    Ui::TTextSettings FTextSettings;
    TStyledSettings FStyledSettings = AllStyledSettings;
};

// The interface of list controls; every operation but MoveSelection is abstract.
class TCustomListControl : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomListControl>(); }
    explicit TCustomListControl(TComponent* owner = nullptr) : TWinControl(owner) {}
    virtual int32_t GetCount() const = 0;
    virtual int32_t GetItemIndex() const = 0;
    virtual void SetItemIndex(int32_t value) = 0;
    virtual void AddItem(const QString& item, TObject* object) = 0;
    virtual void Clear() = 0;
    virtual void ClearSelection() = 0;
    virtual void CopySelection(TCustomListControl* destination) = 0;
    virtual void DeleteSelected() = 0;
    // CopySelection into the destination, then DeleteSelected.
    virtual void MoveSelection(TCustomListControl* destination);
    virtual void SelectAll() = 0;
};

class TCustomMultiSelectListControl : public TCustomListControl {
public:
    using inherited = TCustomListControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomMultiSelectListControl>(); }
    explicit TCustomMultiSelectListControl(TComponent* owner = nullptr) : TCustomListControl(owner) {}
    virtual bool MultiSelect() const = 0;
    virtual void SetMultiSelect(bool value) = 0;
};

// The published Left, Top, Width, Height, Enabled and Visible of the controls of these units.
void DeclareControlBounds(TPropertyList& p);
// The published TabStop (default True) and TabOrder of their windowed controls.
void DeclareTabStop(TPropertyList& p);

// The caption's accelerator marks removed: a single "&" is dropped, "&&" becomes "&".
QString StripAccelChars(const QString& caption);
// The accelerator character of a caption: the one after the last single "&" (empty for none).
QString GetHotkey(const QString& caption);
// Whether a typed character is the caption's accelerator, as the forms' IsAccel answers it.
bool IsAccel(QChar ch, const QString& caption);
