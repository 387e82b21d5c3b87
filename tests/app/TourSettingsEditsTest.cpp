// The settings window opened from the tray while the tour runs: what the user changes
// there is theirs, and stays when the tour puts the source back; what the tour saved
// for the source still goes back. The launched program, real clicks in both windows.
#include "app/AppDelegate.h"

#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "onboarding/OnboardingWindow.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourcesSettingsView.h"
#include "setup/RemindersTimeWindowPicker.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "support/AppShell.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/VdirFixture.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;

namespace {

using Step = OnboardingFlow::Step;

// A first launch with a reminders folder set up before it: the lists "home" (read) and
// "work", every reminder offered.
struct ListsBefore {
    ListsBefore()
    {
        Animations::setEnabled(false);
        lists.list(QStringLiteral("home"), QStringLiteral("Home"));
        lists.list(QStringLiteral("work"), QStringLiteral("Work"));
    }
    test::VdirFixture lists;
};

struct TourAndSettings : ListsBefore, test::AppShell {
    TourAndSettings()
        : test::AppShell(/*onboarded=*/false, [this](MemoryDefaults& defaults) {
              defaults.setValue(VdirRemindersConfig::folderKey, lists.path());
              defaults.setValue(VdirRemindersConfig::enabledListIdsKey,
                                QJsonDocument(QJsonArray{QStringLiteral("home")}).toJson(QJsonDocument::Compact));
          })
    {
    }

    OnboardingWindowController* tour() const { return delegate->onboardingWindow(); }
    OnboardingFlow& flow() const { return tour()->view()->flow(); }
    QWidget* step() const { return tour()->view()->currentStepView(); }
    // The very control, once it is there and enabled.
    QAbstractButton* ready(QWidget* root, const QString& name)
    {
        QAbstractButton* button = nullptr;
        test::waitUntil([&] {
            test::flushDeletes();
            button = root ? test::shown<QAbstractButton>(root, name) : nullptr;
            return button && button->isEnabled();
        });
        return button;
    }
    // A user's click, as the window system delivers it, once the button stands where its
    // layout puts it.
    bool click(QAbstractButton* button)
    {
        if (!button)
            return false;
        test::settleLayouts();
        if (!button->isVisible() || !button->isEnabled() || button->width() <= 0)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        test::flushDeletes();
        return true;
    }
    bool next()
    {
        auto* step = static_cast<WizardStep*>(this->step());
        return test::waitUntil([&] {
                   test::flushDeletes();
                   return step->primaryButton() && step->primaryButton()->isEnabled();
               }) &&
               click(step->primaryButton());
    }
    VdirRemindersConfig stored() { return VdirRemindersConfig(defaults); }
};

TEST(TourSettingsEdits, ATimeWindowChosenInTheSettingsWindowStaysWhenTheTourPutsRemindersBack)
{
    TourAndSettings app;
    ASSERT_TRUE(app.tour());
    ASSERT_TRUE(app.next()); // Begin
    ASSERT_TRUE(app.next()); // the founder's note
    ASSERT_TRUE(app.click(app.ready(app.step(), QStringLiteral("tool-reminders"))));
    ASSERT_TRUE(app.next());
    ASSERT_EQ(app.flow().currentStep(), Step::connectSource);
    ASSERT_TRUE(app.next()); // connected already: on to the lists
    ASSERT_EQ(app.flow().currentStep(), Step::pickDatabase);
    QAbstractButton* work = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QAbstractButton* row : test::allShown<QAbstractButton>(app.step(), QStringLiteral("pickRow")))
            if (row->property("itemId").toString() == QStringLiteral("work"))
                work = row;
        return work != nullptr;
    }));
    ASSERT_TRUE(app.click(work));
    ASSERT_TRUE(app.next());
    ASSERT_EQ(app.flow().currentStep(), Step::pickTimeWindow);
    ASSERT_EQ(app.stored().enabledListIds(), QSet<QString>{QStringLiteral("work")}) << "the tour saved its list";
    // "Due today" in the tour.
    QList<QAbstractButton*> rows;
    ASSERT_TRUE(test::waitUntil([&] {
        rows = test::allShown<QAbstractButton>(app.step(), QStringLiteral("choiceRow"));
        return rows.size() == 3;
    }));
    ASSERT_TRUE(app.click(rows.at(1)));
    ASSERT_EQ(app.stored().timeMode(), VdirRemindersConfig::TimeMode::dueToday);

    // The settings window from the tray: "Due today or overdue" on the Reminders card.
    app.delegate->perform(StatusAction::openSettings);
    SettingsWindowController* settings = app.delegate->settingsWindow();
    ASSERT_TRUE(settings->window());
    app.delegate->settingsNavigation()->setSelection(SettingsSection::sources);
    auto* sources = qobject_cast<SourcesSettingsView*>(settings->view()->pane());
    ASSERT_TRUE(sources);
    sources->toggle(SourcesSettingsView::Card::reminders);
    // The pane asks the source as it opens; its answer (the folder can be read) shows the
    // time window.
    RemindersTimeWindowPicker* picker = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        test::flushDeletes();
        picker = test::shown<RemindersTimeWindowPicker>(settings->window(), QStringLiteral("remindersTimeWindowPicker"));
        return picker && test::allShown<QAbstractButton>(picker, QStringLiteral("choiceRow")).size() == 3;
    }));
    ASSERT_TRUE(app.click(test::allShown<QAbstractButton>(picker, QStringLiteral("choiceRow")).at(2)));
    ASSERT_TRUE(test::waitUntil([&] { return app.stored().timeMode() == VdirRemindersConfig::TimeMode::dueTodayOrOverdue; }));

    // Back in the tour, the footer's Skip on the time-window step leaves the source.
    ASSERT_TRUE(app.click(app.ready(app.tour()->view()->footer(), QStringLiteral("skip"))));
    ASSERT_EQ(app.flow().currentStep(), Step::finale);
    EXPECT_EQ(app.stored().timeMode(), VdirRemindersConfig::TimeMode::dueTodayOrOverdue) << "the user's, from Settings";
    EXPECT_EQ(app.stored().enabledListIds(), QSet<QString>{QStringLiteral("home")}) << "the tour's list goes back";
    EXPECT_EQ(app.stored().folder(), app.lists.path());
}

} // namespace
