/*
 * Lets the user drag a thin bar to resize the aligned sibling beside it. MouseDown finds that
 * sibling with FindResizeControl and stores it in FControl. It also derives FMaxSize from the room
 * the parent leaves and records the press point. Each MouseMove turns the mouse offset into a
 * clamped size with CalcSplitSize, lets DoCanResize adjust or refuse it, and applies it through
 * UpdateControlSize, which fires OnMoved. MouseUp ends the drag through StopSizing. SetSplitSize
 * goes through the same DoCanResize and UpdateControlSize path, with OnMoved held aside so that it
 * does not fire.
 */
#include "Compat/Controls/Splitter.h"

#include "Compat/Graphics/IntegerIdents.h"

#include <cmath>

namespace {

using Ui::TAlignLayout;

// std::lrint rounds under the current rounding mode, which by default is to nearest with halves to
// even, so 2.5 gives 2 and 3.5 gives 4.
int32_t RoundF(double v) { return int32_t(std::lrint(v)); }

// A splitter with one of these alignments sits at a side of its parent, so it resizes widths;
// IsVerticalAlign covers the top and bottom cases, which resize heights.
bool IsHorizontalAlign(TAlignLayout a)
{
    return a == TAlignLayout::Left || a == TAlignLayout::Right || a == TAlignLayout::MostLeft || a == TAlignLayout::MostRight;
}

bool IsVerticalAlign(TAlignLayout a)
{
    return a == TAlignLayout::Top || a == TAlignLayout::Bottom || a == TAlignLayout::MostTop || a == TAlignLayout::MostBottom;
}

} // namespace

void TSplitter::DeclareProperties(TPropertyList& p)
{
    // The Color and Cursor defaults match what the constructor sets, so an unchanged splitter
    // streams neither property.
    p.Integer("Color", &TVclControl::Color, &TVclControl::SetColor).Named(ColorTypeName).Default(0xEBE5E1);
    p.Integer("Cursor", &TVclControl::Cursor, &TVclControl::SetCursor).Named(CursorTypeName).Default(crHSplit);
    p.Integer("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30);
    p.Integer("MaxSize", &TSplitter::MaxSize, &TSplitter::SetMaxSize);
    p.Boolean("Visible", &TVclControl::Visible, &TVclControl::SetVisible).Default(true);
    p.Boolean("AllowDrag", &TSplitter::AllowDrag, &TSplitter::SetAllowDrag).Default(true);
    p.Integer("Left", &TVclControl::Left, &TVclControl::SetLeft);
    p.Integer("Top", &TVclControl::Top, &TVclControl::SetTop);
    p.Integer("Width", &TVclControl::Width, &TVclControl::SetWidth);
    p.Integer("Height", &TVclControl::Height, &TVclControl::SetHeight);
    p.Method("OnCanResize", &TSplitter::OnCanResize);
    p.Method("OnMoved", &TSplitter::OnMoved);
}

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner)
{
    SetAlign(TAlignLayout::Left);
    SetWidth(2);
    SetColor(0xEBE5E1);
    SetCursor(crHSplit);
    FIsStyledControl = false;
    SetAutoCapture(true);
}

bool TSplitter::IsHorizontal() const { return IsHorizontalAlign(Align()); }

Ui::TControl* TSplitter::FindResizeControl() const
{
    Ui::TControl* parent = Parent();
    if (!parent)
        return nullptr;
    const TAlignLayout align = Align();
    const QPointF pos = Position();
    // The probe point lies one pixel outside the splitter, on the side where the resized sibling
    // is. For example, a Left splitter at (100, 0) probes (99, 0), and a Right splitter at x 100
    // and 2 wide probes (103, 0). Alignments not listed here find nothing.
    QPointF p;
    switch (align) {
    case TAlignLayout::Top: p = QPointF(pos.x(), pos.y() - 1); break;
    case TAlignLayout::Left:
    case TAlignLayout::MostLeft: p = QPointF(pos.x() - 1, pos.y()); break;
    case TAlignLayout::Right:
    case TAlignLayout::MostRight: p = QPointF(pos.x() + Ui::TControl::Width() + 1, pos.y()); break;
    case TAlignLayout::Bottom: p = QPointF(pos.x(), pos.y() + Ui::TControl::Height() + 1); break;
    default: return nullptr;
    }
    // A zero-size rectangle would never contain the probe point, so it is widened by one pixel
    // towards the probe: backwards for Top and Left splitters, forwards for the others.
    const bool towardsStart = align == TAlignLayout::Top || align == TAlignLayout::Left || align == TAlignLayout::MostLeft;
    const bool horizontal = IsHorizontalAlign(align);
    // Only visible siblings aligned along the same axis qualify, and the first one in the parent's
    // control order that contains the probe point is returned.
    for (int i = 0; i < parent->ControlsCount(); ++i) {
        Ui::TControl* c = parent->Controls(i);
        if (c == this || !c->Visible())
            continue;
        if (horizontal ? !IsHorizontalAlign(c->Align()) : !IsVerticalAlign(c->Align()))
            continue;
        QRectF r = c->BoundsRect();
        // A control squeezed to nothing is still found beside the splitter.
        if (r.width() == 0) {
            if (towardsStart)
                r.setLeft(r.left() - 1);
            else
                r.setRight(r.right() + 1);
        }
        if (r.height() == 0) {
            if (towardsStart)
                r.setTop(r.top() - 1);
            else
                r.setBottom(r.bottom() + 1);
        }
        // Right and bottom edges count as inside, as the platform's rectangles answer it.
        if (p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom())
            return c;
    }
    return nullptr;
}

int32_t TSplitter::SplitSize()
{
    Ui::TControl* c = FindResizeControl();
    if (!c)
        return 0;
    return RoundF(IsHorizontal() ? c->Width() : c->Height());
}

void TSplitter::SetSplitSize(int32_t v)
{
    // UpdateControlSize works on FControl, so it is set here and cleared again at the end.
    FControl = FindResizeControl();
    if (!FControl)
        return;
    int32_t size = v;
    if (!DoCanResize(size))
        return;
    FNewSize = size;
    // Reading the current size first lets UpdateControlSize skip the work when the requested size
    // equals it.
    FOldSize = RoundF(IsHorizontal() ? FControl->Width() : FControl->Height());
    // OnMoved is moved out while the size is applied, so that UpdateControlSize does not fire it,
    // and it is put back on both the normal path and the exception path.
    TNotifyEvent moved = std::move(OnMoved);
    OnMoved = nullptr;
    try {
        UpdateControlSize();
    } catch (...) {
        OnMoved = std::move(moved);
        throw;
    }
    OnMoved = std::move(moved);
    FControl = nullptr;
}

bool TSplitter::CanResize(int32_t& newSize)
{
    bool accept = true;
    if (OnCanResize)
        OnCanResize(this, newSize, accept);
    return accept;
}

bool TSplitter::DoCanResize(int32_t& newSize)
{
    if (newSize <= FMinSize)
        newSize = FMinSize;
    // The handler gets its say (it may refuse or change the size); a size it returns below the
    // minimum is raised again.
    if (!CanResize(newSize))
        return false;
    if (newSize < FMinSize)
        newSize = FMinSize;
    return true;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    Ui::TControl* parent = Parent();
    // Presses of other buttons, presses on an unparented splitter and presses with AllowDrag off
    // start no drag.
    if (button != mbLeft || !parent || !FAllowDrag)
        return;
    FPressed = true;
    FDownPos = {x, y};
    FControl = FindResizeControl();
    if (!FControl)
        return;
    const bool horizontal = IsHorizontal();
    const Ui::TBounds& padding = parent->Padding();
    // The largest size starts from the parent's extent less MinSize and less the padding on that
    // axis. Every sibling aligned on the same axis is then subtracted with its margins, the
    // splitter itself and FControl included, and FControl's own size is added back. Example:
    // parent 500 wide, no padding or margins, MinSize 30, splitter 2, sibling 100: 500 − 30 = 470,
    // 470 − 2 − 100 = 368, 368 + 100 = 468.
    int32_t max = RoundF(horizontal ? parent->Width() : parent->Height()) - FMinSize;
    max -= RoundF(horizontal ? padding.Left + padding.Right : padding.Top + padding.Bottom);
    for (int i = 0; i < parent->ControlsCount(); ++i) {
        Ui::TControl* c = parent->Controls(i);
        const Ui::TBounds& m = c->Margins();
        if (horizontal && IsHorizontalAlign(c->Align()))
            max = RoundF(max - (c->Width() + m.Left + m.Right));
        else if (!horizontal && IsVerticalAlign(c->Align()))
            max = RoundF(max - (c->Height() + m.Top + m.Bottom));
    }
    max += RoundF(horizontal ? FControl->Width() : FControl->Height());
    // Each press replaces whatever value the MaxSize property held.
    FMaxSize = max;
    FOldSize = RoundF(horizontal ? FControl->Width() : FControl->Height());
    // At the press point the offset is 0, so this yields the current size clamped between MinSize
    // and FMaxSize.
    CalcSplitSize(x, y, FNewSize, FSplit);
}

void TSplitter::CalcSplitSize(int32_t x, int32_t y, int32_t& newSize, int32_t& split) const
{
    // split is the mouse offset along the splitter's axis since the press. For Right and Bottom
    // splitters, moving towards larger coordinates shrinks the sibling, hence the subtraction
    // below.
    split = IsHorizontal() ? x - FDownPos.X : y - FDownPos.Y;
    const int32_t w = RoundF(FControl->Width());
    const int32_t h = RoundF(FControl->Height());
    int32_t s = 0;
    const TAlignLayout align = Align();
    switch (align) {
    case TAlignLayout::Top: s = h + split; break;
    case TAlignLayout::Left:
    case TAlignLayout::MostLeft: s = w + split; break;
    case TAlignLayout::Right:
    case TAlignLayout::MostRight: s = w - split; break;
    case TAlignLayout::Bottom: s = h - split; break;
    default: break;
    }
    newSize = s;
    if (newSize < FMinSize)
        newSize = FMinSize;
    else if (newSize > FMaxSize)
        newSize = FMaxSize;
    // When clamping changed the size, split is pulled back by the same amount. Example: Left
    // splitter, width 100, MinSize 30, offset −90: s = 10, newSize = 30, split = −90 + 20 = −70.
    if (s != newSize) {
        if (align == TAlignLayout::Right || align == TAlignLayout::Bottom || align == TAlignLayout::MostRight)
            split += s - newSize;
        else
            split += newSize - s;
    }
}

void TSplitter::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    if (!FPressed || !FControl)
        return;
    int32_t newSize = 0, split = 0;
    CalcSplitSize(x, y, newSize, split);
    if (DoCanResize(newSize)) {
        FNewSize = newSize;
        FSplit = split;
        UpdateControlSize();
    }
}

void TSplitter::UpdateControlSize()
{
    // Equal sizes return early, so repeated moves that clamp to the same size neither resize the
    // sibling nor fire OnMoved.
    if (FNewSize == FOldSize || !FControl)
        return;
    const QRectF r = FControl->BoundsRect();
    switch (Align()) {
    case TAlignLayout::Left:
    case TAlignLayout::MostLeft: FControl->SetBounds(float(r.x()), float(r.y()), float(FNewSize), float(r.height())); break;
    case TAlignLayout::Right:
    case TAlignLayout::MostRight:
        // For Right and Bottom splitters the far edge stays put and the near edge moves. Example:
        // x 300, width 100, new size 120 gives x 280.
        FControl->SetBounds(float(r.x() + r.width() - FNewSize), float(r.y()), float(FNewSize), float(r.height()));
        break;
    case TAlignLayout::Bottom:
        FControl->SetBounds(float(r.x()), float(r.y() + r.height() - FNewSize), float(r.width()), float(FNewSize));
        break;
    case TAlignLayout::Top: FControl->SetBounds(float(r.x()), float(r.y()), float(r.width()), float(FNewSize)); break;
    default: break;
    }
    if (OnMoved)
        OnMoved(this);
    FOldSize = FNewSize;
}

void TSplitter::StopSizing()
{
    // This runs on every mouse up, so OnMoved fires there even when no drag took place.
    FControl = nullptr;
    if (OnMoved)
        OnMoved(this);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseUp(button, shift, x, y);
    StopSizing();
    FPressed = false;
}

void TSplitter::Paint()
{
    // Two one-pixel lines along the splitter's long axis: down a side splitter, across a top or
    // bottom one (drawn down, a wide splitter would show two short ticks at its left end). Filled
    // as rectangles so that each covers its pixels exactly.
    TControlCanvas& canvas = Canvas();
    const bool across = IsVerticalAlign(Align());
    const TRect first = across ? TRect{0, 0, Width(), 1} : TRect{0, 0, 1, Height()};
    const TRect second = across ? TRect{0, 1, Width(), 2} : TRect{1, 0, 2, Height()};
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(Color());
    canvas.FillRect(first);
    // The second line is always this fixed grey, whatever Color is set to.
    canvas.Brush().SetColor(TColor(0xB8B8B8));
    canvas.FillRect(second);
}
