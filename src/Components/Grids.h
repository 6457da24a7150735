// The grid controls: TCustomGrid (a table of cells with fixed title lines, per-line sizes, a
// current cell and a selected range, keyboard, mouse and wheel handling, sizing and moving of
// lines with the mouse, scrolling through the window's emulated scroll bars, and its own
// painting on the control's canvas), the owner-drawn TCustomDrawGrid / TDrawGrid, and the
// grid's side of in-place editing (the editor itself is a TInplaceEdit made by CreateEditor).
// Main thread only. Bad indexes raise EInvalidGridOperation; nothing is asserted on them.
#pragma once

#include "Compat/Controls/Controls.h"

#include <functional>
#include <optional>
#include <vector>

QV_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

struct TGridCoord {
    int64_t X = 0; // column
    int64_t Y = 0; // row
    bool operator==(const TGridCoord&) const = default;
};

// An inclusive range of cells.
struct TGridRect {
    int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    TGridCoord TopLeft() const { return {Left, Top}; }
    TGridCoord BottomRight() const { return {Right, Bottom}; }
    bool operator==(const TGridRect&) const = default;
};

enum TGridState : uint8_t { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

// The options; bit n is option n, as the component streams store the set.
enum TGridOption : uint16_t {
    goFixedVertLine = 1u << 0, goFixedHorzLine = 1u << 1, goVertLine = 1u << 2, goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4, goDrawFocusSelected = 1u << 5, goRowSizing = 1u << 6, goColSizing = 1u << 7,
    goRowMoving = 1u << 8, goColMoving = 1u << 9, goEditing = 1u << 10, goTabs = 1u << 11,
    goRowSelect = 1u << 12, goAlwaysShowEditor = 1u << 13, goThumbTracking = 1u << 14
};
using TGridOptions = uint16_t;
constexpr TGridOptions DefaultGridOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

enum TGridDrawStateFlag : uint8_t { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = uint8_t;
enum TGridScrollDirectionFlag : uint8_t { sdLeft = 1, sdRight = 2, sdUp = 4, sdDown = 8 };
using TGridScrollDirection = uint8_t;
enum TEditStyle : uint8_t { esSimple, esEllipsis, esPickList };
enum TGridScrollStyle : uint8_t { gssNone, gssHorizontal, gssVertical, gssBoth };
enum TGridBorderStyle : uint8_t { gbsNone, gbsSingle };

class TCustomGrid;
class TWriter;

// The layout of one axis (columns: Horz, rows: Vert) for one client extent.
struct TGridAxisDrawInfo {
    int32_t EffectiveLineWidth = 0;
    int32_t FixedBoundary = 0;
    int32_t GridBoundary = 0;
    int32_t GridExtent = 0;
    int64_t LastFullVisibleCell = 0;
    int32_t FullVisBoundary = 0;
    int64_t FixedCellCount = 0;
    int64_t FirstGridCell = 0;
    int64_t GridCellCount = 0;
    std::function<int32_t(int64_t)> GetExtent;
};
struct TGridDrawInfo {
    TGridAxisDrawInfo Horz, Vert;
};

// The in-place editor's side that the grid drives. This base keeps its text as plain data and
// has no native edit: the grid's editing works with it, and the real editor derives from it.
class TInplaceEdit : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TInplaceEdit>(); }
    explicit TInplaceEdit(TComponent* owner = nullptr) : TWinControl(owner) {}
    void SetGrid(TCustomGrid* grid) { FGrid = grid; }
    TCustomGrid* Grid() const { return FGrid; }
    // Fetches mask, text and length limit of the grid's current cell.
    virtual void UpdateContents();
    virtual QString EditText() const { return FEditText; }
    virtual void SetEditText(const QString& v) { FEditText = v; }
    // −1: the text may not be changed.
    virtual int32_t MaxLength() const { return FMaxLength; }
    virtual void SelectAll() {}
    virtual void Deselect() {}
    // Places the editor on a cell rectangle and shows it.
    virtual void Move(const TRect& r);
    // Hides the editor window.
    virtual void HideEditWindow();
    bool EditorVisible() const { return FShown; }
    int64_t ClickTime = 0;

protected:
    TCustomGrid* FGrid = nullptr;
    QString FEditText;
    int32_t FMaxLength = 0;
    bool FShown = false;
};

class TCustomGrid : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomGrid>(); }
    explicit TCustomGrid(TComponent* owner = nullptr);
    ~TCustomGrid() override;
    void Dispatch(TMessage& message) override;

    // --- model ---
    int64_t ColCount() const { return FColCount; }
    void SetColCount(int64_t v);
    int64_t RowCount() const { return FRowCount; }
    void SetRowCount(int64_t v);
    int32_t FixedCols() const { return int32_t(FFixedCols); }
    void SetFixedCols(int32_t v);
    int32_t FixedRows() const { return int32_t(FFixedRows); }
    void SetFixedRows(int32_t v);
    int32_t DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int32_t v);
    int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int32_t v);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool v) { FDefaultDrawing = v; }
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor v);
    int32_t GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int32_t v);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions v);
    TGridScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TGridScrollStyle v);
    TGridBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TGridBorderStyle v);
    int32_t VisibleColCount();
    int32_t VisibleRowCount();
    bool SaveCellExtents() const { return FSaveCellExtents; }
    void SetSaveCellExtents(bool v) { FSaveCellExtents = v; }

    int32_t ColWidths(int64_t index) const;
    void SetColWidths(int64_t index, int32_t value);
    int32_t RowHeights(int64_t index) const;
    void SetRowHeights(int64_t index, int32_t value);
    bool TabStops(int64_t index) const;
    void SetTabStops(int64_t index, bool value);
    // Whether per-line arrays exist (a grid with uniform sizes keeps none).
    bool HasColWidths() const { return FColWidths.has_value(); }
    bool HasRowHeights() const { return FRowHeights.has_value(); }

    int64_t Col() const { return FCurrent.X; }
    void SetCol(int64_t v);
    int64_t Row() const { return FCurrent.Y; }
    void SetRow(int64_t v);
    int64_t LeftCol() const { return FTopLeft.X; }
    void SetLeftCol(int64_t v);
    int64_t TopRow() const { return FTopLeft.Y; }
    void SetTopRow(int64_t v);
    TGridRect Selection() const;
    void SetSelection(const TGridRect& v);
    TGridCoord Anchor() const { return FAnchor; }
    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool v);
    int32_t GridWidth();
    int32_t GridHeight();
    TGridState GridState() const { return FGridState; }
    int32_t ColOffset() const { return FColOffset; }
    TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }

    // --- geometry ---
    void ComputeDrawInfo(TGridDrawInfo& info);
    void ComputeDrawInfoFor(TGridDrawInfo& info, int32_t width, int32_t height);
    TGridCoord CellAtPoint(int32_t x, int32_t y, const TGridDrawInfo& info) const;
    TGridCoord MouseCoord(int32_t x, int32_t y);
    void MouseToCell(int32_t x, int32_t y, int64_t& col, int64_t& row);
    void RangeToClientRect(const TGridRect& range, TRect& rect, bool includeLine);
    TRect RangeRect(int64_t left, int64_t top, int64_t right, int64_t bottom);
    TRect CellRect(int64_t col, int64_t row);
    TGridCoord MaxTopLeft(const TGridCoord& coord, const TGridDrawInfo& info) const;
    // The client area the cells use: the client minus the window's shown scroll bars.
    int32_t GridClientWidth() const;
    int32_t GridClientHeight() const;

    // --- changing lines ---
    void ResizeGrid(int64_t newColCount, int64_t newRowCount);
    void MoveColumn(int64_t fromIndex, int64_t toIndex);
    void MoveRow(int64_t fromIndex, int64_t toIndex);
    virtual void DeleteColumn(int64_t col);
    virtual void DeleteRow(int64_t row);
    virtual void AdjustLines(int64_t index, int64_t amount, bool rows);

    // --- scrolling ---
    void SetTopLeft(int64_t left, int64_t top);
    void ScrollIntoView(const TGridCoord& coord);
    void UpdateScrollRanges();
    void UpdateScrollPositions();
    // Bar 0 horizontal, 1 vertical; codes 0 line up … 7 bottom.
    void HandleScroll(int bar, int code, int32_t pos, bool useRightToLeft = true);

    // --- current cell, selection, editing ---
    void MoveCurrent(int64_t col, int64_t row, bool moveAnchor, bool show);
    void MoveAnchor(const TGridCoord& newAnchor);
    void FocusCell(int64_t col, int64_t row, bool moveAnchor);
    void InvalidateCell(int64_t col, int64_t row);
    void InvalidateGrid();
    void ShowEditor();
    void HideEditor();
    void ShowEditorChar(QChar ch);
    void UpdateEdit();
    void UpdateText();
    void InvalidateEditor();
    void HideEdit();

    // --- events the grid fires itself ---
    // OnClick is the control's own; the grid adds the double click.
    std::function<void(TObject*)> OnDblClick;
    virtual void DblClick();

    // --- overridable hooks ---
    virtual void CalcSizingState(int32_t x, int32_t y, TGridState& state, int64_t& index, int32_t& sizingPos,
                                 int32_t& sizingOfs, TGridDrawInfo& fixedInfo);
    virtual TInplaceEdit* CreateEditor();
    virtual bool CanEditShow();
    virtual void DrawCell(int64_t col, int64_t row, const TRect& rect, TGridDrawState state) = 0;
    virtual bool SelectCell(int64_t col, int64_t row) { return true; }
    virtual bool CanEditAcceptKey(QChar) { return true; }
    virtual bool CanGridAcceptKey(uint16_t, TShiftState) { return true; }
    virtual bool CanEditModify() { return FCanEditModify; }
    virtual QString GetEditText(int64_t col, int64_t row) { return QString(); }
    virtual void SetEditText(int64_t col, int64_t row, const QString& value) {}
    virtual int32_t GetEditLimit() { return 0; }
    virtual QString GetEditMask(int64_t col, int64_t row) { return QString(); }
    virtual TEditStyle GetEditStyle(int64_t col, int64_t row) { return esSimple; }
    virtual void ColumnMoved(int64_t fromIndex, int64_t toIndex) {}
    virtual void RowMoved(int64_t fromIndex, int64_t toIndex) {}
    virtual void CountsChanged(int64_t oldColCount, int64_t oldRowCount) {}
    virtual void TopLeftChanged();
    virtual void TimedScroll(TGridScrollDirection direction);
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual bool BeginColumnDrag(int64_t& origin, int64_t& destination, const TPoint& mousePt) { return true; }
    virtual bool BeginRowDrag(int64_t& origin, int64_t& destination, const TPoint& mousePt) { return true; }
    virtual bool CheckColumnDrag(int64_t& origin, int64_t& destination, const TPoint& mousePt) { return true; }
    virtual bool CheckRowDrag(int64_t& origin, int64_t& destination, const TPoint& mousePt) { return true; }
    virtual bool EndColumnDrag(int64_t& origin, int64_t& destination, const TPoint& mousePt) { return true; }
    virtual bool EndRowDrag(int64_t& origin, int64_t& destination, const TPoint& mousePt) { return true; }

    // "ColWidths" and "RowHeights", stored when the arrays exist.
    void DefineProperties(TFiler& filer) override;

    // The input handlers (public so that the layer's routing and tests reach them).
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(QChar& key) override;
    bool DoMouseWheelDown(TShiftState shift, const TPoint& mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, const TPoint& mousePos) override;
    using TCustomControl::MouseDown;
    using TCustomControl::MouseMove;
    using TCustomControl::MouseUp;
    using TCustomControl::KeyDown;

    // Every repaint of a part of the grid goes through here (a test may record them).
    virtual void InvalidateGridRect(const TRect& r);

protected:
    void Paint() override;
    void CreateParams(TCreateParams& params) override;

    // Layout helpers.
    void CalcFixedInfo(TGridDrawInfo& info) const;
    void CalcAxis(TGridAxisDrawInfo& axis, int32_t extent) const;
    int32_t LinePos(const TGridAxisDrawInfo& axis, int64_t line) const;
    void ResetPositions();
    void ChangeSize(int64_t newColCount, int64_t newRowCount);
    void MoveAdjust(int64_t& value, int64_t fromIndex, int64_t toIndex) const;
    void InvalidateRange(const TGridRect& r);
    void SelectionMoved(const TGridRect& oldSel);
    void MoveTopLeft(int64_t left, int64_t top);
    void TopLeftMoved(const TGridCoord& oldTopLeft);
    void ScrollDataInfo(int32_t dx, int32_t dy, const TGridDrawInfo& info);
    void ModifyScrollBar(int bar, int code, int32_t pos, bool useRightToLeft);
    void DrawSizingLine(const TGridDrawInfo& info);
    void DrawMove();
    void MoveAndScroll(int32_t mouse, int64_t cellHit, TGridDrawInfo& info, bool vertical, int bar, const TPoint& mousePt);
    void CancelMode();
    void UpdateCursor(int32_t x, int32_t y);
    void TimerTick();
    void HookScrollBars();
    void DrawLines(const TGridDrawInfo& info, TRect area, int64_t firstCol, int64_t firstRow, bool horzOn, bool vertOn,
                   TColor onColor, TColor offColor);
    void DrawCells(const TGridDrawInfo& info, int64_t aCol, int64_t aRow, int32_t startX, int32_t startY, int32_t stopX,
                   int32_t stopY, TColor color, TGridDrawState includeState, const TRect& clip);
    void ReadColWidths(TReader& reader);
    void ReadRowHeights(TReader& reader);
    void WriteColWidths(TWriter& writer) const;
    void WriteRowHeights(TWriter& writer) const;
    // Resizes an extent array (nil: no array); raises on bad sizes.
    static void ChangeExtents(std::optional<std::vector<int32_t>>& extents, int64_t index, int64_t amount, int32_t def);
    static void SetExtentCount(std::optional<std::vector<int32_t>>& extents, int64_t count, int32_t def);
    static void MoveExtent(std::optional<std::vector<int32_t>>& extents, int64_t from, int64_t to);

    TGridCoord FAnchor;
    TGridBorderStyle FBorderStyle = gbsSingle;
    bool FCanEditModify = true;
    int64_t FColCount = 5;
    TGridCoord FCurrent;
    int32_t FDefaultColWidth = 64;
    int32_t FDefaultRowHeight = 24;
    int64_t FFixedCols = 1;
    int64_t FFixedRows = 1;
    TColor FFixedColor = clSystemColor | 15;
    int32_t FGridLineWidth = 1;
    TGridOptions FOptions = DefaultGridOptions;
    int64_t FRowCount = 5;
    TGridScrollStyle FScrollBars = gssBoth;
    TGridCoord FTopLeft;
    int64_t FSizingIndex = 0;
    int32_t FSizingPos = 0;
    int32_t FSizingOfs = 0;
    int64_t FMoveIndex = 0;
    int64_t FMovePos = 0;
    TPoint FHitTest;
    TInplaceEdit* FInplaceEdit = nullptr; // owned (as a component) by the grid
    int64_t FInplaceCol = -1, FInplaceRow = -1;
    int32_t FColOffset = 0;
    bool FDefaultDrawing = true;
    bool FEditorMode = false;
    std::optional<std::vector<int32_t>> FColWidths, FRowHeights, FTabStops;
    TGridState FGridState = gsNormal;
    bool FSaveCellExtents = true;
    bool FTimerRunning = false;
    // The sizing and move lines: drawn at the end of each paint while shown; showing or
    // hiding one repaints its strip, so that a second draw takes it away again.
    struct TXorLine {
        bool Shown = false;
        bool Vertical = false;
        int32_t Pos = 0, Length = 0, Width = 1;
    };
    TXorLine FSizingLine, FMoveLine;
    void ToggleLine(TXorLine& line, bool vertical, int32_t pos, int32_t length, int32_t width);
    void PaintLine(const TXorLine& line);
};

// A grid that hands its hooks to events.
class TCustomDrawGrid : public TCustomGrid {
public:
    using inherited = TCustomGrid;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomDrawGrid>(); }
    explicit TCustomDrawGrid(TComponent* owner = nullptr) : TCustomGrid(owner) {}

    using TMovedEvent = std::function<void(TObject* sender, int64_t fromIndex, int64_t toIndex)>;
    using TDrawCellEvent = std::function<void(TObject* sender, int64_t col, int64_t row, const TRect& rect, TGridDrawState state)>;
    using TGetEditEvent = std::function<void(TObject* sender, int64_t col, int64_t row, QString& value)>;
    using TSetEditEvent = std::function<void(TObject* sender, int64_t col, int64_t row, const QString& value)>;
    using TSelectCellEvent = std::function<void(TObject* sender, int64_t col, int64_t row, bool& canSelect)>;
    TMovedEvent OnColumnMoved;
    TDrawCellEvent OnDrawCell;
    TGetEditEvent OnGetEditMask;
    TGetEditEvent OnGetEditText;
    TMovedEvent OnRowMoved;
    TSelectCellEvent OnSelectCell;
    TSetEditEvent OnSetEditText;
    std::function<void(TObject*)> OnTopLeftChanged;

    void DrawCell(int64_t col, int64_t row, const TRect& rect, TGridDrawState state) override;
    bool SelectCell(int64_t col, int64_t row) override;
    QString GetEditMask(int64_t col, int64_t row) override;
    QString GetEditText(int64_t col, int64_t row) override;
    void SetEditText(int64_t col, int64_t row, const QString& value) override;
    void ColumnMoved(int64_t fromIndex, int64_t toIndex) override;
    void RowMoved(int64_t fromIndex, int64_t toIndex) override;
    void TopLeftChanged() override;
};

// The draw grid with its published properties and events (form files).
class TDrawGrid : public TCustomDrawGrid {
public:
    using inherited = TCustomDrawGrid;
    const TClassInfo* ClassType() const override { return ClassOf<TDrawGrid>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TDrawGrid(TComponent* owner = nullptr) : TCustomDrawGrid(owner) {}
};

// The grid's published properties, for the grid classes of this folder.
void DeclareGridProperties(TPropertyList& p);
const TEnumNames& GridOptionNames();
// Registers TDrawGrid and TStringGrid for form files.
void RegisterGridClasses();
