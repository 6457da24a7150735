/*
 * Keeps a string grid's cell texts and objects in sparse lists: FData maps each row to a row list
 * created on first write, whose entries are that row's columns. Row and column views are created
 * on demand in FRows and FCols and owned by the grid. They forward every TStrings read and write
 * to the grid's cell accessors by turning their own index into a cell. Each write goes through
 * EnsureRow and stores the value. It then makes sure both views exist and repaints the cell, or,
 * while updating, defers one whole-grid repaint until updating ends.
 */
#include "Components/StringGrid.h"

#include "Platform/Rtl/TypeInfo.h"

namespace {

// Counters of live views and row lists, read through LiveViews and LiveRowLists.
int GLiveViews = 0;
int GLiveRowLists = 0;

// A row list the grid counts, so that tests can see each one freed once.
class TGridRowList : public TStringSparseList {
public:
    // Each row list the grid creates is counted up on construction and down on destruction.
    explicit TGridRowList(TSPAQuantum quantum) : TStringSparseList(quantum) { ++GLiveRowLists; }
    ~TGridRowList() override { --GLiveRowLists; }
};

// Turns a 64-bit grid index into a sparse-list index, throwing for anything below zero or above
// INT32_MAX instead of letting it wrap.
int32_t SparseIndex(int64_t i)
{
    if (i < 0 || i > INT32_MAX)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return int32_t(i);
}

} // namespace

// ---- views ----

int TStringGridStrings::LiveViews() { return GLiveViews; }

// FIndex encodes the view: row r is stored as r + 1, column c as -(c + 1), and zero means a view
// with no cells.
TStringGridStrings::TStringGridStrings(TStringGrid* grid, int64_t index) : FGrid(grid), FIndex(index) { ++GLiveViews; }

TStringGridStrings::~TStringGridStrings() { --GLiveViews; }

// For row view FIndex 3 (row 2), entry 5 is cell (5, 2); for column view FIndex -5 (column 4),
// entry 5 is cell (4, 5).
void TStringGridStrings::CellOf(int index, int64_t& col, int64_t& row) const
{
    if (FIndex > 0) {
        col = index;
        row = FIndex - 1;
    } else {
        col = -FIndex - 1;
        row = index;
    }
}

int TStringGridStrings::Count() const
{
    if (FIndex == 0)
        return 0;
    // A row view has one entry per column and a column view one per row, taken from the grid's
    // current size.
    return int(FIndex > 0 ? FGrid->ColCount() : FGrid->RowCount());
}

QString TStringGridStrings::Get(int index) const
{
    if (FIndex == 0)
        return QString();
    int64_t col, row;
    CellOf(index, col, row);
    return FGrid->Cells(col, row);
}

void TStringGridStrings::Put(int index, const QString& s)
{
    if (FIndex == 0)
        return;
    int64_t col, row;
    CellOf(index, col, row);
    FGrid->SetCells(col, row, s);
}

TObject* TStringGridStrings::GetObject(int index) const
{
    if (FIndex == 0)
        return nullptr;
    int64_t col, row;
    CellOf(index, col, row);
    return FGrid->Objects(col, row);
}

void TStringGridStrings::PutObject(int index, TObject* object)
{
    if (FIndex == 0)
        return;
    int64_t col, row;
    CellOf(index, col, row);
    FGrid->SetObjects(col, row, object);
}

int TStringGridStrings::Add(const QString& s)
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        // Fills the first empty cell instead of growing, since a view's size is fixed by the grid;
        // empty text is stored as one space so the cell reads as filled. Returns -1 when every
        // cell has text.
        if (Get(i).isEmpty()) {
            Put(i, s.isEmpty() ? QStringLiteral(" ") : s);
            return i;
        }
    }
    return -1;
}

void TStringGridStrings::Assign(const TPersistent* source)
{
    if (const auto* list = dynamic_cast<const TStrings*>(source)) {
        BeginUpdate();
        try {
            // Only as many entries as both lists share are copied; the rest of the view keeps its
            // cells.
            const int n = std::min(list->Count(), Count());
            for (int i = 0; i < n; ++i) {
                Put(i, list->Get(i));
                PutObject(i, list->GetObject(i));
            }
        } catch (...) {
            // EndUpdate also runs on this path, so the update state is restored even when a write
            // throws.
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    inherited::Assign(source);
}

void TStringGridStrings::Clear()
{
    if (FIndex > 0) {
        TStringSparseList* row = FGrid->RowList(FIndex - 1);
        if (!row)
            return;
        // The written column indexes are collected first, because clearing a cell frees its item
        // and stores nil in the very list the walk is reading.
        std::vector<int32_t> written;
        row->List().ForAll([&](int32_t index, void*) {
            written.push_back(index);
            return 0;
        });
        for (int32_t i : written) {
            // The object is cleared before the text, so the row list sees empty text with no
            // object and drops the item instead of keeping it.
            PutObject(i, nullptr);
            Put(i, QString());
        }
    } else if (FIndex < 0) {
        // A column has no list of its own, so the cell in every row up to the row count is
        // cleared.
        for (int i = Count() - 1; i >= 0; --i) {
            PutObject(i, nullptr);
            Put(i, QString());
        }
    }
}

// Views map onto a grid of fixed size, so inserting or deleting entries is refused.
void TStringGridStrings::Delete(int) { throw EInvalidGridOperation(QStringLiteral("Cannot insert or delete rows from grid")); }

void TStringGridStrings::Insert(int, const QString&)
{
    throw EInvalidGridOperation(QStringLiteral("Cannot insert or delete rows from grid"));
}

// Passes the update state to the grid, which defers repainting until updating ends.
void TStringGridStrings::SetUpdateState(bool updating) { FGrid->SetUpdateState(updating); }

// ---- the grid ----

int TStringGrid::LiveRowLists() { return GLiveRowLists; }

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner)
{
    // Section size is picked from the grid size at construction: more than 512 columns or 256 rows
    // selects 256-slot sections.
    FCols = std::make_unique<TSparseList>(ColCount() > 512 ? SPALarge : SPASmall);
    FRows = std::make_unique<TSparseList>(RowCount() > 256 ? SPALarge : SPASmall);
    FData = std::make_unique<TSparseList>(RowCount() > 256 ? SPALarge : SPASmall);
}

TStringGrid::~TStringGrid()
{
    // Views and row lists are held as raw pointers in the sparse lists, so each is deleted here;
    // deleting a row list through its base pointer also runs TGridRowList's destructor.
    const auto freeViews = [](TSparseList& list) {
        list.ForAll([](int32_t, void* item) {
            delete static_cast<TStringGridStrings*>(item);
            return 0;
        });
    };
    freeViews(*FRows);
    freeViews(*FCols);
    FData->ForAll([](int32_t, void* item) {
        delete static_cast<TStringSparseList*>(item);
        return 0;
    });
}

TStringSparseList* TStringGrid::RowList(int64_t row) const
{
    // Out-of-range rows read as missing rather than throwing, so Cells and Objects return empty
    // values for them.
    if (row < 0 || row > INT32_MAX)
        return nullptr;
    return static_cast<TStringSparseList*>(FData->Get(int32_t(row)));
}

QString TStringGrid::Cells(int64_t col, int64_t row) const
{
    const TStringSparseList* list = RowList(row);
    if (!list || col < 0 || col > INT32_MAX)
        return QString();
    return list->Get(int(col));
}

TObject* TStringGrid::Objects(int64_t col, int64_t row) const
{
    const TStringSparseList* list = RowList(row);
    if (!list || col < 0 || col > INT32_MAX)
        return nullptr;
    return list->GetObject(int(col));
}

TStringSparseList* TStringGrid::EnsureRow(int64_t row)
{
    const int32_t r = SparseIndex(row);
    auto* list = static_cast<TStringSparseList*>(FData->Get(r));
    if (!list) {
        // The unique_ptr frees the new list if Put throws; ownership passes to FData only after
        // the store.
        auto fresh = std::make_unique<TGridRowList>(ColCount() > 512 ? SPALarge : SPASmall);
        FData->Put(r, fresh.get());
        list = fresh.release();
    }
    return list;
}

void TStringGrid::EnsureViews(int64_t col, int64_t row)
{
    // Called only for the side effect of creating the column and row views of the written cell.
    Cols(col);
    Rows(row);
}

void TStringGrid::SetCells(int64_t col, int64_t row, const QString& value)
{
    // The column goes through SparseIndex before narrowing to int, so a column outside the 32-bit
    // range throws instead of wrapping.
    EnsureRow(row)->Put(int(SparseIndex(col)), value);
    EnsureViews(col, row);
    Update(col, row);
}

void TStringGrid::SetObjects(int64_t col, int64_t row, TObject* value)
{
    EnsureRow(row)->PutObject(int(SparseIndex(col)), value);
    EnsureViews(col, row);
    Update(col, row);
}

TStrings* TStringGrid::Cols(int64_t index)
{
    const int32_t i = SparseIndex(index);
    // A column view is created on first request and kept in FCols for the grid's lifetime; later
    // calls return the same object.
    auto* view = static_cast<TStringGridStrings*>(FCols->Get(i));
    if (!view) {
        auto fresh = std::make_unique<TStringGridStrings>(this, -(index + 1));
        FCols->Put(i, fresh.get());
        view = fresh.release();
    }
    return view;
}

TStrings* TStringGrid::Rows(int64_t index)
{
    const int32_t i = SparseIndex(index);
    auto* view = static_cast<TStringGridStrings*>(FRows->Get(i));
    if (!view) {
        // Row views use index + 1, so row 0 maps to FIndex 1 rather than the empty view's zero.
        auto fresh = std::make_unique<TStringGridStrings>(this, index + 1);
        FRows->Put(i, fresh.get());
        view = fresh.release();
    }
    return view;
}

// Assign copies into the view, so only as many cells as the view holds are written.
void TStringGrid::SetCols(int64_t index, const TStrings& value) { Cols(index)->Assign(&value); }

void TStringGrid::SetRows(int64_t index, const TStrings& value) { Rows(index)->Assign(&value); }

void TStringGrid::Update(int64_t col, int64_t row)
{
    // While updating, cell repaints are replaced by one whole-grid repaint when updating ends.
    if (!FUpdating)
        InvalidateCell(col, row);
    else
        FNeedsUpdating = true;
    // A program change of the current cell reaches the open editor; the editor's own store does not.
    if (col == Col() && row == Row() && FEditUpdate == 0)
        InvalidateEditor();
}

void TStringGrid::SetUpdateState(bool updating)
{
    FUpdating = updating;
    if (!updating && FNeedsUpdating) {
        InvalidateGrid();
        FNeedsUpdating = false;
    }
}

QString TStringGrid::GetEditText(int64_t col, int64_t row)
{
    QString value = Cells(col, row);
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

void TStringGrid::SetEditText(int64_t col, int64_t row, const QString& value)
{
    // FEditUpdate stays raised while the editor's text is stored, so Update does not invalidate
    // the editor that supplied it; it is lowered on both paths. Text equal to the current cell is
    // not stored.
    ++FEditUpdate;
    try {
        if (value != Cells(col, row))
            SetCells(col, row, value);
    } catch (...) {
        --FEditUpdate;
        throw;
    }
    --FEditUpdate;
    TDrawGrid::SetEditText(col, row, value);
}

void TStringGrid::DrawCell(int64_t col, int64_t row, const TRect& rect, TGridDrawState state)
{
    // Default drawing writes the cell text inset 2 pixels from the rectangle's top-left before the
    // base class draws.
    if (DefaultDrawing())
        Canvas().TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    TDrawGrid::DrawCell(col, row, rect, state);
}

void TStringGrid::ColumnMoved(int64_t fromIndex, int64_t toIndex)
{
    const int32_t from = SparseIndex(fromIndex), to = SparseIndex(toIndex);
    // A column move is applied to every existing row list, since each row stores its own column
    // entries.
    FData->ForAll([&](int32_t, void* item) {
        static_cast<TStringSparseList*>(item)->Move(from, to);
        return 0;
    });
    InvalidateGrid();
    TDrawGrid::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(int64_t fromIndex, int64_t toIndex)
{
    // A row move reorders whole row lists in FData, shifting the rows between the two positions by
    // one.
    FData->Move(SparseIndex(fromIndex), SparseIndex(toIndex));
    InvalidateGrid();
    TDrawGrid::RowMoved(fromIndex, toIndex);
}

void RegisterGridClasses()
{
    RegisterClass<TDrawGrid>();
    RegisterClass<TStringGrid>();
}
