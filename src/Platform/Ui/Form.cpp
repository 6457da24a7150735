/*
 * Implements the top-level form: a control whose widget is a window, with placement on first show,
 * window flags built from border style, icons and form style, a nested event loop for modal
 * display, the close sequence, tab navigation and full-screen switching. FAlive is a shared flag
 * cleared in the destructor; ShowModal and DestroyLater hold their own copies so they can tell
 * whether the form was freed under them. Popup forms sit in the application's popup list while
 * shown and leave it on hide or destruction. Each window-flag property change goes through
 * RecreateWindow, which reapplies the flags and reshows a visible window.
 */
#include "Platform/Ui/Form.h"

#include "Platform/Ui/Application.h"
#include "Platform/Ui/Control_p.h"
#include "Platform/Ui/Screens.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace Ui {

// A form starts hidden, focusable and 640 by 480; FAlive is the flag that shared and weak copies
// watch to learn whether the form still exists.
TForm::TForm(TComponent* owner) : TControl(owner), FAlive(std::make_shared<bool>(true))
{
    FBounds = QRectF(0, 0, 640, 480);
    FExplicitBounds = FBounds;
    FVisible = false;
    FCanFocus = true;
}

TForm::~TForm()
{
    *FAlive = false;
    // The controls leave while this is still a form (they tell it they go).
    while (!FChildren.empty())
        FChildren.back()->SetParent(nullptr);
    // A modal loop still running in ShowModal is ended; ShowModal then sees FAlive false and
    // returns without touching the freed form.
    if (FModalLoop)
        FModalLoop->exit();
    // A freed popup must not stay in the application's popup list.
    auto& popups = Application().FPopups;
    popups.erase(std::remove(popups.begin(), popups.end(), this), popups.end());
    if (Application().MainForm() == this)
        Application().SetMainForm(nullptr);
}

QWidget* TForm::CreateWidget()
{
    // A null parent makes the widget a top-level window; quitting on close is turned off, so
    // closing a form does not end the application by that alone.
    auto* w = new TControlWidget(this, nullptr);
    w->setAttribute(Qt::WA_QuitOnClose, false);
    w->setFocusPolicy(Qt::StrongFocus);
    // FWidget is set before ApplyWindowFlags, which does nothing while it is null.
    FWidget = w;
    ApplyWindowFlags();
    return w;
}

void TForm::SetVisible(bool visible)
{
    // Returns only when both the flag and the real widget already match, so a window hidden by the
    // window system can be shown again with the same value.
    if (visible == FVisible && Widget()->isVisible() == visible)
        return;
    FVisible = visible;
    QWidget* w = Widget();
    if (visible) {
        // Placement by FPosition happens on the first show only; later shows keep wherever the
        // form was moved. Example: a 640 by 480 form centred on a 1920 by 1040 work area at (0, 0)
        // goes to (640, 280).
        if (!FShownOnce) {
            FShownOnce = true;
            QRect avail;
            // The first screen is used, its work area when valid and its full bounds otherwise;
            // with no screen the position is left as is.
            if (const std::vector<TScreenInfo> screens = Screens(); !screens.empty())
                avail = screens[0].WorkArea.isValid() ? screens[0].WorkArea : screens[0].Bounds;
            if (FPosition == TFormPosition::ScreenCenter || FPosition == TFormPosition::DesktopCenter) {
                if (avail.isValid())
                    SetPosition(QPointF(avail.left() + (avail.width() - Width()) / 2,
                                        avail.top() + (avail.height() - Height()) / 2));
            } else if (FPosition == TFormPosition::MainFormCenter || FPosition == TFormPosition::OwnerFormCenter) {
                // MainFormCenter uses the main form; OwnerFormCenter prefers an owning form and
                // falls back to the main form. A form is never centred on itself.
                TForm* over = Application().MainForm();
                if (FPosition == TFormPosition::OwnerFormCenter)
                    if (auto* owner = dynamic_cast<TForm*>(Owner()))
                        over = owner;
                if (over && over != this)
                    SetPosition(QPointF(over->Left() + (over->Width() - Width()) / 2,
                                        over->Top() + (over->Height() - Height()) / 2));
            }
        }
        if (FFormStyle == TFormStyle::Popup)
            Application().FPopups.push_back(this);
        w->show();
        // Iterates over a copy, so a handler that adds or removes children cannot invalidate the
        // loop.
        for (TControl* child : std::vector<TControl*>(FChildren))
            child->NotifyAncestorVisible(true);
        if (OnShow)
            OnShow(this);
    } else {
        auto& popups = Application().FPopups;
        popups.erase(std::remove(popups.begin(), popups.end(), this), popups.end());
        w->hide();
        for (TControl* child : std::vector<TControl*>(FChildren))
            child->NotifyAncestorVisible(false);
        if (OnHide)
            OnHide(this);
        // Hiding a modal form ends its loop; ShowModal then reports 2 when no result was set.
        if (FModalLoop)
            FModalLoop->exit();
    }
}

QString TForm::Caption() const { return Widget()->windowTitle(); }
void TForm::SetCaption(const QString& caption) { Widget()->setWindowTitle(caption); }

QRect TForm::WindowFrame() const
{
    QWidget* w = Widget();
    // Before the window is shown, the client geometry is returned in place of the decorated frame.
    return w->isVisible() ? w->frameGeometry() : w->geometry();
}

void TForm::SetWindowFrame(const QRect& frame)
{
    QWidget* w = Widget();
    // The decoration the window manager adds around the client area, known once shown.
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    // Example: outer (100,100)-(899,699) and inner (108,131)-(891,691) give l 8, t 31, r 8, b 8,
    // so an 800-wide frame yields bounds 784 wide.
    const int l = inner.left() - outer.left(), t = inner.top() - outer.top();
    const int r = outer.right() - inner.right(), b = outer.bottom() - inner.bottom();
    SetBounds(float(frame.left() + l), float(frame.top() + t), float(frame.width() - l - r),
              float(frame.height() - t - b));
}

void TForm::WindowGeometryChanged()
{
    // The window system moved or resized the window: the bounds follow without setting it back.
    const QRect g = Widget()->geometry();
    const QRectF r(g);
    // Identical geometry changes nothing and sends no notification.
    if (r == FBounds)
        return;
    const bool resized = r.size() != FBounds.size();
    // Keeps the size from before this resize for alignment when none was recorded yet; a size
    // already recorded stays.
    if (resized && !FLastAlignSize.isValid())
        FLastAlignSize = FBounds.size();
    FBounds = r;
    NotifyAbsoluteChanged();
    // A move only notifies about the absolute position; Resize and Realign run only when the size
    // changed.
    if (resized) {
        Resize();
        Realign();
    }
}

void TForm::ApplyWindowFlags()
{
    QWidget* w = FWidget;
    if (!w)
        return;
    // Flags are rebuilt from scratch each time, so hints of an earlier style never linger.
    Qt::WindowFlags f = Qt::Window;
    switch (FBorderStyle) {
    case TFormBorderStyle::None: f |= Qt::FramelessWindowHint; break;
    case TFormBorderStyle::Single: f |= Qt::MSWindowsFixedSizeDialogHint; break;
    case TFormBorderStyle::Sizeable: break;
    case TFormBorderStyle::ToolWindow:
    // Tool-window styles replace the Window type with Tool.
    case TFormBorderStyle::SizeToolWin: f = Qt::Tool; break;
    }
    // Bordered styles use CustomizeWindowHint, so only the title, the close button and the chosen
    // icons appear.
    if (FBorderStyle != TFormBorderStyle::None) {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (FBorderIcons & biSystemMenu)
            f |= Qt::WindowSystemMenuHint;
        if (FBorderIcons & biMinimize)
            f |= Qt::WindowMinimizeButtonHint;
        if (FBorderIcons & biMaximize)
            f |= Qt::WindowMaximizeButtonHint;
        if (FBorderIcons & biHelp)
            f |= Qt::WindowContextHelpButtonHint;
    }
    if (FFormStyle == TFormStyle::StayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    else if (FFormStyle == TFormStyle::Popup)
        f = (f & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // setWindowFlags hides the window, which is why RecreateWindow shows it again; the geometry is
    // reapplied afterwards.
    w->setWindowFlags(f);
    w->setAttribute(Qt::WA_TranslucentBackground, FTransparency);
    ApplyGeometry();
}

void TForm::RecreateWindow()
{
    // Qt makes the native window anew when the flags change; it is hidden on the way.
    const bool shown = FWidget && FWidget->isVisible();
    ApplyWindowFlags();
    if (shown)
        FWidget->show();
}

void TForm::SetBorderStyle(TFormBorderStyle v)
{
    if (v == FBorderStyle)
        return;
    FBorderStyle = v;
    RecreateWindow();
}

void TForm::SetBorderIcons(TBorderIcons v)
{
    if (v == FBorderIcons)
        return;
    FBorderIcons = v;
    RecreateWindow();
}

void TForm::SetFormStyle(TFormStyle v)
{
    if (v == FFormStyle)
        return;
    FFormStyle = v;
    RecreateWindow();
}

void TForm::SetTransparency(bool v)
{
    if (v == FTransparency)
        return;
    FTransparency = v;
    RecreateWindow();
}

float TForm::Opacity() const { return float(Widget()->windowOpacity()); }
// Values outside 0 to 1 are clamped: 1.5 becomes 1.
void TForm::SetOpacity(float v) { Widget()->setWindowOpacity(std::clamp(v, 0.0f, 1.0f)); }

TWindowState TForm::WindowState() const
{
    const Qt::WindowStates s = Widget()->windowState();
    if (s & Qt::WindowMinimized)
        return TWindowState::wsMinimized;
    if (s & Qt::WindowMaximized)
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState v)
{
    // Only the minimized and maximized bits are replaced; other state bits such as full screen are
    // kept.
    Qt::WindowStates s = Widget()->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (v == TWindowState::wsMinimized)
        s |= Qt::WindowMinimized;
    else if (v == TWindowState::wsMaximized)
        s |= Qt::WindowMaximized;
    Widget()->setWindowState(s);
}

// --- modal display and closing ---

TModalResult TForm::ShowModal()
{
    RtlAssert(!FModalLoop, QStringLiteral("The form is shown modally already"));
    // 0 means no result yet; any non-zero value ends the loop.
    FModalResult = 0;
    QWidget* w = Widget();
    const Qt::WindowModality oldModality = w->windowModality();
    const bool wasVisible = w->isVisible();
    if (wasVisible)
        w->hide(); // modality changes only take effect on a hidden window
    // ApplicationModal blocks input to every other window while the loop runs.
    w->setWindowModality(Qt::ApplicationModal);
    Show();
    Activate();
    QEventLoop loop;
    FModalLoop = &loop;
    const std::shared_ptr<bool> alive = FAlive;
    // An exit of the loop while none of the three conditions holds just runs the loop again.
    while (*alive && FModalResult == 0 && w->isVisible())
        loop.exec(QEventLoop::DialogExec);
    // Only the local copy of the flag is read here; no member is touched after the form was freed.
    if (!*alive)
        return 2; // freed while shown: as if closed
    FModalLoop = nullptr;
    // Ending without a result, as by hiding the window, reports 2.
    const TModalResult result = FModalResult == 0 ? 2 : FModalResult;
    if (w->isVisible())
        Hide();
    // The earlier modality is restored, so a form shown modeless before goes back to modeless.
    w->setWindowModality(oldModality);
    return result;
}

void TForm::SetModalResult(TModalResult v)
{
    FModalResult = v;
    // Setting 0 leaves the loop running.
    if (v != 0 && FModalLoop)
        FModalLoop->exit();
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    // OnCloseQuery vetoes by clearing canClose; nothing else happens then.
    if (!CloseQuery())
        return;
    // caHide applies when OnClose leaves the action unchanged.
    TCloseAction action = TCloseAction::caHide;
    if (OnClose)
        OnClose(this, action);
    switch (action) {
    case TCloseAction::caNone:
        return;
    case TCloseAction::caMinimize:
        SetWindowState(TWindowState::wsMinimized);
        return;
    case TCloseAction::caHide:
    case TCloseAction::caFree:
        // A modal form closed without a result makes ShowModal report 2.
        if (FModalLoop && FModalResult == 0)
            FModalResult = 2;
        Hide();
        // caFree hides first and defers the deletion through Release, so the callers still on the
        // stack finish before the form goes.
        if (action == TCloseAction::caFree)
            Release();
        return;
    }
}

void TForm::WindowCloseRequested() { Close(); }

// Queues destroy on the application's event loop; it runs only if the flag still exists and is
// true, so a form freed in the meantime is not deleted twice.
void DestroyLater(std::weak_ptr<bool> alive, std::function<void()> destroy)
{
    QMetaObject::invokeMethod(
        qApp,
        [alive = std::move(alive), destroy = std::move(destroy)] {
            if (auto a = alive.lock(); a && *a)
                destroy();
        },
        Qt::QueuedConnection);
}

void TForm::Release() { DestroyLater(FAlive, [this] { delete this; }); }

// --- activation and focus ---

void TForm::Activate()
{
    QWidget* w = Widget();
    // Raising before activating brings the window to the front as well as giving it input.
    w->raise();
    w->activateWindow();
}

bool TForm::Active() const { return FWidget && FWidget->isActiveWindow(); }

void TForm::WindowActivationChanged()
{
    const bool active = Active();
    // Repeated notifications of the same state are ignored, so OnActivate and OnDeactivate fire
    // once per change.
    if (active == FWasActive)
        return;
    FWasActive = active;
    if (active)
        Activated();
    else
        Deactivated();
}

void TForm::Activated()
{
    if (OnActivate)
        OnActivate(this);
}

void TForm::Deactivated()
{
    if (OnDeactivate)
        OnDeactivate(this);
}

void TForm::SetActiveControl(TControl* control)
{
    // Null clears the active control and gives focus to the form's own widget.
    if (!control) {
        FActiveControl = nullptr;
        Widget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A control on another form is ignored.
    if (control->ParentForm() == this)
        control->SetFocus();
}

void TForm::ControlGone(TControl* control)
{
    if (FActiveControl == control)
        FActiveControl = nullptr;
}

namespace {
// Depth-first: each visible, enabled control is followed by its own tab list; a hidden or disabled
// control's whole subtree is skipped.
void CollectTabList(const TControl* parent, std::vector<TControl*>& out)
{
    for (TControl* c : parent->TabList()) {
        if (!c->Visible() || !c->Enabled())
            continue;
        out.push_back(c);
        CollectTabList(c, out);
    }
}
} // namespace

void TForm::SelectNextControl(bool forward)
{
    std::vector<TControl*> all;
    CollectTabList(this, all);
    std::vector<TControl*> list;
    // Only focusable controls are candidates, but containers that cannot take focus still
    // contribute their children.
    std::copy_if(all.begin(), all.end(), std::back_inserter(list), [](TControl* c) { return c->CanFocus(); });
    if (list.empty())
        return;
    auto it = std::find(list.begin(), list.end(), FActiveControl);
    size_t i;
    // With no active control in the list, forward starts at the first and backward at the last.
    // Example: 4 controls with the active one at index 0, backward gives (0 + 4 - 1) % 4 = 3.
    if (it == list.end())
        i = forward ? 0 : list.size() - 1;
    else
        i = forward ? (size_t(it - list.begin()) + 1) % list.size() : (size_t(it - list.begin()) + list.size() - 1) % list.size();
    list[i]->SetFocus();
}

void TForm::KeyDown(uint16_t& key, QChar& keyChar, TShiftState shift)
{
    // Keys go to the active control only while it actually holds focus, and a key already consumed
    // (0 with no character) is not passed on.
    TControl* target = FActiveControl && FActiveControl->IsFocused() ? FActiveControl : nullptr;
    if (target && (key != 0 || !keyChar.isNull()))
        target->KeyDown(key, keyChar, shift);
    // Tab moves focus after the control had its chance to consume it; Shift reverses the
    // direction, Ctrl, Alt or Command leave it alone, and the key is then cleared.
    if (key == 0x09 && !(shift & (ssCtrl | ssAlt | ssCommand))) {
        SelectNextControl(!(shift & ssShift));
        key = 0;
    }
}

void TForm::FormMouseWheel(TControl* under, const QPointF&, TShiftState shift, int wheelDelta, bool& handled)
{
    // The wheel goes from the control under the pointer up through its parents until one sets
    // handled.
    for (TControl* target = under; target && !handled; target = target->Parent())
        target->MouseWheel(shift, wheelDelta, handled);
}

void TForm::KeyUp(uint16_t& key, QChar& keyChar, TShiftState shift)
{
    TControl* target = FActiveControl && FActiveControl->IsFocused() ? FActiveControl : nullptr;
    if (target && (key != 0 || !keyChar.isNull()))
        target->KeyUp(key, keyChar, shift);
}

// --- displays ---

int TForm::ScreenIndex() const
{
    // The screen holding the frame's centre; a centre off every screen gives 0.
    const int i = ScreenIndexAt(WindowFrame().center());
    return i < 0 ? 0 : i;
}

void TForm::PlaceOnScreen(int screenIndex)
{
    const std::vector<TScreenInfo> screens = Screens();
    if (screenIndex < 0 || size_t(screenIndex) >= screens.size())
        return;
    const QRect area = screens[size_t(screenIndex)].WorkArea.isValid() ? screens[size_t(screenIndex)].WorkArea
                                                                        : screens[size_t(screenIndex)].Bounds;
    const QRect frame = WindowFrame();
    // The frame is shrunk to fit the area and centred. Example: a 1000 by 800 frame on a 1280 by
    // 720 area at (0, 0) becomes 1000 by 720 at (140, 0).
    const int w = std::min(frame.width(), area.width()), h = std::min(frame.height(), area.height());
    QRect placed(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
    // The window moves to the QScreen whose geometry equals the chosen screen's bounds.
    if (QWindow* win = Widget()->windowHandle())
        for (QScreen* s : QGuiApplication::screens())
            if (s->geometry() == screens[size_t(screenIndex)].Bounds)
                win->setScreen(s);
    SetWindowFrame(placed);
}

// Leaves both values unchanged, so the screen's own size is used.
void TForm::FullScreenMessage(uint32_t, intptr_t&, intptr_t&) {}

void TForm::SetFullScreen(bool on)
{
    if (on == FFullScreen)
        return;
    QWidget* w = Widget();
    if (on) {
        const std::vector<TScreenInfo> screens = Screens();
        const int index = ScreenIndex();
        if (size_t(index) >= screens.size())
            return;
        const QRect bounds = screens[size_t(index)].Bounds;
        // Width goes in the low 16 bits and height in the high 16 bits; 1920 by 1080 packs as 1920
        // | 1080 << 16.
        intptr_t size = intptr_t((uint32_t(bounds.width()) & 0xFFFF) | ((uint32_t(bounds.height()) & 0xFFFF) << 16));
        intptr_t result = 0;
        FullScreenMessage(FullScreenContentSizeMessage, size, result);
        intptr_t options = 0;
        intptr_t proposed = 0;
        FullScreenMessage(FullScreenOptionsMessage, options, proposed);
        // The size, possibly changed by the message, is unpacked the same way.
        const int width = int(size & 0xFFFF), height = int((size >> 16) & 0xFFFF);
        // The normal frame is saved before the change so that leaving full screen can restore it.
        FNormalFrame = WindowFrame();
        FFullScreen = true;
        for (QScreen* s : QGuiApplication::screens())
            if (s->geometry() == bounds && w->windowHandle())
                w->windowHandle()->setScreen(s);
        SetBounds(float(bounds.left()), float(bounds.top()), float(width), float(height));
        w->setWindowState(w->windowState() | Qt::WindowFullScreen);
        // The window system may place a full-screen window itself; the content size asked for holds.
        SetBounds(float(bounds.left()), float(bounds.top()), float(width), float(height));
    } else {
        FFullScreen = false;
        w->setWindowState(w->windowState() & ~Qt::WindowFullScreen);
        // With no valid saved frame the window stays where the window system put it.
        if (FNormalFrame.isValid())
            SetWindowFrame(FNormalFrame);
    }
}

} // namespace Ui
