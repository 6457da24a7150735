/*
 * Implements a scroll bar whose value is clamped into its range by every setter, painted as a grey
 * track and thumb, and driven by presses that either grab the thumb or page. It also implements a
 * viewport calculator that clamps positions between its target points and moves by drag deltas or
 * wheel offsets. The range setters re-clamp through SetValue, so shrinking a range can move the
 * value and fire a change. Both classes keep an update count that suppresses notification; only
 * the scroll bar delivers the held-back change when the count returns to zero.
 */
#include "Platform/Ui/ScrollBarControl.h"

#include "Platform/Ui/PlatformBitmap.h"

#include <algorithm>
#include <cmath>

namespace Ui {

// ---- scroll bar ----

TScrollBar::TScrollBar(TComponent* owner, TOrientation orientation) : TControl(owner), FOrientation(orientation)
{
    SetAutoCapture(true);
    if (orientation == TOrientation::Vertical)
        SetBounds(0, 0, 16, 100);
    else
        SetBounds(0, 0, 100, 16);
}

void TScrollBar::SetMin(double v)
{
    if (v == FMin)
        return;
    FMin = v;
    // Re-clamp the current value into the new range; this may fire OnChange.
    SetValue(FValue);
    Repaint();
}

void TScrollBar::SetMax(double v)
{
    if (v == FMax)
        return;
    FMax = v;
    SetValue(FValue);
    Repaint();
}

void TScrollBar::SetViewportSize(double v)
{
    if (v == FViewportSize)
        return;
    FViewportSize = std::max(0.0, v);
    SetValue(FValue);
    Repaint();
}

void TScrollBar::SetValue(double v)
{
    // The highest allowed value. For example, Min 0, Max 100 and ViewportSize 30 give 70; when the
    // viewport exceeds the range, top falls back to Min so the clamp bounds stay ordered.
    const double top = std::max(FMin, FMax - FViewportSize);
    v = std::clamp(v, FMin, top);
    if (v == FValue)
        return;
    FValue = v;
    Repaint();
    Changed();
}

void TScrollBar::Changed()
{
    // Inside an update bracket, only remember that a change happened.
    if (FUpdating > 0) {
        FChangedInUpdate = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

void TScrollBar::EndUpdate()
{
    // Only the outermost EndUpdate delivers the held-back change; an EndUpdate with the count
    // already at 0 does nothing.
    if (FUpdating > 0 && --FUpdating == 0 && FChangedInUpdate) {
        FChangedInUpdate = false;
        Changed();
    }
}

double TScrollBar::TrackLength() const { return FOrientation == TOrientation::Vertical ? Height() : Width(); }

QRectF TScrollBar::ThumbRect() const
{
    const double range = FMax - FMin;
    const double track = TrackLength();
    // By default the thumb fills the whole track, as when the range is empty or the viewport
    // covers all of it.
    double start = 0, length = track;
    if (range > 0 && FViewportSize < range) {
        // The thumb length is proportional to the viewport, with a minimum of 8 pixels, and its
        // start maps Value over Min … Max − ViewportSize onto the free track. For example, track
        // 100, range 100, viewport 25 and value 50 give length 25 and start 75 × 50 / 75 = 50; the
        // 1e-9 avoids division by zero.
        length = std::max(8.0, track * FViewportSize / range);
        start = (track - length) * (FValue - FMin) / std::max(1e-9, range - FViewportSize);
    }
    if (FOrientation == TOrientation::Vertical)
        return QRectF(2, start, std::max(0.0, Width() - 4.0), length);
    return QRectF(start, 2, length, std::max(0.0, Height() - 4.0));
}

void TScrollBar::Paint(TPlatformCanvas& canvas, const QRectF&)
{
    canvas.Fill().Kind = TBrushKind::Solid;
    canvas.Fill().Color = 0xFFF0F0F0;
    canvas.FillRect(LocalRect(), Opacity);
    canvas.Fill().Color = FDraggingThumb ? 0xFF606060 : 0xFFA0A0A0;
    canvas.FillRect(ThumbRect(), Opacity);
}

void TScrollBar::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft)
        return;
    const QRectF thumb = ThumbRect();
    const bool vertical = FOrientation == TOrientation::Vertical;
    const double at = vertical ? y : x;
    const double thumbStart = vertical ? thumb.top() : thumb.left();
    const double thumbEnd = vertical ? thumb.bottom() : thumb.right();
    // A press on the thumb starts a drag and records where in the thumb it landed, so the thumb
    // does not jump under the pointer.
    if (at >= thumbStart && at <= thumbEnd) {
        FDraggingThumb = true;
        FDragOffset = at - thumbStart;
        Repaint();
        return;
    }
    // A press on the track pages towards the press.
    SetValue(FValue + (at < thumbStart ? -FViewportSize : FViewportSize));
}

void TScrollBar::MouseMove(TShiftState shift, float x, float y)
{
    inherited::MouseMove(shift, x, y);
    if (!FDraggingThumb)
        return;
    const QRectF thumb = ThumbRect();
    const bool vertical = FOrientation == TOrientation::Vertical;
    const double length = vertical ? thumb.height() : thumb.width();
    // free is the distance the thumb can travel; when there is none, a drag does not change the
    // value.
    const double free = TrackLength() - length;
    if (free <= 0)
        return;
    const double start = (vertical ? y : x) - FDragOffset;
    // This inverts ThumbRect's mapping: the thumb start as a fraction of the free track becomes
    // the same fraction of Max − Min − ViewportSize, and SetValue clamps any overshoot.
    SetValue(FMin + start / free * (FMax - FMin - FViewportSize));
}

void TScrollBar::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    inherited::MouseUp(button, shift, x, y);
    if (FDraggingThumb) {
        // Ending the drag repaints the thumb in its lighter idle colour.
        FDraggingThumb = false;
        Repaint();
    }
}

// ---- animation calculator ----

void TAniCalculations::SetTargets(const std::vector<TTarget>& targets)
{
    FTargets = targets;
    // Re-clamp the position against the new targets; this may fire OnChanged.
    SetViewportPosition(FViewportPosition);
}

QPointF TAniCalculations::MinTarget() const
{
    for (const TTarget& t : FTargets)
        if (t.TargetType == TTargetType::Min)
            return t.Point;
    // A missing target yields the point (0, 0).
    return {};
}

QPointF TAniCalculations::MaxTarget() const
{
    for (const TTarget& t : FTargets)
        if (t.TargetType == TTargetType::Max)
            return t.Point;
    return {};
}

QPointF TAniCalculations::Clamp(const QPointF& p) const
{
    const QPointF lo = MinTarget(), hi = MaxTarget();
    // The upper bound never drops below the lower one, so a max target below the min pins that
    // axis to the min.
    return QPointF(std::clamp(p.x(), lo.x(), std::max(lo.x(), hi.x())), std::clamp(p.y(), lo.y(), std::max(lo.y(), hi.y())));
}

void TAniCalculations::SetViewportPosition(const QPointF& p)
{
    const QPointF clamped = Clamp(p);
    if (clamped == FViewportPosition)
        return;
    FViewportPosition = clamped;
    // Inside an update the position still changes, but the notification is dropped rather than
    // deferred.
    if (OnChanged && FUpdating == 0)
        OnChanged();
}

void TAniCalculations::MouseDown(float x, float y)
{
    FDown = true;
    FMoved = false;
    FDownPoint = QPointF(x, y);
    // Drags are measured from the press, so each move sets the position absolutely: the viewport
    // at press time minus the total pointer delta.
    FDownViewport = FViewportPosition;
    if (OnStart)
        OnStart();
}

void TAniCalculations::MouseMove(float x, float y)
{
    if (!FDown)
        return;
    QPointF delta = QPointF(x, y) - FDownPoint;
    // Axes not enabled in TouchTracking are ignored; with TouchTracking 0, nothing moves.
    if (!(TouchTracking & ttHorizontal))
        delta.setX(0);
    if (!(TouchTracking & ttVertical))
        delta.setY(0);
    // A zero delta leaves Moved false, so a press without travel can be told apart from a drag.
    if (delta.isNull())
        return;
    FMoved = true;
    SetViewportPosition(FDownViewport - delta);
}

void TAniCalculations::MouseUp(float x, float y)
{
    // The release position is applied as a final move before the drag ends.
    MouseMove(x, y);
    FDown = false;
    if (OnStop)
        OnStop();
}

// Wheel offsets are added directly in viewport units, then clamped.
void TAniCalculations::MouseWheel(float dx, float dy) { SetViewportPosition(FViewportPosition + QPointF(dx, dy)); }

} // namespace Ui
