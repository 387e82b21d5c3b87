// What the focus session store costs where the user waits: reading a year of day files
// (history, week card) and starting a Folvin (one durable state.json write).
#include "files/Defaults.h"
#include "platform/Clock.h"
#include "store/DailyLog.h"
#include "store/FolvinStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velled;

namespace {

// Generated Folvins feed the benchmarks that read history: a year of day files is written through
// DailyLog before the timed loop, then either read back day by day or left on disk while a store
// is constructed. The start benchmark needs no history and works on one store in an empty folder.
// Each benchmark has its own temporary folder, so none sees another's files.
Folvin sampleFolvin(const QDateTime& start, int n)
{
    Folvin f;
    f.id = QUuid::createUuid();
    f.name = QStringLiteral("Task number %1 with a realistic name").arg(n);
    f.startedAt = start;
    f.endedAt = start.addSecs(40 * 60);
    // Wraps at eight colors: of the ten Folvins in a day, numbers 8 and 9 take colors 0 and 1
    // again.
    f.color = static_cast<SessionColor>(n % 8);
    f.sourceRef = SourceReference{QStringLiteral("notion"), QStringLiteral("0123456789abcdef0123456789abcdef"),
                                  std::nullopt};
    for (int s = 0; s < 3; ++s) {
        VelledItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Subtask %1").arg(s);
        item.parentFolvinId = f.id;
        item.done = s == 0;
        item.createdAt = start;
        f.subtasks.append(item);
    }
    // A closed pause from minute 10 to minute 15, inside the 40-minute session.
    f.pauses = {PauseInterval{start.addSecs(600), start.addSecs(900), PauseInterval::Kind::openEnded}};
    f.note = QStringLiteral("• Done\n• Follow up later");
    return f;
}

// 365 day files of 10 Folvins each, ending at `lastDay`.
void writeYear(DailyLog& log, const QDate& lastDay)
{
    for (int d = 0; d < 365; ++d) {
        const QDate day = lastDay.addDays(-d);
        QList<Folvin> folvins;
        // Starts run hourly from 8:00 to 17:00, so the last ends at 17:40 on the same date.
        for (int i = 0; i < 10; ++i)
            folvins.append(sampleFolvin(QDateTime(day, QTime(8 + i, 0), Qt::LocalTime), i));
        log.save(folvins, QDateTime(day, QTime(12, 0), Qt::LocalTime));
    }
}

void BM_LoadYearOfDayFiles(benchmark::State& state)
{
    QTemporaryDir dir;
    DailyLog log(dir.path(), Clock::system(), nullptr);
    const QDate lastDay(2026, 3, 10);
    writeYear(log, lastDay);
    qsizetype total = 0;
    for (auto _ : state) {
        // Reset each pass, so the check after the loop sees one pass's count: 365 days of 10 make
        // 3650.
        total = 0;
        for (int d = 0; d < 365; ++d)
            total += log.load(QDateTime(lastDay.addDays(-d), QTime(12, 0), Qt::LocalTime)).size();
        benchmark::DoNotOptimize(total);
    }
    if (total != 3650)
        state.SkipWithError("day files did not read back");
    state.counters["folvins"] = double(total);
}
BENCHMARK(BM_LoadYearOfDayFiles)->Unit(benchmark::kMillisecond);

// Launch with a year of history on disk: only today's file is read.
void BM_CreateStore(benchmark::State& state)
{
    QTemporaryDir dir;
    MemoryDefaults defaults;
    {
        // The writing log is gone before the first store opens the folder.
        DailyLog log(dir.path(), Clock::system(), nullptr);
        writeYear(log, QDate::currentDate());
    }
    for (auto _ : state) {
        // Construction and destruction of the store are both timed.
        FolvinStore store({.dataDir = dir.path(), .clock = Clock::system(), .defaults = defaults});
        benchmark::DoNotOptimize(store.todaysFolvins().size());
    }
}
BENCHMARK(BM_CreateStore)->Unit(benchmark::kMicrosecond);

void BM_StartFolvin(benchmark::State& state)
{
    QTemporaryDir dir;
    MemoryDefaults defaults;
    // One store serves every pass, so each start after the first meets what the earlier ones left.
    FolvinStore store({.dataDir = dir.path(), .clock = Clock::system(), .defaults = defaults});
    int n = 0;
    for (auto _ : state)
        store.start(QStringLiteral("Task %1").arg(++n));
}
BENCHMARK(BM_StartFolvin)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
