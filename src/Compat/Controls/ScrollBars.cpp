/*
 * Runs a self-drawn scroll bar: it keeps Min, Max, PageSize and Position, and paints a track, two
 * arrow buttons and a thumb sized by the page. Mouse clicks, thumb drags and navigation keys all
 * become scroll codes for DoScroll. DoScroll computes a position, lets OnScroll adjust it, then
 * calls SetPosition. A changed position in SetParams calls Change, which sends CM_CHANGED, fires
 * OnChange and sends WM_HSCROLL or WM_VSCROLL to the parent. SBM_SETSCROLLINFO sets values
 * silently. During a thumb drag, FTrackPosition follows the mouse and is what gets drawn and
 * reported.
 */
#include "Compat/Controls/ScrollBars.h"

#include "Compat/Controls/TextControls.h"
#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Compat/WinApi/WindowScrolling.h"

#include <algorithm>

namespace {
const TEnumNames& ScrollBarKindNames()
{
    // Names of the Kind values used when streaming the property.
    static const TEnumNames names(QStringLiteral("TScrollBarKind"), {QStringLiteral("sbHorizontal"), QStringLiteral("sbVertical")});
    return names;
}

// Fixed colours, independent of system colours.
constexpr TColor TrackColor = 0xE8E8E8;
constexpr TColor ButtonColor = 0xD0D0D0;
constexpr TColor ThumbColor = 0x909090;
constexpr TColor ArrowColor = 0x404040;
// The navigation keys of the bar.
constexpr uint16_t KeyPrior = 0x21, KeyNext = 0x22, KeyEnd = 0x23, KeyHome = 0x24, KeyLeft = 0x25, KeyUpArrow = 0x26,
                   KeyRight = 0x27, KeyDownArrow = 0x28;
} // namespace

void TScrollBar::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    DeclareTabStop(p);
    p.Enum("Kind", &TScrollBar::Kind, &TScrollBar::SetKind, ScrollBarKindNames()).Default(sbHorizontal);
    p.Integer("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange).Default(1);
    p.Integer("Max", &TScrollBar::Max, &TScrollBar::SetMax).Default(100);
    p.Integer("Min", &TScrollBar::Min, &TScrollBar::SetMin).Default(0);
    p.Integer("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize).Default(0);
    p.Integer("Position", &TScrollBar::Position, &TScrollBar::SetPosition).Default(0);
    p.Integer("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange).Default(1);
    // A second name of LargeChange, as older forms write it.
    p.Integer("Increment", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange).Default(8).Stored(false);
    p.Method("OnChange", &TScrollBar::OnChange);
    p.Method("OnScroll", &TScrollBar::OnScroll);
}

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner)
{
    // The default size is 121 wide by the system's horizontal scroll bar height.
    FControlStyle = csFramed | csOpaque | csDoubleClicks;
    SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
    SetTabStop(true);
}

void TScrollBar::SetKind(TScrollBarKind v)
{
    if (v == FKind)
        return;
    FKind = v;
    // The bar turns over: width and height change places.
    if (!Loading())
        SetBounds(Left(), Top(), Height(), Width());
    Invalidate();
}

// In right-to-left layout a horizontal bar reverses its line and page steps.
int32_t TScrollBar::RTLFactor() const { return FKind == sbHorizontal && UseRightToLeftScrollBar() ? -1 : 1; }

// The highest position the thumb can reach. For example, Min 0, Max 100 and PageSize 10 give 91;
// with PageSize 0 it is Max.
int32_t TScrollBar::LastPosition() const { return FPageSize > 0 ? std::max(FMin, FMax - FPageSize + 1) : FMax; }

void TScrollBar::SetPageSize(int32_t v)
{
    v = std::max(v, 0);
    // The page is limited to the range's size, worked in 64 bits; Min 0, Max 100 allow at most
    // 101.
    if (int64_t(v) > int64_t(FMax) - FMin + 1)
        v = int32_t(int64_t(FMax) - FMin + 1);
    if (v == FPageSize)
        return;
    FPageSize = v;
    // Re-clamps the position to the new last position.
    SetParams(FPosition, FMin, FMax);
    Invalidate();
}

void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max)
{
    // A rejected range throws before any field changes.
    if (max < min || max < FPageSize)
        throw EInvalidOperation(QStringLiteral("Scrollbar property out of range"));
    // For example, position 95 with range 0–100 and page 10 is clamped to 91.
    const int32_t last = FPageSize > 0 ? std::max(min, max - FPageSize + 1) : max;
    position = std::clamp(position, min, last);
    const bool rangeChanged = min != FMin || max != FMax;
    FMin = min;
    FMax = max;
    if (rangeChanged)
        Invalidate();
    if (position != FPosition) {
        FPosition = position;
        Invalidate();
        SetEnabled(true);
        Change();
    }
}

void TScrollBar::Change()
{
    Perform(CM_CHANGED);
    if (OnChange)
        OnChange(this);
    if (auto* parent = dynamic_cast<TWinControl*>(Parent())) {
        const uint32_t msg = FKind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
        const uint32_t code = FDragging ? scTrack : scPosition;
        // Low word is the code and high word the position's low 16 bits; LParam is this bar's
        // handle. For example, position 300 while dragging sends scTrack | 300 << 16.
        parent->Perform(msg, WPARAM(code | (uint32_t(uint16_t(FPosition)) << 16)), LPARAM(Handle()));
    }
}

void TScrollBar::Scroll(TScrollCode code, int32_t& position)
{
    // The handler may change position by reference before it is applied.
    if (OnScroll)
        OnScroll(this, code, position);
}

void TScrollBar::DoScroll(TScrollCode code)
{
    // Worked in 64 bits so that steps near the int32 limits cannot overflow before the clamp.
    int64_t pos = FPosition;
    switch (code) {
    case scLineUp: pos -= int64_t(FSmallChange) * RTLFactor(); break;
    case scLineDown: pos += int64_t(FSmallChange) * RTLFactor(); break;
    case scPageUp: pos -= int64_t(FLargeChange) * RTLFactor(); break;
    case scPageDown: pos += int64_t(FLargeChange) * RTLFactor(); break;
    case scTop: pos = FMin; break;
    case scBottom: pos = FMax; break;
    case scPosition:
    case scTrack: {
        SCROLLINFO info;
        info.fMask = SIF_ALL;
        // Thumb codes take the track position from the scroll info; during a drag that is
        // FTrackPosition.
        GetScrollInfo(Handle(), SB_CTL, info);
        pos = info.nTrackPos;
        break;
    }
    case scEndScroll: break;
    }
    // For example, −5 with Min 0 becomes 0.
    int32_t position = int32_t(std::clamp<int64_t>(pos, FMin, FMax));
    Scroll(code, position);
    SetPosition(position);
}

void TScrollBar::SBMSetScrollInfo(TMessage& m)
{
    // LParam carries the record; a null pointer or a wrong size answers 0.
    auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam);
    if (!info || info->cbSize != sizeof(TScrollInfoRecord)) {
        m.Result = 0;
        return;
    }
    // The user's drag decides the position until it ends.
    if (FDragging) {
        m.Result = FPosition;
        return;
    }
    // The values of the record are taken as they are: no Change, no parent notification (the
    // parent set them).
    int64_t min = FMin, max = FMax;
    if (info->fMask & SIF_RANGE) {
        min = info->nMin;
        // A Max below Min is raised to Min.
        max = std::max(info->nMax, info->nMin);
    }
    int64_t page = FPageSize;
    if (info->fMask & SIF_PAGE)
        page = std::min<int64_t>(info->nPage, INT32_MAX);
    page = std::clamp<int64_t>(page, 0, max - min + 1);
    int64_t pos = (info->fMask & SIF_POS) ? info->nPos : FPosition;
    // Uses the same last-position rule as LastPosition, but with the incoming values.
    const int64_t last = page > 0 ? std::max(min, max - page + 1) : max;
    pos = std::clamp(pos, min, last);
    if (min != FMin || max != FMax || page != FPageSize || pos != FPosition) {
        FMin = int32_t(min);
        FMax = int32_t(max);
        FPageSize = int32_t(page);
        FPosition = int32_t(pos);
        Invalidate();
    }
    // Visibility and enabled state change only when their flags are set.
    if (info->HasVisible & ScrollInfoVisibleValid)
        SetVisible(info->Visible != 0);
    if (info->HasVisible & ScrollInfoEnabledValid)
        SetEnabled(info->Enabled != 0);
    m.Result = FPosition;
}

void TScrollBar::SBMGetScrollInfo(TMessage& m)
{
    auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam);
    if (!info || info->cbSize != sizeof(TScrollInfoRecord)) {
        m.Result = 0;
        return;
    }
    if (info->fMask & SIF_RANGE) {
        info->nMin = FMin;
        info->nMax = FMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = uint32_t(FPageSize);
    if (info->fMask & SIF_POS)
        info->nPos = FPosition;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = FDragging ? FTrackPosition : FPosition;
    // Only the visible flag is reported; the enabled state is not returned.
    info->HasVisible = ScrollInfoVisibleValid;
    info->Visible = Visible() ? 1 : 0;
    m.Result = 1;
}

void TScrollBar::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case SBM_SETSCROLLINFO:
        // Only records for the control's own bar are handled here; the rest go to the inherited
        // handler.
        if (auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam); info && info->Bar == SB_CTL)
            return SBMSetScrollInfo(m);
        break;
    case SBM_GETSCROLLINFO:
        if (auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam); info && info->Bar == SB_CTL)
            return SBMGetScrollInfo(m);
        break;
    case CN_HSCROLL:
    case CN_VSCROLL:
        // Unknown codes are dropped but still consumed.
        if ((m.WParam & 0xFFFF) <= scEndScroll)
            DoScroll(TScrollCode(m.WParam & 0xFFFF));
        return;
    case WM_GETDLGCODE:
        // Makes arrow keys reach the bar instead of dialog navigation.
        m.Result = DLGC_WANTARROWS;
        return;
    default: break;
    }
    inherited::Dispatch(m);
}

// ---- geometry, drawing, mouse and keys ----

int32_t TScrollBar::ButtonLength() const
{
    const int32_t length = FKind == sbHorizontal ? Width() : Height();
    const int32_t thickness = FKind == sbHorizontal ? Height() : Width();
    // Each button is as long as the bar is thick, but at most half the length, so the two never
    // overlap. 121×17 gives 17; 20×17 gives 10.
    return std::min(thickness, length / 2);
}

int32_t TScrollBar::TrackLength() const { return std::max(0, (FKind == sbHorizontal ? Width() : Height()) - 2 * ButtonLength()); }

int32_t TScrollBar::ThumbLength() const
{
    const int32_t track = TrackLength();
    const int32_t thickness = FKind == sbHorizontal ? Height() : Width();
    int64_t length = thickness;
    if (FPageSize > 0)
        length = int64_t(track) * FPageSize / (int64_t(FMax) - FMin + 1);
    return int32_t(std::clamp<int64_t>(length, std::min(8, track), track));
}

int32_t TScrollBar::ThumbStart() const
{
    const int64_t span = int64_t(LastPosition()) - FMin;
    const int64_t room = TrackLength() - ThumbLength();
    const int32_t pos = FDragging ? FTrackPosition : FPosition;
    // Maps the position linearly onto the free track. Track 87, thumb 8 (room 79), last 91,
    // position 46: offset 79·46/91 = 39, start 17+39 = 56.
    const int64_t offset = span > 0 ? room * (int64_t(pos) - FMin) / span : 0;
    return ButtonLength() + int32_t(offset);
}

int32_t TScrollBar::PositionAtThumbStart(int32_t start) const
{
    const int64_t span = int64_t(LastPosition()) - FMin;
    const int64_t room = TrackLength() - ThumbLength();
    // A thumb that fills the track leaves nothing to map, so Min is returned.
    if (room <= 0)
        return FMin;
    const int64_t offset = std::clamp<int64_t>(start - ButtonLength(), 0, room);
    // Inverse of ThumbStart, rounded to nearest: offset 39 gives (39·91+39)/79 = 45.
    return int32_t(FMin + (offset * span + room / 2) / room);
}

void TScrollBar::PaintWindow(HDC dc)
{
    TVCLCanvas canvas;
    // The canvas borrows the paint DC only for this call; the handle is cleared at the end.
    canvas.SetHandle(dc);
    const bool horizontal = FKind == sbHorizontal;
    const int32_t w = Width(), h = Height(), b = ButtonLength();
    const auto along = [&](int32_t from, int32_t to) {
        return horizontal ? TRect{from, 0, to, h} : TRect{0, from, w, to};
    };
    canvas.Brush().SetColor(TrackColor);
    canvas.FillRect(TRect{0, 0, w, h});
    const int32_t length = horizontal ? w : h;
    canvas.Brush().SetColor(ButtonColor);
    canvas.FillRect(along(0, b));
    canvas.FillRect(along(length - b, length));
    // The arrows: triangles pointing away from the track.
    const int32_t thickness = horizontal ? h : w;
    // For thickness 17, the arrows centre at 8 with half-size 4.
    const int32_t m = thickness / 2, s = std::max(1, thickness / 4);
    canvas.Brush().SetColor(ArrowColor);
    canvas.Pen().SetColor(ArrowColor);
    const auto arrow = [&](int32_t centre, int32_t dir) {
        if (horizontal)
            canvas.Polygon({{centre - dir * s, m}, {centre + dir * s, m - s}, {centre + dir * s, m + s}});
        else
            canvas.Polygon({{m, centre - dir * s}, {m - s, centre + dir * s}, {m + s, centre + dir * s}});
    };
    if (b > 0) {
        // Direction 1 points toward the start. With b 17 and length 121, the centres are 8 and
        // 112.
        arrow(b / 2, 1);
        arrow(length - b / 2 - 1, -1);
    }
    // No thumb is drawn while disabled or when the buttons take the whole length.
    if (Enabled() && TrackLength() > 0) {
        const int32_t start = ThumbStart();
        canvas.Brush().SetColor(ThumbColor);
        canvas.FillRect(along(start, start + ThumbLength()));
    }
    canvas.SetHandle(0);
}

void TScrollBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled())
        return;
    if (TabStop() && VclCanFocus() && !Focused())
        SetFocus();
    const int32_t a = FKind == sbHorizontal ? x : y;
    const int32_t length = FKind == sbHorizontal ? Width() : Height();
    const int32_t b = ButtonLength();
    // The step buttons scroll by a line through the scroll request, as the keys do.
    if (a < b) {
        DoScroll(scLineUp);
    } else if (a >= length - b) {
        DoScroll(scLineDown);
    } else if (a < ThumbStart()) {
        DoScroll(scPageUp);
    } else if (a >= ThumbStart() + ThumbLength()) {
        DoScroll(scPageDown);
    } else {
        // Keeps the grip point within the thumb so it does not jump under the mouse.
        FDragOffset = a - ThumbStart();
        FTrackPosition = FPosition;
        FDragging = true;
        // Capture keeps moves outside the bar reaching the drag.
        SetMouseCapture(true);
    }
}

void TScrollBar::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    if (!FDragging)
        return;
    const int32_t a = FKind == sbHorizontal ? x : y;
    const int32_t pos = PositionAtThumbStart(a - FDragOffset);
    // Only a changed track position scrolls, so small moves within one position do nothing.
    if (pos == FTrackPosition)
        return;
    FTrackPosition = pos;
    DoScroll(scTrack);
}

void TScrollBar::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    if (FDragging && button == mbLeft) {
        SetMouseCapture(false);
        // The final position is read while FDragging still holds, so it takes the dragged
        // position. The flag is cleared before scEndScroll, and the repaint then uses FPosition.
        DoScroll(scPosition);
        FDragging = false;
        DoScroll(scEndScroll);
        Invalidate();
    }
    inherited::MouseUp(button, shift, x, y);
}

void TScrollBar::KeyDown(uint16_t& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    TScrollCode code;
    // Left and Up step back, Right and Down forward; Home and End jump to Min and Max.
    switch (key) {
    case KeyLeft:
    case KeyUpArrow: code = scLineUp; break;
    case KeyRight:
    case KeyDownArrow: code = scLineDown; break;
    case KeyPrior: code = scPageUp; break;
    case KeyNext: code = scPageDown; break;
    case KeyHome: code = scTop; break;
    case KeyEnd: code = scBottom; break;
    default: return;
    }
    DoScroll(code);
    // Each key step ends with scEndScroll; zeroing the key keeps it from being handled again.
    DoScroll(scEndScroll);
    key = 0;
}
