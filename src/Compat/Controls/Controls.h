// The control core: the VCL-style controls on top of the platform's styled controls.
// TStyledControlIntermediate turns the platform's input callbacks into Windows-style messages,
// TVclControl handles them (integer bounds, fonts and colours inherited from the parent, mouse,
// wheel, key and context-menu events), TWinControl adds the emulated window handle, children,
// tab order, focus and painting through WM_PAINT; TCustomControl and TGraphicControl paint on a
// canvas, TControlCanvas is the canvas bound to one control's device context. TMargins, TPadding
// and TSizeConstraints are the sub-objects every control owns. Main thread only, except the list
// of control canvases, which is locked around every access.
//
// Messages: Perform builds a TMessage and calls Dispatch. Every class that handles messages has
// one virtual Dispatch whose switch runs its handlers and falls through to its base class's
// Dispatch; a handler's "inherited" is that base call. Whatever no class handles reaches
// DefaultHandler, which does nothing.
#pragma once

#include "Compat/Controls/WindowState.h"
#include "Compat/Dialogs/MenuBase.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Ui/Control.h"

#include <functional>
#include <memory>
#include <vector>

class QWindow;
class TCanvasQuartzEx;
class TVclControl;
class TWinControl;
class TControlCanvas;
class TBasicAction;
class TBasicActionLink;
class TDragObject;
class TDragImageList;
class TReader;

namespace Controls {
using Ui::TMouseButton;
using Ui::TShiftState;
} // namespace Controls
using Ui::TMouseButton;
using Ui::TShiftState;
constexpr Ui::TMouseButton mbLeft = Ui::TMouseButton::mbLeft;
constexpr Ui::TMouseButton mbRight = Ui::TMouseButton::mbRight;
constexpr Ui::TMouseButton mbMiddle = Ui::TMouseButton::mbMiddle;


enum TControlStyleFlag : uint32_t {
    csAcceptsControls = 0x1, csCaptureMouse = 0x2, csDesignInteractive = 0x4, csClickEvents = 0x8,
    csFramed = 0x10, csSetCaption = 0x20, csOpaque = 0x40, csDoubleClicks = 0x80, csFixedWidth = 0x100,
    csFixedHeight = 0x200, csNoDesignVisible = 0x400, csReplicatable = 0x800, csNoStdEvents = 0x1000,
    csDisplayDragImage = 0x2000, csReflector = 0x4000, csActionClient = 0x8000, csMenuEvents = 0x10000,
    csNeedsBorderPaint = 0x20000, csParentBackground = 0x40000, csPannable = 0x80000,
    csAlignWithMargins = 0x100000, csGestures = 0x200000, csPaintBlackOpaqueOnGlass = 0x400000,
    csOverrideStylePaint = 0x800000
};
using TControlStyle = uint32_t;

enum TControlStateFlag : uint32_t {
    csLButtonDown = 0x1, csClicked = 0x2, csPalette = 0x4, csReadingState = 0x8, csAlignmentNeeded = 0x10,
    csFocusing = 0x20, csCreating = 0x40, csPaintCopy = 0x80, csCustomPaint = 0x100,
    csDestroyingHandle = 0x200, csDocking = 0x400, csDesignerHide = 0x800, csPanning = 0x1000,
    csRecreating = 0x2000, csAligning = 0x4000, csGlassPaint = 0x8000, csPrintClient = 0x10000
};
using TControlState = uint32_t;

enum TScalingFlag : uint8_t { sfLeft = 0x1, sfTop = 0x2, sfWidth = 0x4, sfHeight = 0x8, sfFont = 0x10, sfDesignSize = 0x20 };
using TScalingFlags = uint8_t;

enum TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
enum TDragMode : uint8_t { dmManual, dmAutomatic };
enum TDragKind : uint8_t { dkDrag, dkDock };
enum TStyleElementFlag : uint8_t { seFont = 0x1, seClient = 0x2, seBorder = 0x4 };
using TStyleElements = uint8_t;
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind : uint8_t { bkNone, bkTile, bkSoft, bkFlat };
enum TBevelEdge : uint8_t { beLeft = 0x1, beTop = 0x2, beRight = 0x4, beBottom = 0x8 };
using TBevelEdges = uint8_t;

// The drag messages (CM_DRAG's WParam) and the record its LParam points to.
enum TDragMessage : uint8_t { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
struct TDragRec {
    TPoint Pos;                   // screen coordinates
    TObject* Source = nullptr;    // the drag object
    TVclControl* Target = nullptr;
    bool Docking = false;
};

constexpr int16_t crNone = -1;
constexpr int16_t crDrag = -12;


// Windows-style class styles of the emulated windows.
constexpr uint32_t CS_VREDRAW = 0x1;
constexpr uint32_t CS_HREDRAW = 0x2;
constexpr uint32_t CS_DBLCLKS = 0x8;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr uint32_t WS_TABSTOP = 0x00010000u;
constexpr uint32_t WS_EX_CONTROLPARENT = 0x00010000u;

// The packed point of mouse messages: 16-bit signed X in the low word, Y in the high word.
inline LPARAM PointToLParam(int32_t x, int32_t y) { return LPARAM((uint32_t(uint16_t(x))) | (uint32_t(uint16_t(y)) << 16)); }
inline int16_t LParamX(LPARAM l) { return int16_t(uint16_t(uint64_t(l) & 0xFFFF)); }
inline int16_t LParamY(LPARAM l) { return int16_t(uint16_t((uint64_t(l) >> 16) & 0xFFFF)); }
// The wheel messages: the keys (or the shift state) in the low word of WParam, the delta in the high word.
inline WPARAM WheelWParam(uint16_t keys, int16_t delta) { return WPARAM(uint32_t(keys) | (uint32_t(uint16_t(delta)) << 16)); }
inline int16_t WheelDeltaOf(WPARAM w) { return int16_t(uint16_t((uint64_t(w) >> 16) & 0xFFFF)); }

// The scroll-info record of SBM_SETSCROLLINFO / SBM_GETSCROLLINFO (LParam points to it): the
// Win32 fields, then the bar it is meant for (SB_HORZ, SB_VERT, SB_CTL the scroll-bar control
// itself, SB_BOTH), a flag byte (HasVisible: ScrollInfoVisibleValid says Visible is meant,
// ScrollInfoEnabledValid says Enabled is) and the visibility and enabling asked for the bar.
constexpr uint8_t ScrollInfoVisibleValid = 1;
constexpr uint8_t ScrollInfoEnabledValid = 2;
struct TScrollInfoRecord {
    uint32_t cbSize = 36;
    uint32_t fMask = 0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    uint32_t nPage = 0;
    int32_t nPos = 0;
    int32_t nTrackPos = 0;
    int32_t Bar = SB_CTL;
    uint8_t HasVisible = 0;
    uint8_t Visible = 0;
    uint8_t Enabled = 0;
};
static_assert(sizeof(TScrollInfoRecord) == 36);

// The layer-wide conversion between MK_ flags and shift states (ssAlt has no MK_ flag).
uint32_t KeysFromShiftState(TShiftState shift);
TShiftState ShiftStateFromKeys(uint32_t keys);

// Bit 29 of a key message's KeyData: Alt is down.
constexpr uint32_t AltMask = 0x20000000u;

// ---- margins, padding, constraints ----

// The space kept around a control aligned with margins (3 on every side by default).
class TMargins : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TMargins>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TMargins(TVclControl* control = nullptr);

    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Right() const { return FRight; }
    int32_t Bottom() const { return FBottom; }
    void SetLeft(int32_t v) { SetMargin(FLeft, v); }
    void SetTop(int32_t v) { SetMargin(FTop, v); }
    void SetRight(int32_t v) { SetMargin(FRight, v); }
    void SetBottom(int32_t v) { SetMargin(FBottom, v); }
    // All four at once, one change event when any differs.
    void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The control's outer box including the margins (0 without a control): index 0 … 7 are
    // ControlLeft, ControlTop, ControlWidth, ControlHeight and the explicit ones.
    int32_t GetControlBound(int index) const;
    int32_t ControlLeft() const { return GetControlBound(0); }
    int32_t ControlTop() const { return GetControlBound(1); }
    int32_t ControlWidth() const { return GetControlBound(2); }
    int32_t ControlHeight() const { return GetControlBound(3); }
    int32_t ExplicitLeft() const { return GetControlBound(4); }
    int32_t ExplicitTop() const { return GetControlBound(5); }
    int32_t ExplicitWidth() const { return GetControlBound(6); }
    int32_t ExplicitHeight() const { return GetControlBound(7); }
    // Places the control so that its outer box (margins included) is the given rectangle.
    void SetControlBounds(int32_t left, int32_t top, int32_t width, int32_t height, bool aligning = false);
    void SetControlBounds(const TRect& r, bool aligning = false) { SetControlBounds(r.Left, r.Top, r.Width(), r.Height(), aligning); }
    TVclControl* Control() const { return FControl; }

    std::function<void(TObject*)> OnChange;

protected:
    void AssignTo(TPersistent* dest) const override;
    virtual void Change();
    virtual void InitDefaults();
    void SetMargin(int32_t& field, int32_t v);
    TVclControl* FControl = nullptr;
    int32_t FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
};

// The space kept inside a windowed control for its aligned children (0 by default).
class TPadding : public TMargins {
public:
    using inherited = TMargins;
    const TClassInfo* ClassType() const override { return ClassOf<TPadding>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TPadding(TVclControl* control = nullptr);

protected:
    void InitDefaults() override {}
};

// Minimum and maximum width and height; 0 is no limit. A new limit pulls the opposite one along.
class TSizeConstraints : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TSizeConstraints>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TSizeConstraints(TVclControl* control = nullptr) : FControl(control) {}

    int32_t MaxHeight() const { return FMaxHeight; }
    int32_t MaxWidth() const { return FMaxWidth; }
    int32_t MinHeight() const { return FMinHeight; }
    int32_t MinWidth() const { return FMinWidth; }
    void SetMaxHeight(int32_t v) { SetConstraints(0, v); }
    void SetMaxWidth(int32_t v) { SetConstraints(1, v); }
    void SetMinHeight(int32_t v) { SetConstraints(2, v); }
    void SetMinWidth(int32_t v) { SetConstraints(3, v); }
    TVclControl* Control() const { return FControl; }

    std::function<void(TObject*)> OnChange;

protected:
    void AssignTo(TPersistent* dest) const override;
    virtual void Change();
    void SetConstraints(int index, int32_t value);
    TVclControl* FControl = nullptr;
    int32_t FMaxHeight = 0, FMaxWidth = 0, FMinHeight = 0, FMinWidth = 0;
};

// ---- the control classes ----

enum THelpType : uint8_t { htKeyword, htContext };

// Frees a control's action link (ActnList.cpp): the link is complete only there.
struct TActionLinkDeleter {
    void operator()(TBasicActionLink* link) const;
};

// What the controls need of a popup menu; the menus' TPopupMenu derives from it.
class TPopupMenuBase : public TMenu {
public:
    using inherited = TMenu;
    const TClassInfo* ClassType() const override { return ClassOf<TPopupMenuBase>(); }
    explicit TPopupMenuBase(TComponent* owner = nullptr) : TMenu(owner) {}
    bool AutoPopup = true;
    TComponent* PopupComponent = nullptr;
    // Pops up at a screen point.
    virtual void Popup(int32_t x, int32_t y) = 0;
};

class TMainMenuBase;
// A form owner hears of its new main menu (Forms.cpp).
void MainMenuInserted(TComponent* owner, TMainMenuBase* menu);

// What the forms need of a main menu; the menus' TMainMenu derives from it. The menu's window
// and its shortcut answer are TMenu's (Compat/Dialogs/MenuBase.h).
class TMainMenuBase : public TMenu {
public:
    using inherited = TMenu;
    const TClassInfo* ClassType() const override { return ClassOf<TMainMenuBase>(); }
    // The owner's notice of the insertion ran while this was still a plain component (C++ builds
    // the base first); it is given again now that the owner can see a main menu.
    explicit TMainMenuBase(TComponent* owner = nullptr) : TMenu(owner) { MainMenuInserted(owner, this); }
    // A main menu with AutoMerge is not installed by its form.
    bool AutoMerge = false;
};

// Between the platform's styled control and TVclControl: every platform input, focus, bounds and
// enabled callback becomes a message to the control's own Dispatch.
class TStyledControlIntermediate : public Ui::TControl {
public:
    using inherited = Ui::TControl;
    const TClassInfo* ClassType() const override { return ClassOf<TStyledControlIntermediate>(); }
    explicit TStyledControlIntermediate(TComponent* owner = nullptr);

    // Builds a message with Result 0, dispatches it and answers Result.
    LRESULT Perform(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PerformPtr(uint32_t msg, WPARAM wParam, const void* lParam) { return Perform(msg, wParam, LPARAM(reinterpret_cast<intptr_t>(lParam))); }
    virtual void Dispatch(TMessage& message);
    // Where unhandled messages end: nothing happens.
    virtual void DefaultHandler(TMessage& message);

    // The platform callbacks, turned into messages.
    void MouseDown(TMouseButton button, TShiftState shift, float x, float y) override;
    void MouseMove(TShiftState shift, float x, float y) override;
    void MouseUp(TMouseButton button, TShiftState shift, float x, float y) override;
    void MouseWheel(TShiftState shift, int wheelDelta, bool& handled) override;
    void KeyDown(uint16_t& key, QChar& keyChar, TShiftState shift) override;
    void KeyUp(uint16_t& key, QChar& keyChar, TShiftState shift) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void DoEnter() override;
    void DoExit() override;
    // Popup menus open only through WM_CONTEXTMENU.
    bool ShowContextMenu(const QPointF&) override { return false; }
    bool Focused() const { return FFocused; }

protected:
    // The platform's own handling that the message handlers hand on to.
    void PlatformMouseDown(TMouseButton button, TShiftState shift, float x, float y) { inherited::MouseDown(button, shift, x, y); }
    void PlatformMouseMove(TShiftState shift, float x, float y) { inherited::MouseMove(shift, x, y); }
    void PlatformMouseUp(TMouseButton button, TShiftState shift, float x, float y);
    // Whether the platform's own mouse-up is running (its click is switched off then).
    bool FInPlatformMouseUp = false;
    TShiftState FKeyEventShiftState = 0;
    bool FFocused = false;
};

// The root of the VCL-style controls. Integer bounds over the platform's float bounds; fonts and
// colours follow the parent until set; messages in, VCL events out. Freed by its owner.
class TVclControl : public TStyledControlIntermediate {
public:
    using inherited = TStyledControlIntermediate;
    const TClassInfo* ClassType() const override { return ClassOf<TVclControl>(); }
    // Published: Align, streamed by the older prefixed names ("alClient").
    static void DeclareProperties(TPropertyList& p);
    explicit TVclControl(TComponent* owner = nullptr);
    ~TVclControl() override;

    void Dispatch(TMessage& message) override;

    // --- bounds (integers; the platform's floats read rounded, ties to even) ---
    // Virtual: a form answers its window's place.
    virtual int32_t Left() const;
    virtual int32_t Top() const;
    virtual int32_t Width() const;
    virtual int32_t Height() const;
    void SetLeft(int32_t v);
    void SetTop(int32_t v);
    void SetWidth(int32_t v);
    void SetHeight(int32_t v);
    virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    // The platform's float bounds, rounded, reach the integer SetBounds.
    void SetBounds(float x, float y, float width, float height) override;
    TRect BoundsRect() const { return {Left(), Top(), Left() + Width(), Top() + Height()}; }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual TRect GetClientRect() const;
    TRect ClientRect() const { return GetClientRect(); }
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    void SetClientWidth(int32_t v) { SetClientSize(v, ClientHeight()); }
    void SetClientHeight(int32_t v) { SetClientSize(ClientWidth(), v); }
    void SetClientSize(int32_t width, int32_t height);
    virtual TPoint GetClientOrigin() const;
    TPoint ClientOrigin() const { return GetClientOrigin(); }
    TPoint ScreenToClient(const TPoint& p) const;
    TPoint ClientToScreen(const TPoint& p) const;
    TRect ExplicitBounds() const;

    // --- parent, visibility, state ---
    TVclControl* ParentControl() const { return dynamic_cast<TVclControl*>(Parent()); }
    void SetParent(Ui::TControl* parent) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    TControlStyle ControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle v) { FControlStyle = v; }
    TControlState ControlState() const { return FControlState; }
    void SetControlState(TControlState v) { FControlState = v; }
    TScalingFlags ScalingFlags() const { return FScalingFlags; }
    // The object under a client point when it is one of ours; nil for anything else.
    TVclControl* ControlAtPos(const TPoint& pos);

    // --- text ---
    virtual QString GetText() const { return FText; }
    void SetText(const QString& text);
    QString Caption() const { return GetText(); }
    void SetCaption(const QString& v) { SetText(v); }
    int32_t GetTextLen() const { return int32_t(FText.size()); }
    int32_t GetTextBuf(QChar* buffer, int32_t bufSize) const;
    void SetTextBuf(const QChar* buffer) { SetText(QString(buffer)); }

    // --- font, colour, hints, bidi ---
    TFont& Font() { return *FFont; }
    void SetFont(const TFont& v) { FFont->Assign(v); }
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool v);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool v);
    bool DesktopFont() const { return FDesktopFont; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool v);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool v);
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    virtual void SetBiDiMode(TBiDiMode v);
    bool ParentBiDiMode() const { return FParentBiDiMode; }
    virtual void SetParentBiDiMode(bool v);
    virtual bool UseRightToLeftAlignment() const;
    bool UseRightToLeftReading() const;
    bool UseRightToLeftScrollBar() const;
    uint32_t DrawTextBiDiModeFlags(uint32_t flags) const;
    uint32_t DrawTextBiDiModeFlagsReadingOnly() const { return UseRightToLeftReading() ? DT_RTLREADING : 0; }
    QString Hint;
    int32_t HelpContext = 0;
    QString HelpKeyword;
    THelpType HelpType = htKeyword;

    // --- action (ActnList.cpp) ---
    // The action the control follows (nil: none). Setting one makes the link and copies the
    // action's caption, enabled state, hint, visibility and click into the control.
    TBasicAction* Action() const;
    void SetAction(TBasicAction* action);
    TBasicActionLink* ActionLink() const { return FActionLink.get(); }
    // Copies the action's properties; with checkDefaults only into those still at their default.
    virtual void ActionChange(TObject* sender, bool checkDefaults);

    // --- sub-objects ---
    TMargins& Margins() { return *FMargins; }
    void SetMargins(const TMargins& v) { FMargins->Assign(&v); }
    TSizeConstraints& Constraints() { return *FConstraints; }
    void SetConstraints(const TSizeConstraints& v) { FConstraints->Assign(&v); }
    bool AlignWithMargins() const { return FControlStyle & csAlignWithMargins; }
    void SetAlignWithMargins(bool v);
    bool AutoSize() const { return FAutoSize; }
    virtual void SetAutoSize(bool v);
    int16_t Cursor() const { return FCursor; }
    void SetCursor(int16_t v);
    TDragMode DragMode() const { return FDragMode; }
    virtual void SetDragMode(TDragMode v) { FDragMode = v; }
    TPopupMenuBase* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenuBase* v);
    virtual TPopupMenuBase* GetPopupMenu() const { return FPopupMenu; }
    void Notification(TComponent* component, TOperation operation) override;
    float ScaleFactor() const { return FScaleFactor; }
    int32_t ScaleValue(int32_t v) const;

    // --- painting ---
    virtual void Invalidate();
    void Refresh() { Repaint(); }
    virtual void Update();
    // The platform paint callback: WM_PAINT with the canvas's VCL state restored afterwards.
    void Paint(Ui::TPlatformCanvas& canvas, const QRectF& dirty) override;
    // The canvas the platform paints the control with while a paint is running, else nil.
    TCanvasQuartzEx* PaintingCanvas() const { return FPaintingCanvas; }
    // The device context of the canvas that paints the control; raises EInvalidOperation
    // "Control '%s' has no parent window" without a parent. windowHandle is set to 0.
    virtual HDC GetDeviceContext(HWND& windowHandle);

    // --- VCL events ---
    using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>;
    using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int32_t x, int32_t y)>;
    using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
    using TKeyPressEvent = std::function<void(TObject* sender, QChar& key)>;
    using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int32_t wheelDelta, TPoint mousePos, bool& handled)>;
    using TMouseWheelUpDownEvent = std::function<void(TObject* sender, TShiftState shift, TPoint mousePos, bool& handled)>;
    using TContextPopupEvent = std::function<void(TObject* sender, TPoint mousePos, bool& handled)>;
    using TCanResizeEvent = std::function<void(TObject* sender, int32_t& newWidth, int32_t& newHeight, bool& resize)>;
    using TConstrainedResizeEvent = std::function<void(TObject* sender, int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth, int32_t& maxHeight)>;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseWheelEvent OnMouseWheel, OnMouseHWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp, OnMouseHWheelDown, OnMouseHWheelUp;
    TContextPopupEvent OnContextPopup;
    TCanResizeEvent OnCanResize;
    TConstrainedResizeEvent OnConstrainedResize;
    using TDragOverEvent = std::function<void(TObject* sender, TObject* source, int32_t x, int32_t y, TDragState state, bool& accept)>;
    using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int32_t x, int32_t y)>;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;

    // --- dragging ---
    // A drag over the control at client (X, Y): fires OnDragOver; Accept starts as whether
    // OnDragOver is assigned.
    virtual void DragOver(TObject* source, int32_t x, int32_t y, TDragState state, bool& accept);
    // A drop on the control at client (X, Y): fires OnDragDrop.
    virtual void DragDrop(TObject* source, int32_t x, int32_t y);
    // The platform's drag callbacks: files dropped on a window with a registered drop target go
    // to that target as a file-drop data object (only names IsAcceptablePastedPath accepts).
    void DragOver(const Ui::TDragObject& data, Ui::TDragOperation& operation) override;
    void DragDrop(const Ui::TDragObject& data) override;
    void DragLeave() override;
    // The control under the platform drag that is running, nil when none.
    static TVclControl* CurrentDropTarget();

    // --- dragging our own controls (the drag state is the unit's: one drag at a time) ---
    // Starts a drag of this control unless one runs: a press of the left button is released
    // first; a negative threshold takes the default. EndDrag before the start keeps it from starting.
    void BeginDrag(bool immediate, int32_t threshold = -1);
    // Ends this control's drag (a drop when drop); with no drag running it marks a drag being
    // started as ended, so that it does not start.
    void EndDrag(bool drop);
    // Whether this control is the one being dragged.
    bool Dragging() const;
    int16_t DragCursor() const { return FDragCursor; }
    void SetDragCursor(int16_t v) { FDragCursor = v; }
    TDragKind DragKind() const { return FDragKind; }
    void SetDragKind(TDragKind v) { FDragKind = v; }
    // The Accept answer of the last drag over this control.
    bool DragAccept() const { return FDragAccept; }
    // The drag's start, end and cancel steps (the events).
    virtual void BeginAutoDrag();
    virtual void DoStartDrag(TDragObject*& dragObject);
    virtual void DoEndDrag(TObject* target, int32_t x, int32_t y);
    virtual void DragCanceled() {}
    // The images a drag of this control shows (not owned); nil: no control here has any.
    virtual TDragImageList* GetDragImages() { return nullptr; }
    using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;
    using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int32_t x, int32_t y)>;
    TStartDragEvent OnStartDrag;
    TEndDragEvent OnEndDrag;
    // Docking events: kept for form files, never fired.
    TStartDragEvent OnStartDock;
    TEndDragEvent OnEndDock;

    // --- older form-file names ("IsControl", "ExplicitLeft" …) and the action after loading ---
    bool IsControl() const { return FIsControl; }
    void SetIsControl(bool v) { FIsControl = v; }
    void DefineProperties(TFiler& filer) override;
    // After reading: the action's properties go into those the form file left at their defaults.
    void Loaded() override;

    // The topmost windowed control above this one that is a form window (nil when none).
    TWinControl* ParentForm() const;

    // --- operations the input handlers call ---
    // The VCL click: OnClick. The platform's own click (from its mouse-up) is switched off.
    void Click() override;
    virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    virtual void KeyDown(uint16_t& key, TShiftState shift);
    virtual void KeyUp(uint16_t& key, TShiftState shift);
    virtual void KeyPress(QChar& key);
    virtual bool DoMouseWheel(TShiftState shift, int32_t wheelDelta, const TPoint& mousePos);
    virtual bool DoMouseWheelDown(TShiftState shift, const TPoint& mousePos);
    virtual bool DoMouseWheelUp(TShiftState shift, const TPoint& mousePos);
    virtual bool DoMouseHWheel(TShiftState shift, int32_t wheelDelta, const TPoint& mousePos);
    virtual void MouseWheelHandler(TMessage& message);
    virtual void DoContextPopup(const TPoint& mousePos, bool& handled);
    // The platform callbacks under their platform names.
    using TStyledControlIntermediate::MouseDown;
    using TStyledControlIntermediate::MouseMove;
    using TStyledControlIntermediate::MouseUp;
    using TStyledControlIntermediate::KeyDown;
    using TStyledControlIntermediate::KeyUp;
    // Whether this control holds the mouse capture (directly or through its windowed parent).
    bool MouseCapture() const;
    void SetMouseCapture(bool v);
    int32_t WheelAccumulator() const { return FWheelAccumulator; }
    int32_t HWheelAccumulator() const { return FHWheelAccumulator; }

    // --- streaming ---
    // Reading the control from a form file: readProperties reads its properties (the reader's
    // part); readerParent is the windowed control the reader puts it into, when any.
    virtual void ReadState(TWinControl* readerParent, const std::function<void()>& readProperties = {});
    // A control read from a form resource goes into the windowed control it is nested in.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    // The control is painted on the layer's canvas, which has a device context.
    std::unique_ptr<Ui::TPlatformCanvas> CreatePaintCanvas(QWidget* widget, int width, int height) override;
    virtual bool CanResize(int32_t& newWidth, int32_t& newHeight);
    virtual bool CanAutoSize(int32_t&, int32_t&) { return true; }
    virtual void DoConstrainedResize(int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth, int32_t& maxHeight);
    virtual void RequestAlign();
    virtual void AdjustSize();
    virtual void VisibleChanging() {}
    // The old area repainted before bounds change.
    void InvalidateControl(bool isVisible);
    bool DoKeyDown(TMessage& message);
    bool DoKeyUp(TMessage& message);
    bool DoKeyPress(TMessage& message);
    void DoMouseDown(TMessage& message, TMouseButton button, TShiftState extraShift);
    void DoMouseUp(TMessage& message, TMouseButton button);
    void FontChanged(TObject* sender);
    // The position of a mouse message, from the cursor when the control is too large for 16 bits.
    TPoint MessagePoint(const TMessage& message) const;
    bool Loading() const { return ComponentState() & csLoading; }
    bool Reading() const { return FControlState & csReadingState; }

    // The link a new action gets; controls with links of their own override it.
    virtual std::unique_ptr<TBasicActionLink, TActionLinkDeleter> CreateActionLink();
    std::unique_ptr<TBasicActionLink, TActionLinkDeleter> FActionLink;

    // Message handlers, by number.
    void WMLButtonDown(TMessage& m);
    void WMLButtonDblClk(TMessage& m);
    void WMRButtonDown(TMessage& m);
    void WMButtonDblClk(TMessage& m, TMouseButton button);
    void WMMButtonDown(TMessage& m);
    void WMMouseMove(TMessage& m);
    void WMLButtonUp(TMessage& m);
    void WMRButtonUp(TMessage& m);
    void WMMButtonUp(TMessage& m);
    void WMMouseWheel(TMessage& m);
    void WMMouseHWheel(TMessage& m);
    void WMCancelMode(TMessage& m);
    void WMContextMenu(TMessage& m);
    void CMMouseWheel(TMessage& m);
    void CMParentFontChanged(TMessage& m);
    void CMParentColorChanged(TMessage& m);
    void CMVisibleChanged(TMessage& m);
    void CMParentShowHintChanged(TMessage& m);
    void CMSysFontChanged(TMessage& m);
    void CMChanged(TMessage& m);
    void CMBiDiModeChanged(TMessage& m);
    void CMParentBiDiModeChanged(TMessage& m);
    void CMDrag(TMessage& m);
    // WM_CANCELMODE to the active control of the parent form when that is another control.
    void SendCancelMode();

    QString FText;
    TControlStyle FControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks | csGestures;
    TControlState FControlState = 0;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TMargins> FMargins;
    std::unique_ptr<TSizeConstraints> FConstraints;
    TColor FColor = 0xFFFFFF;
    bool FParentFont = true;
    bool FParentColor = true;
    bool FAutoSize = false;
    bool FDesktopFont = false;
    bool FShowHint = false;
    TBiDiMode FBiDiMode = bdLeftToRight;
    bool FParentBiDiMode = true;
    TPopupMenuBase* FPopupMenu = nullptr;
    int32_t FFontHeight = 0;
    TScalingFlags FScalingFlags = 0;
    int32_t FHWheelAccumulator = 0;
    int32_t FWheelAccumulator = 0;
    TDragKind FDragKind = dkDrag;
    int16_t FDragCursor = crDrag;
    int16_t FCursor = 0;
    TDragMode FDragMode = dmManual;
    bool FIsControl = false;
    bool FDragAccept = false;
    bool FParentShowHint = true;
    bool FParentCustomHint = true;
    TStyleElements FStyleElements = seFont | seClient | seBorder;
    int32_t FCurrentPPI = 96;
    bool FIsStyledControl = false;
    float FScaleFactor = 1.0f;
    TCanvasQuartzEx* FPaintingCanvas = nullptr;
};

// The parameters a window handle is created with.
struct TCreateParams {
    QString Caption;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = 0;
    void* Param = nullptr;
    struct {
        uint32_t style = 0;
        uint64_t hInstance = 0;
        uint64_t hbrBackground = 0;
    } WindowClass;
    QString WinClassName;
};

// A control with an emulated window handle, children, a tab order and the focus. The handle is
// made on demand (any use of Handle) or when the control becomes showing; the destructor destroys
// it (a failure there is logged: a destructor cannot raise).
class TWinControl : public TVclControl {
public:
    using inherited = TVclControl;
    const TClassInfo* ClassType() const override { return ClassOf<TWinControl>(); }
    explicit TWinControl(TComponent* owner = nullptr);
    ~TWinControl() override;

    void Dispatch(TMessage& message) override;

    // --- handle ---
    bool HandleAllocated() const { return FHandle != 0; }
    void HandleNeeded();
    HWND Handle();
    virtual void CreateHandle();
    virtual void DestroyHandle();
    void RecreateWnd();
    const TCreateParams& CreateParamsUsed() const { return FCreateParams; }

    // --- children and tab order ---
    // The control a new child really goes into: this one, or a container's content object.
    virtual TWinControl* InsertionTarget(TVclControl*) { return this; }
    int ControlCount() const { return ControlsCount(); }
    const std::vector<TVclControl*>& TabList() const { return FTabList; }
    const std::vector<TVclControl*>& WinControls() const { return FWinControls; }
    const std::vector<TVclControl*>& NonWinControls() const { return FControls; }
    int32_t TabOrder() const;
    void SetTabOrder(int32_t v);
    bool TabStop() const { return FTabStop; }
    virtual void SetTabStop(bool v);
    virtual void GetTabOrderList(std::vector<TVclControl*>& list);
    // The writer's walk: the children owned by root, in child order.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    TWinControl* FindNextControl(TWinControl* cur, bool goForward, bool checkTabStop, bool checkParent);
    void SelectNext(TWinControl* cur, bool goForward, bool checkTabStop);

    // --- focus ---
    virtual bool VclCanFocus();
    bool CanFocus() { return VclCanFocus(); }
    virtual void SetFocus();
    virtual bool Focused() const { return FFocused; }

    // --- showing, alignment ---
    bool Showing() const { return FShowing; }
    void UpdateControlState();
    void DisableAlign() { ++FAlignLevel; }
    void EnableAlign();
    TPadding& Padding() { return *FPadding; }
    void SetPadding(const TPadding& v) { FPadding->Assign(&v); }
    virtual void AdjustClientRect(TRect& rect);
    TKTBrush& Brush() { return *FBrush; }
    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool v);
    bool ParentDoubleBuffered() const { return FParentDoubleBuffered; }
    void SetParentDoubleBuffered(bool v);
    bool ParentBackground() const { return FControlStyle & csParentBackground; }
    virtual void SetParentBackground(bool v);
    int32_t BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int32_t v);

    // --- dialog keys ---
    // The platform's dialog-key step, run by the form's key routing for a key down before the
    // key messages. A control that answers CM_WANTSPECIALKEY non-zero keeps the key (it comes
    // as its key messages). Otherwise the form's active control is asked WM_GETDLGCODE; a Tab it wants comes to
    // this control as WM_KEYDOWN and WM_CHAR; DLGC_WANTALLKEYS keeps every key for it; otherwise
    // the parent form gets CM_DIALOGKEY, and an answer of 1 consumes the key (Key becomes 0).
    virtual void DialogKey(uint16_t& key, TShiftState shift);

    // --- emulated window scroll bars (SBM_SETSCROLLINFO / SBM_GETSCROLLINFO with the bar in the record) ---
    // The scroll-bar control of a bar (SB_HORZ 0, SB_VERT 1), nil when it has none.
    TWinControl* WindowScrollBar(int bar) const { return bar == 0 ? FHorzScrollBar : bar == 1 ? FVertScrollBar : nullptr; }
    // Moves the content by (deltaX, deltaY): the pixels (ScrollWindow) while the window is shown,
    // and every child but the window's scroll bars; then realigns.
    void ScrollBy(int32_t deltaX, int32_t deltaY);

    // --- extents, flipping, auto size, docking ---
    // The union of the margin boxes of the visible children; (MaxInt, MaxInt, 0, 0) without any.
    virtual TRect GetControlExtents();
    // Swaps the left and right alignment of the children (with allLevels in every windowed child too).
    virtual void FlipChildren(bool allLevels);
    // Windowed controls that take docked controls are listed (RegisterDockSite); no dock
    // manager exists, so docking itself never happens.
    bool DockSite() const { return FDockSite; }
    void SetDockSite(bool v);
    bool UseDockManager() const { return FUseDockManager; }
    void SetUseDockManager(bool v) { FUseDockManager = v; }
    const std::vector<TVclControl*>* DockClients() const { return FDockClients.get(); }
    using TGetSiteInfoEvent = std::function<void(TObject* sender, TVclControl* dockClient, TRect& influenceRect,
                                                 const TPoint& mousePos, bool& canDock)>;
    TGetSiteInfoEvent OnGetSiteInfo;
    // The rectangle a docked control may be dropped in: the window rectangle grown by 10 on each
    // side, then OnGetSiteInfo.
    virtual void GetSiteInfo(TVclControl* client, TRect& influenceRect, const TPoint& mousePos, bool& canDock);
    // Read from form files ("PixelsPerInch", "DesignSize"); nothing is rescaled.
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    TPoint DesignSize() const { return FDesignSize; }
    void DefineProperties(TFiler& filer) override;
    // "DesignSize": a list of two integers; marks the design size as set.
    void ReadDesignSize(TReader& reader);

    // --- messages to the children ---
    void Broadcast(TMessage& message);
    static void BroadcastRecursive(TMessage& message, Ui::TControl* control);
    void NotifyControls(uint32_t msg);

    // --- painting ---
    void Invalidate() override;
    void Update() override;
    void InvalidateRect(const TRect* rect);
    TRect GetClientRect() const override;
    void SetParent(Ui::TControl* parent) override;
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    using TVclControl::SetBounds;

    // --- what the window functions need of a form: a form class overrides these ---
    virtual bool IsFormWindow() const { return false; }
    virtual void SetWindowState(TWindowState) {}
    virtual void Activate() {}                   // make the native window the key window
    virtual void OrderFront() {}                 // bring to front without making it key
    virtual void DisplayIfNeeded() {}
    virtual bool NeedsDisplay() const { return false; }
    virtual QWindow* NativeWindow() const { return nullptr; }
    virtual TWinControl* FocusedControl() const { return nullptr; }
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& params);
    virtual void DestroyWnd();
    virtual void DestroyWindowHandle();
    virtual void PaintWindow(HDC dc);
    void UpdateShowing();
    void SetShowing(bool v);
    void AdjustSize() override;
    // A control with a handle that is not client-aligned takes the size its children need.
    bool CanAutoSize(int32_t& newWidth, int32_t& newHeight) override;
    void ReadStateFixUp();
    // Lists of the children; windowed ones are also in the tab list.
    virtual void InsertChild(TVclControl* child);
    virtual void RemoveChild(TVclControl* child);
    friend class TVclControl;

    void WMPaint(TMessage& m);
    void WMEraseBkgnd(TMessage& m);
    void WMNCCalcSize(TMessage& m);
    void WMCancelModeWin(TMessage& m);
    void CMVisibleChangedWin(TMessage& m);
    void CMColorChangedWin(TMessage& m);
    void CMFontChangedWin(TMessage& m);
    void CMRecreateWnd(TMessage& m);
    void CMBorderChanged(TMessage& m);
    void CMDoubleBufferedChanged(TMessage& m);
    void CMParentDoubleBufferedChanged(TMessage& m);
    void SBMSetScrollInfo(TMessage& m);
    void SBMGetScrollInfo(TMessage& m);

    HWND FHandle = 0;
    TWinControl* FHorzScrollBar = nullptr;   // owned (as a component) by this control
    TWinControl* FVertScrollBar = nullptr;
    int FInUpdateScrollBarRecursions = 0;
    TCreateParams FCreateParams;
    std::vector<TVclControl*> FTabList, FControls, FWinControls;
    int32_t FTabOrder = -1;
    bool FTabStop = false;
    bool FShowing = false;
    bool FPerformingShowingChanged = false;
    uint16_t FAlignLevel = 0;
    std::unique_ptr<TPadding> FPadding;
    std::unique_ptr<TKTBrush> FBrush;
    TBevelEdges FBevelEdges = beLeft | beTop | beRight | beBottom;
    TBevelCut FBevelInner = bvRaised;
    TBevelCut FBevelOuter = bvLowered;
    TBevelKind FBevelKind = bkNone;
    int32_t FBevelWidth = 1;
    int32_t FBorderWidth = 0;
    bool FDoubleBuffered = false;
    bool FParentDoubleBuffered = true;
    bool FCtl3D = true, FParentCtl3D = true;
    int32_t FPixelsPerInch = 99;
    TPoint FDesignSize{0, 0};
    bool FDockSite = false;
    bool FUseDockManager = false;
    std::unique_ptr<std::vector<TVclControl*>> FDockClients;
};

// A windowed control that paints itself on its canvas in Paint.
class TCustomControl : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomControl>(); }
    explicit TCustomControl(TComponent* owner = nullptr);
    ~TCustomControl() override;
    void Dispatch(TMessage& message) override;
    TControlCanvas& Canvas() { return *FCanvas; }

protected:
    virtual void Paint() {}
    void PaintWindow(HDC dc) override;
    std::unique_ptr<TControlCanvas> FCanvas;
};

// A control without a window that paints itself on its canvas in Paint.
class TGraphicControl : public TVclControl {
public:
    using inherited = TVclControl;
    const TClassInfo* ClassType() const override { return ClassOf<TGraphicControl>(); }
    explicit TGraphicControl(TComponent* owner = nullptr);
    ~TGraphicControl() override;
    void Dispatch(TMessage& message) override;
    TControlCanvas& Canvas() { return *FCanvas; }

protected:
    virtual void Paint() {}
    std::unique_ptr<TControlCanvas> FCanvas;
};

// The VCL canvas bound to one control's device context, made on first use. At most four such
// contexts are kept at a time across the program: a fifth frees those of the listed canvases
// that are not busy painting (whose lock it can take).
class TControlCanvas : public TVCLCanvas {
public:
    TControlCanvas() = default;
    ~TControlCanvas() override;
    TVclControl* Control() const { return FControl; }
    void SetControl(TVclControl* control);
    void FreeHandle();
    void UpdateTextFlags();
    HDC DeviceContext() const { return FDeviceContext; }

protected:
    void CreateHandle() override;

private:
    TVclControl* FControl = nullptr;
    HDC FDeviceContext = 0;
    HWND FWindowHandle = 0;
};

// ---- drag objects ----

// What a drag between the program's controls carries: the source side (what is dragged, where it
// is, which control it is over, which cursor to show). The drag operation (BeginDrag, DragTo,
// DragDone) moves it; the targets get CM_DRAG with it.
class TDragObject : public TObject {
public:
    using inherited = TObject;
    TDragObject();
    ~TDragObject() override;
    const TClassInfo* ClassType() const override { return ClassOf<TDragObject>(); }
    virtual void Finished(TObject* target, int32_t x, int32_t y, bool accepted) {}
    virtual int16_t GetDragCursor(bool accepted, int32_t x, int32_t y) { return accepted ? crDrag : int16_t(-13); } // crNoDrop otherwise
    // The images of the drag's picture (not owned), nil for none.
    virtual TDragImageList* GetDragImages() { return nullptr; }
    virtual void HideDragImage() {}
    virtual void ShowDragImage() {}
    virtual void Assign(const TDragObject* source);
    virtual QString GetName() const { return ClassName(); }
    // Whether the drag operation frees the object when the drag ends.
    virtual bool FreedByDragOperation() const { return false; }

    bool AlwaysShowDragImages = false;
    bool Cancelling = false;
    HWND DragHandle = 0;
    TPoint DragPos;           // screen coordinates
    TObject* DragTarget = nullptr;
    TPoint DragTargetPos;     // the target's client coordinates
    bool RightClickCancels = false;
    bool Dropped() const { return FDropped; }
    double MouseDeltaX() const { return FMouseDeltaX; }
    double MouseDeltaY() const { return FMouseDeltaY; }

protected:
    friend void DragDone(bool drop);
    bool FDropped = false;
    bool FKeepDragSave = false; // the Ex classes leave the operation's record of the object being finished
    double FMouseDeltaX = 0, FMouseDeltaY = 0;
};

// A drag object the drag operation frees when the drag ends.
class TDragObjectEx : public TDragObject {
public:
    using inherited = TDragObject;
    ~TDragObjectEx() override;
    const TClassInfo* ClassType() const override { return ClassOf<TDragObjectEx>(); }
    bool FreedByDragOperation() const override { return true; }
};

// A drag of a control: its end reaches the control's OnEndDrag.
class TBaseDragControlObject : public TDragObject {
public:
    using inherited = TDragObject;
    explicit TBaseDragControlObject(TVclControl* control) : FControl(control) {}
    const TClassInfo* ClassType() const override { return ClassOf<TBaseDragControlObject>(); }
    TVclControl* Control() const { return FControl; }
    void SetControl(TVclControl* control) { FControl = control; }
    virtual void EndDrag(TObject* target, int32_t x, int32_t y);
    // Not accepted: the control's DragCanceled and no target; then EndDrag.
    void Finished(TObject* target, int32_t x, int32_t y, bool accepted) override;
    void Assign(const TDragObject* source) override;

protected:
    TVclControl* FControl;
};

// The drag of a control with its drag cursor over an accepting target.
class TDragControlObject : public TBaseDragControlObject {
public:
    using inherited = TBaseDragControlObject;
    using TBaseDragControlObject::TBaseDragControlObject;
    const TClassInfo* ClassType() const override { return ClassOf<TDragControlObject>(); }
    int16_t GetDragCursor(bool accepted, int32_t x, int32_t y) override;
    TDragImageList* GetDragImages() override;
    void HideDragImage() override;
    void ShowDragImage() override;
};

// A control's drag object that the drag operation frees when the drag ends.
class TDragControlObjectEx : public TDragControlObject {
public:
    using inherited = TDragControlObject;
    using TDragControlObject::TDragControlObject;
    ~TDragControlObjectEx() override;
    const TClassInfo* ClassType() const override { return ClassOf<TDragControlObjectEx>(); }
    bool FreedByDragOperation() const override { return true; }
};

// Docking drags: types only (no dock manager exists).
class TDragDockObject : public TBaseDragControlObject {
public:
    using inherited = TBaseDragControlObject;
    using TBaseDragControlObject::TBaseDragControlObject;
    const TClassInfo* ClassType() const override { return ClassOf<TDragDockObject>(); }
};
class TDragDockObjectEx : public TDragDockObject {
public:
    using inherited = TDragDockObject;
    using TDragDockObject::TDragDockObject;
    ~TDragDockObjectEx() override;
    const TClassInfo* ClassType() const override { return ClassOf<TDragDockObjectEx>(); }
    bool FreedByDragOperation() const override { return true; }
};

// ---- the drag operation (one drag at a time, main thread) ----

enum TActiveDrag : uint8_t { adNone, adDrag, adDock };
// Starts the drag of a control: its OnStartDrag may supply the object (kept by its supplier
// unless it is one of the Ex classes), else a TDragControlObjectEx is made.
void DragInitControl(TVclControl* control, bool immediate, int32_t threshold);
// Starts a drag of an object at the cursor position; immediate makes it active at once.
void DragInit(TDragObject* dragObject, bool immediate, int32_t threshold);
// The mouse is at a screen point: finds the target, tells it enter, leave and move.
void DragTo(const TPoint& pos);
// Ends the drag: a drop when drop and the target accepted, else a cancel. A second call for
// the same drag does nothing.
void DragDone(bool drop);
// CM_DRAG to a window with a drag record; 0 for window 0.
LRESULT DragMessage(HWND handle, TDragMessage msg, TDragObject* source, TObject* target, const TPoint& pos);
// The target under a screen point: the answer of dmFindTarget sent to the window of the
// control the platform drag is over (nil when it is over none, or for a dock drag).
TVclControl* DragFindTarget(const TPoint& pos, HWND& handle, TDragKind kind);
// The control being dragged (nil when none), the drag object, whether a drag is active.
TVclControl* DragControl();
TDragObject* CurrentDragObject();
TActiveDrag ActiveDrag();
// The control the platform drag is over; the platform's drag callbacks set it.
void SetDragOverControl(TVclControl* control);
// Runs the platform's drag of an object (a picture follows the mouse; the platform's drag-over
// and drop reach DragTo and DragDone(True)), returning when it ends; False when it ran none (no
// button held: a drag the program's code started follows its DragTo and DragDone calls alone).
// The default is the program's own drag loop (RunPlatformDrag); tests may put another in.
using TPlatformDragStarter = std::function<bool(TDragObject* dragObject)>;
void SetPlatformDragStarter(TPlatformDragStarter starter);
// The mark of a drag ended before it started, and the unit's second control made with it.
TVclControl* DragSentinel();
TVclControl* SecondDragSentinel();

// The windowed controls registered as dock sites (nil while none is).
const std::vector<TWinControl*>* DockSiteList();
void RegisterDockSite(TWinControl* site, bool doRegister);

// ---- unit routines ----

// The windowed control of a window handle, nil for anything else.
TWinControl* FindControl(HWND handle);
TVclControl* GetCaptureControl();
void SetCaptureControl(TVclControl* control);
// Routes a mouse message of a windowed control to the child that should get it: the child
// holding the capture, else the child under the message's position. True when one got it.
bool IsControlMouseMsg(TWinControl* self, TMessage& message);
HWND GetParentHandle(TVclControl* control);
template <typename T>
void ListAdd(std::unique_ptr<std::vector<T*>>& list, T* item)
{
    if (!list)
        list = std::make_unique<std::vector<T*>>();
    list->push_back(item);
}
template <typename T>
void ListRemove(std::unique_ptr<std::vector<T*>>& list, T* item)
{
    if (!list)
        return;
    if (!list->empty() && list->back() == item)
        list->pop_back();
    else if (auto it = std::find(list->begin(), list->end(), item); it != list->end())
        list->erase(it);
    if (list->empty())
        list.reset();
}
// The cursor position in the control's client coordinates.
TPoint CalcCursorPos(const TVclControl* control);
// The actions' last fallback: nobody answers.
inline LRESULT SendAppMessage(uint32_t, WPARAM, LPARAM) { return 0; }
// Frees the device context of the first listed control canvas that is not painting.
void FreeDeviceContext();
// How many control canvases hold a device context now.
int ControlCanvasCount();

// The unit's set-up: enumeration aliases of older form files and the cursor identifiers (when
// nobody registered them). Called once by the layer's registration; the tear-down undoes it.
void InitializeControls();
void FinalizeControls();
// The older prefixed names of a platform enumeration ("alClient" for client alignment), in the
// order of its values, while the unit is set up; nil otherwise or for an unknown type. Type
// names: TVKAutoShowMode, TCorner, TCornerType, TSide, TTextAlign, TTextTrimming, TStyledSetting,
// TMenuItemChange, TScreenOrientation, TFormStyle, TAlignLayout, TVirtualKeyboardType,
// TReturnKeyType, TInteractiveGesture, TGestureType, TGestureOption, TGestureEngineFlag,
// TKeyKind, TVirtualKeyboardState, TBorderStyle.
const TEnumNames* FindEnumAliases(const QString& typeName);
// Whether the unit's set-up ran (the controls' constructors and CreateParams test it).
bool NewStyleControls();
