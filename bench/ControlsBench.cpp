// The cost of a control message: Perform through a chain of five control classes, each with
// its own Dispatch falling through to its base. Every mouse move over a control pays it.
#include "BenchApplication.h"

#include "Compat/Controls/Controls.h"

#include <benchmark/benchmark.h>

namespace {

// The fifth class of the chain (TStyledControlIntermediate, TVclControl, TWinControl,
// TCustomControl, this one) handles one message of its own.
struct TBenchControl : TCustomControl {
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TBenchControl>(); }
    int64_t Handled = 0;
    void Dispatch(TMessage& m) override
    {
        switch (m.Msg) {
        case WM_USER + 1:
            ++Handled;
            m.Result = 1;
            return;
        default: inherited::Dispatch(m);
        }
    }
};

void BM_PerformHandledByTheFifthClass(benchmark::State& state)
{
    EnsureGuiApplication();
    TBenchControl c;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.Perform(WM_USER + 1, 0, 0));
    state.counters["handled"] = double(c.Handled);
}
BENCHMARK(BM_PerformHandledByTheFifthClass);

void BM_PerformUnhandledThroughFiveClasses(benchmark::State& state)
{
    EnsureGuiApplication();
    TBenchControl c;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.Perform(WM_USER + 2, 0, 0));
}
BENCHMARK(BM_PerformUnhandledThroughFiveClasses);

} // namespace
