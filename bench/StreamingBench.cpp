// Saving and loading an object with a 10,000-item collection (the size of a large song index
// or usage store), in the binary and the text form. Throughput is reported as bytes/s.
#include "Units/ComponentStreaming.h"

#include <benchmark/benchmark.h>

namespace {

// Each of the five fields is registered under a name with its kind in DeclareProperties, and
// ClassType returns this class's own info, so the streaming routines handle each item through
// these declarations.
class TBenchItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TBenchItem>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.String("FileName", &TBenchItem::FileName);
        p.String("Title", &TBenchItem::Title);
        p.Integer("Size", &TBenchItem::Size);
        // Declared as a date-time float; Fill stores 45000.5 + i in it, so every item has a
        // different fractional value.
        p.Float("Modified", &TBenchItem::Modified, nullptr, TFloatType::ftDateTime);
        p.Boolean("Indexed", &TBenchItem::Indexed);
    }
    QString FileName, Title;
    int32_t Size = 0;
    double Modified = 0;
    bool Indexed = false;
};

// The constructor hands TCollection the class of TBenchItem, so every Add makes a TBenchItem;
// Version is the store's only property of its own.
class TBenchStore : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TBenchStore>(); }
    static void DeclareProperties(TPropertyList& p) { p.Integer("Version", &TBenchStore::Version); }
    TBenchStore() : TCollection(ClassOf<TBenchItem>()) {}
    int32_t Version = 3;
};

// Builds the 10,000 items. For example, i = 3 gives "Lied 3.sng", Size 1003 and Indexed true,
// because Indexed alternates with i % 2.
void Fill(TBenchStore& store)
{
    for (int i = 0; i < 10000; ++i) {
        auto* item = static_cast<TBenchItem*>(store.Add());
        item->FileName = QStringLiteral("songs://Lobpreis/Lied %1.sng").arg(i);
        item->Title = QStringLiteral("Großer Gott, wir loben dich %1").arg(i);
        item->Size = 1000 + i;
        item->Modified = 45000.5 + i;
        item->Indexed = i % 2;
    }
}

// The store is filled once, outside the timed loop. Each iteration writes into a fresh stream, and
// its size is added up, so bytes/s reflects the real output of the chosen form.
void Save(benchmark::State& state, bool asText)
{
    TBenchStore store;
    Fill(store);
    int64_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream stream;
        SavePersistentToStream(&store, stream, asText);
        bytes += stream.Size();
    }
    state.SetBytesProcessed(bytes);
}

// Serializes once in the requested form, then loads that stream into a new, empty store in each
// iteration.
void Load(benchmark::State& state, bool asText)
{
    TBenchStore source;
    Fill(source);
    TMemoryStream stream;
    SavePersistentToStream(&source, stream, asText);
    for (auto _ : state) {
        TBenchStore store;
        // Rewinds the stream; without this the second iteration would start reading at the end of
        // the stream.
        stream.SetPosition(0);
        LoadPersistentFromStream(&store, stream);
        benchmark::DoNotOptimize(store.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.Size());
}

void BM_SaveBinary(benchmark::State& state) { Save(state, false); }
void BM_LoadBinary(benchmark::State& state) { Load(state, false); }
void BM_SaveText(benchmark::State& state) { Save(state, true); }
void BM_LoadText(benchmark::State& state) { Load(state, true); }

BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);

} // namespace
