/*
 * Implements the VCL-style control layer on top of the platform's Ui::TControl. Platform mouse,
 * key, wheel, focus and drag events are rebuilt as Windows-style messages and sent through
 * Dispatch, where TVclControl and TWinControl turn them into VCL events and hand what is left back
 * to the platform. TWinControl adds window handles, child and tab-order lists, showing state,
 * emulated scroll bars and auto size. TCustomControl and TGraphicControl paint through a
 * TControlCanvas, whose device contexts are kept in a locked shared list. Mouse capture, the
 * platform drop target and the one running drag live in file-level globals, which destructors and
 * FinalizeControls reset. A drag runs BeginDrag, DragInit, DragTo for each pointer move, and
 * DragDone; FindEnumAliases answers only after InitializeControls.
 */
#include "Compat/Controls/Controls.h"

#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/DragDrop.h"
#include "Compat/Controls/Keyboard.h"
#include "Compat/Controls/Mouse.h"
#include "Compat/Controls/ScrollBars.h"
#include "Compat/WinApi/WindowScrolling.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/WinApi/DataObjects.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/Messages.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Locks.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QWidget>
#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// std::nearbyint under the default rounding mode sends halves to the even neighbour: 2.5 becomes
// 2, 3.5 becomes 4 and -0.5 becomes 0. The platform's float coordinates are turned into integers
// through it.
int32_t RoundToEven(double v) { return int32_t(std::nearbyint(v)); }

// The control that holds the mouse capture through its windowed parent.
TVclControl* GCaptureControl = nullptr;

// The control under the platform drag that is running.
TVclControl* GDropTarget = nullptr;

// The drag between our controls that is running (one at a time).
struct TDragOperationState {
    // The control being dragged. GDragSentinel here means EndDrag arrived while no drag ran, and
    // DragControl reports that as none.
    TVclControl* Control = nullptr;
    TDragObject* Object = nullptr;
    // True when DragInitControl made the drag object itself because OnStartDrag supplied none;
    // DragEventSource then shows handlers the control rather than the object.
    bool InternalObject = false;
    // Screen position at DragInit, against which DragTo measures the threshold.
    TPoint StartPos;
    HCURSOR SaveCursor = 0;
    // Pixels the pointer must move on an axis before a drag that did not start at once becomes
    // active.
    int32_t Threshold = 0;
    // adNone until the drag starts, either at once or past the threshold; then adDrag or adDock,
    // from the control's DragKind.
    TActiveDrag Active = adNone;
    // The object DragDone is finishing. Any drag object constructed meanwhile clears this, which
    // stops DragDone from deleting the old one.
    TDragObject* Save = nullptr;
    TDragImageList* ImageList = nullptr;
    // Runs the platform's drag loop when set through SetPlatformDragStarter; without it DragInit
    // calls RunPlatformDrag.
    TPlatformDragStarter Starter;
};
TDragOperationState GDrag;
// Marker put into GDrag.Control by EndDrag when no drag runs, so that a BeginDrag in progress
// stops. It is created by DragSentinel and deleted by FinalizeControls.
TVclControl* GDragSentinel = nullptr;
// Created together with GDragSentinel, handed out by SecondDragSentinel and deleted with it.
TVclControl* GSecondDragSentinel = nullptr;

// The windowed controls registered as dock sites.
std::unique_ptr<std::vector<TWinControl*>> GDockSiteList;

// The control canvases that own a device context, locked around every access.
struct TCanvasList {
    // Recursive because FreeHandle takes the lock while CreateHandle and FreeDeviceContext already
    // hold it.
    std::recursive_mutex Lock;
    std::vector<TControlCanvas*> Items;
};
// Function-local static, built on first use and shared by every control canvas.
TCanvasList& CanvasList()
{
    static TCanvasList list;
    return list;
}

// A control that goes is no longer the one being dragged (defined with the drag operation).
void ForgetDragControl(TVclControl* control);
// What the drag events get as the source: the dragged control when the drag object was made by
// the drag operation itself, else the drag object.
TObject* DragEventSource(TObject* source);

// The pointer position in screen coordinates, read from the platform at call time.
TPoint CursorPos()
{
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

} // namespace

// Packs a shift state into the MK_ flags of a mouse message's WParam: ssShift|ssLeft gives
// MK_SHIFT|MK_LBUTTON. Flags without an MK_ counterpart here, such as ssAlt, are dropped; the key
// messages carry Alt as AltMask in LParam instead.
uint32_t KeysFromShiftState(TShiftState shift)
{
    uint32_t keys = 0;
    if (shift & Ui::ssLeft) keys |= MK_LBUTTON;
    if (shift & Ui::ssRight) keys |= MK_RBUTTON;
    if (shift & Ui::ssMiddle) keys |= MK_MBUTTON;
    if (shift & Ui::ssShift) keys |= MK_SHIFT;
    if (shift & Ui::ssCtrl) keys |= MK_CONTROL;
    if (shift & Ui::ssCommand) keys |= MK_COMMAND;
    if (shift & Ui::ssDouble) keys |= MK_DOUBLE;
    return keys;
}

// The inverse of KeysFromShiftState for the same seven flags; any other bits of keys are ignored.
TShiftState ShiftStateFromKeys(uint32_t keys)
{
    TShiftState s = 0;
    if (keys & MK_LBUTTON) s |= Ui::ssLeft;
    if (keys & MK_RBUTTON) s |= Ui::ssRight;
    if (keys & MK_MBUTTON) s |= Ui::ssMiddle;
    if (keys & MK_SHIFT) s |= Ui::ssShift;
    if (keys & MK_CONTROL) s |= Ui::ssCtrl;
    if (keys & MK_COMMAND) s |= Ui::ssCommand;
    if (keys & MK_DOUBLE) s |= Ui::ssDouble;
    return s;
}

// ---- TMargins, TPadding, TSizeConstraints ----

void TMargins::DeclareProperties(TPropertyList& p)
{
    // The defaults of 3 match InitDefaults.
    p.Integer("Left", &TMargins::Left, &TMargins::SetLeft).Default(3);
    p.Integer("Top", &TMargins::Top, &TMargins::SetTop).Default(3);
    p.Integer("Right", &TMargins::Right, &TMargins::SetRight).Default(3);
    p.Integer("Bottom", &TMargins::Bottom, &TMargins::SetBottom).Default(3);
}

TMargins::TMargins(TVclControl* control) : FControl(control)
{
    // The qualified call runs the TMargins version. TPadding's constructor then overwrites all
    // four values with 0.
    TMargins::InitDefaults();
}

void TMargins::InitDefaults() { FLeft = FTop = FRight = FBottom = 3; }

void TMargins::AssignTo(TPersistent* dest) const
{
    // Copies only into an object of exactly the same class, so a TPadding and a TMargins do not
    // assign to each other here and fall to inherited::AssignTo. The target's OnChange fires once,
    // after all four values are in.
    if (auto* d = dynamic_cast<TMargins*>(dest); d && d->ClassType() == ClassType()) {
        d->FLeft = FLeft;
        d->FTop = FTop;
        d->FRight = FRight;
        d->FBottom = FBottom;
        d->Change();
        return;
    }
    inherited::AssignTo(dest);
}

void TMargins::Change()
{
    if (OnChange)
        OnChange(this);
}

void TMargins::SetMargin(int32_t& field, int32_t v)
{
    // An unchanged value fires no OnChange, so the owning control's RequestAlign runs only for
    // real changes.
    if (field == v)
        return;
    field = v;
    Change();
}

void TMargins::SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // All four sides change with a single OnChange instead of up to four from the single setters.
    if (left == FLeft && top == FTop && right == FRight && bottom == FBottom)
        return;
    FLeft = left;
    FTop = top;
    FRight = right;
    FBottom = bottom;
    Change();
}

int32_t TMargins::GetControlBound(int index) const
{
    // Indexes 0 to 3 read the current left, top, width and height, and 4 to 7 the explicit bounds.
    // When the control aligns with margins and has a parent, the box is widened by the margins: a
    // left of 10 with margin 3 reads 7, and a width of 50 with side margins of 3 reads 56. Without
    // a control every bound is 0.
    if (!FControl)
        return 0;
    const bool withMargins = FControl->AlignWithMargins() && FControl->Parent();
    const TRect e = FControl->ExplicitBounds();
    const int32_t values[8] = {FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height(),
                               e.Left, e.Top, e.Width(), e.Height()};
    int32_t v = values[index];
    if (!withMargins)
        return v;
    switch (index % 4) {
    case 0: return v - FLeft;
    case 1: return v - FTop;
    case 2: return v + FLeft + FRight;
    default: return v + FTop + FBottom;
    }
}

void TMargins::SetControlBounds(int32_t left, int32_t top, int32_t width, int32_t height, bool aligning)
{
    // The inverse of GetControlBound: the control is placed inside the given outer box, so left 7
    // and width 56 with margins of 3 give SetBounds(10, ..., 50, ...). With aligning, csAligning
    // is set only for the duration of SetBounds.
    if (!FControl)
        return;
    if (aligning)
        FControl->SetControlState(FControl->ControlState() | csAligning);
    if (FControl->AlignWithMargins() && FControl->Parent())
        FControl->SetBounds(left + FLeft, top + FTop, width - FLeft - FRight, height - FTop - FBottom);
    else
        FControl->SetBounds(left, top, width, height);
    if (aligning)
        FControl->SetControlState(FControl->ControlState() & ~csAligning);
}

void TPadding::DeclareProperties(TPropertyList& p)
{
    p.Integer("Left", &TPadding::Left, &TPadding::SetLeft).Default(0);
    p.Integer("Top", &TPadding::Top, &TPadding::SetTop).Default(0);
    p.Integer("Right", &TPadding::Right, &TPadding::SetRight).Default(0);
    p.Integer("Bottom", &TPadding::Bottom, &TPadding::SetBottom).Default(0);
}

// Padding starts at 0 on every side, unlike the margins' 3, matching the declared defaults.
TPadding::TPadding(TVclControl* control) : TMargins(control) { FLeft = FTop = FRight = FBottom = 0; }

void TSizeConstraints::DeclareProperties(TPropertyList& p)
{
    p.Integer("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
    p.Integer("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
    p.Integer("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0);
    p.Integer("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0);
}

void TSizeConstraints::AssignTo(TPersistent* dest) const
{
    // Accepts any TSizeConstraints, subclasses included, unlike TMargins::AssignTo. The values are
    // copied as they are, without the min/max adjustment of SetConstraints.
    if (auto* d = dynamic_cast<TSizeConstraints*>(dest)) {
        d->FMaxHeight = FMaxHeight;
        d->FMaxWidth = FMaxWidth;
        d->FMinHeight = FMinHeight;
        d->FMinWidth = FMinWidth;
        d->Change();
        return;
    }
    inherited::AssignTo(dest);
}

void TSizeConstraints::Change()
{
    if (OnChange)
        OnChange(this);
}

void TSizeConstraints::SetConstraints(int index, int32_t value)
{
    value = std::max(0, value); // a constraint size is never negative
    switch (index) {
    case 0:
        if (value == FMaxHeight)
            return;
        FMaxHeight = value;
        if (value > 0 && value < FMinHeight)
            FMinHeight = value;
        break;
    case 1:
        if (value == FMaxWidth)
            return;
        FMaxWidth = value;
        if (value > 0 && value < FMinWidth)
            FMinWidth = value;
        break;
    case 2:
        if (value == FMinHeight)
            return;
        FMinHeight = value;
        if (FMaxHeight > 0 && value > FMaxHeight)
            FMaxHeight = value;
        break;
    default:
        if (value == FMinWidth)
            return;
        FMinWidth = value;
        if (FMaxWidth > 0 && value > FMaxWidth)
            FMaxWidth = value;
        break;
    }
    Change();
}

// ---- TStyledControlIntermediate ----

TStyledControlIntermediate::TStyledControlIntermediate(TComponent* owner) : Ui::TControl(owner) {}

LRESULT TStyledControlIntermediate::Perform(uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    // Runs the message synchronously through Dispatch and returns whatever Result the handlers
    // left, 0 when none set one.
    TMessage m{msg, wParam, lParam, 0};
    Dispatch(m);
    return m.Result;
}

// Messages no handler claims end here and are dropped, with Result left as it was.
void TStyledControlIntermediate::DefaultHandler(TMessage&) {}

void TStyledControlIntermediate::PlatformMouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    // The platform's MouseUp runs with FInPlatformMouseUp set, so Click ignores the click the
    // platform raises from it. The earlier value is restored on return and on an exception, so
    // nested calls leave the flag as they found it.
    const bool was = FInPlatformMouseUp;
    FInPlatformMouseUp = true;
    try {
        inherited::MouseUp(button, shift, x, y);
    } catch (...) {
        FInPlatformMouseUp = was;
        throw;
    }
    FInPlatformMouseUp = was;
}

void TStyledControlIntermediate::Dispatch(TMessage& m)
{
    // The end of TVclControl::Dispatch's inherited calls. Each message is handed back to the
    // platform control as the matching platform call, or dropped.
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CHAR:
        return; // the platform's handling runs from the VCL operations
    // Right and middle releases do reach the platform, with the platform's click masked by
    // PlatformMouseUp.
    case WM_RBUTTONUP:
        PlatformMouseUp(mbRight, ShiftStateFromKeys(uint32_t(m.WParam)), LParamX(m.LParam), LParamY(m.LParam));
        return;
    case WM_MBUTTONUP:
        PlatformMouseUp(mbMiddle, ShiftStateFromKeys(uint32_t(m.WParam)), LParamX(m.LParam), LParamY(m.LParam));
        return;
    case WM_KEYDOWN:
    // From TVclControl::Dispatch these arrive only when DoKeyDown or DoKeyUp left the key nonzero,
    // so the platform sees only keys OnKeyDown and OnKeyUp did not consume. The shift state is the
    // one KeyDown or KeyUp saved, because the message carries none beyond the Alt bit.
    case WM_KEYUP: {
        uint16_t key = uint16_t(m.WParam);
        QChar ch;
        if (m.Msg == WM_KEYDOWN)
            inherited::KeyDown(key, ch, FKeyEventShiftState);
        else
            inherited::KeyUp(key, ch, FKeyEventShiftState);
        return;
    }
    default:
        DefaultHandler(m);
    }
}

void TStyledControlIntermediate::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    // Turns a platform button press into the Windows-style down message: the held buttons and keys
    // go as MK_ flags into WParam, and the rounded client point is packed into LParam.
    uint32_t msg = button == mbLeft ? WM_LBUTTONDOWN : button == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    // A double click becomes the button's DBLCLK message only for a windowed control whose window
    // class has CS_DBLCLKS, which TWinControl::CreateParams sets. Non-windowed controls always get
    // a second plain press.
    if (shift & Ui::ssDouble)
        if (auto* win = dynamic_cast<TWinControl*>(this); win && (win->CreateParamsUsed().WindowClass.style & CS_DBLCLKS))
            msg += 2; // the button's double-click message
    Perform(msg, KeysFromShiftState(shift), PointToLParam(RoundToEven(x), RoundToEven(y)));
}

void TStyledControlIntermediate::MouseMove(TShiftState shift, float x, float y)
{
    Perform(WM_MOUSEMOVE, KeysFromShiftState(shift), PointToLParam(RoundToEven(x), RoundToEven(y)));
}

void TStyledControlIntermediate::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    // The released button's own flag is removed first, because after the release it is no longer
    // held: a left release with ssLeft|ssShift sends MK_SHIFT only.
    const uint32_t msg = button == mbLeft ? WM_LBUTTONUP : button == mbRight ? WM_RBUTTONUP : WM_MBUTTONUP;
    const uint32_t keys = KeysFromShiftState(shift & ~Ui::ButtonShift(button));
    Perform(msg, keys, PointToLParam(RoundToEven(x), RoundToEven(y)));
}

void TStyledControlIntermediate::MouseWheel(TShiftState shift, int wheelDelta, bool& handled)
{
    // A turn the platform marks as horizontal becomes WM_MOUSEHWHEEL. WParam carries the MK_ flags
    // and the delta, and LParam carries the cursor in screen coordinates, not client ones.
    const uint32_t msg = (shift & Ui::ssHorizontal) ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
    const TPoint p = CursorPos();
    const LRESULT r = Perform(msg, WheelWParam(uint16_t(KeysFromShiftState(shift)), int16_t(wheelDelta)), PointToLParam(p.X, p.Y));
    // CM_MOUSEWHEEL has already climbed the chain of our controls: the platform's own climb
    // would hand the same turn to each of them again and count it twice.
    handled = r != 0 || dynamic_cast<TVclControl*>(Parent()) != nullptr;
}

void TStyledControlIntermediate::KeyDown(uint16_t& key, QChar& keyChar, TShiftState shift)
{
    // Saved for the handlers, since the key messages carry no shift state beyond the Alt bit.
    FKeyEventShiftState = shift;
    // The key event being dispatched decides key and character (layout, Ctrl combinations);
    // a call without one (code that hands a key on) keeps what it was given.
    const TKeyEventMessages k = KeyMessagesFromCurrentEvent();
    // Fallback messages built from the caller's key and character, used only when no key-down
    // event is being dispatched.
    TMessage down{WM_KEYDOWN, WPARAM(key), LPARAM((shift & Ui::ssAlt) ? AltMask : 0), 0};
    TMessage chr{WM_CHAR, WPARAM(keyChar.unicode()), down.LParam, 0};
    bool sendChar = !keyChar.isNull();
    if (k.IsKeyEvent && k.IsKeyDown) {
        down = k.KeyMessage();
        chr = k.CharMessage();
        sendChar = k.SendChar;
    }
    // The down message goes first. Its WParam, possibly changed by a handler, is handed back
    // through key, so a handler that sets it to 0 reports the key as consumed.
    Dispatch(down);
    key = uint16_t(down.WParam);
    // The character comes also after an OnKeyDown that cleared the key.
    if (sendChar) {
        Dispatch(chr);
        keyChar = QChar(uint16_t(chr.WParam));
    }
}

void TStyledControlIntermediate::KeyUp(uint16_t& key, QChar&, TShiftState shift)
{
    // Same scheme as KeyDown without a character message; the current event's message replaces the
    // fallback only for a key-up event.
    FKeyEventShiftState = shift;
    const TKeyEventMessages k = KeyMessagesFromCurrentEvent();
    TMessage up{WM_KEYUP, WPARAM(key), LPARAM((shift & Ui::ssAlt) ? AltMask : 0), 0};
    if (k.IsKeyEvent && !k.IsKeyDown)
        up = k.KeyMessage();
    Dispatch(up);
    key = uint16_t(up.WParam);
}

void TStyledControlIntermediate::MouseEnter()
{
    // The platform's own handling runs first, then the control hears CM_MOUSEENTER.
    inherited::MouseEnter();
    Perform(CM_MOUSEENTER);
}

void TStyledControlIntermediate::MouseLeave()
{
    inherited::MouseLeave();
    // TVclControl::Dispatch renames this WM_MOUSELEAVE to CM_MOUSELEAVE for its handlers.
    Perform(WM_MOUSELEAVE);
}

void TStyledControlIntermediate::DoEnter()
{
    inherited::DoEnter();
    // FFocused changes before WM_SETFOCUS goes out, so handlers of the message already see the new
    // state; DoExit does the same for WM_KILLFOCUS.
    FFocused = true;
    Perform(WM_SETFOCUS);
}

void TStyledControlIntermediate::DoExit()
{
    inherited::DoExit();
    FFocused = false;
    Perform(WM_KILLFOCUS);
}

// ---- TVclControl ----

TVclControl::TVclControl(TComponent* owner) : TStyledControlIntermediate(owner)
{
    // The font starts with colour 0. Its height is cached in FFontHeight, so FontChanged can tell
    // a height change, which sets sfFont, from any other change.
    FFont = std::make_unique<TFont>();
    FFont->SetColor(0);
    FFontHeight = FFont->Height();
    FFont->OnChange = [this](TObject* sender) { FontChanged(sender); };
    FMargins = std::make_unique<TMargins>(this);
    // A margin change re-sends the margins to the platform layout; a constraint change re-applies
    // the bounds through AdjustSize.
    FMargins->OnChange = [this](TObject*) { RequestAlign(); };
    FConstraints = std::make_unique<TSizeConstraints>(this);
    FConstraints->OnChange = [this](TObject*) { AdjustSize(); };
    // With AutoCapture on, WMLButtonDown captures the mouse on a left press and WMLButtonUp
    // releases it.
    SetAutoCapture(true);
}

TVclControl::~TVclControl()
{
    // The file-level capture, drop target and drag references are cleared so none keeps pointing
    // at this control. The windowed parent's child and tab lists drop it as well.
    if (GCaptureControl == this)
        GCaptureControl = nullptr;
    if (GDropTarget == this)
        GDropTarget = nullptr;
    ForgetDragControl(this);
    if (auto* win = dynamic_cast<TWinControl*>(Parent()))
        win->RemoveChild(this);
    FConstraints.reset();
    FMargins.reset();
    FFont.reset();
}

// Integer views of the platform's float geometry, rounded half to even: a left of 10.5 reads 10.
int32_t TVclControl::Left() const { return RoundToEven(Ui::TControl::Left()); }
int32_t TVclControl::Top() const { return RoundToEven(Ui::TControl::Top()); }
int32_t TVclControl::Width() const { return RoundToEven(Ui::TControl::Width()); }
int32_t TVclControl::Height() const { return RoundToEven(Ui::TControl::Height()); }

void TVclControl::SetLeft(int32_t v)
{
    SetBounds(v, Top(), Width(), Height());
    // Setting Left or Top marks sfLeft or sfTop in FScalingFlags; the width and height setters
    // mark nothing.
    FScalingFlags |= sfLeft;
}

void TVclControl::SetTop(int32_t v)
{
    SetBounds(Left(), v, Width(), Height());
    FScalingFlags |= sfTop;
}

void TVclControl::SetWidth(int32_t v) { SetBounds(Left(), Top(), v, Height()); }
void TVclControl::SetHeight(int32_t v) { SetBounds(Left(), Top(), Width(), v); }

void TVclControl::SetBounds(float x, float y, float width, float height)
{
    // Float bounds from the platform are rounded, then go through the integer version, so
    // OnCanResize and the constraints apply to them too.
    SetBounds(RoundToEven(x), RoundToEven(y), RoundToEven(width), RoundToEven(height));
}

bool TVclControl::CanResize(int32_t& newWidth, int32_t& newHeight)
{
    // OnCanResize may change the proposed size through the references or veto the resize by
    // clearing resize. Without a handler the size passes as given.
    bool resize = true;
    if (OnCanResize)
        OnCanResize(this, newWidth, newHeight, resize);
    return resize;
}

void TVclControl::DoConstrainedResize(int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth, int32_t& maxHeight)
{
    // OnConstrainedResize sees the constraint values for this call only and may change them;
    // FConstraints itself stays as it is.
    if (OnConstrainedResize)
        OnConstrainedResize(this, minWidth, minHeight, maxWidth, maxHeight);
}

void TVclControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // Limits of 0 are ignored. A width of 300 with MaxWidth 200 becomes 200, and a width of 30
    // with MinWidth 50 becomes 50.
    auto constrain = [this](int32_t& w, int32_t& h) {
        int32_t minW = FConstraints->MinWidth(), minH = FConstraints->MinHeight();
        int32_t maxW = FConstraints->MaxWidth(), maxH = FConstraints->MaxHeight();
        DoConstrainedResize(minW, minH, maxW, maxH);
        if (maxW > 0 && w > maxW)
            w = maxW;
        else if (minW > 0 && w < minW)
            w = minW;
        if (maxH > 0 && h > maxH)
            h = maxH;
        else if (minH > 0 && h < minH)
            h = minH;
    };
    // Order matters: OnCanResize may veto or change the size, the constraints then clamp it, and
    // an auto-sizing control may pick another size, which is clamped again only if it changed.
    if (!CanResize(width, height))
        return;
    constrain(width, height);
    if (FAutoSize) {
        const int32_t w = width, h = height;
        if (!CanAutoSize(width, height))
            return;
        if (w != width || h != height)
            constrain(width, height);
    }
    // Bounds equal to the current ones end here, with no repaint, message or realign.
    if (left == Left() && top == Top() && width == Width() && height == Height())
        return;
    // The parent repaints for the old area before the move and this control after it.
    // WM_WINDOWPOSCHANGED then reaches the control's handlers, and the children are realigned
    // unless the component is loading.
    InvalidateControl(Visible());
    Ui::TControl::SetBounds(float(left), float(top), float(width), float(height));
    Invalidate();
    Perform(WM_WINDOWPOSCHANGED);
    RequestAlign();
    if (!Loading())
        Realign();
}

void TVclControl::InvalidateControl(bool isVisible)
{
    // The whole parent is repainted, not only this control's rectangle. An unparented or hidden
    // control repaints nothing.
    if (!Parent() || !isVisible)
        return;
    Parent()->Repaint();
}

// Without a window the client area is the whole control, at origin 0,0.
TRect TVclControl::GetClientRect() const { return {0, 0, Width(), Height()}; }
// Never below 1: a zero-width control reports a client width of 1, and ClientHeight does the same.
int32_t TVclControl::ClientWidth() const { return std::max(1, GetClientRect().Right); }
int32_t TVclControl::ClientHeight() const { return std::max(1, GetClientRect().Bottom); }

void TVclControl::SetClientSize(int32_t width, int32_t height)
{
    // The non-client part stays constant: Width 100 with a client width of 96 and a wanted client
    // width of 200 gives Width 204.
    SetBounds(Left(), Top(), Width() + width - ClientWidth(), Height() + height - ClientHeight());
}

TPoint TVclControl::GetClientOrigin() const
{
    // Screen position of the client origin, taken from the platform's local-to-screen mapping and
    // rounded.
    const QPointF p = LocalToScreen(QPointF(0, 0));
    return {RoundToEven(p.x()), RoundToEven(p.y())};
}

TPoint TVclControl::ScreenToClient(const TPoint& p) const
{
    // A plain offset by the client origin: with the origin at (200,150), the screen point
    // (210,160) is client (10,10).
    const TPoint o = ClientOrigin();
    return {p.X - o.X, p.Y - o.Y};
}

TPoint TVclControl::ClientToScreen(const TPoint& p) const
{
    const QPointF s = LocalToScreen(QPointF(p.X, p.Y));
    return {RoundToEven(s.x()), RoundToEven(s.y())};
}

TRect TVclControl::ExplicitBounds() const
{
    const QRectF e = Ui::TControl::ExplicitBounds();
    // Each edge is rounded, and right and bottom are built from the rounded left, top, width and
    // height.
    const int32_t l = RoundToEven(e.left()), t = RoundToEven(e.top());
    return {l, t, l + RoundToEven(e.width()), t + RoundToEven(e.height())};
}

void TVclControl::SetParent(Ui::TControl* parent)
{
    // A windowed parent may redirect the child to another control through InsertionTarget. The
    // comparison uses the redirected target, so reparenting to the same place does nothing; the
    // old parent's lists lose the child before the platform move, and the new parent's lists gain
    // it after.
    if (auto* w = dynamic_cast<TWinControl*>(parent))
        parent = w->InsertionTarget(this);
    if (parent == Parent())
        return;
    if (auto* old = dynamic_cast<TWinControl*>(Parent()))
        old->RemoveChild(this);
    Ui::TControl::SetParent(parent);
    if (auto* now = dynamic_cast<TWinControl*>(parent))
        now->InsertChild(this);
}

void TVclControl::SetVisible(bool visible)
{
    if (visible == Visible())
        return;
    // VisibleChanging runs before the state changes and CM_VISIBLECHANGED after it, with WParam 1
    // for shown and 0 for hidden.
    VisibleChanging();
    Ui::TControl::SetVisible(visible);
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
    RequestAlign();
}

void TVclControl::SetEnabled(bool enabled)
{
    if (enabled == Enabled())
        return;
    Ui::TControl::SetEnabled(enabled);
    Perform(CM_ENABLEDCHANGED);
}

TVclControl* TVclControl::ControlAtPos(const TPoint& pos)
{
    // Style elements and hosted native views are no controls of ours: they answer nil, never a
    // failed cast.
    Ui::TControl* hit = ObjectAtPoint(LocalToScreen(QPointF(pos.X, pos.Y)));
    return dynamic_cast<TVclControl*>(hit);
}

void TVclControl::SetText(const QString& text)
{
    if (text == GetText())
        return;
    // WM_SETTEXT goes out while FText still holds the old text, with LParam pointing at the new
    // QString, which is valid only during the call. CM_TEXTCHANGED follows once FText is updated.
    Perform(WM_SETTEXT, 0, LPARAM(reinterpret_cast<intptr_t>(&text)));
    FText = text;
    Perform(CM_TEXTCHANGED);
}

int32_t TVclControl::GetTextBuf(QChar* buffer, int32_t bufSize) const
{
    // At most bufSize-1 characters are copied and a null character ends them: with bufSize 5 and
    // the text "Hello", the buffer gets "Hell" and 4 is returned. A bufSize of 0 or less writes
    // nothing.
    if (bufSize <= 0)
        return 0;
    const int32_t n = std::min<int32_t>(int32_t(FText.size()), bufSize - 1);
    std::copy_n(FText.constData(), n, buffer);
    buffer[n] = QChar(0);
    return n;
}

void TVclControl::SetColor(TColor v)
{
    if (v == FColor)
        return;
    FColor = v;
    // An explicit colour ends inheritance from the parent.
    FParentColor = false;
    Perform(CM_COLORCHANGED);
}

void TVclControl::SetParentColor(bool v)
{
    if (v == FParentColor)
        return;
    FParentColor = v;
    // Nothing is sent while the control reads its state; ReadState sends the parent-change
    // messages once reading is over. The other ParentXxx setters below follow the same rule.
    if (Parent() && !Reading())
        Perform(CM_PARENTCOLORCHANGED);
}

void TVclControl::SetParentFont(bool v)
{
    if (v == FParentFont)
        return;
    FParentFont = v;
    if (Parent() && !Reading())
        Perform(CM_PARENTFONTCHANGED);
}

void TVclControl::SetShowHint(bool v)
{
    if (v == FShowHint)
        return;
    FShowHint = v;
    // An explicit ShowHint ends inheritance from the parent.
    FParentShowHint = false;
    Perform(CM_SHOWHINTCHANGED);
}

void TVclControl::SetParentShowHint(bool v)
{
    if (v == FParentShowHint)
        return;
    FParentShowHint = v;
    if (Parent() && !Reading())
        Perform(CM_PARENTSHOWHINTCHANGED);
}

void TVclControl::SetBiDiMode(TBiDiMode v)
{
    if (v == FBiDiMode)
        return;
    FBiDiMode = v;
    // An explicit BiDiMode ends inheritance from the parent.
    FParentBiDiMode = false;
    Perform(CM_BIDIMODECHANGED);
}

void TVclControl::SetParentBiDiMode(bool v)
{
    if (v == FParentBiDiMode)
        return;
    FParentBiDiMode = v;
    if (Parent() && !Reading())
        Perform(CM_PARENTBIDIMODECHANGED);
}

namespace {
// Middle-East locales read right to left.
bool MiddleEastLocale()
{
    // Decided by the system locale's text direction, not by the control; on a left-to-right system
    // every right-to-left query below is false.
    return QLocale::system().textDirection() == Qt::RightToLeft;
}
} // namespace

// Alignment flips only for bdRightToLeft, reading order for any mode but bdLeftToRight, and the
// scroll bar for bdRightToLeft and bdRightToLeftNoAlign.
bool TVclControl::UseRightToLeftAlignment() const { return MiddleEastLocale() && FBiDiMode == bdRightToLeft; }
bool TVclControl::UseRightToLeftReading() const { return MiddleEastLocale() && FBiDiMode != bdLeftToRight; }
bool TVclControl::UseRightToLeftScrollBar() const
{
    return MiddleEastLocale() && (FBiDiMode == bdRightToLeft || FBiDiMode == bdRightToLeftNoAlign);
}

uint32_t TVclControl::DrawTextBiDiModeFlags(uint32_t flags) const
{
    // Mirrors the horizontal alignment: DT_RIGHT is removed so the text goes left, left-aligned
    // text (neither DT_RIGHT nor DT_CENTER) gains DT_RIGHT, and centred text stays centred.
    // DT_RTLREADING is added when the reading order is right to left.
    if (UseRightToLeftAlignment()) {
        if (flags & DT_RIGHT)
            flags &= ~DT_RIGHT;
        else if (!(flags & DT_CENTER))
            flags |= DT_RIGHT;
    }
    if (UseRightToLeftReading())
        flags |= DT_RTLREADING;
    return flags;
}

void TVclControl::SetAlignWithMargins(bool v)
{
    if (v == AlignWithMargins())
        return;
    // Toggles csAlignWithMargins, then pushes the margins, or none, to the platform layout.
    FControlStyle = v ? (FControlStyle | csAlignWithMargins) : (FControlStyle & ~csAlignWithMargins);
    RequestAlign();
}

void TVclControl::RequestAlign()
{
    // The platform layout gets the margins only when csAlignWithMargins is set; otherwise it gets
    // zero margins, so the control is laid out flush.
    if (FControlStyle & csAlignWithMargins)
        Ui::TControl::SetMargins(Ui::TBounds{float(FMargins->Left()), float(FMargins->Top()), float(FMargins->Right()), float(FMargins->Bottom())});
    else
        Ui::TControl::SetMargins(Ui::TBounds{});
}

void TVclControl::SetAutoSize(bool v)
{
    // Turning auto size on re-applies the current bounds at once, so CanAutoSize runs; turning it
    // off leaves the size as it is.
    if (v == FAutoSize)
        return;
    FAutoSize = v;
    if (v)
        AdjustSize();
}

void TVclControl::AdjustSize()
{
    // Re-applying the current bounds runs the constraints and auto size again; nothing happens
    // while loading.
    if (!Loading())
        SetBounds(Left(), Top(), Width(), Height());
}

void TVclControl::SetCursor(int16_t v)
{
    // crNone is ignored and the previous cursor stays.
    if (v == crNone)
        return;
    FCursor = v;
}

void TVclControl::SetPopupMenu(TPopupMenuBase* v)
{
    FPopupMenu = v;
    // FreeNotification makes the menu report its removal to Notification, which clears FPopupMenu
    // so no reference to a freed menu remains. Passing nullptr just clears it.
    if (v)
        v->FreeNotification(this);
}

void TVclControl::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FPopupMenu)
        FPopupMenu = nullptr;
}

int32_t TVclControl::ScaleValue(int32_t v) const
{
    // The factor is rounded to a whole percent first, then the product is rounded half to even: a
    // factor of 1.25 is 125 percent, and 10 scales to 12.5, which becomes 12.
    const int64_t percent = RoundToEven(double(FScaleFactor) * 100.0);
    return int32_t(std::nearbyint(double(v) * double(percent) / 100.0));
}

void TVclControl::Invalidate() { Repaint(); }

std::unique_ptr<Ui::TPlatformCanvas> TVclControl::CreatePaintCanvas(QWidget* widget, int width, int height)
{
    // Each paint gets a TCanvasQuartzEx; Paint keeps it in FPaintingCanvas for GetDeviceContext.
    return std::make_unique<TCanvasQuartzEx>(widget, width, height);
}

void TVclControl::Update()
{
    // A non-windowed control has no window of its own to update, so its windowed parent is updated
    // instead; without one nothing happens.
    if (auto* win = dynamic_cast<TWinControl*>(Parent()))
        win->Update();
}

void TVclControl::Paint(Ui::TPlatformCanvas& canvas, const QRectF&)
{
    // FPaintingCanvas is set only while WM_PAINT runs, which is when GetDeviceContext can hand out
    // a context. The previous value comes back afterwards, also on an exception, so a paint nested
    // in another leaves the outer canvas in place; the painter's state is saved and restored
    // around the message for the same reason.
    auto* quartz = dynamic_cast<TCanvasQuartzEx*>(&canvas);
    TCanvasQuartzEx* previous = FPaintingCanvas;
    FPaintingCanvas = quartz;
    QPainter* painter = canvas.Context();
    if (painter)
        painter->save();
    try {
        Perform(WM_PAINT);
    } catch (...) {
        if (painter)
            painter->restore();
        FPaintingCanvas = previous;
        throw;
    }
    if (painter)
        painter->restore();
    FPaintingCanvas = previous;
}

HDC TVclControl::GetDeviceContext(HWND& windowHandle)
{
    // Throws for an unparented control. Outside a paint, or when the paint canvas is not a
    // TCanvasQuartzEx, the result is 0 with windowHandle 0, which TControlCanvas::CreateHandle
    // treats as no context.
    if (!Parent())
        throw EInvalidOperation(QStringLiteral("Control '%1' has no parent window").arg(Name()));
    windowHandle = 0;
    TCanvasQuartzEx* canvas = FPaintingCanvas;
    if (!canvas)
        return 0;
    // A handle of its own on the canvas: releasing it leaves the canvas's own handle alone.
    return CreateDCForCanvasDC(canvas->Handle());
}

void TVclControl::Click()
{
    if (FInPlatformMouseUp)
        return; // the platform's click: OnClick runs from WM_LBUTTONUP only
    if (OnClick)
        OnClick(this);
}

void TVclControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    // The platform reacts to the press first, then OnMouseDown runs; MouseMove and MouseUp below
    // follow the same order.
    PlatformMouseDown(button, shift, float(x), float(y));
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TVclControl::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    PlatformMouseMove(shift, float(x), float(y));
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TVclControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    PlatformMouseUp(button, shift, float(x), float(y));
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TVclControl::KeyDown(uint16_t& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TVclControl::KeyUp(uint16_t& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TVclControl::KeyPress(QChar& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

bool TVclControl::DoKeyDown(TMessage& m)
{
    // Returns true when OnKeyDown cleared the key, and Dispatch then keeps the message from the
    // platform. The key goes back into WParam so the caller sees any change. With csNoStdEvents no
    // event runs and the platform always gets the key.
    if (FControlStyle & csNoStdEvents)
        return false;
    uint16_t key = uint16_t(m.WParam);
    KeyDown(key, FKeyEventShiftState);
    m.WParam = key;
    return key == 0;
}

bool TVclControl::DoKeyUp(TMessage& m)
{
    if (FControlStyle & csNoStdEvents)
        return false;
    uint16_t key = uint16_t(m.WParam);
    KeyUp(key, FKeyEventShiftState);
    m.WParam = key;
    return key == 0;
}

bool TVclControl::DoKeyPress(TMessage& m)
{
    // A character set to null by OnKeyPress counts as consumed.
    if (FControlStyle & csNoStdEvents)
        return false;
    QChar key(uint16_t(m.WParam));
    KeyPress(key);
    m.WParam = key.unicode();
    return key.isNull();
}

TPoint TVclControl::MessagePoint(const TMessage& m) const
{
    // For a control wider or taller than 0x8000 pixels the packed point is not used; the current
    // cursor position, in client coordinates, is used instead.
    if (Width() > 0x8000 || Height() > 0x8000)
        return CalcCursorPos(this); // 16-bit message coordinates would overflow
    return {LParamX(m.LParam), LParamY(m.LParam)};
}

void TVclControl::DoMouseDown(TMessage& m, TMouseButton button, TShiftState extraShift)
{
    // extraShift is ORed into the shift state; the double-click handlers pass ssDouble through it.
    if (FControlStyle & csNoStdEvents)
        return;
    const TPoint p = MessagePoint(m);
    MouseDown(button, ShiftStateFromKeys(uint32_t(m.WParam)) | extraShift, p.X, p.Y);
}

void TVclControl::DoMouseUp(TMessage& m, TMouseButton button)
{
    if (FControlStyle & csNoStdEvents)
        return;
    MouseUp(button, ShiftStateFromKeys(uint32_t(m.WParam)), LParamX(m.LParam), LParamY(m.LParam));
}

// True also for a non-windowed control that captures through its parent window, since
// GetCaptureControl reports the recorded child.
bool TVclControl::MouseCapture() const { return GetCaptureControl() == this; }

void TVclControl::SetMouseCapture(bool v)
{
    // The capture is released only if this control holds it, and SetCaptureControl releases any
    // capture before taking a new one.
    if (MouseCapture() == v)
        return;
    SetCaptureControl(v ? this : nullptr);
}

void TVclControl::WMLButtonDown(TMessage& m)
{
    // Ctrl + left click is the secondary click: it asks for the context menu and nothing else.
    if ((uint32_t(m.WParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL | MK_COMMAND | MK_DOUBLE)) ==
        (MK_CONTROL | MK_LBUTTON)) {
        // The context menu gets screen coordinates. Only Ctrl plus left counts, so Ctrl+Shift+left
        // is handled as an ordinary press.
        const TPoint s = ClientToScreen({LParamX(m.LParam), LParamY(m.LParam)});
        Perform(WM_CONTEXTMENU, 0, PointToLParam(s.X, s.Y));
        return;
    }
    // With automatic drag mode a press starts a drag, and none of the press handling below runs,
    // OnMouseDown included.
    if (FDragMode == dmAutomatic) {
        BeginAutoDrag();
        return;
    }
    // csLButtonDown tells WMCancelMode and BeginDrag that a press is pending, so they can end it
    // with a synthesized WM_LBUTTONUP.
    FControlState |= csLButtonDown;
    // The focused control elsewhere on the form is told to cancel its own mouse mode before this
    // one captures.
    SendCancelMode();
    inherited::Dispatch(m);
    if ((FControlStyle & csCaptureMouse) || AutoCapture())
        SetMouseCapture(true);
    // csClicked is what WMLButtonUp checks before raising Click, and only controls with
    // csClickEvents get it.
    if (FControlStyle & csClickEvents)
        FControlState |= csClicked;
    DoMouseDown(m, mbLeft, 0);
}

void TVclControl::WMLButtonDblClk(TMessage& m)
{
    // Captures only for csCaptureMouse, not for AutoCapture as a single press does, and sets no
    // csClicked, so a double click raises no second Click.
    SendCancelMode();
    inherited::Dispatch(m);
    if (FControlStyle & csCaptureMouse)
        SetMouseCapture(true);
    DoMouseDown(m, mbLeft, Ui::ssDouble);
}

void TVclControl::WMRButtonDown(TMessage& m)
{
    inherited::Dispatch(m);
    DoMouseDown(m, mbRight, 0);
    // The context menu request follows OnMouseDown, at the press point converted to screen
    // coordinates.
    const TPoint s = ClientToScreen({LParamX(m.LParam), LParamY(m.LParam)});
    Perform(WM_CONTEXTMENU, 0, PointToLParam(s.X, s.Y));
}

void TVclControl::WMButtonDblClk(TMessage& m, TMouseButton button)
{
    inherited::Dispatch(m);
    DoMouseDown(m, button, Ui::ssDouble);
}

void TVclControl::WMMButtonDown(TMessage& m)
{
    inherited::Dispatch(m);
    DoMouseDown(m, mbMiddle, 0);
}

void TVclControl::WMMouseMove(TMessage& m)
{
    inherited::Dispatch(m);
    if (!(FControlStyle & csNoStdEvents))
        MouseMove(ShiftStateFromKeys(uint32_t(m.WParam)), LParamX(m.LParam), LParamY(m.LParam));
}

void TVclControl::WMLButtonUp(TMessage& m)
{
    // The pressed flag is cleared first, so handlers of the release already see the button up.
    FControlState &= ~csLButtonDown;
    inherited::Dispatch(m);
    if ((FControlStyle & csCaptureMouse) || AutoCapture())
        SetMouseCapture(false);
    // Click fires only if the press was marked csClicked and the release lies inside the client
    // rectangle: with a client of 0,0,100,20, a release at (100,5) raises no click, as Right is
    // exclusive. OnMouseUp comes after Click.
    if (FControlState & csClicked) {
        FControlState &= ~csClicked;
        const TRect r = ClientRect();
        const int32_t x = LParamX(m.LParam), y = LParamY(m.LParam);
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            Click();
    }
    DoMouseUp(m, mbLeft);
}

void TVclControl::WMRButtonUp(TMessage& m)
{
    inherited::Dispatch(m);
    DoMouseUp(m, mbRight);
}

void TVclControl::WMMButtonUp(TMessage& m)
{
    // Released like the right button, so that no press leaves a capture or a pressed state.
    inherited::Dispatch(m);
    DoMouseUp(m, mbMiddle);
}

void TVclControl::WMMouseWheel(TMessage& m)
{
    // The MK_ flags in the low word are replaced in place by shift-state bits, keeping the upper
    // bits, because CMMouseWheel reads a TShiftState from the low word.
    const uint16_t shift = ShiftStateFromKeys(uint32_t(m.WParam) & 0xFFFF);
    m.WParam = (m.WParam & ~WPARAM(0xFFFF)) | shift;
    MouseWheelHandler(m);
}

void TVclControl::MouseWheelHandler(TMessage& m)
{
    // A nonzero Result means the turn was already handled, and CM_MOUSEWHEEL is not sent.
    if (m.Result == 0)
        m.Result = Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
}

void TVclControl::WMMouseHWheel(TMessage& m)
{
    // Horizontal turns are handled by this control alone; unlike the vertical wheel they do not
    // climb to the parent.
    m.Result = DoMouseHWheel(ShiftStateFromKeys(uint32_t(m.WParam) & 0xFFFF), WheelDeltaOf(m.WParam),
                             {LParamX(m.LParam), LParamY(m.LParam)}) ? 1 : 0;
}

void TVclControl::CMMouseWheel(TMessage& m)
{
    // An unhandled turn climbs through ParentControl one level at a time, each parent trying its
    // own OnMouseWheel and steps. The first one that handles it makes Result 1 for the whole
    // chain.
    m.Result = 0;
    if (DoMouseWheel(TShiftState(m.WParam & 0xFFFF), WheelDeltaOf(m.WParam), {LParamX(m.LParam), LParamY(m.LParam)}))
        m.Result = 1;
    else if (TVclControl* parent = ParentControl())
        m.Result = parent->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
}

namespace {
// Turns the accumulated wheel turn into steps of 120, keeping the remainder with its sign.
template <typename Up, typename Down>
bool WheelSteps(int32_t& accumulator, int32_t delta, Up up, Down down)
{
    bool handled = false;
    accumulator += delta;
    // Each full 120 is one step, and the rest waits for the next turn. From 0, a delta of -250
    // gives two down steps and leaves -10; two deltas of 100 give one up step on the second and
    // leave 80. Only the last step's answer is returned.
    while (std::abs(accumulator) >= 120) {
        const bool negative = accumulator < 0;
        accumulator = std::abs(accumulator) - 120;
        if (negative) {
            if (accumulator != 0)
                accumulator = -accumulator;
            handled = down();
        } else {
            handled = up();
        }
    }
    return handled;
}
} // namespace

bool TVclControl::DoMouseWheel(TShiftState shift, int32_t wheelDelta, const TPoint& mousePos)
{
    // OnMouseWheel sees the raw delta first. Only if it leaves handled false is the turn split
    // into OnMouseWheelUp and OnMouseWheelDown steps, and the accumulator then keeps any remainder
    // even when no step fired.
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (!handled)
        handled = WheelSteps(
            FWheelAccumulator, wheelDelta, [&] { return DoMouseWheelUp(shift, mousePos); },
            [&] { return DoMouseWheelDown(shift, mousePos); });
    return handled;
}

bool TVclControl::DoMouseWheelDown(TShiftState shift, const TPoint& mousePos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, shift, mousePos, handled);
    return handled;
}

bool TVclControl::DoMouseWheelUp(TShiftState shift, const TPoint& mousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, shift, mousePos, handled);
    return handled;
}

bool TVclControl::DoMouseHWheel(TShiftState shift, int32_t wheelDelta, const TPoint& mousePos)
{
    // Same scheme for horizontal turns, with an accumulator of their own, so vertical and
    // horizontal remainders never mix.
    bool handled = false;
    if (OnMouseHWheel)
        OnMouseHWheel(this, shift, wheelDelta, mousePos, handled);
    if (!handled)
        handled = WheelSteps(
            FHWheelAccumulator, wheelDelta,
            [&] {
                bool h = false;
                if (OnMouseHWheelUp)
                    OnMouseHWheelUp(this, shift, mousePos, h);
                return h;
            },
            [&] {
                bool h = false;
                if (OnMouseHWheelDown)
                    OnMouseHWheelDown(this, shift, mousePos, h);
                return h;
            });
    return handled;
}

void TVclControl::WMCancelMode(TMessage& m)
{
    // A control holding the capture releases it and finishes a pending left press with
    // WM_LBUTTONUP at (-1,-1). That point lies outside the client rectangle, so OnMouseUp runs but
    // Click does not. Without capture the pressed flag is just dropped.
    inherited::Dispatch(m);
    if (MouseCapture()) {
        SetMouseCapture(false);
        if (FControlState & csLButtonDown)
            Perform(WM_LBUTTONUP, 0, PointToLParam(-1, -1));
    } else {
        FControlState &= ~csLButtonDown;
    }
}

void TVclControl::DoContextPopup(const TPoint& mousePos, bool& handled)
{
    if (OnContextPopup)
        OnContextPopup(this, mousePos, handled);
}

void TVclControl::WMContextMenu(TMessage& m)
{
    // A nonzero Result means an earlier handler already dealt with the request. The point (-1,-1)
    // carries no position: OnContextPopup gets (-1,-1) and the menu opens at the client origin. A
    // point outside the client rectangle goes to the platform without OnContextPopup or menu.
    if (m.Result != 0)
        return;
    TPoint pt{LParamX(m.LParam), LParamY(m.LParam)};
    TPoint temp{-1, -1};
    if (!(pt.X == -1 && pt.Y == -1)) {
        temp = ScreenToClient(pt);
        const TRect r = ClientRect();
        if (!(temp.X >= r.Left && temp.X < r.Right && temp.Y >= r.Top && temp.Y < r.Bottom)) {
            inherited::Dispatch(m);
            return;
        }
    }
    bool handled = false;
    DoContextPopup(temp, handled);
    m.Result = handled ? 1 : 0;
    if (handled)
        return;
    // Only a menu with AutoPopup opens by itself; PopupComponent tells it which control it was
    // opened for.
    if (TPopupMenuBase* menu = GetPopupMenu(); menu && menu->AutoPopup) {
        menu->PopupComponent = this;
        if (pt.X == -1 && pt.Y == -1)
            pt = ClientOrigin();
        menu->Popup(pt.X, pt.Y);
        m.Result = 1;
    }
    // A request neither the handler nor a menu took goes on to the platform.
    if (m.Result == 0)
        inherited::Dispatch(m);
}

void TVclControl::FontChanged(TObject*)
{
    // Any change to the font, one made by the program included, ends inheritance from the parent
    // and from the desktop font. sfFont is set only when the height differs from the cached one.
    FParentFont = false;
    FDesktopFont = false;
    if (FFont->Height() != FFontHeight) {
        FScalingFlags |= sfFont;
        FFontHeight = FFont->Height();
    }
    Perform(CM_FONTCHANGED);
}

void TVclControl::CMParentFontChanged(TMessage& m)
{
    // A nonzero WParam means LParam points at the font to take; otherwise the parent control's
    // font is used. If the assignment reports a change, FontChanged has cleared the flag, so it is
    // set again.
    if (!FParentFont)
        return;
    const TFont* source = nullptr;
    if (m.WParam != 0)
        source = reinterpret_cast<const TFont*>(intptr_t(m.LParam));
    else if (TVclControl* parent = ParentControl())
        source = &parent->Font();
    if (source) {
        FFont->Assign(*source);
        FParentFont = true;
    }
}

void TVclControl::CMParentColorChanged(TMessage& m)
{
    // A nonzero WParam means LParam holds the colour itself. SetColor clears FParentColor, so it
    // is set back afterwards; with neither a colour nor a parent nothing changes.
    if (!FParentColor)
        return;
    if (m.WParam != 0)
        SetColor(TColor(m.LParam));
    else if (TVclControl* parent = ParentControl())
        SetColor(parent->Color());
    else
        return;
    FParentColor = true;
}

void TVclControl::CMVisibleChanged(TMessage&)
{
    // Passing true makes the parent repaint for a hide as well as for a show.
    InvalidateControl(true);
}

void TVclControl::CMParentShowHintChanged(TMessage&)
{
    if (!FParentShowHint)
        return;
    if (TVclControl* parent = ParentControl()) {
        SetShowHint(parent->ShowHint());
        FParentShowHint = true;
    }
}

void TVclControl::CMSysFontChanged(TMessage&)
{
    // Only a control using the desktop font follows a system font change; the flag is set back
    // because FontChanged clears it.
    if (!FDesktopFont)
        return;
    FFont->Assign(Screen().IconFont());
    FDesktopFont = true;
}

void TVclControl::CMChanged(TMessage& m)
{
    // Change notifications are passed up to the windowed parent.
    if (auto* win = dynamic_cast<TWinControl*>(Parent()))
        win->Dispatch(m);
}

void TVclControl::CMBiDiModeChanged(TMessage& m)
{
    // Repaints only on a right-to-left system and only when WParam is 0.
    if (MiddleEastLocale() && m.WParam == 0)
        Invalidate();
}

void TVclControl::CMParentBiDiModeChanged(TMessage&)
{
    if (!FParentBiDiMode)
        return;
    if (TVclControl* parent = ParentControl()) {
        SetBiDiMode(parent->BiDiMode());
        FParentBiDiMode = true;
    }
}

void TVclControl::Dispatch(TMessage& m)
{
    // Routes each message to its VCL handler; messages not listed go to
    // TStyledControlIntermediate::Dispatch and from there to the platform. Key messages reach the
    // platform only when their VCL event did not consume them.
    switch (m.Msg) {
    case WM_LBUTTONDOWN: WMLButtonDown(m); return;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(m); return;
    case WM_RBUTTONDOWN: WMRButtonDown(m); return;
    case WM_RBUTTONDBLCLK: WMButtonDblClk(m, mbRight); return;
    case WM_MBUTTONDOWN: WMMButtonDown(m); return;
    case WM_MBUTTONDBLCLK: WMButtonDblClk(m, mbMiddle); return;
    case WM_MOUSEMOVE: WMMouseMove(m); return;
    case WM_LBUTTONUP: WMLButtonUp(m); return;
    case WM_RBUTTONUP: WMRButtonUp(m); return;
    case WM_MBUTTONUP: WMMButtonUp(m); return;
    case WM_MOUSEWHEEL: WMMouseWheel(m); return;
    case WM_MOUSEHWHEEL: WMMouseHWheel(m); return;
    case WM_CANCELMODE: WMCancelMode(m); return;
    case WM_KEYDOWN:
        if (!DoKeyDown(m))
            inherited::Dispatch(m);
        return;
    case WM_KEYUP:
        if (!DoKeyUp(m))
            inherited::Dispatch(m);
        return;
    case WM_CHAR:
        if (!DoKeyPress(m))
            inherited::Dispatch(m);
        return;
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    // The message is renamed to CM_MOUSELEAVE for the handlers and renamed back, so the caller's
    // TMessage ends with its own Msg and any Result set on the way.
    case WM_MOUSELEAVE: {
        m.Msg = CM_MOUSELEAVE;
        Dispatch(m);
        m.Msg = WM_MOUSELEAVE;
        return;
    }
    case CM_MOUSEWHEEL: CMMouseWheel(m); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(m); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(m); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(m); return;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED: Invalidate(); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(m); return;
    case CM_SYSFONTCHANGED: CMSysFontChanged(m); return;
    case CM_CHANGED: CMChanged(m); return;
    case CM_BIDIMODECHANGED: CMBiDiModeChanged(m); return;
    case CM_PARENTBIDIMODECHANGED: CMParentBiDiModeChanged(m); return;
    case CM_DRAG: CMDrag(m); return;
    default: inherited::Dispatch(m);
    }
}

// Only a windowed parent counts as the parent component; SetParentComponent likewise ignores any
// other kind.
TComponent* TVclControl::GetParentComponent() const { return dynamic_cast<TWinControl*>(Parent()); }

void TVclControl::SetParentComponent(TComponent* parent)
{
    if (auto* w = dynamic_cast<TWinControl*>(parent))
        SetParent(w);
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // Hands proc the direct child controls whose owner is root, in the platform's child order;
    // other children are skipped.
    for (int i = 0; i < ControlsCount(); ++i)
        if (auto* c = dynamic_cast<TVclControl*>(Controls(i)); c && c->Owner() == root)
            proc(c);
}

TWinControl* TVclControl::ParentForm() const
{
    // The walk keeps the outermost form window above the control, so a form inside another yields
    // the outer one. With no form above, a control that is itself a form window gets itself; any
    // other gets nullptr.
    TWinControl* form = nullptr;
    for (Ui::TControl* c = Parent(); c; c = c->Parent())
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->IsFormWindow())
            form = w;
    if (!form)
        if (auto* self = dynamic_cast<const TWinControl*>(this); self && self->IsFormWindow())
            form = const_cast<TWinControl*>(self);
    return form;
}

void TVclControl::SendCancelMode()
{
    // The form's focused control, unless it is this one, is told to give up its capture and
    // pressed state through WMCancelMode.
    TWinControl* form = ParentForm();
    if (!form)
        return;
    TWinControl* active = form->FocusedControl();
    if (active && active != this)
        active->Perform(WM_CANCELMODE);
}

// ---- dragging ----

namespace {
// The MK_ flags of the buttons and modifier keys held now.
DWORD CurrentDragKeyState()
{
    // Read from the global platform state at call time, not from the drag event; Alt and double
    // click have no flag here.
    DWORD keys = 0;
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    if (mods & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (mods & Qt::ControlModifier) keys |= MK_CONTROL;
    if (mods & Qt::MetaModifier) keys |= MK_COMMAND;
    return keys;
}

// The dropped names that may be used: dropped files are untrusted data, and a name that fails
// IsAcceptablePastedPath never reaches the drop target.
QStringList AcceptableDroppedFiles(const QStringList& files)
{
    QStringList out;
    for (const QString& f : files)
        if (IsAcceptablePastedPath(f))
            out.append(f);
    return out;
}

// A new file-drop data object with one reference, for the caller to release.
TKTDataObject* FileDropData(const QStringList& files)
{
    auto* data = new TKTDataObject;
    data->_AddRef();
    data->AddFilesHDrop(files);
    return data;
}
} // namespace

TVclControl* TVclControl::CurrentDropTarget() { return GDropTarget; }

void TVclControl::DragOver(TObject* source, int32_t x, int32_t y, TDragState state, bool& accept)
{
    // Without an OnDragOver handler nothing is accepted; with one, accept starts true and the
    // handler decides.
    accept = bool(OnDragOver);
    if (OnDragOver)
        OnDragOver(this, source, x, y, state, accept);
}

void TVclControl::DragDrop(TObject* source, int32_t x, int32_t y)
{
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
}

void TVclControl::CMDrag(TMessage& m)
{
    // Sent by DragMessage with a TDragRec in LParam. dmFindTarget answers with the control under
    // the platform drag as a pointer in Result, or with this control when there is none.
    auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
    const auto kind = TDragMessage(m.WParam);
    if (kind == dmFindTarget) {
        TVclControl* target = GDropTarget ? GDropTarget : this;
        m.Result = LRESULT(reinterpret_cast<intptr_t>(target));
        return;
    }
    // Every other kind needs a target control; a record whose target was not a TVclControl is
    // ignored.
    if (!rec || !rec->Target)
        return;
    TVclControl* target = rec->Target;
    const TPoint p = target->ScreenToClient(rec->Pos);
    TObject* source = DragEventSource(rec->Source);
    switch (kind) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
        bool accept = true;
        const TDragState state = kind == dmDragEnter ? dsDragEnter : kind == dmDragLeave ? dsDragLeave : dsDragMove;
        // During a docking drag the drag events are skipped and the target counts as accepting.
        if (!rec->Docking)
            target->DragOver(source, p.X, p.Y, state, accept);
        // FDragAccept keeps the answer; the platform DragOver of this control reads it after
        // DragTo.
        target->FDragAccept = accept;
        m.Result = accept ? 1 : 0;
        return;
    }
    case dmDragDrop:
        if (!rec->Docking)
            target->DragDrop(source, p.X, p.Y);
        return;
    default: return;
    }
}

void TVclControl::DragOver(const Ui::TDragObject& data, Ui::TDragOperation& operation)
{
    // Called by the platform while something is dragged over the control, which becomes the drop
    // target. Dropped names that pass the check go to the window's registered IDropTarget as
    // DragEnter then DragOver on every move, offering all three effects; the effect is saved for
    // the drop.
    GDropTarget = this;
    const QStringList files = AcceptableDroppedFiles(data.Files);
    auto* win = dynamic_cast<TWinControl*>(this);
    IDropTarget* target = win && win->HandleAllocated() ? WinDragDrop().Target(win->Handle()) : nullptr;
    if (!files.isEmpty() && target) {
        const TPoint s = ClientToScreen({RoundToEven(data.Position.x()), RoundToEven(data.Position.y())});
        const POINT point{s.X, s.Y};
        const DWORD keys = CurrentDragKeyState();
        TKTDataObject* dataObject = FileDropData(files);
        WinDragDrop().InitDrag(win->Handle());
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        target->DragEnter(dataObject, keys, point, &effect);
        target->DragOver(keys, point, &effect);
        dataObject->_Release();
        // The answer picks Copy before Move before Link: DROPEFFECT_MOVE|DROPEFFECT_LINK gives
        // Move, and 0 gives None.
        operation = effect == 0 ? Ui::TDragOperation::None
                    : (effect & DROPEFFECT_COPY) ? Ui::TDragOperation::Copy
                    : (effect & DROPEFFECT_MOVE) ? Ui::TDragOperation::Move
                                                 : Ui::TDragOperation::Link;
        WinDragDrop().SetDropEffect(int32_t(effect));
        return;
    }
    // A drag of our own controls follows the pointer; the target under it answers.
    operation = Ui::TDragOperation::None;
    // DragTo runs the target search and CM_DRAG messages of the running control drag at the screen
    // point; Move is offered when the control that saw the move accepted it.
    if (DragControl()) {
        DragTo(ClientToScreen({RoundToEven(data.Position.x()), RoundToEven(data.Position.y())}));
        if (FDragAccept)
            operation = Ui::TDragOperation::Move;
    }
}

void TVclControl::DragDrop(const Ui::TDragObject& data)
{
    // Files go to the IDropTarget with the effect saved by DragOver. Otherwise this control
    // becomes the drop target and a running control drag is finished as dropped, so DragDone sends
    // dmDragDrop to whatever target DragTo found last.
    inherited::DragDrop(data);
    const QStringList files = AcceptableDroppedFiles(data.Files);
    auto* win = dynamic_cast<TWinControl*>(this);
    IDropTarget* target = win && win->HandleAllocated() ? WinDragDrop().Target(win->Handle()) : nullptr;
    if (!files.isEmpty() && target) {
        const TPoint s = ClientToScreen({RoundToEven(data.Position.x()), RoundToEven(data.Position.y())});
        TKTDataObject* dataObject = FileDropData(files);
        WinDragDrop().InitDrag(win->Handle());
        DWORD effect = DWORD(WinDragDrop().DropEffect());
        target->Drop(dataObject, CurrentDragKeyState(), POINT{s.X, s.Y}, &effect);
        dataObject->_Release();
        return;
    }
    GDropTarget = this;
    if (DragControl())
        DragDone(true);
}

void TVclControl::DragLeave()
{
    inherited::DragLeave();
    // The drop target is cleared only if it still is this control, so one that another control
    // already took over stays.
    if (GDropTarget == this)
        GDropTarget = nullptr;
    auto* win = dynamic_cast<TWinControl*>(this);
    // The IDropTarget leave goes only to the window the drag helper has as its current target.
    if (win && win->HandleAllocated() && WinDragDrop().IsCurrentTarget(win->Handle())) {
        if (IDropTarget* target = WinDragDrop().Target(win->Handle()))
            target->DragLeave();
        WinDragDrop().DragLeave();
    }
}

void TVclControl::ReadState(TWinControl* readerParent, const std::function<void()>& readProperties)
{
    // csReadingState is set while the parent is set and the properties are read, and cleared even
    // when reading throws. The parent-change messages the setters skip during reading are sent
    // here, so properties marked as inherited take the parent's values.
    FControlState |= csReadingState;
    try {
        if (readerParent)
            SetParent(readerParent);
        if (readProperties)
            readProperties();
    } catch (...) {
        FControlState &= ~csReadingState;
        throw;
    }
    FControlState &= ~csReadingState;
    if (Parent()) {
        for (uint32_t msg : {CM_PARENTCOLORCHANGED, CM_PARENTFONTCHANGED, CM_PARENTSHOWHINTCHANGED, CM_SYSFONTCHANGED,
                             CM_PARENTBIDIMODECHANGED, CM_PARENTDOUBLEBUFFEREDCHANGED, CM_PARENTTABLETOPTIONSCHANGED})
            Perform(msg, 0, 0);
    }
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* owner) : TVclControl(owner)
{
    // The brush starts with the control's colour; CMColorChangedWin and WMEraseBkgnd recolour it
    // later.
    FBrush = std::make_unique<TKTBrush>();
    FBrush->SetColor(FColor);
    FPadding = std::make_unique<TPadding>(this);
    // Padding changes go straight to the platform's padding.
    FPadding->OnChange = [this](TObject*) {
        Ui::TControl::SetPadding(Ui::TBounds{float(FPadding->Left()), float(FPadding->Top()), float(FPadding->Right()),
                                             float(FPadding->Bottom())});
    };
    // Windowed controls start out of the tab order and, through SetTabStop, not focusable by the
    // platform.
    SetTabStop(false);
}

TWinControl::~TWinControl()
{
    if (FHandle) {
        // A destructor cannot raise: a failing window destruction is logged and the control goes.
        try {
            DestroyWindowHandle();
        } catch (const std::exception& e) {
            qWarning("TWinControl %s: the window could not be destroyed: %s", qPrintable(Name()), e.what());
            FHandle = 0;
        }
    }
    // RegisterDockSite does nothing for a control that is not listed, so this is called whether it
    // was a dock site or not.
    RegisterDockSite(this, false);
    // The children stay (their owner frees them); the platform takes them out.
    FControls.clear();
    FWinControls.clear();
    FTabList.clear();
    FBrush.reset();
    FPadding.reset();
}

void TWinControl::InsertChild(TVclControl* child)
{
    // Windowed children go into FWinControls and others into FControls. Every child also goes to
    // the end of FTabList, so a new child is last in tab order.
    if (dynamic_cast<TWinControl*>(child))
        FWinControls.push_back(child);
    else
        FControls.push_back(child);
    FTabList.push_back(child);
}

void TWinControl::RemoveChild(TVclControl* child)
{
    // The child is removed from all three lists; a list that does not hold it is left as it is.
    for (auto* list : {&FControls, &FWinControls, &FTabList})
        if (auto it = std::find(list->begin(), list->end(), child); it != list->end())
            list->erase(it);
}

void TWinControl::HandleNeeded()
{
    if (!FHandle)
        CreateHandle();
}

HWND TWinControl::Handle()
{
    // Reading the handle creates the window on first request.
    HandleNeeded();
    return FHandle;
}

void TWinControl::CreateHandle()
{
    if (!FHandle)
        CreateWnd();
}

void TWinControl::CreateWnd()
{
    // CreateParams fills the parameters and CreateWindowHandle makes the window. An auto-sizing
    // control then fits itself, now that a handle exists, because TWinControl::AdjustSize does
    // nothing without one.
    TCreateParams params;
    CreateParams(params);
    CreateWindowHandle(params);
    if (FAutoSize)
        AdjustSize();
}

void TWinControl::CreateParams(TCreateParams& params)
{
    // params is reset first, so an override that calls this adds its own flags afterwards.
    // CS_DBLCLKS here is what lets MouseDown turn double clicks into DBLCLK messages.
    params = TCreateParams();
    params.Caption = GetText();
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (FControlStyle & csAcceptsControls) {
        params.Style |= WS_CLIPCHILDREN;
        params.ExStyle |= WS_EX_CONTROLPARENT;
    }
    if (!Enabled())
        params.Style |= WS_DISABLED;
    if (FTabStop)
        params.Style |= WS_TABSTOP;
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    params.WinClassName = ClassName();
}

void TWinControl::CreateWindowHandle(const TCreateParams& params)
{
    // The parameters used are kept in FCreateParams.
    FCreateParams = params;
    FHandle = CreateWindowEx(this, params.ExStyle, TWndClassName(QString()), params.Caption, params.Style, params.X, params.Y,
                             params.Width, params.Height);
}

void TWinControl::DestroyHandle()
{
    // Nothing happens without a handle. Windowed children lose their handles first, from a copy of
    // the list, since destruction may change it.
    if (!FHandle)
        return;
    for (TVclControl* c : std::vector<TVclControl*>(FWinControls))
        static_cast<TWinControl*>(c)->DestroyHandle();
    DestroyWnd();
}

void TWinControl::DestroyWnd() { DestroyWindowHandle(); }

void TWinControl::DestroyWindowHandle()
{
    // csDestroyingHandle is set only around DestroyWindow. FHandle is cleared even when
    // destruction fails, and the failure is then thrown as EOSError with the last error code.
    FControlState |= csDestroyingHandle;
    const HWND h = FHandle;
    const BOOL ok = DestroyWindow(h);
    FControlState &= ~csDestroyingHandle;
    FHandle = 0;
    if (!ok)
        throw EOSError(QStringLiteral("System Error.  Code: %1.").arg(GetLastError()));
}

void TWinControl::RecreateWnd()
{
    // Without a handle there is nothing to recreate; a new one is made when next needed.
    if (FHandle)
        Perform(CM_RECREATEWND);
}

namespace {
void SetRecreating(TWinControl* c, bool on)
{
    // Marks or clears csRecreating on the control and all its windowed descendants.
    c->SetControlState(on ? (c->ControlState() | csRecreating) : (c->ControlState() & ~csRecreating));
    for (TVclControl* child : c->WinControls())
        SetRecreating(static_cast<TWinControl*>(child), on);
}
} // namespace

void TWinControl::CMRecreateWnd(TMessage&)
{
    // The handles are destroyed, then UpdateControlState makes new ones for controls that should
    // show. Focus comes back if the control had it and now has a window.
    const bool hadFocus = Focused();
    SetRecreating(this, true);
    DestroyHandle();
    UpdateControlState();
    SetRecreating(this, false);
    if (hadFocus && FHandle)
        ::SetFocus(FHandle);
}

int32_t TWinControl::TabOrder() const
{
    // Position in the parent's FTabList, or -1 without a windowed parent or when not listed.
    if (auto* parent = dynamic_cast<TWinControl*>(Parent())) {
        const auto& list = parent->FTabList;
        auto it = std::find(list.begin(), list.end(), static_cast<const TVclControl*>(this));
        return it == list.end() ? -1 : int32_t(it - list.begin());
    }
    return -1;
}

void TWinControl::SetTabOrder(int32_t v)
{
    // During reading the value is only stored in FTabOrder. Otherwise the control moves within the
    // parent's list, clamped to the list's ends: in a list of three, order 10 puts it last and -2
    // first.
    if (Reading()) {
        FTabOrder = v;
        return;
    }
    auto* parent = dynamic_cast<TWinControl*>(Parent());
    if (!parent)
        return;
    auto& list = parent->FTabList;
    auto it = std::find(list.begin(), list.end(), static_cast<TVclControl*>(this));
    if (it == list.end())
        return;
    list.erase(it);
    const int32_t index = std::clamp<int32_t>(v, 0, int32_t(list.size()));
    list.insert(list.begin() + index, this);
}

void TWinControl::SetTabStop(bool v)
{
    // TabStop also sets the platform's CanFocus, which SetFocus opens temporarily for explicit
    // calls.
    FTabStop = v;
    SetCanFocus(v);
}

void TWinControl::GetTabOrderList(std::vector<TVclControl*>& list)
{
    // Depth first: each child is followed by its own tab list, so nested controls come right after
    // their container.
    for (TVclControl* c : FTabList) {
        list.push_back(c);
        if (auto* win = dynamic_cast<TWinControl*>(c))
            win->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* cur, bool goForward, bool checkTabStop, bool checkParent)
{
    // Searches the flattened tab order cyclically, starting after cur. When cur is not in it, a
    // forward search starts at the first entry and a backward one at the last. With four entries
    // and cur at index 3, a forward search tries 0, 1, 2 and stops at 3. cur itself is never
    // returned, and checkParent limits hits to direct children.
    std::vector<TVclControl*> list;
    GetTabOrderList(list);
    const int count = int(list.size());
    if (count == 0)
        return nullptr;
    auto it = std::find(list.begin(), list.end(), static_cast<TVclControl*>(cur));
    int start = it != list.end() ? int(it - list.begin()) : (goForward ? count - 1 : 0);
    int i = start;
    do {
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        auto* c = dynamic_cast<TWinControl*>(list[size_t(i)]);
        if (c && c != cur && c->Ui::TControl::CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this))
            return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* cur, bool goForward, bool checkTabStop)
{
    // Without tab-stop checking the search stays within direct children; with it, nested controls
    // count too.
    if (TWinControl* next = FindNextControl(cur, goForward, checkTabStop, !checkTabStop))
        next->SetFocus();
}

bool TWinControl::VclCanFocus()
{
    // True only when the top of the chain is a form and every control from this one up is visible
    // and enabled.
    Ui::TControl* form = nullptr;
    for (Ui::TControl* c = this; c; c = c->Parent())
        form = c;
    if (!form || !form->IsForm())
        return false;
    for (Ui::TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

void TWinControl::SetFocus()
{
    if (!VclCanFocus())
        return;
    // The platform's CanFocus is opened only for this call and restored afterwards, so a control
    // with TabStop false can still be focused by the program.
    const bool could = Ui::TControl::CanFocus();
    SetCanFocus(true);
    Ui::TControl::SetFocus();
    SetCanFocus(could);
}

void TWinControl::UpdateControlState()
{
    // A control below a hidden windowed ancestor is not showing. An ancestor without a parent of
    // its own is not checked, which leaves top-level windows out of this test; otherwise showing
    // is recomputed unless the component is being destroyed.
    for (Ui::TControl* p = Parent(); p; p = p->Parent())
        if (auto* w = dynamic_cast<TWinControl*>(p); w && !w->Showing() && w->Parent()) {
            SetShowing(false);
            return;
        }
    if (!(ComponentState() & csDestroying))
        UpdateShowing();
}

void TWinControl::SetShowing(bool v)
{
    // CM_SHOWINGCHANGED goes out once per change; a change made while it is being handled updates
    // FShowing without sending the message again.
    if (FShowing == v)
        return;
    FShowing = v;
    if (FPerformingShowingChanged)
        return;
    FPerformingShowingChanged = true;
    try {
        Perform(CM_SHOWINGCHANGED);
    } catch (...) {
        FPerformingShowingChanged = false;
        throw;
    }
    FPerformingShowingChanged = false;
}

void TWinControl::UpdateShowing()
{
    // A control that should show gets its handle first, then its windowed children are updated;
    // when hiding, the children are left as they are. FShowing changes only for a control with a
    // handle.
    const bool show = Visible() && !Reading() && !(ComponentState() & csDestroying);
    if (show) {
        if (!FHandle)
            CreateHandle();
        for (TVclControl* c : std::vector<TVclControl*>(FWinControls))
            static_cast<TWinControl*>(c)->UpdateShowing();
    }
    if (FHandle && FShowing != show)
        SetShowing(show);
}

void TWinControl::EnableAlign()
{
    // Each call undoes one DisableAlign, and the level never goes below 0. At level 0 a pending
    // realign marked by csAlignmentNeeded runs once.
    if (FAlignLevel > 0)
        --FAlignLevel;
    if (FAlignLevel == 0 && (FControlState & csAlignmentNeeded)) {
        FControlState &= ~csAlignmentNeeded;
        Realign();
    }
}

void TWinControl::AdjustClientRect(TRect& rect)
{
    // Shrinks by the padding: a client of 0,0,200,100 with padding 5 on every side becomes
    // 5,5,195,95.
    rect.Left += FPadding->Left();
    rect.Top += FPadding->Top();
    rect.Right -= FPadding->Right();
    rect.Bottom -= FPadding->Bottom();
}

void TWinControl::AdjustSize()
{
    // Replaces TVclControl::AdjustSize: without a handle or while loading nothing happens;
    // otherwise the current size is re-sent to the window and the margins to the layout.
    if (Loading() || !FHandle)
        return;
    SetWindowPos(FHandle, 0, 0, 0, Width(), Height(), SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
    RequestAlign();
}

void TWinControl::SetDoubleBuffered(bool v)
{
    if (v == FDoubleBuffered)
        return;
    FDoubleBuffered = v;
    FParentDoubleBuffered = false;
    Perform(CM_DOUBLEBUFFEREDCHANGED);
}

void TWinControl::SetParentDoubleBuffered(bool v)
{
    if (v == FParentDoubleBuffered)
        return;
    FParentDoubleBuffered = v;
    if (Parent() && !Reading())
        Perform(CM_PARENTDOUBLEBUFFEREDCHANGED);
}

void TWinControl::SetParentBackground(bool v)
{
    if (v == ParentBackground())
        return;
    // csParentBackground makes WMEraseBkgnd leave the background unpainted.
    FControlStyle = v ? (FControlStyle | csParentBackground) : (FControlStyle & ~csParentBackground);
    Invalidate();
}

void TWinControl::SetBorderWidth(int32_t v)
{
    if (v == FBorderWidth)
        return;
    FBorderWidth = v;
    // CM_BORDERCHANGED makes the window recompute its frame, and WMNCCalcSize takes the border
    // width off the client area.
    Perform(CM_BORDERCHANGED);
}

namespace {
// Hands the message to each child in order; a child that is no control of ours passes it on to
// its own children. Stops at the first non-zero Result.
void BroadcastToChildren(Ui::TControl* parent, TMessage& message)
{
    for (int i = 0; i < parent->ControlsCount(); ++i) {
        Ui::TControl* child = parent->Controls(i);
        if (auto* c = dynamic_cast<TStyledControlIntermediate*>(child))
            c->Dispatch(message);
        else
            BroadcastToChildren(child, message);
        if (message.Result != 0)
            return;
    }
}
} // namespace

void TWinControl::Broadcast(TMessage& message) { BroadcastToChildren(this, message); }

void TWinControl::BroadcastRecursive(TMessage& message, Ui::TControl* control)
{
    // Depth first over control and all its descendants, control included; unlike Broadcast, it
    // does not stop on a nonzero Result.
    if (!control)
        return;
    if (auto* c = dynamic_cast<TStyledControlIntermediate*>(control))
        c->Dispatch(message);
    for (int i = 0; i < control->ControlsCount(); ++i)
        BroadcastRecursive(message, control->Controls(i));
}

void TWinControl::NotifyControls(uint32_t msg)
{
    // Both params are zero, so CMParentColorChanged and CMParentFontChanged in each child read the
    // values from the parent control.
    TMessage m{msg, 0, 0, 0};
    Broadcast(m);
}

void TWinControl::Invalidate() { Repaint(); }

void TWinControl::Update()
{
    if (FHandle)
        UpdateWindow(FHandle);
}

void TWinControl::InvalidateRect(const TRect* rect)
{
    // A null rect invalidates the whole client area; neither case asks for a background erase.
    // Handle() creates the window if there is none yet.
    if (!rect) {
        ::InvalidateRect(Handle(), nullptr, FALSE_BOOL);
        return;
    }
    RECT r{rect->Left, rect->Top, rect->Right, rect->Bottom};
    ::InvalidateRect(Handle(), &r, FALSE_BOOL);
}

TRect TWinControl::GetClientRect() const
{
    // The window's client rectangle once a handle exists and answers, else the whole bounds.
    if (!FHandle)
        return TVclControl::GetClientRect();
    RECT r;
    if (!::GetClientRect(FHandle, &r))
        return TVclControl::GetClientRect();
    return {r.left, r.top, r.right, r.bottom};
}

void TWinControl::SetParent(Ui::TControl* parent)
{
    // InvalidationTarget-style redirection is applied here too, so the early return compares the
    // final parent.
    if (auto* w = dynamic_cast<TWinControl*>(parent))
        parent = w->InsertionTarget(this);
    if (parent == Parent())
        return;
    TVclControl::SetParent(parent);
    // Outside reading, the parent-change messages pull inherited properties from the new parent,
    // and UpdateControlState makes or hides the window. The new parent then gets CM_CONTROLCHANGE
    // with this control in WParam and 1 in LParam.
    if (!Reading()) {
        for (uint32_t msg : {CM_PARENTCOLORCHANGED, CM_PARENTFONTCHANGED, CM_PARENTSHOWHINTCHANGED, CM_PARENTBIDIMODECHANGED,
                             CM_PARENTDOUBLEBUFFEREDCHANGED, CM_PARENTTABLETOPTIONSCHANGED, CM_PARENTCTL3DCHANGED})
            Perform(msg);
        UpdateControlState();
    }
    if (auto* p = dynamic_cast<TVclControl*>(parent))
        p->Perform(CM_CONTROLCHANGE, WPARAM(reinterpret_cast<intptr_t>(this)), 1);
}

void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    TVclControl::SetBounds(left, top, width, height);
}

void TWinControl::PaintWindow(HDC dc)
{
    // While printing (csPrintClient) the default handler gets WM_PRINTCLIENT instead of WM_PAINT,
    // with the DC in WParam.
    TMessage m{(FControlState & csPrintClient) ? WM_PRINTCLIENT : WM_PAINT, WPARAM(dc), 0, 0};
    DefaultHandler(m);
}

void TWinControl::WMPaint(TMessage& m)
{
    // A DC in WParam means the caller supplies one, and BeginPaint and EndPaint are skipped;
    // otherwise they bracket the paint, with EndPaint also on an exception. The paint canvas's
    // text alignment is reset to 0 first.
    HDC dc = HDC(m.WParam);
    PAINTSTRUCT ps;
    const bool own = dc == 0;
    if (own)
        dc = BeginPaint(Handle(), ps);
    try {
        if (FPaintingCanvas)
            ::SetTextAlign(FPaintingCanvas->Handle(), 0);
        PaintWindow(dc);
    } catch (...) {
        if (own)
            EndPaint(Handle(), ps);
        throw;
    }
    if (own)
        EndPaint(Handle(), ps);
}

void TWinControl::WMEraseBkgnd(TMessage& m)
{
    // Result is 1 in every case, reporting the background as erased even when nothing was painted.
    // A control with csParentBackground never fills it, and a double-buffered one skips it when
    // LParam is negative or differs from WParam.
    if (!(FControlStyle & csParentBackground)) {
        const bool skip = FDoubleBuffered && (intptr_t(m.LParam) < 0 || m.LParam != LPARAM(m.WParam));
        if (!skip) {
            FBrush->SetColor(FColor);
            ::FillRect(HDC(m.WParam), ClientRect(), HBRUSH(FBrush->Handle()));
        }
    }
    m.Result = 1;
}

namespace {
// rgrc[0] is the rectangle WMNCCalcSize shrinks to the client area.
struct TNCCalcSizeParams {
    RECT rgrc[3];
    void* lppos = nullptr;
};
} // namespace

void TWinControl::WMNCCalcSize(TMessage& m)
{
    // The border width comes off every side, then on each edge named in FBevelEdges one
    // FBevelWidth for each bevel that is not bvNone. A border of 2 with inner and outer bevels of
    // width 1 on all edges turns 0,0,100,50 into 4,4,96,46.
    inherited::Dispatch(m);
    auto* p = reinterpret_cast<TNCCalcSizeParams*>(intptr_t(m.LParam));
    if (!p)
        return;
    RECT& r = p->rgrc[0];
    r.left += FBorderWidth;
    r.top += FBorderWidth;
    r.right -= FBorderWidth;
    r.bottom -= FBorderWidth;
    if (FBevelKind != bkNone) {
        const int32_t edge = (FBevelInner != bvNone ? FBevelWidth : 0) + (FBevelOuter != bvNone ? FBevelWidth : 0);
        if (FBevelEdges & beLeft) r.left += edge;
        if (FBevelEdges & beTop) r.top += edge;
        if (FBevelEdges & beRight) r.right -= edge;
        if (FBevelEdges & beBottom) r.bottom -= edge;
    }
}

void TWinControl::WMCancelModeWin(TMessage& m)
{
    // A non-windowed child capturing through this window gets the cancel first, so its pressed
    // state ends before this control's own handling.
    if (FHandle && GetCapture() == FHandle && GCaptureControl && GCaptureControl->Parent() == this)
        GCaptureControl->Perform(WM_CANCELMODE);
    TVclControl::Dispatch(m);
}

void TWinControl::CMVisibleChangedWin(TMessage& m)
{
    // After the control's own handling, every descendant is told CM_ANCESTORVISIBLECHANGED.
    TVclControl::Dispatch(m);
    TMessage a{CM_ANCESTORVISIBLECHANGED, 0, 0, 0};
    for (int i = 0; i < ControlsCount(); ++i)
        BroadcastRecursive(a, Controls(i));
}

void TWinControl::CMColorChangedWin(TMessage&)
{
    // The brush is recoloured and the children told, so those with ParentColor take the new
    // colour.
    Invalidate();
    FBrush->SetColor(FColor);
    NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMFontChangedWin(TMessage&)
{
    Invalidate();
    NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMBorderChanged(TMessage& m)
{
    TVclControl::Dispatch(m);
    if (FHandle) {
        // SWP_FRAMECHANGED makes the window ask for WM_NCCALCSIZE again without moving or
        // resizing.
        SetWindowPos(FHandle, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (Visible())
            Invalidate();
    }
}

void TWinControl::CMDoubleBufferedChanged(TMessage& m)
{
    TVclControl::Dispatch(m);
    NotifyControls(CM_PARENTDOUBLEBUFFEREDCHANGED);
    Invalidate();
}

void TWinControl::CMParentDoubleBufferedChanged(TMessage&)
{
    if (!FParentDoubleBuffered)
        return;
    if (auto* p = dynamic_cast<TWinControl*>(Parent())) {
        SetDoubleBuffered(p->DoubleBuffered());
        FParentDoubleBuffered = true;
    }
}

void TWinControl::Dispatch(TMessage& m)
{
    // A mouse message of a non-windowed child that holds the capture through this window goes
    // to that child.
    if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MBUTTONDBLCLK && IsControlMouseMsg(this, m))
        return;
    switch (m.Msg) {
    case WM_PAINT: WMPaint(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_NCCALCSIZE: WMNCCalcSize(m); return;
    case WM_CANCELMODE: WMCancelModeWin(m); return;
    // Dialog keys and focus changes are offered only to the children.
    case CM_DIALOGKEY:
    case CM_FOCUSCHANGED: Broadcast(m); return;
    case CM_VISIBLECHANGED: CMVisibleChangedWin(m); return;
    case CM_COLORCHANGED: CMColorChangedWin(m); return;
    case CM_FONTCHANGED: CMFontChangedWin(m); return;
    case CM_SHOWINGCHANGED: return;
    case CM_RECREATEWND: CMRecreateWnd(m); return;
    case CM_BORDERCHANGED: CMBorderChanged(m); return;
    case CM_DOUBLEBUFFEREDCHANGED: CMDoubleBufferedChanged(m); return;
    case CM_PARENTDOUBLEBUFFEREDCHANGED: CMParentDoubleBufferedChanged(m); return;
    case SBM_SETSCROLLINFO:
        // Scroll info for anything but SB_CTL goes to the emulated bars; SB_CTL, meant for a
        // scroll-bar control itself, falls through to the inherited handling.
        if (auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam); info && info->Bar != SB_CTL)
            return SBMSetScrollInfo(m);
        break;
    case SBM_GETSCROLLINFO:
        if (auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam); info && info->Bar != SB_CTL)
            return SBMGetScrollInfo(m);
        break;
    default: break;
    }
    inherited::Dispatch(m);
}

// ---- dialog keys ----

void TWinControl::DialogKey(uint16_t& key, TShiftState shift)
{
    // A control that asks for the key as a special key keeps it: no dialog handling.
    if (Perform(CM_WANTSPECIALKEY, key, (shift & Ui::ssAlt) ? AltMask : 0) != 0)
        return;
    TWinControl* form = ParentForm();
    TWinControl* active = form ? form->FocusedControl() : nullptr;
    // WM_GETDLGCODE asks the focused control which keys it wants for itself; without a focused
    // control the code is 0.
    const LRESULT code = active ? active->Perform(WM_GETDLGCODE) : 0;
    if (key == VK_TAB && (code & DLGC_WANTTAB)) {
        // The control wants the Tab: it comes as an ordinary key press with its character.
        TMessage down{WM_KEYDOWN, VK_TAB, LPARAM((shift & Ui::ssAlt) ? AltMask : 0), 0};
        FKeyEventShiftState = KeyShiftOnly(shift);
        Dispatch(down);
        // The Tab key down is followed by its character 9, as in a normal key press, and key 0
        // tells the caller the key was used.
        TMessage chr{WM_CHAR, 9, down.LParam, 0};
        Dispatch(chr);
        key = 0;
        return;
    }
    // A control that wants all keys keeps this one, and the form never sees it.
    if (code & DLGC_WANTALLKEYS)
        return;
    if (!form)
        return;
    // The form answers 1 when it used the key, which then becomes 0.
    if (form->Perform(CM_DIALOGKEY, key, (shift & Ui::ssAlt) ? AltMask : 0) == 1)
        key = 0;
}

// ---- emulated window scroll bars ----

void TWinControl::ScrollBy(int32_t deltaX, int32_t deltaY)
{
    // The pixels move with the windowed children; a window on no form moves nothing, so its
    // children are moved below as for a hidden one.
    const bool scrolled = HandleAllocated() && IsWindowVisible(FHandle) && ScrollWindow(FHandle, deltaX, deltaY) != 0;
    // Non-windowed children come first, then windowed ones; the emulated scroll bars stay where
    // they are.
    std::vector<TVclControl*> children = FControls;
    children.insert(children.end(), FWinControls.begin(), FWinControls.end());
    for (TVclControl* child : children) {
        if (child == FHorzScrollBar || child == FVertScrollBar)
            continue;
        // Children without a window move through SetBounds; windowed ones move by SetWindowPos
        // only if ScrollWindow did not already move them.
        auto* win = dynamic_cast<TWinControl*>(child);
        if (!win || !win->HandleAllocated())
            child->SetBounds(child->Left() + deltaX, child->Top() + deltaY, child->Width(), child->Height());
        else if (!scrolled)
            SetWindowPos(win->Handle(), 0, win->Left() + deltaX, win->Top() + deltaY, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The realign lays out the bars and aligned children again after the move.
    Realign();
}

void TWinControl::SBMSetScrollInfo(TMessage& m)
{
    // Creates or deletes the emulated bar each request concerns, forwards the info to it as to a
    // scroll-bar control, and realigns when a bar came or went.
    auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam);
    RtlAssert(info->cbSize == sizeof(TScrollInfoRecord), QStringLiteral("Assertion failure (src/Compat/Controls/Controls.cpp)"));
    // An explicit visibility wins, and SIF_DISABLENOSCROLL keeps the bar. With a range the bar is
    // needed when the page is smaller than the range, taking the existing bar's page when SIF_PAGE
    // is absent: nMin 0, nMax 100 and nPage 50 show it, nPage 100 hides it. Without a range the
    // existing bar's values decide, and no bar stays none.
    const auto wanted = [&](TWinControl* existing) {
        if (info->HasVisible & ScrollInfoVisibleValid)
            return info->Visible != 0;
        if (info->fMask & SIF_DISABLENOSCROLL)
            return true;
        auto* bar = static_cast<TScrollBar*>(existing);
        if (info->fMask & SIF_RANGE) {
            const int64_t page = (info->fMask & SIF_PAGE) ? int64_t(info->nPage) : bar ? bar->PageSize() : 0;
            return page < int64_t(info->nMax) - info->nMin;
        }
        return bar && int64_t(bar->PageSize()) < int64_t(bar->Max()) - bar->Min();
    };
    bool changed = false;
    const auto update = [&](TWinControl*& slot, bool vertical) {
        const bool want = wanted(slot);
        // A new bar is owned by this control, docked right or bottom, and kept out of the tab
        // order.
        if (want && !slot) {
            auto* bar = new TScrollBar(this);
            bar->SetKind(vertical ? sbVertical : sbHorizontal);
            bar->SetParent(this);
            bar->SetTabStop(false);
            bar->SetAlign(vertical ? Ui::TAlignLayout::Right : Ui::TAlignLayout::Bottom);
            slot = bar;
            changed = true;
        } else if (!want && slot) {
            // The bar is deleted, not hidden, and std::exchange clears the slot before the delete
            // runs.
            delete std::exchange(slot, nullptr);
            changed = true;
        }
    };
    if (info->Bar == SB_VERT || info->Bar == SB_BOTH)
        update(FVertScrollBar, true);
    if (info->Bar == SB_HORZ || info->Bar == SB_BOTH)
        update(FHorzScrollBar, false);

    const int32_t bar = info->Bar;
    // Bar is switched to SB_CTL while the info is forwarded, so the bar handles it as its own
    // control info, then restored for the caller. For SB_BOTH, Result ends as the horizontal bar's
    // answer.
    info->Bar = SB_CTL;
    if (FVertScrollBar && (bar == SB_VERT || bar == SB_BOTH))
        m.Result = FVertScrollBar->Perform(SBM_SETSCROLLINFO, m.WParam, m.LParam);
    if (FHorzScrollBar && (bar == SB_HORZ || bar == SB_BOTH))
        m.Result = FHorzScrollBar->Perform(SBM_SETSCROLLINFO, m.WParam, m.LParam);
    info->Bar = bar;

    // A realign can change the client size and lead back here with new scroll info; the counter
    // stops the nested realigns after seven levels.
    if (changed && FInUpdateScrollBarRecursions < 7) {
        ++FInUpdateScrollBarRecursions;
        try {
            Realign();
        } catch (...) {
            --FInUpdateScrollBarRecursions;
            throw;
        }
        --FInUpdateScrollBarRecursions;
    }
}

void TWinControl::SBMGetScrollInfo(TMessage& m)
{
    auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam);
    // Only single bars are answered; SB_BOTH or a record of the wrong size leaves info and Result
    // as they were. With a bar, the request is forwarded the same way as in SBMSetScrollInfo.
    if (info->cbSize != sizeof(TScrollInfoRecord) || (info->Bar != SB_HORZ && info->Bar != SB_VERT))
        return;
    TWinControl* bar = info->Bar == SB_VERT ? FVertScrollBar : FHorzScrollBar;
    if (bar) {
        const int32_t which = info->Bar;
        info->Bar = SB_CTL;
        m.Result = bar->Perform(SBM_GETSCROLLINFO, m.WParam, m.LParam);
        info->Bar = which;
        return;
    }
    // Without the bar the parts asked for read as nothing.
    info->HasVisible = 1;
    info->Visible = 0;
    if (info->fMask & SIF_RANGE)
        info->nMin = info->nMax = 0;
    if (info->fMask & SIF_PAGE)
        info->nPage = 0;
    if (info->fMask & SIF_POS)
        info->nPos = 0;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = 0;
}

// ---- TCustomControl, TGraphicControl ----

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner)
{
    // The canvas draws through this control's device context, taken when the canvas first needs a
    // handle.
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
}

// The derived destructor runs first, so the canvas releases its context before TWinControl's
// destructor destroys the window.
TCustomControl::~TCustomControl() { FCanvas.reset(); }

void TCustomControl::PaintWindow(HDC)
{
    // The canvas is locked for the paint, so CreateHandle and FreeDeviceContext cannot free its
    // context meanwhile. Pen and brush are reset before Paint, and the lock is released also on an
    // exception.
    FCanvas->Lock();
    try {
        FCanvas->Pen().SetWidth(1);
        FCanvas->Pen().SetStyle(psSolid);
        FCanvas->SetBrush(Brush());
        Paint();
    } catch (...) {
        FCanvas->Unlock();
        throw;
    }
    FCanvas->Unlock();
}

void TCustomControl::Dispatch(TMessage& m)
{
    // csCustomPaint marks the control as inside its own WM_PAINT; it is cleared afterwards, also
    // on an exception.
    if (m.Msg == WM_PAINT) {
        FControlState |= csCustomPaint;
        try {
            inherited::Dispatch(m);
        } catch (...) {
            FControlState &= ~csCustomPaint;
            throw;
        }
        FControlState &= ~csCustomPaint;
        return;
    }
    inherited::Dispatch(m);
}

TGraphicControl::TGraphicControl(TComponent* owner) : TVclControl(owner)
{
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() { FCanvas.reset(); }

void TGraphicControl::Dispatch(TMessage& m)
{
    // A graphic control has no window: WM_PAINT is painted straight onto the locked canvas, with
    // the pen at the origin.
    if (m.Msg == WM_PAINT) {
        FCanvas->Lock();
        try {
            FCanvas->MoveTo(0, 0);
            Paint();
        } catch (...) {
            FCanvas->Unlock();
            throw;
        }
        FCanvas->Unlock();
        return;
    }
    inherited::Dispatch(m);
}

// ---- TControlCanvas ----

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TVclControl* control)
{
    // A context taken for the previous control is released before switching.
    if (control == FControl)
        return;
    FreeHandle();
    FControl = control;
}

void TControlCanvas::CreateHandle()
{
    // Without a control the base canvas makes its own handle. A windowed control gets its window
    // first. The context comes from GetDeviceContext, so it is 0 outside a paint, and only a real
    // context is listed.
    if (!FControl) {
        TVCLCanvas::CreateHandle();
        return;
    }
    if (!FDeviceContext) {
        if (auto* win = dynamic_cast<TWinControl*>(FControl))
            win->HandleNeeded();
        TCanvasList& list = CanvasList();
        std::lock_guard guard(list.Lock);
        // At most four contexts are kept; a canvas that is painting (locked) keeps its own.
        if (list.Items.size() > 3)
            for (TControlCanvas* c : std::vector<TControlCanvas*>(list.Items))
                if (c != this && c->TryLock()) {
                    c->FreeHandle();
                    c->Unlock();
                }
        FDeviceContext = FControl->GetDeviceContext(FWindowHandle);
        if (FDeviceContext)
            list.Items.push_back(this);
    }
    // SetHandle gets 0 when no context was obtained.
    SetHandle(FDeviceContext);
    UpdateTextFlags();
}

void TControlCanvas::FreeHandle()
{
    // The canvas lets go of the handle first, then leaves the list under its lock, then the
    // context is released to the window it came from.
    if (!FDeviceContext)
        return;
    SetHandle(0);
    {
        TCanvasList& list = CanvasList();
        std::lock_guard guard(list.Lock);
        if (auto it = std::find(list.Items.begin(), list.Items.end(), this); it != list.Items.end())
            list.Items.erase(it);
    }
    ReleaseDC(FWindowHandle, FDeviceContext);
    FDeviceContext = 0;
}

void TControlCanvas::UpdateTextFlags()
{
    // ETO_RTLREADING follows the control's reading order each time a handle is made.
    if (FControl && FControl->UseRightToLeftReading())
        FTextFlags |= ETO_RTLREADING;
    else
        FTextFlags &= ~ETO_RTLREADING;
}

// ---- unit routines ----

TWinControl* FindControl(HWND handle)
{
    // Maps a window handle back to its control; 0, or a window whose object is not a TWinControl,
    // gives nullptr.
    if (!handle)
        return nullptr;
    return dynamic_cast<TWinControl*>(ObjectFromHWND(handle));
}

TVclControl* GetCaptureControl()
{
    // The capturing window's control, or the non-windowed child in GCaptureControl when that
    // child's parent is the capturing window.
    TWinControl* c = FindControl(GetCapture());
    if (GCaptureControl && c && GCaptureControl->Parent() == c)
        return GCaptureControl;
    return c;
}

void SetCaptureControl(TVclControl* control)
{
    // Any existing capture is released first, and nullptr only releases. A windowed control
    // captures with its own window. A non-windowed one is recorded in GCaptureControl and its
    // windowed parent's window captures; without a parent nothing captures.
    ReleaseCapture();
    GCaptureControl = nullptr;
    if (!control)
        return;
    Ui::TControl* target = control;
    if (!dynamic_cast<TWinControl*>(control)) {
        if (!control->Parent())
            return;
        GCaptureControl = control;
        target = control->Parent();
    }
    if (auto* win = dynamic_cast<TWinControl*>(target))
        SetCapture(win->Handle());
}

bool IsControlMouseMsg(TWinControl* self, TMessage& message)
{
    // Returns true when it delivered the message to a non-windowed child: under capture the
    // capturing child of this window, else the non-windowed control under the point. Windowed
    // children and this control itself are left to their own input.
    TVclControl* target = nullptr;
    if (self->HandleAllocated() && GetCapture() == self->Handle()) {
        if (GCaptureControl && GCaptureControl->Parent() == self)
            target = GCaptureControl;
    } else {
        const TPoint p{LParamX(message.LParam), LParamY(message.LParam)};
        target = self->ControlAtPos(p);
        if (target == self || (target && dynamic_cast<TWinControl*>(target)))
            target = nullptr; // windowed controls get their own input
    }
    if (!target)
        return false;
    // The child reads the position in its own coordinates.
    const LPARAM saved = message.LParam;
    // Wheel messages keep their LParam, which MouseWheel fills with screen coordinates. Others are
    // converted from this window's client coordinates to the child's through the screen, and
    // restored after dispatch.
    if (message.Msg != WM_MOUSEWHEEL && message.Msg != WM_MOUSEHWHEEL) {
        const TPoint screen = self->ClientToScreen({LParamX(saved), LParamY(saved)});
        const TPoint local = target->ScreenToClient(screen);
        message.LParam = PointToLParam(local.X, local.Y);
    }
    target->Dispatch(message);
    message.LParam = saved;
    return true;
}

HWND GetParentHandle(TVclControl* control)
{
    // The window handle of the control's windowed parent, created if needed; 0 when there is none.
    if (auto* win = dynamic_cast<TWinControl*>(control ? control->Parent() : nullptr))
        return win->Handle();
    return 0;
}

TPoint CalcCursorPos(const TVclControl* control) { return control->ScreenToClient(CursorPos()); }

void FreeDeviceContext()
{
    // Frees one context only, that of the first listed canvas that is not painting; nothing if all
    // are locked.
    TCanvasList& list = CanvasList();
    std::lock_guard guard(list.Lock);
    for (TControlCanvas* c : std::vector<TControlCanvas*>(list.Items))
        if (c->TryLock()) {
            c->FreeHandle();
            c->Unlock();
            return;
        }
}

int ControlCanvasCount()
{
    // Number of canvases holding a device context right now.
    TCanvasList& list = CanvasList();
    std::lock_guard guard(list.Lock);
    return int(list.Items.size());
}

namespace {
// Reported by NewStyleControls; set by InitializeControls and cleared by FinalizeControls.
bool GNewStyleControls = false;
}

namespace {
TEnumNames MakeNames(const char* typeName, std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* n : names)
        list << QString::fromLatin1(n);
    return TEnumNames(QString::fromLatin1(typeName), list);
}

// The platform enumerations under their older prefixed names, each list in the values' order.
const std::vector<TEnumNames>& AliasLists()
{
    // Built on first call and kept for the program's life, so FindEnumAliases can return pointers
    // into it.
    static const std::vector<TEnumNames> lists{
        MakeNames("TVKAutoShowMode", {"vkasDefinedBySystem", "vkasNever", "vkasAlways"}),
        MakeNames("TCorner", {"crTopLeft", "crTopRight", "crBottomLeft", "crBottomRight"}),
        MakeNames("TCornerType", {"ctRound", "ctBevel", "ctInnerRound", "ctInnerLine"}),
        MakeNames("TSide", {"sdTop", "sdLeft", "sdBottom", "sdRight"}),
        MakeNames("TTextAlign", {"taCenter", "taLeading", "taTrailing"}),
        MakeNames("TTextTrimming", {"ttNone", "ttCharacter", "ttWord"}),
        MakeNames("TStyledSetting", {"ssFamily", "ssSize", "ssStyle", "ssFontColor", "ssOther"}),
        MakeNames("TMenuItemChange", {"mcEnabled", "mcVisible", "mcText", "mcShortcut", "mcChecked", "mcBitmap"}),
        MakeNames("TScreenOrientation", {"soPortrait", "soLandscape", "soInvertedPortrait", "soInvertedLandscape"}),
        MakeNames("TFormStyle", {"fsNormal", "fsPopup", "fsStayOnTop"}),
        MakeNames("TAlignLayout", {"alNone", "alTop", "alLeft", "alRight", "alBottom", "alMostTop", "alMostBottom",
                                   "alMostLeft", "alMostRight", "alClient", "alContents", "alCenter", "alVertCenter",
                                   "alHorzCenter", "alHorizontal", "alVertical", "alScale", "alFit", "alFitLeft", "alFitRight"}),
        MakeNames("TVirtualKeyboardType", {"vktDefault", "vktNumbersAndPunctuation", "vktNumberPad", "vktPhonePad",
                                           "vktAlphabet", "vktURL", "vktNamePhonePad", "vktEmailAddress"}),
        MakeNames("TReturnKeyType", {"rktDefault", "rktDone", "rktGo", "rktNext", "rktSearch"}),
        MakeNames("TInteractiveGesture", {"igZoom", "igPan", "igRotate", "igTwoFingerTap", "igPressAndtap", "igLongTap", "igDoubleTap"}),
        MakeNames("TGestureType", {"gtStandard", "gtRecorded", "gtRegistered", "gtNone"}),
        MakeNames("TGestureOption", {"goUniDirectional", "goSkew", "goEndpoint", "goRotate"}),
        MakeNames("TGestureEngineFlag", {"efMouseEvents", "efTouchEvents"}),
        MakeNames("TKeyKind", {"kkUsual", "kkFunctional", "kkUnknown"}),
        MakeNames("TVirtualKeyboardState", {"vksAutoShow", "vksVisible", "vksError", "vksTransient"}),
        MakeNames("TBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsToolWindow", "bsSizeToolWin"}),
    };
    return lists;
}

// FindEnumAliases answers only while this is set.
bool GAliasesRegistered = false;

const TEnumNames& AlignLayoutNames()
{
    // Found regardless of GAliasesRegistered; the list holds TAlignLayout, so the end is never
    // reached.
    for (const TEnumNames& n : AliasLists())
        if (n.TypeName() == QLatin1String("TAlignLayout"))
            return n;
    Q_UNREACHABLE();
}
} // namespace

const TEnumNames* FindEnumAliases(const QString& typeName)
{
    // nullptr before InitializeControls, after FinalizeControls, and for a type without aliases.
    if (!GAliasesRegistered)
        return nullptr;
    for (const TEnumNames& n : AliasLists())
        if (n.TypeName() == typeName)
            return &n;
    return nullptr;
}

bool NewStyleControls() { return GNewStyleControls; }

void TVclControl::DeclareProperties(TPropertyList& p)
{
    // Align is read and written with the alias names, so alTop, alClient and the rest map to the
    // platform values in list order.
    p.Enum("Align", &TVclControl::Align, &TVclControl::SetAlign, AlignLayoutNames()).Default(int64_t(Ui::TAlignLayout::None));
    p.Object("Action", &TVclControl::Action, &TVclControl::SetAction);
    p.Object("PopupMenu", &TVclControl::PopupMenu, &TVclControl::SetPopupMenu);
}

void InitializeControls()
{
    // Turns on the aliases and the new-style flag, and registers the cursor identifiers unless
    // some are already registered under CursorTypeName.
    GAliasesRegistered = true;
    GNewStyleControls = true;
    if (!FindIntegerIdents(CursorTypeName))
        RegisterCursorIdents();
}

void FinalizeControls()
{
    // Undoes InitializeControls and clears the global capture, drop target and drag state; the
    // drag sentinels are deleted and made again on next use.
    GAliasesRegistered = false;
    GNewStyleControls = false;
    GCaptureControl = nullptr;
    GDropTarget = nullptr;
    delete GDragSentinel;
    delete GSecondDragSentinel;
    GDragSentinel = GSecondDragSentinel = nullptr;
    GDrag.Control = nullptr;
    FreeMouse();
}

// ---- older form-file names, the action after loading ----

void TVclControl::DefineProperties(TFiler& filer)
{
    inherited::DefineProperties(filer);
    // IsControl is passed true as last argument, unlike the explicit bounds, which pass differs.
    filer.DefineProperty(
        QStringLiteral("IsControl"), [this](TReader& r) { FIsControl = r.ReadBoolean(); },
        [this](TWriter& w) { w.WriteBoolean(FIsControl); }, true);
    // The explicit bounds: the bounds last set by the program, before any alignment moved the
    // control. Written only where they differ from the bounds (what the form file holds anyway).
    const TRect e = ExplicitBounds();
    const bool differs = e != BoundsRect();
    // Each reader changes one side of the platform's explicit bounds: moveLeft and moveTop keep
    // the size, setWidth and setHeight keep the position. The writers use e as it was when the
    // properties were defined.
    const auto define = [&](const char* name, int index) {
        filer.DefineProperty(
            QString::fromLatin1(name),
            [this, index](TReader& r) {
                const int32_t v = r.ReadInteger();
                QRectF b = Ui::TControl::ExplicitBounds();
                switch (index) {
                case 0: b.moveLeft(v); break;
                case 1: b.moveTop(v); break;
                case 2: b.setWidth(v); break;
                default: b.setHeight(v); break;
                }
                Ui::TControl::SetExplicitBounds(b);
            },
            [e, index](TWriter& w) {
                w.WriteInteger(index == 0 ? e.Left : index == 1 ? e.Top : index == 2 ? e.Width() : e.Height());
            },
            differs);
    };
    define("ExplicitLeft", 0);
    define("ExplicitTop", 1);
    define("ExplicitWidth", 2);
    define("ExplicitHeight", 3);
}

void TVclControl::Loaded()
{
    // An action assigned while reading takes effect here, once every property is in.
    inherited::Loaded();
    if (TBasicAction* action = Action())
        ActionChange(action, true);
}

void TWinControl::DefineProperties(TFiler& filer)
{
    inherited::DefineProperties(filer);
    filer.DefineProperty(
        QStringLiteral("PixelsPerInch"), [this](TReader& r) { FPixelsPerInch = r.ReadInteger(); },
        [this](TWriter& w) { w.WriteInteger(FPixelsPerInch); }, false);
    // DesignSize has a reader only; ReadDesignSize takes it.
    filer.DefineProperty(QStringLiteral("DesignSize"), [this](TReader& r) { ReadDesignSize(r); }, {}, false);
}

void TWinControl::ReadDesignSize(TReader& reader)
{
    // Read as a list of two integers, x then y; reading it sets sfDesignSize.
    reader.ReadListBegin();
    const int32_t x = reader.ReadInteger();
    const int32_t y = reader.ReadInteger();
    reader.ReadListEnd();
    FDesignSize = {x, y};
    FScalingFlags |= sfDesignSize;
}

// ---- extents, flipping, auto size, docking ----

TRect TWinControl::GetControlExtents()
{
    // Union of the visible children's bounds, margins included. With Left and Top starting at the
    // largest int32 and Right and Bottom at 0, no visible child leaves Left above Right, which
    // CanAutoSize reads as empty; Right and Bottom never go below 0.
    TRect r{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 0, 0};
    for (int i = 0; i < ControlsCount(); ++i) {
        auto* c = dynamic_cast<TVclControl*>(Controls(i));
        if (!c || !c->Visible())
            continue;
        const TMargins& m = c->Margins();
        r.Left = std::min(r.Left, m.ControlLeft());
        r.Top = std::min(r.Top, m.ControlTop());
        r.Right = std::max(r.Right, m.ControlLeft() + m.ControlWidth());
        r.Bottom = std::max(r.Bottom, m.ControlTop() + m.ControlHeight());
    }
    return r;
}

bool TWinControl::CanAutoSize(int32_t& newWidth, int32_t& newHeight)
{
    // Always agrees to a size: without a handle or when client-aligned the proposal stands;
    // otherwise it is replaced on each axis the alignment leaves free.
    if (!FHandle || Align() == Ui::TAlignLayout::Client)
        return true;
    TRect extents = GetControlExtents();
    TRect client = GetClientRect();
    AdjustClientRect(client);
    const Ui::TAlignLayout align = Align();
    const bool free_x = align == Ui::TAlignLayout::None || align == Ui::TAlignLayout::Left || align == Ui::TAlignLayout::Right;
    const bool free_y = align == Ui::TAlignLayout::None || align == Ui::TAlignLayout::Top || align == Ui::TAlignLayout::Bottom;
    const bool empty = extents.Left > extents.Right || extents.Top > extents.Bottom;
    if (!empty) {
        // The children move so that the extents start at the client origin.
        const int32_t dx = free_x ? client.Left - extents.Left : 0;
        const int32_t dy = free_y ? client.Top - extents.Top : 0;
        // Extents starting at (15,8) with the client origin at (5,5) move every visible child by
        // (-10,-3). Alignment is held off while they move.
        if (dx || dy) {
            DisableAlign();
            for (int i = 0; i < ControlsCount(); ++i)
                if (auto* c = dynamic_cast<TVclControl*>(Controls(i)); c && c->Visible())
                    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
            EnableAlign();
            extents = {extents.Left + dx, extents.Top + dy, extents.Right + dx, extents.Bottom + dy};
        }
    }
    if (free_x) {
        // The new size is the children's extent plus the non-client part: extents 100 wide, Width
        // 110 and a padded client 100 wide give 110. No visible children give 0.
        newWidth = empty ? 0 : extents.Width() + Width() - client.Width();
        // Right- and bottom-aligned controls request an align, since their position depends on the
        // size.
        if (align == Ui::TAlignLayout::Right)
            RequestAlign();
    }
    if (free_y) {
        newHeight = empty ? 0 : extents.Height() + Height() - client.Height();
        if (align == Ui::TAlignLayout::Bottom)
            RequestAlign();
    }
    return true;
}

void TWinControl::FlipChildren(bool allLevels)
{
    // Left and right alignments are swapped. The children are collected first so swapping cannot
    // disturb the loop, and alignment is held off until all are swapped.
    if (ControlsCount() == 0)
        return;
    DisableAlign();
    std::vector<TVclControl*> flipped;
    for (int i = 0; i < ControlsCount(); ++i)
        if (auto* c = dynamic_cast<TVclControl*>(Controls(i)))
            if (c->Align() == Ui::TAlignLayout::Left || c->Align() == Ui::TAlignLayout::Right)
                flipped.push_back(c);
    for (TVclControl* c : flipped)
        c->SetAlign(c->Align() == Ui::TAlignLayout::Left ? Ui::TAlignLayout::Right : Ui::TAlignLayout::Left);
    EnableAlign();
    if (allLevels)
        for (TVclControl* c : std::vector<TVclControl*>(FWinControls))
            static_cast<TWinControl*>(c)->FlipChildren(true);
}

const std::vector<TWinControl*>* DockSiteList() { return GDockSiteList.get(); }

void RegisterDockSite(TWinControl* site, bool doRegister)
{
    // Registering a listed site or removing an unlisted one does nothing, so the list holds each
    // site once.
    const bool listed = GDockSiteList && std::find(GDockSiteList->begin(), GDockSiteList->end(), site) != GDockSiteList->end();
    if (doRegister && !listed)
        ListAdd(GDockSiteList, site);
    else if (!doRegister && listed)
        ListRemove(GDockSiteList, site);
}

void TWinControl::SetDockSite(bool v)
{
    // A dock site gets an empty client list; turning it off drops the list.
    if (v == FDockSite)
        return;
    FDockSite = v;
    RegisterDockSite(this, v);
    if (v)
        FDockClients = std::make_unique<std::vector<TVclControl*>>();
    else
        FDockClients.reset();
}

void TWinControl::GetSiteInfo(TVclControl* client, TRect& influenceRect, const TPoint& mousePos, bool& canDock)
{
    // The influence rectangle is the window rectangle grown by 10 pixels on each side, so
    // 100,100,300,200 becomes 90,90,310,210; OnGetSiteInfo may change it and canDock.
    RECT r{};
    GetWindowRect(Handle(), &r);
    influenceRect = {r.left - 10, r.top - 10, r.right + 10, r.bottom + 10};
    if (OnGetSiteInfo)
        OnGetSiteInfo(this, client, influenceRect, mousePos, canDock);
}

// ---- drag objects and the drag operation ----

namespace {


TPoint DragCursorPos()
{
    TPoint p;
    GetCursorPos(p);
    return p;
}

bool DoDragOver(TDragMessage msg)
{
    // False without a drag or a target; otherwise the target's CM_DRAG answer, which for enter,
    // leave and move is 1 when accepted.
    TDragObject* o = GDrag.Object;
    if (!o || !o->DragTarget)
        return false;
    return DragMessage(o->DragHandle, msg, o, o->DragTarget, o->DragPos) != 0;
}

void ShowDragCursor(int16_t cursor) { ::SetCursor(Screen().Cursors(cursor)); }

} // namespace

namespace {

TObject* DragEventSource(TObject* source)
{
    // Handlers see the dragged control instead of the drag object only when DragInitControl made
    // the object and it is not a dock object.
    if (GDrag.InternalObject && !dynamic_cast<TDragDockObject*>(source))
        if (auto* o = dynamic_cast<TBaseDragControlObject*>(source))
            return o->Control();
    return source;
}

void ForgetDragControl(TVclControl* control)
{
    // Clears the drag's references to a control that is going away, keeping the drag object
    // itself.
    if (GDrag.Control == control)
        GDrag.Control = nullptr;
    if (auto* o = dynamic_cast<TBaseDragControlObject*>(GDrag.Object); o && o->Control() == control)
        o->SetControl(nullptr);
}

} // namespace

// Each new drag object clears GDrag.Save, which tells a DragDone in progress that its object must
// not be deleted.
TDragObject::TDragObject() { GDrag.Save = nullptr; }

TDragObject::~TDragObject()
{
    // A plain drag object clears Save on destruction. The Ex kinds set FKeepDragSave in their own
    // destructors, which run before this one, so they leave Save as it is.
    if (!FKeepDragSave)
        GDrag.Save = nullptr;
    if (GDrag.Object == this)
        GDrag.Object = nullptr;
}

TDragObjectEx::~TDragObjectEx() { FKeepDragSave = true; }
TDragControlObjectEx::~TDragControlObjectEx() { FKeepDragSave = true; }
TDragDockObjectEx::~TDragDockObjectEx() { FKeepDragSave = true; }

void TDragObject::Assign(const TDragObject* source)
{
    DragHandle = source->DragHandle;
    DragPos = source->DragPos;
    DragTarget = source->DragTarget;
    DragTargetPos = source->DragTargetPos;
    FMouseDeltaX = source->FMouseDeltaX;
    FMouseDeltaY = source->FMouseDeltaY;
}

void TBaseDragControlObject::EndDrag(TObject* target, int32_t x, int32_t y)
{
    if (FControl)
        FControl->DoEndDrag(target, x, y);
}

void TBaseDragControlObject::Finished(TObject* target, int32_t x, int32_t y, bool accepted)
{
    // A refused drop raises DragCanceled and reports no target to EndDrag; the position is still
    // passed.
    if (!accepted) {
        if (FControl)
            FControl->DragCanceled();
        target = nullptr;
    }
    EndDrag(target, x, y);
}

void TBaseDragControlObject::Assign(const TDragObject* source)
{
    inherited::Assign(source);
    if (auto* s = dynamic_cast<const TBaseDragControlObject*>(source))
        FControl = s->FControl;
}

int16_t TDragControlObject::GetDragCursor(bool accepted, int32_t, int32_t)
{
    // crNoDrop when not accepted or when the control is gone.
    return accepted && FControl ? FControl->DragCursor() : int16_t(crNoDrop);
}

TDragImageList* TDragControlObject::GetDragImages() { return FControl ? FControl->GetDragImages() : nullptr; }

void TDragControlObject::HideDragImage() { DragImagesShow(GetDragImages(), false); }

void TDragControlObject::ShowDragImage() { DragImagesShow(GetDragImages(), true); }

TVclControl* DragSentinel()
{
    // Both sentinels are created together on first use, without owner or parent.
    if (!GDragSentinel) {
        GDragSentinel = new TVclControl(nullptr);
        GSecondDragSentinel = new TVclControl(nullptr);
    }
    return GDragSentinel;
}

TVclControl* SecondDragSentinel()
{
    DragSentinel();
    return GSecondDragSentinel;
}

// The sentinel marks no drag, so DragControl reports none for it.
TVclControl* DragControl() { return GDrag.Control == GDragSentinel ? nullptr : GDrag.Control; }
TDragObject* CurrentDragObject() { return GDrag.Object; }
TActiveDrag ActiveDrag() { return GDrag.Active; }
void SetDragOverControl(TVclControl* control) { GDropTarget = control; }
void SetPlatformDragStarter(TPlatformDragStarter starter) { GDrag.Starter = std::move(starter); }

LRESULT DragMessage(HWND handle, TDragMessage msg, TDragObject* source, TObject* target, const TPoint& pos)
{
    // The TDragRec lives on the stack, valid only for the synchronous SendMessage. Docking follows
    // the active drag kind, and a target that is not a TVclControl goes as nullptr.
    if (!handle)
        return 0;
    TDragRec rec;
    rec.Pos = pos;
    rec.Source = source;
    rec.Target = dynamic_cast<TVclControl*>(target);
    rec.Docking = GDrag.Active == adDock;
    return SendMessage(handle, CM_DRAG, WPARAM(msg), LPARAM(reinterpret_cast<intptr_t>(&rec)));
}

TVclControl* DragFindTarget(const TPoint& pos, HWND& handle, TDragKind kind)
{
    handle = 0;
    // Only ordinary drags over a platform drop target are searched. The window of the first
    // windowed control from the drop target up is asked with dmFindTarget, and CMDrag returns the
    // target as a pointer in Result; no window leaves handle 0 and gives nullptr.
    if (kind != dkDrag || !GDropTarget)
        return nullptr;
    // The window of the control the platform drag is over: its own, or its windowed parent's.
    for (Ui::TControl* c = GDropTarget; c; c = c->Parent())
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            handle = w->Handle();
            break;
        }
    return reinterpret_cast<TVclControl*>(DragMessage(handle, dmFindTarget, GDrag.Object, nullptr, pos));
}

void DragInitControl(TVclControl* control, bool immediate, int32_t threshold)
{
    // OnStartDrag may supply its own drag object; without one a TDragControlObjectEx is made and
    // marked internal. Dock drags stop after the handler.
    GDrag.Control = control;
    GDrag.Object = nullptr;
    GDrag.InternalObject = false;
    if (control->DragKind() == dkDrag) {
        TDragObject* supplied = nullptr;
        control->DoStartDrag(supplied);
        if (!GDrag.Control) // cancelled by the start handler
            return;
        if (!supplied) {
            supplied = new TDragControlObjectEx(control);
            GDrag.InternalObject = true;
        }
        DragInit(supplied, immediate, threshold);
    }
}

void DragInit(TDragObject* dragObject, bool immediate, int32_t threshold)
{
    // Records the start at the current cursor, the cursor to restore and the threshold. An
    // immediate drag is active at once; otherwise DragTo activates it past the threshold.
    GDrag.Object = dragObject;
    dragObject->DragTarget = nullptr;
    GDrag.StartPos = DragCursorPos();
    dragObject->DragPos = GDrag.StartPos;
    GDrag.SaveCursor = ::GetCursor();
    GDrag.Threshold = threshold;
    GDrag.Active = immediate ? adDrag : adNone;
    GDrag.ImageList = dragObject->GetDragImages();
    if (GDrag.ImageList) {
        DragImagesBegin(GDrag.ImageList, GDrag.StartPos);
        DragImagesSetCursor(GDrag.ImageList, dragObject->GetDragCursor(true, 0, 0));
    }
    // The platform's drag runs until the drop or the cancel and ends with DragDone(False), which
    // then finds nothing to do or cancels a drag that was not dropped.
    const bool ran = GDrag.Starter ? GDrag.Starter(dragObject) : RunPlatformDrag(dragObject);
    if (ran)
        DragDone(false);
}

void DragTo(const TPoint& pos)
{
    // Nothing happens without a drag object or for the sentinel.
    if (!GDrag.Control || GDrag.Control == GDragSentinel || !GDrag.Object)
        return;
    // A drag that is not active starts only when the pointer passes the threshold on an axis: with
    // threshold 5 from (100,100), (103,98) is ignored and (106,100) activates it.
    if (GDrag.Active == adNone && std::abs(pos.X - GDrag.StartPos.X) < GDrag.Threshold &&
        std::abs(pos.Y - GDrag.StartPos.Y) < GDrag.Threshold)
        return;
    HWND targetHandle = 0;
    TVclControl* target = DragFindTarget(pos, targetHandle, GDrag.Control->DragKind());
    if (GDrag.Active == adNone && GDrag.ImageList)
        DragImagesBegin(GDrag.ImageList, GDrag.StartPos);
    GDrag.Active = GDrag.Control->DragKind() == dkDrag ? adDrag : adDock;
    TDragObject* o = GDrag.Object;
    // On a change of target the old one gets dmDragLeave and the new one dmDragEnter. A handler
    // can end or replace the drag, so GDrag.Object is checked after each message.
    if (target != o->DragTarget) {
        DoDragOver(dmDragLeave);
        if (GDrag.Object != o)
            return;
        o->DragTarget = target;
        o->DragHandle = targetHandle;
        o->DragPos = pos;
        DoDragOver(dmDragEnter);
        if (GDrag.Object != o)
            return;
    }
    o->DragPos = pos;
    if (target)
        o->DragTargetPos = target->ScreenToClient(pos);
    // The cursor reflects whether the target accepted this move.
    const int16_t cursor = o->GetDragCursor(DoDragOver(dmDragMove), pos.X, pos.Y);
    if (GDrag.Object != o)
        return;
    if (TDragImageList* images = GDrag.ImageList) {
        // The images follow the pointer over no target, over a target with csDisplayDragImage, or
        // when the object always shows them; otherwise they are ended.
        if (!target || (target->ControlStyle() & csDisplayDragImage) || o->AlwaysShowDragImages)
            DragImagesFollow(images, pos, cursor);
        else
            DragImagesEnd(images);
    }
    ShowDragCursor(cursor);
}

void DragDone(bool drop)
{
    TDragObject* o = GDrag.Object;
    // Cancelling keeps a DragDone started from within its own messages from running a second time.
    if (!o || o->Cancelling)
        return;
    GDrag.Save = o;
    o->Cancelling = true;
    o->FDropped = drop;
    TPoint targetPos = dynamic_cast<TVclControl*>(o->DragTarget) ? o->DragTargetPos : o->DragPos;
    bool accepted = false;
    // A drop counts only if the target accepts a last dmDragLeave; a drag that never became active
    // is never accepted.
    if (o->DragTarget && GDrag.Active != adNone)
        accepted = DoDragOver(dmDragLeave) && drop;
    // Dock drags keep the cursor; otherwise the images end or the saved cursor returns.
    if (GDrag.Active != adDock) {
        if (GDrag.ImageList)
            DragImagesEnd(GDrag.ImageList);
        else
            ::SetCursor(GDrag.SaveCursor);
    }
    // The globals are cleared before the final messages, so their handlers see no running drag.
    GDrag.ImageList = nullptr;
    GDrag.Control = nullptr;
    GDrag.Object = nullptr;
    if (o->DragTarget) {
        TDragMessage msg = dmDragDrop;
        // A refused drop sends dmDragCancel, with the positions zeroed for the message and for
        // Finished.
        if (!accepted) {
            msg = dmDragCancel;
            o->DragPos = {0, 0};
            targetPos = {0, 0};
        }
        DragMessage(o->DragHandle, msg, o, o->DragTarget, o->DragPos);
    }
    o->Cancelling = false;
    o->Finished(o->DragTarget, targetPos.X, targetPos.Y, accepted);
    GDrag.Object = nullptr;
    GDrag.Control = nullptr;
    GDrag.Active = adNone;
    // The object is deleted only if no new drag object was made during the messages (Save is still
    // o) and it is one the drag operation frees.
    if (GDrag.Save == o && o->FreedByDragOperation()) {
        GDrag.Save = nullptr;
        delete o;
    }
}

void TVclControl::BeginDrag(bool immediate, int32_t threshold)
{
    // A drag already running for another control wins; the sentinel counts as none.
    if (GDrag.Control && GDrag.Control != GDragSentinel)
        return;
    GDrag.Control = nullptr;
    // A pending left press is ended first with WM_LBUTTONUP at the cursor. If a handler of that
    // release calls EndDrag, GDrag.Control becomes the sentinel and the drag does not start.
    if (FControlState & csLButtonDown) {
        const TPoint p = CalcCursorPos(this);
        Perform(WM_LBUTTONUP, 0, PointToLParam(p.X, p.Y));
    }
    // A negative threshold means the mouse's default drag threshold.
    if (threshold < 0)
        threshold = Mouse().DragThreshold();
    if (GDrag.Control != DragSentinel())
        DragInitControl(this, immediate, threshold);
}

void TVclControl::EndDrag(bool drop)
{
    // Ends this control's own drag. With no drag running it leaves the sentinel, so a BeginDrag in
    // progress stops.
    if (Dragging())
        DragDone(drop);
    else if (!GDrag.Control)
        GDrag.Control = DragSentinel();
}

bool TVclControl::Dragging() const { return GDrag.Control == this; }

// Automatic drags take immediacy and threshold from the mouse settings.
void TVclControl::BeginAutoDrag() { BeginDrag(Mouse().DragImmediate(), Mouse().DragThreshold()); }

void TVclControl::DoStartDrag(TDragObject*& dragObject)
{
    if (OnStartDrag)
        OnStartDrag(this, dragObject);
}

void TVclControl::DoEndDrag(TObject* target, int32_t x, int32_t y)
{
    if (OnEndDrag)
        OnEndDrag(this, target, x, y);
}
