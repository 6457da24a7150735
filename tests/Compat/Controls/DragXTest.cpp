// A drag between controls of a form on a private Xvfb, with real pointer and key input from
// xdotool: the CM_DRAG messages the targets receive are compared with tables, and so are the
// events of the source and the target, the threshold of a pending drag, Escape and the cursor.
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Controls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/Mouse.h"
#include "Compat/WinApi/WinCursors.h"
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/InternalDrag.h"
#include "WaitUntil.h"

#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::WaitUntil;

// Uses the CM_DRAG WPARAM as an index into the six names, so the table's order is read as the
// order of the drag message values. Any value of 6 or more gives "?".
const char* DragName(WPARAM m)
{
    static const char* const names[] = {"enter", "leave", "move", "drop", "cancel", "find"};
    return m < 6 ? names[m] : "?";
}

// A control that writes down the drag messages it gets (runs of moves as one), with the
// position of the first.
struct TRecorder : TWinControl {
    using inherited = TWinControl;
    // Reports its own class info, not TWinControl's.
    const TClassInfo* ClassType() const override { return ClassOf<TRecorder>(); }
    QStringList Messages;
    TPoint FirstPos{-1, -1};
    // Records every CM_DRAG except find-target. The first recorded message also fixes FirstPos,
    // taken from the TDragRec that LParam points to. Consecutive moves collapse into one, so
    // enter, move, move, leave is stored as enter, move, leave. The message always goes on to
    // TWinControl so normal drag handling still runs.
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == CM_DRAG && m.WParam != WPARAM(dmFindTarget)) {
            const QString name = QString::fromLatin1(DragName(m.WParam));
            // FirstPos.X of -1 marks "not yet seen"; Reset restores it.
            if (FirstPos.X < 0)
                FirstPos = reinterpret_cast<TDragRec*>(m.LParam)->Pos;
            if (!(name == QLatin1String("move") && !Messages.isEmpty() && Messages.last() == name))
                Messages << name;
        }
        inherited::Dispatch(m);
    }
    void Reset()
    {
        Messages.clear();
        FirstPos = {-1, -1};
    }
};

struct TDragForm {
    std::unique_ptr<TForm> Form{TForm::CreateNew()};
    TRecorder* A = new TRecorder;
    TRecorder* B = new TRecorder;
    TRecorder* C = new TRecorder;
    // What the source's OnEndDrag and the target's OnDragDrop heard.
    int EndDrags = 0;
    TObject* EndTarget = nullptr;
    TPoint EndAt{-1, -1};
    int Drops = 0;
    TObject* DropSource = nullptr;
    TPoint DropAt{-1, -1};
    // The cursor shown while the drag was over B and over C (sampled).
    QList<HCURSOR> CursorsOverB, CursorsOverC;

    TDragForm()
    {
        // A, B and C sit side by side at x 20, 200 and 350, each 100 pixels square, so every point
        // used below lies in exactly one of them.
        Form->SetBounds(50, 50, 500, 300);
        for (TRecorder* r : {A, B, C})
            r->SetParent(Form.get());
        A->SetBounds(20, 20, 100, 100);
        B->SetBounds(200, 20, 100, 100);
        C->SetBounds(350, 20, 100, 100);
        // dmAutomatic lets a left press on A start the drag without any call from the test.
        A->SetDragMode(dmAutomatic);
        // Only B accepts. C has no OnDragOver, and the cases expect it to end in a cancel under
        // the no-drop cursor.
        B->OnDragOver = [](TObject*, TObject*, int32_t, int32_t, TDragState, bool& accept) { accept = true; };
        // The drop position is kept as given, so DropAt holds B's client coordinates.
        B->OnDragDrop = [this](TObject*, TObject* source, int32_t x, int32_t y) {
            ++Drops;
            DropSource = source;
            DropAt = {x, y};
        };
        A->OnEndDrag = [this](TObject*, TObject* target, int32_t x, int32_t y) {
            ++EndDrags;
            EndTarget = target;
            EndAt = {x, y};
        };
        Form->Show();
    }
    // Clears everything the previous case recorded so each case's tables start empty.
    void Reset()
    {
        for (TRecorder* r : {A, B, C})
            r->Reset();
        EndDrags = Drops = 0;
        EndTarget = DropSource = nullptr;
        EndAt = DropAt = {-1, -1};
        CursorsOverB.clear();
        CursorsOverC.clear();
    }
    // A point of a control in screen coordinates.
    static TPoint At(TVclControl* c, int x, int y) { return c->ClientToScreen({x, y}); }
};

// Each step pauses 0.15 seconds after moving. The pieces are concatenated into one argument list,
// so a whole drag runs as a single xdotool call.
QStringList Move(const TPoint& p)
{
    return {QStringLiteral("mousemove"), QString::number(p.X), QString::number(p.Y), QStringLiteral("sleep"),
            QStringLiteral("0.15")};
}

// Runs one xdotool chain while this program serves its events (the drag's loop runs inside),
// sampling the cursor every few milliseconds.
void RunChain(TDragForm& f, const QStringList& chain)
{
    // Every 5 ms, while a drag object exists and a drag is active, the cursor is sampled. It is
    // stored by whether the current target is B or C; samples over other controls are dropped.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&f] {
        TDragObject* o = CurrentDragObject();
        if (!o || ActiveDrag() == adNone)
            return;
        if (o->DragTarget == f.B)
            f.CursorsOverB << GetCursor();
        else if (o->DragTarget == f.C)
            f.CursorsOverC << GetCursor();
    });
    sampler.start(5);
    // Events are served while xdotool runs, for up to 30 seconds, because the drag loop itself
    // runs inside this process.
    const TestSupport::TToolResult r = TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), chain, 30000);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    // The events the chain caused are all handled once the drag is over.
    EXPECT_TRUE(WaitUntil([] { return !Ui::InternalDragRunning() && !DragControl(); }, 5000));
    WaitUntil([] { return false; }, 150);
}

// Moves to the point and presses button 1, pausing afterwards so the press is handled before the
// next move.
QStringList Press(const TPoint& p)
{
    QStringList chain = Move(p);
    chain << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.15");
    return chain;
}

const QStringList Release{QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.15")};

TEST(DragXTest, DragsBetweenControlsFollowThePointer)
{
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("DragXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    InitializeAppScreen();
    TDragForm f;
    QWidget* window = f.Form->Window().Widget();
    ASSERT_TRUE(WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->activateWindow();
    WaitUntil([&] { return window->isActiveWindow(); }, 3000);
    WaitUntil([] { return false; }, 200);
    // The cursor handles the screen gives for the drag and no-drop shapes, compared with each
    // sampled cursor.
    const HCURSOR dragCursor = Screen().Cursors(crDrag);
    const HCURSOR noDropCursor = Screen().Cursors(crNoDrop);

    {
        SCOPED_TRACE("A onto B: enter, moves and the drop");
        f.Reset();
        // The drop point is B's client 42,37. Both OnDragDrop and OnEndDrag are expected to report
        // it in B's client coordinates.
        const TPoint drop = TDragForm::At(f.B, 42, 37);
        RunChain(f, Press(TDragForm::At(f.A, 50, 50)) + Move(TDragForm::At(f.A, 60, 55)) + Move(TDragForm::At(f.B, 30, 30)) +
                   Move(drop) + Release);
        // B is expected to get leave before drop. The moves from both Move steps over B count as
        // one entry.
        EXPECT_EQ(f.B->Messages, (QStringList{"enter", "move", "leave", "drop"}));
        EXPECT_TRUE(f.C->Messages.isEmpty()) << f.C->Messages.join(u' ').toStdString();
        EXPECT_EQ(f.Drops, 1);
        EXPECT_EQ(f.DropSource, f.A);
        EXPECT_EQ(f.DropAt, (TPoint{42, 37}));
        EXPECT_EQ(f.EndDrags, 1);
        EXPECT_EQ(f.EndTarget, f.B);
        EXPECT_EQ(f.EndAt, (TPoint{42, 37}));
        EXPECT_FALSE(f.CursorsOverB.isEmpty());
        for (HCURSOR c : f.CursorsOverB)
            EXPECT_EQ(c, dragCursor);
        EXPECT_EQ(CurrentDragObject(), nullptr);
    }
    {
        SCOPED_TRACE("A onto C, which does not accept: a cancel");
        f.Reset();
        // Passing over B on the way to C gives B its own enter, move and leave. The release over
        // C, which refused, yields cancel, no drop, and an end with no target at 0,0.
        RunChain(f, Press(TDragForm::At(f.A, 50, 50)) + Move(TDragForm::At(f.B, 50, 50)) + Move(TDragForm::At(f.C, 20, 20)) +
                   Move(TDragForm::At(f.C, 25, 22)) + Release);
        EXPECT_EQ(f.B->Messages, (QStringList{"enter", "move", "leave"}));
        EXPECT_EQ(f.C->Messages, (QStringList{"enter", "move", "leave", "cancel"}));
        EXPECT_EQ(f.Drops, 0);
        EXPECT_EQ(f.EndDrags, 1);
        EXPECT_EQ(f.EndTarget, nullptr);
        EXPECT_EQ(f.EndAt, (TPoint{0, 0}));
        EXPECT_FALSE(f.CursorsOverC.isEmpty());
        for (HCURSOR c : f.CursorsOverC)
            EXPECT_EQ(c, noDropCursor);
        for (HCURSOR c : f.CursorsOverB)
            EXPECT_EQ(c, dragCursor);
    }
    {
        SCOPED_TRACE("Escape over B drops nothing");
        f.Reset();
        // Escape is pressed while the button is still down over B. B then gets cancel, and the
        // later release no longer drops.
        RunChain(f, Press(TDragForm::At(f.A, 50, 50)) + Move(TDragForm::At(f.B, 50, 50)) + Move(TDragForm::At(f.B, 52, 50)) +
                   QStringList{QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("sleep"), QStringLiteral("0.15")} +
                   Release);
        EXPECT_EQ(f.B->Messages, (QStringList{"enter", "move", "leave", "cancel"}));
        EXPECT_EQ(f.Drops, 0);
        EXPECT_EQ(f.EndDrags, 1);
        EXPECT_EQ(f.EndTarget, nullptr);
    }
    {
        SCOPED_TRACE("a pending drag with threshold 5 starts at the fifth pixel");
        f.Reset();
        // Turns off immediate dragging so a press only makes a drag pending until the threshold.
        // Immediate dragging is switched back on after the chain so the earlier setting holds for
        // later code.
        Mouse().SetDragImmediate(false);
        Mouse().SetDragThreshold(5);
        const TPoint start = TDragForm::At(f.A, 50, 50);
        // The offsets +4,+4 and -4,-4 stay within 4 pixels on both axes, so nothing starts. At
        // +5,-4 X reaches 5 and the drag begins there, making that point A's FirstPos. It is still
        // inside A, since 50 + 5 = 55 is under 100, so A is the target and, not accepting, ends
        // with a cancel.
        RunChain(f, Press(start) + Move({start.X + 4, start.Y + 4}) + Move({start.X - 4, start.Y - 4}) +
                   Move({start.X + 5, start.Y - 4}) + Move({start.X + 6, start.Y - 4}) + Release);
        Mouse().SetDragImmediate(true);
        // Nothing until the fifth pixel in X; then A (under the pointer) is the target.
        EXPECT_EQ(f.A->FirstPos, (TPoint{start.X + 5, start.Y - 4}));
        EXPECT_EQ(f.A->Messages, (QStringList{"enter", "move", "leave", "cancel"}));
        EXPECT_EQ(f.EndDrags, 1);
        EXPECT_EQ(f.EndTarget, nullptr);
    }
}

} // namespace
