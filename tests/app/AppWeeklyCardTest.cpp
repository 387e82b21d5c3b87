/*
 * Drives the weekly card through a launched delegate, over three day files dated in one ISO week.
 * The shell writes those files and the defaults before launch, then each test opens the card by
 * one of two ways: the weekly trigger signal, which records the week as shown, or the menu action,
 * which leaves that record alone. The expected week, day count and history entry all follow from
 * the shell's fixed dates, so changing those dates means changing the assertions.
 */
#include "app/AppDelegate.h"

#include "core/SessionColorSchemeConfig.h"
#include "day/DayStartStore.h"
#include "dayline/card/AchievementCardWindowController.h"
#include "dayline/card/AchievementCardWindowView.h"
#include "dayline/history/HistorySettingsView.h"
#include "files/Defaults.h"
#include "store/StoreFiles.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "ui/Animations.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace velled;

namespace {

// A launched delegate on a Saturday, with day files on three weekdays of the week.
struct CardShell {
    CardShell()
    {
        Animations::setEnabled(false);
        defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
        defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
        // 9 to 11 March 2026 are Monday to Wednesday, each given one hour-long entry from 9:00.
        for (int d = 9; d <= 11; ++d) {
            Folvin f;
            f.id = QUuid::createUuid();
            f.name = QStringLiteral("Work");
            f.startedAt = QDateTime(QDate(2026, 3, d), QTime(9, 0));
            f.endedAt = f.startedAt.addSecs(3600);
            // The day is padded to two digits, so 9 gives sessions/2026-03-09.json.
            data.write(QStringLiteral("sessions/2026-03-%1.json").arg(d, 2, 10, QLatin1Char('0')),
                       storefiles::encodeFolvins({f}));
        }
        AppDelegate::Options options;
        options.dataDir = data.path();
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        options.exitApp = [](int) {};
        delegate = std::make_unique<AppDelegate>(defaults, clock, options);
        delegate->launch();
    }

    test::TempDir data;
    MemoryDefaults defaults;
    test::FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::LocalTime)};
    // Declared last so that it is destroyed first, while the defaults and clock it was built on
    // still exist.
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST(AppWeeklyCard, TheDelegatesTriggerOpensTheCardOncePerWeek)
{
    CardShell shell;
    AchievementCardWindowController* cards = shell.delegate->cardWindow();
    ASSERT_TRUE(cards);
    shell.delegate->days()->markActive();
    Q_EMIT shell.delegate->weeklyCardTriggered(QStringLiteral("acceptPauseSuggestion"));
    EXPECT_TRUE(cards->isPanelVisible());
    // Monday 9 March 2026 begins ISO week 11, and the clock's Saturday, the 14th, falls in that
    // same week.
    EXPECT_EQ(shell.defaults.stringValue(AchievementCardWindowController::lastShownWeekKey), QStringLiteral("2026-W11"));
    // One active day for each file the shell wrote.
    EXPECT_EQ(WeekAggregator::activeDays(cards->currentFolvinsByWeekday()), 3);
}

TEST(AppWeeklyCard, TheMenuOpensThisWeekAndThePaneListsTheWeeks)
{
    CardShell shell;
    shell.delegate->perform(StatusAction::showWeeklyCard);
    AchievementCardWindowController* cards = shell.delegate->cardWindow();
    EXPECT_TRUE(cards->isPanelVisible());
    EXPECT_EQ(cards->currentWeekStart(), QDate(2026, 3, 9));
    // The menu neither reads nor writes the weekly record.
    EXPECT_FALSE(shell.defaults.contains(AchievementCardWindowController::lastShownWeekKey));

    // The test owns the pane and must call load() itself before reading its weeks. Three day files
    // in one week give a single entry, not three.
    std::unique_ptr<HistorySettingsView> pane(shell.delegate->makeHistoryPane());
    ASSERT_TRUE(pane);
    pane->load();
    ASSERT_EQ(pane->weeks().size(), 1);
    EXPECT_EQ(pane->weeks()[0].id, QStringLiteral("2026-W11"));
}

TEST(AppWeeklyCard, TheCardFollowsTheSchemeTheSettingsChange)
{
    CardShell shell;
    SessionColorSchemeConfig* colors = shell.delegate->colorScheme();
    ASSERT_TRUE(colors);
    // Confirms the starting scheme differs from vivid; otherwise the final check could pass
    // without the change reaching the card.
    ASSERT_EQ(colors->scheme(), SessionColorScheme::calm);
    // The Settings change the scheme through the delegate's config, as the user does.
    colors->setScheme(SessionColorScheme::vivid);

    // The card is opened only after the change, so this covers the scheme a newly shown card
    // takes, not the recolouring of an open one.
    shell.delegate->perform(StatusAction::showWeeklyCard);
    ASSERT_TRUE(shell.delegate->cardWindow()->view());
    auto* card = shell.delegate->cardWindow()->view()->findChild<WeeklyAchievementCardView*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->content().scheme, SessionColorScheme::vivid);
}
