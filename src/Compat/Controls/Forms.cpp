/*
 * Implements the VCL-style form on top of a platform window. Each TForm creates a TFormWindow that
 * owns the real window and passes closing, activation, resizing, key, wheel and full-screen events
 * back to the form, while the form's own control fills the window's client area. Bounds, caption,
 * border style, opacity, constraints and full-screen state are read from and written to that
 * window, not the content control. A function-static list records every form from construction to
 * destruction for the application's queries. Form resources in text or binary are checked in a
 * first pass before anything is built, and any read error is raised with its resource, line,
 * object and property.
 */
#include "Compat/Controls/Forms.h"

#include "Compat/Controls/AppEvents.h"

#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/WinApi/Messages.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/SoftAssert.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/Resources.h"
#include "Platform/Ui/Screens.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Rounds in the current floating-point rounding mode, which by default sends halves to the even
// neighbour: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0. Window coordinates are floats, so every
// integer bound of the form passes through here.
int32_t RoundToEven(double v) { return int32_t(std::nearbyint(v)); }

// A function-local static, so the list exists before the first form is constructed whatever the
// order of static initialisation; forms join it in their constructor and leave it in their
// destructor, so it stays in creation order.
std::vector<TForm*>& FormList()
{
    static std::vector<TForm*> forms;
    return forms;
}

// The display whose bounds hold the point, else the one nearest to it; -1 without displays.
int ScreenIndexNear(const QPoint& point)
{
    const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
    int best = -1;
    int64_t bestDistance = INT64_MAX;
    // Returns at the first display that contains the point; otherwise keeps the one with the
    // smallest squared distance to its bounds, the earlier display winning a tie because the
    // comparison is strict.
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRect& b = screens[i].Bounds;
        if (b.contains(point))
            return int(i);
        // dx is zero when the point lies within the display's horizontal span, else its distance
        // to the nearer edge: for x = 2000 and bounds 0 to 1919 (QRect::right() is left + width -
        // 1) dx is 81. dy works the same way, and the squares are taken in 64 bits.
        const int64_t dx = point.x() < b.left() ? b.left() - point.x() : point.x() > b.right() ? point.x() - b.right() : 0;
        const int64_t dy = point.y() < b.top() ? b.top() - point.y() : point.y() > b.bottom() ? point.y() - b.bottom() : 0;
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = int(i);
        }
    }
    // -1 only when there are no displays; callers check for it before indexing the screen list.
    return best;
}

} // namespace

// The platform window of a TForm: hands closing, activation, resizing and the full-screen
// messages to the form.
class TFormWindow : public Ui::TForm {
public:
    using inherited = Ui::TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TFormWindow>(); }
    // The window has no owner component and FForm is a plain back pointer; the form deletes this
    // window at the end of its destructor.
    explicit TFormWindow(::TForm* form) : Ui::TForm(nullptr), FForm(form) {}

    // The close request is answered by the form, which keeps a positive answer in FSavedCanClose.
    bool CloseQuery() override { return FForm->CloseQuery(); }
    // The platform's own activation runs first; the form then reapplies constraints and
    // presentation and places the focus.
    void Activated() override
    {
        inherited::Activated();
        FForm->PlatformActivated();
    }
    void Deactivated() override
    {
        inherited::Deactivated();
        FForm->PlatformDeactivated();
    }
    // The window has its new size when the form is told, so WindowResized reads the size from the
    // window.
    void Resize() override
    {
        inherited::Resize();
        FForm->WindowResized();
    }
    // The form and its windowed controls carry csRecreating while the window is made anew.
    void RecreateWindow() override
    {
        // The flag is cleared on both the normal and the exceptional path; the catch rethrows, so
        // a failed recreation still propagates while no control stays marked as recreating.
        FForm->UpdateRecreatingFlag(true);
        try {
            inherited::RecreateWindow();
        } catch (...) {
            FForm->UpdateRecreatingFlag(false);
            throw;
        }
        FForm->UpdateRecreatingFlag(false);
    }
    // Keys and the wheel go through the form's routing first.
    void KeyDown(uint16_t& key, QChar& keyChar, Ui::TShiftState shift) override { FForm->WindowKeyDown(key, keyChar, shift); }
    void KeyUp(uint16_t& key, QChar& keyChar, Ui::TShiftState shift) override { FForm->WindowKeyUp(key, keyChar, shift); }
    void FormMouseWheel(Ui::TControl*, const QPointF& screenPoint, Ui::TShiftState shift, int wheelDelta, bool& handled) override
    {
        // Qt gives the pointer position in floating-point screen coordinates; it is rounded to the
        // integer point the form's wheel routing takes.
        FForm->WindowMouseWheel(shift, wheelDelta, {RoundToEven(screenPoint.x()), RoundToEven(screenPoint.y())}, handled);
    }
    void FullScreenMessage(uint32_t msg, intptr_t& lParam, intptr_t& result) override
    {
        // The message is wrapped with WParam zero and dispatched through the form, so its handlers
        // may change LParam and Result; both are copied back for the platform window.
        TMessage m{msg, 0, LPARAM(lParam), LRESULT(result)};
        FForm->Dispatch(m);
        lParam = intptr_t(m.LParam);
        result = intptr_t(m.Result);
    }

    ::TForm* Form() const { return FForm; }

private:
    ::TForm* FForm;
};

// ---- names ----

const TEnumNames& FormBorderStyleNames()
{
    // The names are listed in the order of the enum's values.
    static const TEnumNames names(QStringLiteral("TFormBorderStyle"),
                                  {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
    return names;
}

const TEnumNames& PositionNames()
{
    static const TEnumNames names(QStringLiteral("TPosition"),
                                  {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                                   "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"});
    return names;
}

namespace {
const TEnumNames& DefaultMonitorNames()
{
    static const TEnumNames names(QStringLiteral("TDefaultMonitor"), {"dmDesktop", "dmPrimary", "dmMainForm", "dmActiveForm"});
    return names;
}
const TEnumNames& PopupModeNames()
{
    static const TEnumNames names(QStringLiteral("TPopupMode"), {"pmNone", "pmAuto", "pmExplicit"});
    return names;
}
const TEnumNames& PrintScaleNames()
{
    static const TEnumNames names(QStringLiteral("TPrintScale"), {"poNone", "poProportional", "poPrintToFit"});
    return names;
}
const TEnumNames& FormStyleNames()
{
    static const TEnumNames names(QStringLiteral("TFormStyle"), {"fsNormal", "fsPopup", "fsStayOnTop"});
    return names;
}
const TEnumNames& WindowStateEnumNames()
{
    static const TEnumNames names(QStringLiteral("TWindowState"), {"wsNormal", "wsMinimized", "wsMaximized"});
    return names;
}
const TEnumNames& BorderIconNames()
{
    static const TEnumNames names(QStringLiteral("TBorderIcon"), {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"});
    return names;
}
} // namespace

// Declares the published properties the component streams read and write, each with its getter,
// setter and, where given, a default. Several rely on StoredUnlessControl to decide whether they
// are written.
void TForm::DeclareProperties(TPropertyList& p)
{
    p.Integer("Left", &TForm::Left, &TForm::SetLeft);
    p.Integer("Top", &TForm::Top, &TForm::SetTop);
    p.Integer("Width", &TForm::Width, &TForm::SetWidth);
    p.Integer("Height", &TForm::Height, &TForm::SetHeight);
    // Readable through the client-size setters but never written.
    p.Integer("ClientWidth", &TForm::Width, &TForm::SetClientWidth).Stored(false);
    p.Integer("ClientHeight", &TForm::Height, &TForm::SetClientHeight).Stored(false);
    p.String("Caption", &TForm::Caption, &TForm::SetCaption);
    p.Enum("FormStyle", &TForm::FormStyle, &TForm::SetFormStyle, FormStyleNames()).Default(0);
    p.Enum("WindowState", &TForm::WindowState, &TForm::SetWindowState, WindowStateEnumNames()).Default(wsNormal);
    p.Set("BorderIcons", &TForm::BorderIcons, &TForm::SetBorderIcons, BorderIconNames())
        .Default(Ui::biSystemMenu | Ui::biMinimize | Ui::biMaximize);
    p.Boolean("AlphaBlend", &TForm::AlphaBlend, &TForm::SetAlphaBlend).Default(false);
    p.Integer("AlphaBlendValue", &TForm::AlphaBlendValue, &TForm::SetAlphaBlendValue).Default(255);
    p.Method("OnActivate", &TForm::OnActivate);
    p.Method("OnDeactivate", &TForm::OnDeactivate);
    // NoDefault: the color is written whatever its value.
    p.Integer("Color", &TForm::Color, &TForm::SetColor).Named(ColorTypeName).NoDefault();
    p.Boolean("ParentFont", &TForm::ParentFont, &TForm::SetParentFont).Default(false);
    p.Enum("Position", &TForm::Position, &TForm::SetPosition, PositionNames()).Default(poDefaultPosOnly).Stored(&TForm::StoredUnlessControl);
    p.Enum("PrintScale", &TForm::PrintScale, &TForm::SetPrintScale, PrintScaleNames()).Default(poProportional).Stored(&TForm::StoredUnlessControl);
    p.Boolean("Enabled", &TForm::Enabled, &TForm::SetEnabled).Default(true);
    p.Enum("PopupMode", &TForm::PopupMode, &TForm::SetPopupMode, PopupModeNames()).Default(pmNone);
    p.Enum("DefaultMonitor", &TForm::DefaultMonitor, &TForm::SetDefaultMonitor, DefaultMonitorNames())
        .Default(dmActiveForm).Stored(&TForm::StoredUnlessControl);
    p.Boolean("KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview).Default(false).Stored(&TForm::StoredUnlessControl);
    p.Boolean("Scaled", &TForm::Scaled, &TForm::SetScaled).Default(true).Stored(&TForm::StoredUnlessControl);
    p.Object("Constraints", &TForm::ConstraintsObject, &TForm::SetConstraintsObject);
    p.Method("OnKeyDown", &TForm::OnKeyDown);
    p.Method("OnKeyPress", &TForm::OnKeyPress);
    p.Method("OnKeyUp", &TForm::OnKeyUp);
    p.Enum("BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle, FormBorderStyleNames())
        .Default(bsSizeable).Stored(&TForm::StoredUnlessControl);
    p.Method("OnMouseMove", &TForm::OnMouseMove);
    p.Method("OnMouseDown", &TForm::OnMouseDown);
    p.Method("OnMouseUp", &TForm::OnMouseUp);
    p.Method("OnMouseWheel", &TForm::OnMouseWheel);
    p.Method("OnMouseHWheel", &TForm::OnMouseHWheel);
    p.Method("OnMouseWheelDown", &TForm::OnMouseWheelDown);
    p.Method("OnMouseWheelUp", &TForm::OnMouseWheelUp);
    p.Boolean("ShowHint", &TForm::ShowHint, &TForm::SetShowHint).Default(false);
    p.Method("OnPaint", &TForm::OnPaint);
    // No setter, and never written.
    p.Integer("HelpContext", &TForm::HelpContext).Stored(false);
    p.Object("Font", &TForm::FontObject, &TForm::SetFontObject);
    p.Object("Menu", &TForm::Menu, &TForm::SetMenu).Stored(&TForm::StoredUnlessControl);
    p.Method("OnCreate", &TForm::OnCreate);
    p.Method("OnClose", &TForm::OnClose);
    p.Method("OnCloseQuery", &TForm::OnCloseQuery);
    p.Method("OnShow", &TForm::OnShow);
    p.Method("OnHide", &TForm::OnHide);
    p.Method("OnResize", &TForm::OnResize);
}

// ---- construction and destruction ----

TForm::TForm(TComponent* owner) : TWinControl(owner), FAlive(std::make_shared<bool>(true))
{
    // InitializeForms guards itself with a static flag, so every construction after the first
    // returns from it at once.
    InitializeForms();
    // The application's main-form shortcut hook is installed only when none is set yet.
    InstallMainFormShortCuts();
    // The window first: the form's bounds are the window's from here on.
    FWindow = new TFormWindow(this);
    // 640 by 480 is the starting size of both the window and the content control until bounds are
    // set.
    FWindow->SetBounds(0, 0, 640, 480);
    // 96 is the standard screen density; 0xFFFFFF below is white.
    FCurrentPPI = 96;
    FParentFont = false;
    FParentColor = false;
    FColor = 0xFFFFFF;
    FControlStyle |= csAcceptsControls;
    // The form is not shown until asked; its content control fills the window's client area.
    TWinControl::SetVisible(false);
    // The form's own control becomes the window's child, placed at the window's origin with the
    // window's size; WindowResized keeps the two sizes equal afterwards.
    Ui::TControl::SetParent(FWindow);
    Ui::TControl::SetBounds(0, 0, 640, 480);
    // Closing through the window reaches WindowClosing, which decides whether the form hides or
    // releases itself.
    FWindow->OnClose = [this](Ui::TForm*, TCloseAction& action) { WindowClosing(action); };
    // Showing from the platform side brings the control's own visibility into line before OnShow
    // fires, so a handler sees Visible() true; hiding mirrors that before OnHide.
    FWindow->OnShow = [this](Ui::TForm*) {
        if (!Visible())
            TWinControl::SetVisible(true);
        if (OnShow)
            OnShow(this);
    };
    FWindow->OnHide = [this](Ui::TForm*) {
        if (Visible())
            TWinControl::SetVisible(false);
        if (OnHide)
            OnHide(this);
    };
    // Any change to the constraints object is applied to the window's minimum and maximum size at
    // once.
    FConstraints->OnChange = [this](TObject*) { ApplyConstraints(); };
    FormList().push_back(this);
    RtlAssert(FFont != nullptr, QStringLiteral("Assertion failure (ZUVez.Forms)"));
}

// FAlive is the flag shared with the delayed delete that Release hands to Ui::DestroyLater; it is
// set false before anything else is torn down.
TForm::~TForm()
{
    *FAlive = false;
    auto& forms = FormList();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    // csDestroyingHandle is set only for the duration of DestroyWindow, and FHandle is zeroed
    // whether or not that call succeeded.
    if (FHandle) {
        // A destructor cannot raise: a window that cannot be destroyed is logged and left.
        FControlState |= csDestroyingHandle;
        if (!DestroyWindow(FHandle))
            qWarning("TForm %s: the window could not be destroyed (error %u)", qPrintable(Name()), unsigned(GetLastError()));
        FControlState &= ~csDestroyingHandle;
        FHandle = 0;
    }
    // The content leaves the window (or the control it was docked in) before the window goes:
    // its widget is the window's child.
    SetParent(nullptr);
    delete FWindow;
    FWindow = nullptr;
}

// OnCreate runs before DoCreate.
void TForm::AfterConstruction()
{
    if (OnCreate)
        OnCreate(this);
    DoCreate();
}

// Hands the delete to Ui::DestroyLater together with the FAlive flag; WindowClosing calls this on
// caFree while still inside the window's close handling.
void TForm::Release() { Ui::DestroyLater(FAlive, [this] { delete this; }); }

// The active control read from the stream is cleared, then set again only if it can take the focus
// now, so a control that cannot take it is not left active.
void TForm::Loaded()
{
    inherited::Loaded();
    // The stored active control gets the focus when it can take it.
    if (auto* w = dynamic_cast<TWinControl*>(FWindow->ActiveControl())) {
        FWindow->SetActiveControl(nullptr);
        if (w->VclCanFocus())
            FWindow->SetActiveControl(w);
    }
}

// The first main menu the form owns becomes its menu, but only outside loading and only while
// there is no menu yet. Removal notices clear the popup parent and menu pointers so neither points
// at a freed component.
void TForm::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opInsert && !FMenu && !Loading() && component->Owner() == this)
        if (auto* menu = dynamic_cast<TMainMenuBase*>(component))
            SetMenu(menu);
    if (operation == opRemove && component == FPopupParent)
        FPopupParent = nullptr;
    if (operation == opRemove && component == FMenu)
        FMenu = nullptr; // a menu that goes is past being detached
}

void TForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // Components without a parent (action lists, timers) first, then the controls.
    if (root == this)
        for (int i = 0; i < ComponentCount(); ++i)
            if (!Components(i)->HasParent())
                proc(Components(i));
    // Parentless components are listed only when this form is the root, so a form streamed under
    // another root contributes just its controls.
    TWinControl::GetChildren(proc, root);
}

// ---- bounds and window ----

int32_t TForm::Left() const { return RoundToEven(FWindow->Left()); }
// Bounds are read from the window and rounded; the content control's own bounds are not consulted.
int32_t TForm::Top() const { return RoundToEven(FWindow->Top()); }
int32_t TForm::Width() const { return RoundToEven(FWindow->Width()); }
int32_t TForm::Height() const { return RoundToEven(FWindow->Height()); }

// Negative sizes are clamped to zero. A form covering a monitor first leaves full screen unless
// the new rectangle equals the bounds of the display nearest its centre; afterwards
// UpdatePresentationOptions enters full screen again if the new rectangle covers one. A visible
// borderless form set to 0, 0, 1920, 1080 on a 1920 by 1080 display stays full screen; moved to
// 10, 10 it leaves.
void TForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    const QRect r(left, top, std::max(0, width), std::max(0, height));
    if (FCoversMonitor) {
        const int index = ScreenIndexNear(r.center());
        const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
        if (index < 0 || screens[size_t(index)].Bounds != r)
            UpdatePresentationOptions(QRect()); // leaves full screen before the new place
    }
    FWindow->SetBounds(float(left), float(top), float(width), float(height));
    UpdatePresentationOptions(r);
}

// A call that arrives while one is running returns at once. The content is resized only when its
// rounded size differs from the window's; WM_WINDOWPOSCHANGED is then performed, and OnResize
// fires after the guard is cleared.
void TForm::WindowResized()
{
    if (FResizingContent)
        return;
    FResizingContent = true;
    const int32_t w = RoundToEven(FWindow->Width()), h = RoundToEven(FWindow->Height());
    if (RoundToEven(Ui::TControl::Width()) != w || RoundToEven(Ui::TControl::Height()) != h)
        Ui::TControl::SetBounds(0, 0, float(w), float(h));
    Perform(WM_WINDOWPOSCHANGED);
    FResizingContent = false;
    if (OnResize)
        OnResize(this);
}

QRect TForm::OSXBounds() const { return FWindow->WindowFrame(); }

void TForm::SetOSXBounds(const QRect& frame)
{
    // ShowModal uses this to put a formerly maximised form on its monitor's work area.
    SetPosition(poDesigned);
    FWindow->SetWindowFrame(frame);
}

void TForm::SetCaption(const QString& v)
{
    SetText(v);
    FWindow->SetCaption(v);
}

// Returns only when both the content control and the window already match, so a mismatch between
// them is repaired by either call. Showing also rechecks whether the form covers a monitor.
void TForm::SetVisible(bool visible)
{
    if (visible == Visible() && visible == FWindow->Visible())
        return;
    TWinControl::SetVisible(visible);
    FWindow->SetVisible(visible);
    if (visible)
        UpdatePresentationOptions(QRect(Left(), Top(), Width(), Height()));
}

// Both directions are plain casts, so TWindowState and Ui::TWindowState must list their states in
// the same order.
TWindowState TForm::WindowState() const { return TWindowState(FWindow->WindowState()); }
void TForm::SetWindowState(TWindowState v) { FWindow->SetWindowState(Ui::TWindowState(v)); }

void TForm::OrderFront() { FWindow->Widget()->raise(); }

// QWidget::repaint() paints immediately instead of scheduling an update.
void TForm::DisplayIfNeeded()
{
    FNeedsDisplay = false;
    FWindow->Widget()->repaint();
}

// Calls nest: only the outermost BeginUpdate disables painting and only the matching last
// EndUpdate enables it. Begin, Begin, End leaves updates off with a count of 1; an EndUpdate at
// count 0 does nothing.
void TForm::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        FWindow->Widget()->setUpdatesEnabled(false);
}

void TForm::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        FWindow->Widget()->setUpdatesEnabled(true);
}

void TForm::Refresh()
{
    Repaint();
    DisplayIfNeeded();
}

// Null until Qt has created the platform window for the widget.
QWindow* TForm::NativeWindow() const { return FWindow->Widget()->windowHandle(); }

// Null when the window's active control is none or is not a VCL windowed control.
TWinControl* TForm::FocusedControl() const { return dynamic_cast<TWinControl*>(FWindow->ActiveControl()); }

// ---- VCL properties ----

TFormBorderStyle TForm::BorderStyle() const
{
    // Single maps back to bsSingle or bsDialog by whether a minimize or maximize icon remains,
    // because SetBorderStyle(bsDialog) stores Single and strips both icons.
    switch (FWindow->BorderStyle()) {
    case Ui::TFormBorderStyle::None: return bsNone;
    case Ui::TFormBorderStyle::Single:
        return (FWindow->BorderIcons() & (Ui::biMinimize | Ui::biMaximize)) ? bsSingle : bsDialog;
    case Ui::TFormBorderStyle::Sizeable: return bsSizeable;
    case Ui::TFormBorderStyle::ToolWindow: return bsToolWindow;
    case Ui::TFormBorderStyle::SizeToolWin: return bsSizeToolWin;
    }
    // Reached only for a platform value outside the listed ones; bsSizeable is returned then.
    QV_CHECK(false, qWarning("GetBorderStyle: Unknown BorderStyle"));
    return bsSizeable;
}

// Only the first four styles set transparency: on for bsNone, off for bsSingle, bsSizeable and
// bsDialog.
void TForm::SetBorderStyle(TFormBorderStyle v)
{
    if (v == BorderStyle())
        return;
    switch (v) {
    case bsNone:
        FWindow->SetBorderStyle(Ui::TFormBorderStyle::None);
        FWindow->SetTransparency(true);
        break;
    case bsSingle:
        FWindow->SetBorderStyle(Ui::TFormBorderStyle::Single);
        FWindow->SetTransparency(false);
        break;
    case bsSizeable:
        FWindow->SetBorderStyle(Ui::TFormBorderStyle::Sizeable);
        FWindow->SetTransparency(false);
        break;
    case bsDialog:
        FWindow->SetBorderStyle(Ui::TFormBorderStyle::Single);
        FWindow->SetBorderIcons(FWindow->BorderIcons() & ~(Ui::biMinimize | Ui::biMaximize));
        FWindow->SetTransparency(false);
        break;
    case bsToolWindow: FWindow->SetBorderStyle(Ui::TFormBorderStyle::ToolWindow); break;
    case bsSizeToolWin: FWindow->SetBorderStyle(Ui::TFormBorderStyle::SizeToolWin); break;
    }
}

// The platform position is cast from TPosition, so their orders must agree; a value past
// poOwnerFormCenter is reported by RtlAssert.
void TForm::SetPosition(TPosition v)
{
    RtlAssert(v <= poOwnerFormCenter, QStringLiteral("Unknown Position"));
    FWindow->SetFormPosition(Ui::TFormPosition(v));
}

// Opacity is AlphaBlendValue / 255 while AlphaBlend is on, else 1: a value of 128 gives about
// 0.502. Both setters recompute it, so they may be set in either order.
void TForm::SetAlphaBlend(bool v)
{
    FAlphaBlend = v;
    FWindow->SetOpacity(FAlphaBlend ? float(FAlphaBlendValue) / 255.0f : 1.0f);
}

void TForm::SetAlphaBlendValue(uint8_t v)
{
    FAlphaBlendValue = v;
    FWindow->SetOpacity(FAlphaBlend ? float(FAlphaBlendValue) / 255.0f : 1.0f);
}

// Ignores the current value, every value from 1 to 35, and, while loading, any value when no
// density is stored yet, which is how Scaled off is kept.
void TForm::SetPixelsPerInch(int32_t v)
{
    if (v == PixelsPerInch() || (v >= 1 && v <= 35))
        return;
    if (Loading() && FFormPixelsPerInch == 0)
        return;
    FFormPixelsPerInch = v;
}

// Scaled is kept as a non-zero FFormPixelsPerInch: switching it on stores the screen density, off
// stores 0.
void TForm::SetScaled(bool v)
{
    if (v == Scaled())
        return;
    FFormPixelsPerInch = v ? ScreenPixelsPerInch : 0;
}

// A form cannot be its own popup parent. The free notification moves from the old parent to the
// new one so that parent's removal clears FPopupParent in Notification; setting a parent forces
// pmExplicit, clearing it leaves the mode as it was.
void TForm::SetPopupParent(TForm* v)
{
    if (v == FPopupParent || v == this)
        return;
    if (FPopupParent)
        FPopupParent->RemoveFreeNotification(this);
    FPopupParent = v;
    if (v) {
        v->FreeNotification(this);
        FPopupMode = pmExplicit;
    }
}

// Only an active form notifies, and only its active control when that is a TVclControl; the sender
// travels in LParam.
void TForm::SendCancelMode(TObject* sender)
{
    if (!Active())
        return;
    if (auto* c = dynamic_cast<TVclControl*>(FWindow->ActiveControl()))
        c->Perform(CM_CANCELMODE, 0, LPARAM(reinterpret_cast<intptr_t>(sender)));
}

// Negative minimums become 0 and a maximum of 0 or less means unlimited: MinWidth 200 with
// MaxWidth 0 lets the window grow freely but not below 200 pixels wide.
void TForm::ApplyConstraints()
{
    QWidget* w = FWindow->Widget();
    w->setMinimumSize(std::max(0, FConstraints->MinWidth()), std::max(0, FConstraints->MinHeight()));
    w->setMaximumSize(FConstraints->MaxWidth() > 0 ? FConstraints->MaxWidth() : QWIDGETSIZE_MAX,
                      FConstraints->MaxHeight() > 0 ? FConstraints->MaxHeight() : QWIDGETSIZE_MAX);
}

// ---- activation, presentation, closing ----

void TForm::PlatformActivated()
{
    // Each activation forgets the last close answer, so the next close asks OnCloseQuery again;
    // constraints and full-screen state are reapplied before the form's own activation.
    FSavedCanClose = false;
    ApplyConstraints();
    UpdatePresentationOptions(QRect(Left(), Top(), Width(), Height()));
    DoActivate();
}

void TForm::PlatformDeactivated() { DoDeactivate(); }

void TForm::DoActivate()
{
    // Focus goes to the stored active control, else to the first control FindNextControl yields
    // from the start; OnActivate fires after the focus is placed.
    if (auto* active = dynamic_cast<TWinControl*>(FWindow->ActiveControl()))
        ::SetFocus(active->Handle());
    else if (TWinControl* next = FindNextControl(nullptr, true, true, false))
        ::SetFocus(next->Handle());
    if (OnActivate)
        OnActivate(this);
}

void TForm::DoDeactivate()
{
    if (OnDeactivate)
        OnDeactivate(this);
}

void TForm::UpdatePresentationOptions(const QRect& rect)
{
    // A borderless form that covers a monitor is shown full screen there, above the others;
    // any other rectangle (or a hidden form) returns it to a normal window.
    bool covers = false;
    // An empty QRect is not valid, so passing one always returns the form to a normal window.
    if (rect.isValid() && Visible() && BorderStyle() == bsNone) {
        const int index = ScreenIndexNear(rect.center());
        const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
        covers = index >= 0 && screens[size_t(index)].Bounds == rect;
    }
    // Only a change of state touches the window. Entering, the stay-on-top style is set before
    // full screen; leaving, full screen ends before the style returns to normal.
    if (covers == FCoversMonitor)
        return;
    FCoversMonitor = covers;
    if (covers) {
        FWindow->SetFormStyle(Ui::TFormStyle::StayOnTop);
        FWindow->SetFullScreen(true);
    } else {
        FWindow->SetFullScreen(false);
        FWindow->SetFormStyle(Ui::TFormStyle::Normal);
    }
}

TModalResult TForm::ShowModal()
{
    FSavedCanClose = false;
    // Whichever window holds the mouse capture is sent WM_CANCELMODE before the modal loop starts.
    if (HWND capture = GetCapture())
        SendMessage(capture, WM_CANCELMODE, 0, 0);
    if (WindowState() == wsMaximized && BorderStyle() != bsDialog) {
        // A maximised window comes up as a normal one covering its monitor's work area.
        const int index = ScreenIndexNear(OSXBounds().center());
        const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
        // The monitor was picked from the maximised frame's centre before the state is reset; a
        // work area that is not valid falls back to the monitor's whole bounds.
        SetWindowState(wsNormal);
        if (index >= 0) {
            const Ui::TScreenInfo& s = screens[size_t(index)];
            SetOSXBounds(s.WorkArea.isValid() ? s.WorkArea : s.Bounds);
        }
    }
    TWinControl::SetVisible(true);
    const TModalResult result = FWindow->ShowModal();
    return result;
}

// A yes is cached in FSavedCanClose so OnCloseQuery is asked once per close; a no is not cached.
// Activation, ShowModal and a close that does not complete reset the cache.
bool TForm::CloseQuery()
{
    if (FSavedCanClose)
        return true;
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    FSavedCanClose = canClose;
    return canClose;
}

void TForm::WindowClosing(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
    // A close that does not complete forgets the answer: after more editing the next close
    // asks again instead of losing the changes without a question.
    if (action == TCloseAction::caNone || action == TCloseAction::caMinimize)
        FSavedCanClose = false;
    // The window only ever sees caHide; the form deletes itself afterwards through Release.
    if (action == TCloseAction::caFree) {
        action = TCloseAction::caHide;
        Release();
    }
}

// ---- the emulated window and messages ----

void TForm::CreateParams(TCreateParams& params)
{
    // Starts from default parameters instead of the inherited ones: a child window at the form's
    // position, with double clicks, whose class name is the form's class name. Width and Height
    // stay at their defaults.
    params = TCreateParams();
    params.Caption = Caption();
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (!Enabled())
        params.Style |= WS_DISABLED;
    if (FTabStop)
        params.Style |= WS_TABSTOP;
    params.X = Left();
    params.Y = Top();
    params.WindowClass.style = CS_DBLCLKS;
    params.WinClassName = ClassName();
}

void TForm::CreateWindowHandle(const TCreateParams& params)
{
    FCreateParams = params;
    FHandle = CreateWindowEx(this, params.ExStyle, TWndClassName(params.WinClassName), params.Caption, params.Style, params.X,
                             params.Y, params.Width, params.Height, params.WndParent, 0, params.WindowClass.hInstance,
                             params.Param);
}

void TForm::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

// Most cases do their own step and then pass the message on; WM_PAINT runs the inherited handling
// first and Paint, that is OnPaint, after it. The last four cases do not pass the message to the
// inherited Dispatch from this switch.
void TForm::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_COLORCHANGED:
        Repaint();
        inherited::Dispatch(m);
        return;
    case CM_TEXTCHANGED:
        FWindow->SetCaption(FText);
        inherited::Dispatch(m);
        return;
    case WM_PAINT:
        inherited::Dispatch(m);
        Paint();
        return;
    case WM_DESTROY:
        // The menu no longer belongs to a window.
        if (FMenu)
            FMenu->SetWindowHandle(0);
        inherited::Dispatch(m);
        return;
    case WM_ENTERMENULOOP:
        SendCancelMode(nullptr);
        inherited::Dispatch(m);
        return;
    // SetMenu with the current menu skips the detach and runs its attach steps again.
    case CM_MENUCHANGED: SetMenu(FMenu); return;
    case CM_DIALOGKEY: BroadcastDialogKey(m); return;
    // Result 1 tells the sender the key was taken as a shortcut.
    case CM_ISSHORTCUT: m.Result = IsShortCut(m) ? 1 : 0; return;
    case WM_MOUSEHWHEEL: MouseHWheel(m); return;
    default: inherited::Dispatch(m);
    }
}

// ---- unit routines ----

TForm* GetParentForm(Ui::TControl* control, bool topForm)
{
    // Without topForm, the nearest TForm among the control and its parents, the control included.
    // With topForm, the root of the parent chain must be a form window; any other root gives null
    // even when a TForm lies on the way.
    if (!control)
        return nullptr;
    if (!topForm) {
        for (Ui::TControl* c = control; c; c = c->Parent())
            if (auto* form = dynamic_cast<TForm*>(c))
                return form;
        return nullptr;
    }
    // The root of the chain is the window of the outermost form, when there is one.
    Ui::TControl* root = control;
    while (root->Parent())
        root = root->Parent();
    auto* window = dynamic_cast<TFormWindow*>(root);
    return window ? window->Form() : nullptr;
}

// Returns a copy, so a caller may go on iterating while forms are created or destroyed.
std::vector<TForm*> ApplicationForms() { return FormList(); }

void InitializeForms()
{
    static bool done = false;
    if (done)
        return;
    // The flag is set before the steps, so a call made during them returns at once.
    done = true;
    InitializeControls(); // the older names form files use ("alClient", the cursor names)
    RegisterClass<TForm>();
    RegisterAppEventsClasses();
    // The application's form query sees each form as a TWinControl, in creation order.
    SetApplicationFormsQuery([] {
        std::vector<TWinControl*> forms;
        for (TForm* f : FormList())
            forms.push_back(f);
        return forms;
    });
    // Yields the main form's window frame, or an empty optional when there is no main form.
    Ui::SetMainWindowBoundsProvider([]() -> std::optional<QRect> {
        if (Ui::TForm* main = Ui::Application().MainForm())
            return main->WindowFrame();
        return std::nullopt;
    });
}

// ---- form resources ----

void TForm::DefineProperties(TFiler& filer)
{
    // The form's own older names stand in place of those of the controls ("IsControl" is
    // written only when set, "PixelsPerInch" is the form's), so the controls' are skipped.
    Ui::TControl::DefineProperties(filer);
    // Names older form files carry besides the published properties.
    filer.DefineProperty(
        QStringLiteral("PixelsPerInch"), [](TReader& r) { r.ReadInteger(); }, // forms are not rescaled
        [this](TWriter& w) { w.WriteInteger(PixelsPerInch()); }, !FIsControl);
    // TextHeight is read into FTextHeight and written as the height of the bounding box of '0' in
    // the window's font; like PixelsPerInch it is written only for forms not marked as controls.
    filer.DefineProperty(
        QStringLiteral("TextHeight"), [this](TReader& r) { FTextHeight = r.ReadInteger(); },
        [this](TWriter& w) { w.WriteInteger(QFontMetrics(FWindow->Widget()->font()).boundingRect(u'0').height()); },
        !FIsControl);
    // IgnoreFontProperty and the names after it are read but never written; a true value makes the
    // form take its parent's font.
    filer.DefineProperty(
        QStringLiteral("IgnoreFontProperty"),
        [this](TReader& r) {
            if (r.ReadBoolean())
                FParentFont = true;
        },
        {}, false);
    // The identifier is read and dropped.
    filer.DefineProperty(QStringLiteral("OldCreateOrder"), [](TReader& r) { r.ReadIdent(); }, {}, false);
    filer.DefineProperty(
        QStringLiteral("IsControl"), [this](TReader& r) { FIsControl = r.ReadBoolean(); },
        [this](TWriter& w) { w.WriteBoolean(FIsControl); }, FIsControl);
    filer.DefineProperty(QStringLiteral("DesignSize"), [this](TReader& r) { ReadDesignSize(r); }, {}, false);
}

namespace {

// An object of a text resource: where it begins.
struct TObjectLine {
    QString Name, ClassName;
    int Line = 0; // 1-based
};

// The objects of a text resource in stream order with their first lines.
std::vector<TObjectLine> ScanObjectLines(const QStringList& lines)
{
    // Matches lines beginning with object, inherited or inline, an optional "Name:" and a class
    // name that may contain dots: "  object Button1: TButton" gives Button1 and TButton,
    // "inherited TForm2" gives an empty name. Compiled once, as a static.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:object|inherited|inline)\\s+(?:([A-Za-z_]\\w*)\\s*:\\s*)?([A-Za-z_][\\w.]*)"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<TObjectLine> objects;
    for (int i = 0; i < lines.size(); ++i)
        if (const QRegularExpressionMatch m = re.match(lines[i]); m.hasMatch())
            objects.push_back({m.captured(1), m.captured(2), i + 1});
    return objects;
}

// Where a stream position lies: the object and the property record being read there.
struct TStreamRecord {
    // The reader's position when the record began; Object indexes Names and Classes.
    int64_t Position = 0;
    int Object = 0;
    QString Property; // empty: the object's header
};

// Passes over a form stream before anything is made from it: every class must be registered
// (and the root's must be the form's), every event property must name a handler of the form,
// and a property path must start at a published property. Records where each object and each
// property record begins, so that any error can be told with its object and line.
class TFormStreamCheck : public TStreamHandler {
public:
    // The checker keeps a reference to the reader to take positions from it, so the reader must
    // outlive it.
    TFormStreamCheck(TReader& reader, const TClassInfo* formClass) : FReader(reader), FFormClass(formClass) {}

    // Records grows in stream order, so its positions never decrease; ReadFormStream relies on
    // that when it looks for the record at a failure.
    std::vector<TStreamRecord> Records;
    std::vector<QString> Names, Classes;
    // The first failure only; Fail ignores the later ones.
    QString Error;
    int ErrorObject = -1;
    QString ErrorProperty;

    void BeginObject(int, int32_t, QByteArrayView className, QByteArrayView objectName) override
    {
        // Each object gets the next index in stream order, the root 0; Names, Classes and FClasses
        // share it.
        const int index = int(Names.size());
        Names.push_back(QString::fromUtf8(objectName));
        Classes.push_back(QString::fromUtf8(className));
        FStack.push_back(index);
        Records.push_back({FReader.Position(), index, {}});
        const TClassInfo* info = nullptr;
        // The root's class name must match the form's class or one of its ancestors,
        // case-insensitively; the form's own class is then used, so its events resolve to the
        // form's methods. Other objects must be registered component classes.
        if (index == 0) {
            for (const TClassInfo* c = FFormClass; c && !info; c = c->Parent())
                if (c->ClassName().compare(Classes.back(), Qt::CaseInsensitive) == 0)
                    info = FFormClass;
            if (!info)
                Fail(index, {}, QStringLiteral("the resource is of class %1, not of %2").arg(Classes.back(), FFormClass->ClassName()));
        } else {
            info = GetClass(Classes.back());
            if (!info)
                Fail(index, {}, QStringLiteral("Class %1 not found").arg(Classes.back()));
            else if (!info->InheritsFrom(ClassOf<TComponent>())) {
                Fail(index, {}, QStringLiteral("%1 is no component class").arg(Classes.back()));
                info = nullptr;
            }
        }
        // A failed class leaves a null entry, which turns off the property checks for that object.
        FClasses.push_back(info);
    }
    // Property names after this belong to the enclosing object again.
    void EndObject() override { FStack.pop_back(); }
    // While FItemDepth is positive, property names belong to a collection item and are not
    // checked.
    void BeginItem(const int32_t*) override { ++FItemDepth; }
    void EndItem() override { --FItemDepth; }
    // A list, set or collection value means no handler identifier follows.
    void BeginList() override { FPendingHandler = false; }
    void BeginSet() override { FPendingHandler = false; }
    void BeginCollection() override { FPendingHandler = false; }
    void PropertyName(QByteArrayView name) override
    {
        FPendingHandler = false;
        if (FItemDepth > 0 || FStack.empty())
            return;
        const int object = FStack.back();
        const QString path = QString::fromUtf8(name);
        Records.push_back({FReader.Position(), object, path});
        const TClassInfo* info = FClasses[size_t(object)];
        if (!info)
            return;
        // Only the first segment of a dotted path must be published: "Font.Color" checks Font. A
        // method property with an undotted name makes the next scalar a handler name to check.
        const TPropInfo* prop = info->FindProperty(path.section(u'.', 0, 0));
        if (!prop) {
            // A plain name may still be one the object defines for its files; the reader asks it.
            if (path.contains(u'.'))
                Fail(object, path, QStringLiteral("Property %1 does not exist").arg(path));
            return;
        }
        if (prop->Kind == TTypeKind::tkMethod && !path.contains(u'.')) {
            FPendingHandler = true;
            FProperty = path;
        }
    }
    void Scalar(const TStreamScalar& value) override
    {
        // nil is allowed; any other identifier must be a method of the form's class. Every scalar
        // clears the pending state.
        if (FPendingHandler && value.Type == vaIdent) {
            const QString handler = value.ToString();
            if (handler != u"nil" && !FFormClass->FindMethod(handler))
                Fail(FStack.back(), FProperty, QStringLiteral("the form has no handler %1").arg(handler));
        }
        FPendingHandler = false;
    }

private:
    // The first failure wins, with its object and property.
    void Fail(int object, const QString& property, const QString& message)
    {
        if (!Error.isEmpty())
            return;
        Error = message;
        ErrorObject = object;
        ErrorProperty = property;
    }

    TReader& FReader;
    const TClassInfo* FFormClass;
    std::vector<int> FStack;
    std::vector<const TClassInfo*> FClasses;
    int FItemDepth = 0;
    bool FPendingHandler = false;
    QString FProperty;
};

// The line of a property record of an object: the first line after the object's own that
// assigns the name, before the next object begins; else the object's line.
int PropertyLine(const QStringList& lines, const std::vector<TObjectLine>& objects, size_t object, const QString& property)
{
    if (object >= objects.size())
        return 0;
    const int from = objects[object].Line;
    if (property.isEmpty())
        return from;
    const int to = object + 1 < objects.size() ? objects[object + 1].Line : int(lines.size()) + 1;
    const QRegularExpression re(QStringLiteral("^\\s*") + QRegularExpression::escape(property) + QStringLiteral("\\s*="),
                                QRegularExpression::CaseInsensitiveOption);
    for (int line = from + 1; line < to; ++line)
        if (re.match(lines[line - 1]).hasMatch())
            return line;
    return from;
}

// Builds "Form resource NAME, line L, object O, property P: message", leaving out a zero line and
// empty parts, and always throws EReadError.
[[noreturn]] void RaiseResourceError(const QString& resource, int line, const QString& object, const QString& property,
                                     const QString& message)
{
    QString where = QStringLiteral("Form resource %1").arg(resource);
    if (line > 0)
        where += QStringLiteral(", line %1").arg(line);
    if (!object.isEmpty())
        where += QStringLiteral(", object %1").arg(object);
    if (!property.isEmpty())
        where += QStringLiteral(", property %1").arg(property);
    throw EReadError(where + QStringLiteral(": ") + message);
}

} // namespace

// The resource is looked up by the form's class name.
void TForm::ReadFormResource()
{
    const QString name = ClassName();
    ReadFormStream(Ui::LoadResource(Ui::RT_RCDATA, name), Ui::ResourcePath(Ui::RT_RCDATA, name));
}

void TForm::ReadFormStream(const QByteArray& bytes, const QString& resourceName)
{
    // The text form is what we write; the binary form ("TPF0") is read as well.
    QByteArray binary;
    QStringList lines;
    std::vector<TObjectLine> objects;
    // Anything not starting with TPF0 is taken as UTF-8 text: split into lines, scanned for object
    // headers and converted to binary before checking.
    if (bytes.startsWith("TPF0")) {
        binary = bytes;
    } else {
        lines = QString::fromUtf8(bytes).split(u'\n');
        objects = ScanObjectLines(lines);
        TBytesStream text(bytes);
        TBytesStream out;
        try {
            ObjectTextToBinary(text, out);
        } catch (const EParserError& e) {
            // The parser's message carries "on line N"; the object named is the last header at or
            // before that line. Without that text the line is 0 and no object is named, as lines
            // start at 1.
            static const QRegularExpression lineRe(QStringLiteral("on line (\\d+)"));
            const int line = lineRe.match(e.Message()).captured(1).toInt();
            QString object;
            for (const TObjectLine& o : objects)
                if (o.Line <= line)
                    object = o.Name + QStringLiteral(": ") + o.ClassName;
            RaiseResourceError(resourceName, line, object, {}, e.Message());
        }
        binary = out.Bytes();
    }
    // "Name: Class" for a valid index, else empty; -1 gives empty.
    auto objectText = [&](const std::vector<QString>& names, const std::vector<QString>& classes, int index) {
        return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] + QStringLiteral(": ") + classes[size_t(index)]
                                                          : QString();
    };

    // The first pass feeds the stream to the checker without creating any component.
    TBytesStream checkStream(binary);
    TReader checkReader(checkStream);
    TFormStreamCheck check(checkReader, ClassType());
    try {
        checkReader.ReadSignature();
        checkReader.ReadObjectTo(check);
    } catch (const Exception& e) {
        // With no records, object -1 is clamped to 0 for the line lookup but yields no object
        // text.
        const int object = check.Records.empty() ? -1 : check.Records.back().Object;
        const QString property = check.Records.empty() ? QString() : check.Records.back().Property;
        RaiseResourceError(resourceName, PropertyLine(lines, objects, size_t(std::max(object, 0)), property),
                           objectText(check.Names, check.Classes, object), property, e.Message());
    }
    // A failure the checker recorded stops the load before anything is read into the form.
    if (!check.Error.isEmpty())
        RaiseResourceError(resourceName, PropertyLine(lines, objects, size_t(check.ErrorObject), check.ErrorProperty),
                           objectText(check.Names, check.Classes, check.ErrorObject), check.ErrorProperty, check.Error);

    // The form itself is read from a fresh stream and reader over the same bytes.
    TBytesStream stream(binary);
    TReader reader(stream);
    try {
        reader.ReadRootComponent(this);
    } catch (const Exception& e) {
        // The last record that began before the reader stopped is where it failed.
        const int64_t position = reader.Position();
        const TStreamRecord* at = nullptr;
        // Records are in position order, so the loop ends at the last one at or before the
        // failure: records at 10, 40 and 75 and a failure at 60 give the one at 40.
        for (const TStreamRecord& r : check.Records)
            if (r.Position <= position)
                at = &r;
        // No record before the position: no line, object or property is given.
        if (!at)
            RaiseResourceError(resourceName, 0, {}, {}, e.Message());
        RaiseResourceError(resourceName, PropertyLine(lines, objects, size_t(at->Object), at->Property),
                           objectText(check.Names, check.Classes, at->Object), at->Property, e.Message());
    }
}

// ---- main menu, handles, recreation ----

void MainMenuInserted(TComponent* owner, TMainMenuBase* menu)
{
    // The form adopts the menu through Notification's opInsert rule, as if the menu had just been
    // inserted.
    if (auto* form = dynamic_cast<TForm*>(owner))
        form->Notification(menu, opInsert);
}

// A different previous menu is detached from the window first. A destroying form or menu results
// in no menu. A new menu gets a free notification so its removal clears FMenu, and is attached to
// the form's handle unless the form is a dialog or the menu merges automatically.
void TForm::SetMenu(TMainMenuBase* menu)
{
    if (FMenu && FMenu != menu)
        FMenu->SetWindowHandle(0);
    if ((ComponentState() & csDestroying) || (menu && (menu->ComponentState() & csDestroying)))
        menu = nullptr;
    FMenu = menu;
    if (!menu)
        return;
    menu->FreeNotification(this);
    if (BorderStyle() != bsDialog && !menu->AutoMerge)
        menu->SetWindowHandle(Handle());
}

void TForm::DestroyHandle()
{
    // The list is copied before the loop, so a control that leaves FWinControls while its handle
    // goes does not disturb the iteration.
    for (TVclControl* c : std::vector<TVclControl*>(FWinControls))
        static_cast<TWinControl*>(c)->DestroyHandle();
    // The platform window goes; the widget makes it anew when it is shown again.
    if (QWindow* native = FWindow->Widget()->windowHandle()) {
        FWindow->Widget()->hide();
        native->destroy();
    }
}

namespace {
// Walks children from last to first. VCL windowed controls gain or lose csRecreating and are
// descended; controls that are not VCL controls are descended unmarked, so windowed controls under
// them are reached; VCL controls without a window are skipped.
void SetRecreatingBelow(Ui::TControl* parent, bool recreating)
{
    for (int i = parent->ControlsCount() - 1; i >= 0; --i) {
        Ui::TControl* c = parent->Controls(i);
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            w->SetControlState(recreating ? (w->ControlState() | csRecreating) : (w->ControlState() & ~csRecreating));
            SetRecreatingBelow(w, recreating);
        } else if (!dynamic_cast<TVclControl*>(c)) {
            SetRecreatingBelow(c, recreating); // a platform control: the windowed ones below it
        }
    }
}
} // namespace

// The form's own flag first, then everything below it; TFormWindow::RecreateWindow calls this
// around the recreation.
void TForm::UpdateRecreatingFlag(bool recreating)
{
    FControlState = recreating ? (FControlState | csRecreating) : (FControlState & ~csRecreating);
    SetRecreatingBelow(this, recreating);
}
