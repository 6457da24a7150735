// Background profiles and the picture cache: mixing for one item (the picture's profile, then
// Mix) with 500 picture and 50 named profiles loaded (goal 20 µs); loading the three profile
// files with those counts (goal 20 ms); a repeated cis_now request of a cached 4000 x 3000
// picture (goal 0.1 ms); painting a three-colour gradient at 1024 x 768 (goal 2 ms).
#include "BenchApplication.h"
#include "BenchPictures.h"
#include "Core/DialogServices.h"
#include "Core/IniData.h"
#include "Presentation/BGMixer.h"
#include "Presentation/ImageCache.h"
#include "Units/Bitmap32.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the profile set every benchmark in this file uses: 50 named profiles, 500 picture
// profiles and the master profile, all written to files in a temporary folder before any timing
// starts.
struct TProfileSetup {
    QTemporaryDir Temp;
    std::unique_ptr<TIniData> Ini;
    TBGMixer Mixer;

    TProfileSetup()
    {
        RegisterBGProfileClasses();
        Ini = std::make_unique<TIniData>(nullptr);
        // The background folder is the bg folder of the same temporary directory, ending in a
        // slash, so the paths Picture builds lie inside it.
        Ini->SetFolder_BackgroundImages(Temp.filePath(QStringLiteral("bg")) + u'/');
        SetIniData(Ini.get());
        Mixer.SetProfileFolder(Temp.path());
        for (int i = 0; i < 50; ++i) {
            TBGProfilesItem* p = Mixer.Profiles()->ForceItem(QStringLiteral("Profile %1").arg(i));
            p->Lang1Color = i;
            p->Shading = i % 2 == 0;
        }
        for (int i = 0; i < 500; ++i) {
            TBGImgProfilesItem* image = Mixer.ImgProfiles()->ForceItem(Picture(i));
            // Every fifth picture (i = 0, 5, 10 …, 100 in all) uses ProfileCustom; the others
            // cycle through the 50 named profiles, e.g. i = 123 gets "Profile 23".
            image->Profile = i % 5 == 0 ? ProfileCustom : QStringLiteral("Profile %1").arg(i % 50);
            image->Copyright = QStringLiteral("Photo %1").arg(i);
            // The cast wraps above 255, so i = 300 stores 44.
            image->TRLayerAlpha = uint8_t(i);
        }
        Mixer.Profiles()->ForceItem(ProfileMaster);
        Mixer.SaveToFiles();
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while Ini still exists.
    ~TProfileSetup() { SetIniData(nullptr); }
    // Folder i % 20 spreads the 500 pictures over 20 folders of 25 each, e.g. picture 45 lands in
    // "Folder 5".
    QString Picture(int i) const { return Temp.filePath(QStringLiteral("bg/Folder %1/Picture %2.jpg").arg(i % 20).arg(i)); }
};

void BM_MixOneItem(benchmark::State& state)
{
    TProfileSetup setup;
    int i = 0;
    for (auto _ : state) {
        setup.Mixer.LoadImgFromImgFileName(setup.Picture(i));
        setup.Mixer.Mix();
        benchmark::DoNotOptimize(setup.Mixer.MixedProfile().Lang1Color);
        // 37 shares no factor with 500, so the steps 0, 37, 74 … 481, 18 … visit every picture
        // once before any repeats.
        i = (i + 37) % 500;
    }
}
BENCHMARK(BM_MixOneItem)->Unit(benchmark::kMicrosecond);

void BM_LoadProfileFiles(benchmark::State& state)
{
    TProfileSetup setup;
    for (auto _ : state) {
        // A fresh mixer each iteration, so every pass reads the files the setup wrote outside the
        // timing.
        TBGMixer mixer;
        mixer.SetProfileFolder(setup.Temp.path());
        mixer.LoadFromFiles();
        benchmark::DoNotOptimize(mixer.ImgProfiles()->Count());
    }
}
BENCHMARK(BM_LoadProfileFiles)->Unit(benchmark::kMillisecond);

void BM_CachedPictureRequest(benchmark::State& state)
{
    EnsureGuiApplication();
    QTemporaryDir temp;
    const QString name = temp.filePath(QStringLiteral("photo.jpg"));
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(PhotoJpeg());
    f.close();
    TImageCache cache;
    // This first request, outside the loop, fills the cache, so the loop times only requests for a
    // picture already cached.
    cache.RequestImage(name, 0, 0, cis_now);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.RequestImage(name, 0, 0, cis_now));
}
BENCHMARK(BM_CachedPictureRequest)->Unit(benchmark::kMicrosecond);

void BM_ThreeColourGradient(benchmark::State& state)
{
    EnsureGuiApplication();
    TBitmap32 bitmap;
    bitmap.SetSize(1024, 768);
    // The same colour-list string is passed on every iteration, so whatever PaintColorList does
    // with it is timed along with the painting.
    for (auto _ : state)
        PaintColorList(bitmap, QStringLiteral("$FF0000@0.1,$00FF00,$0000FF@0.9"));
}
BENCHMARK(BM_ThreeColourGradient)->Unit(benchmark::kMillisecond);

} // namespace
