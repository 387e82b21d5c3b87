// The welcome tour on a launched program: a first launch shows the wizard instead of
// the panels; finishing it stores the completion and hands over to the pill; "Show
// welcome tour again" brings it back. Real stores, real windows, the offscreen platform.
#include "app/AppDelegate.h"

#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "files/Paths.h"
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/FirstTaskStep.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "pill/PillPanelController.h"
#include "platform/LoginItemManager.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "store/FolvinStore.h"
#include "support/FakeClock.h"
#include "support/Pool.h"
#include "support/TempDir.h"
#include "support/WidgetFinder.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;

namespace {

struct FirstLaunch {
    FirstLaunch()
    {
        defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
        AppDelegate::Options options;
        options.dataDir = data.path();
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        options.exitApp = [](int) {};
        delegate = std::make_unique<AppDelegate>(defaults, clock, options);
    }
    ~FirstLaunch() { QFile::remove(registry()); }

    static QString registry() { return paths::xdgConfigHome() + QStringLiteral("/obsidian/obsidian.json"); }

    OnboardingWindowController* window() { return delegate->onboardingWindow(); }
    OnboardingView* view() { return window()->view(); }
    void pressReturn()
    {
        QTest::keyClick(window(), Qt::Key_Return);
        test::flushDeletes();
    }
    bool tap(const QString& name) { return test::click(view()->currentStepView(), name); }

    test::TempDir data;
    MemoryDefaults defaults;
    test::FakeClock clock;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST(OnboardingHandOver, AFirstLaunchWithAVaultEndsWithThePanels)
{
    FirstLaunch app;
    // The note app's registry lists one vault.
    const QString vault = app.data.file(QStringLiteral("Notes"));
    QDir().mkpath(vault + QStringLiteral("/.obsidian"));
    QDir().mkpath(QFileInfo(FirstLaunch::registry()).absolutePath());
    QFile registry(FirstLaunch::registry());
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    registry.write(QStringLiteral(R"({"vaults":{"a1":{"path":"%1","ts":1700000000000,"open":true}}})").arg(vault).toUtf8());
    registry.close();

    app.delegate->launch();
    ASSERT_TRUE(app.window());
    EXPECT_TRUE(app.window()->isVisible());
    EXPECT_FALSE(app.delegate->panelsVisible().has_value());
    EXPECT_FALSE(app.delegate->pill()->panel()->isVisible());

    app.pressReturn(); // Begin
    app.pressReturn(); // Continue
    ASSERT_TRUE(app.tap(QStringLiteral("tool-obsidian")));
    app.pressReturn();
    ASSERT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::connectSource);
    app.pressReturn(); // Connect Obsidian: the vault picker
    auto* step = static_cast<ConnectSourceStep*>(app.view()->currentStepView());
    ASSERT_TRUE(step->vaultPickerDialog());
    auto* sheet = step->vaultPickerDialog()->findChild<ObsidianVaultPickerSheet*>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::click(sheet, QStringLiteral("vaultRow")));
    EXPECT_EQ(app.delegate->vault()->vaultPath(), vault);
    app.pressReturn(); // Continue
    ASSERT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::obsidianMode);
    app.pressReturn(); // the reading mode as it stands

    // The day-line: the real day-line and pill come forward; "Not now", then on.
    ASSERT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::dayLine);
    EXPECT_TRUE(app.delegate->pill()->panel()->isVisible());
    app.clock.advance(DayLineStep::reserveCardDelay);
    test::flushDeletes();
    ASSERT_TRUE(app.tap(QStringLiteral("notNow")));
    app.pressReturn();
    // The first task, typed; then the finale's button.
    ASSERT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::firstVell);
    auto* first = static_cast<FirstVellStep*>(app.view()->currentStepView());
    first->field()->setFocus();
    QTest::keyClicks(first->field(), QStringLiteral("Write the proposal"));
    test::flushDeletes();
    first->model().setSelectedDestination(TaskDestination());
    app.pressReturn();
    ASSERT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::finale);
    app.pressReturn();
    ASSERT_TRUE(app.delegate->store()->current());
    EXPECT_EQ(app.delegate->store()->current()->name, QStringLiteral("Write the proposal"));
    // "Launch Velled automatically" was left on: the autostart entry starts this program.
    EXPECT_TRUE(LoginItemManager().isEnabled());

    EXPECT_EQ(app.defaults.boolValue(OnboardingStore::completedKey), true);
    EXPECT_FALSE(app.delegate->onboardingWindow());
    EXPECT_TRUE(app.delegate->pill()->panel()->isVisible());
    EXPECT_EQ(app.delegate->days()->dayState(), DayState::active);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.delegate->panelsVisible(), true);

    // "Show welcome tour again": the flag goes, the panels go, the wizard is back.
    app.delegate->resetOnboarding();
    EXPECT_FALSE(app.defaults.contains(OnboardingStore::completedKey));
    ASSERT_TRUE(app.window());
    EXPECT_TRUE(app.window()->isVisible());
    EXPECT_FALSE(app.delegate->pill()->panel()->isVisible());
    EXPECT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::welcome);
}

TEST(OnboardingHandOver, UsingVelledOnItsOwnFinishesTheTour)
{
    FirstLaunch app;
    app.delegate->launch();
    app.pressReturn();
    app.pressReturn();
    ASSERT_TRUE(app.tap(QStringLiteral("onItsOwn")));
    // No source: straight to the day-line; "Not now", then the footer's "Skip" to the finale.
    ASSERT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::dayLine);
    app.clock.advance(DayLineStep::reserveCardDelay);
    test::flushDeletes();
    ASSERT_TRUE(app.tap(QStringLiteral("notNow")));
    ASSERT_TRUE(test::click(app.view()->footer(), QStringLiteral("skip")));
    ASSERT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::finale);
    app.pressReturn();
    EXPECT_TRUE(OnboardingStore(app.defaults).isCompleted());
    EXPECT_TRUE(app.delegate->pill()->panel()->isVisible());

    // The next launch goes straight to the panels.
    test::drainPool();
    app.delegate.reset();
    AppDelegate::Options options;
    options.dataDir = app.data.path();
    options.exitApp = [](int) {};
    options.systemSounds = false;
    options.systemSleepMonitor = false;
    app.delegate = std::make_unique<AppDelegate>(app.defaults, app.clock, options);
    app.delegate->launch();
    EXPECT_FALSE(app.delegate->onboardingWindow());
    EXPECT_TRUE(app.delegate->pill()->panel()->isVisible());
}
