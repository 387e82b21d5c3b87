#include "app/AppDelegate.h"
#include "app/AppDiagnostics.h"

#include "day/DayStartStore.h"
#include "day/RhythmSettingsView.h"
#include "dayline/history/HistorySettingsView.h"
#include "diagnostics/Diagnostics.h"
#include "files/Defaults.h"
#include "onboarding/OnboardingFlow.h"
#include "onboarding/OnboardingWindow.h"
#include "picker/PickerWidgets.h"
#include "pill/PillToolsPanelController.h"
#include "platform/BuildSettings.h"
#include "settings/AboutSettingsView.h"
#include "settings/DiagnosticsSection.h"
#include "settings/GeneralSettingsView.h"
#include "settings/ScheduleSettingsView.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourcesSettingsView.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TextChecks.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace velled;

namespace {

// The launched program over real stores in a temporary folder; with the tour not yet
// seen, it opens the tour's window.
struct SettingsShell {
    explicit SettingsShell(bool tourSeen = true)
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
    ~SettingsShell() { delegate->shutdown(); }

    QWidget* pane() const
    {
        SettingsView* view = delegate->settingsWindow()->view();
        return view ? view->pane() : nullptr;
    }

    test::TempDir data;
    MemoryDefaults defaults;
    test::FakeClock clock;
    std::unique_ptr<AppDelegate> delegate;
};

void settingsAppShot(QWidget* window, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/settings-screenshots");
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    window->grab().save(QStringLiteral("%1/window-%2.png").arg(folder, name));
}

// The tour and the settings window as a user goes through them on this desktop: every
// step of a first launch with all four sources, every settings pane and every source
// card, as they are shown.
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

// Every step of a first launch that picks Notion (databases and pages), Trello, the
// reminders folder and Obsidian.
void walkTheTour(const Visit& visit)
{
    SettingsShell shell(false);
    OnboardingWindowController* window = shell.delegate->onboardingWindow();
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
        settle(shell.clock);
        visit(QStringLiteral("tour step %1 (%2)").arg(i + 1).arg(OnboardingFlow::stepName(steps.at(i))), window);
    }
}

// Every settings pane, and on Sources every card opened, in a window of each size.
void walkTheSettings(const QList<QSize>& sizes, const Visit& visit)
{
    SettingsShell shell;
    shell.delegate->perform(StatusAction::openSettings);
    SettingsWindowController* settings = shell.delegate->settingsWindow();
    QWidget* window = settings->window();
    ASSERT_TRUE(window);
    AnomalyLog& log = shell.delegate->diagnostics()->diagnostics().anomalyLog();
    for (const QSize size : sizes) {
        window->resize(size);
        const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
        for (const SettingsSection section : sidebarSettingsSections()) {
            shell.delegate->settingsNavigation()->setSelection(section);
            settle(shell.clock);
            if (section == SettingsSection::general && log.recent().isEmpty()) {
                // The health line changes as the pane is looked at: the watchdog reports a
                // slow turn on a busy machine.
                AnomalyEvent hang;
                hang.kind = AnomalyEvent::Kind::mainThreadHang;
                hang.date = shell.clock.now();
                hang.message = QStringLiteral("Main thread unresponsive for 2.0s");
                log.record(hang);
            }
            visit(settingsSectionTitle(section) + at, window);
            if (auto* sources = qobject_cast<SourcesSettingsView*>(settings->view()->pane())) {
                for (const SourcesModel::Card card : SourcesModel::cards()) {
                    sources->toggle(card);
                    settle(shell.clock);
                    visit(QStringLiteral("Sources, %1 card").arg(SourcesModel::cardName(card)) + at, window);
                }
            }
        }
    }
}

} // namespace

TEST(AppSettings, ToolsBarAndMenuOpenOneWindowOnTheChosenSection)
{
    SettingsShell shell;
    SettingsWindowController* settings = shell.delegate->settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->window());
    QSignalSpy created(settings, &SettingsWindowController::windowCreated);

    shell.delegate->toolsPanel()->onOpenSettings();
    ASSERT_TRUE(settings->window());
    EXPECT_TRUE(settings->window()->isVisible());
    EXPECT_TRUE(qobject_cast<SourcesSettingsView*>(shell.pane()));
    shell.delegate->perform(StatusAction::openSettings);
    EXPECT_EQ(created.count(), 1);

    // Every section mounts its pane over the program's own stores.
    SettingsNavigation* navigation = shell.delegate->settingsNavigation();
    for (SettingsSection section : allSettingsSections()) {
        navigation->setSelection(section);
        QWidget* pane = shell.pane();
        ASSERT_TRUE(pane) << settingsSectionTitle(section).toStdString();
        switch (section) {
        case SettingsSection::general:
            EXPECT_TRUE(qobject_cast<GeneralSettingsView*>(pane));
            EXPECT_TRUE(pane->findChild<DiagnosticsSection*>());
            break;
        case SettingsSection::rhythm:
            EXPECT_TRUE(qobject_cast<RhythmSettingsView*>(pane));
            break;
        case SettingsSection::schedule:
            EXPECT_TRUE(qobject_cast<ScheduleSettingsView*>(pane));
            break;
        case SettingsSection::sources:
            EXPECT_TRUE(qobject_cast<SourcesSettingsView*>(pane));
            break;
        case SettingsSection::history:
            EXPECT_TRUE(qobject_cast<HistorySettingsView*>(pane));
            break;
        case SettingsSection::about:
            EXPECT_TRUE(qobject_cast<AboutSettingsView*>(pane));
            break;
        }
        settingsAppShot(settings->window(), settingsSectionTitle(section).toLower());
    }

    // The write-failure notice opens Sources, whatever was chosen before.
    shell.delegate->perform(StatusAction::openSourcesFromError);
    EXPECT_EQ(navigation->selection(), SettingsSection::sources);
    EXPECT_EQ(created.count(), 1);

    // After closing, the menu builds a new window on the same section.
    navigation->setSelection(SettingsSection::history);
    settings->window()->close();
    QApplication::processEvents();
    test::flushDeletes();
    EXPECT_FALSE(settings->window());
    shell.delegate->perform(StatusAction::openSettings);
    EXPECT_EQ(created.count(), 2);
    EXPECT_TRUE(qobject_cast<HistorySettingsView*>(shell.pane()));
}

TEST(AppSettings, AboutNamesTheVersionAndBuildThatTheDiagnosticReportNames)
{
    SettingsShell shell;
    shell.delegate->showSettingsSection(SettingsSection::about);
    auto* about = qobject_cast<AboutSettingsView*>(shell.pane());
    ASSERT_TRUE(about);
    auto* version = about->findChild<TextLine*>(QStringLiteral("versionLine"));
    ASSERT_TRUE(version);

    const QString number = build::buildNumber().isEmpty() ? QStringLiteral("?") : build::buildNumber();
    EXPECT_EQ(version->text(), QStringLiteral("Version %1 (%2)").arg(build::version(), number));
    EXPECT_TRUE(about->facts().versionString.endsWith(QStringLiteral(" (%1)").arg(number)));
    const QString report = shell.delegate->diagnostics()->diagnostics().buildReport();
    EXPECT_TRUE(report.contains(QStringLiteral("App: Velled %1 (build %2)").arg(build::version(), number))) << report.toStdString();
}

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
        // A text that changed during the last turn (the health line, when the watchdog
        // reports a slow turn) is laid out on the next one: wait for the layout to catch up.
        test::waitUntil([&] {
            return test::clippedTexts(window).isEmpty() && test::overlappingNeighbours(window).isEmpty();
        });
        EXPECT_EQ(test::clippedTexts(window), QStringList()) << where.toStdString();
        EXPECT_EQ(test::overlappingNeighbours(window), QStringList()) << where.toStdString();
    };
    walkTheTour(check);
    // The settings window as it opens, taller, and at its smallest.
    walkTheSettings({QSize(820, 580), QSize(820, 900), QSize(620, 420)}, check);
}
