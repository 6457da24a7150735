/*
 * Lays out and runs a page control whose tab sheets are children of a strip control, while each
 * sheet's content panel sits beside the strip directly in the page control. The active page is
 * stored only as FTabIndex, an index into the strip's children. SetTabIndex and SetActivePage
 * change the selection, and Realign leads to RealignTabs, which sizes the strip and places the
 * tabs or dots. PlaceContents then sizes each content panel and shows only the active one, or the
 * two pages of a running slide. FRealigningTabs is set during layout so that nested realigns and
 * inserts do not run the layout again.
 */
#include "Compat/Controls/PageControl.h"

#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiText.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Ui/PlatformBitmap.h"
#include "Platform/Ui/Styles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// The tab item style's text margins (around the caption) and the space kept around each tab.
// The look is ours; only the sums matter to the layout.
constexpr float TextMarginH = 8, TextMarginV = 3;
// DotSpacing is the step between the left edges of neighbouring dots, and DotSize is each dot's
// side. For example, width 200 and four pages give a first x of trunc((200 - 40) / 2) = 80, so the
// dots are placed at 81, 91, 101 and 111.
constexpr int32_t DotSpacing = 10, DotSize = 8;

// The names the Style property streams, built once on first use and shared by every page control.
const TEnumNames& TabStyleNames()
{
    static const TEnumNames names(QStringLiteral("TTabStyle"),
                                  {QStringLiteral("tsTabs"), QStringLiteral("tsButtons"), QStringLiteral("tsFlatButtons")});
    return names;
}

const TEnumNames& TabPositionNames()
{
    static const TEnumNames names(QStringLiteral("TTabPosition"),
                                  {QStringLiteral("tpTop"), QStringLiteral("tpBottom"), QStringLiteral("tpLeft"),
                                   QStringLiteral("tpRight"), QStringLiteral("tpNone"), QStringLiteral("tpDots")});
    return names;
}

// The extent of a text in a font on a screen device context.
TSize MeasureText(TFont& font, const QString& text)
{
    // The font is selected into a screen device context only for the measurement, and the previous
    // object is put back before the context is released.
    HDC dc = GetDC(0);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    TSize size;
    GetTextExtentPoint32(dc, text, int32_t(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(0, dc);
    return size;
}

// The room a tab takes along one axis beyond its own size: left plus right margins, or top plus
// bottom.
float MarginSum(const Ui::TControl* c, bool horizontal)
{
    const Ui::TBounds& m = c->Margins();
    return horizontal ? m.Left + m.Right : m.Top + m.Bottom;
}

} // namespace

// ---- icon ----

void TCustomIconMultiResBitmap::SetPng(int scaleIndex, const QByteArray& png)
{
    // Only two slots exist, so even scale indexes go to slot 0 and odd ones to slot 1. For
    // example, scale index 2 overwrites slot 0. A tab item that is loading or being destroyed gets
    // no icon update.
    FPng[scaleIndex & 1] = png;
    if (FTabItem && !(FTabItem->ComponentState() & (csLoading | csDestroying)))
        FTabItem->UpdateIcon();
}

// ---- tab sheet ----

void TTabSheet::DeclareProperties(TPropertyList& p)
{
    p.String("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption);
    p.Boolean("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(1);
    p.Integer("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(-1);
    // The streamed name AutoSize sets the tab's own measured sizing (FAutoSize), not the control's
    // auto size.
    p.Boolean("AutoSize", &TTabSheet::TabAutoSize, &TTabSheet::SetTabAutoSize).Default(1);
    p.Boolean("IsSelected", &TTabSheet::IsSelected, &TTabSheet::SetIsSelected).Default(0);
    p.Method("OnShow", &TTabSheet::OnShow);
}

// The content panel is created hidden and ignores hits until the page control places it.
// csAcceptsControls lets children be dropped on the sheet, and InsertionTarget then sends them
// into the panel.
TTabSheet::TTabSheet(TComponent* owner) : TCustomTextControl(owner), FCustomIcon(std::make_unique<TCustomIconMultiResBitmap>(this))
{
    SetCanFocus(true);
    SetStyleLookup(QStringLiteral("TabItemStyle"));
    Ui::TTextSettings s = TextSettings();
    s.HorzAlign = Ui::TTextAlign::Center;
    SetTextSettings(s);
    SetHitTest(true);
    FContent = new TTabItemContent(this);
    FContent->SetHitTest(false);
    FContent->SetVisible(false);
    FControlStyle |= csAcceptsControls;
}

TTabSheet::~TTabSheet()
{
    // Out of a living page control first, so that it lays out the pages that stay; a page
    // control already gone has left its strip without a parent.
    auto* strip = dynamic_cast<TPageControlContent*>(Parent());
    if (strip && strip->PageControl())
        SetParent(nullptr);
    // The content panel lives beside the sheet in the page control: it goes with the sheet.
    delete FContent;
    // Nulled so that InsertionTarget and ControlCount, which test FContent, treat the sheet as
    // having no panel.
    FContent = nullptr;
}

TWinControl* TTabSheet::InsertionTarget(TVclControl* child)
{
    // While the panel is still being constructed FContent is null, so the panel itself, or
    // anything inserted before it, goes into the sheet. Everything else goes into the panel.
    return child == FContent || !FContent ? static_cast<TWinControl*>(this) : FContent;
}

void TTabSheet::SetParent(Ui::TControl* parent)
{
    // The old page control and its active page are read before reparenting, because afterwards
    // this sheet has left the strip and the indexes have shifted.
    TPageControl* before = FTabControl;
    TTabSheet* active = before ? before->ActivePage() : nullptr;
    inherited::SetParent(parent);
    FTabControl = nullptr;
    // The nearest TPageControl ancestor, normally the strip's parent. Without one, FTabControl
    // stays null.
    for (Ui::TControl* p = Parent(); p; p = p->Parent())
        if (auto* pc = dynamic_cast<TPageControl*>(p)) {
            FTabControl = pc;
            break;
        }
    // The panel follows the sheet to its new page control, or is left without a parent when there
    // is none. It is also attached the first time, when it has no parent yet.
    if (FContent && (FTabControl != before || !FContent->Parent()))
        FContent->SetParent(FTabControl);
    if (FTabControl && FTabControl != before)
        FTabControl->RealignTabs(); // now with the page's panel in place
    if (before && before != FTabControl) {
        // The page control left behind keeps its active page (by its new index) unless this
        // was it; then none is active.
        if (active == this)
            SetIsSelected(false);
        // Assigned directly rather than through SetTabIndex, so no OnChange fires. For example,
        // with pages A, B and C and C active at index 2, removing A leaves C active at index 1.
        before->FTabIndex = active && active != this ? active->PageIndex() : -1;
        before->RealignTabs();
    }
}

void TTabSheet::SetPageControl(TPageControl* v) { SetParent(v); }

int32_t TTabSheet::PageIndex() const
{
    if (!FTabControl)
        return -1;
    // The position among the strip's children, which is the page order.
    return FTabControl->FContent->ChildIndex(this);
}

void TTabSheet::SetPageIndex(int32_t v)
{
    if (!FTabControl)
        return;
    TPageControlContent* strip = FTabControl->FContent;
    const int count = strip->ControlsCount();
    // Out-of-range targets snap to the ends. For example, with three pages a request for 7 becomes
    // 2.
    v = std::clamp(v, 0, count - 1);
    TTabSheet* active = FTabControl->ActivePage();
    // Moving to the front one by one leaves the siblings in their order with this one at v.
    std::vector<Ui::TControl*> order;
    for (int i = 0; i < count; ++i)
        if (strip->Controls(i) != this)
            order.push_back(strip->Controls(i));
    order.insert(order.begin() + v, this);
    // Each BringToFront moves a child to the end of the list, so doing it in this order leaves the
    // strip's children exactly in the order of the vector.
    for (Ui::TControl* c : order)
        c->BringToFront();
    // The active page keeps its selection under its new index.
    FTabControl->FTabIndex = active ? active->PageIndex() : -1;
    FTabControl->RealignTabs();
}

void TTabSheet::SetCaption(const QString& v)
{
    // Accelerator characters are stripped before storing, and zeroing the cached auto sizes makes
    // TabWidth and TabHeight measure again.
    TVclControl::SetCaption(StripAccelChars(v));
    FAutoWidth = FAutoHeight = 0;
    if (FTabControl)
        FTabControl->RealignTabs();
}

// Counts the panel's children, because InsertionTarget puts the sheet's controls there.
int TTabSheet::ControlCount() const { return FContent ? FContent->ControlsCount() : 0; }

void TTabSheet::SetTabVisible(bool v)
{
    FTabVisible = v;
    SetVisible(v);
    // A hidden tab is deselected and, if it was the active page, leaves the page control with no
    // active page. Showing fires OnShow on every call with true, even if the tab was already
    // visible.
    if (!v) {
        SetIsSelected(false);
        if (FTabControl && FTabControl->ActivePage() == this)
            FTabControl->SetActivePage(nullptr);
    } else {
        if (FTabControl)
            FTabControl->Realign();
        if (OnShow)
            OnShow(this);
    }
    if (FTabControl)
        FTabControl->RealignTabs();
}

void TTabSheet::SetIsSelected(bool v)
{
    // No check for an unchanged value, so the style trigger, icon update and repaint happen on
    // every call.
    FIsSelected = v;
    SetTrigger(QStringLiteral("IsSelected"), v);
    UpdateIcon();
    Invalidate();
}

void TTabSheet::SetTabAutoSize(bool v)
{
    FAutoSize = v;
    // The bounds take the measured size rounded to whole pixels. The tab's left and top are kept.
    if (v) {
        CalcSize();
        SetBounds(Left(), Top(), int32_t(std::lrint(FAutoWidth)), int32_t(std::lrint(FAutoHeight)));
    }
    if (FTabControl)
        FTabControl->RealignTabs();
}

void TTabSheet::SetImageIndex(int32_t v)
{
    if (v == FImageIndex)
        return;
    FImageIndex = v;
    UpdateIcon();
}

void TTabSheet::UpdateIcon() { Invalidate(); }

void TTabSheet::CalcSize()
{
    // The guard stops a nested measurement. Empty text leaves the cached sizes as they were, for
    // example still 0 after a caption change, so such a tab measures as 0.
    if (FSizeCalculating || GetText().isEmpty())
        return;
    FSizeCalculating = true;
    const TSize text = MeasureText(Font(), GetText());
    // Padding goes on both sides. For example, text of 40 × 15 gives 56 × 21.
    FAutoWidth = float(text.cx) + 2 * TextMarginH;
    FAutoHeight = float(text.cy) + 2 * TextMarginV;
    FSizeCalculating = false;
}

float TTabSheet::TabWidth()
{
    if (!FAutoSize)
        return Ui::TControl::Width();
    // Zero means not yet measured, so the first query after a caption or text change measures
    // again.
    if (FAutoWidth == 0)
        CalcSize();
    return FAutoWidth;
}

float TTabSheet::TabHeight()
{
    if (!FAutoSize)
        return Ui::TControl::Height();
    if (FAutoHeight == 0)
        CalcSize();
    return FAutoHeight;
}

void TTabSheet::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    // A left press on a tab makes its page the active one.
    if (button == mbLeft && FTabControl)
        FTabControl->SetActivePage(this);
}

void TTabSheet::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    // The key is offered only to the styled controls on the page's panel, in child order, and
    // stops at the first one that sets a result. It is not passed to the inherited handler.
    case CM_DIALOGKEY:
        // Each of the page's controls in turn, until one takes the key.
        if (FContent)
            for (int i = 0; i < FContent->ControlsCount() && m.Result == 0; ++i)
                if (auto* c = dynamic_cast<TStyledControlIntermediate*>(FContent->Controls(i)))
                    c->Dispatch(m);
        return;
    case CM_TEXTCHANGED:
        inherited::Dispatch(m);
        // Changed text clears the cached size so that the next layout measures it again.
        FAutoWidth = FAutoHeight = 0;
        if (FTabControl)
            FTabControl->RealignTabs();
        return;
    default: break;
    }
    inherited::Dispatch(m);
}

void TTabSheet::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // The panel's children are streamed as the sheet's own, so the panel itself never appears in a
    // form file.
    if (FContent)
        FContent->GetChildren(proc, root);
}

void TTabSheet::DefineProperties(TFiler& filer)
{
    inherited::DefineProperties(filer);
    // The design size of older form files: two integers, kept and otherwise unused.
    filer.DefineProperty(
        QStringLiteral("DesignSize"),
        [this](TReader& r) {
            r.ReadListBegin();
            FDesignSize.X = r.ReadInteger();
            FDesignSize.Y = r.ReadInteger();
            r.ReadListEnd();
        },
        {}, false);
}

void TTabSheet::Paint()
{
    TControlCanvas& canvas = Canvas();
    // With dots or no tabs the sheet draws itself as a filled ellipse over its bounds, coloured by
    // selection.
    const bool dot = FTabControl && (FTabControl->TabPosition() == tpDots || FTabControl->TabPosition() == tpNone);
    if (dot) {
        canvas.Pen().SetColor(TColor(0x303030));
        canvas.Brush().SetStyle(bsSolid);
        canvas.Brush().SetColor(FIsSelected ? TColor(0xC57210) : TColor(0xD0D0D0));
        canvas.Ellipse(0, 0, Width(), Height());
        return;
    }
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(FIsSelected ? TColor(0xFFFFFF) : TColor(0xE0E0E0));
    canvas.Pen().SetColor(TColor(0xA0A0A0));
    // The selected tab's rectangle reaches one pixel lower than the others.
    canvas.Rectangle(0, 0, Width(), Height() + (FIsSelected ? 1 : 0));
    canvas.Font().Assign(Font());
    canvas.Brush().SetStyle(bsClear);
    const TSize text = MeasureText(Font(), GetText());
    // The caption is centred by its measured extent. Integer division drops half pixels.
    canvas.TextOut((Width() - text.cx) / 2, (Height() - text.cy) / 2, GetText());
}

// ---- strip ----

TPageControlContent::TPageControlContent(TComponent* owner) : TWinControl(owner)
{
    SetName(QStringLiteral("TabControlContent_"));
    SetHitTest(false);
}

TPageControl* TPageControlContent::PageControl() const { return dynamic_cast<TPageControl*>(Parent()); }

void TPageControlContent::InsertChild(TVclControl* child)
{
    inherited::InsertChild(child);
    // Inserting a sheet relays out the tabs, except when the insert comes from inside RealignTabs.
    if (TPageControl* pc = PageControl(); pc && !pc->FRealigningTabs)
        pc->PagesChanged();
}

void TPageControlContent::RemoveChild(TVclControl* child)
{
    // The leaving sheet tells its page control once it is out of the strip (TTabSheet::SetParent).
    inherited::RemoveChild(child);
}

// ---- dots ----

// The dots of a page control with tpDots: the tabs keep their 8 × 8 places in the collapsed strip
// (where nothing of them shows), and this layer over the whole control draws a dot at each.
class TPageControl::TDotsOverlay : public Ui::TControl {
public:
    // Ignores hits, so presses over a dot reach whatever lies beneath.
    explicit TDotsOverlay(TPageControl* pageControl) : FPageControl(pageControl) { SetHitTest(false); }
    void Paint(Ui::TPlatformCanvas& canvas, const QRectF&) override
    {
        // Tab bounds are in strip coordinates. With tpDots the strip is collapsed at the origin,
        // so they match this overlay's coordinates. Tabs that are hidden or not sheets get no dot.
        for (int32_t i = 0; i < FPageControl->PageCount(); ++i) {
            TTabSheet* t = FPageControl->GetTabItem(i);
            if (!t || !t->TabVisible())
                continue;
            canvas.Fill().Kind = Ui::TBrushKind::Solid;
            canvas.Fill().Color = t->IsSelected() ? 0xFF1072C5 : 0xFF303030;
            canvas.FillEllipse(t->Ui::TControl::BoundsRect(), 1);
        }
    }

private:
    TPageControl* FPageControl;
};

// ---- tab control ----

void TCustomTabControl::SetStyle(TTabStyle v)
{
    if (v == FStyle)
        return;
    // Only the tab style draws over the parent's background.
    SetParentBackground(v == tsTabs);
    FStyle = v;
}

// ---- page control ----

void TPageControl::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    p.Boolean("FullSize", &TPageControl::FullSize, &TPageControl::SetFullSize).Default(0);
    p.Boolean("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine).Default(0);
    p.Enum("Style", &TCustomTabControl::Style, &TCustomTabControl::SetStyle, TabStyleNames()).Default(tsTabs);
    p.Float("TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight, TFloatType::ftSingle);
    p.Integer("TabIndex", &TPageControl::TabIndex, &TPageControl::SetTabIndex).Default(-1);
    p.Enum("TabPosition", &TPageControl::TabPosition, &TPageControl::SetTabPosition, TabPositionNames()).Default(tpTop);
    p.Object("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
    p.Object("Images", &TPageControl::Images, &TPageControl::SetImages);
    p.Method("OnChange", &TPageControl::OnChange);
}

// The strip, the no-items panel and the dots overlay are created in that order, so the overlay
// starts on top. It exists before SetBounds triggers the first layout.
TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner), FImageChangeLink(std::make_unique<TChangeLink>())
{
    FControlStyle |= csParentBackground | csAcceptsControls;
    SetStyleLookup(QStringLiteral("TabControlStyle"));
    FContent = new TPageControlContent(this);
    FContent->SetParent(this);
    FNoItemsContent = new TWinControl(this);
    FNoItemsContent->SetName(QStringLiteral("NoItemsContent_"));
    FNoItemsContent->SetHitTest(false);
    FNoItemsContent->SetParent(this);
    FDots = std::make_unique<TDotsOverlay>(this);
    FDots->SetVisible(false);
    FDots->SetParent(this);
    SetAutoCapture(true);
    SetBounds(0, 0, 200, 200);
    // Icons are reapplied only for changes of the image list currently assigned.
    FImageChangeLink->OnChange = [this](TObject* sender) {
        if (sender == FImages)
            ReapplyIcons();
    };
}

TPageControl::~TPageControl()
{
    // The link is unregistered before it is freed, so the image list keeps no pointer to it.
    if (FImages)
        FImages->UnRegisterChanges(FImageChangeLink.get());
    FImageChangeLink.reset();
    FDots.reset();
}

TWinControl* TPageControl::InsertionTarget(TVclControl* child)
{
    // The strip, the no-items panel and tab content panels become direct children. Sheets go into
    // the strip. Any other control lands on the active page's panel, or on the no-items panel when
    // no page is active.
    if (!FContent || !FNoItemsContent || child == FContent || child == FNoItemsContent || dynamic_cast<TTabItemContent*>(child))
        return this;
    if (dynamic_cast<TTabSheet*>(child))
        return FContent;
    if (TTabSheet* page = ActivePage())
        return page->FContent;
    return FNoItemsContent;
}

void TPageControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    FContent->GetChildren(proc, root);
}

void TPageControl::GetTabOrderList(std::vector<TVclControl*>& list)
{
    // Tabbing only walks the active page's controls. Without an active page the list stays empty.
    if (TTabSheet* page = ActivePage())
        page->FContent->GetTabOrderList(list);
}

int32_t TPageControl::PageCount() const { return FContent ? FContent->ControlsCount() : 0; }

TTabSheet* TPageControl::GetTabItem(int32_t index) const
{
    // Null for an index outside the strip or for a strip child that is not a sheet.
    if (!FContent || index < 0 || index >= FContent->ControlsCount())
        return nullptr;
    return dynamic_cast<TTabSheet*>(FContent->Controls(index));
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    // A page that is not in this control's strip, or a null page, means no active page (-1).
    const int32_t index = page && page->Parent() == FContent ? page->PageIndex() : -1;
    if (Loading()) {
        // While loading, only the index is stored. Loaded applies the selection later.
        FTabIndex = index;
        return;
    }
    SetTabIndex(index);
}

void TPageControl::SetActivePageIndex(int32_t v)
{
    if (v < 0 || v >= PageCount())
        v = -1;
    SetTabIndex(v);
}

void TPageControl::SetTabIndex(int32_t v)
{
    // Anything outside -1 up to PageCount() - 1 becomes -1. For example, 5 with three pages
    // deselects every page.
    if (v < -1 || v >= PageCount())
        v = -1;
    // An unchanged index does nothing, so OnChange fires only on a real change, after the old page
    // is deselected, the new one selected and the layout redone.
    if (v == FTabIndex)
        return;
    if (Loading()) {
        FTabIndex = v;
        return;
    }
    if (TTabSheet* old = ActivePage())
        old->SetIsSelected(false);
    FTabIndex = v;
    if (TTabSheet* now = ActivePage())
        now->SetIsSelected(true);
    Realign();
    DoChange();
}

void TPageControl::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TPageControl::SetTabHeight(float v)
{
    // While the style fixes the tab height (FFixedTabHeight), property writes are ignored.
    if (v == FTabHeight || FFixedTabHeight)
        return;
    FTabHeight = v;
    for (int32_t i = 0; i < PageCount(); ++i)
        if (TTabSheet* t = GetTabItem(i))
            t->Ui::TControl::SetHeight(v);
    RealignTabs();
}

void TPageControl::SetFullSize(bool v)
{
    FFullSize = v;
    RealignTabs();
}

void TPageControl::SetMultiLine(bool v)
{
    FMultiLine = v;
    // Multi-line needs a new window handle when one already exists.
    if (HandleAllocated())
        RecreateWnd();
    RealignTabs();
}

void TPageControl::SetTabPosition(TTabPosition v)
{
    if (v == FTabPosition)
        return;
    const bool leavingDots = FTabPosition == tpDots;
    FTabPosition = v;
    for (int32_t i = 0; i < PageCount(); ++i)
        if (TTabSheet* t = GetTabItem(i)) {
            // Leaving dots clears the style lookup and entering dots sets the dot style, so a
            // change straight between other positions leaves each tab's lookup untouched.
            if (leavingDots)
                t->SetStyleLookup(QString());
            if (v == tpDots)
                t->SetStyleLookup(QStringLiteral("tabdotstyle"));
            t->Invalidate();
        }
    RealignTabs();
}

void TPageControl::ApplyTabStyle(Ui::TStyleElement* style)
{
    // The flag is cleared around SetTabHeight so that the style's value passes its guard. It is
    // then set, so later property writes cannot override the style's height. A style can only turn
    // FullSize on.
    FFixedTabHeight = false;
    if (!style)
        return;
    if (style->Find(QStringLiteral("FullSize")))
        FFullSize = true;
    if (Ui::TStyleElement* h = style->Find(QStringLiteral("TabHeight"))) {
        FFixedTabHeight = false;
        SetTabHeight(h->Text.toFloat());
        FFixedTabHeight = true;
    }
    RealignTabs();
}

void TPageControl::SetImages(TCustomImageList* v)
{
    if (v == FImages)
        return;
    if (FImages)
        FImages->UnRegisterChanges(FImageChangeLink.get());
    FImages = v;
    if (v) {
        v->RegisterChanges(FImageChangeLink.get());
        // The free notification lets Notification clear FImages when the list is destroyed.
        v->FreeNotification(this);
    }
    ReapplyIcons();
}

void TPageControl::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FImages) {
        FImages = nullptr;
        ReapplyIcons();
    }
}

void TPageControl::ReapplyIcons()
{
    for (int32_t i = 0; i < PageCount(); ++i)
        if (TTabSheet* t = GetTabItem(i))
            t->UpdateIcon();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
    const int32_t count = PageCount();
    if (count == 0)
        return nullptr;
    // Without a usable current page, searching forward starts from the last page, so index 0 is
    // checked first, and searching backward starts from 0, so the last page is checked first.
    int32_t start = current ? current->PageIndex() : -1;
    if (start < 0)
        start = goForward ? count - 1 : 0;
    int32_t i = start;
    do {
        // Wraps around both ways. For example, with three pages and current index 0, going
        // backward checks 2, then 1, then 0 itself last.
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        TTabSheet* page = GetTabItem(i);
        if (!checkTabVisible || page->TabVisible())
            return page;
    } while (i != start);
    // Reached only when no page qualifies: the page at the start index is returned, whatever its
    // visibility.
    return GetTabItem(start);
}

void TPageControl::PagesChanged()
{
    if (FRealigningTabs)
        return;
    RealignTabs();
}

void TPageControl::Loaded()
{
    inherited::Loaded();
    // Applies the selection that SetActivePage or SetTabIndex stored during loading.
    if (TTabSheet* page = ActivePage())
        page->SetIsSelected(true);
    RealignTabs();
}

void TPageControl::Realign()
{
    inherited::Realign();
    // Tab bounds set during the layout can cause a realign, and the flag stops it from re-entering
    // the layout.
    if (!FRealigningTabs)
        RealignTabs();
}

void TPageControl::RealignTabs()
{
    if (FRealigningTabs || !FContent)
        return;
    // During loading or destruction the strip is only collapsed. Loaded runs the full layout
    // later.
    if (ComponentState() & (csLoading | csDestroying)) {
        FContent->Ui::TControl::SetHeight(0);
        return;
    }
    // With no pages, only the content area is placed, and the strip and no-items panel keep their
    // bounds.
    if (PageCount() == 0) {
        PlaceContents();
        return;
    }
    FRealigningTabs = true;
    try {
        const float width = Ui::TControl::Width();
        const float height = Ui::TControl::Height();
        // 1. Natural sizes, the tallest tab, the visible tabs, the rows of a multi-line strip.
        float tallest = 0;
        int32_t visible = 0;
        int32_t rows = 1;
        float rowWidth = 0;
        std::vector<TTabSheet*> tabs;
        for (int32_t i = 0; i < PageCount(); ++i) {
            TTabSheet* t = GetTabItem(i);
            if (!t || !t->TabVisible())
                continue;
            tabs.push_back(t);
            // Each tab's height plus its vertical margins, rounded to whole pixels.
            tallest = std::max(tallest, float(std::lrint(t->TabHeight() + MarginSum(t, false))));
            ++visible;
            if (FMultiLine) {
                const float w = t->TabWidth() + MarginSum(t, true);
                // A tab that would overflow a non-empty row starts a new one. For example, width
                // 200 and three 80-wide tabs make two rows.
                if (rowWidth + w > width && rowWidth > 0) {
                    ++rows;
                    rowWidth = 0;
                }
                rowWidth += w;
            }
        }
        // 2. The tab height.
        float tabHeight = FTabHeight > 0 ? FTabHeight : std::max(tallest, 5.0f);
        if (visible == 0)
            tabHeight = 0;
        // 3. The width each tab gets at full size.
        float available = width;
        if (FFullSize && visible > 0)
            available = std::nearbyint(available / float(visible));
        // 4. The strip.
        switch (FTabPosition) {
        case tpTop: FContent->Ui::TControl::SetBounds(0, 0, width, float(rows) * tabHeight); break;
        case tpBottom: FContent->Ui::TControl::SetBounds(0, height - float(rows) * tabHeight, width, float(rows) * tabHeight); break;
        case tpNone:
        case tpDots: FContent->Ui::TControl::SetBounds(0, 0, 0, 0); break;
        default: break;
        }
        // PlaceContents reads the strip height to leave room above or below the pages.
        FStripHeight = FContent->Ui::TControl::Height();
        FRows = rows;
        // The no-items panel covers the same area as the strip and is hidden when no strip is
        // shown.
        FNoItemsContent->Ui::TControl::SetBounds(FContent->Left(), FContent->Top(), FContent->Ui::TControl::Width(), FStripHeight);
        FNoItemsContent->Ui::TControl::SetVisible(FTabPosition != tpNone && FTabPosition != tpDots);
        if (FTabPosition == tpDots) {
            // 5. Dots: centred near the bottom, one per visible page.
            // The dots sit in the page control, not in the collapsed strip.
            float x = std::trunc((width - float(PageCount() * DotSpacing)) / 2);
            const float y = height - 20;
            for (TTabSheet* t : tabs) {
                t->Ui::TControl::SetBounds(x + 1, y + 1, DotSize, DotSize);
                x += DotSpacing;
            }
        } else if (FTabPosition == tpNone) {
            for (TTabSheet* t : tabs)
                t->Ui::TControl::SetBounds(0, TabOutOfSight, t->TabWidth(), t->TabHeight());
        } else {
            // 6. Tabs left to right.
            float x = 0, y = 0;
            std::vector<TTabSheet*> row;
            // Spreads the row's leftover width evenly over its tabs and lays them out again from
            // the left. For example, width 200 with two 80-wide tabs and no margins gives each tab
            // 100.
            auto widenRow = [&](std::vector<TTabSheet*>& r) {
                if (r.empty())
                    return;
                float used = 0;
                for (TTabSheet* t : r)
                    used += t->Ui::TControl::Width() + MarginSum(t, true);
                const float extra = (width - used) / float(r.size());
                float at = 0;
                for (TTabSheet* t : r) {
                    const Ui::TBounds& m = t->Ui::TControl::Margins();
                    const float w = t->Ui::TControl::Width() + extra;
                    t->Ui::TControl::SetBounds(at + m.Left, t->Ui::TControl::Top(), w, t->Ui::TControl::Height());
                    at += w + m.Left + m.Right;
                }
            };
            for (size_t i = 0; i < tabs.size(); ++i) {
                TTabSheet* t = tabs[i];
                const Ui::TBounds& m = t->Ui::TControl::Margins();
                // Only the first tab adds its left offset and only the last adds its right offset
                // to its width.
                const float left = i == 0 ? t->FLeftOffset : 0;
                const float right = i + 1 == tabs.size() ? t->FRightOffset : 0;
                if (FFullSize) {
                    // Each tab takes the share but never more than the width still left. For
                    // example, 200 split three ways gives 67, 67 and 66.
                    const float w = std::min(available, width - x);
                    t->Ui::TControl::SetBounds(x + m.Left, y + m.Top, w, FStripHeight - m.Top);
                    x += w + m.Left + m.Right;
                } else if (FMultiLine) {
                    const float w = t->TabWidth() + left + right;
                    if (x + w + m.Left + m.Right > width && x > 0) {
                        // The row just finished is widened only when the strip has several rows.
                        if (rows > 1)
                            widenRow(row);
                        row.clear();
                        x = 0;
                        y += tabHeight;
                    }
                    t->Ui::TControl::SetBounds(x + m.Left, y + m.Top, w, tabHeight - m.Top);
                    row.push_back(t);
                    x += w + m.Left + m.Right;
                } else {
                    const float w = t->TabWidth() + left + right;
                    const bool fits = x + m.Left + w <= width;
                    // In single-line mode a tab that does not fit is moved out of sight. x keeps
                    // advancing, so every later tab is hidden too.
                    t->Ui::TControl::SetBounds(x + m.Left, fits ? y + m.Top : TabOutOfSight, w, tabHeight - m.Top);
                    x += w + m.Left + m.Right;
                }
            }
            // 7. The last row fills the width too.
            if (FMultiLine && rows > 1)
                widenRow(row);
        }
        PlaceContents();
    } catch (...) {
        // The flag is cleared before rethrowing so that later layouts are not blocked.
        FRealigningTabs = false;
        throw;
    }
    FRealigningTabs = false;
}

void TPageControl::PlaceContents()
{
    const float width = Ui::TControl::Width();
    const float height = Ui::TControl::Height();
    const Ui::TBounds& own = Ui::TControl::Margins();
    TTabSheet* active = ActivePage();
    for (int32_t i = 0; i < PageCount(); ++i) {
        TTabSheet* t = GetTabItem(i);
        if (!t || !t->FContent)
            continue;
        TWinControl* c = t->FContent;
        const Ui::TBounds& m = c->Ui::TControl::Margins();
        // Below the strip for tpTop. For other positions the panel starts at its margin and the
        // strip height comes off the bottom.
        const float top = m.Top + (FTabPosition == tpTop ? FStripHeight : 0);
        // The page sliding in keeps the place the slide has given it.
        const float left = FTransitionRunning && t == FTransitionTabs[1] ? c->Ui::TControl::Left() : m.Left;
        c->Ui::TControl::SetBounds(left, top, width - own.Left - own.Right - m.Left - m.Right,
                                   height - FStripHeight - own.Top - own.Bottom - m.Top - m.Bottom);
        // Only the active page and the two pages of a running slide are shown. Each shown panel is
        // raised above the hidden ones.
        const bool show = t == active || t == FTransitionTabs[0] || t == FTransitionTabs[1];
        c->TVclControl::SetVisible(show);
        if (show)
            c->BringToFront();
    }
    if (FNoItemsContent->Visible())
        FNoItemsContent->BringToFront();
    // The tabs over the pages, the dots over everything.
    FContent->BringToFront();
    if (!FDots)
        return; // still being made
    // The overlay covers the whole control and is shown only for tpDots.
    FDots->SetBounds(0, 0, width, height);
    FDots->SetVisible(FTabPosition == tpDots);
    FDots->BringToFront();
    FDots->Repaint();
}

void TPageControl::Paint(Ui::TPlatformCanvas& canvas, const QRectF& dirty)
{
    inherited::Paint(canvas, dirty);
}

void TPageControl::SetActiveTabWithTransition(TTabSheet* page, TTabTransition transition, TTabTransitionDirection direction)
{
    TTabSheet* old = ActivePage();
    // Any transition other than a slide, a missing page or the same page switches at once.
    if (transition != TTabTransition::Slide || !page || !old || page == old) {
        SetActivePage(page);
        return;
    }
    TWinControl* oldContent = old->FContent;
    TWinControl* newContent = page->FContent;
    FTransitionTabs[0] = old;
    FTransitionTabs[1] = page;
    // Both pages stay visible through PlaceContents, and the incoming page keeps its animated
    // left, from SetActivePage on.
    FTransitionRunning = true;
    const float width = oldContent->Ui::TControl::Width();
    const float target = oldContent->Ui::TControl::Left();
    SetActivePage(page);
    // Normal slides in from the right, one page width away. Any other direction slides in from the
    // left.
    const float start = direction == TTabTransitionDirection::Normal ? target + width : target - width;
    newContent->Ui::TControl::SetPosition(QPointF(start, newContent->Ui::TControl::Top()));
    QVariantAnimation animation;
    animation.setStartValue(int(start));
    animation.setEndValue(int(target));
    animation.setDuration(500);
    animation.setEasingCurve(QEasingCurve::Linear);
    // Positions step in whole pixels over 500 ms, moving only the incoming panel.
    QObject::connect(&animation, &QVariantAnimation::valueChanged, [newContent](const QVariant& v) {
        newContent->Ui::TControl::SetPosition(QPointF(v.toInt(), newContent->Ui::TControl::Top()));
    });
    QEventLoop loop;
    QObject::connect(&animation, &QVariantAnimation::finished, &loop, &QEventLoop::quit);
    animation.start();
    // The call blocks in a nested event loop until the animation finishes. The loop is entered
    // only while the animation runs, because only its finished signal ends the loop.
    if (animation.state() == QAbstractAnimation::Running)
        loop.exec();
    FTransitionTabs[0] = FTransitionTabs[1] = nullptr;
    FTransitionRunning = false;
    // With the slide state cleared, the layout puts the incoming page at its margin and hides the
    // old one.
    RealignTabs();
    QCoreApplication::processEvents();
}
