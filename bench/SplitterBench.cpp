// One splitter move on a form shaped like the main window: two panels of 100 controls each, the
// left one resized by the splitter, the right one filling the rest. A move resizes the left panel
// and realigns both; it must fit in a 60 Hz frame (16 ms).
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/Splitter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Forms need widgets, so a QApplication (not only a QGuiApplication) must exist.
bool EnsureWidgetApplication()
{
    static int argc = 1;
    static char name[] = "quenvaro_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

TPanel* FilledPanel(TForm* form, Ui::TAlignLayout align)
{
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 300, 700);
    panel->SetAlign(align);
    for (int i = 0; i < 100; ++i) {
        auto* child = new TPanel(form);
        child->SetParent(panel);
        child->SetBounds(0, 0, 100, 6);
        child->SetAlign(Ui::TAlignLayout::Top);
    }
    return panel;
}

void BM_SplitterMoveOnAMainWindowShapedForm(benchmark::State& state)
{
    if (!EnsureWidgetApplication()) {
        state.SkipWithError("another benchmark made a QGuiApplication: run with --benchmark_filter=Splitter");
        return;
    }
    InitializeForms();
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetBounds(0, 0, 1000, 700);
    TPanel* left = FilledPanel(form.get(), Ui::TAlignLayout::Left);
    auto* splitter = new TSplitter(form.get());
    splitter->SetParent(form.get());
    splitter->SetBounds(300, 0, 2, 700);
    splitter->SetAlign(Ui::TAlignLayout::Left);
    FilledPanel(form.get(), Ui::TAlignLayout::Client);
    form->Show();
    QApplication::processEvents();
    splitter->MouseDown(mbLeft, Ui::ssLeft, 1, 1);
    int step = 0;
    for (auto _ : state) {
        // Back and forth by 20 pixels of the form (the splitter moves along with the panel's
        // edge, so the point is given relative to where it is now): every move changes the size.
        const int32_t x = (step++ & 1) ? 321 : 301;
        splitter->MouseMove(Ui::ssLeft, x - splitter->Left(), 1);
    }
    splitter->MouseUp(mbLeft, 0, 1, 1);
    state.counters["left width"] = double(left->Width());
}
BENCHMARK(BM_SplitterMoveOnAMainWindowShapedForm)->Unit(benchmark::kMillisecond);

} // namespace
