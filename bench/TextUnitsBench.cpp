// Text clean-up on the song-search path (accent removal of every indexed line), the logical
// file-name sort of the thumbnail grid, and the UTF-8 check every song read runs.
#include "Units/PlatformShims.h"
#include "Units/TextEncodings.h"
#include "Units/TextUtils.h"

#include <benchmark/benchmark.h>
#include <algorithm>

namespace {

void BM_RemoveDiacriticsSongLine(benchmark::State& state)
{
    const QString line = QString::fromUtf16(u"Gro\u00DFer Gott, wir loben dich; Herr, wir preisen deine St\u00E4rke \u00E9l\u00E8ve");
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoveDiacritics(line));
}
BENCHMARK(BM_RemoveDiacriticsSongLine);

void BM_SortThousandFileNamesLogically(benchmark::State& state)
{
    QStringList names;
    for (int i = 0; i < 1000; ++i)
        names << QStringLiteral("Folie %1 - Bild %2.jpg").arg((i * 7919) % 1000).arg(i % 13);
    for (auto _ : state) {
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return StrCmpLogical(a, b) < 0; });
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_SortThousandFileNamesLogically)->Unit(benchmark::kMillisecond);

void BM_IsUTF8Bytes64KB(benchmark::State& state)
{
    QByteArray bytes;
    while (bytes.size() < 65536)
        bytes += QString::fromUtf16(u"Gro\u00DFer Gott \u20AC \u65E5\u672C\n").toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(IsUTF8Bytes(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_IsUTF8Bytes64KB);

} // namespace
