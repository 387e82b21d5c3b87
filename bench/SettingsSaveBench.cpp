// What a save of the settings file costs the thread that makes it (the UI thread): one key
// changed in a file of some sixty keys, written durably under its lock, beside the same
// save's work in memory and a save that changes nothing.
#include "files/Defaults.h"
#include "files/IniFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velled;

namespace {

QByteArray sixtyKeys()
{
    QMap<QString, QVariant> values;
    for (int i = 0; i < 60; ++i)
        values.insert(QStringLiteral("Velled.Setting%1").arg(i), QStringLiteral("value number %1 of a setting").arg(i));
    return "; kept by hand\n" + ini::write(values);
}

QString fileWith(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("Velled.conf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

// The whole save: the lock (which syncs its own file), the read, the edit, the new file
// written, synced and renamed into place.
void BM_SaveOneKey(benchmark::State& state)
{
    QTemporaryDir dir;
    IniDefaults defaults(fileWith(dir, sixtyKeys()));
    int n = 0;
    for (auto _ : state) {
        defaults.setValue(QStringLiteral("Velled.Setting30"), ++n);
        defaults.sync();
    }
}
BENCHMARK(BM_SaveOneKey)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same key set to what it holds: no save at all.
void BM_SaveOfWhatItHolds(benchmark::State& state)
{
    QTemporaryDir dir;
    IniDefaults defaults(fileWith(dir, sixtyKeys()));
    for (auto _ : state) {
        defaults.setValue(QStringLiteral("Velled.Setting30"), QStringLiteral("value number 30 of a setting"));
        defaults.sync();
    }
}
BENCHMARK(BM_SaveOfWhatItHolds)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The save's work in memory: the file read and one line changed.
void BM_EditOneKeyInMemory(benchmark::State& state)
{
    const QByteArray bytes = sixtyKeys();
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ini::edit(bytes, {{QStringLiteral("Velled.Setting30"), QVariant(++n)}}));
}
BENCHMARK(BM_EditOneKeyInMemory)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
