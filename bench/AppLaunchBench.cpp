// The program's own share of start-up: everything the launch builds, from the session
// store to the status item, with a day of sessions on disk. Run it under the display
// the program will use (xvfb-run, or QT_QPA_PLATFORM=offscreen).
#include "app/AppDelegate.h"
#include "files/Defaults.h"
#include "platform/Clock.h"
#include "store/FolvinStore.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velled;

static void BM_Launch(benchmark::State& state)
{
    QTemporaryDir data;
    MemoryDefaults defaults;
    defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
    AppDelegate::Options options;
    options.dataDir = data.path();
    options.systemSounds = false;
    options.systemSleepMonitor = false;
    {
        // A running Folvin and a few finished ones, as on a normal afternoon.
        AppDelegate seed(defaults, Clock::system(), options);
        seed.launch();
        for (int i = 0; i < 8; ++i)
            seed.store()->switchTo(QStringLiteral("Task %1").arg(i));
    }
    for (auto _ : state) {
        AppDelegate delegate(defaults, Clock::system(), options);
        delegate.launch();
        state.PauseTiming();
        delegate.shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Launch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
