// Drawing one full-HD projector page into a bitmap: the background picture stretched over the
// page and a six-line stanza centred on it. "fps" is pages a second; a page change within one
// frame at 60 Hz needs at least 60.
#include "Compat/Graphics/CanvasHelper.h"

#include "BenchApplication.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

const QString Stanza = QStringLiteral(
    "Amazing grace, how sweet the sound\n"
    "That saved a wretch like me.\n"
    "I once was lost, but now am found,\n"
    "Was blind, but now I see.\n"
    "'Twas grace that taught my heart to fear,\n"
    "And grace my fears relieved.");

// A photo-sized background (1280 × 720, smooth colours).
TBitmap& Background()
{
    static TBitmap* bitmap = [] {
        auto* b = new TBitmap(1280, 720);
        for (int y = 0; y < 720; ++y) {
            uint8_t* row = b->ScanLine(y);
            for (int x = 0; x < 1280; ++x) {
                row[x * 4] = uint8_t(x / 5);
                row[x * 4 + 1] = uint8_t(y / 3);
                row[x * 4 + 2] = uint8_t((x + y) / 8);
                row[x * 4 + 3] = 255;
            }
        }
        b->ScanLineDone();
        return b;
    }();
    return *bitmap;
}

enum TParts { pBackground = 1, pText = 2, pBoth = 3 };

void DrawPage(TBitmap& page, bool highSpeed, int parts)
{
    TCanvasQuartzEx& canvas = page.Canvas();
    TCanvasCHelper c(canvas);
    canvas.BeginScene();
    if (parts & pBackground)
        c.DrawBitmap(Background(), TRectF{0, 0, 1280, 720}, TRectF{0, 0, 1920, 1080}, 1, highSpeed);
    if (parts & pText) {
        c.Font().SetName(QStringLiteral("Liberation Sans"));
        c.Font().SetHeight(-72);
        c.Font().SetColor(clWhite);
        c.FillText(TRectF{60, 60, 1860, 1020}, Stanza, true, 1, 0, taCenter, taCenter);
    }
    canvas.EndScene();
}

void BM_FullHdPage(benchmark::State& state)
{
    EnsureGuiApplication();
    TBitmap page(1920, 1080);
    bool highSpeed = state.range(0) != 0;
    int parts = int(state.range(1));
    for (auto _ : state)
        DrawPage(page, highSpeed, parts);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(QStringLiteral("%1%2")
                       .arg(parts == pText ? QStringLiteral("text only")
                                           : highSpeed ? QStringLiteral("background scaled fast")
                                                       : QStringLiteral("background scaled smoothly"),
                            parts == pBackground ? QStringLiteral(", no text") : QString())
                       .toStdString());
}
// (high speed, parts): the whole page both ways, then its background and its text alone.
BENCHMARK(BM_FullHdPage)
    ->Args({0, pBoth})
    ->Args({1, pBoth})
    ->Args({0, pBackground})
    ->Args({0, pText})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The raw copy of a whole page (image lists and page caches move pixels this way).
void BM_CopyFullHdPage(benchmark::State& state)
{
    EnsureGuiApplication();
    TBitmap a(1920, 1080), b(1920, 1080);
    for (auto _ : state)
        b.CopyFromBitmap(a, TRect{0, 0, 1920, 1080}, 0, 0);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyFullHdPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
