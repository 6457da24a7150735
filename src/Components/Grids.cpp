/*
 * Implements a grid control whose column widths, row heights and tab stops live in optional
 * arrays; while no array exists, every line takes its default. Layout questions go through a
 * TGridDrawInfo from ComputeDrawInfo, which gives per axis the fixed boundary, the first scrolled
 * cell and the last fully visible cell. Position state is FTopLeft, the first scrolled cell;
 * FCurrent, the focused cell; and FAnchor, the far corner of the selection. MoveTopLeft,
 * MoveCurrent and MoveAnchor change it and repaint or scroll only what moved. Mouse work runs as a
 * state machine in FGridState, driven by the mouse methods, a timer and CancelMode, and UpdateEdit
 * keeps a lazily created editor on the current cell.
 */
#include "Components/Grids.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/ScrollBars.h"
#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/Controls/TextControls.h"
#include "Compat/WinApi/Caret.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiRects.h"
#include "Compat/WinApi/GdiShapes.h"
#include "Compat/WinApi/Messages.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Compat/WinApi/Timers.h"
#include "Compat/WinApi/WinCursors.h"
#include "Compat/WinApi/WindowScrolling.h"
#include "Platform/Rtl/Filer.h"

#include <algorithm>

namespace {

// The standard Windows virtual-key codes that KeyDown and CM_WANTSPECIALKEY test. The range
// VkPrior..VkDown covers the page, end, home and arrow keys.
constexpr uint16_t VkPrior = 0x21, VkNext = 0x22, VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25, VkUp = 0x26,
                   VkRight = 0x27, VkDown = 0x28, VkF2 = 0x71;
// ChangeExtents and AdjustLines raise "Grid too large for operation" once a new size reaches this.
constexpr int64_t MaxExtentEntries = 134217726; // an array of this many entries is refused
// The only timer the grid starts: for auto-scrolling while selecting and while dragging lines.
// WM_TIMER with any other id is ignored.
constexpr uint32_t TimerId = 1;
constexpr UINT AutoScrollIntervalMs = 60;
// The hit-test value of the client area. WM_SETCURSOR sets the grid's own cursor only for it.
constexpr uint32_t HtClient = 1;

QString IndexOutOfRange() { return QStringLiteral("Grid index out of range"); }

[[noreturn]] void GridError(const QString& message) { throw EInvalidGridOperation(message); }

// Normalizes two corners. For example, (5,2) and (3,7) give Left 3, Top 2, Right 5, Bottom 7.
TGridRect GridRect(TGridCoord a, TGridCoord b)
{
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// All four edges are inclusive.
bool PointInGridRect(int64_t col, int64_t row, const TGridRect& r)
{
    return col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

// A rectangle with zero or negative width or height is empty.
bool RectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

bool IntersectRects(TRect& out, const TRect& a, const TRect& b)
{
    // An empty overlap is reset to all zeros, so callers can test it with RectEmpty.
    out = {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    if (RectEmpty(out)) {
        out = {};
        return false;
    }
    return true;
}

TRect UnionRects(const TRect& a, const TRect& b)
{
    // Gives the bounding box of both rectangles, even when one of them is empty.
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

} // namespace

// ---- the in-place editor base ----

void TInplaceEdit::UpdateContents()
{
    if (!FGrid)
        return;
    // FMaxLength is -1 when the grid refuses modification. UpdateEdit reads that as FCanEditModify
    // being false.
    FEditText = FGrid->GetEditText(FGrid->Col(), FGrid->Row());
    FMaxLength = FGrid->CanEditModify() ? FGrid->GetEditLimit() : -1;
}

void TInplaceEdit::Move(const TRect& r)
{
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    FShown = true;
    SetVisible(true);
}

void TInplaceEdit::HideEditWindow()
{
    FShown = false;
    SetVisible(false);
}

// ---- construction ----

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner)
{
    // The control captures the mouse, takes double clicks, paints opaquely and can be panned.
    // Old-style controls also get a frame.
    FControlStyle = csCaptureMouse | csOpaque | csDoubleClicks | csNeedsBorderPaint | csPannable;
    if (!NewStyleControls())
        FControlStyle |= csFramed;
    FColor = 0xFFFFFF;
    FParentColor = false;
    SetTabStop(true);
    // The size comes from the counts times the defaults. With the declared property defaults, 5
    // columns of 64 and 5 rows of 24, that is 320 by 120.
    SetBounds(Left(), Top(), int32_t(FColCount * FDefaultColWidth), int32_t(FRowCount * FDefaultRowHeight));
    // Puts top-left, current cell and anchor on the first non-fixed cell.
    ResetPositions();
}

TCustomGrid::~TCustomGrid()
{
    // The timer exists only while a selection or line drag runs, and only a window can own it.
    if (FTimerRunning && HandleAllocated())
        KillTimer(FHandle, TimerId);
}

void TCustomGrid::CreateParams(TCreateParams& params)
{
    inherited::CreateParams(params);
    params.Style |= WS_TABSTOP;
    // Without CS_DBLCLKS the window class would get no double-click messages.
    params.WindowClass.style |= CS_DBLCLKS;
}

// ---- extent arrays ----

void TCustomGrid::ChangeExtents(std::optional<std::vector<int32_t>>& extents, int64_t index, int64_t amount, int32_t def)
{
    // The index may equal the old size, which appends. A new size of 0 drops the array, so the
    // axis goes back to uniform defaults.
    const int64_t oldSize = extents ? int64_t(extents->size()) : 0;
    if (index < 0 || index > oldSize)
        GridError(IndexOutOfRange());
    const int64_t newSize = oldSize + amount;
    if (newSize < 0)
        GridError(QStringLiteral("Too many rows or columns deleted"));
    if (newSize >= MaxExtentEntries)
        GridError(QStringLiteral("Grid too large for operation"));
    if (newSize == 0) {
        extents.reset();
        return;
    }
    if (!extents)
        extents.emplace();
    // The block takes its new size; the lines from the index on take the default.
    std::vector<int32_t>& v = *extents;
    // For example, [10,20,30] with index 3, amount 2 and default 64 becomes [10,20,30,64,64]. When
    // shrinking, resize cuts entries off the end and the loop does nothing.
    v.resize(size_t(newSize), def);
    for (int64_t i = index; i < newSize; ++i)
        v[size_t(i)] = def;
}

// Always passes index = old size, so existing entries keep their values and only added entries
// take the default.
void TCustomGrid::SetExtentCount(std::optional<std::vector<int32_t>>& extents, int64_t count, int32_t def)
{
    const int64_t oldSize = extents ? int64_t(extents->size()) : 0;
    ChangeExtents(extents, oldSize, count - oldSize, def);
}

// Silently ignores a missing array, equal indexes and out-of-range indexes. For example, [a,b,c,d]
// from 1 to 3: the erase gives [a,c,d] and the insert gives [a,c,d,b].
void TCustomGrid::MoveExtent(std::optional<std::vector<int32_t>>& extents, int64_t from, int64_t to)
{
    if (!extents || from == to)
        return;
    std::vector<int32_t>& v = *extents;
    if (from < 0 || to < 0 || from >= int64_t(v.size()) || to >= int64_t(v.size()))
        return;
    const int32_t entry = v[size_t(from)];
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, entry);
}

int32_t TCustomGrid::ColWidths(int64_t index) const
{
    // Falls back to the default while no array exists, or for an index outside the count or the
    // array.
    if (!FColWidths || index < 0 || index >= FColCount || index >= int64_t(FColWidths->size()))
        return FDefaultColWidth;
    return (*FColWidths)[size_t(index)];
}

int32_t TCustomGrid::RowHeights(int64_t index) const
{
    if (!FRowHeights || index < 0 || index >= FRowCount || index >= int64_t(FRowHeights->size()))
        return FDefaultRowHeight;
    return (*FRowHeights)[size_t(index)];
}

bool TCustomGrid::TabStops(int64_t index) const
{
    // With no array, or outside it, every column is a tab stop.
    if (!FTabStops || index < 0 || index >= int64_t(FTabStops->size()))
        return true;
    return (*FTabStops)[size_t(index)] != 0;
}

void TCustomGrid::SetColWidths(int64_t index, int32_t value)
{
    // The array is created on first use, sized to FColCount and filled with the default, so the
    // index check below can run against it.
    if (!FColWidths)
        SetExtentCount(FColWidths, FColCount, FDefaultColWidth);
    if (index < 0 || index >= FColCount)
        GridError(IndexOutOfRange());
    if (value != (*FColWidths)[size_t(index)]) {
        InvalidateGrid();
        (*FColWidths)[size_t(index)] = value;
        // Recomputes the scroll ranges and moves the editor to the new cell bounds.
        ColWidthsChanged();
    }
}

void TCustomGrid::SetRowHeights(int64_t index, int32_t value)
{
    if (!FRowHeights)
        SetExtentCount(FRowHeights, FRowCount, FDefaultRowHeight);
    if (index < 0 || index >= FRowCount)
        GridError(IndexOutOfRange());
    if (value != (*FRowHeights)[size_t(index)]) {
        InvalidateGrid();
        (*FRowHeights)[size_t(index)] = value;
        RowHeightsChanged();
    }
}

void TCustomGrid::SetTabStops(int64_t index, bool value)
{
    // Tab stops share the column arrays' int32_t storage and hold 1 or 0.
    if (!FTabStops)
        SetExtentCount(FTabStops, FColCount, 1);
    if (index < 0 || index >= FColCount)
        GridError(IndexOutOfRange());
    (*FTabStops)[size_t(index)] = value ? 1 : 0;
}

// ---- simple properties ----

void TCustomGrid::SetDefaultColWidth(int32_t v)
{
    // Dropping the array means every column takes the new default. Widths set one by one are lost.
    FColWidths.reset();
    FDefaultColWidth = v;
    ColWidthsChanged();
    InvalidateGrid();
}

void TCustomGrid::SetDefaultRowHeight(int32_t v)
{
    // Dropping the array means every row takes the new default. Heights set one by one are lost.
    FRowHeights.reset();
    FDefaultRowHeight = v;
    RowHeightsChanged();
    InvalidateGrid();
}

void TCustomGrid::SetFixedColor(TColor v)
{
    if (v != FFixedColor) {
        FFixedColor = v;
        InvalidateGrid();
    }
}

void TCustomGrid::SetGridLineWidth(int32_t v)
{
    if (v != FGridLineWidth) {
        FGridLineWidth = v;
        InvalidateGrid();
    }
}

void TCustomGrid::SetScrollBars(TGridScrollStyle v)
{
    if (v != FScrollBars) {
        FScrollBars = v;
        if (HandleAllocated()) {
            // A style without a bar takes the bars away; one with bars brings them back.
            if (v == gssNone || v == gssVertical)
                ShowScrollBar(FHandle, SB_HORZ, FALSE_BOOL);
            if (v == gssNone || v == gssHorizontal)
                ShowScrollBar(FHandle, SB_VERT, FALSE_BOOL);
        }
        // RecreateWnd runs before UpdateScrollRanges so that the ranges are set on the window with
        // the new style.
        RecreateWnd();
        UpdateScrollRanges();
    }
}

void TCustomGrid::SetBorderStyle(TGridBorderStyle v)
{
    if (v != FBorderStyle) {
        FBorderStyle = v;
        RecreateWnd();
    }
}

void TCustomGrid::SetOptions(TGridOptions v)
{
    if (v == FOptions)
        return;
    // CanEditShow refuses row select, so goAlwaysShowEditor is cleared there and cannot ask for an
    // editor that never shows.
    if (v & goRowSelect)
        v &= TGridOptions(~goAlwaysShowEditor);
    FOptions = v;
    // Only outside editor mode does the option take effect here: turning it on opens the editor,
    // and turning it off closes it.
    if (!FEditorMode) {
        if (v & goAlwaysShowEditor)
            ShowEditor();
        else
            HideEditor();
    }
    if (v & goRowSelect)
        MoveCurrent(Col(), Row(), true, false);
    InvalidateGrid();
}

void TCustomGrid::ResetPositions()
{
    FTopLeft = {FFixedCols, FFixedRows};
    FCurrent = FTopLeft;
    FAnchor = FCurrent;
    if (FOptions & goRowSelect)
        FAnchor.X = FColCount - 1;
}

void TCustomGrid::SetFixedCols(int32_t v)
{
    if (v == FFixedCols)
        return;
    if (v < 0)
        GridError(IndexOutOfRange());
    // At least one scrolling column must remain. For example, a ColCount of 5 allows 0 to 4 fixed
    // columns.
    if (v >= FColCount)
        GridError(QStringLiteral("Fixed column count must be less than column count"));
    FFixedCols = v;
    ResetPositions();
    InvalidateGrid();
}

void TCustomGrid::SetFixedRows(int32_t v)
{
    if (v == FFixedRows)
        return;
    if (v < 0)
        GridError(IndexOutOfRange());
    if (v >= FRowCount)
        GridError(QStringLiteral("Fixed row count must be less than row count"));
    FFixedRows = v;
    ResetPositions();
    InvalidateGrid();
}

void TCustomGrid::SetColCount(int64_t v)
{
    if (v == FColCount)
        return;
    // The counts never drop below one line.
    if (v < 1)
        v = 1;
    // The fixed count is lowered first, while FColCount still holds the larger old value, so
    // SetFixedCols accepts v - 1.
    if (v <= FFixedCols)
        SetFixedCols(int32_t(v - 1));
    ResizeGrid(v, FRowCount);
    if (FOptions & goRowSelect) {
        // Keeps the row-select anchor on the new last column.
        FAnchor.X = FColCount - 1;
        InvalidateGrid();
    }
}

void TCustomGrid::SetRowCount(int64_t v)
{
    if (v == FRowCount)
        return;
    if (v < 1)
        v = 1;
    if (v <= FFixedRows)
        SetFixedRows(int32_t(v - 1));
    ResizeGrid(FColCount, v);
}

int32_t TCustomGrid::VisibleColCount()
{
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    // Counts only scrolling columns. For example, with column 3 first and column 6 the last fully
    // visible, the result is 4.
    return int32_t(info.Horz.LastFullVisibleCell - FTopLeft.X + 1);
}

int32_t TCustomGrid::VisibleRowCount()
{
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    return int32_t(info.Vert.LastFullVisibleCell - FTopLeft.Y + 1);
}

int32_t TCustomGrid::GridWidth()
{
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    // The right edge of the drawn cells, which is never beyond the client width.
    return info.Horz.GridBoundary;
}

int32_t TCustomGrid::GridHeight()
{
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    return info.Vert.GridBoundary;
}

void TCustomGrid::SetCol(int64_t v)
{
    // Goes through FocusCell, so the anchor follows, the editor is updated and Click fires.
    if (v != FCurrent.X)
        FocusCell(v, FCurrent.Y, true);
}

void TCustomGrid::SetRow(int64_t v)
{
    if (v != FCurrent.Y)
        FocusCell(FCurrent.X, v, true);
}

void TCustomGrid::SetLeftCol(int64_t v)
{
    if (v != FTopLeft.X)
        MoveTopLeft(v, FTopLeft.Y);
}

void TCustomGrid::SetTopRow(int64_t v)
{
    if (v != FTopLeft.Y)
        MoveTopLeft(FTopLeft.X, v);
}

TGridRect TCustomGrid::Selection() const { return GridRect(FCurrent, FAnchor); }

void TCustomGrid::SetSelection(const TGridRect& v)
{
    const TGridRect old = Selection();
    // The anchor takes the top-left corner and the current cell the bottom-right corner.
    // SelectCell is not asked and nothing scrolls.
    FAnchor = v.TopLeft();
    FCurrent = v.BottomRight();
    SelectionMoved(old);
}

void TCustomGrid::SetEditorMode(bool v)
{
    if (!v) {
        HideEditor();
        return;
    }
    ShowEditor();
    // The editor shows with its text not selected, unlike the SelectAll that UpdateEdit applies
    // when loading.
    if (FInplaceEdit)
        FInplaceEdit->Deselect();
}

// ---- layout ----

int32_t TCustomGrid::GridClientWidth() const
{
    int32_t w = ClientWidth();
    // The window's scroll bars lie inside the client area, so a visible bar's size is taken off
    // the space the cells may use.
    if (TWinControl* bar = WindowScrollBar(SB_VERT); bar && bar->Visible())
        w -= bar->Width();
    return std::max(w, 0);
}

int32_t TCustomGrid::GridClientHeight() const
{
    int32_t h = ClientHeight();
    if (TWinControl* bar = WindowScrollBar(SB_HORZ); bar && bar->Visible())
        h -= bar->Height();
    return std::max(h, 0);
}

void TCustomGrid::CalcFixedInfo(TGridDrawInfo& info) const
{
    const auto fixed = [&](TGridAxisDrawInfo& a, TGridOptions lines, int64_t fixedCount, int64_t first, int64_t count,
                           std::function<int32_t(int64_t)> extent) {
        // Either of the two options turns the line width on for the whole axis, fixed and scrolled
        // lines alike.
        a.EffectiveLineWidth = (FOptions & lines) ? FGridLineWidth : 0;
        a.FixedBoundary = 0;
        for (int64_t i = 0; i < fixedCount; ++i)
            a.FixedBoundary += extent(i) + a.EffectiveLineWidth;
        a.FixedCellCount = fixedCount;
        a.FirstGridCell = first;
        a.GridCellCount = count;
        // The stored getter reads the live arrays on every call. Every later walk of this axis
        // goes through it.
        a.GetExtent = std::move(extent);
    };
    fixed(info.Horz, goFixedVertLine | goVertLine, FFixedCols, FTopLeft.X, FColCount,
          [this](int64_t i) { return ColWidths(i); });
    fixed(info.Vert, goFixedHorzLine | goHorzLine, FFixedRows, FTopLeft.Y, FRowCount,
          [this](int64_t i) { return RowHeights(i); });
}

void TCustomGrid::CalcAxis(TGridAxisDrawInfo& a, int32_t extent) const
{
    a.GridExtent = extent;
    a.GridBoundary = a.FixedBoundary;
    a.FullVisBoundary = a.FixedBoundary;
    // Starts at the first scrolled cell even when that cell does not fit, so LastFullVisibleCell
    // is never before FirstGridCell.
    a.LastFullVisibleCell = a.FirstGridCell;
    int64_t boundary = a.FixedBoundary;
    for (int64_t i = a.FirstGridCell; i < a.GridCellCount; ++i) {
        boundary += int64_t(a.GetExtent(i)) + a.EffectiveLineWidth;
        if (boundary > int64_t(extent) + a.EffectiveLineWidth) {
            a.GridBoundary = extent;
            break;
        }
        a.GridBoundary = int32_t(boundary);
        a.LastFullVisibleCell = i;
        a.FullVisBoundary = int32_t(boundary);
    }
}

void TCustomGrid::ComputeDrawInfoFor(TGridDrawInfo& info, int32_t width, int32_t height)
{
    CalcFixedInfo(info);
    CalcAxis(info.Horz, width);
    CalcAxis(info.Vert, height);
}

void TCustomGrid::ComputeDrawInfo(TGridDrawInfo& info) { ComputeDrawInfoFor(info, GridClientWidth(), GridClientHeight()); }

TGridCoord TCustomGrid::CellAtPoint(int32_t x, int32_t y, const TGridDrawInfo& info) const
{
    // Grids never mirror: hit testing stays left to right in every locale.
    const auto axis = [](const TGridAxisDrawInfo& a, int32_t n) -> int64_t {
        int64_t start, stop;
        int64_t pos;
        // A point left of the fixed boundary is searched among the fixed cells from pixel 0. Any
        // other point is searched from the first scrolled cell, starting at the fixed boundary.
        if (n < a.FixedBoundary) {
            start = 0;
            stop = a.FixedCellCount;
            pos = 0;
        } else {
            start = a.FirstGridCell;
            stop = a.GridCellCount;
            pos = a.FixedBoundary;
            if (n >= a.GridBoundary)
                return -1;
        }
        for (int64_t i = start; i < stop; ++i) {
            pos += int64_t(a.GetExtent(i)) + a.EffectiveLineWidth;
            // For example, x = 70 with FixedBoundary 65 and 64-pixel columns gives pos 130, so the
            // first scrolled cell is hit.
            if (n < pos)
                return i;
            if (pos > a.GridExtent + int64_t(a.EffectiveLineWidth))
                break;
        }
        return -1;
    };
    return {axis(info.Horz, x), axis(info.Vert, y)};
}

TGridCoord TCustomGrid::MouseCoord(int32_t x, int32_t y)
{
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    TGridCoord c = CellAtPoint(x, y, info);
    // A miss on either axis makes both -1.
    if (c.X < 0 || c.Y < 0)
        c = {-1, -1};
    return c;
}

void TCustomGrid::MouseToCell(int32_t x, int32_t y, int64_t& col, int64_t& row)
{
    const TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

// Returns the pixel edge of a line, or 0 for a line that is not on screen: one scrolled out before
// FirstGridCell, or one lying past GridExtent. Callers test for that 0. For example, FirstGridCell
// + 2 with FixedBoundary 65 and 64-pixel lines with line width 1 gives 195.
int32_t TCustomGrid::LinePos(const TGridAxisDrawInfo& a, int64_t line) const
{
    int64_t start;
    int64_t result;
    if (line < a.FixedCellCount) {
        start = 0;
        result = 0;
    } else {
        result = line >= a.FirstGridCell ? a.FixedBoundary : 0;
        start = a.FirstGridCell;
    }
    for (int64_t i = start; i < line; ++i) {
        result += int64_t(a.GetExtent(i)) + a.EffectiveLineWidth;
        if (result > a.GridExtent)
            return 0;
    }
    return int32_t(result);
}

void TCustomGrid::RangeToClientRect(const TGridRect& range, TRect& rect, bool includeLine)
{
    rect = {};
    if (range.Left > range.Right || range.Top > range.Bottom)
        return;
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    // A range starting after the partially visible cell has no rectangle.
    if (range.Left > info.Horz.LastFullVisibleCell + 1 || range.Top > info.Vert.LastFullVisibleCell + 1)
        return;
    const auto axis = [&](const TGridAxisDrawInfo& a, int64_t lo, int64_t hi, int32_t& start, int32_t& end) -> bool {
        // The part of a range scrolled out of view is cut off. A range lying wholly there has no
        // rectangle.
        if (lo >= a.FixedCellCount && lo < a.FirstGridCell) {
            if (hi < a.FirstGridCell)
                return false;
            lo = a.FirstGridCell;
        }
        // The end is cut to the partially visible cell. If that cell has no on-screen position,
        // the end steps back one cell.
        if (hi > a.LastFullVisibleCell) {
            hi = a.LastFullVisibleCell;
            if (hi < a.GridCellCount - 1)
                ++hi;
            if (LinePos(a, hi) == 0 && hi > 0)
                --hi;
        }
        start = LinePos(a, lo);
        const int32_t hiPos = LinePos(a, hi);
        // A position of 0 for hi means it has no place on screen, so the rectangle ends one cell
        // after lo.
        end = hiPos == 0 ? start + a.GetExtent(lo) : hiPos + a.GetExtent(hi);
        end = std::min(end, a.GridExtent);
        // The trailing grid line is included so that a repaint also covers it.
        if (includeLine)
            end += a.EffectiveLineWidth;
        return true;
    };
    int32_t l = 0, r = 0, t = 0, b = 0;
    if (!axis(info.Horz, range.Left, range.Right, l, r))
        return;
    if (!axis(info.Vert, range.Top, range.Bottom, t, b))
        return;
    rect = {l, t, r, b};
}

TRect TCustomGrid::RangeRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    TRect r;
    RangeToClientRect({left, top, right, bottom}, r, false);
    return r;
}

TRect TCustomGrid::CellRect(int64_t col, int64_t row) { return RangeRect(col, row, col, row); }

TGridCoord TCustomGrid::MaxTopLeft(const TGridCoord& coord, const TGridDrawInfo& info) const
{
    const auto axis = [](const TGridAxisDrawInfo& a, int64_t s) -> int64_t {
        int64_t result = s;
        int64_t pos = int64_t(a.GridExtent) + a.EffectiveLineWidth;
        for (int64_t i = s; i >= a.FixedCellCount; --i) {
            const int32_t extent = a.GetExtent(i);
            // Hidden lines of zero width take no space and are skipped.
            if (extent <= 0)
                continue;
            pos -= int64_t(extent) + a.EffectiveLineWidth;
            if (pos < a.FixedBoundary) {
                // When s itself is hidden and not even one cell fits, the result moves back to the
                // cell that overflowed.
                if (result == s && a.GetExtent(s) <= 0)
                    result = i;
                break;
            }
            result = i;
        }
        return result;
    };
    return {axis(info.Horz, coord.X), axis(info.Vert, coord.Y)};
}

// ---- changing the counts and lines ----

void TCustomGrid::ChangeSize(int64_t newColCount, int64_t newRowCount)
{
    // Only arrays that exist follow the counts: uniform grids keep none.
    if (FColWidths)
        SetExtentCount(FColWidths, newColCount, FDefaultColWidth);
    // Only arrays that exist are resized, as the comment above says.
    if (FTabStops)
        SetExtentCount(FTabStops, newColCount, 1);
    if (FRowHeights)
        SetExtentCount(FRowHeights, newRowCount, FDefaultRowHeight);
}

void TCustomGrid::ResizeGrid(int64_t newColCount, int64_t newRowCount)
{
    TGridDrawInfo oldInfo;
    // The old layout is kept so that the repaint can be limited to what changed.
    const bool hadHandle = HandleAllocated();
    if (hadHandle)
        ComputeDrawInfo(oldInfo);
    const int64_t oldColCount = FColCount, oldRowCount = FRowCount;
    const auto adjust = [&] {
        ChangeSize(FColCount, FRowCount);
        TGridCoord cur = FCurrent;
        if (cur.X >= FColCount || cur.Y >= FRowCount) {
            // The current cell is pulled in through MoveCurrent, so SelectCell, scrolling and
            // repainting happen as for any move.
            cur = {std::min(cur.X, FColCount - 1), std::min(cur.Y, FRowCount - 1)};
            MoveCurrent(cur.X, cur.Y, true, true);
        }
        if (FAnchor.X >= FColCount || FAnchor.Y >= FRowCount)
            FAnchor = {std::min(FAnchor.X, FColCount - 1), std::min(FAnchor.Y, FRowCount - 1)};
        if (FTopLeft.X >= FColCount || FTopLeft.Y >= FRowCount)
            FTopLeft = {std::clamp(FTopLeft.X, FFixedCols, std::max(FFixedCols, FColCount - 1)),
                        std::clamp(FTopLeft.Y, FFixedRows, std::max(FFixedRows, FRowCount - 1))};
        // The whole grid is repainted when there was no window or the scroll position changed.
        // Otherwise only the cells right of and below the last column and row visible both before
        // and after are repainted.
        if (!hadHandle || FTopLeft.X != oldInfo.Horz.FirstGridCell || FTopLeft.Y != oldInfo.Vert.FirstGridCell) {
            InvalidateGrid();
        } else if (HandleAllocated()) {
            TGridDrawInfo info;
            ComputeDrawInfo(info);
            const int64_t c = std::min(oldInfo.Horz.LastFullVisibleCell, info.Horz.LastFullVisibleCell);
            const int64_t r = std::min(oldInfo.Vert.LastFullVisibleCell, info.Vert.LastFullVisibleCell);
            TRect cr = CellRect(c, FTopLeft.Y);
            InvalidateGridRect({cr.Left, 0, ClientWidth(), ClientHeight()});
            TRect rr = CellRect(FTopLeft.X, r);
            InvalidateGridRect({0, rr.Top, ClientWidth(), ClientHeight()});
        }
        UpdateScrollRanges();
        CountsChanged(oldColCount, oldRowCount);
    };
    FColCount = newColCount;
    FRowCount = newRowCount;
    // The fixed counts shrink with the grid to one line less than the new count.
    if (FFixedCols > newColCount)
        FFixedCols = newColCount - 1;
    if (FFixedRows > newRowCount)
        FFixedRows = newRowCount - 1;
    try {
        // The counts are set before adjust runs, because adjust reads FColCount and FRowCount.
        adjust();
    } catch (...) {
        // The old counts come back with arrays of their size, and the error goes on.
        FColCount = oldColCount;
        FRowCount = oldRowCount;
        adjust();
        InvalidateGrid();
        throw;
    }
}

// For example, moving 2 to 5 makes 2 become 5 and 3 to 5 each drop by one. Moving 5 to 2 makes 2
// to 4 each rise by one and 5 become 2.
void TCustomGrid::MoveAdjust(int64_t& value, int64_t fromIndex, int64_t toIndex) const
{
    if (value == fromIndex)
        value = toIndex;
    else if (fromIndex < toIndex && value > fromIndex && value <= toIndex)
        --value;
    else if (fromIndex > toIndex && value >= toIndex && value < fromIndex)
        ++value;
}

void TCustomGrid::MoveColumn(int64_t fromIndex, int64_t toIndex)
{
    if (fromIndex == toIndex)
        return;
    if (FColWidths) {
        MoveExtent(FColWidths, fromIndex, toIndex);
        MoveExtent(FTabStops, fromIndex, toIndex);
    }
    MoveAdjust(FCurrent.X, fromIndex, toIndex);
    MoveAdjust(FAnchor.X, fromIndex, toIndex);
    // FInplaceCol is -1 while the editor is tied to no cell, and that value is left alone.
    if (FInplaceCol >= 0)
        MoveAdjust(FInplaceCol, fromIndex, toIndex);
    // Repaints the columns between the two indexes over the visible rows and the fixed rows.
    InvalidateRange({std::min(fromIndex, toIndex), 0, std::max(fromIndex, toIndex), VisibleRowCount() + FFixedRows});
    // ColumnMoved lets a derived grid move its own cell data the same way.
    ColumnMoved(fromIndex, toIndex);
    if (FColWidths)
        ColWidthsChanged();
    UpdateEdit();
}

void TCustomGrid::MoveRow(int64_t fromIndex, int64_t toIndex)
{
    if (FRowHeights)
        MoveExtent(FRowHeights, fromIndex, toIndex);
    MoveAdjust(FCurrent.Y, fromIndex, toIndex);
    MoveAdjust(FAnchor.Y, fromIndex, toIndex);
    if (FInplaceRow >= 0)
        MoveAdjust(FInplaceRow, fromIndex, toIndex);
    RowMoved(fromIndex, toIndex);
    if (FRowHeights)
        RowHeightsChanged();
    UpdateEdit();
}

void TCustomGrid::DeleteColumn(int64_t col)
{
    // Moving the column to the end and then dropping the last column also lets the derived grid
    // move its data. For example, deleting column 1 of 5 moves it to 4 and leaves 4 columns.
    MoveColumn(col, FColCount - 1);
    SetColCount(FColCount - 1);
}

void TCustomGrid::DeleteRow(int64_t row)
{
    MoveRow(row, FRowCount - 1);
    SetRowCount(FRowCount - 1);
}

void TCustomGrid::AdjustLines(int64_t index, int64_t amount, bool rows)
{
    if (amount == 0)
        return;
    const int64_t oldColCount = FColCount, oldRowCount = FRowCount;
    int64_t& count = rows ? FRowCount : FColCount;
    // For example, removing 3 lines at index 3 of 5 gives 2, which is less than 3, and raises.
    if (count + amount < index)
        GridError(QStringLiteral("Too many rows or columns deleted"));
    // The pixel extent of the lines that come or go, for moving the cells on the screen.
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    const TGridAxisDrawInfo& axis = rows ? info.Vert : info.Horz;
    int64_t pixels = 0;
    const int64_t n = std::abs(amount);
    // Added lines count at the default size. Removed lines count at their current size, read
    // through the live getter before the arrays below lose them.
    for (int64_t i = 0; i < n; ++i)
        pixels += (amount > 0 ? (rows ? FDefaultRowHeight : FDefaultColWidth) : axis.GetExtent(index + i)) + axis.EffectiveLineWidth;
    // Existing arrays gain or lose the lines at the index; the rest keep their sizes.
    const auto adjustArray = [&](std::optional<std::vector<int32_t>>& ext, int32_t def) {
        if (!ext)
            return;
        const int64_t size = int64_t(ext->size());
        if (size + amount >= MaxExtentEntries)
            GridError(QStringLiteral("Grid too large for operation"));
        // Entries are inserted or erased at the index, clamped to the array. The erase stops at
        // the array's end.
        const int64_t at = std::clamp<int64_t>(index, 0, size);
        if (amount > 0)
            ext->insert(ext->begin() + at, size_t(amount), def);
        else
            ext->erase(ext->begin() + at, ext->begin() + std::min(size, at - amount));
    };
    if (rows) {
        adjustArray(FRowHeights, FDefaultRowHeight);
    } else {
        adjustArray(FColWidths, FDefaultColWidth);
        adjustArray(FTabStops, 1);
    }
    // The count changes only after the arrays, so a failure above leaves it untouched.
    count += amount;
    TGridCoord cur = FCurrent;
    int64_t& c = rows ? cur.Y : cur.X;
    if (c >= index) {
        // A current line inside the removed block moves to the index, and one after it shifts by
        // the amount. For example, removing 2 lines at 5 turns 6 into 5 and 8 into 6.
        if (amount < 0 && c < index - amount)
            c = index;
        else
            c += amount;
    }
    c = std::clamp<int64_t>(c, 0, count - 1);
    if (HandleAllocated() && IsWindowVisible(FHandle)) {
        const int32_t start = LinePos(axis, std::max(index, axis.FirstGridCell));
        const RECT area = rows ? RECT{0, start, ClientWidth(), ClientHeight()} : RECT{start, 0, ClientWidth(), ClientHeight()};
        const int32_t d = int32_t(amount > 0 ? pixels : -pixels);
        // Moves the pixels from the first affected line to the client's end by the changed extent.
        // SW_INVALIDATE repaints the area that this uncovers.
        ScrollWindowEx(FHandle, rows ? 0 : d, rows ? d : 0, &area, &area, 0, nullptr, SW_INVALIDATE);
        UpdateWindow(FHandle);
    }
    CountsChanged(oldColCount, oldRowCount);
    // The current cell moves only when it changed, with the anchor and scrolling.
    if (!(cur == FCurrent))
        MoveCurrent(cur.X, cur.Y, true, true);
}

// ---- stored cell extents ----

void TCustomGrid::DefineProperties(TFiler& filer)
{
    inherited::DefineProperties(filer);
    if (!FSaveCellExtents)
        return;
    // The last argument is whether the array exists, so a uniform axis stores no list.
    filer.DefineProperty(
        QStringLiteral("ColWidths"), [this](TReader& r) { ReadColWidths(r); }, [this](TWriter& w) { WriteColWidths(w); },
        FColWidths.has_value());
    filer.DefineProperty(
        QStringLiteral("RowHeights"), [this](TReader& r) { ReadRowHeights(r); }, [this](TWriter& w) { WriteRowHeights(w); },
        FRowHeights.has_value());
}

void TCustomGrid::ReadColWidths(TReader& reader)
{
    reader.ReadListBegin();
    for (int64_t i = 0; !reader.EndOfList(); ++i)
        SetColWidths(i, int32_t(reader.ReadInteger()));
    reader.ReadListEnd();
}

void TCustomGrid::ReadRowHeights(TReader& reader)
{
    reader.ReadListBegin();
    for (int64_t i = 0; !reader.EndOfList(); ++i)
        SetRowHeights(i, int32_t(reader.ReadInteger()));
    reader.ReadListEnd();
}

void TCustomGrid::WriteColWidths(TWriter& writer) const
{
    writer.WriteListBegin();
    for (int64_t i = 0; i < FColCount; ++i)
        writer.WriteInteger(ColWidths(i));
    writer.WriteListEnd();
}

void TCustomGrid::WriteRowHeights(TWriter& writer) const
{
    writer.WriteListBegin();
    for (int64_t i = 0; i < FRowCount; ++i)
        writer.WriteInteger(RowHeights(i));
    writer.WriteListEnd();
}

// ---- repainting ----

void TCustomGrid::InvalidateGridRect(const TRect& r)
{
    if (!HandleAllocated())
        return;
    const RECT rr{r.Left, r.Top, r.Right, r.Bottom};
    ::InvalidateRect(FHandle, &rr, FALSE_BOOL);
}

void TCustomGrid::InvalidateGrid()
{
    if (HandleAllocated())
        InvalidateGridRect({0, 0, ClientWidth(), ClientHeight()});
}

void TCustomGrid::InvalidateRange(const TGridRect& range)
{
    if (!HandleAllocated())
        return;
    TRect r;
    RangeToClientRect(range, r, true);
    if (!RectEmpty(r))
        InvalidateGridRect(r);
}

void TCustomGrid::InvalidateCell(int64_t col, int64_t row) { InvalidateRange({col, row, col, row}); }

void TCustomGrid::SelectionMoved(const TGridRect& oldSel)
{
    if (!HandleAllocated())
        return;
    TRect r1, r2;
    RangeToClientRect(oldSel, r1, true);
    RangeToClientRect(Selection(), r2, true);
    TRect inter;
    // Disjoint rectangles are both repainted whole.
    if (!IntersectRects(inter, r1, r2)) {
        if (!RectEmpty(r1))
            InvalidateGridRect(r1);
        if (!RectEmpty(r2))
            InvalidateGridRect(r2);
        return;
    }
    // Otherwise only the strips of the union outside the overlap are repainted, left, top, right
    // and bottom. Each strip is kept only when its corner points lie inside one of the two
    // rectangles; the test includes the edges.
    const TRect u = UnionRects(r1, r2);
    const auto inside = [&](const TPoint& p) {
        const auto in = [&](const TRect& r) { return p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom; };
        return in(r1) || in(r2);
    };
    const auto strip = [&](TPoint p1, TPoint p2, TPoint p3) -> TRect {
        if (inside(p1)) {
            const TPoint e = inside(p3) ? p3 : p2;
            return {std::min(p1.X, e.X), std::min(p1.Y, e.Y), std::max(p1.X, e.X), std::max(p1.Y, e.Y)};
        }
        if (inside(p2))
            return {std::min(p2.X, p3.X), std::min(p2.Y, p3.Y), std::max(p2.X, p3.X), std::max(p2.Y, p3.Y)};
        return {};
    };
    TRect left = strip({u.Left, u.Top}, {u.Left, inter.Top}, {u.Left, inter.Bottom});
    left.Right = inter.Left;
    TRect top = strip({inter.Left, u.Top}, {inter.Right, u.Top}, {u.Right, u.Top});
    top.Bottom = inter.Top;
    TRect right = strip({u.Right, inter.Top}, {u.Right, inter.Bottom}, {u.Right, u.Bottom});
    right.Left = inter.Right;
    TRect bottom = strip({u.Left, u.Bottom}, {inter.Left, u.Bottom}, {inter.Right, u.Bottom});
    bottom.Top = inter.Bottom;
    for (const TRect& r : {left, top, right, bottom})
        if (!RectEmpty(r))
            InvalidateGridRect(r);
}

// ---- current cell and selection ----

void TCustomGrid::MoveCurrent(int64_t col, int64_t row, bool moveAnchor, bool show)
{
    // Out-of-range coordinates raise. A veto from SelectCell leaves everything unchanged.
    if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount)
        GridError(IndexOutOfRange());
    if (!SelectCell(col, row))
        return;
    const TGridRect oldSel = Selection();
    const TGridCoord oldCurrent = FCurrent;
    FCurrent = {col, row};
    if (!(FOptions & goAlwaysShowEditor))
        HideEditor();
    // Without range select, the anchor always follows, so the selection is the single current
    // cell.
    if (moveAnchor || !(FOptions & goRangeSelect)) {
        FAnchor = FCurrent;
        if (FOptions & goRowSelect)
            FAnchor.X = FColCount - 1;
    }
    // In row select the current cell sits in the first scrolling column and the anchor in the
    // last, so the selection spans the row. For example, 5 columns with 1 fixed, moved to (3,4),
    // give current (1,4) and anchor (4,4).
    if (FOptions & goRowSelect)
        FCurrent.X = FFixedCols;
    if (show)
        ScrollIntoView(FCurrent);
    SelectionMoved(oldSel);
    // Both cells are repainted so that the focus mark leaves the old cell and appears on the new
    // one.
    InvalidateCell(oldCurrent.X, oldCurrent.Y);
    InvalidateCell(FCurrent.X, FCurrent.Y);
}

void TCustomGrid::MoveAnchor(const TGridCoord& newAnchor)
{
    // The anchor extends the selection only when range select is on and editing is off. Otherwise
    // the click moves the current cell.
    if ((FOptions & goRangeSelect) && !(FOptions & goEditing)) {
        const TGridRect oldSel = Selection();
        FAnchor = newAnchor;
        if (FOptions & goRowSelect)
            FAnchor.X = FColCount - 1;
        ScrollIntoView(newAnchor);
        SelectionMoved(oldSel);
    } else {
        MoveCurrent(newAnchor.X, newAnchor.Y, true, true);
    }
}

void TCustomGrid::FocusCell(int64_t col, int64_t row, bool moveAnchor)
{
    MoveCurrent(col, row, moveAnchor, true);
    UpdateEdit();
    // Click fires after the editor is in place on the new cell.
    Click();
}

// ---- scrolling ----

void TCustomGrid::SetTopLeft(int64_t left, int64_t top) { MoveTopLeft(left, top); }

void TCustomGrid::MoveTopLeft(int64_t left, int64_t top)
{
    // There is no range check here. The callers clamp first.
    if (left == FTopLeft.X && top == FTopLeft.Y)
        return;
    if (HandleAllocated())
        UpdateWindow(FHandle);
    const TGridCoord old = FTopLeft;
    FTopLeft = {left, top};
    TopLeftMoved(old);
}

void TCustomGrid::TopLeftMoved(const TGridCoord& oldTopLeft)
{
    UpdateScrollPositions();
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    const auto distance = [](const TGridAxisDrawInfo& a, int64_t oldFirst, int64_t newFirst, int32_t& delta) {
        int64_t d = 0;
        const int64_t lo = std::min(oldFirst, newFirst), hi = std::max(oldFirst, newFirst);
        for (int64_t i = lo; i < hi; ++i) {
            d += int64_t(a.GetExtent(i)) + a.EffectiveLineWidth;
            // A jump larger than the scrolling area has nothing left on screen to reuse, so the
            // grid is repainted instead.
            if (d > a.GridBoundary - a.FixedBoundary)
                return false;
        }
        delta = int32_t(oldFirst < newFirst ? -d : d);
        return true;
    };
    int32_t dx = 0, dy = 0;
    if (!distance(info.Horz, oldTopLeft.X, FTopLeft.X, dx) || !distance(info.Vert, oldTopLeft.Y, FTopLeft.Y, dy))
        InvalidateGrid();
    else if (dx != 0 || dy != 0)
        ScrollDataInfo(dx, dy, info);
    TopLeftChanged();
}

void TCustomGrid::ScrollDataInfo(int32_t dx, int32_t dy, const TGridDrawInfo& info)
{
    if (!HandleAllocated())
        return;
    // SW_ERASE is added only when the owner draws the cells.
    const UINT flags = SW_INVALIDATE | (FDefaultDrawing ? 0 : SW_ERASE);
    const int32_t w = GridClientWidth(), h = GridClientHeight();
    const auto scroll = [&](int32_t x, int32_t y, const RECT& r) {
        if (r.right > r.left && r.bottom > r.top)
            ScrollWindowEx(FHandle, x, y, &r, &r, 0, nullptr, flags);
    };
    if (dy == 0) {
        // A horizontal scroll also moves the column titles, because the area spans the full height
        // from the fixed columns' edge.
        scroll(dx, 0, RECT{info.Horz.FixedBoundary, 0, w, h});
    } else if (dx == 0) {
        scroll(0, dy, RECT{0, info.Vert.FixedBoundary, w, h});
    } else {
        // A diagonal scroll moves three parts separately: the title band sideways, the row-title
        // band up or down, and the data both ways.
        scroll(dx, 0, RECT{info.Horz.FixedBoundary, 0, w, info.Vert.FixedBoundary});
        scroll(0, dy, RECT{0, info.Vert.FixedBoundary, info.Horz.FixedBoundary, h});
        scroll(dx, dy, RECT{info.Horz.FixedBoundary, info.Vert.FixedBoundary, w, h});
    }
    // In row select the focus rectangle spans the row, so the selection is repainted after every
    // scroll.
    if (FOptions & goRowSelect)
        InvalidateRange(Selection());
}

void TCustomGrid::ScrollIntoView(const TGridCoord& coord)
{
    if (!HandleAllocated())
        return;
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    if (coord.X > info.Horz.LastFullVisibleCell || coord.Y > info.Vert.LastFullVisibleCell || coord.X < FTopLeft.X ||
        coord.Y < FTopLeft.Y) {
        UpdateWindow(FHandle);
        const TGridCoord old = FTopLeft;
        const TGridCoord maxTL = MaxTopLeft(coord, info);
        // A coordinate before the first scrolled line becomes the first line, unless it is fixed.
        // One past the last full line scrolls by the least amount that still shows it in full.
        if (coord.X < FTopLeft.X && coord.X >= FFixedCols)
            FTopLeft.X = coord.X;
        else if (coord.X > info.Horz.LastFullVisibleCell)
            FTopLeft.X = maxTL.X;
        if (coord.Y < FTopLeft.Y && coord.Y >= FFixedRows)
            FTopLeft.Y = coord.Y;
        else if (coord.Y > info.Vert.LastFullVisibleCell)
            FTopLeft.Y = maxTL.Y;
        if (!(old == FTopLeft))
            TopLeftMoved(old);
    }
}

void TCustomGrid::HookScrollBars()
{
    // The window bar only tells its parent of a position that changed; the drop of a dragged
    // thumb at the place of its last tracking step would never arrive. Its own scroll event
    // still sees that final step, so the grid hears of it there.
    for (int bar : {SB_HORZ, SB_VERT}) {
        auto* sb = dynamic_cast<TScrollBar*>(WindowScrollBar(bar));
        // Bars that already have a handler keep it, so calling this again adds nothing.
        if (!sb || sb->OnScroll)
            continue;
        sb->OnScroll = [this, sb, bar](TObject*, TScrollCode code, int32_t& position) {
            // Only a position event during tracking, at the tracked position, is passed on.
            if (code == scPosition && sb->Tracking() && position == sb->Position())
                HandleScroll(bar, scPosition, position);
        };
    }
}

void TCustomGrid::UpdateScrollRanges()
{
    if (FScrollBars == gssNone || !HandleAllocated() || !Showing())
        return;
    const TGridScrollStyle oldStyle = FScrollBars;
    const TGridCoord oldTopLeft = FTopLeft;
    const bool horzShown = oldStyle == gssHorizontal || oldStyle == gssBoth;
    const bool vertShown = oldStyle == gssVertical || oldStyle == gssBoth;
    // The first calculation sees the whole client, as if no bar were there: the window's bars
    // lie inside its client area here.
    int32_t width = ClientWidth(), height = ClientHeight();
    // While the style is gssNone, any nested UpdateScrollRanges returns at its first check, and
    // UpdateScrollPositions does too. The style is restored on both paths.
    FScrollBars = gssNone;
    bool updated = false;
    try {
        const auto horz = [&] {
            if (!horzShown)
                return;
            if (FColCount == 1) {
                // A single column scrolls in pixels: the range is how far its width exceeds the
                // client width.
                SetScrollRange(FHandle, SB_HORZ, 0, std::max(0, ColWidths(0) - width), TRUE_BOOL);
                return;
            }
            TGridDrawInfo info;
            ComputeDrawInfoFor(info, width, height);
            const TGridCoord maxTL = MaxTopLeft({FColCount - 1, FRowCount - 1}, info);
            // Other grids use a fixed scale of 0 to 127, or 0 when nothing can scroll.
            SetScrollRange(FHandle, SB_HORZ, 0, FFixedCols < maxTL.X ? 127 : 0, TRUE_BOOL);
            // The top-left is pulled back when the new size allows less scrolling. Pending paints
            // are flushed once, before the first such change.
            if (FTopLeft.X > maxTL.X) {
                if (!updated) {
                    UpdateWindow(FHandle);
                    updated = true;
                }
                FTopLeft.X = maxTL.X;
            }
        };
        horz();
        // The height is taken again after the horizontal bar is set, because that bar may have
        // taken some of it.
        height = GridClientHeight();
        if (vertShown) {
            TGridDrawInfo info;
            ComputeDrawInfoFor(info, width, height);
            const TGridCoord maxTL = MaxTopLeft({FColCount - 1, FRowCount - 1}, info);
            SetScrollRange(FHandle, SB_VERT, 0, FFixedRows < maxTL.Y ? 127 : 0, TRUE_BOOL);
            if (FTopLeft.Y > maxTL.Y) {
                if (!updated) {
                    UpdateWindow(FHandle);
                    updated = true;
                }
                FTopLeft.Y = maxTL.Y;
            }
        }
        // A vertical bar that changed the width makes the horizontal range be computed again.
        if (GridClientWidth() != width) {
            width = GridClientWidth();
            horz();
        }
    } catch (...) {
        FScrollBars = oldStyle;
        throw;
    }
    FScrollBars = oldStyle;
    HookScrollBars();
    UpdateScrollPositions();
    if (!(FTopLeft == oldTopLeft))
        TopLeftMoved(oldTopLeft);
}

void TCustomGrid::UpdateScrollPositions()
{
    if (!HandleAllocated() || FScrollBars == gssNone)
        return;
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    const TGridCoord maxTL = MaxTopLeft({FColCount - 1, FRowCount - 1}, info);
    const auto setPos = [&](int bar, int32_t pos) {
        if (GetScrollPos(FHandle, bar) != pos)
            SetScrollPos(FHandle, bar, pos, TRUE_BOOL);
    };
    if (FScrollBars == gssHorizontal || FScrollBars == gssBoth) {
        if (FColCount == 1) {
            // When a single column was scrolled further than the new width needs, its offset is
            // pulled back so that the column's end meets the edge.
            const int32_t space = GridClientWidth() - info.Horz.FixedBoundary;
            if (FColOffset > 0 && space > ColWidths(0) - FColOffset)
                ModifyScrollBar(SB_HORZ, scPosition, ColWidths(0) - space, true);
            else
                setPos(SB_HORZ, FColOffset);
        } else {
            const int64_t span = maxTL.X - FFixedCols;
            // Maps the top-left onto 0 to 127. For example, with 1 fixed column and a MaxTopLeft
            // of 11, the span is 10. A top-left of 6 gives 5 × 127 / 10 = 63.5, which MulDiv
            // rounds to 64.
            setPos(SB_HORZ, span > 0 ? int32_t(MulDiv(int(FTopLeft.X - FFixedCols), 127, int(span))) : 0);
        }
    }
    if (FScrollBars == gssVertical || FScrollBars == gssBoth) {
        const int64_t span = maxTL.Y - FFixedRows;
        setPos(SB_VERT, span > 0 ? int32_t(MulDiv(int(FTopLeft.Y - FFixedRows), 127, int(span))) : 0);
    }
}

void TCustomGrid::HandleScroll(int bar, int code, int32_t pos, bool useRightToLeft)
{
    ModifyScrollBar(bar, code, pos, useRightToLeft);
}

void TCustomGrid::ModifyScrollBar(int bar, int code, int32_t pos, bool useRightToLeft)
{
    // Scrolling takes the focus, so the focused cell's editor and selection paint as focused.
    if (Visible() && CanFocus() && TabStop() && !Focused())
        SetFocus();
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    if (bar == SB_HORZ && FColCount == 1) {
        // One column scrolls in pixels.
        const int32_t width = ColWidths(FTopLeft.X);
        const int32_t space = GridClientWidth() - info.Horz.FixedBoundary;
        const int32_t largest = std::max(0, width - space);
        int32_t offset = FColOffset;
        switch (code) {
        // A line step is the width of "0" in the canvas font. A page step is the visible space
        // after the fixed columns.
        case scLineUp: offset -= Canvas().TextExtent(QStringLiteral("0")).cx; break;
        case scLineDown: offset += Canvas().TextExtent(QStringLiteral("0")).cx; break;
        case scPageUp: offset -= space; break;
        case scPageDown: offset += space; break;
        case scTrack:
            if (FOptions & goThumbTracking)
                offset = pos;
            break;
        case scPosition: offset = pos; break;
        case scTop: offset = 0; break;
        case scBottom: offset = width - space; break;
        default: break;
        }
        // For example, a column of 500 in a space of 300 allows offsets from 0 to 200.
        offset = std::clamp(offset, 0, largest);
        if (offset != FColOffset) {
            const int32_t old = FColOffset;
            FColOffset = offset;
            if (HandleAllocated()) {
                ScrollDataInfo(old - offset, 0, info);
                // The title rows are repainted as well as scrolled.
                InvalidateGridRect({0, 0, ClientWidth(), info.Vert.FixedBoundary});
                UpdateWindow(FHandle);
            }
            UpdateScrollPositions();
        }
        return;
    }
    const TGridCoord maxTL = MaxTopLeft({FColCount - 1, FRowCount - 1}, info);
    const TGridAxisDrawInfo& axis = bar == SB_HORZ ? info.Horz : info.Vert;
    const int64_t minLine = bar == SB_HORZ ? FFixedCols : FFixedRows;
    const int64_t maxLine = bar == SB_HORZ ? maxTL.X : maxTL.Y;
    int64_t line = bar == SB_HORZ ? FTopLeft.X : FTopLeft.Y;
    const auto step = [&](int64_t current) -> int64_t {
        switch (code) {
        case scLineUp: return current - 1;
        case scLineDown: return current + 1;
        case scPageUp: {
            // MaxTopLeft of the current first line gives the first line of a page ending there.
            // Paging up jumps by that difference, at least one line.
            const TGridCoord page = MaxTopLeft(bar == SB_HORZ ? TGridCoord{current, 0} : TGridCoord{0, current}, info);
            return current - std::max<int64_t>(1, current - (bar == SB_HORZ ? page.X : page.Y));
        }
        // Paging down makes the last full line the first one, advancing at least one line.
        case scPageDown: return current + std::max<int64_t>(1, axis.LastFullVisibleCell - current);
        case scTrack:
            if (!(FOptions & goThumbTracking))
                return current;
            [[fallthrough]];
        // The inverse of UpdateScrollPositions. For example, minimum 1, maximum 11 and position 64
        // give 1 + MulDiv(64, 10, 127) = 6.
        case scPosition: return minLine + MulDiv(pos, int(maxLine - minLine), 127);
        case scTop: return minLine;
        case scBottom: return maxLine;
        default: return current;
        }
    };
    for (;;) {
        const int64_t next = step(line);
        const bool changed = next != line;
        line = next;
        // Line steps skip lines of zero width, so an arrow never lands on a hidden line.
        if (!(changed && line >= minLine && line <= maxLine && axis.GetExtent(line) <= 0 &&
              (code == scLineUp || code == scLineDown)))
            break;
    }
    line = std::clamp(line, minLine, std::max(minLine, maxLine));
    TGridCoord tl = FTopLeft;
    (bar == SB_HORZ ? tl.X : tl.Y) = line;
    if (!(tl == FTopLeft))
        MoveTopLeft(tl.X, tl.Y);
    else if (code == scPosition || code == scTrack)
        UpdateScrollPositions();
}

void TCustomGrid::TopLeftChanged()
{
    // Keeps the editor over the current cell after scrolling.
    if (FEditorMode && FInplaceEdit && FInplaceEdit->EditorVisible())
        FInplaceEdit->Move(CellRect(Col(), Row()));
}

void TCustomGrid::ColWidthsChanged()
{
    UpdateScrollRanges();
    UpdateEdit();
}

void TCustomGrid::RowHeightsChanged()
{
    UpdateScrollRanges();
    UpdateEdit();
}

// ---- editing, grid side ----

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

bool TCustomGrid::CanEditShow()
{
    // The editor shows only with editing on, row select off, editor mode on, a window, and either
    // focus or goAlwaysShowEditor.
    return (FOptions & goEditing) && !(FOptions & goRowSelect) && FEditorMode &&
           HandleAllocated() && ((FOptions & goAlwaysShowEditor) || Focused());
}

void TCustomGrid::ShowEditor()
{
    FEditorMode = true;
    UpdateEdit();
}

void TCustomGrid::HideEditor()
{
    FEditorMode = false;
    HideEdit();
}

void TCustomGrid::HideEdit()
{
    if (!FInplaceEdit)
        return;
    // Even when storing the text fails the editor goes away; the error passes on.
    const auto hide = [this] {
        // -1 ties the editor to no cell, so the next UpdateEdit loads it again.
        FInplaceCol = -1;
        FInplaceRow = -1;
        FInplaceEdit->HideEditWindow();
    };
    try {
        UpdateText();
    } catch (...) {
        hide();
        throw;
    }
    hide();
}

void TCustomGrid::UpdateEdit()
{
    if (!CanEditShow())
        return;
    const auto load = [this] {
        FInplaceCol = Col();
        FInplaceRow = Row();
        FInplaceEdit->UpdateContents();
        FCanEditModify = FInplaceEdit->MaxLength() != -1;
        FInplaceEdit->SelectAll();
    };
    // The editor is created on first need and loaded for the current cell.
    if (!FInplaceEdit) {
        FInplaceEdit = CreateEditor();
        FInplaceEdit->SetGrid(this);
        FInplaceEdit->SetParent(this);
        load();
    } else if (FInplaceCol != Col() || FInplaceRow != Row()) {
        // Moving to another cell first stores the old cell's text through HideEdit, then loads the
        // new cell's.
        HideEdit();
        load();
    }
    // Checked again because the handlers that store and load text run in between and can change
    // the options or the focus.
    if (CanEditShow())
        FInplaceEdit->Move(CellRect(Col(), Row()));
}

void TCustomGrid::UpdateText()
{
    if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
        SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->EditText());
}

void TCustomGrid::InvalidateEditor()
{
    FInplaceCol = -1;
    FInplaceRow = -1;
    UpdateEdit();
}

void TCustomGrid::ShowEditorChar(QChar ch)
{
    ShowEditor();
    // The character is posted, so it reaches the editor through its message queue after the editor
    // is shown.
    if (FInplaceEdit)
        PostMessage(FInplaceEdit->Handle(), WM_CHAR, ch.unicode(), 0);
}

void TCustomGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

// ---- keyboard ----

void TCustomGrid::KeyDown(uint16_t& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    if (key == 0 || !CanGridAcceptKey(key, shift))
        return;
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    // A page is the number of full lines after the first scrolled one, at least 1.
    const int64_t pageWidth = std::max<int64_t>(1, info.Horz.LastFullVisibleCell - FTopLeft.X);
    const int64_t pageHeight = std::max<int64_t>(1, info.Vert.LastFullVisibleCell - FTopLeft.Y);
    TGridCoord cur = FCurrent;
    TGridCoord tl = FTopLeft;
    const bool rowSelect = FOptions & goRowSelect;
    const bool ctrl = shift & Ui::ssCtrl;
    bool handled = true;
    if (ctrl) {
        switch (key) {
        // Ctrl with up or down scrolls by one line and leaves the current cell where it is.
        case VkUp: --tl.Y; break;
        case VkDown: ++tl.Y; break;
        case VkLeft:
            if (!rowSelect) {
                cur.X -= pageWidth;
                tl.X -= pageWidth;
            }
            break;
        case VkRight:
            if (!rowSelect) {
                cur.X += pageWidth;
                tl.X += pageWidth;
            }
            break;
        // Ctrl with page up or page down moves only within the visible rows.
        case VkPrior: cur.Y = FTopLeft.Y; break;
        case VkNext: cur.Y = info.Vert.LastFullVisibleCell; break;
        case VkHome:
            cur = {FFixedCols, FFixedRows};
            break;
        case VkEnd:
            cur = {FColCount - 1, FRowCount - 1};
            break;
        default: handled = false;
        }
    } else {
        switch (key) {
        case VkUp: --cur.Y; break;
        case VkDown: ++cur.Y; break;
        case VkLeft:
            if (rowSelect)
                --cur.Y;
            else
                --cur.X;
            break;
        case VkRight:
            if (rowSelect)
                ++cur.Y;
            else
                ++cur.X;
            break;
        case VkNext:
            cur.Y += pageHeight;
            tl.Y += pageHeight;
            break;
        case VkPrior:
            cur.Y -= pageHeight;
            tl.Y -= pageHeight;
            break;
        case VkHome:
            if (rowSelect)
                cur.Y = FFixedRows;
            else
                cur.X = FFixedCols;
            break;
        case VkEnd:
            if (rowSelect)
                cur.Y = FRowCount - 1;
            else
                cur.X = FColCount - 1;
            break;
        case VK_TAB:
            if (!(shift & Ui::ssAlt)) {
                const bool back = shift & Ui::ssShift;
                // Steps to the next tab stop, wrapping rows; a grid without one comes back.
                do {
                    if (back) {
                        --cur.X;
                        if (cur.X < FFixedCols) {
                            cur.X = FColCount - 1;
                            --cur.Y;
                            if (cur.Y < FFixedRows)
                                cur.Y = FRowCount - 1;
                        }
                    } else {
                        ++cur.X;
                        if (cur.X >= FColCount) {
                            cur.X = FFixedCols;
                            ++cur.Y;
                            if (cur.Y >= FRowCount)
                                cur.Y = FFixedRows;
                        }
                    }
                } while (!TabStops(cur.X) && cur.X != FCurrent.X);
                // Shift+Tab moves; it does not extend the selection.
                shift &= TShiftState(~Ui::ssShift);
            }
            break;
        case VkF2: SetEditorMode(true); break;
        default: handled = false;
        }
    }
    if (!handled)
        return;
    const TGridCoord maxTL = MaxTopLeft({FColCount - 1, FRowCount - 1}, info);
    // The top-left is clamped between the fixed lines and MaxTopLeft of the last cell.
    tl.X = std::clamp(tl.X, FFixedCols, std::max(FFixedCols, maxTL.X));
    tl.Y = std::clamp(tl.Y, FFixedRows, std::max(FFixedRows, maxTL.Y));
    if (!(tl == FTopLeft))
        MoveTopLeft(tl.X, tl.Y);
    // The current cell is clamped to the non-fixed cells. Shift keeps the anchor, so the selection
    // grows.
    cur.X = std::clamp(cur.X, FFixedCols, FColCount - 1);
    cur.Y = std::clamp(cur.Y, FFixedRows, FRowCount - 1);
    if (!(cur == FCurrent))
        FocusCell(cur.X, cur.Y, !(shift & Ui::ssShift));
}

void TCustomGrid::KeyPress(QChar& key)
{
    inherited::KeyPress(key);
    if (key.isNull())
        return;
    // Enter toggles the editor and is consumed, unless the editor always shows.
    if (!(FOptions & goAlwaysShowEditor) && key == QChar(u'\r')) {
        if (FEditorMode)
            HideEditor();
        else
            ShowEditor();
        key = QChar();
        return;
    }
    // Backspace or a printable character opens the editor and is replayed into it, so typing
    // starts editing.
    if ((FOptions & goEditing) && (key == QChar(u'\b') || key.unicode() >= 0x20) && CanEditAcceptKey(key)) {
        ShowEditorChar(key);
        key = QChar();
    }
}

bool TCustomGrid::DoMouseWheelDown(TShiftState shift, const TPoint& mousePos)
{
    if (inherited::DoMouseWheelDown(shift, mousePos))
        return true;
    // The wheel moves the current row by one. The event counts as handled even at either end.
    if (Row() < FRowCount - 1)
        SetRow(Row() + 1);
    return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, const TPoint& mousePos)
{
    if (inherited::DoMouseWheelUp(shift, mousePos))
        return true;
    if (Row() > FFixedRows)
        SetRow(Row() - 1);
    return true;
}

// ---- mouse ----

void TCustomGrid::CalcSizingState(int32_t x, int32_t y, TGridState& state, int64_t& index, int32_t& sizingPos,
                                  int32_t& sizingOfs, TGridDrawInfo& fixedInfo)
{
    state = gsNormal;
    index = -1;
    if (!(FOptions & (goRowSizing | goColSizing)))
        return;
    // Sizing tests run against the grid's client size, after the scroll bars are subtracted.
    fixedInfo.Horz.GridExtent = GridClientWidth();
    fixedInfo.Vert.GridExtent = GridClientHeight();
    const auto test = [&](const TGridAxisDrawInfo& a, int32_t p, TGridState sizing) {
        int32_t range = a.EffectiveLineWidth;
        int32_t back = 0;
        // The grab zone is at least 7 pixels wide. For example, with line width 1, back is 3 and
        // the zone runs from 3 before the cell's edge to 4 after it.
        if (range < 7) {
            range = 7;
            back = (range - a.EffectiveLineWidth) / 2;
        }
        int64_t line = a.FixedBoundary;
        for (int64_t i = a.FirstGridCell; i < a.GridCellCount; ++i) {
            line += a.GetExtent(i);
            if (line > a.GridBoundary)
                break;
            if (p >= line - back && p <= line - back + range) {
                state = sizing;
                sizingPos = int32_t(line);
                sizingOfs = int32_t(line - p);
                index = i;
                return;
            }
            line += a.EffectiveLineWidth;
        }
        // When the cells reach the client edge, the last pixels size the partly visible cell after
        // the last full one.
        if (a.GridBoundary == a.GridExtent && p >= a.GridExtent - back && p <= a.GridExtent) {
            state = sizing;
            sizingPos = a.GridExtent;
            sizingOfs = a.GridExtent - p;
            index = a.LastFullVisibleCell + 1;
        }
    };
    // Columns are sized only from the title rows, and rows only from the title columns.
    if (x > fixedInfo.Horz.FixedBoundary && (FOptions & goColSizing)) {
        if (y < fixedInfo.Vert.FixedBoundary)
            test(fixedInfo.Horz, x, gsColSizing);
    } else if (y > fixedInfo.Vert.FixedBoundary && (FOptions & goRowSizing)) {
        if (x < fixedInfo.Horz.FixedBoundary)
            test(fixedInfo.Vert, y, gsRowSizing);
    }
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    // Storing the editor's text comes first, so a click elsewhere ends the edit.
    HideEdit();
    if (CanFocus() && !Focused()) {
        SetFocus();
        if (!Focused()) {
            // Focus was refused, so the capture is given up and the press is ignored.
            SetMouseCapture(false);
            return;
        }
    }
    if (button == mbLeft && FInplaceEdit)
        FInplaceEdit->ClickTime = GetMessageTime();
    if (button == mbLeft && (shift & Ui::ssDouble)) {
        DblClick();
    } else if (button == mbLeft) {
        TGridDrawInfo info;
        ComputeDrawInfo(info);
        CalcSizingState(x, y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, info);
        if (FGridState != gsNormal) {
            DrawSizingLine(info);
            return;
        }
        const TGridCoord cell = CellAtPoint(x, y, info);
        // A click on a non-fixed cell while editing opens the editor on the current cell or moves
        // to the clicked one. Otherwise it starts a drag selection with the auto-scroll timer.
        if (cell.X >= FFixedCols && cell.Y >= FFixedRows) {
            if (FOptions & goEditing) {
                if (cell == FCurrent)
                    ShowEditor();
                else {
                    MoveCurrent(cell.X, cell.Y, true, true);
                    UpdateEdit();
                }
                Click();
            } else {
                FGridState = gsSelecting;
                SetTimer(Handle(), TimerId, AutoScrollIntervalMs, nullptr);
                FTimerRunning = true;
                if (shift & Ui::ssShift)
                    MoveAnchor(cell);
                else
                    MoveCurrent(cell.X, cell.Y, true, true);
            }
        } else if ((FOptions & goRowMoving) && cell.X >= 0 && cell.X < FFixedCols && cell.Y >= FFixedRows) {
            FMoveIndex = cell.Y;
            FMovePos = cell.Y;
            // A drag starts only when BeginRowDrag agrees. It may also change the index and
            // position it is given.
            if (BeginRowDrag(FMoveIndex, FMovePos, {x, y})) {
                FGridState = gsRowMoving;
                UpdateWindow(Handle());
                DrawMove();
                SetTimer(Handle(), TimerId, AutoScrollIntervalMs, nullptr);
                FTimerRunning = true;
            }
        } else if ((FOptions & goColMoving) && cell.Y >= 0 && cell.Y < FFixedRows && cell.X >= FFixedCols) {
            FMoveIndex = cell.X;
            FMovePos = cell.X;
            if (BeginColumnDrag(FMoveIndex, FMovePos, {x, y})) {
                FGridState = gsColMoving;
                UpdateWindow(Handle());
                DrawMove();
                SetTimer(Handle(), TimerId, AutoScrollIntervalMs, nullptr);
                FTimerRunning = true;
            }
        }
    }
    inherited::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    switch (FGridState) {
    case gsSelecting:
    case gsColMoving:
    case gsRowMoving: {
        const TGridCoord cell = CellAtPoint(x, y, info);
        // The pointer counts only over non-fixed cells up to the partly visible one after the last
        // full line.
        if (cell.X >= FFixedCols && cell.Y >= FFixedRows && cell.X <= info.Horz.LastFullVisibleCell + 1 &&
            cell.Y <= info.Vert.LastFullVisibleCell + 1) {
            if (FGridState == gsSelecting) {
                if (!(cell == FAnchor))
                    MoveAnchor(cell);
            } else if (FGridState == gsColMoving) {
                MoveAndScroll(x, cell.X, info, false, SB_HORZ, {x, y});
            } else {
                MoveAndScroll(y, cell.Y, info, true, SB_VERT, {x, y});
            }
        }
        break;
    }
    case gsRowSizing:
    case gsColSizing:
        // The first call erases the line at its old place and the second draws it at the new one,
        // since each call toggles it.
        DrawSizingLine(info);
        FSizingPos = (FGridState == gsRowSizing ? y : x) + FSizingOfs;
        DrawSizingLine(info);
        break;
    default: UpdateCursor(x, y); break;
    }
    inherited::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    try {
        TGridDrawInfo info;
        switch (FGridState) {
        case gsSelecting:
            MouseMove(shift, x, y);
            KillTimer(Handle(), TimerId);
            FTimerRunning = false;
            UpdateEdit();
            Click();
            break;
        case gsRowSizing:
        case gsColSizing: {
            ComputeDrawInfo(info);
            DrawSizingLine(info);
            const TGridAxisDrawInfo& a = FGridState == gsColSizing ? info.Horz : info.Vert;
            int64_t start = a.FixedBoundary;
            for (int64_t i = a.FirstGridCell; i < FSizingIndex; ++i)
                start += a.GetExtent(i) + a.EffectiveLineWidth;
            const int64_t size = FSizingPos - start;
            // A size of 1 or less is ignored.
            if (size > 1) {
                if (FGridState == gsColSizing)
                    SetColWidths(FSizingIndex, int32_t(size));
                else
                    SetRowHeights(FSizingIndex, int32_t(size));
            }
            break;
        }
        case gsColMoving:
        case gsRowMoving:
            DrawMove();
            KillTimer(Handle(), TimerId);
            FTimerRunning = false;
            if (FGridState == gsColMoving) {
                // The line moves only when EndColumnDrag accepts and the position changed.
                if (EndColumnDrag(FMoveIndex, FMovePos, {x, y}) && FMoveIndex != FMovePos)
                    MoveColumn(FMoveIndex, FMovePos);
            } else if (EndRowDrag(FMoveIndex, FMovePos, {x, y}) && FMoveIndex != FMovePos) {
                MoveRow(FMoveIndex, FMovePos);
            }
            UpdateEdit();
            break;
        default: UpdateEdit(); break;
        }
        inherited::MouseUp(button, shift, x, y);
    } catch (...) {
        // The state returns to normal even when a handler throws.
        FGridState = gsNormal;
        throw;
    }
    FGridState = gsNormal;
}

void TCustomGrid::MoveAndScroll(int32_t mouse, int64_t cellHit, TGridDrawInfo& info, bool vertical, int bar,
                                const TPoint& mousePt)
{
    TGridAxisDrawInfo* a = vertical ? &info.Vert : &info.Horz;
    if (cellHit == FMovePos)
        return;
    // Dragging cannot go before the first scrolling line or after the last line.
    if (FMovePos == a->FixedCellCount && mouse < a->FixedBoundary)
        return;
    if (FMovePos == a->GridCellCount - 1 && mouse > a->GridBoundary)
        return;
    // The marker is erased here and drawn again at the end, at its new place.
    DrawMove();
    int64_t target = cellHit;
    // A pointer over the fixed area scrolls back one line and aims at the first visible line. A
    // pointer past the last full line scrolls forward one line and aims at the last full one.
    if (mouse < a->FixedBoundary) {
        if (FMovePos > a->FixedCellCount) {
            ModifyScrollBar(bar, scLineUp, 0, false);
            UpdateWindow(Handle());
            ComputeDrawInfo(info);
            // The layout is taken again after the scroll, so the target comes from the new
            // position.
            a = vertical ? &info.Vert : &info.Horz;
        }
        target = a->FirstGridCell;
    } else if (mouse >= a->FullVisBoundary) {
        if (FMovePos == a->LastFullVisibleCell && FMovePos < a->GridCellCount - 1) {
            ModifyScrollBar(bar, scLineDown, 0, false);
            UpdateWindow(Handle());
            ComputeDrawInfo(info);
            a = vertical ? &info.Vert : &info.Horz;
        }
        target = a->LastFullVisibleCell;
    }
    if (target < 0)
        target = FMovePos;
    int64_t origin = FMoveIndex;
    // The hook may veto the move or change the target it is given. Only an accepted target becomes
    // FMovePos.
    const bool allowed = vertical ? CheckRowDrag(origin, target, mousePt) : CheckColumnDrag(origin, target, mousePt);
    if (allowed)
        FMovePos = target;
    DrawMove();
}

void TCustomGrid::ToggleLine(TXorLine& line, bool vertical, int32_t pos, int32_t length, int32_t width)
{
    const auto strip = [](const TXorLine& l) {
        // The strip spans the pen width plus a pixel on each side. For example, width 5 gives 3,
        // so the strip runs from pos - 3 to pos + 4.
        const int32_t half = l.Width / 2 + 1;
        return l.Vertical ? TRect{l.Pos - half, 0, l.Pos + half + 1, l.Length} : TRect{0, l.Pos - half, l.Length, l.Pos + half + 1};
    };
    // A shown line is hidden and its strip repainted; otherwise the line is recorded and drawn by
    // the next Paint.
    if (line.Shown) {
        line.Shown = false;
        InvalidateGridRect(strip(line));
        return;
    }
    line = {true, vertical, pos, length, width};
    InvalidateGridRect(strip(line));
}

void TCustomGrid::PaintLine(const TXorLine& line)
{
    if (!line.Shown)
        return;
    TPen saved;
    // The dotted white XOR pen lets a line show over any cell colour. The caller's pen is restored
    // afterwards.
    saved.Assign(Canvas().Pen());
    Canvas().Pen().SetStyle(psDot);
    Canvas().Pen().SetMode(pmXor);
    Canvas().Pen().SetColor(clWhite);
    Canvas().Pen().SetWidth(line.Width);
    if (line.Vertical) {
        Canvas().MoveTo(line.Pos, 0);
        Canvas().LineTo(line.Pos, line.Length);
    } else {
        Canvas().MoveTo(0, line.Pos);
        Canvas().LineTo(line.Length, line.Pos);
    }
    Canvas().Pen().Assign(saved);
}

void TCustomGrid::DrawSizingLine(const TGridDrawInfo& info)
{
    if (FGridState == gsRowSizing)
        ToggleLine(FSizingLine, false, FSizingPos, info.Horz.GridBoundary, 1);
    else
        ToggleLine(FSizingLine, true, FSizingPos, info.Vert.GridBoundary, 1);
}

void TCustomGrid::DrawMove()
{
    if (FGridState == gsRowMoving) {
        const TRect r = CellRect(0, FMovePos);
        // The marker goes at the far edge of the target when moving forward and at the near edge
        // when moving back, showing where the line will land.
        ToggleLine(FMoveLine, false, FMovePos > FMoveIndex ? r.Bottom : r.Top, ClientWidth(), 5);
    } else if (FGridState == gsColMoving) {
        const TRect r = CellRect(FMovePos, 0);
        ToggleLine(FMoveLine, true, FMovePos > FMoveIndex ? r.Right : r.Left, ClientHeight(), 5);
    }
}

void TCustomGrid::TimerTick()
{
    if (FGridState != gsSelecting && FGridState != gsRowMoving && FGridState != gsColMoving)
        return;
    const TPoint pt = CalcCursorPos(this);
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    const TGridCoord cell = CellAtPoint(pt.X, pt.Y, info);
    if (FGridState == gsSelecting) {
        // Auto-scroll follows a pointer outside the data area, on each axis separately, by one
        // line per tick through the anchor.
        TGridScrollDirection dir = 0;
        if (pt.X < info.Horz.FixedBoundary)
            dir |= sdLeft;
        else if (pt.X > info.Horz.FullVisBoundary)
            dir |= sdRight;
        if (pt.Y < info.Vert.FixedBoundary)
            dir |= sdUp;
        else if (pt.Y > info.Vert.FullVisBoundary)
            dir |= sdDown;
        if (dir != 0)
            TimedScroll(dir);
    } else if (FGridState == gsRowMoving) {
        MoveAndScroll(pt.Y, cell.Y, info, true, SB_VERT, pt);
    } else {
        MoveAndScroll(pt.X, cell.X, info, false, SB_HORZ, pt);
    }
}

void TCustomGrid::TimedScroll(TGridScrollDirection direction)
{
    TGridCoord a = FAnchor;
    // Each step stays inside the non-fixed cells.
    if ((direction & sdLeft) && a.X > FFixedCols)
        --a.X;
    if ((direction & sdRight) && a.X < FColCount - 1)
        ++a.X;
    if ((direction & sdUp) && a.Y > FFixedRows)
        --a.Y;
    if ((direction & sdDown) && a.Y < FRowCount - 1)
        ++a.Y;
    if (!(a == FAnchor))
        MoveAnchor(a);
}

void TCustomGrid::CancelMode()
{
    // Ends any running drag: it stops the timer and erases the line that shows.
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    switch (FGridState) {
    case gsSelecting:
        KillTimer(Handle(), TimerId);
        FTimerRunning = false;
        break;
    case gsRowSizing:
    case gsColSizing: DrawSizingLine(info); break;
    case gsRowMoving:
    case gsColMoving:
        DrawMove();
        KillTimer(Handle(), TimerId);
        FTimerRunning = false;
        break;
    default: break;
    }
    FGridState = gsNormal;
}

void TCustomGrid::UpdateCursor(int32_t x, int32_t y)
{
    // The point is kept so that WM_SETCURSOR, which carries no position, can set the cursor again.
    FHitTest = {x, y};
    TGridState state = FGridState;
    if (state == gsNormal) {
        TGridDrawInfo info;
        ComputeDrawInfo(info);
        int64_t index;
        int32_t pos, ofs;
        CalcSizingState(x, y, state, index, pos, ofs, info);
    }
    if (state == gsRowSizing)
        ::SetCursor(Screen().Cursors(crVSplit));
    else if (state == gsColSizing)
        ::SetCursor(Screen().Cursors(crHSplit));
    else
        ::SetCursor(Screen().Cursors(Cursor()));
}

// ---- messages ----

void TCustomGrid::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The low word is the scroll code and the high word the position, read as signed 16 bits.
        ModifyScrollBar(m.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, int(m.WParam & 0xFFFF), int16_t(uint16_t(m.WParam >> 16)), true);
        return;
    case WM_SIZE:
        inherited::Dispatch(m);
        UpdateScrollRanges();
        return;
    case CM_SHOWINGCHANGED:
        inherited::Dispatch(m);
        if (Showing())
            UpdateScrollRanges();
        return;
    case WM_TIMER:
        if (m.WParam == TimerId)
            TimerTick();
        return;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
        if (FInplaceEdit && m.Msg == WM_CANCELMODE)
            FInplaceEdit->Perform(WM_CANCELMODE);
        // The operation ends first, so that the release the layer sends then finds nothing to finish.
        CancelMode();
        inherited::Dispatch(m);
        return;
    case WM_SETCURSOR:
        if ((m.LParam & 0xFFFF) == HtClient) {
            // The last hit-test point stands for the pointer position.
            UpdateCursor(FHitTest.X, FHitTest.Y);
            m.Result = 1;
            return;
        }
        break;
    case WM_NCHITTEST:
        inherited::Dispatch(m);
        // Records the pointer's client position for WM_SETCURSOR.
        FHitTest = ScreenToClient({LParamX(m.LParam), LParamY(m.LParam)});
        return;
    case WM_GETDLGCODE: {
        // Arrow keys always go to the grid, and Tab and characters go only when the options ask
        // for them.
        LRESULT code = DLGC_WANTARROWS;
        if (FOptions & goTabs)
            code |= DLGC_WANTTAB;
        if (FOptions & goEditing)
            code |= DLGC_WANTCHARS;
        m.Result = code;
        return;
    }
    case CM_WANTSPECIALKEY: {
        const uint16_t key = uint16_t(m.WParam);
        // The page, end, home and arrow keys are always the grid's own. Enter is its own while
        // editing, and Tab with goTabs unless Alt is held.
        if ((key >= VkPrior && key <= VkDown) || ((FOptions & goEditing) && key == VK_RETURN) ||
            ((FOptions & goTabs) && key == VK_TAB && !(m.LParam & AltMask))) {
            m.Result = 1;
            return;
        }
        break;
    }
    case WM_SETFOCUS: {
        inherited::Dispatch(m);
        // A zero-size caret is created. DrawCells moves it to the focused cell.
        CreateCaret(Handle(), 0, 0, 0);
        const bool fromEditor = FInplaceEdit && HWND(m.WParam) != 0 && FInplaceEdit->HandleAllocated() &&
                                HWND(m.WParam) == FInplaceEdit->Handle();
        // Focus coming back from the grid's own editor neither repaints the selection nor reloads
        // the editor.
        if (!fromEditor) {
            InvalidateRange(Selection());
            UpdateEdit();
        }
        return;
    }
    case WM_KILLFOCUS: {
        inherited::Dispatch(m);
        DestroyCaret();
        InvalidateRange(Selection());
        const bool toEditor = FInplaceEdit && HWND(m.WParam) != 0 && FInplaceEdit->HandleAllocated() &&
                              HWND(m.WParam) == FInplaceEdit->Handle();
        // Focus moving into the editor keeps editor mode. Focus leaving elsewhere stores the text
        // and hides the editor.
        if (!toEditor) {
            HideEdit();
            if (!(FOptions & goAlwaysShowEditor))
                FEditorMode = false;
        }
        return;
    }
    case WM_COMMAND:
        // The editor's change notification stores its text at once.
        if (FInplaceEdit && (m.WParam >> 16) == 0x0300 && FInplaceEdit->HandleAllocated() &&
            HWND(m.LParam) == FInplaceEdit->Handle()) {
            UpdateText();
            return;
        }
        break;
    case CM_CTL3DCHANGED:
        inherited::Dispatch(m);
        RecreateWnd();
        return;
    case CM_FONTCHANGED:
        inherited::Dispatch(m);
        if (FInplaceEdit)
            FInplaceEdit->SetFont(Font());
        return;
    default: break;
    }
    inherited::Dispatch(m);
}

// ---- painting ----

void TCustomGrid::DrawLines(const TGridDrawInfo& info, TRect area, int64_t firstCol, int64_t firstRow, bool horzOn,
                            bool vertOn, TColor onColor, TColor offColor)
{
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    // Caps the number of strokes at the visible lines of both axes plus 3.
    const int64_t maxStrokes = std::max(info.Horz.LastFullVisibleCell - FTopLeft.X + FFixedCols,
                                        info.Vert.LastFullVisibleCell - FTopLeft.Y + FFixedRows) + 3;
    const auto axisLines = [&](bool vertical) {
        // vertical: the lines between columns, running down the area.
        const TGridAxisDrawInfo& a = vertical ? info.Horz : info.Vert;
        const bool on = vertical ? vertOn : horzOn;
        const int32_t lineWidth = a.EffectiveLineWidth;
        if (lineWidth == 0)
            return;
        std::vector<TPoint> points;
        std::vector<uint32_t> counts;
        const int32_t start = vertical ? area.Left : area.Top;
        const int32_t stop = vertical ? area.Right : area.Bottom;
        int64_t line = vertical ? firstCol : firstRow;
        int64_t pos = start + lineWidth / 2 + a.GetExtent(line);
        for (;;) {
            // Stops past the area, past the partly visible cell or at the last line.
            if (int64_t(counts.size()) >= maxStrokes || pos > stop + lineWidth || line > a.LastFullVisibleCell + 1 ||
                line >= a.GridCellCount)
                break;
            // A hidden line with no width and no line width draws nothing.
            if (a.GetExtent(line) + lineWidth > 0) {
                if (vertical) {
                    points.push_back({int32_t(pos), area.Top});
                    points.push_back({int32_t(pos), area.Bottom});
                } else {
                    points.push_back({area.Left, int32_t(pos)});
                    points.push_back({area.Right, int32_t(pos)});
                }
                counts.push_back(2);
            }
            ++line;
            if (line >= a.GridCellCount)
                break;
            pos += a.GetExtent(line) + lineWidth;
        }
        if (counts.empty())
            return;
        // Each line fills the pixels it covers: a stroked path of the layer's canvas would
        // smear a one-pixel line over two pixel columns.
        Canvas().Brush().SetColor(ColorToRGB(on ? onColor : offColor));
        const int32_t back = lineWidth / 2;
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            const TPoint a = points[i], b = points[i + 1];
            if (vertical)
                Canvas().FillRect({a.X - back, a.Y, a.X - back + lineWidth, b.Y});
            else
                Canvas().FillRect({a.X, a.Y - back, b.X, a.Y - back + lineWidth});
        }
    };
    // The axis drawn second lies on top. When the horizontal lines are on, they go last and cover
    // the vertical ones at crossings.
    if (horzOn) {
        axisLines(true);
        axisLines(false);
    } else {
        axisLines(false);
        axisLines(true);
    }
}

void TCustomGrid::DrawCells(const TGridDrawInfo& info, int64_t aCol, int64_t aRow, int32_t startX, int32_t startY,
                            int32_t stopX, int32_t stopY, TColor color, TGridDrawState includeState, const TRect& clip)
{
    const TGridRect sel = Selection();
    const bool focused = Focused();
    const int32_t vLine = info.Horz.EffectiveLineWidth, hLine = info.Vert.EffectiveLineWidth;
    const bool fixed = includeState & gdFixed;
    const bool edgeRight = FOptions & goFixedVertLine, edgeBottom = FOptions & goFixedHorzLine;
    int64_t row = aRow;
    int32_t y = startY;
    // Walks rows and columns from the given origin until the stop coordinates or the counts are
    // reached.
    while (y < stopY && row < FRowCount) {
        int64_t col = aCol;
        int32_t x = startX;
        const int32_t h = RowHeights(row);
        while (x < stopX && col < FColCount) {
            const int32_t w = ColWidths(col);
            TRect where{x, y, x + w, y + h};
            TRect inClip;
            // Hidden columns and cells outside the clip are skipped, but their positions still
            // advance.
            if (w > 0 && IntersectRects(inClip, where, clip)) {
                TGridDrawState state = includeState;
                if (focused && col == FCurrent.X && row == FCurrent.Y) {
                    state |= gdFocused;
                    SetCaretPos(where.Left, where.Top);
                }
                if (PointInGridRect(col, row, sel))
                    state |= gdSelected;
                // The cell under a visible editor is left unpainted, because the editor covers it.
                const bool underEditor = (state & gdFocused) && (FOptions & goEditing) && FEditorMode && FInplaceEdit &&
                                         FInplaceEdit->EditorVisible() && !fixed;
                if (!underEditor) {
                    if (FDefaultDrawing) {
                        Canvas().SetFont(Font());
                        // The selection colour fills selected cells, except the focused cell,
                        // unless goDrawFocusSelected or row select is on. Fixed cells keep their
                        // own colour.
                        const bool selFill = (state & gdSelected) &&
                                             (!(state & gdFocused) || (FOptions & (goDrawFocusSelected | goRowSelect)));
                        if (selFill && !fixed) {
                            Canvas().Brush().SetColor(TColor(0xFFD3B8));
                            Canvas().Font().SetColor(clBlack);
                        } else {
                            Canvas().Brush().SetColor(color);
                        }
                        Canvas().FillRect(where);
                    }
                    DrawCell(col, row, where, state);
                    if (FDefaultDrawing && fixed && FCtl3D && (edgeRight || edgeBottom)) {
                        TRect edge = where;
                        // When only one of the two fixed lines is on, the edge reaches over the
                        // gap of the missing line.
                        if (!edgeRight)
                            edge.Right += vLine;
                        else if (!edgeBottom)
                            edge.Bottom += hLine;
                        HDC dc = Canvas().Handle();
                        if (edgeRight)
                            DrawEdge(dc, edge, BDR_RAISEDINNER, BF_RIGHT);
                        if (edgeBottom)
                            DrawEdge(dc, edge, BDR_RAISEDINNER, BF_BOTTOM);
                        if (edgeRight)
                            DrawEdge(dc, edge, BDR_RAISEDINNER, BF_LEFT);
                        if (edgeBottom)
                            DrawEdge(dc, edge, BDR_RAISEDINNER, BF_TOP);
                    }
                    // There is no focus rectangle when the editor always shows or in row select;
                    // Paint draws one around the whole row.
                    if (FDefaultDrawing && (state & gdFocused) &&
                        !((FOptions & goEditing) && (FOptions & goAlwaysShowEditor)) && !(FOptions & goRowSelect))
                        Canvas().DrawFocusRect(where);
                }
            }
            // The next column starts after this one and its line.
            x = where.Right + vLine;
            ++col;
        }
        y += h + hLine;
        ++row;
    }
}

void TCustomGrid::Paint()
{
    TGridDrawInfo info;
    ComputeDrawInfo(info);
    const int32_t w = ClientWidth(), h = ClientHeight();
    const TColor gridColor = ColorToRGB(Color());
    const TRect clip = Canvas().GetClipRect();
    const TRect fixedCorner{0, 0, info.Horz.FixedBoundary, info.Vert.FixedBoundary};
    const TRect colTitles{info.Horz.FixedBoundary, 0, info.Horz.GridBoundary, info.Vert.FixedBoundary};
    const TRect rowTitles{0, info.Vert.FixedBoundary, info.Horz.FixedBoundary, info.Vert.GridBoundary};
    const TRect data{info.Horz.FixedBoundary, info.Vert.FixedBoundary, info.Horz.GridBoundary, info.Vert.GridBoundary};
    if (info.Horz.EffectiveLineWidth > 0 || info.Vert.EffectiveLineWidth > 0) {
        // Data lines are silver, or grey when the background itself is silver, so they stay
        // visible.
        const TColor lineColor = gridColor == clSilver ? TColor(0x808080) : clSilver;
        const bool fH = FOptions & goFixedHorzLine, fV = FOptions & goFixedVertLine;
        // Lines are drawn first and the cells on top, in four parts: the corner, the column
        // titles, the row titles and the data.
        DrawLines(info, fixedCorner, 0, 0, fH, fV, clBlack, FFixedColor);
        DrawLines(info, colTitles, FTopLeft.X, 0, fH, fV, clBlack, FFixedColor);
        DrawLines(info, rowTitles, 0, FTopLeft.Y, fH, fV, clBlack, FFixedColor);
        DrawLines(info, data, FTopLeft.X, FTopLeft.Y, FOptions & goHorzLine, FOptions & goVertLine, lineColor, Color());
    }
    const TColor fixedColor = FFixedColor;
    DrawCells(info, 0, 0, 0, 0, info.Horz.FixedBoundary, info.Vert.FixedBoundary, fixedColor, gdFixed, clip);
    // FColOffset shifts the scrolling columns left for a single column scrolled in pixels.
    DrawCells(info, FTopLeft.X, 0, info.Horz.FixedBoundary - FColOffset, 0, info.Horz.GridBoundary,
              info.Vert.FixedBoundary, fixedColor, gdFixed, clip);
    DrawCells(info, 0, FTopLeft.Y, 0, info.Vert.FixedBoundary, info.Horz.FixedBoundary, info.Vert.GridBoundary,
              fixedColor, gdFixed, clip);
    DrawCells(info, FTopLeft.X, FTopLeft.Y, info.Horz.FixedBoundary - FColOffset, info.Vert.FixedBoundary,
              info.Horz.GridBoundary, info.Vert.GridBoundary, Color(), 0, clip);
    if ((FOptions & goRowSelect) && FDefaultDrawing && Focused()) {
        TRect r;
        RangeToClientRect(Selection(), r, false);
        if (!RectEmpty(r))
            Canvas().DrawFocusRect(r);
    }
    // Beyond the last cells: the grid colour.
    Canvas().Brush().SetColor(Color());
    // Space past the last cells takes the grid colour.
    if (info.Horz.GridBoundary < w)
        Canvas().FillRect({info.Horz.GridBoundary, 0, w, info.Vert.GridBoundary});
    if (info.Vert.GridBoundary < h)
        Canvas().FillRect({0, info.Vert.GridBoundary, w, h});
    // The XOR lines of a resize or drag are drawn last, over the cells.
    PaintLine(FSizingLine);
    PaintLine(FMoveLine);
}

// ---- the draw grid ----

void TCustomDrawGrid::DrawCell(int64_t col, int64_t row, const TRect& rect, TGridDrawState state)
{
    if (OnDrawCell)
        OnDrawCell(this, col, row, rect, state);
}

bool TCustomDrawGrid::SelectCell(int64_t col, int64_t row)
{
    // Without a handler every cell may be selected. The handler can set the flag to false and
    // veto.
    bool result = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, result);
    return result;
}

QString TCustomDrawGrid::GetEditMask(int64_t col, int64_t row)
{
    QString value;
    if (OnGetEditMask)
        OnGetEditMask(this, col, row, value);
    return value;
}

QString TCustomDrawGrid::GetEditText(int64_t col, int64_t row)
{
    QString value;
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

void TCustomDrawGrid::SetEditText(int64_t col, int64_t row, const QString& value)
{
    if (OnSetEditText)
        OnSetEditText(this, col, row, value);
}

void TCustomDrawGrid::ColumnMoved(int64_t fromIndex, int64_t toIndex)
{
    if (OnColumnMoved)
        OnColumnMoved(this, fromIndex, toIndex);
}

void TCustomDrawGrid::RowMoved(int64_t fromIndex, int64_t toIndex)
{
    if (OnRowMoved)
        OnRowMoved(this, fromIndex, toIndex);
}

void TCustomDrawGrid::TopLeftChanged()
{
    // The base moves the editor before the handler runs.
    inherited::TopLeftChanged();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

// ---- published properties ----

const TEnumNames& GridOptionNames()
{
    static const TEnumNames names(QStringLiteral("TGridOption"),
                                  {QStringLiteral("goFixedVertLine"), QStringLiteral("goFixedHorzLine"),
                                   QStringLiteral("goVertLine"), QStringLiteral("goHorzLine"),
                                   QStringLiteral("goRangeSelect"), QStringLiteral("goDrawFocusSelected"),
                                   QStringLiteral("goRowSizing"), QStringLiteral("goColSizing"),
                                   QStringLiteral("goRowMoving"), QStringLiteral("goColMoving"),
                                   QStringLiteral("goEditing"), QStringLiteral("goTabs"), QStringLiteral("goRowSelect"),
                                   QStringLiteral("goAlwaysShowEditor"), QStringLiteral("goThumbTracking")});
    return names;
}

namespace {
const TEnumNames& GridScrollStyleNames()
{
    static const TEnumNames names(QStringLiteral("TScrollStyle"), {QStringLiteral("ssNone"), QStringLiteral("ssHorizontal"),
                                                                   QStringLiteral("ssVertical"), QStringLiteral("ssBoth")});
    return names;
}
const TEnumNames& GridBorderStyleNames()
{
    static const TEnumNames names(QStringLiteral("TBorderStyle"), {QStringLiteral("bsNone"), QStringLiteral("bsSingle")});
    return names;
}
} // namespace

void DeclareGridProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    DeclareTabStop(p);
    // ColCount is declared before FixedCols and RowCount before FixedRows. SetFixedCols and
    // SetFixedRows refuse a value that is not below the current count.
    p.Integer("Color", &TVclControl::Color, &TVclControl::SetColor).Named(ColorTypeName).Default(0xFFFFFF);
    p.Enum("BorderStyle", &TCustomGrid::BorderStyle, &TCustomGrid::SetBorderStyle, GridBorderStyleNames()).Default(gbsSingle);
    p.Integer("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount).Default(5);
    p.Integer("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth).Default(64);
    p.Integer("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight).Default(24);
    p.Boolean("DefaultDrawing", &TCustomGrid::DefaultDrawing, &TCustomGrid::SetDefaultDrawing).Default(true);
    p.Integer("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor).Named(ColorTypeName).Default(clBtnFace);
    p.Integer("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols).Default(1);
    p.Integer("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount).Default(5);
    p.Integer("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows).Default(1);
    p.Integer("GridLineWidth", &TCustomGrid::GridLineWidth, &TCustomGrid::SetGridLineWidth).Default(1);
    p.Set("Options", &TCustomGrid::Options, &TCustomGrid::SetOptions, GridOptionNames()).Default(DefaultGridOptions);
    p.Enum("ScrollBars", &TCustomGrid::ScrollBars, &TCustomGrid::SetScrollBars, GridScrollStyleNames()).Default(gssBoth);
    p.Method("OnDblClick", &TCustomGrid::OnDblClick);
    p.Method("OnKeyDown", &TVclControl::OnKeyDown);
    p.Method("OnKeyPress", &TVclControl::OnKeyPress);
}

void TDrawGrid::DeclareProperties(TPropertyList& p)
{
    // The draw grid adds its cell and move events to the common grid properties.
    DeclareGridProperties(p);
    p.Method("OnColumnMoved", &TCustomDrawGrid::OnColumnMoved);
    p.Method("OnDrawCell", &TCustomDrawGrid::OnDrawCell);
    p.Method("OnGetEditMask", &TCustomDrawGrid::OnGetEditMask);
    p.Method("OnGetEditText", &TCustomDrawGrid::OnGetEditText);
    p.Method("OnRowMoved", &TCustomDrawGrid::OnRowMoved);
    p.Method("OnSelectCell", &TCustomDrawGrid::OnSelectCell);
    p.Method("OnSetEditText", &TCustomDrawGrid::OnSetEditText);
    p.Method("OnTopLeftChanged", &TCustomDrawGrid::OnTopLeftChanged);
}
