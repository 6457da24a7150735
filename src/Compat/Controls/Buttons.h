// The clickable standard controls: push buttons (with an optional image from an image list),
// check boxes and radio buttons. Check boxes and radio buttons change state through CN_COMMAND
// with BN_CLICKED sent to themselves, where a Windows control would notify its parent; push
// buttons are clicked by a release over them, by Space, and by Enter or Escape as the form's
// default or cancel button. Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Compat/Controls/TextControls.h"
#include "Compat/WinApi/Messages.h"
#include "Compat/Graphics/ImgList.h"
#include "Platform/Ui/Form.h"

#include <memory>

enum TVerticalAlignment : uint8_t { taAlignTop, taAlignBottom, taVerticalCenter };
using TLeftRight = TAlignment;
enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };
enum TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };
enum TImageAlignment : uint8_t { iaLeft, iaRight, iaTop, iaBottom, iaCenter };
enum TButtonStyle : uint8_t { bsPushButton, bsCommandLink, bsSplitButton };

constexpr uint32_t BS_RADIOBUTTON = 4;
constexpr uint32_t BS_LEFTTEXT = 0x20;
constexpr uint32_t BM_SETCHECK = 241;


// The base of the clickable controls.
class TButtonControl : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TButtonControl>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TButtonControl(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;
    // With FClickOnRelease: a left press tracks the pressed look, a release inside clicks.
    using TVclControl::MouseDown;
    using TVclControl::MouseMove;
    using TVclControl::MouseUp;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

    bool WordWrap() const { return FWordWrap; }
    // Stores the value and recreates the window when it changed.
    virtual void SetWordWrap(bool v);
    virtual bool GetChecked() const { return false; }
    virtual void SetChecked(bool) {}
    bool Checked() const { return GetChecked(); }
    bool ClicksDisabled() const { return FClicksDisabled; }
    // The pressed look of a check box or radio button.
    bool IsPressed() const { return FIsPressed; }

protected:
    // A left press of a check box or radio button: the pressed look follows the pointer while
    // the button is held; PressUp answers whether the release was inside.
    void PressDown(TMouseButton button);
    void PressMove(TShiftState shift, int32_t x, int32_t y);
    bool PressUp(int32_t x, int32_t y);
    void SetPressed(bool v);

    // Check boxes and radio buttons click (BN_CLICKED) on a release inside after a left press;
    // push buttons handle the mouse themselves.
    bool FClickOnRelease = false;
    bool FClicksDisabled = false;
    bool FWordWrap = false;
    bool FPressTracked = false;
    bool FIsPressed = false;
};

// The space kept around a button's image. Index 0 Left, 1 Top, 2 Right, 3 Bottom.
class TImageMargins : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TImageMargins>(); }
    static void DeclareProperties(TPropertyList& p);
    TImageMargins() = default;

    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Right() const { return FRight; }
    int32_t Bottom() const { return FBottom; }
    void SetLeft(int32_t v) { SetMargin(0, v); }
    void SetTop(int32_t v) { SetMargin(1, v); }
    void SetRight(int32_t v) { SetMargin(2, v); }
    void SetBottom(int32_t v) { SetMargin(3, v); }
    void SetMargin(int index, int32_t value);
    void Assign(const TPersistent* source) override;

    std::function<void(TObject*)> OnChange;

protected:
    virtual void Change();
    int32_t FRight = 0, FBottom = 0, FTop = 0, FLeft = 0;
};

class TCustomButton : public TButtonControl {
public:
    using inherited = TButtonControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomButton>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TCustomButton(TComponent* owner = nullptr);
    ~TCustomButton() override;

    void Dispatch(TMessage& message) override;
    // ModalResult to the form that shows the button, then OnClick.
    void Click() override;

    bool Cancel() const { return FCancel; }
    void SetCancel(bool v) { FCancel = v; }
    bool Default() const { return FDefault; }
    void SetDefault(bool v);
    Ui::TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(Ui::TModalResult v) { FModalResult = v; }
    bool Active() const { return FActive; }
    bool IsPressed() const { return FButtonState == bsDown; }
    TButtonState ButtonState() const { return FButtonState; }

    // The image: Images[ImageIndex], drawn beside the caption; a change of the list repaints.
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* v);
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t v);
    int32_t DisabledImageIndex() const { return FDisabledImageIndex; }
    void SetDisabledImageIndex(int32_t v) { FDisabledImageIndex = v; }
    int32_t HotImageIndex() const { return FHotImageIndex; }
    void SetHotImageIndex(int32_t v) { FHotImageIndex = v; }
    int32_t PressedImageIndex() const { return FPressedImageIndex; }
    void SetPressedImageIndex(int32_t v) { FPressedImageIndex = v; }
    int32_t SelectedImageIndex() const { return FSelectedImageIndex; }
    void SetSelectedImageIndex(int32_t v) { FSelectedImageIndex = v; }
    TImageAlignment ImageAlignment() const { return FImageAlignment; }
    void SetImageAlignment(TImageAlignment v);
    TImageMargins* ImageMargins() const { return FImageMargins.get(); }
    void SetImageMargins(TImageMargins* v) { FImageMargins->Assign(v); }
    TChangeLink& ImageChangeLink() { return *FImageChangeLink; }

    void Notification(TComponent* component, TOperation operation) override;
    using TVclControl::KeyDown;
    using TVclControl::KeyUp;
    using TVclControl::MouseDown;
    using TVclControl::MouseMove;
    using TVclControl::MouseUp;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;

protected:
    void Paint() override;
    // The push button's face on the canvas: a dark frame for the button that answers Enter, then
    // the raised or pushed frame; answers the rectangle inside the dark frame.
    TRect PaintFace();
    // The image-list hooks: whether the window exists, and the update (a repaint).
    virtual bool ImageUpdateNeeded();
    virtual void UpdateImage();
    void ImageListChange(TObject* sender);
    void SetButtonState(TButtonState state);
    void ComputeActive(TVclControl* focused);
    void CMDialogKey(TMessage& m);
    void CMFocusChanged(TMessage& m);

    bool FActive = false;
    bool FCancel = false;
    QString FCommandLinkHint;
    bool FDefault = false;
    int32_t FDisabledImageIndex = -1, FHotImageIndex = -1, FImageIndex = -1, FPressedImageIndex = -1,
            FSelectedImageIndex = -1, FStylusHotImageIndex = -1;
    bool FElevationRequired = false;
    TImageAlignment FImageAlignment = iaLeft;
    std::unique_ptr<TChangeLink> FImageChangeLink;
    std::unique_ptr<TImageMargins> FImageMargins;
    TCustomImageList* FImages = nullptr;
    Ui::TModalResult FModalResult = 0;
    TButtonStyle FStyle = bsPushButton;
    bool FMouseDown = false;
    TButtonState FButtonState = bsUp;
};

class TButton : public TCustomButton {
public:
    using inherited = TCustomButton;
    const TClassInfo* ClassType() const override { return ClassOf<TButton>(); }
    using TCustomButton::TCustomButton;
};

class TCustomCheckBox : public TButtonControl {
public:
    using inherited = TButtonControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomCheckBox>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TCustomCheckBox(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;
    // Guarded against nesting: CM_CHANGED, then OnClick.
    void Click() override;
    // Unchecked → grayed (with AllowGrayed) or checked; checked → unchecked; grayed → checked.
    virtual void Toggle();

    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState v);
    bool GetChecked() const override { return FState == cbChecked; }
    void SetChecked(bool v) override { SetState(v ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool v) { FAllowGrayed = v; }
    TLeftRight Alignment() const { return FAlignment; }
    void SetAlignment(TLeftRight v);

    using TVclControl::KeyDown;
    using TVclControl::KeyUp;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;

protected:
    void Paint() override;

    TLeftRight FAlignment = taRightJustify;
    bool FAllowGrayed = false;
    TCheckBoxState FState = cbUnchecked;
    bool FInClick = false;
};

class TCheckBox : public TCustomCheckBox {
public:
    using inherited = TCustomCheckBox;
    const TClassInfo* ClassType() const override { return ClassOf<TCheckBox>(); }
    using TCustomCheckBox::TCustomCheckBox;
};

// Radio buttons are grouped by parent: checking one unchecks the others of the same parent.
class TRadioButton : public TButtonControl {
public:
    using inherited = TButtonControl;
    const TClassInfo* ClassType() const override { return ClassOf<TRadioButton>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TRadioButton(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;

    bool GetChecked() const override { return FChecked; }
    void SetChecked(bool v) override;
    TLeftRight Alignment() const { return FAlignment; }
    void SetAlignment(TLeftRight v);
    std::function<void(TObject*)> OnDblClick;

    using TVclControl::KeyDown;
    using TVclControl::KeyUp;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;

protected:
    void Paint() override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void TurnSiblingsOff();

    TLeftRight FAlignment = taRightJustify;
    bool FChecked = false;
};

// Makes the button classes known to the component streams.
void RegisterButtonClasses();
