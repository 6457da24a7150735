/*
 * Runs the radio group: the group keeps one TGroupButton per item string in FButtons and lays them
 * out column by column inside its box. Each button adds itself to FButtons in its constructor and
 * removes itself in its destructor, so SetButtonCount resizes the list only by creating and
 * deleting buttons. An item change goes ItemsChange → UpdateButtons → ArrangeButtons. A button
 * click goes OnClick → ButtonClick, which sets FItemIndex from the button's place in the list.
 * FReading stops layout and index clamping while streaming; ReadState or CreateWnd builds the
 * buttons afterwards.
 */
#include "Compat/Controls/RadioGroup.h"

#include "Compat/Controls/TextControls.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiText.h"
#include "Platform/Rtl/Strings.h"

#include <algorithm>

namespace {

// The notify code is the high word of WParam; for example, 0x00050000 gives 5.
uint16_t CommandNotifyCode(WPARAM w) { return uint16_t((uint64_t(w) >> 16) & 0xFFFF); }
constexpr uint16_t BN_DOUBLECLICKED_CODE = 5;

// The height of a font's text on the screen (its text metrics' tmHeight).
int32_t FontHeight(TFont& font)
{
    // Measures with the screen DC and selects the previous object back before releasing it.
    HDC dc = GetDC(0);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    TEXTMETRICW tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(0, dc);
    return tm.tmHeight;
}

} // namespace

// ---- group button ----

TGroupButton::TGroupButton(TCustomRadioGroup* group) : TRadioButton(group), FGroup(group)
{
    // Registering here and unregistering in the destructor keep FButtons equal to the set of live
    // buttons.
    group->FButtons.push_back(this);
    // Stays hidden until ArrangeButtons gives it bounds and shows it.
    SetVisible(false);
    SetEnabled(group->Enabled());
    SetParentShowHint(false);
    // The sender is this button, which ButtonClick looks up in FButtons to get the index.
    OnClick = [group](Ui::TControl* sender) { group->ButtonClick(static_cast<TGroupButton*>(sender)); };
    SetParent(group);
}

TGroupButton::~TGroupButton()
{
    // Deleting FButtons.back() therefore shrinks the vector, which ends the loop in
    // SetButtonCount.
    auto& list = FGroup->FButtons;
    if (auto it = std::find(list.begin(), list.end(), this); it != list.end())
        list.erase(it);
}

void TGroupButton::CreateParams(TCreateParams& params)
{
    inherited::CreateParams(params);
    // Without these class styles, a resize does not force a redraw of the whole button.
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TGroupButton::Dispatch(TMessage& m)
{
    if (m.Msg == CN_COMMAND) {
        // A CN_COMMAND that arrives while another is being handled is swallowed.
        if (FInClick)
            return;
        FInClick = true;
        // The flag is reset before rethrowing, so an exception does not block later clicks.
        try {
            const uint16_t code = CommandNotifyCode(m.WParam);
            // Only click and double-click notifications get through, and only while the group
            // allows changes.
            if ((code == BN_CLICKED || code == BN_DOUBLECLICKED_CODE) && FGroup->CanModify())
                inherited::Dispatch(m);
        } catch (...) {
            FInClick = false;
            throw;
        }
        FInClick = false;
        return;
    }
    inherited::Dispatch(m);
}

void TGroupButton::KeyDown(uint16_t& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    // Forwards the key to the group after the button's own handling, so the group's key events
    // fire too.
    FGroup->KeyDown(key, shift);
}

void TGroupButton::KeyPress(QChar& key)
{
    inherited::KeyPress(key);
    FGroup->KeyPress(key);
    // Runs after the group has seen the key: Backspace and Space are cleared on a read-only group
    // so the button does not toggle.
    if ((key == QChar(8) || key == QChar(u' ')) && !FGroup->CanModify())
        key = QChar(0);
}

// ---- radio group ----

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner) : TCustomGroupBox(owner), FItems(std::make_unique<TStringList>())
{
    FControlStyle = csSetCaption | csDoubleClicks | csParentBackground;
    // Any edit of the item list rebuilds the buttons.
    FItems->OnChange = [this](TObject* sender) { ItemsChange(sender); };
}

TCustomRadioGroup::~TCustomRadioGroup()
{
    // Deletes every button while the group and its list still exist.
    SetButtonCount(0);
    FItems->OnChange = nullptr;
}

TStrings* TCustomRadioGroup::Items() const { return FItems.get(); }

void TCustomRadioGroup::SetItems(TStrings* v) { FItems->Assign(v); }

void TCustomRadioGroup::SetColumns(int32_t v)
{
    // For example, 0 becomes 1 and 20 becomes 16.
    v = std::clamp(v, 1, 16);
    if (v == FColumns)
        return;
    FColumns = v;
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::SetItemIndex(int32_t v)
{
    // While streaming, the value is stored unchecked because the buttons may not exist yet.
    // UpdateButtons checks that item later.
    if (FReading) {
        FItemIndex = v;
        return;
    }
    // Creating the handle builds the buttons through CreateWnd, so the clamp sees the real count.
    // With 3 buttons, 7 becomes 2 and −5 becomes −1.
    HandleNeeded();
    v = std::clamp(v, -1, int32_t(FButtons.size()) - 1);
    if (v == FItemIndex)
        return;
    // The old index is range-checked because the button list may have shrunk since it was set.
    if (FItemIndex >= 0 && size_t(FItemIndex) < FButtons.size())
        FButtons[size_t(FItemIndex)]->SetChecked(false);
    FItemIndex = v;
    if (FItemIndex >= 0)
        FButtons[size_t(FItemIndex)]->SetChecked(true);
}

void TCustomRadioGroup::SetWordWrap(bool v)
{
    if (v == FWordWrap)
        return;
    FWordWrap = v;
    UpdateButtons();
}

void TCustomRadioGroup::ArrangeButtons()
{
    if (FButtons.empty() || FReading)
        return;
    const int32_t fontHeight = FontHeight(Font());
    const int32_t count = int32_t(FButtons.size());
    // Buttons fill the columns top to bottom. With 5 items, 2 columns, Height 100 and font height
    // 15: perCol 3, i0 80, buttonHeight 26, topMargin 15+1+1 = 17. Item 4 lands in column 1, row
    // 1, at top 43.
    const int32_t perCol = (count + FColumns - 1) / FColumns;
    const int32_t buttonWidth = (Width() - 10) / FColumns;
    const int32_t i0 = Height() - fontHeight - 5;
    const int32_t buttonHeight = i0 / perCol;
    const int32_t topMargin = fontHeight + (i0 % perCol) / 2 + 1;
    // The moves are collected and applied together at EndDeferWindowPos.
    HANDLE batch = BeginDeferWindowPos(count);
    for (int32_t i = 0; i < count; ++i) {
        TGroupButton* b = FButtons[size_t(i)];
        b->SetBiDiMode(BiDiMode());
        int32_t left = (i / perCol) * buttonWidth + 8;
        // Right-to-left mirrors the column within the client width.
        if (b->UseRightToLeftAlignment())
            left = ClientWidth() - left - buttonWidth;
        const int32_t top = (i % perCol) * buttonHeight + topMargin;
        batch = DeferWindowPos(batch, b->Handle(), 0, left, top, buttonWidth, buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        b->SetVisible(true);
    }
    EndDeferWindowPos(batch);
}

void TCustomRadioGroup::SetButtonCount(int count)
{
    // A count of 0 removes every button.
    while (int(FButtons.size()) < count)
        new TGroupButton(this);
    while (int(FButtons.size()) > count)
        delete FButtons.back();
}

void TCustomRadioGroup::UpdateButtons()
{
    SetButtonCount(FItems->Count());
    for (size_t i = 0; i < FButtons.size(); ++i) {
        FButtons[i]->SetCaption(FItems->Get(int(i)));
        FButtons[i]->SetWordWrap(FWordWrap);
    }
    if (FItemIndex >= 0 && size_t(FItemIndex) < FButtons.size()) {
        // FUpdating makes ButtonClick ignore any click caused by the programmatic check, so
        // FItemIndex and Click stay untouched.
        FUpdating = true;
        try {
            FButtons[size_t(FItemIndex)]->SetChecked(true);
        } catch (...) {
            FUpdating = false;
            throw;
        }
        FUpdating = false;
    }
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::ButtonClick(TObject* sender)
{
    if (FUpdating)
        return;
    auto it = std::find(FButtons.begin(), FButtons.end(), sender);
    // A sender not in the list gives −1.
    FItemIndex = it == FButtons.end() ? -1 : int32_t(it - FButtons.begin());
    Perform(CM_CHANGED);
    Click();
}

void TCustomRadioGroup::ItemsChange(TObject*)
{
    if (FReading)
        return;
    // A shrunken list pulls the index to the last item; for example, 4 becomes 2 with 3 items, and
    // an empty list gives −1.
    if (FItemIndex >= FItems->Count())
        FItemIndex = FItems->Count() - 1;
    UpdateButtons();
}

void TCustomRadioGroup::Loaded()
{
    inherited::Loaded();
    // Does the layout that was skipped while reading.
    ArrangeButtons();
}

void TCustomRadioGroup::ReadState(TWinControl* readerParent, const std::function<void()>& readProperties)
{
    // The flag is cleared even if reading throws, since it would otherwise block all later layout.
    FReading = true;
    try {
        inherited::ReadState(readerParent, readProperties);
    } catch (...) {
        FReading = false;
        throw;
    }
    FReading = false;
    // Without a handle, CreateWnd builds the buttons later.
    if (HandleAllocated())
        UpdateButtons();
}

void TCustomRadioGroup::CreateWnd()
{
    inherited::CreateWnd();
    UpdateButtons();
}

void TCustomRadioGroup::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_ENABLEDCHANGED:
        // Copies the group's enabled state to every button.
        DefaultHandler(m);
        for (TGroupButton* b : FButtons)
            b->SetEnabled(Enabled());
        return;
    case CM_FONTCHANGED:
        inherited::Dispatch(m);
        // Row height depends on the font height, so the layout is redone.
        ArrangeButtons();
        return;
    case WM_SIZE:
        DefaultHandler(m);
        ArrangeButtons();
        return;
    case WM_WINDOWPOSCHANGED:
        // What a size change of our windows sends (no WM_SIZE of its own).
        inherited::Dispatch(m);
        ArrangeButtons();
        return;
    default: break;
    }
    inherited::Dispatch(m);
}

void TRadioGroup::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.String("Caption", &TVclControl::Caption, &TVclControl::SetCaption);
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    // Each default equals the matching field's initial value.
    p.Integer("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns).Default(1);
    p.Integer("ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex).Default(-1);
    p.Object("Items", &TCustomRadioGroup::Items, &TCustomRadioGroup::SetItems);
    p.Boolean("WordWrap", &TCustomRadioGroup::WordWrap, &TCustomRadioGroup::SetWordWrap).Default(0);
}
