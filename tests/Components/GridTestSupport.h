// Test support of the grid tests: a draw grid that records what it repaints and draws, an
// editor that records what the grid asks of it, and a grid shown on a form of its own.
#pragma once

#include "Components/Grids.h"
#include "Components/StringGrid.h"
#include "Compat/Controls/WaitUntil.h"
#include "Compat/WinApi/Messages.h"
#include "Compat/Controls/Forms.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace GridTest {

using TestSupport::WaitUntil;

struct TDrawnCell {
    int64_t Col, Row;
    TRect Rect;
    TGridDrawState State;
};

// An editor that keeps its text as data and notes every load, placement and character.
class TRecordingEditor : public TInplaceEdit {
public:
    using inherited = TInplaceEdit;
    explicit TRecordingEditor(TComponent* owner) : TInplaceEdit(owner) { ++Made; }
    void UpdateContents() override
    {
        ++Loads;
        inherited::UpdateContents();
    }
    void Move(const TRect& r) override
    {
        Placed = r;
        inherited::Move(r);
    }
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == WM_CHAR) {
            Chars += QChar(char16_t(m.WParam));
            FEditText += QChar(char16_t(m.WParam));
            return;
        }
        inherited::Dispatch(m);
    }
    static inline int Made = 0;
    int Loads = 0;
    QString Chars;
    TRect Placed;
};

// The recording parts every test grid shares.
template <class Base>
class TRecordingGrid : public Base {
public:
    using inherited = Base;
    std::vector<TRect> Invalidated;
    std::vector<TDrawnCell> Drawn;
    bool AllowBegin = true, AllowCheck = true, AllowEnd = true;
    TRecordingEditor* Editor = nullptr;

    void InvalidateGridRect(const TRect& r) override
    {
        Invalidated.push_back(r);
        inherited::InvalidateGridRect(r);
    }
    void DrawCell(int64_t col, int64_t row, const TRect& rect, TGridDrawState state) override
    {
        Drawn.push_back({col, row, rect, state});
        inherited::DrawCell(col, row, rect, state);
    }
    TInplaceEdit* CreateEditor() override
    {
        Editor = new TRecordingEditor(this);
        return Editor;
    }
    bool BeginColumnDrag(int64_t&, int64_t&, const TPoint&) override { return AllowBegin; }
    bool BeginRowDrag(int64_t&, int64_t&, const TPoint&) override { return AllowBegin; }
    bool CheckColumnDrag(int64_t&, int64_t&, const TPoint&) override { return AllowCheck; }
    bool CheckRowDrag(int64_t&, int64_t&, const TPoint&) override { return AllowCheck; }
    bool EndColumnDrag(int64_t&, int64_t&, const TPoint&) override { return AllowEnd; }
    bool EndRowDrag(int64_t&, int64_t&, const TPoint&) override { return AllowEnd; }
};

class TTestGrid : public TRecordingGrid<TDrawGrid> {
public:
    using inherited = TRecordingGrid<TDrawGrid>;
    const TClassInfo* ClassType() const override { return ClassOf<TTestGrid>(); }
};
class TTestStringGrid : public TRecordingGrid<TStringGrid> {
public:
    using inherited = TRecordingGrid<TStringGrid>;
    const TClassInfo* ClassType() const override { return ClassOf<TTestStringGrid>(); }
};

// A grid of the given client size on a form; shown when asked (the form is exposed then).
template <class Grid>
struct THostedGrid {
    std::unique_ptr<TForm> Form;
    Grid G;
    THostedGrid(int32_t width, int32_t height, bool show) : Form((InitializeForms(), TForm::CreateNew()))
    {
        Form->SetBounds(20, 20, width + 40, height + 40);
        G.SetParent(Form.get());
        G.SetBounds(0, 0, width, height);
        G.HandleNeeded();
        if (show) {
            Form->Show();
            Form->Activate();
            WaitUntil([&] { return G.Widget()->isVisible(); }, 3000);
            QCoreApplication::processEvents();
            Form->UpdateControlState();
            G.UpdateControlState();
        }
    }
    ~THostedGrid() { Form->Hide(); }
    bool Focus()
    {
        G.SetFocus();
        return WaitUntil([&] { return G.Focused(); }, 5000);
    }
};

inline LPARAM At(int32_t x, int32_t y) { return PointToLParam(x, y); }

} // namespace GridTest
