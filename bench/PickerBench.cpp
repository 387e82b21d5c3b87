// What the picker pays after each load and each keystroke: 5,000 candidates from five
// sources ordered flat and in groups, and 200 pending tasks filtered by the typed text.
#include "BenchCandidates.h"
#include "picker/PickerOrdering.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace velled;

namespace {

using bench::candidates;
using bench::phrase;

QList<VelledItem> pending()
{
    QRandomGenerator random(7);
    QList<VelledItem> list;
    for (int i = 0; i < 200; ++i) {
        VelledItem item;
        item.id = QUuid::createUuid();
        item.title = phrase(random, 4);
        item.type = VelledItem::ItemType::pendingTask;
        if (i % 3 == 0)
            item.note = phrase(random, 8);
        list.append(item);
    }
    return list;
}

void BM_FlatList(benchmark::State& state)
{
    const QList<TaskCandidate> loaded = candidates();
    for (auto _ : state)
        benchmark::DoNotOptimize(PickerOrdering::flatList(loaded));
}
BENCHMARK(BM_FlatList)->Unit(benchmark::kMillisecond);

// Every candidate of the same rank: the titles decide throughout.
void BM_FlatListOneRank(benchmark::State& state)
{
    QList<TaskCandidate> loaded = candidates();
    for (TaskCandidate& c : loaded)
        c.sectionRank = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(PickerOrdering::flatList(loaded));
}
BENCHMARK(BM_FlatListOneRank)->Unit(benchmark::kMillisecond);

void BM_Grouped(benchmark::State& state)
{
    const QList<TaskCandidate> loaded = candidates();
    for (auto _ : state)
        benchmark::DoNotOptimize(PickerOrdering::grouped(loaded));
}
BENCHMARK(BM_Grouped)->Unit(benchmark::kMillisecond);

void BM_PendingFilter(benchmark::State& state)
{
    const QList<VelledItem> tasks = pending();
    for (auto _ : state)
        benchmark::DoNotOptimize(PickerOrdering::filteredPending(tasks, QStringLiteral("rep")));
}
BENCHMARK(BM_PendingFilter)->Unit(benchmark::kMillisecond);

// One completed load in each layout plus the pending list for the typed text.
void BM_LoadAndKeystroke(benchmark::State& state)
{
    const QList<TaskCandidate> loaded = candidates();
    const QList<VelledItem> tasks = pending();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PickerOrdering::flatList(loaded));
        benchmark::DoNotOptimize(PickerOrdering::grouped(loaded));
        benchmark::DoNotOptimize(PickerOrdering::filteredPending(tasks, QStringLiteral("rep")));
    }
}
BENCHMARK(BM_LoadAndKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
