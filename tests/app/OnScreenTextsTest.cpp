// The tour and the settings window as a user goes through them on this desktop: every
// step of a first launch with all four sources, every settings pane and every source
// card, read as they are shown.
#include "app/AppDelegate.h"

#include "day/DayStartStore.h"
#include "onboarding/OnboardingFlow.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/Defaults.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourcesSettingsView.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TextChecks.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace velled;

namespace {

using Visit = std::function<void(const QString& where, QWidget* window)>;

void settle(test::FakeClock& clock)
{
    QApplication::processEvents();
    test::flushDeletes();
    // Steps that show a part after a delay (the day-line step's card) show it now.
    clock.advance(std::chrono::seconds(6));
    QApplication::processEvents();
    test::flushDeletes();
}

struct Program {
    explicit Program(bool tourSeen)
    {
        Animations::setEnabled(false);
        if (tourSeen) {
            defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
            defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
        }
        AppDelegate::Options options;
        options.dataDir = data.path();
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        options.exitApp = [](int) {};
        delegate = std::make_unique<AppDelegate>(defaults, clock, options);
        delegate->launch();
    }
    ~Program() { delegate->shutdown(); }

    test::TempDir data;
    MemoryDefaults defaults;
    test::FakeClock clock;
    std::unique_ptr<AppDelegate> delegate;
};

// Every step of a first launch that picks Notion (databases and pages), Trello, the
// reminders folder and Obsidian.
void walkTheTour(const Visit& visit)
{
    Program program(false);
    OnboardingWindowController* window = program.delegate->onboardingWindow();
    ASSERT_TRUE(window);
    OnboardingFlow& flow = window->view()->flow();
    using Tool = OnboardingFlow::ToolKind;
    for (const Tool tool : {Tool::notion, Tool::trello, Tool::reminders, Tool::obsidian})
        flow.toggleTool(tool);
    flow.setNotionMode(OnboardingFlow::NotionMode::both);
    flow.rebuildPendingSources();
    const QList<OnboardingFlow::Step> steps = flow.steps();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        flow.setCurrentStepIndex(i);
        settle(program.clock);
        visit(QStringLiteral("tour step %1 (%2)").arg(i + 1).arg(OnboardingFlow::stepName(steps.at(i))), window);
    }
}

// Every settings pane, and on Sources every card opened, in a window of each size.
void walkTheSettings(const QList<QSize>& sizes, const Visit& visit)
{
    Program program(true);
    program.delegate->perform(StatusAction::openSettings);
    SettingsWindowController* settings = program.delegate->settingsWindow();
    QWidget* window = settings->window();
    ASSERT_TRUE(window);
    for (const QSize size : sizes) {
        window->resize(size);
        const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
        for (const SettingsSection section : sidebarSettingsSections()) {
            program.delegate->settingsNavigation()->setSelection(section);
            settle(program.clock);
            visit(settingsSectionTitle(section) + at, window);
            if (auto* sources = qobject_cast<SourcesSettingsView*>(settings->view()->pane())) {
                for (const SourcesModel::Card card : SourcesModel::cards()) {
                    sources->toggle(card);
                    settle(program.clock);
                    visit(QStringLiteral("Sources, %1 card").arg(SourcesModel::cardName(card)) + at, window);
                }
            }
        }
    }
}

} // namespace

TEST(OnScreenTexts, NameWhatIsTrueOnThisDesktop)
{
    // Names of the other platform's places and services, and its permission wording.
    static const QRegularExpression otherPlatform(
        QStringLiteral("\\b(Apple|Mac|macOS|OS X|iCloud|Finder|Dock|Spotlight|Keychain|App Sandbox|AppleEvent|"
                       "Liquid Glass|System Settings|System Preferences|Reminders\\.app|Reminders app|menu bar|"
                       "status bar|status-bar|Permission granted)\\b"));
    const Visit check = [](const QString& where, QWidget* window) {
        for (const QString& text : test::shownTexts(window))
            EXPECT_FALSE(otherPlatform.match(text).hasMatch()) << where.toStdString() << ": " << text.toStdString();
    };
    walkTheTour(check);
    walkTheSettings({QSize(820, 580)}, check);
}

TEST(OnScreenTexts, ShowWholeAndApartInEveryStepAndPane)
{
    const Visit check = [](const QString& where, QWidget* window) {
        EXPECT_EQ(test::clippedTexts(window), QStringList()) << where.toStdString();
        EXPECT_EQ(test::overlappingNeighbours(window), QStringList()) << where.toStdString();
    };
    walkTheTour(check);
    // The settings window as it opens, taller, and at its smallest.
    walkTheSettings({QSize(820, 580), QSize(820, 900), QSize(620, 420)}, check);
}
