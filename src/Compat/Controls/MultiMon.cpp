#include "Compat/Controls/MultiMon.h"

#include "Compat/Controls/Controls.h"
#include "Platform/Ui/Screens.h"

#include <limits>

namespace {
// The distance (squared) from the point to the nearest pixel of the rectangle.
int64_t DistanceSquared(const QRect& r, const POINT& p)
{
    const int64_t right = int64_t(r.x()) + r.width() - 1, bottom = int64_t(r.y()) + r.height() - 1;
    const int64_t dx = p.x < r.x() ? int64_t(r.x()) - p.x : (p.x > right ? p.x - right : 0);
    const int64_t dy = p.y < r.y() ? int64_t(r.y()) - p.y : (p.y > bottom ? p.y - bottom : 0);
    return dx * dx + dy * dy;
}
} // namespace

int MonitorFromPoint(const POINT& point, uint32_t flags)
{
    const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRect& b = screens[i].Bounds;
        if (point.x >= b.x() && point.x < int64_t(b.x()) + b.width() && point.y >= b.y() &&
            point.y < int64_t(b.y()) + b.height())
            return int(i) + 1;
    }
    if (screens.empty() || flags == MONITOR_DEFAULTTONULL)
        return 0;
    if (flags == MONITOR_DEFAULTTOPRIMARY) {
        for (size_t i = 0; i < screens.size(); ++i)
            if (screens[i].Primary)
                return int(i) + 1;
        return 1;
    }
    // The nearest display: a window whose centre lies off every screen goes to the one beside it,
    // not to the first.
    int best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < screens.size(); ++i) {
        const int64_t d = DistanceSquared(screens[i].Bounds, point);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i) + 1;
        }
    }
    return best;
}

int MonitorFromRect(const RECT& rect, uint32_t flags)
{
    const POINT centre{int32_t(rect.left + (int64_t(rect.right) - rect.left) / 2),
                       int32_t(rect.top + (int64_t(rect.bottom) - rect.top) / 2)};
    return MonitorFromPoint(centre, flags);
}

int MonitorFromWindow(HWND window, uint32_t flags)
{
    // Only a window that stands for a control or form has a frame; 0 and stale handles, and
    // windows of other objects, have none.
    RECT r{};
    if (!Internal::IsDesktopWindow(window)) {
        const THWNDImpl* w = Internal::WindowObject(window);
        if (!w || !dynamic_cast<TWinControl*>(w->Target))
            return 0;
    }
    if (!GetWindowRect(window, &r))
        return 0;
    return MonitorFromRect(r, flags);
}
