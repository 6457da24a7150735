// The grids' speed goals: a full-HD page of 40 rows × 6 columns of text painted within a 60 Hz
// frame (16 ms); Page Down in a 100,000-row string grid, scrolled and repainted, within a frame;
// and the memory of 100,000 rows of two written cells. The grids paint on widgets, so these
// need a QApplication: run them on their own (--benchmark_filter=Grid) when another benchmark
// made the plain GUI application first.
#include "Components/StringGrid.h"
#include "Compat/Controls/Forms.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Makes an offscreen QApplication when no application exists yet; if another benchmark already
// made a plain QGuiApplication, the caller is skipped with an error and false is returned.
bool EnsureWidgetApplication(benchmark::State& state)
{
    // Static because QApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "quenvaro_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // Set before the application is constructed, since the platform is chosen then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs a QApplication: run with --benchmark_filter=Grid");
        return false;
    }
    InitializeForms();
    return true;
}

// A shown form holding one string grid of the given size; processing events at the end lets
// showing and layout finish before any timing.
struct THost {
    std::unique_ptr<TForm> Form{TForm::CreateNew()};
    TStringGrid Grid;
    THost(int32_t width, int32_t height)
    {
        Form->SetBounds(0, 0, width, height);
        Grid.SetParent(Form.get());
        Grid.SetBounds(0, 0, width, height);
        Form->Show();
        Form->UpdateControlState();
        Grid.UpdateControlState();
        QApplication::processEvents();
    }
    // The form is only hidden here; Grid, declared after Form, is destroyed before it.
    ~THost() { Form->Hide(); }
};

int64_t ResidentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second statm field counts resident pages, taken as 4096 bytes each: "9000 2000 …" gives
    // 8,192,000; an unreadable file or a single field gives 0.
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

void BM_GridPaintFullHdPageOfText(benchmark::State& state)
{
    if (!EnsureWidgetApplication(state))
        return;
    THost h(1920, 1080);
    TStringGrid& g = h.Grid;
    g.SetColCount(6);
    // Rows of 25 px: 41 rows cover 1025 of the 1080 px, and 6 columns of 318 px cover 1908 of
    // 1920.
    g.SetRowCount(41);
    g.SetDefaultColWidth(318);
    g.SetDefaultRowHeight(25);
    for (int64_t r = 0; r < 41; ++r)
        for (int64_t c = 0; c < 6; ++c)
            g.SetCells(c, r, QStringLiteral("Cell %1 of row %2, some words of text").arg(c).arg(r));
    QWidget* w = g.Widget();
    for (auto _ : state)
        benchmark::DoNotOptimize(w->grab());
    // A fixed 16, reported beside the time as the frame budget it is judged against.
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_GridPaintFullHdPageOfText)->Unit(benchmark::kMillisecond);

void BM_GridPageDownIn100000Rows(benchmark::State& state)
{
    if (!EnsureWidgetApplication(state))
        return;
    THost h(800, 600);
    TStringGrid& g = h.Grid;
    g.SetColCount(2);
    // No fixed columns, so both columns hold data.
    g.SetFixedCols(0);
    g.SetRowCount(100000);
    for (int64_t r = 0; r < 100000; ++r) {
        g.SetCells(0, r, QString::number(r));
        g.SetCells(1, r, QStringLiteral("Passage of row %1").arg(r));
    }
    QWidget* w = g.Widget();
    for (auto _ : state) {
        uint16_t key = 0x22; // Page Down
        g.KeyDown(key, 0);
        benchmark::DoNotOptimize(w->grab());
        // Near the end the grid returns to row 1 with timing paused, so each timed press scrolls a
        // full page rather than stopping at the last row.
        if (g.Row() >= 99000) {
            state.PauseTiming();
            g.SetRow(1);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_GridPageDownIn100000Rows)->Unit(benchmark::kMillisecond);

void BM_GridMemoryOf100000RowsOfTwoCells(benchmark::State& state)
{
    if (!EnsureWidgetApplication(state))
        return;
    for (auto _ : state) {
        // Read before the grid exists, so the counter is the growth from building and filling it.
        const int64_t before = ResidentBytes();
        auto g = std::make_unique<TStringGrid>();
        g->SetColCount(2);
        g->SetRowCount(100000);
        for (int64_t r = 0; r < 100000; ++r) {
            g->SetCells(0, r, QString::number(r));
            g->SetCells(1, r, QStringLiteral("Passage of row %1").arg(r));
        }
        state.counters["bytes_resident"] = double(ResidentBytes() - before);
        // Freeing the grid is paused so its destruction stays out of the timing; with
        // Iterations(1) the counter comes from that single pass.
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridMemoryOf100000RowsOfTwoCells)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
