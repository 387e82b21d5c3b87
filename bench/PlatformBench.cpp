// Costs of the platform primitives every save and every day check pays.
#include "files/FileIO.h"
#include "platform/VelledDay.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velled;

// Times the two primitives separately: finding the start of a day for a moving local time, and
// replacing one small file in a temporary folder with and without durability.
static void BM_VelledDayStart(benchmark::State& state)
{
    QDateTime t(QDate(2026, 3, 10), QTime(3, 30), Qt::LocalTime);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velledDayStart(t));
        // Moves on about 17 minutes each pass, so the input crosses day starts instead of
        // repeating one time.
        t = t.addSecs(997);
    }
}
BENCHMARK(BM_VelledDayStart);

static void BM_WriteAtomically(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/state.json");
    const QByteArray bytes(state.range(0), 'x');
    const bool durable = state.range(1) != 0;
    for (auto _ : state) {
        // From the second pass on, the path already holds the file written before.
        auto ok = files::writeAtomically(path, bytes, {.tempName = files::TempName::Hidden, .durable = durable});
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Pairs of size and durable flag: the two 2048 runs differ only in durability.
BENCHMARK(BM_WriteAtomically)->Args({2048, 0})->Args({2048, 1})->Args({65536, 1});

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
