// The projector window: a borderless black window on one display that takes its orders from the
// event hub and shows each page bitmap in its image view with the page's transition, inside four
// black border bands, with a video panel behind or in front of the picture. Main thread only.
#pragma once

#include "Compat/Controls/Forms.h"
#include "Core/EventCentral.h"

#include <QString>

#include <functional>

class TImageEnView;
class TShape;
class TTimer;

// The host panel of the video presenter: black, no cursor; tells the hub whenever it needs a
// repaint (category video, QVNotify_VideoRepaintNeeded; Param1 the device context while painting,
// 0 after a resize).
class TVideoPanel : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TVideoPanel>(); }
    explicit TVideoPanel(TComponent* owner = nullptr);

protected:
    void Paint() override;
    void Resize() override;
};

// Border widths in pixels.
struct TBorders {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TBorders&) const = default;
};

// Parses a border text: exactly four comma-separated parts (left, top, right, bottom), each empty
// (0), a whole number with leading blanks allowed, or "$" and hexadecimal digits; digits of any
// script count. False (borders untouched) for anything else.
bool ParseBordersText(const QString& text, TBorders& borders);

// The window. Read from its form resource; attached to the hub from FormCreate until FormDestroy.
// Every hub message is handled without letting an exception out: a fault is reported to the hub's
// error report and leaves the window as it was.
class TPresentationFormIE : public TForm, public IQVObserver {
public:
    using inherited = TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationFormIE>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TPresentationFormIE(TComponent* owner = nullptr);
    ~TPresentationFormIE() override;

    // --- IQVObserver (reference counting off: the owner frees the window) ---
    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return -1; }
    int32_t _Release() override { return -1; }
    void QVBroadcast(TQVBroadCastMessage& Msg) override;

    // Places the window on monitor index of the screen's list; other indexes do nothing.
    void CmdMonitor(int32_t index);
    void SetOutputKind(TQVNotifyActions kind) { FPresentationType = kind; }
    TQVNotifyActions OutputKind() const { return FPresentationType; }
    void SetVideoOnTop(bool onTop);
    bool VideoOnTop() const { return FVideoOnTop; }
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    using TForm::SetBounds;
    void SetVisible(bool visible) override;
    // Whether the window lies on the main window's monitor (true without a main window).
    bool IsOnMainWindowMonitor() const;
    // Displays always span on this platform: one desktop covers every monitor.
    static bool SpacesSpanDisplays() { return true; }

    // --- inspection ---
    TImageEnView* PresImg = nullptr;
    TShape *Shape1 = nullptr, *Shape2 = nullptr, *Shape3 = nullptr, *Shape4 = nullptr;
    TVideoPanel* VideoPanel() const { return FVideoPanel; }
    const TBorders& PresentationBorders() const { return FPresentationBorders; }
    float Gamma() const { return FGamma; }
    int32_t TransitionDuration() const { return FTransitionDuration; }
    // The last fault a hub message caused (empty when none).
    const QString& LastError() const { return FLastError; }
    // The main window's command for a mouse button's setting (the main window installs it).
    std::function<void(const QString& command)> OnExecCmd;

    // --- form events (bound by the form resource) ---
    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormShow(TObject* sender);
    void FormHide(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormKeyPress(TObject* sender, QChar& key);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    void FormMouseWheelUp(TObject* sender, TShiftState shift, TPoint mousePos, bool& handled);
    void FormMouseWheelDown(TObject* sender, TShiftState shift, TPoint mousePos, bool& handled);
    void PresImgMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    void PresImgDrawBackBuffer(TObject*) {}
    void VideoPanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    void FormShortCut(TMessage& message, bool& handled);

private:
    void Handle(TQVBroadCastMessage& msg);
    void DrawBitmap(TObject* picture, int32_t transitionId);
    void DrawBlack(int32_t transitionId);
    void ApplyGamma();
    void SetBordersFromText(const QString& text);
    void ApplyBorders(const TBorders& borders);
    void ApplyPowerSettings() {}
    void Report(const QString& text);

    int32_t FLayerSong = 0;
    int32_t FLayerNurseryMsgIdx = 1;
    TTimer* FNurseryMsgTimer = nullptr;
    int32_t FTransitionDuration = 0;
    TVideoPanel* FVideoPanel = nullptr;
    TBorders FPresentationBorders;
    bool FVideoOnTop = false;
    float FGamma = 0;
    TQVNotifyActions FPresentationType = QVNotify_Presentation;
    bool FAttached = false;
    QString FLastError;
};

// The main projector window (the first one made); nil before it and after it is destroyed.
TPresentationFormIE* MainProjectorWindow();

// Registers the classes of the window's form resource (the window, the image view, the shapes).
void RegisterProjectorClasses();
