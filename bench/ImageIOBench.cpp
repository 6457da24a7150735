// Opening an item with a photo background: a 4000 × 3000 JPEG decoded to fit a 1920 × 1080
// output through the image input/output (AUTOCALC, the longer side at most 1920), beside the
// whole decode it saves, and the size probe alone.
#include "Compat/Graphics/Bitmap.h"
#include "ImageView/IEBitmap.h"
#include "ImageView/ImageEnIO.h"
#include "Platform/Rtl/Streams.h"

#include "BenchApplication.h"
#include "BenchPictures.h"

#include <benchmark/benchmark.h>

namespace {

void Load(benchmark::State& state, TIOJPEGScale scale, int32_t w, int32_t h)
{
    const QByteArray& jpeg = PhotoJpeg();
    for (auto _ : state) {
        TIEBitmap bitmap;
        TImageEnIO io;
        io.SetAttachedBitmap(&bitmap);
        io.Params().SetJPEG_Scale(scale);
        io.Params().SetWidth(w);
        io.Params().SetHeight(h);
        TBytesStream stream(jpeg);
        io.LoadFromStream(stream);
        benchmark::DoNotOptimize(bitmap.Width());
    }
}

void BM_JpegFittedTo1080p(benchmark::State& state)
{
    Load(state, ioJPEG_AUTOCALC, 1920, 1080);
}
BENCHMARK(BM_JpegFittedTo1080p)->Unit(benchmark::kMillisecond);

void BM_JpegWhole(benchmark::State& state)
{
    Load(state, ioJPEG_FULLSIZE, 0, 0);
}
BENCHMARK(BM_JpegWhole)->Unit(benchmark::kMillisecond);

void BM_JpegSizeProbe(benchmark::State& state)
{
    const QByteArray& jpeg = PhotoJpeg();
    for (auto _ : state) {
        TImageEnIO io;
        TBytesStream stream(jpeg);
        io.ParamsFromStreamOther(stream);
        benchmark::DoNotOptimize(io.Params().OriginalWidth());
    }
}
BENCHMARK(BM_JpegSizeProbe)->Unit(benchmark::kMicrosecond);

} // namespace
