// A song page as the main output shows it: 1920 × 1080 over a picture, with shadow, an outline
// of width 2 and chords, the song's size already cached (the page budget is 8 ms). Beside it the
// auto-size search of a ten-page song, which runs once per song and kind of output.
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Presentation/BGMixer.h"
#include "Presentation/PresentationBackground.h"
#include "Presentation/PresentationSong.h"
#include "Songs/PresentationServices.h"
#include "Songs/Song.h"
#include "Units/Bitmap32.h"

#include "BenchApplication.h"
#include "BenchPictures.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct TSongPageSetting {
    QTemporaryDir Temp;
    std::unique_ptr<TIniData> Ini;
    std::unique_ptr<TIniSFS> Sfs;
    std::unique_ptr<TPresentationBackground> Background;
    std::unique_ptr<TPresentationSong> Song;

    TSongPageSetting()
    {
        EnsureGuiApplication();
        SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), Temp.path() + u'/'}));
        Ini = std::make_unique<TIniData>(nullptr);
        SetIniData(Ini.get());
        Sfs = std::make_unique<TIniSFS>(nullptr);
        SetIniSFS(Sfs.get());
        Ini->FontNameLang1 = Ini->FontNameLang2 = QStringLiteral("Liberation Sans");
        Ini->OutlineWidth = 2;
        QFile photo(Temp.filePath(QStringLiteral("photo.jpg")));
        photo.open(QIODevice::WriteOnly);
        photo.write(PhotoJpeg());
        photo.close();
        Ini->DefaultBackground = photo.fileName();
        Background = std::make_unique<TPresentationBackground>();
        SetPresentationBackground(Background.get());
        TBGProfilesItem& master = *Background->BGMixer()->Profiles()->ForceItem(ProfileMaster);
        master.Shadow = master.Outline = true;
        master.ShadowSet = master.OutlineSet = true;
        SetShownLanguages(0);

        // Ten pages of four lines with chords, each followed by its translation.
        QStringList body;
        for (int page = 1; page <= 10; ++page) {
            if (page > 1)
                body << QStringLiteral("---");
            body << QStringLiteral("<chord:G>Amazing <chord:G7>grace, how <chord:C>sweet the <chord:G>sound %1").arg(page)
                 << QStringLiteral("Erstaunliche Gnade, wie süß der Klang")
                 << QStringLiteral("That <chord:G>saved a wretch <chord:Em>like <chord:D>me.")
                 << QStringLiteral("die einen Elenden wie mich rettete.")
                 << QStringLiteral("I <chord:G>once was lost, but <chord:G7>now am <chord:C>found,")
                 << QStringLiteral("Ich war einst verloren, doch jetzt bin ich gefunden,")
                 << QStringLiteral("Was <chord:G/D>blind, but <chord:D7>now I <chord:G>see.")
                 << QStringLiteral("war blind, doch jetzt sehe ich.");
        }
        Song = std::make_unique<TPresentationSong>();
        Song->Song().Tags().SetLangCount(2);
        Song->Song().Tags().SetTitle(QStringLiteral("Amazing Grace"));
        Song->Song().AssignText(body);
        Song->UseDefaultBackground();
    }
    ~TSongPageSetting()
    {
        Song.reset();
        SetPresentationBackground(nullptr);
        Background.reset();
        SetIniSFS(nullptr);
        SetIniData(nullptr);
        SetGlobalSettings(nullptr);
    }
};

// Argument 0: the whole page; 1: without shadow and outline; 2: without the background; 3: with
// the shadow, without the outline.
void BM_SongPageRender1920(benchmark::State& state)
{
    TSongPageSetting s;
    TBGProfilesItem& master = *s.Background->BGMixer()->Profiles()->ForceItem(ProfileMaster);
    if (state.range(0) == 1)
        master.Shadow = master.Outline = false;
    if (state.range(0) == 3)
        master.Outline = false;
    const TColor key = state.range(0) == 2 ? BGKeyTransparent : BGKeyNotSet;
    const TRenderFlags flags{rf_WithChords};
    s.Song->Render(1920, 1080, 1, flags, key); // the size is searched and cached here
    int page = 0;
    for (auto _ : state) {
        TBitmap32* bitmap = s.Song->Render(1920, 1080, page % 10 + 1, flags, key);
        benchmark::DoNotOptimize(bitmap);
        ++page;
    }
}
BENCHMARK(BM_SongPageRender1920)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SongAutoSizeTenPages(benchmark::State& state)
{
    TSongPageSetting s;
    for (auto _ : state) {
        s.Song->ResetAutoSize();
        benchmark::DoNotOptimize(s.Song->CalcSongFontSize(1920, 1080, {rf_WithChords}));
    }
}
BENCHMARK(BM_SongAutoSizeTenPages)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
