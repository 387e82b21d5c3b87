// The History pane's load of three years of day files, and one story card rendered and
// encoded as the export does it.
// Run: QT_QPA_PLATFORM=offscreen build/bench/velled_history_card_bench
#include "dayline/card/CardExport.h"
#include "dayline/history/HistoryLoader.h"
#include "store/StoreFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

using namespace velled;

// The hour must be 0 to 23 and the index not negative. The index wraps at eight to pick the
// colour, so allSessionColors needs at least eight entries: index 9 gets entry 1.
Folvin benchFolvin(QDate day, int hour, int minutes, int index)
{
    Folvin f;
    f.id = QUuid::createUuid();
    f.name = QStringLiteral("Task %1").arg(index);
    f.startedAt = QDateTime(day, QTime(hour, 0));
    f.endedAt = f.startedAt.addSecs(minutes * 60);
    f.color = allSessionColors[size_t(index % 8)];
    return f;
}

// Every day of three years, four sessions a day: 1,096 files.
const QString& historyFolder()
{
    // Both statics are set up once, on the first call, however often the benchmark function is
    // run. The directory is declared first because the lambda reads its path, and being static it
    // keeps the files on disk until the process ends.
    static QTemporaryDir dir;
    static const QString folder = [] {
        const QString path = dir.path() + QStringLiteral("/sessions");
        QDir().mkpath(path);
        // The last day is included: 366 days for the leap year 2024 and 365 for each of the two
        // after it make 1,096.
        for (QDate day(2024, 1, 1); day <= QDate(2026, 12, 31); day = day.addDays(1)) {
            QList<Folvin> folvins;
            for (int i = 0; i < 4; ++i)
                folvins.append(benchFolvin(day, 8 + 3 * i, 50, i));
            QFile file(path + QLatin1Char('/') + day.toString(Qt::ISODate) + QStringLiteral(".json"));
            file.open(QIODevice::WriteOnly);
            file.write(storefiles::encodeFolvins(folvins));
        }
        return path;
    }();
    return folder;
}

void BM_LoadHistoryThreeYears(benchmark::State& state)
{
    // The first call writes all the files, so it has to stay ahead of the timed loop.
    const QString folder = historyFolder();
    const DayFileReader files(folder, QTimeZone::systemTimeZone(), true);
    const QDateTime now = QDateTime::currentDateTime();
    qsizetype weeks = 0;
    for (auto _ : state) {
        // Listing the folder is part of the measured time, as it happens anew in each iteration.
        const QList<WeekBucket> built = HistoryLoader::buildWeeks(HistoryLoader::listDayDates(folder), files, now);
        weeks = built.size();
        benchmark::DoNotOptimize(built);
    }
    // QDir counts the "." and ".." entries too, hence the two taken off.
    state.counters["files"] = double(QDir(folder).count() - 2);
    state.counters["weeks"] = double(weeks);
}
BENCHMARK(BM_LoadHistoryThreeYears)->Unit(benchmark::kMillisecond);

void BM_RenderEncodeStoryCard(benchmark::State& state)
{
    const auto style = AchievementCardStyle(state.range(0));
    WeeklyCardContent content;
    content.weekStart = QDate(2026, 3, 9);
    content.style = style;
    content.format = AchievementCardFormat::story;
    content.now = QDateTime(QDate(2026, 3, 13), QTime(18, 0));
    for (int d = 0; d < 5; ++d)
        for (int i = 0; i < 4; ++i)
            content.folvinsByWeekday[WeekdayKey(d)].append(benchFolvin(content.weekStart.addDays(d), 8 + 3 * i, 90, i));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray png = CardExport::encodePng(CardExport::render(content));
        bytes = png.size();
        benchmark::DoNotOptimize(png);
    }
    state.SetLabel(rawValue(style).toStdString());
    state.counters["png_kB"] = double(bytes) / 1024;
}
// Both ends of the range are included, so this runs six times, once for each style value from 0 to
// 5.
BENCHMARK(BM_RenderEncodeStoryCard)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // QApplication chooses its platform in its constructor, so the default has to be in the
    // environment before that. A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
