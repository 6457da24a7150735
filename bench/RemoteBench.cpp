// The console tree of the remote control: creating the whole tree (the settings create it during
// start-up; goal 10 ms) and looking up a channel fader by address (goal 1 µs).
#include "Remote/X32Basic.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CreateConsoleTree(benchmark::State& state)
{
    for (auto _ : state) {
        Remote::TX32Basic root;
        benchmark::DoNotOptimize(&root);
    }
}
BENCHMARK(BM_CreateConsoleTree)->Unit(benchmark::kMillisecond);

void BM_FaderByAddress(benchmark::State& state)
{
    Remote::TX32Basic root;
    const QString address = QStringLiteral("/ch/17/mix/fader");
    for (auto _ : state)
        benchmark::DoNotOptimize(root.GetValueByAddress(nullptr, address));
}
BENCHMARK(BM_FaderByAddress);

} // namespace
