// The form's input routing: how a key press, a shortcut, a dialog key and a wheel turn travel from
// the window through the form into its controls; and the shift-state conversions beside it.
#include "Compat/Controls/Forms.h"

#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/DragDrop.h"
#include "Compat/Controls/Keyboard.h"
#include "Compat/WinApi/KeyboardState.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Platform/Ui/HostedWidgets.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QApplication>
#include <QWidget>

namespace {

// The action lists among the components owner owns, depth first in ownership order.
bool OwnedActionListsTakeShortCut(TComponent* owner, TMessage& message)
{
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* c = owner->Components(i);
        if (auto* list = dynamic_cast<TCustomActionList*>(c)) {
            if (list->IsShortCut(message))
                return true;
        } else if (OwnedActionListsTakeShortCut(c, message)) {
            return true;
        }
    }
    return false;
}

bool IsKeyEvent(const Ui::TCurrentEvent& e) { return e.Type == QEvent::KeyPress || e.Type == QEvent::KeyRelease; }

// The virtual key and character of the key being routed: from the key event being dispatched,
// else (code that hands a key on) what the caller gave.
void RoutedKey(uint16_t key, QChar keyChar, Ui::TShiftState shift, uint16_t& vkey, char16_t& vchar)
{
    if (IsKeyEvent(Ui::CurrentEvent())) {
        KeyFromCurrentEvent(keyChar.unicode(), shift, vchar, vkey);
        return;
    }
    vkey = key;
    vchar = keyChar.unicode();
}

class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag), FWas(flag) { flag = true; }
    ~TFlagScope() { FFlag = FWas; }

private:
    bool& FFlag;
    bool FWas;
};

} // namespace

bool TForm::NativeViewHasFocus() const
{
    // A widget with the focus in this window that is no control's own is a hosted native view.
    QWidget* focus = QApplication::focusWidget();
    QWidget* window = Window().Widget();
    return focus && focus != window && window->isAncestorOf(focus) && !Ui::IsControlWidget(focus);
}

bool TForm::MenuIsShortCut(TMessage& message, bool requireHandle)
{
    if (!FMenu || (requireHandle && FMenu->WindowHandle() == 0))
        return false;
    return FMenu->IsShortCut(message);
}

bool TForm::IsShortCut(TMessage& message)
{
    if (OnShortCut) {
        bool handled = false;
        OnShortCut(message, handled);
        if (handled)
            return true;
    }
    if (MenuIsShortCut(message, true))
        return true;
    return OwnedActionListsTakeShortCut(this, message);
}

void TForm::WindowKeyDown(uint16_t& key, QChar& keyChar, Ui::TShiftState shift)
{
    if (!Enabled()) {
        key = 0;
        keyChar = QChar();
        return;
    }
    // A hosted native view with the focus had the key first and its host routed it (shortcuts
    // included); one that left it unaccepted lets Qt hand it to the window, where it must not run
    // a shortcut a second time.
    if (NativeViewHasFocus() && !Ui::IsRoutingHostedWidgetKey())
        return;
    TMessage message{};
    uint16_t messageKey = key;
    MakeKeyDownMessage(messageKey, keyChar.unicode(), shift, message);
    if (!IsKeyEvent(Ui::CurrentEvent()))
        message.WParam = key; // a key handed on by code: its own code
    // Any shortcut that took the key ends its way here: a key typed into an edit must not run a
    // shortcut and be typed as well (the digits that jump to pages are plain-key shortcuts).
    const bool shortCut = MenuIsShortCut(message, false) || IsShortCut(message) || ::Application().IsShortCut(message);
    if (!shortCut) {
        uint16_t vkey = 0;
        char16_t vchar = 0;
        RoutedKey(key, keyChar, shift, vkey, vchar);
        bool cleared = false;
        if (FKeyPreview) {
            const uint16_t keyBefore = vkey;
            KeyDown(vkey, KeyShiftOnly(shift));
            QChar ch(vchar);
            if (vchar != 0)
                KeyPress(ch);
            cleared = (keyBefore != 0 && vkey == 0) || (vchar != 0 && ch.isNull());
        }
        if (!cleared) {
            // The dialog key of the focused control (Tab, Enter, Escape and the like), then the
            // control itself; the platform control has no dialog-key step of its own.
            TWinControl* focused = FocusedControl();
            uint16_t dialogKey = vkey != 0 ? vkey : key;
            (focused ? focused : this)->DialogKey(dialogKey, shift);
            if (dialogKey != 0)
                FWindow->Ui::TForm::KeyDown(key, keyChar, shift);
        }
    }
    // A control of ours has the focus: the key goes no further.
    key = 0;
    keyChar = QChar();
}

void TForm::WindowKeyUp(uint16_t& key, QChar& keyChar, Ui::TShiftState shift)
{
    if (!Enabled()) {
        key = 0;
        keyChar = QChar();
        return;
    }
    if (NativeViewHasFocus() && !Ui::IsRoutingHostedWidgetKey())
        return; // its host sent the release already
    uint16_t vkey = 0;
    char16_t vchar = 0;
    RoutedKey(key, keyChar, shift, vkey, vchar);
    if (FKeyPreview)
        KeyUp(vkey, KeyShiftOnly(shift));
    if (vkey != 0)
        FWindow->Ui::TForm::KeyUp(key, keyChar, shift);
}

void TForm::BroadcastDialogKey(TMessage& message)
{
    // The form's children in order: each gets the message, then (unless it answered) its own
    // controls, ours through Dispatch only (they pass it on themselves), any other like a direct
    // child. The first non-zero Result ends the walk at every depth.
    std::function<void(Ui::TControl*)> visit = [&](Ui::TControl* control) {
        if (auto* c = dynamic_cast<TStyledControlIntermediate*>(control)) {
            c->Dispatch(message);
            if (message.Result != 0)
                return;
        }
        for (int i = 0; i < control->ControlsCount() && message.Result == 0; ++i) {
            Ui::TControl* child = control->Controls(i);
            if (auto* ours = dynamic_cast<TVclControl*>(child))
                ours->Dispatch(message);
            else
                visit(child);
        }
    };
    for (int i = 0; i < ControlsCount() && message.Result == 0; ++i)
        visit(Controls(i));
}

void TForm::WindowMouseWheel(Ui::TShiftState shift, int wheelDelta, const TPoint& screenPoint, bool& handled)
{
    if (shift & Ui::ssHorizontal) {
        handled = Perform(WM_MOUSEHWHEEL, WheelWParam(uint16_t(ShiftStateToKeys(shift)), int16_t(wheelDelta)),
                          PointToLParam(screenPoint.X, screenPoint.Y)) != 0;
        return;
    }
    handled = DoMouseWheel(shift, wheelDelta, screenPoint);
}

bool TForm::DoMouseWheel(Ui::TShiftState shift, int32_t wheelDelta, const TPoint& mousePos)
{
    // A turn handed to a control below climbs back here through its parents: the form's own
    // steps ran already.
    if (FWheelRouting)
        return false;
    TFlagScope routing(FWheelRouting);
    if (TVclControl* capture = GetCaptureControl(); capture && capture != this) {
        bool handled = false;
        capture->MouseWheel(shift, wheelDelta, handled);
        return handled;
    }
    // OnMouseWheel, then the accumulator's steps.
    if (inherited::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    bool handled = false;
    // The control under the pointer (the drag's target finder), when it is one of this form's.
    Ui::TControl* under = FindDragTarget(mousePos, false);
    if (under && under->ParentForm() != FWindow)
        under = nullptr;
    for (Ui::TControl* c = under; c && c != this && c != FWindow && !handled; c = c->Parent())
        c->MouseWheel(shift, wheelDelta, handled);
    return handled;
}

void TForm::MouseHWheel(TMessage& m)
{
    // The control holding the capture, else the control under the message's point and its
    // parents, until one answers non-zero; then the form itself.
    m.Result = 0;
    if (TVclControl* capture = GetCaptureControl(); capture && capture != this) {
        m.Result = capture->Perform(WM_MOUSEHWHEEL, m.WParam, m.LParam);
        return;
    }
    Ui::TControl* under = FindDragTarget({LParamX(m.LParam), LParamY(m.LParam)}, false);
    if (under && under->ParentForm() != FWindow)
        under = nullptr;
    for (Ui::TControl* c = under; c && c != this && c != FWindow && m.Result == 0; c = c->Parent())
        if (auto* ours = dynamic_cast<TVclControl*>(c))
            m.Result = ours->Perform(WM_MOUSEHWHEEL, m.WParam, m.LParam);
    if (m.Result == 0)
        inherited::Dispatch(m);
}

void InstallMainFormShortCuts()
{
    if (!::Application().MainFormIsShortCut)
        ::Application().MainFormIsShortCut = [](TForm* mainForm, TMessage& message) { return mainForm->IsShortCut(message); };
}

// ---- shift states ----

Ui::TShiftState KeysToShiftState(uint32_t keys)
{
    Ui::TShiftState s = 0;
    if (keys & MK_SHIFT) s |= Ui::ssShift;
    if (keys & MK_CONTROL) s |= Ui::ssCtrl;
    if (keys & MK_LBUTTON) s |= Ui::ssLeft;
    if (keys & MK_RBUTTON) s |= Ui::ssRight;
    if (keys & MK_MBUTTON) s |= Ui::ssMiddle;
    if ((keys & 0x40) || (GetKeyState(VK_MENU) & 0x8000)) s |= Ui::ssAlt;
    if (keys & 0x20) s |= Ui::ssCommand;
    if (keys & 0x80) s |= Ui::ssTouch;
    if (keys & 0x100) s |= Ui::ssPen;
    if (keys & 0x200) s |= Ui::ssDouble;
    if (keys & 0x400) s |= Ui::ssHorizontal;
    return s;
}

uint32_t ShiftStateToKeys(Ui::TShiftState shift)
{
    uint32_t keys = 0;
    if (shift & Ui::ssShift) keys |= MK_SHIFT;
    if (shift & Ui::ssCtrl) keys |= MK_CONTROL;
    if (shift & Ui::ssLeft) keys |= MK_LBUTTON;
    if (shift & Ui::ssRight) keys |= MK_RBUTTON;
    if (shift & Ui::ssMiddle) keys |= MK_MBUTTON;
    if (shift & Ui::ssAlt) keys |= 0x40;
    if (shift & Ui::ssCommand) keys |= 0x20;
    if (shift & Ui::ssDouble) keys |= 0x200;
    if (shift & Ui::ssTouch) keys |= 0x80;
    if (shift & Ui::ssPen) keys |= 0x100;
    if (shift & Ui::ssHorizontal) keys |= 0x400;
    return keys;
}

Ui::TShiftState KeyDataToShiftState(intptr_t)
{
    Ui::TShiftState s = KeyboardStateToShiftState();
    if (GetKeyState(VK_LWIN) & 0x8000)
        s |= Ui::ssCommand;
    return s;
}

Ui::TShiftState KeyboardStateToShiftState()
{
    Ui::TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) s |= Ui::ssShift;
    if (GetKeyState(VK_CONTROL) & 0x8000) s |= Ui::ssCtrl;
    if (GetKeyState(VK_MENU) & 0x8000) s |= Ui::ssAlt;
    return s;
}

bool IsAccel(uint16_t vk, const QString& caption)
{
    // The accelerator is the character after a single "&" ("&&" is a literal "&").
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return QChar(vk).toUpper() == caption[i + 1].toUpper();
    }
    return false;
}
