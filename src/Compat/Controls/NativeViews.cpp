#include "Compat/Controls/NativeViews.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/Keyboard.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Platform/Ui/Application.h"

#include <QWidget>

#include <cmath>

namespace {
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

QWidget* HostWidgetOf(TOSXControl* control)
{
    TForm* form = GetParentForm(control, true);
    return form ? TFormHelper::NSView(form) : nullptr;
}

// Bit 29 of a key message's key data: the Alt key was down.
constexpr LPARAM AltKeyData = 0x20000000;
} // namespace

TOSXControl::TOSXControl(TComponent* owner) : TWinControl(owner) { FControlStyle |= csParentBackground; }

TOSXControl::~TOSXControl() { FreeView(); }

void TOSXControl::FreeView()
{
    if (QWidget* view = FNSControl.data()) {
        FNSControl = nullptr;
        if (Widget()->focusProxy() == view)
            Widget()->setFocusProxy(nullptr);
        view->hide();
        view->deleteLater(); // the view may be inside one of its own events
    }
}

void TOSXControl::SetView(QWidget* view)
{
    FreeView();
    if (!view)
        return;
    view->hide();
    view->setParent(nullptr);
    FNSControl = view;
    auto* filter = new Ui::THostedViewFilter(view);
    filter->PassInput = ViewHandlesInput();
    filter->OnMouse = [this](const Ui::THostedViewEvent& e) { HandleNSMouseEvent(this, e); };
    filter->OnKey = [this](const Ui::THostedViewEvent& e) { HandleNSKeyEvent(this, e); };
    filter->OnFocus = [this](bool in) {
        if (in)
            ViewBecameFirstResponder();
        else
            ViewResignedFirstResponder();
    };
    if (view->focusPolicy() == Qt::NoFocus)
        view->setFocusPolicy(Qt::StrongFocus);
}

void TOSXControl::CreateWnd()
{
    inherited::CreateWnd();
    // A view made with the handle takes its place at once (a handle made again gets a fresh
    // view where the old one was).
    if (FNSControl && Parent())
        Rehome();
}

void TOSXControl::DestroyWindowHandle()
{
    inherited::DestroyWindowHandle();
    FreeView();
}

void TOSXControl::Rehome()
{
    QWidget* view = FNSControl.data();
    if (!view)
        return;
    QWidget* host = Parent() ? HostWidgetOf(this) : nullptr;
    if (!host) {
        view->hide();
        view->setParent(nullptr);
        return;
    }
    view->setParent(host);
    view->raise();
    Widget()->setFocusProxy(view);
    const QRectF r = AbsoluteRect();
    const int32_t left = RoundEven(r.left()), top = RoundEven(r.top());
    SetViewFrame(QRect(left, top, RoundEven(r.right()) - left, RoundEven(r.bottom()) - top));
    UpdateViewVisibility();
}

void TOSXControl::SetViewFrame(const QRect& rect)
{
    QWidget* view = FNSControl.data();
    if (!view || !view->parentWidget())
        return;
    // Widgets are placed from the top left, as the control is: no flip. Unchanged frames are
    // left alone, since every move of every ancestor comes here.
    if (view->geometry() != rect)
        view->setGeometry(rect);
}

void TOSXControl::UpdateViewVisibility()
{
    QWidget* view = FNSControl.data();
    if (!view || !view->parentWidget())
        return;
    view->setVisible(ParentedVisible());
}

void TOSXControl::UpdateViewFrame()
{
    QWidget* view = FNSControl.data();
    if (!view)
        return;
    const QRectF r = AbsoluteRect();
    const int32_t x = RoundEven(r.left()), y = RoundEven(r.top());
    if (Parent() && view->parentWidget() != HostWidgetOf(this)) {
        Rehome();
        return;
    }
    SetViewFrame(QRect(x, y, Width(), Height()));
}

void TOSXControl::SetParent(Ui::TControl* parent)
{
    inherited::SetParent(parent);
    if (FNSControl)
        Rehome();
}

void TOSXControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    inherited::SetBounds(left, top, width, height);
    if (!FNSControl)
        return;
    const QRectF r = AbsoluteRect();
    const int32_t x = RoundEven(r.left()), y = RoundEven(r.top());
    if (Parent() && FNSControl->parentWidget() != HostWidgetOf(this))
        Rehome();
    else
        SetViewFrame(QRect(x, y, width, height));
}

void TOSXControl::DoAbsoluteChanged()
{
    inherited::DoAbsoluteChanged();
    UpdateViewFrame();
}

void TOSXControl::Resize()
{
    inherited::Resize();
    UpdateViewFrame();
}

void TOSXControl::AncestorVisibleChanged(bool visible)
{
    inherited::AncestorVisibleChanged(visible);
    // Shown again only when the control and every ancestor are visible.
    UpdateViewVisibility();
}

void TOSXControl::AncestorParentChanged()
{
    inherited::AncestorParentChanged();
    UpdateViewFrame();
}

void TOSXControl::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_ANCESTORVISIBLECHANGED:
    case CM_VISIBLECHANGED:
        inherited::Dispatch(m);
        UpdateViewVisibility();
        UpdateViewFrame();
        return;
    default: inherited::Dispatch(m);
    }
}

// ---- focus ----

void TOSXControl::SetFocus()
{
    inherited::SetFocus();
    MakeFirstResponder();
}

void TOSXControl::MakeFirstResponder()
{
    if (FIsFirstResponder || !FNSControl || !GetParentForm(this, true))
        return;
    // A view that holds the focus already (it came with the window's activation, which is no
    // focus change inside the form) makes no focus event: the control enters now.
    if (FNSControl->hasFocus())
        ViewBecameFirstResponder();
    else
        FNSControl->setFocus(Qt::OtherFocusReason);
}

void TOSXControl::ViewBecameFirstResponder()
{
    if (FIsFirstResponder)
        return;
    FIsFirstResponder = true;
    // The form's focus follows without asking the view again; the control's own widget hands
    // its focus to the view, so the control's entry is announced here.
    Ui::TControl::SetFocus();
    TStyledControlIntermediate::DoEnter();
}

void TOSXControl::ViewResignedFirstResponder()
{
    if (!FIsFirstResponder)
        return;
    FIsFirstResponder = false;
    TStyledControlIntermediate::DoExit();
}

// ---- input ----

void TOSXControl::HandleNSMouseEvent(TOSXControl* control, const Ui::THostedViewEvent& event)
{
    // The position in the control's client coordinates: the window position less the control's
    // place in the window (its absolute position, whatever its depth).
    const QRectF r = control->AbsoluteRect();
    const int32_t x = RoundEven(event.WindowPos.x() - r.left());
    const int32_t y = RoundEven(event.WindowPos.y() - r.top());
    Ui::TShiftState shift = KeyShiftOnly(event.Shift);
    if (event.Type == 1 || event.Type == 2)
        shift |= Ui::ssLeft;
    else if (event.Type == 3 || event.Type == 4)
        shift |= Ui::ssRight;
    if (event.ClickCount == 2)
        shift |= Ui::ssDouble;
    // A press elsewhere closes the open popup forms first.
    if ((event.Type == 1 || event.Type == 3) && GetParentForm(control, true))
        Ui::Application().CloseAllPopupForms();
    uint32_t msg = 0;
    switch (event.Type) {
    case 1: msg = WM_LBUTTONDOWN; break;
    case 2: msg = WM_LBUTTONUP; break;
    case 3: msg = WM_RBUTTONDOWN; break;
    case 4: msg = WM_RBUTTONUP; break;
    case 5: msg = WM_MOUSEMOVE; break;
    default: break;
    }
    // Alt is not carried in the keys word.
    TMessage m{msg, WPARAM(KeysFromShiftState(shift)), PointToLParam(x, y), 0};
    control->Dispatch(m);
}

void TOSXControl::HandleNSKeyEvent(TOSXControl* control, const Ui::THostedViewEvent& event)
{
    if (event.Type != 10 && event.Type != 11)
        return;
    const bool down = event.Type == 10;
    const Ui::TShiftState shift = KeyShiftOnly(event.Shift);
    const char16_t ch = CurrentKeyCharacter();
    uint16_t key = MacKeyCodeToVirtualKey(event.QtKey, ch);
    char16_t keyChar = ch;
    {
        uint16_t refined = 0;
        char16_t refinedChar = 0;
        KeyFromCurrentEvent(ch, shift, refinedChar, refined);
        if (refined != 0)
            key = refined;
        keyChar = refinedChar;
    }
    bool sendChar = false;
    if (down) {
        control->DialogKey(key, shift);
        if (key == 0)
            return; // a dialog key took it
        if (key == VK_TAB)
            return; // Tab that nobody took sends no key message
        sendChar = ch != 0 || (keyChar >= 1 && keyChar <= 31);
    }
    DispatchKeyMessages(control, shift, keyChar, key, down, sendChar, true);
}

void TOSXControl::DispatchKeyMessages(TOSXControl* control, Ui::TShiftState shift, char16_t& keyChar, uint16_t& key, bool isKeyDown,
                                      bool sendChar, bool checkShortCuts)
{
    control->FKeyEventShiftState = shift;
    TMessage m{isKeyDown ? WM_KEYDOWN : WM_KEYUP, WPARAM(key), (shift & Ui::ssAlt) ? AltKeyData : 0, 0};
    if (isKeyDown && checkShortCuts) {
        TForm* form = GetParentForm(control, true);
        if (form && (form->MenuIsShortCut(m, false) || form->IsShortCut(m) || ::Application().IsShortCut(m)))
            return;
    }
    control->Dispatch(m);
    key = uint16_t(m.WParam);
    if (isKeyDown && sendChar) {
        TMessage c{WM_CHAR, WPARAM(keyChar), m.LParam, 0};
        control->Dispatch(c);
        keyChar = char16_t(c.WParam);
    }
}
