// The song index over 10,000 generated songs: an import of 10,000 ChordPro songs with the index
// built over them, the full build, an update pass after 10 changed files, writing and reading
// "songs.idx", and every search kind. Goals: import and index under 5 s and the build under 3 s
// on two cores, the update pass under 200 ms, each search under 20 ms (regular expressions under
// 100 ms).
#include "../tests/Songs/GeneratedSongs.h"
#include "Platform/Rtl/Threads.h"
#include "Platform/Rtl/Streams.h"
#include "Songs/SimpleSongWriter.h"
#include "Songs/SongCache.h"
#include "Songs/SongFile.h"

#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int SongCount = 10000;

struct TIndexBench {
    QTemporaryDir Dir;
    QString Songs;
    QString Index;
    std::unique_ptr<TSongCache> Cache;
    int Edits = 0;

    TIndexBench()
    {
        Songs = Dir.path() + "/Songs/";
        Index = Dir.path() + "/Local/";
        GeneratedSongs::WriteFolder(Songs, SongCount);
    }

    TSongCacheSettings Settings(bool withIndexFile) const
    {
        TSongCacheSettings s;
        s.SongsFolder = [songs = Songs] { return songs; };
        s.IndexFolder = withIndexFile ? Index : QString();
        s.ReportError = [](const QString&) {};
        return s;
    }

    static void RunPass(TSongCache& cache, const QString& folder, bool rebuild)
    {
        const uint64_t before = cache.PassesDone();
        while (cache.PassesDone() == before) {
            if (rebuild)
                cache.Reset(folder);
            else
                cache.Synchronize(folder);
            cache.WaitForIdle();
            Rtl::CheckSynchronize();
        }
    }

    TSongCache& Built()
    {
        if (!Cache) {
            Cache = std::make_unique<TSongCache>(Settings(false));
            RunPass(*Cache, Songs, true);
        }
        return *Cache;
    }
};

std::unique_ptr<TIndexBench>& BenchSlot()
{
    static std::unique_ptr<TIndexBench> bench;
    return bench;
}

TIndexBench& Bench()
{
    if (!BenchSlot())
        BenchSlot() = std::make_unique<TIndexBench>();
    return *BenchSlot();
}

// An import as the online-service import makes one: 10,000 ChordPro texts read by the simple
// song writer and written into an empty songs folder through one import batch, then the index
// built from scratch over that folder. Goal: under 5 s on two cores. The folder is on the disk
// of the temporary folder, so the syncs to disk are part of the figure.
void BM_SongImportChordProAndBuildIndex(benchmark::State& state)
{
    if (BenchSlot())
        BenchSlot()->Cache.reset();  // one song index at a time
    std::vector<QByteArray> texts;
    for (int n = 0; n < SongCount; ++n)
        texts.push_back(GeneratedSongs::ChordProText(n).toUtf8());
    int songs = 0;
    double importSeconds = 0;
    double indexSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        const QString folder = dir->path() + "/Songs/";
        TSongCacheSettings settings;
        settings.SongsFolder = [folder] { return folder; };
        settings.ReportError = [](const QString&) {};
        state.ResumeTiming();
        QElapsedTimer phase;
        phase.start();
        {
            TSongImportBatch batch;
            for (const QByteArray& text : texts) {
                TSimpleSNG song;
                TBytesStream in(text);
                song.LoadFromStreamChordPro(in);
                song.SaveToDir(folder, batch);
            }
            batch.Finish();
        }
        importSeconds += phase.nsecsElapsed() / 1e9;
        phase.restart();
        auto cache = std::make_unique<TSongCache>(settings);
        TIndexBench::RunPass(*cache, folder, true);
        indexSeconds += phase.nsecsElapsed() / 1e9;
        songs = cache->Count();
        state.PauseTiming();
        cache.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["songs"] = songs;
    state.counters["import_s"] = importSeconds / double(state.iterations());
    state.counters["index_s"] = indexSeconds / double(state.iterations());
}
BENCHMARK(BM_SongImportChordProAndBuildIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_SongIndexBuild(benchmark::State& state)
{
    TIndexBench& b = Bench();
    b.Cache.reset();
    for (auto _ : state) {
        state.PauseTiming();
        b.Cache.reset();
        b.Cache = std::make_unique<TSongCache>(b.Settings(false));
        state.ResumeTiming();
        TIndexBench::RunPass(*b.Cache, b.Songs, true);
    }
    state.counters["songs"] = b.Cache->Count();
}
BENCHMARK(BM_SongIndexBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SongIndexUpdate10Changed(benchmark::State& state)
{
    TIndexBench& b = Bench();
    TSongCache& cache = b.Built();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) {
            const int n = (b.Edits * 10 + i) * 7 % SongCount;
            QFile f(b.Songs + GeneratedSongs::SongFileName(n));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray("\xEF\xBB\xBF") + GeneratedSongs::SongText(n + SongCount + b.Edits).toUtf8());
        }
        ++b.Edits;
        state.ResumeTiming();
        TIndexBench::RunPass(cache, b.Songs, false);
    }
}
BENCHMARK(BM_SongIndexUpdate10Changed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SongIndexSaveAndLoad(benchmark::State& state)
{
    TIndexBench& b = Bench();
    TSongCache& built = b.Built();
    for (auto _ : state) {
        built.SongIndex()->SaveToIndexFile(b.Index + "songs.idx");
        TSongIndex index;
        index.LoadFromIndexFile(b.Index + "songs.idx", false);
        benchmark::DoNotOptimize(index.CachedSongList()->Count());
    }
}
BENCHMARK(BM_SongIndexSaveAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A library's folder is usually unchanged for far longer than a search takes; the searches keep a
// folder's listing only once its last change lies a few seconds back, so the first search waits
// for the freshly written folder to settle and every search measures the usual state.
void WaitUntilSongsFolderSettled()
{
    static bool settled = false;
    if (settled)
        return;
    const QFileInfo folder(Bench().Songs);
    const QDateTime changed = std::max(folder.lastModified(), folder.metadataChangeTime());
    const qint64 wait = 4000 - changed.msecsTo(QDateTime::currentDateTime());
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    settled = true;
}

template <class F> void Search(benchmark::State& state, F search)
{
    TSongCache& cache = Bench().Built();
    WaitUntilSongsFolderSettled();
    cache.ResetTags();
    QString result;
    for (auto _ : state)
        result = search(cache);
    state.counters["results"] = double(result.count(u'\n'));
}

const QString& SongsFolder() { return Bench().Songs; }

void BM_SongSearchFind(benchmark::State& s) { Search(s, [](TSongCache& c) { return c.Find("holy spirit", false); }); }
void BM_SongSearchFindRare(benchmark::State& s) { Search(s, [](TSongCache& c) { return c.Find("zion café", false); }); }
void BM_SongSearchFindFirstLine(benchmark::State& s)
{
    Search(s, [](TSongCache& c) { return c.FindFirstLine("amazing grace", SongsFolder(), false); });
}
void BM_SongSearchFindWords(benchmark::State& s)
{
    Search(s, [](TSongCache& c) { return c.FindWords("river mountain fire", SongsFolder()); });
}
void BM_SongSearchFindRegExp(benchmark::State& s)
{
    Search(s, [](TSongCache& c) { return c.FindRegExp("\\bholy\\b.*\\bfire$"); });
}
void BM_SongSearchFindInTag(benchmark::State& s)
{
    Search(s, [](TSongCache& c) { return c.FindInTag("#Title", "grace", false); });
}
void BM_SongSearchFindInTagExact(benchmark::State& s)
{
    Search(s, [](TSongCache& c) { return c.FindInTagExact("#Author", "author 42", false); });
}
void BM_SongSearchFindCategory(benchmark::State& s)
{
    Search(s, [](TSongCache& c) { return c.FindCategory("lobpreis", false); });
}
void BM_SongSearchFindFileName(benchmark::State& s)
{
    Search(s, [](TSongCache& c) { return c.FindFileName("song 0042", false); });
}
void BM_SongSearchFindFileNames(benchmark::State& s)
{
    QStringList names;
    for (int n = 0; n < 100; ++n)
        names << SongsFolder() + GeneratedSongs::SongFileName(n * 97);
    Search(s, [&](TSongCache& c) { return c.FindFileNames(names, false); });
}
void BM_SongSearchGetAll(benchmark::State& s) { Search(s, [](TSongCache& c) { return c.GetAll(); }); }
void BM_SongSearchFindQ(benchmark::State& s) { Search(s, [](TSongCache& c) { return c.FindQ("q42", SongsFolder()); }); }
// A code no song has: every song's header is looked at (the answer of FindQ is found from the end).
void BM_SongSearchFindQNoMatch(benchmark::State& s)
{
    Search(s, [](TSongCache& c) { return c.FindQ("x42", SongsFolder()); });
}

BENCHMARK(BM_SongSearchFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindFirstLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindRegExp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindInTag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindInTagExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindFileName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindFileNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchGetAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSearchFindQNoMatch)->Unit(benchmark::kMillisecond);

} // namespace
