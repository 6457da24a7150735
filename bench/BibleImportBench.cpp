// Zefania import and work on the imported modules: synthetic Zefania files of the size of the
// public Weymouth New Testament (7,958 verses) and Noyes translation (18,231 verses), made by
// tests/data/bible/zefania_oracle.py (the public files are not kept in this repository):
// importing to a loaded module (time per verse), typed references to verses and passage text,
// and collecting every hit of a word search.
#include "BenchApplication.h"
#include "Bible/BibleImport.h"
#include "Bible/BibleModuleKey.h"
#include "Bible/BibleSearch.h"
#include "Core/DialogServices.h"
#include "Core/IniData.h"
#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct TImportFixture {
    TImportFixture()
    {
        EnsureGuiApplication();
        Ini = std::make_unique<TIniData>(nullptr, Dir.filePath(QStringLiteral("Quenvaro.ini")));
        Ini->Language = QStringLiteral("English");
        SetIniData(Ini.get());
        InitBibleBookNames();
        GetBibleBookNames().LoadLanguage(QStringLiteral("BibleBooks_EN"));
        SetMessageDlgHook([](const QString&, TMsgDlgType) {});
        Internal::SetReplaceAnswer(true);
        List = std::make_unique<TBibles>(Dir.filePath(QStringLiteral("Bibles")));
        Inputs[0] = Make(7958, QStringLiteral("nt"));
        Inputs[1] = Make(18231, QStringLiteral("noyes"));
        TBytesStream stream(Inputs[1]);
        TQVRawBible::ImportFromXML(*List, stream, QStringLiteral("noyes.xml"));
        Noyes = List->ItemFromName(QStringLiteral("Synthetic noyes"));
    }
    QByteArray Make(int verses, const QString& kind)
    {
        const QString out = Dir.filePath(kind + QStringLiteral(".xml"));
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral(QV_SOURCE_DIR "/tests/data/bible/zefania_oracle.py"),
                                                 QStringLiteral("make"), QString::number(verses), QStringLiteral("1"),
                                                 out, kind});
        python.waitForFinished(120000);
        QFile file(out);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    QTemporaryDir Dir;
    std::unique_ptr<TIniData> Ini;
    std::unique_ptr<TBibles> List;
    QByteArray Inputs[2];
    TBiblePtr Noyes;
};

TImportFixture& Fixture()
{
    static TImportFixture fixture;
    return fixture;
}

// Parse, convert, sort, encipher, write, load: per verse (the "per_verse" counter, in seconds).
void BM_ZefaniaImport(benchmark::State& state)
{
    TImportFixture& f = Fixture();
    const QByteArray& input = f.Inputs[state.range(0)];
    const int verses = int(input.count("<VERS"));
    for (auto _ : state) {
        TBytesStream stream(input);
        benchmark::DoNotOptimize(TQVRawBible::ImportFromXML(*f.List, stream, QStringLiteral("bench.xml")));
    }
    state.counters["per_verse"] =
        benchmark::Counter(double(verses), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) == 0 ? "Weymouth-size NT, 7,958 verses" : "Noyes-size, 18,231 verses");
}
BENCHMARK(BM_ZefaniaImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const char* const References[] = {"John 3:16",          "John 3:16-18",  "Romans 8:28-39",  "1 Corinthians 13",
                                  "Matthew 5:3-12,14", "Psalms 23",     "Isaiah 53:1-12", "Job 38"};

// A typed reference to its code list, verses and passage text.
void BM_Reference(benchmark::State& state)
{
    TImportFixture& f = Fixture();
    const QString reference = QString::fromLatin1(References[state.range(0)]);
    int count = 0;
    for (auto _ : state) {
        const QString codes = f.Noyes->MultiPassageToCode(reference);
        count = f.Noyes->GetRange(codes).Count();
        benchmark::DoNotOptimize(f.Noyes->Code2Text(codes));
    }
    state.SetLabel(reference.toStdString() + ": " + std::to_string(count) + " verses");
}
BENCHMARK(BM_Reference)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

const char* const Terms[] = {"faith", "love one another", "xyzzy"};

// Every hit of a word search over the Noyes-size module.
void BM_CollectHits(benchmark::State& state)
{
    TImportFixture& f = Fixture();
    const QString term = QString::fromUtf8(Terms[state.range(0)]);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        QString result;
        int position = 0;
        for (;;) {
            BibleFind(*f.Noyes, result, term, position);
            if (result == BibleSearchEnd)
                break;
            ++hits;
        }
    }
    state.SetLabel(term.toStdString() + ": " + std::to_string(hits) + " hits");
}
BENCHMARK(BM_CollectHits)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
