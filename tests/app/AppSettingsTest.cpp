#include "app/AppDelegate.h"
#include "app/AppDiagnostics.h"

#include "day/DayStartStore.h"
#include "day/RhythmSettingsView.h"
#include "dayline/history/HistorySettingsView.h"
#include "diagnostics/Diagnostics.h"
#include "picker/PickerWidgets.h"
#include "pill/PillToolsPanelController.h"
#include "platform/BuildSettings.h"
#include "platform/Defaults.h"
#include "settings/AboutSettingsView.h"
#include "settings/DiagnosticsSection.h"
#include "settings/GeneralSettingsView.h"
#include "settings/ScheduleSettingsView.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourcesSettingsView.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velled;

namespace {

struct SettingsShell {
    SettingsShell()
    {
        Animations::setEnabled(false);
        defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
        defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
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
