// Scaling a camera-sized picture to a 1080p output: the Lanczos3 kernel resampler (horizontal
// pass on its worker) and the fast fixed-point linear/box resampler, 4000 × 3000 → 1920 × 1080.
#include "Compat/Graphics/Bitmap.h"
#include "ImageView/Resampling.h"

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

namespace {

TBitmap& Camera()
{
    // Built once on first use and kept until the process ends; four bytes per pixel with alpha
    // 255. Each channel stays in range: x / 16 is at most 249, y / 12 is at most 249 and (x + y) /
    // 28 is at most 249.
    static TBitmap* b = [] {
        EnsureGuiApplication();
        auto* bitmap = new TBitmap(4000, 3000);
        for (int y = 0; y < 3000; ++y) {
            uint8_t* row = bitmap->ScanLine(y);
            for (int x = 0; x < 4000; ++x) {
                // The (x ^ y) & 15 term adds fine detail on top of the gradient so the filters
                // have edges to work on.
                row[x * 4] = uint8_t(x / 16 + ((x ^ y) & 15));
                row[x * 4 + 1] = uint8_t(y / 12);
                row[x * 4 + 2] = uint8_t((x + y) / 28);
                row[x * 4 + 3] = 255;
            }
        }
        return bitmap;
    }();
    return *b;
}

void Resample(benchmark::State& state, TResampleFilter filter)
{
    TBitmap& source = Camera();
    TBitmap dest(1920, 1080);
    for (auto _ : state) {
        IEResampleTo(source, dest, filter);
        // dest is reused each iteration; reading its first byte keeps the result from being
        // optimised away.
        benchmark::DoNotOptimize(dest.ScanLine(0)[0]);
    }
    dest.ScanLineDone();
}

void BM_ResampleLanczos3To1080p(benchmark::State& state)
{
    Resample(state, rfLanczos3);
}
// Real time, because the horizontal pass runs on a worker thread whose CPU time the calling thread
// would not count.
BENCHMARK(BM_ResampleLanczos3To1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleFastLinearTo1080p(benchmark::State& state)
{
    Resample(state, rfFastLinear);
}
BENCHMARK(BM_ResampleFastLinearTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
