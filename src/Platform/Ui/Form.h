// The platform's form: a control whose widget is a top-level window. Caption, client size,
// window frame, border style and icons, position, window state, stay-on-top, transparency and
// opacity, showing (modeless and modal), closing with its queries and actions, activation, the
// active control, the form-level key callback, recreation of the window, placement on a display
// and the full-screen switch. Main thread only.
#pragma once

#include "Platform/Ui/Control.h"

#include <QRect>

#include <functional>
#include <memory>

class QEventLoop;

namespace Ui {

// Runs destroy from the event loop once the current event is handled, unless the object that
// alive belongs to is gone by then (a form's Release: the form may not free itself while its
// own handler runs).
void DestroyLater(std::weak_ptr<bool> alive, std::function<void()> destroy);

enum class TFormBorderStyle : uint8_t { None, Single, Sizeable, ToolWindow, SizeToolWin };
enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;
enum class TFormPosition : uint8_t {
    Designed, Default, DefaultPosOnly, DefaultSizeOnly, ScreenCenter, DesktopCenter, MainFormCenter, OwnerFormCenter
};
enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum class TFormStyle : uint8_t { Normal, Popup, StayOnTop };
enum class TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TModalResult = int;

// Messages the window sends its form around the full-screen switch: the content size (LParam:
// width in the low 16 bits, height in the next 16; the form may change them) and the
// presentation options (Result; the form may change it).
constexpr uint32_t FullScreenContentSizeMessage = 0xA002;
constexpr uint32_t FullScreenOptionsMessage = 0xA003;

// A form's bounds are its client area in screen coordinates; WindowFrame adds the decoration.
// Freed by its owner like any component; caFree frees it once the event being handled is over.
class TForm : public TControl {
public:
    using inherited = TControl;
    const TClassInfo* ClassType() const override { return ClassOf<TForm>(); }
    explicit TForm(TComponent* owner = nullptr);
    ~TForm() override;

    bool IsForm() const override { return true; }
    void SetVisible(bool visible) override;

    QString Caption() const;
    void SetCaption(const QString& caption);
    int ClientWidth() const { return int(Width()); }
    int ClientHeight() const { return int(Height()); }
    void SetClientWidth(int v) { SetWidth(float(v)); }
    void SetClientHeight(int v) { SetHeight(float(v)); }
    // The window with its decoration, in screen coordinates.
    QRect WindowFrame() const;
    void SetWindowFrame(const QRect& frame);

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons v);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle v); // StayOnTop keeps the window above the others
    TFormPosition FormPosition() const { return FPosition; }
    void SetFormPosition(TFormPosition v) { FPosition = v; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState v);
    // Lets the window be see-through where nothing is painted.
    bool Transparency() const { return FTransparency; }
    void SetTransparency(bool v);
    float Opacity() const;
    void SetOpacity(float v); // 0..1

    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Shows the form and runs a nested event loop until ModalResult becomes non-zero or the
    // form is hidden; answers the result (closing the window gives 2). Timers, posted messages
    // and the idle hook keep running inside.
    virtual TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult v);
    bool IsModal() const { return FModalLoop != nullptr; }
    // CloseQuery, then OnClose with the action (caHide by default), then the action.
    void Close();
    virtual bool CloseQuery(); // asks OnCloseQuery
    // Frees the form once the event being handled is over.
    void Release();

    // Activation: Activate makes it the active window; the callbacks follow the window system.
    void Activate();
    bool Active() const;
    virtual void Activated();
    virtual void Deactivated();
    // The control of the form that has (or will get) the focus.
    TControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TControl* control);
    // Moves the focus to the next (or previous) control of the tab lists that can take it.
    void SelectNextControl(bool forward);

    // The form-level key callbacks run first for every key of the form: the default ones hand
    // the key to the active control (unless a handler cleared it) and move the focus on Tab.
    void KeyDown(uint16_t& key, QChar& keyChar, TShiftState shift) override;
    void KeyUp(uint16_t& key, QChar& keyChar, TShiftState shift) override;
    // The form-level wheel callback runs first for every wheel turn over the form, with the
    // control under the pointer and the turn's screen point: the default hands it to that
    // control, then to its parents, until one has handled it.
    virtual void FormMouseWheel(TControl* under, const QPointF& screenPoint, TShiftState shift, int wheelDelta, bool& handled);

    // Makes the window anew (flags changed); the form and its controls stay.
    virtual void RecreateWindow();
    // The display (index into Screens()) holding the centre of the window, 0 when none does.
    int ScreenIndex() const;
    // Moves the form onto a display, centred in its work area (clipped to it).
    void PlaceOnScreen(int screenIndex);
    // Covers the form's display (borderless) or returns to the frame before. Asks the form
    // FullScreenContentSizeMessage and FullScreenOptionsMessage before it covers the display.
    void SetFullScreen(bool on);
    bool FullScreen() const { return FFullScreen; }
    // The full-screen messages; the default changes nothing.
    virtual void FullScreenMessage(uint32_t msg, intptr_t& lParam, intptr_t& result);

    std::function<void(TForm*)> OnShow, OnHide, OnActivate, OnDeactivate;
    std::function<void(TForm*, bool& canClose)> OnCloseQuery;
    std::function<void(TForm*, TCloseAction& action)> OnClose;

protected:
    QWidget* CreateWidget() override;

private:
    friend class TControl;
    friend class TControlWidget;
    void WindowCloseRequested();
    void WindowGeometryChanged();
    void WindowActivationChanged();
    void ControlEntered(TControl* control) { FActiveControl = control; }
    void ControlGone(TControl* control);
    void ApplyWindowFlags();

    TFormBorderStyle FBorderStyle = TFormBorderStyle::Sizeable;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormStyle FFormStyle = TFormStyle::Normal;
    TFormPosition FPosition = TFormPosition::DefaultPosOnly;
    bool FTransparency = false;
    TModalResult FModalResult = 0;
    QEventLoop* FModalLoop = nullptr;
    TControl* FActiveControl = nullptr;
    bool FWasActive = false;
    bool FFullScreen = false;
    QRect FNormalFrame;
    bool FShownOnce = false;
    std::shared_ptr<bool> FAlive;
};

} // namespace Ui
