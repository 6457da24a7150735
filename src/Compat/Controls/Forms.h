// The form class of the program: every window (main window, output windows, dialogs) is a TForm.
// A TForm is the windowed control of the VCL-style tree that fills the client area of a platform
// form (Ui::TForm), which it owns: the platform form is the window (flags, opacity, the modal
// loop, closing, activation), the TForm is what the program's code and the kernel's window
// functions see (an emulated window handle, messages, VCL properties). Its Left, Top, Width and
// Height are those of the window's client area on the desktop.
//
// Forms are made by CreateNew (empty) or Create (read from the form resource of the class, a text
// component stream at ":/<class name>"). Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Platform/Ui/Form.h"

#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class TForm;

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition : uint8_t {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
    poOwnerFormCenter
};
enum TDefaultMonitor : uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum TPopupMode : uint8_t { pmNone, pmAuto, pmExplicit };
enum TPrintScale : uint8_t { poNone, poProportional, poPrintToFit };
using Ui::TCloseAction;
using Ui::TModalResult;
using TFormNotifyEvent = std::function<void(TObject* sender)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

const TEnumNames& FormBorderStyleNames();
const TEnumNames& PositionNames();

// The pixels per inch of the screen on this platform.
constexpr int32_t ScreenPixelsPerInch = 96;

class TForm : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TForm>(); }
    static void DeclareProperties(TPropertyList& p);

    // An empty form (the class registry's constructor). Create and CreateNew below add the
    // construction's last step (OnCreate); use them.
    explicit TForm(TComponent* owner = nullptr);
    ~TForm() override;

    // A form of class T without a resource.
    template <class T = TForm> static T* CreateNew(TComponent* owner = nullptr)
    {
        std::unique_ptr<T> form(new T(owner));
        form->AfterConstruction();
        return form.release();
    }
    // A form of class T read from its form resource (":/<class name>"). Raises Ui::EResNotFound
    // without one, EReadError (EParserError) naming the resource, the line and the object when
    // the resource is damaged or names an unknown class, property or handler.
    template <class T> static T* Create(TComponent* owner = nullptr)
    {
        std::unique_ptr<T> form(new T(owner));
        form->ReadFormResource();
        form->AfterConstruction();
        return form.release();
    }
    // Reads the form resource of this form's class into it (Create's middle step).
    void ReadFormResource();
    // Reads a form stream in the text or the binary form; errors name resourceName.
    void ReadFormStream(const QByteArray& bytes, const QString& resourceName);
    // OnCreate, then DoCreate.
    virtual void AfterConstruction();

    // --- the window ---
    Ui::TForm& Window() const { return *FWindow; }
    int32_t Left() const override;
    int32_t Top() const override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    using TWinControl::SetBounds;
    void SetLeft(int32_t v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int32_t v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int32_t v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int32_t v) { SetBounds(Left(), Top(), Width(), v); }
    void SetClientWidth(int32_t v) { SetWidth(v); }
    void SetClientHeight(int32_t v) { SetHeight(v); }
    // The window with its decoration in the desktop's coordinates (the original's window frame).
    QRect OSXBounds() const;
    void SetOSXBounds(const QRect& frame);
    QString Caption() const { return GetText(); }
    void SetCaption(const QString& v);
    void SetVisible(bool visible) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void Close() { FWindow->Close(); }
    void Release();
    bool Active() const { return FWindow->Active(); }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState v) override;
    Ui::TFormStyle FormStyle() const { return FWindow->FormStyle(); }
    void SetFormStyle(Ui::TFormStyle v) { FWindow->SetFormStyle(v); }
    Ui::TBorderIcons BorderIcons() const { return FWindow->BorderIcons(); }
    void SetBorderIcons(Ui::TBorderIcons v) { FWindow->SetBorderIcons(v); }

    // --- VCL properties ---
    TFormBorderStyle BorderStyle() const;
    void SetBorderStyle(TFormBorderStyle v);
    TPosition Position() const { return TPosition(FWindow->FormPosition()); }
    void SetPosition(TPosition v);
    bool AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool v);
    uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlendValue(uint8_t v);
    int32_t PixelsPerInch() const { return FFormPixelsPerInch ? FFormPixelsPerInch : ScreenPixelsPerInch; }
    void SetPixelsPerInch(int32_t v);
    bool Scaled() const { return FFormPixelsPerInch != 0; }
    void SetScaled(bool v);
    void ScaleBy(int32_t, int32_t) {} // forms are not rescaled
    void FlipChildren(bool) override {} // a form keeps its children's alignment
    TPrintScale PrintScale() const { return FPrintScale; }
    void SetPrintScale(TPrintScale v) { FPrintScale = v; }
    TDefaultMonitor DefaultMonitor() const { return FDefaultMonitor; }
    void SetDefaultMonitor(TDefaultMonitor v) { FDefaultMonitor = v; }
    TPopupMode PopupMode() const { return FPopupMode; }
    void SetPopupMode(TPopupMode v) { FPopupMode = v; }
    TForm* PopupParent() const { return FPopupParent; }
    void SetPopupParent(TForm* v);
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool v) { FKeyPreview = v; }
    bool IsControl() const { return FIsControl; }
    int32_t TextHeight() const { return FTextHeight; }
    TPoint GetDesignSize() const { return {Width(), Height()}; }
    TSizeConstraints* ConstraintsObject() const { return FConstraints.get(); }
    void SetConstraintsObject(TSizeConstraints* v) { if (v) FConstraints->Assign(v); }
    bool CanFocus() const { return true; }
    bool StoredUnlessControl() const { return !FIsControl; }
    uint32_t DrawTextBiDiModeFlagsReadingOnly() const { return 0; }
    void Refresh();
    void SendCancelMode(TObject* sender);

    // --- modal display and closing ---
    virtual TModalResult ShowModal();
    TModalResult ModalResult() const { return FWindow->ModalResult(); }
    void SetModalResult(TModalResult v) { FWindow->SetModalResult(v); }
    // The cached True answer of OnCloseQuery, until the form is activated or shown modally
    // again, or a close does not complete.
    virtual bool CloseQuery();

    // Whether the form covers a monitor borderless and is therefore shown full screen on it.
    bool CoversMonitor() const { return FCoversMonitor; }

    // --- main menu and font (form-file properties) ---
    // The form's main menu: bound to the form's window unless the form is a dialog or the menu
    // merges (AutoMerge). A main menu the form owns becomes its menu when it has none.
    TMainMenuBase* Menu() const { return FMenu; }
    void SetMenu(TMainMenuBase* menu);
    TFont* FontObject() const { return FFont.get(); }
    void SetFontObject(TFont* font) { if (font) FFont->Assign(*font); }
    // The windowed children's handles, then the platform window (shown again, it is made anew).
    // The emulated window stays until the form goes.
    void DestroyHandle() override;
    // Sets or clears csRecreating on the form and every windowed control below it.
    void UpdateRecreatingFlag(bool recreating);

    // --- input routing: keys, shortcuts, dialog keys, the wheel ---
    // The window's key press, in this order: a disabled form swallows it; the main menu's, the
    // form's (IsShortCut) and the application's shortcuts; with KeyPreview the form's KeyDown and
    // KeyPress (OnKeyDown, OnKeyPress; clearing the key keeps it from the control); the focused
    // control's dialog key; the focused control (and Tab moving the focus). A key that a
    // shortcut took goes no further; Key and KeyChar end as 0. A key that a hosted native view
    // with the focus left unaccepted is left alone: its host routed it already.
    void WindowKeyDown(uint16_t& key, QChar& keyChar, Ui::TShiftState shift);
    // The release: with KeyPreview the form's KeyUp (OnKeyUp), then the focused control.
    void WindowKeyUp(uint16_t& key, QChar& keyChar, Ui::TShiftState shift);
    // A wheel turn over the window at a screen point: DoMouseWheel (a horizontal turn as
    // WM_MOUSEHWHEEL).
    void WindowMouseWheel(Ui::TShiftState shift, int wheelDelta, const TPoint& screenPoint, bool& handled);
    // OnShortCut; the main menu's shortcuts (when its window exists); the action lists among the
    // components the form owns, depth first in ownership order. Also answers CM_ISSHORTCUT.
    virtual bool IsShortCut(TMessage& message);
    // Whether the form's main menu takes the key message as a shortcut (requireHandle: only a
    // menu bound to a window). Without a main menu: False.
    virtual bool MenuIsShortCut(TMessage& message, bool requireHandle);
    // A control holding the capture gets the turn first; then OnMouseWheel; then the
    // accumulator's steps of 120 (OnMouseWheelUp / OnMouseWheelDown); then the control under the
    // point and its parents until one handles it. A turn that climbs back to the form while this
    // runs is not handled again.
    bool DoMouseWheel(Ui::TShiftState shift, int32_t wheelDelta, const TPoint& mousePos) override;
    using TShortCutEvent = std::function<void(TMessage& message, bool& handled)>;
    TShortCutEvent OnShortCut;

    // --- the form seam of the window functions ---
    bool IsFormWindow() const override { return true; }
    void Activate() override { FWindow->Activate(); }
    void OrderFront() override;
    void DisplayIfNeeded() override;
    bool NeedsDisplay() const override { return FNeedsDisplay; }
    QWindow* NativeWindow() const override;
    TWinControl* FocusedControl() const override;
    QString GetText() const override { return FText; }
    // Paints are held back between BeginUpdate and the matching EndUpdate.
    void BeginUpdate() override;
    void EndUpdate() override;

    void Dispatch(TMessage& message) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void Loaded() override;
    void DefineProperties(TFiler& filer) override;
    void Notification(TComponent* component, TOperation operation) override;

    // --- events ---
    TFormNotifyEvent OnCreate, OnShow, OnHide, OnResize, OnActivate, OnDeactivate, OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    // The platform window was activated or deactivated.
    virtual void PlatformActivated();
    virtual void PlatformDeactivated();
    virtual void DoActivate();
    virtual void DoDeactivate();
    virtual void DoCreate() {}
    using TWinControl::Paint;
    virtual void Paint();
    void CreateParams(TCreateParams& params) override;
    void CreateWindowHandle(const TCreateParams& params) override;

private:
    friend class TFormWindow;
    void ApplyConstraints();
    // Full screen on the monitor that the rectangle covers, when the form is borderless and shown.
    void UpdatePresentationOptions(const QRect& rect);
    void WindowResized();
    void WindowClosing(TCloseAction& action);

    Ui::TForm* FWindow = nullptr; // owned
    bool FSavedCanClose = false;
    bool FAlphaBlend = false;
    uint8_t FAlphaBlendValue = 255;
    int32_t FFormPixelsPerInch = 0;
    TPrintScale FPrintScale = poProportional;
    TDefaultMonitor FDefaultMonitor = dmActiveForm;
    TPopupMode FPopupMode = pmNone;
    TForm* FPopupParent = nullptr;
    bool FKeyPreview = false;
    int32_t FTextHeight = 0;
    bool FNeedsDisplay = false;
    bool FCoversMonitor = false;
    TMainMenuBase* FMenu = nullptr;
    bool FResizingContent = false;
    int FUpdateCount = 0;
    std::shared_ptr<bool> FAlive;
    // Input routing.
    void BroadcastDialogKey(TMessage& message);
    void MouseHWheel(TMessage& message);
    bool NativeViewHasFocus() const;
    bool FWheelRouting = false;
};

// With topForm False: the nearest form among the control and its ancestors; with topForm True:
// the form at the root of the control's parent chain. Nil when there is none.
TForm* GetParentForm(Ui::TControl* control, bool topForm = true);

// Shift states and key flags. KeysToShiftState reads mouse-message key flags (MK_SHIFT 4 ssShift,
// MK_CONTROL 8 ssCtrl, 1 ssLeft, 2 ssRight, 0x10 ssMiddle, 0x20 ssCommand, 0x40 or the Alt key
// down ssAlt, 0x80 ssTouch, 0x100 ssPen, 0x200 ssDouble, 0x400 ssHorizontal); ShiftStateToKeys
// is its inverse. KeyDataToShiftState ignores the key data and reads the keyboard state of Shift,
// Control, Alt and Super (ssCommand); KeyboardStateToShiftState reads Shift, Control and Alt.
Ui::TShiftState KeysToShiftState(uint32_t keys);
uint32_t ShiftStateToKeys(Ui::TShiftState shift);
Ui::TShiftState KeyDataToShiftState(intptr_t keyData);
Ui::TShiftState KeyboardStateToShiftState();
// Whether the character vk is the caption's accelerator (the character after a single "&"),
// compared without regard to case.
bool IsAccel(uint16_t vk, const QString& caption);

// The forms that exist, in the order they were made.
std::vector<TForm*> ApplicationForms();

// Gives the application's shortcut query the main form's shortcuts (IsShortCut), unless someone
// installed another; every form's construction calls it.
void InstallMainFormShortCuts();

// The unit's set-up: registers TForm with the class registry and gives the kernel the forms and
// the monitor list the main window's bounds. Safe to call more than once.
void InitializeForms();
