#include "DTP/DtpUtil.h"

#include <utility>

TRect NormalizeRect(const TRect& r)
{
    TRect n = r;
    if (n.Right < n.Left)
        std::swap(n.Left, n.Right);
    if (n.Bottom < n.Top)
        std::swap(n.Top, n.Bottom);
    return n;
}

TFloatRect NormalizeRectF(const TFloatRect& r)
{
    TFloatRect n = r;
    if (n.Right < n.Left)
        std::swap(n.Left, n.Right);
    if (n.Bottom < n.Top)
        std::swap(n.Top, n.Bottom);
    return n;
}

TPoint RectCenter(const TRect& r)
{
    // 64-bit differences: bounds read from a file may lie at the ends of the 32-bit range.
    const int64_t cx = int64_t(r.Left) + (int64_t(r.Right) - r.Left) / 2;
    const int64_t cy = int64_t(r.Top) + (int64_t(r.Bottom) - r.Top) / 2;
    return TPoint{int32_t(cx), int32_t(cy)};
}
