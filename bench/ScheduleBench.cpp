// The schedule file and the program's start-up: reading and writing a 500-entry schedule in the
// text form (goal 10 ms each), and the program globals' start-up with 10,000 songs and their
// "songs.idx" (goal 150 ms; the index thread's update pass goes on after it).
#include "../tests/Songs/GeneratedSongs.h"
#include "App/ProgramGlobals.h"
#include "App/Schedule/ScheduleItems.h"
#include "BenchApplication.h"
#include "Core/DialogServices.h"
#include "Core/GlobalSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Threads.h"
#include "Songs/SongCache.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Units/PersistMemoryStream.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void Register()
{
    static const bool done = [] {
        RegisterRtlClasses();
        RegisterStreamingIdents();
        RegisterScheduleClasses();
        return true;
    }();
    (void)done;
}

// A service's schedule: songs with verse orders and languages, a few labels, texts with data.
void FillSchedule(TAblaufPlanItems& items, int count)
{
    for (int i = 0; i < count; ++i) {
        TAblaufPlanItem* e = items.Add();
        e->SetCaption(QStringLiteral("Song number %1 – Großer Gott, wir loben dich").arg(i));
        e->SetColor(i % 10 == 0 ? 0x00333333 : 0);
        if (i % 10 == 0)
            continue; // a label
        e->SetFileName(QStringLiteral("Hymns/Song number %1.sng").arg(i));
        e->SetBGFileName(QStringLiteral("backgrounds://Nature/Lake %1.jpg").arg(i % 40));
        e->VerseOrder = QStringLiteral("1,C,2,C,3,C,C");
        e->GUID = QStringLiteral("{8C9F2A44-%1-4B7E-9A0C-2D5E8F1A3B6C}").arg(i, 4, 10, QChar(u'0'));
        e->Languages = 0b110;
        if (i % 7 == 0) {
            TMemoryStream data;
            data.WriteBytes(QByteArray(200, char(i)));
            struct TObj : IStreamPersist {
                QByteArray Bytes;
                int32_t QueryInterface(const TGUID&, void**) override { return -1; }
                int32_t _AddRef() override { return -1; }
                int32_t _Release() override { return -1; }
                void SaveToStream(TStream& s) override { s.WriteBytes(Bytes); }
                void LoadFromStream(TStream&) override {}
            } obj;
            obj.Bytes = data.Bytes();
            e->SaveStream(&obj);
        }
    }
}

void BM_ScheduleWriteText500(benchmark::State& state)
{
    Register();
    TAblaufPlanItems items;
    FillSchedule(items, 500);
    int64_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream s;
        items.SaveToStream(s);
        bytes = s.Size();
        benchmark::DoNotOptimize(s.Memory());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ScheduleWriteText500)->Unit(benchmark::kMillisecond);

// The same in the binary form, to show what the conversion to text costs.
void BM_ScheduleWriteBinary500(benchmark::State& state)
{
    Register();
    TAblaufPlanItems items;
    FillSchedule(items, 500);
    items.SetBinary(true);
    for (auto _ : state) {
        TMemoryStream s;
        items.SaveToStream(s);
        benchmark::DoNotOptimize(s.Memory());
    }
}
BENCHMARK(BM_ScheduleWriteBinary500)->Unit(benchmark::kMillisecond);

void BM_ScheduleReadText500(benchmark::State& state)
{
    Register();
    TAblaufPlanItems items;
    FillSchedule(items, 500);
    TMemoryStream text;
    items.SaveToStream(text);
    for (auto _ : state) {
        TAblaufPlanItems back;
        text.SetPosition(0);
        back.LoadFromStream(text);
        benchmark::DoNotOptimize(back.Count());
    }
}
BENCHMARK(BM_ScheduleReadText500)->Unit(benchmark::kMillisecond);

// A private home with 10,000 songs in the songs folder and their "songs.idx" written by an
// earlier run.
struct TStartupHome {
    QTemporaryDir Root;
    QString AppData;

    TStartupHome()
    {
        qputenv("HOME", QFile::encodeName(Root.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Root.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Root.filePath(QStringLiteral("home/.config"))));
        AppData = Root.filePath(QStringLiteral("settings/"));
        QDir().mkpath(AppData);
        GeneratedSongs::WriteFolder(Root.filePath(QStringLiteral("home/Documents/Quenvaro/Songs/")), 10000);
        SetMessageDlgHook([](const QString&, TMsgDlgType) {});
        // The first run builds the index and writes it as it shuts down.
        Start();
        const uint64_t before = SongCache()->PassesDone();
        while (SongCache()->PassesDone() == before) {
            SongCache()->WaitForIdle();
            Rtl::CheckSynchronize();
        }
        SongCache()->WaitForIdle();
        Stop();
    }
    void Start()
    {
        SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), AppData}));
        InitializeGlobals();
    }
    static void Stop()
    {
        SongCache()->WaitForIdle(); // the update pass of the start-up, which shut-down would otherwise cut short
        Rtl::CheckSynchronize();
        FinalizeGlobals();
        FinalizeGlobalsUnit();
    }
};

TStartupHome& Home()
{
    EnsureGuiApplication();
    Register();
    static TStartupHome home;
    return home;
}

void BM_GlobalsStartup10000Songs(benchmark::State& state)
{
    TStartupHome& home = Home();
    for (auto _ : state) {
        home.Start();
        state.PauseTiming();
        benchmark::DoNotOptimize(SongCache()->Count());
        TStartupHome::Stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GlobalsStartup10000Songs)->Unit(benchmark::kMillisecond)->Iterations(10);

// Reading "songs.idx": the index thread does it after the start-up, and searches wait for it.
// Measured from the constructor until the index is idle (no pass asked for).
void BM_SongIndexLoad10000Songs(benchmark::State& state)
{
    TStartupHome& home = Home();
    home.Start();
    SongCache()->WaitForIdle();
    const TSongCacheSettings settings = DefaultSongCacheSettings();
    TStartupHome::Stop();
    for (auto _ : state) {
        auto cache = std::make_unique<TSongCache>(settings);
        cache->WaitForIdle();
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SongIndexLoad10000Songs)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
