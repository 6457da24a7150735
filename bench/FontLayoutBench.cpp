// What one song page's font auto-size does: measure and wrap a six-line stanza at 40 trial sizes.
#include "Compat/Graphics/FontLayout.h"

#include "BenchApplication.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

const QString Stanza = QStringLiteral(
    "Amazing grace, how sweet the sound\r"
    "That saved a wretch like me.\r"
    "I once was lost, but now am found,\r"
    "Was blind, but now I see.\r"
    "'Twas grace that taught my heart to fear,\r"
    "And grace my fears relieved.");

// Resident memory in KiB, from /proc.
int64_t ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            int64_t kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// The largest of 40 sizes (8 … 87 pt) at which the stanza fits a 1024 × 600 page, as the
// auto-size searches it: every size measures and wraps the whole stanza.
// Argument 0: a warm cache (the page is laid out again, as on every output); 1: a fresh
// manager each time, so every line is shaped anew (the first page of a song).
void BM_AutoSizeStanza40Sizes(benchmark::State& state)
{
    EnsureGuiApplication();
    auto shared = std::make_unique<TQVFontLayoutManager>();
    for (auto _ : state) {
        std::unique_ptr<TQVFontLayoutManager> fresh;
        if (state.range(0) == 1)
            fresh = std::make_unique<TQVFontLayoutManager>();
        TQVFontLayoutManager& manager = fresh ? *fresh : *shared;
        int32_t best = 0;
        for (int i = 0; i < 40; ++i) {
            float size = 8.0f + 2.0f * float(i);
            auto layout = manager.GetFontLayout(QStringLiteral("Arial"), 0, size);
            TRect r{0, 0, 1024, 600};
            layout->MeasureText(r, Stanza, true);
            if (r.Bottom <= 600)
                best = int32_t(size);
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_AutoSizeStanza40Sizes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with sizes that never repeat: every trial makes a new layout. After 10,000 distinct
// sizes the cache holds at most its bound, and memory stays flat.
void BM_TenThousandDistinctSizes(benchmark::State& state)
{
    EnsureGuiApplication();
    TQVFontLayoutManager manager;
    int64_t before = ResidentKiB(), after = 0;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i, ++n) {
            auto layout = manager.GetFontLayout(QStringLiteral("Arial"), 0, 8.0f + 0.01f * float(n % 200000));
            TRect r{0, 0, 1024, 600};
            layout->MeasureText(r, Stanza, true);
            benchmark::DoNotOptimize(r);
        }
        after = ResidentKiB();
    }
    state.counters["layouts"] = double(manager.LayoutCount());
    state.counters["rss_growth_KiB"] = double(after - before);
}
BENCHMARK(BM_TenThousandDistinctSizes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
