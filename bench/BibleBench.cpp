// Bible modules on a generated full-size module (66 books, 1,189 chapters, 31,102 verses of
// 140 characters, some 4.4 MB):
// loading (decipher, split, parse) and typed passages to verses and passage text.
#include "../tests/Bible/GeneratedBible.h"
#include "BenchApplication.h"
#include "Bible/Bible.h"
#include "Bible/BibleModuleKey.h"
#include "Core/IniData.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds one enciphered generated module and a loaded TBible from it, with German settings and
// book names so the German abbreviations typed below resolve.
struct TBibleFixture {
    TBibleFixture()
    {
        EnsureGuiApplication();
        Ini = std::make_unique<TIniData>(nullptr, Dir.filePath(QStringLiteral("Quenvaro.ini")));
        Ini->Language = QStringLiteral("Deutsch");
        SetIniData(Ini.get());
        InitBibleBookNames();
        GetBibleBookNames().LoadLanguage(QStringLiteral("BibleBooks_DE"));
        // 140 is the characters per verse; the lines are enciphered into the bytes that the load
        // benchmark deciphers again on every pass.
        File = TBible::EncipherLines(GeneratedBible::ModuleLines(QStringLiteral("BibleBooks_DE"), QStringLiteral("Generated"), 140));
        Module = std::make_unique<TBible>(File, QStringLiteral("bench.bib"));
    }
    // Members are built in declaration order, so Dir exists before the constructor body uses it
    // for the settings file.
    QTemporaryDir Dir;
    std::unique_ptr<TIniData> Ini;
    QByteArray File;
    std::unique_ptr<TBible> Module;
};

TBibleFixture& Fixture()
{
    // A function-local static, built on first use and shared by every benchmark in this file, so
    // the module is generated once per run.
    static TBibleFixture fixture;
    return fixture;
}

void BM_BibleLoadModule(benchmark::State& state)
{
    TBibleFixture& f = Fixture();
    ModuleKey(); // the key is derived once per setting, not per module
    for (auto _ : state) {
        // Each iteration constructs a whole module from the same bytes, so deciphering, splitting
        // and parsing are all inside the timing.
        TBible bible(f.File, QStringLiteral("bench.bib"));
        benchmark::DoNotOptimize(bible.BookCount());
    }
    // Reports the module's size in bytes, the same for every iteration.
    state.counters["bytes"] = double(f.File.size());
}
BENCHMARK(BM_BibleLoadModule)->Unit(benchmark::kMillisecond);

void BM_BiblePassage(benchmark::State& state, const char* typed)
{
    TBible& bible = *Fixture().Module;
    const QString passage = QString::fromUtf8(typed);
    int verses = 0;
    for (auto _ : state) {
        // The code list is computed once per iteration and fed to both GetRange and Code2Text;
        // verses keeps the last count for the counter.
        const QString codes = bible.MultiPassageToCode(passage);
        verses = bible.GetRange(codes).Count();
        benchmark::DoNotOptimize(bible.Code2Text(codes));
    }
    state.counters["verses"] = verses;
}
// The passages use the German notation that matches the loaded BibleBooks_DE names.
BENCHMARK_CAPTURE(BM_BiblePassage, John3_16_18_20, "Joh 3,16-18.20")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BiblePassage, Psalm119, "Ps 119")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BiblePassage, Matthew5_3_12_14, "Mt 5,3-12.14")->Unit(benchmark::kMicrosecond);

} // namespace
