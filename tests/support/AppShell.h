#pragma once

#include "app/AppDelegate.h"
#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "store/FolvinStore.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/Pool.h"

#include <functional>
#include <memory>

namespace velled::test {

// The program launched over real stores in a temporary folder, on a fake clock: the
// welcome tour done (or still to come), the morning screen answered for today, no sounds,
// no system bus. `before` stores what the user had set up before this launch.
struct AppShell {
    explicit AppShell(bool onboarded = true, const std::function<void(MemoryDefaults&)>& before = {})
    {
        if (before)
            before(defaults);
        if (onboarded)
            defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
        defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
        AppDelegate::Options options;
        options.dataDir = data.path();
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        options.pickerWarmUpMs = -1;
        options.exitApp = [](int) {};
        delegate = std::make_unique<AppDelegate>(defaults, clock, options);
        delegate->launch();
    }
    // Reads still on the pool end, and what they resume runs, while the program is whole:
    // a later launch in this process would resume them into a program that is gone.
    ~AppShell()
    {
        drainPool();
        delegate->shutdown();
    }
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    AppDelegate& app() { return *delegate; }
    FolvinStore& store() { return *delegate->store(); }

    TempDir data;
    MemoryDefaults defaults;
    FakeClock clock;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace velled::test
