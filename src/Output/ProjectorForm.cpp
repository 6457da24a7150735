/*
 * Implements the projector window and its border-text parser. The first window constructed becomes
 * the main projector. In FormCreate the window builds the video panel behind the image view, adds
 * a hidden overlay layer and attaches to the event hub. FormDestroy, run also from the destructor
 * and guarded by FAttached, announces the destruction and detaches. Hub messages enter through
 * QVBroadcast, which wraps Handle so that faults go to Report. Handle routes actions to monitor
 * placement, size queries, drawing with transitions, borders, visibility and gamma, and
 * ApplyBorders lays out the four bands, the picture and the video panel.
 */
#include "Output/ProjectorForm.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/TimerComponent.h"
#include "Compat/Graphics/Metafile.h"
#include "Core/IniData.h"
#include "ImageView/IEBitmap.h"
#include "ImageView/ImageEnProc.h"
#include "ImageView/ImageEnView.h"
#include "Output/SpriteView.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/Form.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <exception>

namespace {

// Set by the first window constructed and cleared only by that window's destructor, so a later
// window never takes over.
TPresentationFormIE* GMainProjector = nullptr;
// The IID for which QueryInterface hands out the IInterface base of the observer.
const TGUID IInterfaceIID = TGUID(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));

// One part of a border text, or false when it is not a whole number.
bool ParseBorderPart(const QString& part, int32_t& value)
{
    // An empty part counts as 0, so ",,," gives four zero borders.
    if (part.isEmpty()) {
        value = 0;
        return true;
    }
    QString s;
    // Digits of any script are rewritten as ASCII digits first, so toLongLong can read them; for
    // example, an Arabic-Indic five becomes '5'.
    for (QChar c : part) {
        const int d = c.digitValue();
        s += d >= 0 ? QChar(u'0' + d) : c;
    }
    int i = 0;
    // Only leading spaces are skipped.
    while (i < s.size() && s[i] == u' ')
        ++i;
    s = s.mid(i);
    bool ok = false;
    qint64 v = 0;
    if (s.startsWith(u'$')) {
        const QString hex = s.mid(1);
        // After '$' only the hexadecimal digits may follow, so "$" alone or "$-1" fails.
        if (hex.isEmpty() || hex.startsWith(u'+') || hex.startsWith(u'-'))
            return false;
        v = hex.toLongLong(&ok, 16);
    } else {
        // A part of spaces only, or one with a later space such as "1 2", fails.
        if (s.isEmpty() || s.contains(u' '))
            return false;
        v = s.toLongLong(&ok, 10);
    }
    // Values outside int32 fail. For example, "$80000000" is 2147483648 and is refused.
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

} // namespace

// All four parts are parsed into a local array first, so a bad fourth part leaves borders
// untouched. "1,2,3" and "1,2,3,4,5" fail on the count.
bool ParseBordersText(const QString& text, TBorders& borders)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return false;
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        if (!ParseBorderPart(parts[i], v[i]))
            return false;
    borders = {v[0], v[1], v[2], v[3]};
    return true;
}

TPresentationFormIE* MainProjectorWindow() { return GMainProjector; }

// --- TVideoPanel ---

TVideoPanel::TVideoPanel(TComponent* owner) : TCustomControl(owner)
{
    SetColor(clBlack);
    SetParentBackground(false);
}

void TVideoPanel::Paint()
{
    inherited::Paint();
    // The canvas handle is widened to int64 for the variant. Resize sends 0 in the same field.
    EventCentral().Notify(QVNotify_Video, QVNotify_VideoRepaintNeeded, TVariant(int64_t(intptr_t(Canvas().Handle()))));
}

void TVideoPanel::Resize()
{
    inherited::Resize();
    EventCentral().Notify(QVNotify_Video, QVNotify_VideoRepaintNeeded, TVariant(int64_t(0)));
}

// --- TPresentationFormIE ---

void TPresentationFormIE::DeclareProperties(TPropertyList& p)
{
    // The form resource binds its fields and handlers by these names. A field it does not set
    // stays null, which is why the later code checks PresImg and the shapes.
    p.Field("PresImg", &TPresentationFormIE::PresImg);
    p.Field("Shape1", &TPresentationFormIE::Shape1);
    p.Field("Shape2", &TPresentationFormIE::Shape2);
    p.Field("Shape3", &TPresentationFormIE::Shape3);
    p.Field("Shape4", &TPresentationFormIE::Shape4);
    p.Handler("FormCreate", &TPresentationFormIE::FormCreate);
    p.Handler("FormDestroy", &TPresentationFormIE::FormDestroy);
    p.Handler("FormShow", &TPresentationFormIE::FormShow);
    p.Handler("FormHide", &TPresentationFormIE::FormHide);
    p.Handler("FormClose", &TPresentationFormIE::FormClose);
    p.Handler("FormKeyPress", &TPresentationFormIE::FormKeyPress);
    p.Handler("FormMouseDown", &TPresentationFormIE::FormMouseDown);
    p.Handler("FormMouseWheelUp", &TPresentationFormIE::FormMouseWheelUp);
    p.Handler("FormMouseWheelDown", &TPresentationFormIE::FormMouseWheelDown);
    p.Handler("PresImgMouseDown", &TPresentationFormIE::PresImgMouseDown);
    p.Handler("PresImgDrawBackBuffer", &TPresentationFormIE::PresImgDrawBackBuffer);
}

TPresentationFormIE::TPresentationFormIE(TComponent* owner) : TForm(owner)
{
    if (!GMainProjector)
        GMainProjector = this;
}

TPresentationFormIE::~TPresentationFormIE()
{
    // FormDestroy runs here too. FAttached turns a second call into a no-op, so the hub is
    // detached once.
    FormDestroy(this);
    if (GMainProjector == this)
        GMainProjector = nullptr;
}

int32_t TPresentationFormIE::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IInterfaceIID) {
        *obj = static_cast<IInterface*>(static_cast<IQVObserver*>(this));
        // Both IIDs yield the same observer subobject, and no reference is counted.
        return S_OK_RESULT;
    }
    if (iid == IQVObserver::IID) {
        *obj = static_cast<IQVObserver*>(this);
        return S_OK_RESULT;
    }
    *obj = nullptr;
    return E_NOINTERFACE_RESULT;
}

void TPresentationFormIE::FormCreate(TObject*)
{
    // Set before the hub attach at the end, so the first message is compared against the projector
    // category. SetOutputKind can change it later.
    FPresentationType = QVNotify_Presentation;
    // No pointer over the audience's picture: the children's widgets inherit the window's.
    Window().Widget()->setCursor(Qt::BlankCursor);
    OnShortCut = [this](TMessage& message, bool& handled) { FormShortCut(message, handled); };
    FVideoPanel = new TVideoPanel(this);
    FVideoPanel->SetParent(this);
    FVideoPanel->SendToBack();
    FVideoPanel->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
        VideoPanelMouseDown(s, b, sh, x, y);
    };
    // The message overlay's animation (25 ms) runs once the overlay comes.
    FNurseryMsgTimer = new TTimer(this);
    FNurseryMsgTimer->SetEnabled(false);
    FNurseryMsgTimer->SetInterval(25);
    FLayerSong = 0;
    if (PresImg) {
        // The overlay layer is added after the picture layer 0 and hidden, and layer 0 is made
        // current again for drawing.
        FLayerNurseryMsgIdx = PresImg->LayersAdd();
        PresImg->Layer(FLayerNurseryMsgIdx).Visible = false;
        PresImg->SetLayersCurrent(FLayerSong);
    }
    // Lays out the bands for the current size with the borders held so far, which are zero by
    // default.
    ApplyBorders(FPresentationBorders);
    // Attaching last means no hub message arrives before the panel, layer and timer exist.
    EventCentral().Attach(this);
    FAttached = true;
}

void TPresentationFormIE::FormDestroy(TObject*)
{
    if (!FAttached)
        return;
    FAttached = false;
    // The destroy notice goes out before Detach. A fault raised by a receiver is reported instead
    // of escaping, also when this runs from the destructor.
    try {
        EventCentral().Notify(QVNotify_Status, QVAction_OnPresentationDestroy);
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
    }
    EventCentral().Detach(this);
}

void TPresentationFormIE::FormShow(TObject*) { ApplyPowerSettings(); }

void TPresentationFormIE::FormHide(TObject*)
{
    // Hide and close both announce the closing, but only while the window is attached.
    if (FAttached)
        EventCentral().Notify(QVNotify_Status, QVAction_PresentationClosed);
}

void TPresentationFormIE::FormClose(TObject*, TCloseAction&)
{
    if (FAttached)
        EventCentral().Notify(QVNotify_Status, QVAction_PresentationClosed);
}

void TPresentationFormIE::FormKeyPress(TObject*, QChar& key)
{
    // Escape hides the window only when it shares the operator's monitor. The key is cleared so
    // that nothing else acts on it.
    if (key == QChar(27) && IsOnMainWindowMonitor()) {
        Hide();
        key = QChar(0);
    }
}

void TPresentationFormIE::FormShortCut(TMessage& message, bool& handled)
{
    // The same Escape rule applies on the shortcut path, where the key is in the low 16 bits of
    // WParam.
    if ((message.WParam & 0xFFFF) == 27 && IsOnMainWindowMonitor()) {
        Hide();
        handled = true;
    }
}

void TPresentationFormIE::FormMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t)
{
    TIniData* ini = IniData();
    // Without settings or an installed command handler, a click does nothing. Buttons other than
    // the three listed are ignored.
    if (!ini || !OnExecCmd)
        return;
    if (button == mbLeft)
        OnExecCmd(ini->PresentationMouseActionLeftBtn);
    else if (button == mbMiddle)
        OnExecCmd(ini->PresentationMouseActionMiddleBtn);
    else if (button == mbRight)
        OnExecCmd(ini->PresentationMouseActionRightBtn);
}

// Wheel events are marked handled and go no further.
void TPresentationFormIE::FormMouseWheelUp(TObject*, TShiftState, TPoint, bool& handled) { handled = true; }
void TPresentationFormIE::FormMouseWheelDown(TObject*, TShiftState, TPoint, bool& handled) { handled = true; }

void TPresentationFormIE::PresImgMouseDown(TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y)
{
    FormMouseDown(s, b, sh, x, y);
}

void TPresentationFormIE::VideoPanelMouseDown(TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y)
{
    // A click on the video panel acts as a form click only while the panel has no mouse-up handler
    // of its own.
    if (!FVideoPanel->OnMouseUp)
        FormMouseDown(s, b, sh, x, y);
}

bool TPresentationFormIE::IsOnMainWindowMonitor() const
{
    Ui::TForm* mainWindow = Ui::Application().MainForm();
    TForm* mainForm = mainWindow ? FormOfWindow(mainWindow) : nullptr;
    // With no main window, or with this window as the main one, the answer is true.
    if (!mainForm || mainForm == this)
        return true;
    TMonitorRef mine = Screen().MonitorFromRect(BoundsRect());
    TMonitorRef theirs = Screen().MonitorFromRect(mainForm->BoundsRect());
    // If either window lies on no known monitor, the answer is also true, so Escape still hides
    // the window.
    return !mine || !theirs || mine->MonitorNum() == theirs->MonitorNum();
}

void TPresentationFormIE::SetVisible(bool visible)
{
    // On another monitor than the operator's the window must not take the keyboard: the page
    // keys keep reaching the main window. On the same monitor it takes it, so Escape reaches it.
    const bool keepFocusAway = visible && !Visible() && !IsOnMainWindowMonitor();
    TForm* previous = keepFocusAway ? Screen().ActiveForm() : nullptr;
    // The hint is set on every show, on or off, so a window moved back to the operator's monitor
    // is activated again.
    if (visible)
        Window().Widget()->setAttribute(Qt::WA_ShowWithoutActivating, !IsOnMainWindowMonitor());
    inherited::SetVisible(visible);
    // Some platforms activate every window shown whatever the hint says: the window that had the
    // focus gets it back once the activation has been delivered.
    if (previous && previous != this) {
        QPointer<QWidget> back = previous->Window().Widget();
        // Guarded by the QPointer as timer context and re-checked inside, so a window closed or
        // hidden in between is skipped.
        QTimer::singleShot(0, back, [back] {
            if (back && back->isVisible())
                back->activateWindow();
        });
    }
}

void TPresentationFormIE::CmdMonitor(int32_t index)
{
    if (index < 0 || index >= Screen().MonitorCount())
        return;
    TMonitorRef monitor = Screen().Monitors(index);
    if (!monitor)
        return;
    // Takes the monitor's full bounds. Indexes outside the screen's list, including negatives,
    // return above.
    SetPosition(poDesigned);
    SetBoundsRect(monitor->BoundsRect());
}

void TPresentationFormIE::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // Every size change lays out the bands, the picture and the panel again with the current
    // borders.
    inherited::SetBounds(left, top, width, height);
    ApplyBorders(FPresentationBorders);
}

void TPresentationFormIE::SetVideoOnTop(bool onTop)
{
    if (onTop == FVideoOnTop)
        return;
    // The video belongs to the main projector window, also when the second window is asked.
    TPresentationFormIE* main = GMainProjector ? GMainProjector : this;
    if (onTop) {
        if (main->FVideoPanel)
            main->FVideoPanel->BringToFront();
    } else if (main->PresImg) {
        main->PresImg->BringToFront();
    }
    // The flag is kept on the window that was called, even when the main window's z-order changed,
    // so the early return compares this window's own state.
    FVideoOnTop = onTop;
}

void TPresentationFormIE::ApplyBorders(const TBorders& b)
{
    const int32_t fw = Width(), fh = Height();
    // Picture width and height never drop below 10. Example: a 1920-wide window with left 100 and
    // right 200 gives pw 1620, and Shape4 starts at 1720 and is 200 wide.
    const int32_t pw = std::max(fw - b.Left - b.Right, 10);
    const int32_t ph = std::max(fh - b.Top - b.Bottom, 10);
    FPresentationBorders = b;
    if (Shape1)
        Shape1->SetBounds(0, 0, fw, b.Top);
    // The bottom band starts under the picture and takes the rest of the window's height.
    if (Shape2)
        Shape2->SetBounds(0, b.Top + ph, fw, fh - b.Top - ph);
    if (Shape3)
        Shape3->SetBounds(0, b.Top, b.Left, ph);
    if (Shape4)
        Shape4->SetBounds(b.Left + pw, b.Top, fw - b.Left - pw, ph);
    if (PresImg)
        PresImg->SetBounds(b.Left, b.Top, pw, ph);
    if (FVideoPanel)
        FVideoPanel->SetBounds(b.Left, b.Top, pw, ph);
}

void TPresentationFormIE::SetBordersFromText(const QString& text)
{
    TBorders borders;
    // A bad text is reported with its contents, and the current borders stay.
    if (!ParseBordersText(text, borders)) {
        Report(QStringLiteral("borders: ") + text);
        return;
    }
    ApplyBorders(borders);
}

void TPresentationFormIE::Report(const QString& text)
{
    FLastError = text;
    // Kept for LastError and also sent to the hub's error report under this window's category.
    EventCentral().Error(FPresentationType, text);
}

void TPresentationFormIE::ApplyGamma()
{
    // Gamma 1 (within 1e-6), or any value up to 0.0001 such as the default 0, leaves the picture
    // untouched.
    if (std::abs(FGamma - 1.0f) > 1e-6f && FGamma > 0.0001f)
        PresImg->Proc().GammaCorrect(FGamma, iecAll);
}

void TPresentationFormIE::DrawBitmap(TObject* picture, int32_t transitionId)
{
    if (!PresImg)
        return;
    // Transition 2 always runs 1536 ms. Every other transition uses the duration last set by
    // QVAction_SetTransitionMSecs.
    const int32_t duration = transitionId == 2 ? 1536 : FTransitionDuration;
    auto videoOverlayActive = [] {
        const TVariant answer = EventCentral().Query(QVNotify_Video, QVQuery_EVRActive, TVariant(int32_t(0)));
        // An empty answer counts as no active video overlay.
        return !answer.IsEmpty() && answer.AsBoolean();
    };
    // Asked both before and after drawing. While no video overlay runs, the picture is brought in
    // front of the video panel.
    if (!videoOverlayActive())
        SetVideoOnTop(false);
    const int32_t w = PresImg->Width(), h = PresImg->Height();
    PresImg->SetLayersCurrent(FLayerSong);
    // The transition is prepared before the bitmap changes and run only after Update. Both steps
    // are skipped for transition 0.
    if (transitionId != 0)
        PresImg->PrepareTransition();
    TIEBitmap& target = PresImg->CurrentLayer().EnsureIEBitmap();
    // A metafile is rendered onto a black 24-bit bitmap of the view's size, with a target rect one
    // pixel past each far edge. Other graphics are copied, and any other object leaves the layer
    // as it was.
    if (auto* metafile = dynamic_cast<TMetafile*>(picture)) {
        target.Allocate(w, h, ie24RGB);
        target.Fill(0);
        target.ScanLineDone();
        Ui::TPlatformCanvas& canvas = *target.FMXBitmap().Canvas();
        if (canvas.BeginScene()) {
            metafile->Draw(canvas, TRect{0, 0, w + 1, h + 1});
            canvas.EndScene();
        }
        ApplyGamma();
    } else if (auto* graphic = dynamic_cast<TGraphic*>(picture)) {
        target.Assign(graphic);
        ApplyGamma();
    }
    PresImg->Update();
    if (!videoOverlayActive())
        SetVideoOnTop(false);
    if (transitionId != 0)
        PresImg->RunTransition(transitionId, duration);
}

void TPresentationFormIE::DrawBlack(int32_t transitionId)
{
    TIEBitmap black;
    // Without an image view, a 1 × 1 bitmap is made, and DrawBitmap returns without drawing it.
    black.Allocate(PresImg ? PresImg->Width() : 1, PresImg ? PresImg->Height() : 1, ie24RGB);
    black.Fill(0);
    DrawBitmap(&black, transitionId);
}

void TPresentationFormIE::QVBroadcast(TQVBroadCastMessage& Msg)
{
    // A hub delivery runs inside the sender's own work (a page change): a fault here is
    // reported and ends with this window, never in the sender.
    try {
        Handle(Msg);
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
    } catch (...) {
        Report(QStringLiteral("unknown fault"));
    }
}

void TPresentationFormIE::Handle(TQVBroadCastMessage& Msg)
{
    // Matched against FPresentationType, so monitor placement and size queries also reach a window
    // whose output kind was changed.
    if (Msg.Category == FPresentationType) {
        if (Msg.Action == QVAction_Monitor) {
            CmdMonitor(Msg.Param1.AsInteger());
        } else if (Msg.Action == QVQuery_Size) {
            const QString which = Msg.Param1.AsString();
            // Example: "w" gives the view's width. Any other letter, or a missing image view,
            // gives -1.
            Msg.Result = TVariant(int32_t(!PresImg ? -1
                                          : which == QLatin1String("w") ? PresImg->Width()
                                          : which == QLatin1String("h") ? PresImg->Height()
                                                                         : -1));
        }
    }
    // The page actions are the audience's only: the stage monitor's pages, states, borders and
    // gamma (its own category) never reach the projector.
    if (Msg.Category == QVNotify_Presentation) {
        switch (Msg.Action) {
        case QVAction_PresentationState:
            if (Msg.Param1.AsInteger() == psBlack)
                DrawBlack(Msg.Param2.AsInteger() & 0xFF);
            break;
        case QVAction_Clear:
            if (PresImg)
                PresImg->Blank();
            break;
        case QVAction_Draw:
            // The low byte of Param1 picks the transition, and 0 draws without one.
            DrawBitmap(Msg.AObject, Msg.Param1.AsInteger() & 0xFF);
            break;
        case QVAction_SetTransitionMSecs:
            FTransitionDuration = Msg.Param1.AsInteger();
            break;
        case QVAction_Borders:
            SetBordersFromText(Msg.Param1.AsString());
            break;
        case QVAction_Visible: {
            const bool visible = Msg.Param1.AsBoolean();
            if (visible != Visible())
                SetVisible(visible);
            break;
        }
        case QVAction_UpdateGamma:
            // Only stored: ApplyGamma uses it on the next page drawn.
            FGamma = float(Msg.Param1.AsDouble());
            break;
        case QVQuery_Visible:
            Msg.Result = TVariant(Visible());
            break;
        case QVQuery_CloseOnESC:
            Msg.Result = TVariant(IsOnMainWindowMonitor());
            break;
        case QVAction_VideoBGColor:
            if (PresImg) {
                PresImg->SetLayersCurrent(FLayerSong);
                TIEBitmap& b = PresImg->CurrentLayer().EnsureIEBitmap();
                b.Allocate(PresImg->Width(), PresImg->Height(), ie24RGB);
                // The colour integer is passed to Fill as a double and fills the whole picture
                // layer.
                b.Fill(double(Msg.Param1.AsInteger()));
                PresImg->Update();
            }
            break;
        case QVAction_BGVideoPrepare:
            if (PresImg) {
                const QString name = Msg.Param1.AsString();
                // An empty name sets background colour 0. Any other name leaves the background as
                // BackgroundNotSet before the next video is named.
                PresImg->SetBackground(name.isEmpty() ? TColor(0) : BackgroundNotSet);
                PresImg->SetNextBGVideo(name);
            }
            break;
        case QVEvent_SettingsChanged:
            if (Visible())
                ApplyPowerSettings();
            break;
        default: // the message overlay (73–75) comes with its painter; the rest is not ours
            break;
        }
    }
    // Checked for every category, so any sender can close a projector that shares the operator's
    // monitor.
    if (Msg.Action == QVAction_ClosePresentationIfPrimaryMonitor && IsOnMainWindowMonitor())
        Hide();
}

void RegisterProjectorClasses()
{
    // The shapes, the image view and the window itself are registered, as the form resource names
    // them when it is read.
    RegisterClass<TShape>();
    RegisterClass<TImageEnView>();
    RegisterClass<TPresentationFormIE>();
}
