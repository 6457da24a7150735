// Playing a song page from its metafile onto a full-HD bitmap: the page is laid out once at the
// reference size (1365 × 768: six lines of text, a chord line above each, a shadow pass under
// the text) and drawn again at the output's size for every output. It is part of the 8 ms a
// page change may take; the goal is under 1 ms.
#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/Metafile.h"

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

namespace {

const char* const Lines[] = {"Amazing grace, how sweet the sound", "That saved a wretch like me.",
                             "I once was lost, but now am found,", "Was blind, but now I see.",
                             "'Twas grace that taught my heart to fear,", "And grace my fears relieved."};
const char* const Chords[] = {"G        G7      C        G", "G              D", "G        G7      C       G",
                              "Em     D      G", "G            G7          C        G", "G         D       G"};

std::unique_ptr<TMetafile> SongPage()
{
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetWidth(1365);
    metafile->SetHeight(768);
    TMetafileCanvas canvas(metafile.get(), 0);
    auto text = FontLayoutManager().GetFontLayout(QStringLiteral("Liberation Sans"), 0, 48);
    auto chords = FontLayoutManager().GetFontLayout(QStringLiteral("Liberation Sans"), 0, 28);
    // The shadow pass first (offset by the shadow depth), then chords and text.
    for (int pass = 0; pass < 2; ++pass) {
        int offset = pass == 0 ? 3 : 0;
        for (int i = 0; i < 6; ++i) {
            int y = 60 + i * 110;
            QString line = QString::fromUtf8(Lines[i]), chord = QString::fromUtf8(Chords[i]);
            int x = (1365 - text->TextWidth(line)) / 2;
            chords->TextOut(*canvas.Context(), x + offset, y + offset, chord, pass == 0 ? clBlack : TColor(0x193FE));
            text->TextOut(*canvas.Context(), x + offset, y + 36 + offset, line, pass == 0 ? clBlack : clWhite);
        }
    }
    return metafile;
}

void BM_PlaySongPageFullHd(benchmark::State& state)
{
    EnsureGuiApplication();
    auto metafile = SongPage();
    TBitmap page(1920, 1080);
    for (auto _ : state) {
        TCanvasQuartzEx& canvas = page.Canvas();
        canvas.BeginScene();
        canvas.Clear(0xFF000000);
        metafile->Draw(canvas, TRect{0, 0, 1920, 1080});
        canvas.EndScene();
    }
}
BENCHMARK(BM_PlaySongPageFullHd)->Unit(benchmark::kMillisecond);

void BM_RecordSongPage(benchmark::State& state)
{
    EnsureGuiApplication();
    for (auto _ : state)
        benchmark::DoNotOptimize(SongPage());
}
BENCHMARK(BM_RecordSongPage)->Unit(benchmark::kMillisecond);

} // namespace
