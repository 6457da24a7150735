// Song files: reading the songs folder and writing songs back. A folder of 10,000 generated songs
// is made once; the counters report songs per second.
#include "Platform/Rtl/Streams.h"
#include "Songs/ChordList.h"
#include "Songs/Song.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int SongCount = 10000;

// A typical song: a dozen tags, four parts in two languages, chords on the first language.
QByteArray GeneratedSong(int n)
{
    TSong song;
    song.Tags().SetTitle(QStringLiteral("Lied Nummer %1 – Größe").arg(n));
    song.Tags().SetAuthor(QStringLiteral("Autor %1").arg(n % 97));
    song.Tags().SetCopyright(QStringLiteral("© %1 Verlag").arg(1950 + n % 70));
    song.Tags().SetCCLI(QString::number(1000000 + n));
    song.Tags().SetKey(QStringLiteral("G"));
    song.Tags().SetLangCount(2);
    song.Tags().SetVerseOrder(QStringLiteral("Verse 1,Chorus,Verse 2,Chorus,Bridge,Chorus"));
    QStringList lines;
    std::vector<TChordPosition> chords;
    for (const char* part : {"Verse 1", "Chorus", "Verse 2", "Bridge"}) {
        if (!lines.isEmpty())
            lines << QStringLiteral("---");
        lines << QString::fromLatin1(part);
        for (int l = 0; l < 4; ++l) {
            chords.push_back({0, int(lines.size()), false, QStringLiteral("G")});
            chords.push_back({12, int(lines.size()), false, QStringLiteral("D/F#")});
            lines << QStringLiteral("Zeile %1 des Liedes %2 über Gnade und Frieden").arg(l).arg(n);
            lines << QStringLiteral("Line %1 of song %2 about grace and peace").arg(l).arg(n);
        }
    }
    song.Tags().SetChords(EncodeChordsMime(chords));
    song.AssignText(lines);
    TMemoryStream out;
    song.SaveToStream(out);
    return out.Bytes();
}

struct TSongFolder {
    QTemporaryDir Dir;
    QStringList Files;
    TSongFolder()
    {
        for (int n = 0; n < SongCount; ++n) {
            const QString name = Dir.filePath(QStringLiteral("Song %1.sng").arg(n));
            TBytesStream(GeneratedSong(n)).SaveToFile(name);
            Files << name;
        }
    }
};

TSongFolder& Folder()
{
    static TSongFolder folder;
    return folder;
}

void BM_ReadSongFiles(benchmark::State& state)
{
    const QStringList& files = Folder().Files;
    TSong song;
    for (auto _ : state) {
        for (const QString& file : files)
            song.LoadFromFile(file);
        benchmark::DoNotOptimize(song.Pages().Count());
    }
    state.counters["songs/s"] = benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadSongFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each song is written through the safe path: temporary file, sync to disk, rename. Wall-clock
// time: the sync to disk is most of it.
void BM_ReadAndWriteBackSongFiles(benchmark::State& state)
{
    const QStringList& files = Folder().Files;
    TSong song;
    for (auto _ : state) {
        for (const QString& file : files) {
            song.LoadFromFile(file);
            song.SaveToFile(file);
        }
    }
    state.counters["songs/s"] = benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadAndWriteBackSongFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The format alone, without the file system.
void BM_SongStreamRoundTrip(benchmark::State& state)
{
    const QByteArray bytes = GeneratedSong(1);
    TSong song;
    for (auto _ : state) {
        TBytesStream in(bytes);
        song.LoadFromStream(in, QStringLiteral("song.sng"));
        TMemoryStream out;
        song.SaveToStream(out);
        benchmark::DoNotOptimize(out.Size());
    }
    state.counters["songs/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SongStreamRoundTrip);

} // namespace
