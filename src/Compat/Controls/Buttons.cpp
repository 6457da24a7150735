/*
 * Implements the push button, check box and radio button as controls that paint themselves, on top
 * of a shared TButtonControl base. The base gives a pressed control the focus before passing the
 * press on, and sets FClicksDisabled for the duration so that no click is raised while focusing.
 * Check boxes and radio buttons set FClickOnRelease: the base then tracks a left-button press
 * through PressDown, PressMove and PressUp, and turns a release inside the control into a
 * CN_COMMAND with BN_CLICKED. Their Dispatch turns that message into Toggle or SetChecked.
 * TCustomButton keeps its own up/down state from mouse and Space, draws a black frame on the
 * button that answers Enter, and draws an image-list image placed by alignment and margins. Each
 * DeclareProperties registers the properties kept in form files.
 */
#include "Compat/Controls/Buttons.h"

#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiText.h"
#include "Compat/WinApi/KeyboardState.h"

namespace {

// System colours: clSystemColor combined with a COLOR_ index. ColorToRGB resolves one when a raw
// DC needs it.
constexpr TColor ButtonShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor WindowText = clSystemColor | COLOR_WINDOWTEXT;
// Side in pixels of the square drawn for a check box or radio button. LayOutBox leaves a 4-pixel
// gap between it and the caption.
constexpr int32_t BoxSize = 13;

// A function-local static, built on the first call and shared by every later one. It gives the
// property system the names for this enum property.
const TEnumNames& LeftRightNames()
{
    static const TEnumNames names(QStringLiteral("TLeftRight"),
                                  {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify")});
    return names;
}

const TEnumNames& CheckBoxStateNames()
{
    static const TEnumNames names(QStringLiteral("TCheckBoxState"),
                                  {QStringLiteral("cbUnchecked"), QStringLiteral("cbChecked"), QStringLiteral("cbGrayed")});
    return names;
}

const TEnumNames& ImageAlignmentNames()
{
    static const TEnumNames names(QStringLiteral("TImageAlignment"),
                                  {QStringLiteral("iaLeft"), QStringLiteral("iaRight"), QStringLiteral("iaTop"),
                                   QStringLiteral("iaBottom"), QStringLiteral("iaCenter")});
    return names;
}

// The notify code travels in the high word of CN_COMMAND's WParam.
WPARAM CommandWParam(uint32_t notifyCode) { return WPARAM(notifyCode) << 16; }
// Inverse of CommandWParam: CommandWParam(BN_CLICKED) shifts the code 16 bits up, and this shifts
// it back down. The 0xFFFF mask drops any bits above the high word of a 64-bit WPARAM.
uint32_t NotifyCode(WPARAM w) { return uint32_t((uint64_t(w) >> 16) & 0xFFFF); }

// The modifier keys of a key message: Alt from its key data, the others from the keyboard.
TShiftState KeyMessageShiftState(LPARAM keyData)
{
    TShiftState shift = 0;
    if (uint64_t(keyData) & AltMask)
        shift |= Ui::ssAlt;
    // The high bit of GetKeyState is set while the key is held. Either of the two keys tested
    // together below sets ssCommand.
    if (GetKeyState(0x10) & 0x8000)
        shift |= Ui::ssShift;
    if (GetKeyState(0x11) & 0x8000)
        shift |= Ui::ssCtrl;
    if ((GetKeyState(0x5B) | GetKeyState(0x5C)) & 0x8000)
        shift |= Ui::ssCommand;
    return shift;
}

// Client coordinates, half-open on the far sides, so x == Width() already counts as outside.
bool Inside(const TVclControl& c, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < c.Width() && y < c.Height();
}

// The caption beside a box: single line, vertically centred, with its accelerator underlined.
void DrawCaption(TControlCanvas& canvas, TVclControl& control, TRect r, uint32_t align, bool enabled)
{
    const QString caption = control.Caption();
    // An empty caption returns before any canvas state is changed.
    if (caption.isEmpty())
        return;
    canvas.SetFont(control.Font());
    canvas.Brush().SetStyle(bsClear);
    // The raw DC is used below, so handle, font and brush must be realized on it first. The clear
    // brush keeps DrawText from filling its background.
    canvas.RequiredState(csHandleValid | csFontValid | csBrushValid);
    const HDC dc = canvas.Handle();
    const uint32_t flags = DT_SINGLELINE | DT_VCENTER | align;
    // Disabled text is drawn twice: first in white one pixel down and right, then in the shadow
    // colour at r. The result looks embossed.
    if (!enabled) {
        SetTextColor(dc, clWhite);
        TRect shifted{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
        DrawText(dc, caption, -1, shifted, flags);
        SetTextColor(dc, COLORREF(ColorToRGB(ButtonShadow)));
    }
    DrawText(dc, caption, -1, r, flags);
}

// Where a check box or radio button puts its box and its caption: the box on the left for text on
// the right (taRightJustify), mirrored for right-to-left alignment.
struct TBoxLayout {
    TRect Box, Text;
    uint32_t TextAlign = DT_LEFT;
};

// boxLeft is an exclusive-or: taRightJustify puts the box on the left, and right-to-left reading
// flips that. Example with a 97×17 client and boxLeft: top = (17−13)/2 = 2, Box = {0,2,13,15},
// Text starts at 17. Mirrored, Box = {84,2,97,15} and Text = {0,0,80,17}, drawn DT_RIGHT. With a
// client shorter than 13, top goes negative.
TBoxLayout LayOutBox(const TVclControl& c, TLeftRight alignment)
{
    const TRect client = c.ClientRect();
    const bool boxLeft = (alignment == taRightJustify) != c.UseRightToLeftAlignment();
    const int32_t top = (client.Height() - BoxSize) / 2;
    TBoxLayout l;
    if (boxLeft) {
        l.Box = TRect{0, top, BoxSize, top + BoxSize};
        l.Text = TRect{BoxSize + 4, 0, client.Right, client.Bottom};
    } else {
        l.Box = TRect{client.Right - BoxSize, top, client.Right, top + BoxSize};
        l.Text = TRect{0, 0, client.Right - BoxSize - 4, client.Bottom};
        l.TextAlign = DT_RIGHT;
    }
    return l;
}

} // namespace

// ---- TButtonControl ----

void TButtonControl::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.String("Caption", &TVclControl::Caption, &TVclControl::SetCaption);
    DeclareTabStop(p);
    p.Boolean("WordWrap", &TButtonControl::WordWrap, &TButtonControl::SetWordWrap).Default(0);
}

TButtonControl::TButtonControl(TComponent* owner) : TCustomControl(owner)
{
    // Adds to the inherited style. TCustomButton and its siblings later assign their style
    // outright.
    FControlStyle |= csParentBackground;
}

// Same value is ignored. With a window, the window is recreated so it is built again with the new
// setting. Without one, only a repaint is asked for.
void TButtonControl::SetWordWrap(bool v)
{
    if (v == FWordWrap)
        return;
    FWordWrap = v;
    if (HandleAllocated())
        RecreateWnd();
    Invalidate();
}

void TButtonControl::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A press first takes the focus, without the clicks that focusing may cause; a control
        // that cannot take it ignores the press.
        if (!Focused()) {
            // The flag also stops CN_COMMAND here and the Click calls in TCustomCheckBox::SetState
            // and TRadioButton::SetChecked while the focus moves.
            FClicksDisabled = true;
            ::SetFocus(Handle());
            FClicksDisabled = false;
            // The message is not passed on, so no mouse-down handling at all happens for a control
            // that refused the focus.
            if (!Focused())
                return;
        }
        break;
    case CN_COMMAND:
        if (FClicksDisabled)
            return;
        break;
    default: break;
    }
    inherited::Dispatch(m);
}

// Keeps the IsPressed trigger in step with the flag. Repeating the current value does nothing.
void TButtonControl::SetPressed(bool v)
{
    if (v == FIsPressed)
        return;
    FIsPressed = v;
    SetTrigger(QStringLiteral("IsPressed"), v);
    Invalidate();
}

void TButtonControl::PressDown(TMouseButton button)
{
    if (button != mbLeft)
        return;
    // Only the left button starts tracking, so other buttons never show the control pressed.
    FPressTracked = true;
    SetPressed(true);
}

void TButtonControl::PressMove(TShiftState shift, int32_t x, int32_t y)
{
    // While the left button stays down, the pressed look follows whether the pointer is over the
    // control.
    if (FPressTracked && (shift & Ui::ssLeft))
        SetPressed(Inside(*this, x, y));
}

bool TButtonControl::PressUp(int32_t x, int32_t y)
{
    // Any release ends tracking and clears the pressed look. The result is true only for a tracked
    // press released inside the control.
    const bool inside = FPressTracked && Inside(*this, x, y);
    FPressTracked = false;
    SetPressed(false);
    return inside;
}

// ---- TImageMargins ----

void TImageMargins::DeclareProperties(TPropertyList& p)
{
    p.Integer("Left", &TImageMargins::Left, &TImageMargins::SetLeft).Default(0);
    p.Integer("Top", &TImageMargins::Top, &TImageMargins::SetTop).Default(0);
    p.Integer("Right", &TImageMargins::Right, &TImageMargins::SetRight).Default(0);
    p.Integer("Bottom", &TImageMargins::Bottom, &TImageMargins::SetBottom).Default(0);
}

// index 0..3 selects Left, Top, Right, Bottom. An out-of-range index or an unchanged value returns
// without raising Change.
void TImageMargins::SetMargin(int index, int32_t value)
{
    int32_t* fields[] = {&FLeft, &FTop, &FRight, &FBottom};
    if (index < 0 || index > 3 || *fields[index] == value)
        return;
    *fields[index] = value;
    Change();
}

void TImageMargins::Assign(const TPersistent* source)
{
    // All four margins are copied before a single Change, so listeners see one notification. Other
    // sources go to the inherited Assign.
    if (auto* m = dynamic_cast<const TImageMargins*>(source)) {
        FLeft = m->FLeft;
        FTop = m->FTop;
        FRight = m->FRight;
        FBottom = m->FBottom;
        Change();
        return;
    }
    inherited::Assign(source);
}

void TImageMargins::Change()
{
    if (OnChange)
        OnChange(this);
}

void TButtonControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    // The inherited handler runs first. Press tracking applies only to controls that set
    // FClickOnRelease, as the check box and radio button constructors do.
    inherited::MouseDown(button, shift, x, y);
    if (FClickOnRelease)
        PressDown(button);
}

void TButtonControl::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    if (FClickOnRelease)
        PressMove(shift, x, y);
}

void TButtonControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseUp(button, shift, x, y);
    // Only a release inside clicks: moving away before releasing cancels the click.
    if (FClickOnRelease && PressUp(x, y))
        Perform(CN_COMMAND, CommandWParam(BN_CLICKED));
}

// ---- TCustomButton ----

void TCustomButton::DeclareProperties(TPropertyList& p)
{
    p.Boolean("Cancel", &TCustomButton::Cancel, &TCustomButton::SetCancel).Default(0);
    p.Boolean("Default", &TCustomButton::Default, &TCustomButton::SetDefault).Default(0);
    // Image indexes default to −1, meaning no image.
    p.Integer("DisabledImageIndex", &TCustomButton::DisabledImageIndex, &TCustomButton::SetDisabledImageIndex).Default(-1);
    p.Integer("HotImageIndex", &TCustomButton::HotImageIndex, &TCustomButton::SetHotImageIndex).Default(-1);
    p.Enum("ImageAlignment", &TCustomButton::ImageAlignment, &TCustomButton::SetImageAlignment, ImageAlignmentNames())
        .Default(iaLeft);
    p.Integer("ImageIndex", &TCustomButton::ImageIndex, &TCustomButton::SetImageIndex).Default(-1);
    p.Object("ImageMargins", &TCustomButton::ImageMargins, &TCustomButton::SetImageMargins);
    p.Object("Images", &TCustomButton::Images, &TCustomButton::SetImages);
    p.Integer("ModalResult", &TCustomButton::ModalResult, &TCustomButton::SetModalResult).Default(0);
    p.Integer("PressedImageIndex", &TCustomButton::PressedImageIndex, &TCustomButton::SetPressedImageIndex).Default(-1);
    p.Integer("SelectedImageIndex", &TCustomButton::SelectedImageIndex, &TCustomButton::SetSelectedImageIndex)
        .Default(-1);
}

TCustomButton::TCustomButton(TComponent* owner) : TButtonControl(owner)
{
    SetBounds(0, 0, 75, 25);
    // Assigned outright, which replaces the style the base constructor added. csParentBackground
    // is therefore listed again.
    FControlStyle = csClickEvents | csSetCaption | csDoubleClicks | csParentBackground;
    SetTabStop(true);
    SetCanFocus(true);
    SetAutoCapture(true);
    FImageChangeLink = std::make_unique<TChangeLink>();
    // Changes in the attached image list arrive here through the link and end in ImageListChange.
    FImageChangeLink->OnChange = [this](TObject* sender) { ImageListChange(sender); };
    FImageMargins = std::make_unique<TImageMargins>();
    FImageMargins->OnChange = [this](TObject*) {
        if (HandleAllocated() && FImages)
            FImages->Handle();
        // Any margin change repaints.
        Invalidate();
    };
}

TCustomButton::~TCustomButton()
{
    // The link leaves its list before the button goes.
    FImageChangeLink.reset();
    // Takes the button off the list's notification so the list will not notify a destroyed
    // component.
    if (FImages)
        FImages->RemoveFreeNotification(this);
}

bool TCustomButton::ImageUpdateNeeded() { return HandleAllocated(); }

void TCustomButton::UpdateImage() { Invalidate(); }

void TCustomButton::ImageListChange(TObject*)
{
    // Without a window handle, nothing is repainted.
    if (ImageUpdateNeeded())
        UpdateImage();
}

void TCustomButton::SetImages(TCustomImageList* v)
{
    // Repaints only when SetImageListReference reports a change.
    if (SetImageListReference(FImages, v, *FImageChangeLink, *this))
        Invalidate();
}

void TCustomButton::SetImageIndex(int32_t v)
{
    if (v == FImageIndex)
        return;
    FImageIndex = v;
    Invalidate();
}

// Unlike the other setters, there is no same-value check: it always repaints.
void TCustomButton::SetImageAlignment(TImageAlignment v)
{
    FImageAlignment = v;
    if (FImages)
        FImages->Handle();
    Invalidate();
}

void TCustomButton::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // The list's own destructor has already let go of the link: only the reference goes.
    if (operation == opRemove && component == FImages) {
        FImages = nullptr;
        Invalidate();
    }
}

void TCustomButton::SetButtonState(TButtonState state)
{
    FButtonState = state;
    // The trigger is true only for bsDown.
    SetTrigger(QStringLiteral("IsPressed"), state == bsDown);
    Invalidate();
}

void TCustomButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button == mbLeft) {
        // Only the left button presses. FMouseDown tells MouseMove and MouseUp that this press
        // belongs to the button.
        FMouseDown = true;
        SetButtonState(bsDown);
    }
}

void TCustomButton::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    if (FMouseDown && (shift & Ui::ssLeft)) {
        const bool inside = Inside(*this, x, y);
        // The state changes only when being inside disagrees with the current look, so plain moves
        // cause no repaints.
        if (inside != (FButtonState == bsDown))
            SetButtonState(inside ? bsDown : bsUp);
    }
}

void TCustomButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    if (FMouseDown) {
        FMouseDown = false;
        // The state returns to up before the inherited handler runs.
        SetButtonState(bsUp);
    }
    inherited::MouseUp(button, shift, x, y);
}

void TCustomButton::KeyDown(uint16_t& key, TShiftState shift)
{
    if (key == VK_SPACE) {
        // Space shows the button down and sends CM_MOUSEENTER to the control itself.
        SetButtonState(bsDown);
        Perform(CM_MOUSEENTER);
    }
    inherited::KeyDown(key, shift);
}

void TCustomButton::KeyUp(uint16_t& key, TShiftState shift)
{
    if (key == VK_SPACE) {
        // Releasing Space clicks only while the button still shows down. A mouse release in
        // between has already set it up and so cancels the click.
        if (FButtonState == bsDown)
            Click();
        SetButtonState(bsUp);
        Perform(WM_MOUSELEAVE);
    }
    inherited::KeyUp(key, shift);
}

void TCustomButton::Click()
{
    // Nothing happens while FInPlatformMouseUp is set. A nonzero ModalResult goes to the parent
    // form, when it is a TForm, before the inherited Click runs.
    if (FInPlatformMouseUp)
        return;
    if (FModalResult != 0)
        if (auto* form = dynamic_cast<TForm*>(ParentForm()))
            form->SetModalResult(FModalResult);
    inherited::Click();
}

void TCustomButton::SetDefault(bool v)
{
    if (v != FDefault) {
        FDefault = v;
        Invalidate();
    }
    // Even when the value is unchanged, a button with a window hands its form a CM_FOCUSCHANGED
    // carrying the form's focused control, as if the focus had just moved.
    if (HandleAllocated())
        if (TWinControl* form = ParentForm()) {
            TMessage m{CM_FOCUSCHANGED, 0, LPARAM(reinterpret_cast<intptr_t>(form->FocusedControl())), 0};
            form->Dispatch(m);
        }
}

void TCustomButton::ComputeActive(TVclControl* focused)
{
    // If another button has the focus, this one is inactive even when it is the default. If a
    // non-button has the focus, or nothing does, the default button is active.
    if (auto* b = dynamic_cast<TCustomButton*>(focused))
        FActive = b == this;
    else
        FActive = FDefault;
}

void TCustomButton::CMFocusChanged(TMessage& m)
{
    // LParam carries the focused control, as SetDefault builds the message.
    ComputeActive(reinterpret_cast<TVclControl*>(m.LParam));
    Invalidate();
}

void TCustomButton::CMDialogKey(TMessage& m)
{
    TWinControl* form = ParentForm();
    ComputeActive(form ? form->FocusedControl() : nullptr);
    const auto key = uint16_t(m.WParam);
    // Enter clicks the active button and Escape clicks a Cancel button, only with no modifier held
    // and only when the button can take the focus. Result 1 marks the key as used.
    if (((key == VK_RETURN && FActive) || (key == VK_ESCAPE && FCancel)) && KeyMessageShiftState(m.LParam) == 0 &&
        VclCanFocus()) {
        Click();
        m.Result = 1;
        return;
    }
    // Unused keys go to TButtonControl's Dispatch.
    inherited::Dispatch(m);
}

void TCustomButton::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    // Returns at once, because CMDialogKey passes unused keys on itself.
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case CM_FOCUSCHANGED:
        // Breaks rather than returning, so the inherited Dispatch also sees the message.
        CMFocusChanged(m);
        break;
    case CM_TEXTCHANGED: Invalidate(); break;
    default: break;
    }
    inherited::Dispatch(m);
}

TRect TCustomButton::PaintFace()
{
    TControlCanvas& canvas = Canvas();
    TRect r = ClientRect();
    canvas.RequiredState(csHandleValid);
    // The button that answers Enter wears a dark frame around its face. The focus may have moved
    // without a CM_FOCUSCHANGED reaching the button, so it is asked again here.
    if (TWinControl* form = ParentForm())
        ComputeActive(form->FocusedControl());
    if (FActive) {
        canvas.Brush().SetColor(clBlack);
        // FrameRect draws in the brush colour. The face then shrinks by one pixel on each side.
        canvas.FrameRect(r);
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    DrawFrameControl(canvas.Handle(), r, DFC_BUTTON, DFCS_BUTTONPUSH | (FButtonState == bsDown ? DFCS_PUSHED : 0));
    return r;
}

void TCustomButton::Paint()
{
    TControlCanvas& canvas = Canvas();
    const TRect r = PaintFace();
    TRect text = r;
    // A down button moves both image and caption one pixel right and down.
    const int32_t shift = FButtonState == bsDown ? 1 : 0;
    // An image is drawn only when ImageIndex lies within the list. Example for iaLeft with r =
    // {0,0,75,25}, a 16×16 image and zero margins: x = 4, y = (0+25−16)/2 = 4, and the caption
    // starts at 20. A top margin moves the image down and a bottom margin moves it up.
    if (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count()) {
        const int32_t w = FImages->Width(), h = FImages->Height();
        const int32_t ml = FImageMargins->Left(), mt = FImageMargins->Top(), mr = FImageMargins->Right(),
                      mb = FImageMargins->Bottom();
        int32_t x = 0, y = 0;
        switch (FImageAlignment) {
        case iaLeft:
            x = r.Left + 4 + ml;
            y = (r.Top + r.Bottom - h) / 2 + mt - mb;
            text.Left = x + w + mr;
            break;
        case iaRight:
            x = r.Right - 4 - mr - w;
            y = (r.Top + r.Bottom - h) / 2 + mt - mb;
            text.Right = x - ml;
            break;
        case iaTop:
            x = (r.Left + r.Right - w) / 2 + ml - mr;
            y = r.Top + 2 + mt;
            text.Top = y + h + mb;
            break;
        case iaBottom:
            x = (r.Left + r.Right - w) / 2 + ml - mr;
            y = r.Bottom - 2 - mb - h;
            text.Bottom = y - mt;
            break;
        case iaCenter:
            x = (r.Left + r.Right - w) / 2 + ml - mr;
            y = (r.Top + r.Bottom - h) / 2 + mt - mb;
            break;
        }
        // A disabled button uses DisabledImageIndex when it is set. A down button uses
        // PressedImageIndex when it is set. Otherwise ImageIndex is used.
        const int32_t index = !Enabled() && FDisabledImageIndex >= 0 ? FDisabledImageIndex
                              : FButtonState == bsDown && FPressedImageIndex >= 0 ? FPressedImageIndex
                                                                                  : FImageIndex;
        // The last argument is false only for a disabled button that has no disabled image of its
        // own.
        FImages->Draw(canvas, x + shift, y + shift, index, Enabled() || FDisabledImageIndex >= 0);
    }
    text = TRect{text.Left + shift, text.Top + shift, text.Right + shift, text.Bottom + shift};
    // The caption is centred in whatever room the image left.
    DrawCaption(canvas, *this, text, DT_CENTER, Enabled());
}

// ---- TCustomCheckBox ----

void TCustomCheckBox::DeclareProperties(TPropertyList& p)
{
    p.Enum("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment, LeftRightNames())
        .Default(int64_t(taRightJustify));
    p.Boolean("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed).Default(0);
    p.Boolean("Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked);
    p.Enum("State", &TCustomCheckBox::State, &TCustomCheckBox::SetState, CheckBoxStateNames()).Default(cbUnchecked);
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner)
{
    // Clicks come from press tracking in TButtonControl, not from the inherited click handling.
    FClickOnRelease = true;
    SetBounds(0, 0, 97, 17);
    FControlStyle = csSetCaption | csDoubleClicks | csParentBackground;
    SetTabStop(true);
    SetAutoCapture(true);
    SetCanFocus(true);
}

void TCustomCheckBox::SetAlignment(TLeftRight v)
{
    if (v == FAlignment)
        return;
    FAlignment = v;
    if (HandleAllocated())
        RecreateWnd();
    Invalidate();
}

void TCustomCheckBox::SetState(TCheckBoxState v)
{
    if (v == FState)
        return;
    FState = v;
    // Only cbChecked sets the trigger. A grayed box counts as not checked for it.
    SetTrigger(QStringLiteral("IsChecked"), v == cbChecked);
    Invalidate();
    // Every state change clicks, except while FClicksDisabled is set during focusing.
    if (!FClicksDisabled)
        Click();
}

void TCustomCheckBox::Toggle()
{
    // With AllowGrayed the cycle is unchecked → grayed → checked → unchecked. Without it, the box
    // just alternates between unchecked and checked.
    switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TCustomCheckBox::Click()
{
    // Guards against re-entry: a handler that changes State calls Click again, and that call
    // returns at once. The catch clears the flag before rethrowing, so a failed handler does not
    // block later clicks.
    if (FInClick)
        return;
    FInClick = true;
    try {
        Perform(CM_CHANGED);
        inherited::Click();
    } catch (...) {
        FInClick = false;
        throw;
    }
    FInClick = false;
}

void TCustomCheckBox::KeyDown(uint16_t& key, TShiftState shift)
{
    // Read before the inherited call, which takes key by reference and may change it.
    const bool space = key == VK_SPACE;
    inherited::KeyDown(key, shift);
    if (space)
        SetPressed(true);
}

void TCustomCheckBox::KeyUp(uint16_t& key, TShiftState shift)
{
    const bool space = key == VK_SPACE;
    inherited::KeyUp(key, shift);
    if (space) {
        Toggle();
        SetPressed(false);
    }
}

void TCustomCheckBox::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CN_COMMAND:
        if (FClicksDisabled)
            return;
        // BN_CLICKED toggles. Every CN_COMMAND stops here and never reaches the inherited
        // Dispatch.
        if (NotifyCode(m.WParam) == BN_CLICKED)
            Toggle();
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(char16_t(m.WParam), Caption()) && VclCanFocus()) {
            SetFocus();
            // An accelerator key focuses the box and toggles it only if the focus actually
            // arrived.
            if (Focused())
                Toggle();
            m.Result = 1;
            return;
        }
        break;
    case CM_TEXTCHANGED: Invalidate(); break;
    default: break;
    }
    inherited::Dispatch(m);
}

void TCustomCheckBox::Paint()
{
    TControlCanvas& canvas = Canvas();
    const TBoxLayout layout = LayOutBox(*this, FAlignment);
    const TRect& box = layout.Box;
    canvas.Pen().SetColor(ButtonShadow);
    canvas.Pen().SetWidth(1);
    canvas.Brush().SetStyle(bsSolid);
    // The box fills with the button face colour when pressed, disabled or grayed, and with white
    // otherwise.
    canvas.Brush().SetColor(FIsPressed || !Enabled() || FState == cbGrayed ? clBtnFace : clWhite);
    canvas.Rectangle(box);
    if (FState != cbUnchecked) {
        // A tick of three-pixel-thick strokes.
        canvas.Pen().SetColor(FState == cbGrayed || !Enabled() ? ButtonShadow : WindowText);
        // Three copies of the two-stroke tick, each one pixel lower: from (3,5) to (5,7) to (10,2)
        // relative to the box, plus d.
        for (int d = 0; d < 3; ++d) {
            canvas.MoveTo(box.Left + 3, box.Top + 5 + d);
            canvas.LineTo(box.Left + 5, box.Top + 7 + d);
            canvas.LineTo(box.Left + 10, box.Top + 2 + d);
        }
    }
    DrawCaption(canvas, *this, layout.Text, layout.TextAlign, Enabled());
}

// ---- TRadioButton ----

void TRadioButton::DeclareProperties(TPropertyList& p)
{
    p.Enum("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment, LeftRightNames()).Default(int64_t(taRightJustify));
    p.Boolean("Checked", &TRadioButton::GetChecked, &TRadioButton::SetChecked).Default(0);
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner)
{
    FClickOnRelease = true;
    SetBounds(0, 0, 113, 17);
    FControlStyle = csSetCaption | csDoubleClicks | csParentBackground;
    SetCanFocus(true);
    SetAutoCapture(true);
}

void TRadioButton::SetAlignment(TLeftRight v)
{
    if (v == FAlignment)
        return;
    FAlignment = v;
    if (HandleAllocated())
        RecreateWnd();
    Invalidate();
}

void TRadioButton::CreateParams(TCreateParams& params)
{
    inherited::CreateParams(params);
    params.Style |= BS_RADIOBUTTON;
    // BS_LEFTTEXT is set when the caption goes on the left: with taLeftJustify in left-to-right
    // reading, or with taRightJustify in right-to-left reading.
    const TLeftRight textLeft = UseRightToLeftAlignment() ? taRightJustify : taLeftJustify;
    if (FAlignment == textLeft)
        params.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd()
{
    inherited::CreateWnd();
    // A new window, such as one made by RecreateWnd after an alignment change, receives the
    // current check state.
    SendMessage(Handle(), BM_SETCHECK, FChecked ? 1 : 0, 0);
}

void TRadioButton::SetChecked(bool v)
{
    if (v == FChecked)
        return;
    FChecked = v;
    // Only a checked radio button is a tab stop.
    SetTabStop(v);
    if (HandleAllocated())
        SendMessage(Handle(), BM_SETCHECK, v ? 1 : 0, 0);
    SetTrigger(QStringLiteral("IsChecked"), v);
    Invalidate();
    // Only checking propagates: the siblings are cleared, CM_CHANGED is sent, and Click runs
    // unless clicks are disabled. Unchecking raises none of these.
    if (v) {
        TurnSiblingsOff();
        Perform(CM_CHANGED);
        if (!FClicksDisabled)
            Click();
    }
}

void TRadioButton::TurnSiblingsOff()
{
    Ui::TControl* parent = Parent();
    if (!parent)
        return;
    // Siblings are the TRadioButton children of the same parent. A sibling's AutoCheck action is
    // unchecked before the sibling. SetChecked(false) on a sibling does not call back into this
    // loop.
    for (int i = 0; i < parent->ControlsCount(); ++i) {
        auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i));
        if (!sibling || sibling == this)
            continue;
        if (auto* action = dynamic_cast<TCustomAction*>(sibling->Action()); action && action->AutoCheck())
            action->SetChecked(false);
        sibling->SetChecked(false);
    }
}

void TRadioButton::KeyDown(uint16_t& key, TShiftState shift)
{
    // On an unchecked button, Enter and Space press it and are not passed on. A checked button
    // hands them to the inherited handler.
    if ((key == VK_RETURN || key == VK_SPACE) && !FChecked) {
        SetPressed(true);
        return;
    }
    inherited::KeyDown(key, shift);
}

void TRadioButton::KeyUp(uint16_t& key, TShiftState shift)
{
    if ((key == VK_RETURN || key == VK_SPACE) && !FChecked) {
        // Goes through Dispatch, which checks the button.
        Perform(CN_COMMAND, CommandWParam(BN_CLICKED));
        SetPressed(false);
        return;
    }
    inherited::KeyUp(key, shift);
}

void TRadioButton::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CN_COMMAND:
        if (FClicksDisabled)
            return;
        // BN_DOUBLECLICKED fires OnDblClick. No CN_COMMAND reaches the inherited Dispatch.
        if (NotifyCode(m.WParam) == BN_CLICKED)
            SetChecked(true);
        else if (NotifyCode(m.WParam) == BN_DOUBLECLICKED && OnDblClick)
            OnDblClick(this);
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(char16_t(m.WParam), Caption()) && VclCanFocus()) {
            // Unlike the check box, an accelerator only moves the focus here and does not check
            // the button.
            SetFocus();
            m.Result = 1;
            return;
        }
        break;
    case CM_CTL3DCHANGED:
        if (HandleAllocated())
            RecreateWnd();
        break;
    case CM_TEXTCHANGED: Invalidate(); break;
    default: break;
    }
    inherited::Dispatch(m);
}

void TRadioButton::Paint()
{
    TControlCanvas& canvas = Canvas();
    const TBoxLayout layout = LayOutBox(*this, FAlignment);
    const TRect& box = layout.Box;
    canvas.Pen().SetColor(ButtonShadow);
    canvas.Pen().SetWidth(1);
    canvas.Brush().SetStyle(bsSolid);
    // The dot is inset 4 pixels, so the 13-pixel box gets a 5-pixel dot, drawn in the shadow
    // colour when disabled.
    canvas.Brush().SetColor(FIsPressed || !Enabled() ? clBtnFace : clWhite);
    canvas.Ellipse(box);
    if (FChecked) {
        canvas.Pen().SetColor(WindowText);
        canvas.Brush().SetColor(Enabled() ? WindowText : ButtonShadow);
        canvas.Ellipse(box.Left + 4, box.Top + 4, box.Right - 4, box.Bottom - 4);
    }
    DrawCaption(canvas, *this, layout.Text, layout.TextAlign, Enabled());
}

void RegisterButtonClasses()
{
    // Makes the three concrete classes known to the class registry.
    RegisterClass<TButton>();
    RegisterClass<TCheckBox>();
    RegisterClass<TRadioButton>();
}
