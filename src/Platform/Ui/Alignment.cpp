/*
 * Implements the alignment engine as plain rectangle geometry. AlignItems deflates the parent's
 * area by the padding into a free rectangle and runs three passes over the items. The first two
 * passes place the Most* edge children, then the plain edge children, and PlaceAtEdge carves each
 * one's strip off the free rectangle. The last pass places every other visible child: in what is
 * left of the free rectangle through PlaceInside, over the whole parent for Contents, or relative
 * to its old bounds for Scale and None. Each item's Bounds serves as input (size and old position)
 * and output.
 */
#include "Platform/Ui/Alignment.h"

#include <algorithm>

namespace Ui {

QRectF TBounds::Deflate(const QRectF& r) const
{
    // Width and height are clamped at zero: a width of 10 with Left 8 and Right 6 gives width 0,
    // not -4.
    return QRectF(r.left() + Left, r.top() + Top, std::max<qreal>(0, r.width() - Left - Right),
                  std::max<qreal>(0, r.height() - Top - Bottom));
}

namespace {

bool IsEdge(TAlignLayout a)
{
    return a == TAlignLayout::Top || a == TAlignLayout::Bottom || a == TAlignLayout::Left || a == TAlignLayout::Right;
}

bool IsMostEdge(TAlignLayout a)
{
    return a == TAlignLayout::MostTop || a == TAlignLayout::MostBottom || a == TAlignLayout::MostLeft ||
           a == TAlignLayout::MostRight;
}

qreal NonNegative(qreal v) { return v < 0 ? 0 : v; }

// Takes the child's room off one edge of the free rectangle.
void PlaceAtEdge(TAlignItem& item, QRectF& free)
{
    // Only the extent across the edge is taken from the item (height for Top and Bottom, width for
    // Left and Right); the other extent spans the free rectangle less the margins.
    const TBounds& m = item.Margins;
    const qreal w = item.Bounds.width(), h = item.Bounds.height();
    const qreal spanW = NonNegative(free.width() - m.Left - m.Right);
    const qreal spanH = NonNegative(free.height() - m.Top - m.Bottom);
    switch (item.Align) {
    case TAlignLayout::Top:
    case TAlignLayout::MostTop:
        item.Bounds = QRectF(free.left() + m.Left, free.top() + m.Top, spanW, h);
        // The free top moves past the item's height and both margins, but never below the free
        // bottom. For example, with free 0–100, h 30 and margins 5/5, the item sits at y 5 and the
        // free top becomes 40.
        free.setTop(std::min(free.bottom(), free.top() + h + m.Top + m.Bottom));
        break;
    case TAlignLayout::Bottom:
    case TAlignLayout::MostBottom:
        item.Bounds = QRectF(free.left() + m.Left, free.bottom() - m.Bottom - h, spanW, h);
        free.setBottom(std::max(free.top(), free.bottom() - h - m.Top - m.Bottom));
        break;
    case TAlignLayout::Left:
    case TAlignLayout::MostLeft:
        item.Bounds = QRectF(free.left() + m.Left, free.top() + m.Top, w, spanH);
        free.setLeft(std::min(free.right(), free.left() + w + m.Left + m.Right));
        break;
    case TAlignLayout::Right:
    case TAlignLayout::MostRight:
        item.Bounds = QRectF(free.right() - m.Right - w, free.top() + m.Top, w, spanH);
        // For example, with free right 200, w 50 and margins Left 4 and Right 6, the item is
        // placed at x 144 and the free right becomes 140.
        free.setRight(std::max(free.left(), free.right() - w - m.Left - m.Right));
        break;
    // Other kinds leave both the item and the free rectangle untouched.
    default:
        break;
    }
}

void PlaceInside(TAlignItem& item, const QRectF& free)
{
    // Every case below positions the item within this margin-deflated area.
    const QRectF area = item.Margins.Deflate(free);
    const qreal w = item.Bounds.width(), h = item.Bounds.height();
    switch (item.Align) {
    case TAlignLayout::Client:
        item.Bounds = area;
        break;
    case TAlignLayout::Center:
        // A child larger than the area gets a negative offset and overhangs both sides equally.
        item.Bounds = QRectF(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
        break;
    case TAlignLayout::VertCenter:
        item.Bounds = QRectF(area.left(), area.top() + (area.height() - h) / 2, area.width(), h);
        break;
    case TAlignLayout::HorzCenter:
        item.Bounds = QRectF(area.left() + (area.width() - w) / 2, area.top(), w, area.height());
        break;
    case TAlignLayout::Horizontal:
        // The item's own top is kept in parent coordinates and is not moved into the free area.
        item.Bounds = QRectF(area.left(), item.Bounds.top(), area.width(), h);
        break;
    case TAlignLayout::Vertical:
        item.Bounds = QRectF(item.Bounds.left(), area.top(), w, area.height());
        break;
    case TAlignLayout::Fit:
    case TAlignLayout::FitLeft:
    case TAlignLayout::FitRight: {
        // This guard keeps the ratios below from dividing by zero.
        if (w <= 0 || h <= 0) {
            item.Bounds = area; // no proportions to keep
            break;
        }
        // The smaller ratio keeps the whole child inside. A 200×100 child in a 100×100 area scales
        // by 0.5 to 100×50 and sits 25 down.
        const qreal scale = std::min(area.width() / w, area.height() / h);
        const qreal fw = w * scale, fh = h * scale;
        qreal x = area.left() + (area.width() - fw) / 2;
        if (item.Align == TAlignLayout::FitLeft)
            x = area.left();
        else if (item.Align == TAlignLayout::FitRight)
            x = area.right() - fw;
        item.Bounds = QRectF(x, area.top() + (area.height() - fh) / 2, fw, fh);
        break;
    }
    default:
        break;
    }
}

// One axis of the anchor rule: position and extent after the parent grew by delta.
void Anchor(qreal& pos, qreal& extent, bool nearEdge, bool farEdge, qreal delta)
{
    // For example, when the parent grows 40 wider: anchored left and right, the width grows by 40;
    // right only, the item moves 40; neither, it moves 20; left only, it stays put.
    if (nearEdge && farEdge)
        extent = NonNegative(extent + delta);
    else if (farEdge)
        pos += delta;
    else if (!nearEdge)
        pos += delta / 2;
}

} // namespace

void AlignItems(std::vector<TAlignItem>& items, const QSizeF& parentSize, const TBounds& padding,
                const QSizeF& previousSize)
{
    // Contents children use this whole area later, ignoring the padding.
    const QRectF whole(QPointF(0, 0), parentSize);
    QRectF free = padding.Deflate(whole);
    // All Most* children claim their edges before any plain edge child, whatever the child order,
    // so a MostTop child listed after a Top child still sits above it.
    for (TAlignItem& item : items)
        if (item.Visible && IsMostEdge(item.Align))
            PlaceAtEdge(item, free);
    for (TAlignItem& item : items)
        if (item.Visible && IsEdge(item.Align))
            PlaceAtEdge(item, free);
    // Scale and None move only when both old dimensions are positive and the size changed, which
    // excludes the first alignment.
    const bool resized = previousSize.width() > 0 && previousSize.height() > 0 && previousSize != parentSize;
    for (TAlignItem& item : items) {
        if (!item.Visible)
            continue;
        switch (item.Align) {
        case TAlignLayout::Contents:
            item.Bounds = item.Margins.Deflate(whole);
            break;
        case TAlignLayout::Scale:
            if (resized) {
                // For example, when the parent goes from 100×50 to 200×100, an item at (10,10)
                // sized 20×20 becomes (20,20) sized 40×40.
                const qreal sx = parentSize.width() / previousSize.width();
                const qreal sy = parentSize.height() / previousSize.height();
                item.Bounds = QRectF(item.Bounds.left() * sx, item.Bounds.top() * sy, item.Bounds.width() * sx,
                                     item.Bounds.height() * sy);
            }
            break;
        case TAlignLayout::None:
            if (resized) {
                qreal x = item.Bounds.left(), y = item.Bounds.top(), w = item.Bounds.width(), h = item.Bounds.height();
                // Masking the anchor bits gives a nonzero value when the bit is set, which
                // converts to true.
                Anchor(x, w, item.Anchors & akLeft, item.Anchors & akRight, parentSize.width() - previousSize.width());
                Anchor(y, h, item.Anchors & akTop, item.Anchors & akBottom, parentSize.height() - previousSize.height());
                item.Bounds = QRectF(x, y, w, h);
            }
            break;
        default:
            // Edge kinds were already placed in the first two passes and must not be placed again.
            if (!IsEdge(item.Align) && !IsMostEdge(item.Align))
                PlaceInside(item, free);
            break;
        }
    }
}

} // namespace Ui
