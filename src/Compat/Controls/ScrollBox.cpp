/*
 * A scroll box built from a content control that holds the user's children, optional parts named
 * by the registered style (a background, a viewport layout, normal and small bars, a size grip)
 * and a scroll calculator that owns the viewport position. Children inserted into the box are
 * redirected into the content; any change to them, to the flags or to the calculator leads to
 * InternalAlign. InternalAlign measures the children, decides which bars show, gives the
 * calculator its Min and Max targets, places the content at minus the viewport position and copies
 * that position into the bars. A moved bar writes its value back to the calculator, guarded by
 * FInInternalAlign so the copy does not echo. TControlScrollBar exposes a platform bar's position
 * as a streamed property, and TScrollingWinControl asks each such bar whether its range exceeds
 * the client size.
 */
#include "Compat/Controls/ScrollBox.h"

#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Ui/Styles.h"

#include <algorithm>
#include <cmath>

namespace {

using Ui::TAlignLayout;

// A function-local static, built on first use, so every declaration that uses these names gets the
// same table.
const TEnumNames& ScrollBarStyleNames()
{
    static const TEnumNames names(QStringLiteral("TScrollBarStyle"),
                                  {QStringLiteral("ssRegular"), QStringLiteral("ssFlat"), QStringLiteral("ssHotTrack")});
    return names;
}

const TEnumNames& BevelKindNames()
{
    static const TEnumNames names(QStringLiteral("TBevelKind"),
                                  {QStringLiteral("bkNone"), QStringLiteral("bkTile"), QStringLiteral("bkSoft"), QStringLiteral("bkFlat")});
    return names;
}

const TEnumNames& BevelCutNames()
{
    static const TEnumNames names(QStringLiteral("TBevelCut"), {QStringLiteral("bvNone"), QStringLiteral("bvLowered"),
                                                                 QStringLiteral("bvRaised"), QStringLiteral("bvSpace")});
    return names;
}

const TEnumNames& ScrollBoxBorderStyleNames()
{
    static const TEnumNames names(QStringLiteral("TBorderStyle"), {QStringLiteral("bsNone"), QStringLiteral("bsSingle")});
    return names;
}

// The scroll box's parts, by the names the box looks them up by. The look is ours: a plain
// background, normal bars of 16 and small ones of 8 pixels, a 16-pixel size grip.
void RegisterScrollBoxStyle()
{
    // The done flag makes later boxes skip registration, so the style is registered once no matter
    // how many boxes are constructed.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The factory builds an element with seven parts; ApplyStyle creates a control only for the
    // parts it finds by these names.
    Ui::RegisterStyle(QStringLiteral("scrollboxstyle"), [] {
        auto style = std::make_unique<Ui::TStyleElement>(QStringLiteral("scrollboxstyle"));
        for (const char* name : {"background", "content", "vscrollbar", "hscrollbar", "vsmallscrollbar", "hsmallscrollbar", "sizegrip"})
            style->Add(QString::fromLatin1(name));
        return style;
    });
}

// Rounded to device pixels at the scene's scale (1 here: the layer draws at one logical pixel
// per device pixel; a scale of 0 or less counts as 1).
QPointF RoundToDevice(const QPointF& p, double scale = 1)
{
    // Example: p = (10.4, 3.6) at scale 1 gives (10, 4); at scale 2 it gives (10.5, 3.5).
    if (scale <= 0)
        scale = 1;
    return QPointF(std::nearbyint(p.x() * scale) / scale, std::nearbyint(p.y() * scale) / scale);
}

bool ReachesRight(TAlignLayout a)
{
    // A child aligned to the top or bottom edge spans the full width, so DoCalcContentBounds
    // stretches its right edge out to the viewport width.
    return a == TAlignLayout::Top || a == TAlignLayout::Bottom || a == TAlignLayout::MostTop || a == TAlignLayout::MostBottom;
}

bool ReachesBottom(TAlignLayout a)
{
    // The vertical counterpart of ReachesRight: left- or right-aligned children span the height
    // and get their bottom edge stretched to the viewport height.
    return a == TAlignLayout::Left || a == TAlignLayout::Right || a == TAlignLayout::MostLeft || a == TAlignLayout::MostRight;
}

// A part of the box that lies under its content (background, viewport): the platform delivers
// presses on it to its widget, and it hands them to the box in the box's coordinates.
class TPassThroughPart : public Ui::TControl {
public:
    // Hit testing is turned off here; the forwarding below adds the part's own Left and Top. For
    // example, a part at (5, 5) hit at (10, 3) passes (15, 8) to the box.
    explicit TPassThroughPart(Ui::TControl* box) : FBox(box) { SetHitTest(false); }
    void MouseDown(Ui::TMouseButton button, Ui::TShiftState shift, float x, float y) override
    {
        FBox->MouseDown(button, shift, x + Left(), y + Top());
    }
    void MouseMove(Ui::TShiftState shift, float x, float y) override { FBox->MouseMove(shift, x + Left(), y + Top()); }
    void MouseUp(Ui::TMouseButton button, Ui::TShiftState shift, float x, float y) override
    {
        FBox->MouseUp(button, shift, x + Left(), y + Top());
    }

private:
    Ui::TControl* FBox;
};

} // namespace

// ---- TControlScrollBar ----

void TControlScrollBar::DeclareProperties(TPropertyList& p)
{
    // Every property is declared with its default; Range is marked not stored, so it is never
    // written, and whether Increment and Position are written is decided by their Stored
    // callbacks.
    p.Integer("ButtonSize", &TControlScrollBar::ButtonSize, &TControlScrollBar::SetButtonSize).Default(0);
    p.Integer("Color", &TControlScrollBar::Color, &TControlScrollBar::SetColor).Named(QStringLiteral("TColor")).Default(0xFFFFFF);
    p.Integer("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement)
        .Default(8)
        .Stored(&TControlScrollBar::IncrementStored);
    p.Integer("Margin", &TControlScrollBar::Margin, &TControlScrollBar::SetMargin).Default(0);
    p.Boolean("ParentColor", &TControlScrollBar::ParentColor, &TControlScrollBar::SetParentColor).Default(1);
    // Only a scroll box has a position to write: reading it on any other control (a frame)
    // raises, which would stop the frame from being written at all.
    p.Integer("Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition)
        .Default(0)
        .Stored(&TControlScrollBar::PositionStored);
    p.Integer("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange).Default(0).Stored(false);
    p.Boolean("Smooth", &TControlScrollBar::Smooth, &TControlScrollBar::SetSmooth).Default(0);
    p.Integer("Size", &TControlScrollBar::Size, &TControlScrollBar::SetSize).Default(0);
    p.Enum("Style", &TControlScrollBar::Style, &TControlScrollBar::SetStyle, ScrollBarStyleNames()).Default(ssRegular);
    p.Integer("ThumbSize", &TControlScrollBar::ThumbSize, &TControlScrollBar::SetThumbSize).Default(0);
    p.Boolean("Tracking", &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking).Default(0);
    p.Boolean("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible).Default(1);
}

TControlScrollBar::TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind) : FControl(control), FKind(kind) {}

// Only a scroll box has platform bars; for any other owner the assertion fires. The bar returned
// is whichever one the box treats as active for this kind.
Ui::TScrollBar* TControlScrollBar::PlatformBar() const
{
    auto* box = dynamic_cast<TScrollBox*>(FControl);
    RtlAssert(box != nullptr, QStringLiteral("TScrollBox needed"));
    return FKind == sbHorizontal ? box->HScrollBar() : box->VScrollBar();
}

// This is true only when the owner is a scroll box, which keeps the streaming of Position away
// from PlatformBar's assertion.
bool TControlScrollBar::PositionStored() const { return dynamic_cast<TScrollBox*>(FControl) != nullptr; }

// The platform bar keeps a floating value, which is rounded to the nearest integer here; with no
// bar the result is 0.
int32_t TControlScrollBar::Position() const
{
    Ui::TScrollBar* bar = PlatformBar();
    return bar ? int32_t(std::lrint(bar->Value())) : 0;
}

void TControlScrollBar::SetPosition(int32_t v)
{
    if (Ui::TScrollBar* bar = PlatformBar())
        bar->SetValue(v);
}

// Only four properties are copied, in this order: Visible, Range, Position, Increment. Any other
// source goes to the inherited Assign.
void TControlScrollBar::Assign(const TPersistent* source)
{
    if (auto* s = dynamic_cast<const TControlScrollBar*>(source)) {
        SetVisible(s->Visible());
        SetRange(s->Range());
        SetPosition(s->Position());
        SetIncrement(s->Increment());
        return;
    }
    inherited::Assign(source);
}

// Setting the same value again does nothing. A value of 0 means the system size: during
// UpdateScrollBars the field temporarily holds the system metric for this bar's kind, and
// afterwards it is set back to 0, so 0 is what gets streamed.
void TControlScrollBar::SetButtonSize(int32_t v)
{
    if (v == FButtonSize)
        return;
    const bool system = v == 0;
    FButtonSize = system ? GetSystemMetrics(FKind == sbHorizontal ? SM_CXHSCROLL : SM_CXVSCROLL) : v;
    FUpdateNeeded = true;
    if (FControl)
        FControl->UpdateScrollBars();
    if (system)
        FButtonSize = 0;
}

// Turning ParentColor on also sets FColor back to the declared default; turning it off leaves the
// color unchanged.
void TControlScrollBar::SetParentColor(bool v)
{
    FParentColor = v;
    if (v)
        FColor = 0xFFFFFF;
}

// False while the bar is switched off, has no control, or the control has no window handle.
// Otherwise it reports the window-style bit that the code tests for this bar's kind.
bool TControlScrollBar::IsScrollBarVisible() const
{
    if (!FVisible || !FControl || !FControl->HandleAllocated())
        return false;
    const int64_t style = GetWindowLong(FControl->Handle(), GWL_STYLE);
    return (style & (FKind == sbHorizontal ? 0x100000 : 0x200000)) != 0;
}

// Only for a horizontal bar that is showing: the position goes to the far end of the range
// (FRange) when the control uses a right-to-left bar, and to 0 otherwise.
void TControlScrollBar::ChangeBiDiPosition()
{
    if (FKind == sbHorizontal && IsScrollBarVisible())
        SetPosition(FControl->UseRightToLeftScrollBar() ? FRange : 0);
}

bool TControlScrollBar::NeedsScrollBarVisible(bool otherAssumed) const
{
    // The client extent along this bar: the height for a vertical bar, the width for a horizontal
    // one. Both are read through TVclControl, so TScrollBox's own ClientWidth and ClientHeight
    // overrides are bypassed.
    int32_t size = FKind == sbVertical ? FControl->TVclControl::ClientHeight() : FControl->TVclControl::ClientWidth();
    if (FControl->HandleAllocated()) {
        const int64_t style = GetWindowLong(FControl->Handle(), GWL_STYLE);
        // With either tested style bit set, the extent is corrected for the other bar. If the
        // other bar is assumed visible but is not showing, the extent shrinks by the other bar's
        // system thickness minus one. If it is showing but not assumed, the extent grows by that
        // amount.
        if (style & (0x00800000 | WS_THICKFRAME)) {
            const TControlScrollBar* other = FKind == sbVertical ? FControl->HorzScrollBar() : FControl->VertScrollBar();
            const int32_t otherWidth = GetSystemMetrics(FKind == sbVertical ? SM_CXHSCROLL : SM_CXVSCROLL) - 1;
            const bool otherVisible = other->IsScrollBarVisible();
            if (otherAssumed && !otherVisible)
                size -= otherWidth;
            else if (!otherAssumed && otherVisible)
                size += otherWidth;
        }
    }
    // Example: a range of 300 against a client height of 200 gives true; a range of exactly 200
    // gives false.
    return FRange > size;
}

// ---- TScrollingWinControl ----

void TScrollingWinControl::DeclareProperties(TPropertyList& p)
{
    p.Object("HorzScrollBar", &TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar);
    p.Object("VertScrollBar", &TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar);
}

// Both bar objects are created with the control and live exactly as long as it does, so
// HorzScrollBar and VertScrollBar never return null.
TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner),
      FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical))
{
    FControlStyle |= csNeedsBorderPaint;
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::UpdateScrollBars()
{
    // FUpdatingScrollBars stops re-entry, for example from SetButtonSize calling back in while an
    // update is running. Without a window handle there is nothing to measure.
    if (FUpdatingScrollBars || !HandleAllocated())
        return;
    FUpdatingScrollBars = true;
    // Vertical first, then horizontal with the vertical decision assumed; applying the
    // decision is the platform bars' business, so nothing more happens.
    const bool vertical = FVertScrollBar->NeedsScrollBarVisible(false);
    (void)FHorzScrollBar->NeedsScrollBarVisible(vertical);
    FUpdatingScrollBars = false;
}

// ---- TScrollBoxAdditions ----

void TScrollBoxAdditions::DeclareProperties(TPropertyList& p)
{
    p.Enum("BevelKind", &TScrollBoxAdditions::BevelKind, &TScrollBoxAdditions::SetBevelKind, BevelKindNames()).Default(bkNone);
    p.Enum("BorderStyle", &TScrollBoxAdditions::BorderStyle, &TScrollBoxAdditions::SetBorderStyle, ScrollBoxBorderStyleNames())
        .Default(bsSingle);
    p.Enum("BevelInner", &TScrollBoxAdditions::BevelInner, &TScrollBoxAdditions::SetBevelInner, BevelCutNames()).Default(bvRaised);
    p.Enum("BevelOuter", &TScrollBoxAdditions::BevelOuter, &TScrollBoxAdditions::SetBevelOuter, BevelCutNames()).Default(bvLowered);
    p.Boolean("ParentBackground", &TWinControl::ParentBackground, &TWinControl::SetParentBackground).Default(1);
}

// ---- TScrollContent ----

TScrollContent::TScrollContent(TComponent* owner) : TWinControl(owner), FScrollBox(dynamic_cast<TScrollBox*>(owner))
{
    // The content itself does not take hits and accepts child controls; presses reach the box
    // through the forwarding overrides below.
    SetHitTest(false);
    FControlStyle |= csAcceptsControls;
}

// The box hears of a new child only after the child has been inserted, so the realign it triggers
// can count that child. While the box is being destroyed, nothing is reported.
void TScrollContent::InsertChild(TVclControl* child)
{
    inherited::InsertChild(child);
    if (FScrollBox && !(FScrollBox->ComponentState() & csDestroying))
        FScrollBox->ContentAddObject(child);
}

// The box is told before and after the removal. Whether to report is decided once, up front, so
// both notifications are either sent or skipped together.
void TScrollContent::RemoveChild(TVclControl* child)
{
    const bool report = FScrollBox && !(FScrollBox->ComponentState() & csDestroying);
    if (report)
        FScrollBox->ContentBeforeRemoveObject(child);
    inherited::RemoveChild(child);
    if (report)
        FScrollBox->ContentRemoveObject(child);
}

// The content handles the event itself first, then passes it to the box shifted by the content's
// Left and Top, so the box sees its own coordinates. For example, (10, 10) with the content at (0,
// −40) reaches the box as (10, −30).
void TScrollContent::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    if (FScrollBox)
        FScrollBox->MouseDown(button, shift, x + Left(), y + Top());
}

void TScrollContent::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    if (FScrollBox)
        FScrollBox->MouseMove(shift, x + Left(), y + Top());
}

void TScrollContent::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseUp(button, shift, x, y);
    if (FScrollBox)
        FScrollBox->MouseUp(button, shift, x + Left(), y + Top());
}

// DoCalcContentBounds uses this to skip a child that is still among the Controls but is no longer
// in FTabList, which happens while it is being removed.
bool TScrollContent::Holds(const Ui::TControl* child) const
{
    auto* c = dynamic_cast<const TVclControl*>(child);
    if (!c)
        return true; // platform objects are no children the lists know of
    return std::find(FTabList.begin(), FTabList.end(), c) != FTabList.end();
}

// ---- TScrollCalculations ----

TScrollCalculations::TScrollCalculations(TComponent* owner) : FScrollBox(dynamic_cast<TScrollBox*>(owner))
{
    // The calculator works only for a scroll box, so any other owner is refused at construction.
    if (!FScrollBox)
        throw EArgumentException(QStringLiteral("Invalid argument: the scroll calculations need a TScrollBox owner"));
    TScrollBox* box = FScrollBox;
    // The lambda captures the box pointer rather than the calculator. Every change the calculator
    // reports realigns the box, except while the box is being destroyed.
    OnChanged = [box] {
        if (!box->Destroying())
            box->InternalAlign();
    };
}

// ---- TScrollBox ----

void TScrollBox::DeclareProperties(TPropertyList& p)
{
    // The bounds are declared first; TabOrder carries no default here.
    DeclareControlBounds(p);
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    p.Boolean("AutoHide", &TScrollBox::AutoHide, &TScrollBox::SetAutoHide).Default(1);
    p.Boolean("DisableMouseWheel", &TScrollBox::DisableMouseWheel, &TScrollBox::SetDisableMouseWheel).Default(0);
    p.Boolean("ShowScrollBars", &TScrollBox::ShowScrollBars, &TScrollBox::SetShowScrollBars).Default(1);
    p.Boolean("ShowSizeGrip", &TScrollBox::ShowSizeGrip, &TScrollBox::SetShowSizeGrip).Default(0);
    p.Method("OnHScrollChange", &TScrollBox::OnHScrollChange);
    p.Method("OnVScrollChange", &TScrollBox::OnVScrollChange);
}

// At this point FContentLayout is still null, because ApplyStyle runs later, so the Realign and
// InternalAlign calls triggered during construction return early. The style has to be registered
// before ApplyStyle looks it up.
TScrollBox::TScrollBox(TComponent* owner) : TScrollBoxAdditions(owner)
{
    RegisterScrollBoxStyle();
    SetAutoCapture(true);
    SetBounds(0, 0, 185, 41);
    // The content is created before the calculator so that the calculator's first changes find it.
    // Its owner is this box, and that is how it reaches its FScrollBox.
    FContent = CreateScrollContent();
    FContent->SetParent(this);
    // The platform behaviour settings are applied between BeginUpdate and EndUpdate.
    FAniCalculations = CreateAniCalculations();
    FAniCalculations->BeginUpdate();
    DoUpdateAniCalculations(*FAniCalculations);
    FAniCalculations->EndUpdate();
    ApplyStyle();
    SetTabStop(false);
}

TScrollBox::~TScrollBox()
{
    // The calculator and the parts go before the windowed control's own tear-down; the content
    // is a component of the box and goes with it.
    FAniCalculations.reset();
    // Before this, the calculator has already been reset, so a bar's OnChange that fires while its
    // part is destroyed finds FAniCalculations null and does nothing. Clearing FStyleParts
    // destroys every owned part; the raw pointers into those parts are then set to null so nothing
    // refers to a freed part.
    FStyleParts.clear();
    for (auto& info : {&FHScrollInfo, &FVScrollInfo})
        for (TScrollInfo& i : *info)
            i.Bar = nullptr;
    FContentLayout = nullptr;
    FBackground = nullptr;
    FSizeGrip = nullptr;
}

// Each part is created only if the style has a part by that name, and each one ends up owned by
// FStyleParts and parented to the box.
void TScrollBox::ApplyStyle()
{
    Ui::TStyleElement* style = Style();
    if (!style)
        return; // a style without parts: the box works without bars, viewport or grip
    auto part = [&](const char* name) { return style->Find(QString::fromLatin1(name)) != nullptr; };
    // The part is given its parent before ownership moves into FStyleParts; the raw pointer
    // returned stays valid as long as the vector holds it.
    auto own = [&](std::unique_ptr<Ui::TControl> c) {
        Ui::TControl* raw = c.get();
        raw->SetParent(this);
        FStyleParts.push_back(std::move(c));
        return raw;
    };
    if (part("background")) {
        FBackground = own(std::make_unique<TPassThroughPart>(this));
        FBackground->SetHitTest(false);
        FBackground->SetAlign(TAlignLayout::Contents);
        FBackground->SendToBack();
    }
    // Sending the content layout to the back and then the background puts the background at the
    // very bottom, the layout above it, and the content and bars above both.
    if (part("content")) {
        FContentLayout = own(std::make_unique<TPassThroughPart>(this));
        FContentLayout->SetAlign(TAlignLayout::Client);
        // Under the content, so that the content's children are on top of it.
        FContentLayout->SendToBack();
        if (FBackground)
            FBackground->SendToBack();
    }
    // Slot 0 of each info pair receives the normal bar and slot 1 the small one. The bar's initial
    // Align and Margins are recorded in the info, and the bar starts hidden until
    // UpdateScrollBarsVisibility decides otherwise.
    auto bar = [&](const char* name, Ui::TOrientation o, int thickness, TScrollInfo& info, bool vertical) {
        if (!part(name))
            return;
        auto* b = static_cast<Ui::TScrollBar*>(own(std::make_unique<Ui::TScrollBar>(nullptr, o)));
        if (vertical)
            b->SetBounds(0, 0, float(thickness), 100);
        else
            b->SetBounds(0, 0, 100, float(thickness));
        b->SetAlign(vertical ? TAlignLayout::Right : TAlignLayout::Bottom);
        b->SetVisible(false);
        info.Bar = b;
        info.Align = b->Align();
        info.Margins = b->Margins();
        // FInInternalAlign is true while UpdateScrollBarValues writes values into the bars;
        // without this guard, those writes would feed back into the viewport position. A null
        // calculator, during construction or teardown, is ignored as well.
        b->OnChange = [this, vertical](Ui::TControl*) {
            if (!FInInternalAlign && FAniCalculations) {
                if (vertical)
                    VScrollChange();
                else
                    HScrollChange();
            }
        };
    };
    bar("vscrollbar", Ui::TOrientation::Vertical, 16, FVScrollInfo[0], true);
    bar("hscrollbar", Ui::TOrientation::Horizontal, 16, FHScrollInfo[0], false);
    bar("vsmallscrollbar", Ui::TOrientation::Vertical, 8, FVScrollInfo[1], true);
    bar("hsmallscrollbar", Ui::TOrientation::Horizontal, 8, FHScrollInfo[1], false);
    if (part("sizegrip")) {
        FSizeGrip = own(std::make_unique<Ui::TControl>());
        FSizeGrip->SetBounds(0, 0, 16, 16);
        FSizeGrip->SetVisible(false);
    }
}

// Children of the user go into the content; the box's own parts stay direct children of the box.
TWinControl* TScrollBox::InsertionTarget(TVclControl* child)
{
    if (IsAddToContent(child))
        return FContent;
    return this;
}

// Any object that is not the content, the background, the content layout, the size grip or another
// style part counts as user content. When there is no content yet, nothing is added to it.
bool TScrollBox::IsAddToContent(Ui::TControl* object) const
{
    if (!FContent || object == FContent || object == FBackground || object == FContentLayout || object == FSizeGrip)
        return false;
    for (const auto& part : FStyleParts)
        if (part.get() == object)
            return false;
    return true;
}

// The small bar (slot 1) is preferred when the calculator auto-shows bars, and the normal bar
// (slot 0) otherwise; if the preferred slot is empty, the other slot is used.
// DoUpdateAniCalculations turns AutoShowing off, so here the normal bar wins whenever the style
// has it.
Ui::TScrollBar* TScrollBox::HScrollBar() const
{
    const int preferred = FAniCalculations && FAniCalculations->AutoShowing ? 1 : 0;
    return FHScrollInfo[preferred].Bar ? FHScrollInfo[preferred].Bar : FHScrollInfo[1 - preferred].Bar;
}

Ui::TScrollBar* TScrollBox::VScrollBar() const
{
    const int preferred = FAniCalculations && FAniCalculations->AutoShowing ? 1 : 0;
    return FVScrollInfo[preferred].Bar ? FVScrollInfo[preferred].Bar : FVScrollInfo[1 - preferred].Bar;
}

TScrollContent* TScrollBox::CreateScrollContent() { return new TScrollContent(this); }

std::unique_ptr<TScrollCalculations> TScrollBox::CreateAniCalculations() { return std::make_unique<TScrollCalculations>(this); }

void TScrollBox::DoUpdateAniCalculations(TScrollCalculations& aniCalc)
{
    // The system's scrolling behaviours on this platform: touch tracking only (no animation,
    // no inertia, no bounds animation, no auto-showing bars).
    aniCalc.Animation = false;
    aniCalc.BoundsAnimation = false;
    aniCalc.AutoShowing = false;
    aniCalc.TouchTracking = Ui::TAniCalculations::ttHorizontal | Ui::TAniCalculations::ttVertical;
}

// Each of these setters ignores a value that is already set; a real change clears the cached sizes
// and realigns.
void TScrollBox::SetAutoHide(bool v)
{
    if (v == FAutoHide)
        return;
    FAutoHide = v;
    ForceRealignContent();
}

void TScrollBox::SetShowScrollBars(bool v)
{
    if (v == FShowScrollBars)
        return;
    FShowScrollBars = v;
    ForceRealignContent();
}

void TScrollBox::SetShowSizeGrip(bool v)
{
    if (v == FShowSizeGrip)
        return;
    FShowSizeGrip = v;
    ForceRealignContent();
}

void TScrollBox::ContentAddObject(Ui::TControl*) { ForceRealignContent(); }

void TScrollBox::ContentInsertObject(int, Ui::TControl*) { ForceRealignContent(); }

void TScrollBox::ContentRemoveObject(Ui::TControl*) { ForceRealignContent(); }

// Resetting FCachedContentSize to an invalid QSizeF means it can never equal a real viewport size,
// so the next InternalAlign always recomputes the content bounds and targets.
void TScrollBox::ForceRealignContent()
{
    FCachedContentSize = QSizeF();
    FContentBounds = QRectF();
    Realign();
}

// The base layout runs first; the box's own alignment is skipped while destroying, while alignment
// is disabled, while loading, or when the content or the viewport layout is missing.
void TScrollBox::Realign()
{
    inherited::Realign();
    if (Destroying() || AlignDisabled() || Loading() || !FContent || !FContentLayout)
        return;
    InternalAlign();
}

void TScrollBox::UpdateScrollBarsVisibility(const QSizeF& viewport)
{
    const bool autoShowing = FAniCalculations->AutoShowing;
    for (int i = 0; i < 2; ++i) {
        for (TScrollInfo* info : {&FHScrollInfo[i], &FVScrollInfo[i]}) {
            if (!info->Bar)
                continue;
            // A bar that is not the active one for its direction, for example the small bar when
            // the normal one is in use, is always hidden.
            const bool isActive = info->Bar == (info == &FHScrollInfo[i] ? HScrollBar() : VScrollBar());
            if (!isActive) {
                info->Bar->SetVisible(false);
                continue;
            }
            const bool horizontal = info == &FHScrollInfo[i];
            const double contentExtent = horizontal ? FContentBounds.width() : FContentBounds.height();
            const double viewExtent = horizontal ? viewport.width() : viewport.height();
            // Example: content 500 wide in a viewport 200 wide exceeds, so the bar shows if
            // ShowScrollBars is on. Content 150 wide does not exceed, so with AutoHide on the bar
            // hides, and with AutoHide off it stays visible but disabled.
            const bool exceeds = contentExtent > viewExtent;
            info->Bar->Opacity = FAniCalculations->Opacity();
            info->Bar->SetEnabled(exceeds || autoShowing);
            info->Bar->SetVisible(FShowScrollBars && (exceeds || !FAutoHide));
            info->Bar->SetHitTest(!autoShowing);
        }
    }
    if (FSizeGrip)
        FSizeGrip->SetVisible(FShowSizeGrip);
}

// The bounds are the union of every visible child that the content holds, taken in the content's
// coordinates. With no such child, the result is an empty rectangle.
QRectF TScrollBox::DoCalcContentBounds()
{
    QRectF result;
    const QSizeF viewport = FContentLayout ? FContentLayout->BoundsRect().size() : QSizeF(Width(), Height());
    for (int i = 0; i < FContent->ControlsCount(); ++i) {
        Ui::TControl* c = FContent->Controls(i);
        // A child on its way out is still in the tree while the box hears of its removal.
        if (!c->Visible() || !FContent->Holds(c))
            continue;
        QRectF r = c->BoundsRect();
        const TAlignLayout a = c->Align();
        // A child anchored to the right, or aligned to span the width, grows to at least the
        // viewport width. For example, (10, 10)–(50, 20) anchored right in a viewport 300 wide
        // becomes (10, 10)–(300, 20).
        if (ReachesRight(a) || (c->Anchors() & Ui::akRight))
            r.setRight(std::max(r.right(), viewport.width()));
        if (ReachesBottom(a) || (c->Anchors() & Ui::akBottom))
            r.setBottom(std::max(r.bottom(), viewport.height()));
        result = result.isEmpty() ? r : result.united(r);
    }
    return result;
}

void TScrollBox::DoRealignContent(const QRectF& r)
{
    // Calling through Ui::TControl sets the content's geometry directly, bypassing TWinControl's
    // own SetBounds and Realign.
    FContent->Ui::TControl::SetBounds(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
    FContent->Ui::TControl::Realign();
}

// Re-entry is blocked by FInInternalAlign. The flag is cleared on normal exit and also when an
// exception passes through, so a failed align does not block every later one.
void TScrollBox::InternalAlign()
{
    if (FInInternalAlign || !FContent || !FContentLayout || !FAniCalculations)
        return;
    FInInternalAlign = true;
    try {
        // When nothing is pressed and the content is barely moving, the calculator snaps to its
        // resting position before anything is measured.
        if (!FAniCalculations->Down() && FAniCalculations->LowVelocity())
            FAniCalculations->UpdatePosImmediately();
        bool recomputed = false;
        QRectF viewport;
        int passes = 0;
        // Showing a bar shrinks the viewport, and the smaller viewport can make the other bar
        // necessary, so the steps repeat until the viewport size comes out the same as the size
        // measured last time. The cap of six passes stops a layout that keeps flipping between
        // states; the count is kept in FLastAlignPasses.
        for (; passes < 6;) {
            ++passes;
            FContentLayout->SetMargins({float(FContentMargins.left()), float(FContentMargins.top()),
                                        float(FContentMargins.right()), float(FContentMargins.bottom())});
            viewport = FContentLayout->BoundsRect();
            UpdateScrollBarsVisibility(viewport.size());
            // Showing or hiding a bar moves the viewport's edges.
            Ui::TControl::Realign();
            viewport = FContentLayout->BoundsRect();
            if (viewport.size() == FCachedContentSize)
                break;
            FContentBounds = DoCalcContentBounds();
            FCachedContentSize = viewport.size();
            recomputed = true;
        }
        FLastAlignPasses = passes;
        // Targets of type Other are kept; Min and Max are replaced. For example, bounds (0,
        // 0)–(500, 300) in a 200 × 100 viewport give Max = (300, 200). Content narrower than the
        // viewport gives max(left, right − width) = left, so it cannot scroll in that direction.
        if (recomputed) {
            std::vector<Ui::TAniCalculations::TTarget> targets;
            for (const auto& t : FAniCalculations->Targets())
                if (t.TargetType == Ui::TAniCalculations::TTargetType::Other)
                    targets.push_back(t);
            targets.push_back({Ui::TAniCalculations::TTargetType::Min, FContentBounds.topLeft()});
            targets.push_back({Ui::TAniCalculations::TTargetType::Max,
                               QPointF(std::max(FContentBounds.left(), FContentBounds.right() - viewport.width()),
                                       std::max(FContentBounds.top(), FContentBounds.bottom() - viewport.height()))});
            FAniCalculations->BeginUpdate();
            FAniCalculations->SetTargets(targets);
            FAniCalculations->EndUpdate();
        }
        // The content sits at the viewport's corner minus the scroll position. For example, a
        // layout at (2, 2) scrolled to (0, 40) puts the content at (2, −38).
        const QPointF contentPos = RoundToDevice(viewport.topLeft() - FAniCalculations->ViewportPosition());
        // The content spans from its own origin to the far edge of the bounds, so that children
        // placed away from the origin are not cut off.
        DoRealignContent(QRectF(contentPos, QSizeF(std::max(0.0, FContentBounds.right()), std::max(0.0, FContentBounds.bottom()))));
        // Writing the bar values here is safe because FInInternalAlign is still true, so the bars'
        // OnChange handlers ignore these writes.
        UpdateScrollBarValues(viewport);
        if (FSizeGrip)
            FSizeGrip->SetPosition(QPointF(Width() - FSizeGrip->Width(), Height() - FSizeGrip->Height()));
        // The change event fires when the rounded position has moved, and also whenever the bounds
        // were recomputed, even if the position stayed the same.
        const QPointF now = RoundToDevice(FAniCalculations->ViewportPosition());
        if (now != FLastViewportPosition || recomputed) {
            const QPointF old = FLastViewportPosition;
            FLastViewportPosition = now;
            ViewportPositionChange(old, now, recomputed);
        }
        if (recomputed)
            Repaint();
    } catch (...) {
        FInInternalAlign = false;
        throw;
    }
    FInInternalAlign = false;
}

// Min and Max are widened to include the current position and the viewport, so the bar can hold
// its value even when the calculator shows a point outside the content bounds.
void TScrollBox::UpdateScrollBarValues(const QRectF& viewport)
{
    const QPointF pos = FAniCalculations->ViewportPosition();
    if (Ui::TScrollBar* h = HScrollBar()) {
        h->BeginUpdate();
        h->SetMin(std::min(pos.x(), FContentBounds.left()));
        h->SetMax(std::max(pos.x() + viewport.width(), FContentBounds.right()));
        h->SetViewportSize(viewport.width());
        h->SetValue(pos.x());
        h->EndUpdate();
        // SmallChange is set after EndUpdate, from the viewport size just applied: a 200-pixel
        // viewport gives a step of 40. The mouse wheel uses this step.
        h->SetSmallChange(h->ViewportSize() / 5);
    }
    if (Ui::TScrollBar* v = VScrollBar()) {
        v->BeginUpdate();
        v->SetMin(std::min(pos.y(), FContentBounds.top()));
        v->SetMax(std::max(pos.y() + viewport.height(), FContentBounds.bottom()));
        v->SetViewportSize(viewport.height());
        v->SetValue(pos.y());
        v->EndUpdate();
        v->SetSmallChange(v->ViewportSize() / 5);
    }
}

void TScrollBox::ViewportPositionChange(const QPointF& oldPosition, const QPointF& newPosition, bool contentSizeChanged)
{
    if (OnViewportPositionChange)
        OnViewportPositionChange(this, oldPosition, newPosition, contentSizeChanged);
}

QPointF TScrollBox::ViewportPosition() const { return FAniCalculations ? FAniCalculations->ViewportPosition() : QPointF(); }

// Only the calculator receives the rounded point; the bars and the content follow when the
// calculator's OnChanged leads to InternalAlign.
void TScrollBox::SetViewportPosition(const QPointF& p)
{
    if (FAniCalculations)
        FAniCalculations->SetViewportPosition(RoundToDevice(p));
}

// The horizontal bar's value replaces x and the current y is kept; VScrollChange does the same for
// y. The user's handler is called even when there is no bar.
void TScrollBox::HScrollChange()
{
    if (Ui::TScrollBar* h = HScrollBar())
        SetViewportPosition(QPointF(h->Value(), ViewportPosition().y()));
    if (OnHScrollChange)
        OnHScrollChange(this);
}

void TScrollBox::VScrollChange()
{
    if (Ui::TScrollBar* v = VScrollBar())
        SetViewportPosition(QPointF(ViewportPosition().x(), v->Value()));
    if (OnVScrollChange)
        OnVScrollChange(this);
}

// The deltas are subtracted, so moving by (+10, 0) lowers the horizontal value by 10. Only visible
// bars move, and each move goes through the bar's OnChange to the calculator.
void TScrollBox::ScrollBy(float deltaX, float deltaY)
{
    if (Ui::TScrollBar* v = VScrollBar(); v && v->Visible())
        v->SetValue(v->Value() - deltaY);
    if (Ui::TScrollBar* h = HScrollBar(); h && h->Visible())
        h->SetValue(h->Value() - deltaX);
}

void TScrollBox::Center()
{
    // The value is the middle of Min … Max − ViewportSize: with Min 0, Max 500 and a viewport of
    // 200, that is (500 − 200 + 0) / 2 = 150.
    for (Ui::TScrollBar* b : {VScrollBar(), HScrollBar()})
        if (b && b->Visible())
            b->SetValue((b->Max() - b->ViewportSize() + b->Min()) / 2);
}

// With a viewport layout, the client width is that layout's width rounded to the nearest integer;
// ClientHeight works the same way with heights. This is what NeedsScrollBarVisible bypasses by
// calling TVclControl directly.
int32_t TScrollBox::ClientWidth() const
{
    return FContentLayout ? int32_t(std::lrint(FContentLayout->Width())) : TVclControl::Width();
}

int32_t TScrollBox::ClientHeight() const
{
    return FContentLayout ? int32_t(std::lrint(FContentLayout->Height())) : TVclControl::Height();
}

// stable_sort keeps children that compare equal in their current order. Each child brought to the
// front lands above the ones before it, so the last child in sorted order ends up on top.
void TScrollBox::Sort(const std::function<bool(Ui::TControl* a, Ui::TControl* b)>& less)
{
    std::vector<Ui::TControl*> children;
    for (int i = 0; i < FContent->ControlsCount(); ++i)
        children.push_back(FContent->Controls(i));
    std::stable_sort(children.begin(), children.end(), less);
    // Bringing each to the front in sorted order leaves them in that order.
    for (Ui::TControl* c : children)
        c->BringToFront();
    ForceRealignContent();
}

void TScrollBox::Loaded()
{
    inherited::Loaded();
    // The content was created in the constructor rather than read from the stream, so it is given
    // its Loaded call here. The realign that Realign skipped during loading then runs once at the
    // end.
    FContent->Loaded();
    ForceRealignContent();
}

void TScrollBox::DefineProperties(TFiler& filer)
{
    inherited::DefineProperties(filer);
    // Older form files carry these; they are read and dropped.
    filer.DefineProperty(QStringLiteral("UseSmallScrollBars"), [](TReader& r) { r.ReadBoolean(); }, {}, false);
    filer.DefineProperty(QStringLiteral("MouseTracking"), [](TReader& r) { r.ReadBoolean(); }, {}, false);
}

// Streaming sees the content's children as the box's own; the content itself is never handed to
// proc.
void TScrollBox::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    FContent->GetChildren(proc, root);
}

void TScrollBox::GetTabOrderList(std::vector<TVclControl*>& list)
{
    // The content holds the children; the content itself is no stop of its own.
    FContent->GetTabOrderList(list);
}

// Only the left button starts tracking. The coordinates are converted into the viewport layout's
// frame, and FromTouch records whether the press came from touch.
void TScrollBox::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft || !FAniCalculations || !FContentLayout)
        return;
    FAniCalculations->FromTouch = shift & Ui::ssTouch;
    FAniCalculations->MouseDown(float(x - FContentLayout->Left()), float(y - FContentLayout->Top()));
}

void TScrollBox::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    if (FAniCalculations && FAniCalculations->Down() && FContentLayout)
        FAniCalculations->MouseMove(float(x - FContentLayout->Left()), float(y - FContentLayout->Top()));
}

void TScrollBox::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseUp(button, shift, x, y);
    // A release without a matching press is ignored. DoUpdateAniCalculations turns Animation off,
    // so unless a subclass overrides those settings, the position is applied immediately on every
    // release.
    if (button != mbLeft || !FAniCalculations || !FContentLayout || !FAniCalculations->Down())
        return;
    FAniCalculations->MouseUp(float(x - FContentLayout->Left()), float(y - FContentLayout->Top()));
    if (FAniCalculations->LowVelocity() || !FAniCalculations->Animation)
        FAniCalculations->UpdatePosImmediately();
}

void TScrollBox::MouseLeave()
{
    inherited::MouseLeave();
    if (FAniCalculations && FAniCalculations->Down())
        FAniCalculations->MouseLeave();
}

// Inherited handlers get the event first. The wheel scrolls horizontally when the horizontal flag
// is set or the content is only wider, and vertically only when it is taller. Example: a delta of
// 120 with a step of 40 gives 120 / −240 × 40 = −20.
bool TScrollBox::DoMouseWheel(TShiftState shift, int32_t wheelDelta, const TPoint& mousePos)
{
    if (inherited::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    if (FDisableMouseWheel || !FContentLayout || !FAniCalculations)
        return false;
    const QSizeF viewport = FContentLayout->BoundsRect().size();
    const bool wider = FContentBounds.width() > viewport.width();
    const bool taller = FContentBounds.height() > viewport.height();
    if ((shift & Ui::ssHorizontal) || (wider && !taller))
        return DoMouseHWheel(shift, wheelDelta, mousePos);
    // Content that fits in both directions leaves the event unhandled, so it can go elsewhere.
    if (!taller)
        return false;
    const Ui::TScrollBar* v = VScrollBar();
    const double step = v ? v->SmallChange() : viewport.height() / 5;
    FAniCalculations->UpdatePosImmediately();
    FAniCalculations->MouseWheel(0, float(wheelDelta / -240.0 * step));
    return true;
}

// When horizontal wheeling is turned off, or the content fits the width, the event goes to the
// inherited handler rather than being swallowed.
bool TScrollBox::DoMouseHWheel(TShiftState shift, int32_t wheelDelta, const TPoint& mousePos)
{
    if (!FDisableMouseWheel && FContentLayout && FAniCalculations) {
        const QSizeF viewport = FContentLayout->BoundsRect().size();
        if (FContentBounds.width() > viewport.width()) {
            const Ui::TScrollBar* h = HScrollBar();
            const double step = h ? h->SmallChange() : viewport.width() / 5;
            FAniCalculations->UpdatePosImmediately();
            FAniCalculations->MouseWheel(float(wheelDelta / -240.0 * step), 0);
            return true;
        }
    }
    return inherited::DoMouseHWheel(shift, wheelDelta, mousePos);
}

// Only pan gestures are handled, and only while a calculator exists. A pan that begins records the
// start point, the viewport at that moment and the last point, and clears the direction lock.
void TScrollBox::Gesture(const TGestureEventInfo& info, bool& handled)
{
    if (info.GestureID != igiPan || !FAniCalculations) {
        handled = false;
        return;
    }
    handled = true;
    if (info.Flags & gfBegin) {
        FAniCalculations->MouseDown(float(info.Location.x()), float(info.Location.y()));
        FPanStart = info.Location;
        FPanStartViewport = ViewportPosition();
        FPanPoint = info.Location;
        FPanDirection = TPanDirection::None;
        return;
    }
    // The delta is measured from the last point at which a bar actually moved, so small moves that
    // change nothing add up until one does.
    const QPointF delta = info.Location - FPanPoint;
    if (FPanDirection == TPanDirection::None && !delta.isNull()) {
        // The direction is chosen once per pan, from the first movement that is not zero. Angles
        // within 22° of 45° lock both axes; other angles lock the dominant axis. Example: (10, 3)
        // is about 16.7°, which locks horizontal; (10, 8) is about 38.7°, which locks both.
        const double angle = std::atan2(std::abs(delta.y()), std::abs(delta.x())) * 180 / M_PI;
        if (std::abs(angle - 45) <= 22)
            FPanDirection = TPanDirection::Both;
        else
            FPanDirection = std::abs(delta.x()) > std::abs(delta.y()) ? TPanDirection::Horizontal : TPanDirection::Vertical;
    }
    bool changed = false;
    // A bar that is hidden or missing is skipped. A bar that is clamped at its end does not count
    // as changed.
    auto move = [&](Ui::TScrollBar* bar, double d) {
        if (!bar || !bar->Visible())
            return;
        const double before = bar->Value();
        bar->SetValue(before - d);
        changed |= bar->Value() != before;
    };
    if (FPanDirection == TPanDirection::Horizontal || FPanDirection == TPanDirection::Both)
        move(HScrollBar(), delta.x());
    if (FPanDirection == TPanDirection::Vertical || FPanDirection == TPanDirection::Both)
        move(VScrollBar(), delta.y());
    // The calculator follows at the point where its own tracking gives the position the bars
    // now have: it must not move the direction the pan has locked out.
    const QPointF synced = FPanStart + (FPanStartViewport - ViewportPosition());
    // Example: a pan that started at (100, 100) with the viewport at (0, 0), and the viewport now
    // at (0, 30), syncs the calculator to (100, 70).
    if (changed) {
        FPanPoint = info.Location;
        FAniCalculations->MouseMove(float(synced.x()), float(synced.y()));
    }
    // An end flag releases the calculator at the synced point as well, even when no bar moved in
    // this last step.
    if (info.Flags & gfEnd)
        FAniCalculations->MouseUp(float(synced.x()), float(synced.y()));
}
