// The string grid: a draw grid that keeps a text and an object reference per cell, storing only
// rows and cells that were written (one TStringSparseList per written row), and hands out row
// and column views (TStringGridStrings) that read and write the cells as string lists. The grid
// owns its row lists and views; it never owns the cells' objects. Main thread only.
#pragma once

#include "Components/Grids.h"
#include "Components/SparseLists.h"

class TStringGrid;

// One row (index r + 1) or column (index −(c + 1)) of a string grid as a string list; index 0
// is no line. Made and freed by its grid.
class TStringGridStrings : public TStrings {
public:
    using inherited = TStrings;
    const TClassInfo* ClassType() const override { return ClassOf<TStringGridStrings>(); }
    TStringGridStrings(TStringGrid* grid, int64_t index);
    ~TStringGridStrings() override;

    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    int Add(const QString& s) override;
    void Assign(const TPersistent* source) override;
    void Clear() override;
    // Raise EInvalidGridOperation "Cannot insert or delete rows from grid".
    void Delete(int index) override;
    void Insert(int index, const QString& s) override;

    // Views alive across all grids (for tests of ownership).
    static int LiveViews();

protected:
    void SetUpdateState(bool updating) override;

private:
    void CellOf(int index, int64_t& col, int64_t& row) const;
    TStringGrid* FGrid;
    int64_t FIndex;
};

class TStringGrid : public TDrawGrid {
public:
    using inherited = TDrawGrid;
    const TClassInfo* ClassType() const override { return ClassOf<TStringGrid>(); }
    explicit TStringGrid(TComponent* owner = nullptr);
    ~TStringGrid() override;

    QString Cells(int64_t col, int64_t row) const;
    void SetCells(int64_t col, int64_t row, const QString& value);
    TObject* Objects(int64_t col, int64_t row) const;
    void SetObjects(int64_t col, int64_t row, TObject* value);
    TStrings* Cols(int64_t index);
    void SetCols(int64_t index, const TStrings& value);
    TStrings* Rows(int64_t index);
    void SetRows(int64_t index, const TStrings& value);
    // The row list of a written row, nil for a row never written.
    TStringSparseList* RowList(int64_t row) const;

    QString GetEditText(int64_t col, int64_t row) override;
    void SetEditText(int64_t col, int64_t row, const QString& value) override;
    void DrawCell(int64_t col, int64_t row, const TRect& rect, TGridDrawState state) override;
    void ColumnMoved(int64_t fromIndex, int64_t toIndex) override;
    void RowMoved(int64_t fromIndex, int64_t toIndex) override;

    // Row lists alive across all grids (for tests of ownership).
    static int LiveRowLists();

private:
    friend class TStringGridStrings;
    void Update(int64_t col, int64_t row);
    void SetUpdateState(bool updating);
    TStringSparseList* EnsureRow(int64_t row);
    void EnsureViews(int64_t col, int64_t row);

    bool FUpdating = false;
    bool FNeedsUpdating = false;
    int32_t FEditUpdate = 0;
    std::unique_ptr<TSparseList> FData; // TStringSparseList per written row
    std::unique_ptr<TSparseList> FRows; // TStringGridStrings per requested row
    std::unique_ptr<TSparseList> FCols; // TStringGridStrings per requested column
};
