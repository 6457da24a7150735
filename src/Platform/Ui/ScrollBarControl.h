// The platform's scroll bar (a track with a thumb the user drags or pages with) and the
// scroll-animation calculator that scrolling containers move their viewport with. The look is
// ours. Main thread only.
#pragma once

#include "Platform/Ui/Control.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

namespace Ui {

enum class TOrientation : uint8_t { Horizontal, Vertical };

// Min ≤ Value ≤ Max − ViewportSize; the thumb spans ViewportSize of the track's Max − Min.
// Every change of Value (by code or by the user) fires OnChange, except inside an update bracket,
// where one change event fires at its end when Value changed.
class TScrollBar : public TControl {
public:
    using inherited = TControl;
    const TClassInfo* ClassType() const override { return ClassOf<TScrollBar>(); }
    explicit TScrollBar(TComponent* owner = nullptr, TOrientation orientation = TOrientation::Vertical);

    TOrientation Orientation() const { return FOrientation; }
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    double ViewportSize() const { return FViewportSize; }
    double Value() const { return FValue; }
    double SmallChange() const { return FSmallChange; }
    void SetMin(double v);
    void SetMax(double v);
    void SetViewportSize(double v);
    // Clamped to Min … Max − ViewportSize.
    void SetValue(double v);
    void SetSmallChange(double v) { FSmallChange = v; }
    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();
    // The thumb's rectangle in the bar's coordinates.
    QRectF ThumbRect() const;
    // How much opacity the bar is drawn with (auto-showing bars fade).
    float Opacity = 1;

    std::function<void(TControl* sender)> OnChange;

    void Paint(TPlatformCanvas& canvas, const QRectF& dirty) override;
    void MouseDown(TMouseButton button, TShiftState shift, float x, float y) override;
    void MouseMove(TShiftState shift, float x, float y) override;
    void MouseUp(TMouseButton button, TShiftState shift, float x, float y) override;

private:
    void Changed();
    double TrackLength() const;

    TOrientation FOrientation;
    double FMin = 0, FMax = 100, FViewportSize = 0, FValue = 0, FSmallChange = 1;
    int FUpdating = 0;
    bool FChangedInUpdate = false;
    bool FDraggingThumb = false;
    double FDragOffset = 0;
};

// Where a scrolling container's viewport is: kept between its minimum and maximum targets, moved
// by presses and drags (touch tracking), by wheel offsets and by code. Animation and inertia are
// off: every change takes effect at once and notifies through OnChanged.
class TAniCalculations {
public:
    enum class TTargetType : uint8_t { Min, Max, Other };
    struct TTarget {
        TTargetType TargetType = TTargetType::Other;
        QPointF Point;
    };
    enum TTouchTrackingFlag : uint8_t { ttVertical = 1, ttHorizontal = 2 };

    virtual ~TAniCalculations() = default;

    void BeginUpdate() { ++FUpdating; }
    void EndUpdate() { --FUpdating; }
    // Settings from the scrolling behaviours (all off in this stand-in but touch tracking).
    bool Animation = false;
    bool BoundsAnimation = false;
    bool AutoShowing = false;
    uint8_t TouchTracking = 0;
    float Opacity() const { return 1; }

    const std::vector<TTarget>& Targets() const { return FTargets; }
    void SetTargets(const std::vector<TTarget>& targets);
    QPointF MinTarget() const;
    QPointF MaxTarget() const;

    QPointF ViewportPosition() const { return FViewportPosition; }
    // Clamped to the targets; notifies when it changed.
    void SetViewportPosition(const QPointF& p);

    bool Down() const { return FDown; }
    bool Moved() const { return FMoved; }
    bool LowVelocity() const { return true; }
    void MouseDown(float x, float y);
    void MouseMove(float x, float y);
    void MouseUp(float x, float y);
    void MouseLeave() { FDown = false; }
    void MouseWheel(float dx, float dy);
    // Nothing to catch up on without animation.
    void UpdatePosImmediately() {}
    bool FromTouch = false;

    std::function<void()> OnStart, OnChanged, OnStop;

private:
    QPointF Clamp(const QPointF& p) const;
    std::vector<TTarget> FTargets;
    QPointF FViewportPosition;
    QPointF FDownPoint, FDownViewport;
    bool FDown = false;
    bool FMoved = false;
    int FUpdating = 0;
};

} // namespace Ui
