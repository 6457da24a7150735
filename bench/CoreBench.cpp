// Event-hub delivery and handle lookups: both sit on the path of every page change.
#include "Compat/WinApi/HandleTable.h"
#include "Core/EventCentral.h"

#include <benchmark/benchmark.h>

namespace {

// Adds each message's Action, so every delivery changes Count.
struct TCountingObserver : TObservedObject {
    int64_t Count = 0;
    void QVBroadcast(TQVBroadCastMessage& Msg) override { Count += Msg.Action; }
};

void BM_NotifyTwentyObservers(benchmark::State& state)
{
    TQVEventCentral hub;
    // The vector is sized once and never grows after Attach, so the pointers handed to the hub
    // stay valid.
    std::vector<TCountingObserver> observers(20);
    for (auto& o : observers)
        hub.Attach(&o);
    for (auto _ : state)
        hub.Notify(QVNotify_Presentation, QVAction_Presentation_PageChanged, TVariant(int32_t(3)));
    benchmark::DoNotOptimize(observers[19].Count);
}
BENCHMARK(BM_NotifyTwentyObservers);

void BM_HandleLookup(benchmark::State& state)
{
    TGdiTable table;
    std::vector<HANDLE> handles;
    // 1000 brush handles with no object; the loop visits them in order, wrapping from 999 back to
    // 0.
    for (int i = 0; i < 1000; ++i)
        handles.push_back(table.CreateHandle(GDI_TYPE_BRUSH, nullptr));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.GetObject(handles[i]));
        i = (i + 1) % handles.size();
    }
}
BENCHMARK(BM_HandleLookup);

} // namespace
