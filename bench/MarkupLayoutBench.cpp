// The markup renderer on a song page of the reference size (1365 × 768): a six-line stanza in two
// languages with chords laid out and drawn, and one measuring pass over it (TryDraw, the unit
// the font auto-size repeats for every size it tries). Both are parts of the 8 ms page budget.
#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Presentation/KTGraphics.h"

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

namespace {

// Six lines, each with its translation below it in a smaller italic, chords over the first.
QString Stanza()
{
    const char* const lines[6][2] = {
        {"<chord:G>Amazing <chord:G7>grace, how <chord:C>sweet the <chord:G>sound",
         "Erstaunliche Gnade, wie süß der Klang"},
        {"That <chord:G>saved a wretch <chord:Em>like <chord:D>me.", "die einen Elenden wie mich rettete."},
        {"I <chord:G>once was lost, but <chord:G7>now am <chord:C>found,", "Ich war einst verloren, doch jetzt bin ich gefunden,"},
        {"Was <chord:G/D>blind, but <chord:D7>now I <chord:G>see.", "war blind, doch jetzt sehe ich."},
        {"'Twas <chord:G>grace that <chord:G7>taught my <chord:C>heart to <chord:G>fear,",
         "Die Gnade lehrte mein Herz zu fürchten,"},
        {"And <chord:G>grace my <chord:Em>fears re<chord:D>lie<chord:G>ved.", "und die Gnade nahm meine Ängste."},
    };
    QString text = QStringLiteral("<valign:middle><align:center>");
    for (const auto& line : lines)
        text += QString::fromUtf8(line[0]) + QStringLiteral("<p><incposy:~Y><i><h:-34>") + QString::fromUtf8(line[1]) +
                QStringLiteral("</h></i><p>");
    return text;
}

struct TPage {
    TBitmap Bitmap{1365, 768};
    TPage()
    {
        EnsureGuiApplication();
        TCanvasQuartzEx& c = Bitmap.Canvas();
        c.KTFont().SetName(QStringLiteral("Liberation Sans"));
        c.KTFont().SetHeight(-44);
        c.KTFont().SetColor(clWhite);
        c.Brush().SetStyle(bsClear);
    }
    std::unique_ptr<ICanvasHelper> Helper(const QString& text)
    {
        std::unique_ptr<ICanvasHelper> h = CreateCanvasHelper(Bitmap.Canvas());
        h->SetBounds(0, 0, 1365, 768);
        h->GetChordFont().SetHeight(-30);
        h->SetVarStore(u'Y', -6);
        h->Cmd(text);
        return h;
    }
};

void BM_MarkupStanzaLayoutAndDraw(benchmark::State& state)
{
    TPage page;
    const QString text = Stanza();
    page.Bitmap.Canvas().BeginScene();
    for (auto _ : state)
        page.Helper(text)->Draw();
    page.Bitmap.Canvas().EndScene();
}
BENCHMARK(BM_MarkupStanzaLayoutAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MarkupStanzaTryDraw(benchmark::State& state)
{
    TPage page;
    std::unique_ptr<ICanvasHelper> helper = page.Helper(Stanza());
    bool fits = false;
    for (auto _ : state)
        fits = helper->TryDraw();
    benchmark::DoNotOptimize(fits);
    state.SetLabel(fits ? "fits" : "does not fit");
}
BENCHMARK(BM_MarkupStanzaTryDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
