// What the picker pays after each load and each keystroke: 5,000 candidates from five
// sources ordered flat and in groups, and 200 pending tasks filtered by the typed text.
#include "picker/PickerOrdering.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace velled;

namespace {

const char* const kWords[] = {"review", "draft",  "call",   "plan",    "write", "fix",    "ship",  "budget",
                              "report", "Design", "email",  "Notes",   "sync",  "update", "clean", "Prepare",
                              "invoice", "agenda", "slides", "release", "bug",   "Roadmap", "hire", "Ärger"};

QString phrase(QRandomGenerator& random, int words)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts.append(QString::fromUtf8(kWords[random.bounded(int(std::size(kWords)))]));
    return parts.join(QLatin1Char(' ')) + QLatin1Char(' ') + QString::number(random.bounded(1000));
}

QList<TaskCandidate> candidates()
{
    QRandomGenerator random(42);
    const QString sources[] = {QStringLiteral("apple-reminders"), QStringLiteral("notion"), QStringLiteral("notion-page"),
                               QStringLiteral("trello"), QStringLiteral("obsidian")};
    QList<TaskCandidate> list;
    for (const QString& source : sources) {
        for (int i = 0; i < 1000; ++i) {
            TaskCandidate c;
            c.sourceId = source;
            c.externalId = QStringLiteral("%1-%2").arg(source).arg(i);
            c.title = phrase(random, 3);
            c.sectionRank = random.bounded(30);
            if (source != QLatin1String("notion-page")) {
                c.originName = source + QStringLiteral(" origin ") + QString::number(random.bounded(4));
                c.section = QStringLiteral("Section ") + QString::number(random.bounded(6));
            }
            list.append(c);
        }
    }
    return list;
}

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
