// The radio group: a group box holding one radio button per item string, laid out in up to 16
// columns, with one checked item (ItemIndex). The buttons are the group's own (TGroupButton):
// made and freed as the items change, never streamed. Main thread only.
#pragma once

#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/StdCtrls.h"

#include <memory>
#include <vector>

class TStringList;
class TStrings;
class TCustomRadioGroup;

// The radio button a group makes for one item. Its clicks reach the group only while the
// group's CanModify answers True; Space and Backspace are dropped then too.
class TGroupButton : public TRadioButton {
public:
    using inherited = TRadioButton;
    const TClassInfo* ClassType() const override { return ClassOf<TGroupButton>(); }
    // Owned by the group (as a component), child of it, added to its button list.
    explicit TGroupButton(TCustomRadioGroup* group);
    ~TGroupButton() override;

    void Dispatch(TMessage& message) override;
    using TVclControl::KeyDown;
    using TVclControl::KeyUp;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(QChar& key) override;

protected:
    void CreateParams(TCreateParams& params) override;

private:
    TCustomRadioGroup* FGroup;
    bool FInClick = false;
};

class TCustomRadioGroup : public TCustomGroupBox {
public:
    using inherited = TCustomGroupBox;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomRadioGroup>(); }
    explicit TCustomRadioGroup(TComponent* owner = nullptr);
    ~TCustomRadioGroup() override;

    void Dispatch(TMessage& message) override;
    void Loaded() override;
    void ReadState(TWinControl* readerParent, const std::function<void()>& readProperties = {}) override;
    // The buttons are neither mirrored nor streamed.
    void FlipChildren(bool) override {}
    void GetChildren(const std::function<void(TComponent*)>&, TComponent*) override {}

    TStrings* Items() const;
    void SetItems(TStrings* v);
    int32_t Columns() const { return FColumns; }
    // Clamped to 1..16.
    void SetColumns(int32_t v);
    int32_t ItemIndex() const { return FItemIndex; }
    // Clamped to -1..button count - 1.
    void SetItemIndex(int32_t v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    int ButtonCount() const { return int(FButtons.size()); }
    TGroupButton* Buttons(int index) const { return FButtons[size_t(index)]; }
    // Whether the user may change the checked item (a read-only group answers False).
    virtual bool CanModify() { return true; }

    // The layout of the buttons for the group's size and font: index i's bounds.
    void ArrangeButtons();

protected:
    void CreateWnd() override;
    friend class TGroupButton;
    void ButtonClick(TObject* sender);
    void ItemsChange(TObject* sender);
    void SetButtonCount(int count);
    void UpdateButtons();

    std::vector<TGroupButton*> FButtons;
    std::unique_ptr<TStringList> FItems;
    int32_t FItemIndex = -1;
    int32_t FColumns = 1;
    bool FReading = false;
    bool FUpdating = false;
    bool FWordWrap = false;
};

class TRadioGroup : public TCustomRadioGroup {
public:
    using inherited = TCustomRadioGroup;
    const TClassInfo* ClassType() const override { return ClassOf<TRadioGroup>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TRadioGroup(TComponent* owner = nullptr) : TCustomRadioGroup(owner) {}
};
