// What a save of the settings file costs the UI thread beside the whole save: one key
// changed in a file of some sixty keys, written durably under its lock by the settings'
// writer thread. The UI thread's share is the time of the set and of every turn of its
// event loop until the writer's answer is taken in; the whole save runs from the set until
// the change is on disk (in the file, or, while another program holds the lock, kept for
// the next start). Percentiles over the runs are reported as counters (microseconds).
//
//   velled_settings_bench [--load=N]   N busy threads beside it (a busy machine)
#include "files/Defaults.h"
#include "files/IniFormat.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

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

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

void report(benchmark::State& state, const char* name, const std::vector<double>& samples)
{
    for (const auto& [suffix, p] : {std::pair{"_p50", 0.5}, {"_p90", 0.9}, {"_p99", 0.99}})
        state.counters[std::string(name) + suffix] = percentile(samples, p);
}

const QString kKey = QStringLiteral("Velled.Setting30");

// One save as the program makes it: the set where a click is handled, then the event loop
// turning until the writer's answer is taken in. `landed` tells when the save is done.
std::vector<double> setSamples;

template <typename Done>
void saveOnce(IniDefaults& defaults, int n, Done done, std::vector<double>& ui, std::vector<double>& whole)
{
    QElapsedTimer all;
    all.start();
    QElapsedTimer turn;
    turn.start();
    defaults.setValue(kKey, n);
    double uiNs = double(turn.nsecsElapsed());
    setSamples.push_back(uiNs / 1000.0);
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    while (!done()) {
        turn.restart();
        // A turn that found nothing to do is the bench's polling, not the program's work.
        if (dispatcher->processEvents(QEventLoop::AllEvents))
            uiNs += double(turn.nsecsElapsed());
        // Between turns the UI thread is free: the writer works.
        QThread::usleep(20);
    }
    ui.push_back(uiNs / 1000.0);
    whole.push_back(double(all.nsecsElapsed()) / 1000.0);
}

void BM_SaveOneKey(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = fileWith(dir, sixtyKeys());
    IniDefaults defaults(path);
    std::vector<double> ui, whole;
    int n = 0;
    for (auto _ : state) {
        ++n;
        const QByteArray line = "Velled.Setting30=" + QByteArray::number(n) + '\n';
        saveOnce(
            defaults, n,
            [&] {
                QFile f(path);
                return !defaults.unsettled(kKey) && f.open(QIODevice::ReadOnly) && f.readAll().contains(line);
            },
            ui, whole);
        state.SetIterationTime(whole.back() / 1e6);
    }
    report(state, "ui_us", ui);
    report(state, "set_us", std::exchange(setSamples, {}));
    report(state, "whole_us", whole);
}
BENCHMARK(BM_SaveOneKey)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// Another program holds the lock: each save fails, is kept for the next start, and waits.
void BM_SaveOneKeyWhileTheLockIsHeld(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = fileWith(dir, sixtyKeys());
    QLockFile held(path + QStringLiteral(".lock"));
    held.lock();
    IniDefaults defaults(path);
    std::vector<double> ui, whole;
    int n = 0;
    for (auto _ : state) {
        saveOnce(
            defaults, ++n, [&] { return !defaults.unsettled(kKey); }, ui, whole);
        state.SetIterationTime(whole.back() / 1e6);
    }
    report(state, "ui_us", ui);
    report(state, "whole_us", whole);
    held.unlock();
}
BENCHMARK(BM_SaveOneKeyWhileTheLockIsHeld)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// The same key set to what it holds: no save at all, only the set.
void BM_SaveOfWhatItHolds(benchmark::State& state)
{
    QTemporaryDir dir;
    IniDefaults defaults(fileWith(dir, sixtyKeys()));
    for (auto _ : state)
        defaults.setValue(kKey, QStringLiteral("value number 30 of a setting"));
}
BENCHMARK(BM_SaveOfWhatItHolds)->Unit(benchmark::kMicrosecond);

// The save's work in memory: the file read, one line changed and read back.
void BM_EditOneKeyInMemory(benchmark::State& state)
{
    const QByteArray bytes = sixtyKeys();
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ini::checkedBytesToWrite({}, bytes, {{kKey, QVariant(++n)}}));
}
BENCHMARK(BM_EditOneKeyInMemory)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A busy machine: threads that spin beside the benchmark.
    int load = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--load=", 7) == 0) {
            load = std::atoi(argv[i] + 7);
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    std::atomic<bool> busy{true};
    std::vector<std::thread> spinners;
    for (int i = 0; i < load; ++i)
        spinners.emplace_back([&] {
            volatile unsigned long x = 0;
            while (busy.load(std::memory_order_relaxed))
                x = x + 1;
        });
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    busy = false;
    for (std::thread& t : spinners)
        t.join();
    return 0;
}
