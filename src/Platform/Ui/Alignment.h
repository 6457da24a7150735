// Child alignment of the platform's controls: the twenty kinds of TAlignLayout with margins,
// padding and anchors, worked out by our own engine on float bounds (Qt layouts are never used,
// so the rules are ours and the same on every platform). Pure computation; any thread.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

namespace Ui {

// The values in their streamed order (a form file's "alClient" is 9).
enum class TAlignLayout : uint8_t {
    None, Top, Left, Right, Bottom, MostTop, MostBottom, MostLeft, MostRight, Client, Contents,
    Center, VertCenter, HorzCenter, Horizontal, Vertical, Scale, Fit, FitLeft, FitRight
};

enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;
constexpr TAnchors AnchorAlign = akLeft | akTop; // the default: the control stays where it is put
constexpr TAnchors AllAnchors = akLeft | akTop | akRight | akBottom;

// Margins (outside a control) and padding (inside a parent), in logical pixels.
struct TBounds {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TBounds&) const = default;
    QRectF Deflate(const QRectF& r) const;
};

// One child as the engine sees it. Bounds are in the parent's coordinates.
struct TAlignItem {
    TAlignLayout Align = TAlignLayout::None;
    TAnchors Anchors = AnchorAlign;
    TBounds Margins;
    QRectF Bounds;
    bool Visible = true;
};

// Places the items inside a parent of parentSize, in this order:
// 1. the parent's area (0, 0) – parentSize less Padding is the free rectangle;
// 2. MostTop, MostBottom, MostLeft and MostRight children in child order, then Top, Bottom, Left
//    and Right children in child order, each taking its height (or width) plus margins off the
//    matching edge of the free rectangle and spanning what is left of it the other way;
// 3. in the free rectangle that remains: Client fills it; Center keeps its size and is centred;
//    VertCenter fills its width and is centred vertically; HorzCenter fills its height and is
//    centred horizontally; Horizontal fills its width (top and height kept); Vertical fills its
//    height (left and width kept); Fit is the largest rectangle of the child's proportions
//    that fits, centred; FitLeft and FitRight the same against the left or right edge;
// 4. Contents fills the parent's whole area (padding and other children ignored);
// 5. Scale keeps its place and size relative to the parent as the parent changes from
//    previousSize; None follows its anchors: anchored left and right it grows by the parent's
//    change in width, right only it moves by it, neither it moves by half of it (top and bottom
//    alike).
// The margins of each aligned child stay free around it (never for None and Scale). Hidden
// children are neither placed nor take room. previousSize empty (the first alignment) means no
// change for anchors and Scale. Sizes that would be negative become 0.
void AlignItems(std::vector<TAlignItem>& items, const QSizeF& parentSize, const TBounds& padding,
                const QSizeF& previousSize);

} // namespace Ui
