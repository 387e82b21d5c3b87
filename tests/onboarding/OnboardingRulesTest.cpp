/*
 * Checks onboarding rules at three levels: pure functions for ages, recency, search and counters,
 * the choice of one connect state from several flags, and objects that keep their state in a
 * defaults store. The stateful tests run on MemoryDefaults, so a second object built over the same
 * defaults or settings shows what the first one stored. The folder tests use real directories
 * under a TempDir, put a lambda in place of the folder dialog and wait for each task before
 * checking its result.
 */
#include "files/Defaults.h"
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/PickRules.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "support/AwaitTask.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velled {
namespace {

using namespace pick_rules;

TEST(PickRules, RelativeAges)
{
    // A fixed clock passed in as an argument keeps the results independent of the day the test
    // runs.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);
    struct Case {
        qint64 seconds;
        const char* expected;
    };
    // Most rows sit on either side of a unit change. Counts are cut, not rounded: 3599 s is 59m,
    // and 55 days is 7w although 55 / 7 is nearly 8. Weeks start at 14 days and months at 56,
    // where the text is still 1mo.
    const QList<Case> cases{{59, "just now"},        {60, "1m ago"},         {3599, "59m ago"},
                            {3600, "1h ago"},        {86399, "23h ago"},     {86400, "1d ago"},
                            {13 * 86400, "13d ago"}, {14 * 86400, "2w ago"}, {55 * 86400, "7w ago"},
                            {56 * 86400, "1mo ago"}};
    for (const Case& c : cases)
        EXPECT_EQ(relativeTimeText(now.addSecs(-c.seconds), now), QString::fromUtf8(c.expected)) << c.seconds;
    // A time in the future gives no text at all, not "just now", and so does a missing time.
    EXPECT_FALSE(relativeTimeText(now.addSecs(5), now).has_value());
    EXPECT_FALSE(relativeTimeText(std::nullopt, now).has_value());
}

TEST(PickRules, RecentlyEditedRowsAndTheirTimestamps)
{
    // The result holds row positions in the input. Missing and unreadable timestamps keep their
    // place and count as not recent.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);
    // Exactly seven days is recent, a second more is not; fractional seconds parse.
    EXPECT_EQ(recentIndices({QStringLiteral("2026-03-03T12:00:00Z"), QStringLiteral("2026-03-03T11:59:59Z"),
                             QStringLiteral("2026-03-09T08:30:00.000Z")},
                            now),
              (QSet<qsizetype>{0, 2}));
    // None recent: the first row is the guess.
    EXPECT_EQ(recentIndices({QStringLiteral("2020-01-01T00:00:00Z"), std::nullopt, QStringLiteral("garbage")}, now),
              QSet<qsizetype>{0});
    // With no rows there is no first row to fall back on, so the set stays empty instead of
    // holding 0.
    EXPECT_TRUE(recentIndices({}, now).isEmpty());
    EXPECT_TRUE(parseTimestamp(QStringLiteral("2026-03-09T08:30:00.123+02:00")).has_value());
    // Without Z or an offset the text does not name one instant, so it is rejected.
    EXPECT_FALSE(parseTimestamp(QStringLiteral("2026-03-09T08:30:00")).has_value());
}

TEST(PickRules, SearchAndCounters)
{
    EXPECT_TRUE(matchesSearch(QStringLiteral("Roadmap"), QString()));
    EXPECT_TRUE(matchesSearch(QStringLiteral("Roadmap Q3"), QStringLiteral("road")));
    // Case is ignored beyond ASCII too: Ä has to match ä.
    EXPECT_TRUE(matchesSearch(QStringLiteral("ÄRGER"), QStringLiteral("ärg")));
    // An empty title is compared as it is, so a search for a placeholder word does not find it.
    EXPECT_FALSE(matchesSearch(QString(), QStringLiteral("untitled")));
    // Zero chosen lists means no restriction, hence "all lists" and not "0 lists".
    EXPECT_EQ(listsSummary(0), QStringLiteral("all lists"));
    EXPECT_EQ(listsSummary(1), QStringLiteral("1 list"));
    EXPECT_EQ(listsSummary(3), QStringLiteral("3 lists"));
    EXPECT_EQ(selectedSummary(1), QStringLiteral("1 selected"));
    EXPECT_EQ(selectedSummary(4), QStringLiteral("4 selected"));
}

TEST(ConnectBlock, FirstMatchWins)
{
    struct Case {
        ConnectBlockInputs in;
        ConnectBlock expected;
    };
    // Rows follow the precedence: connected, unavailable, failed, timedOut, waiting, ready. The
    // first four also set a flag of lower rank, which must lose. Waiting further depends on
    // browserSource: the same awaitingConnect flag gives ready once browserSource is false.
    const QList<Case> cases{
        {{.isConnected = true, .hasError = true, .awaitingConnect = true}, ConnectBlock::connected},
        {{.unavailable = true, .hasError = true}, ConnectBlock::unavailable},
        {{.hasError = true, .didTimeout = true}, ConnectBlock::failed},
        {{.didTimeout = true, .awaitingConnect = true}, ConnectBlock::timedOut},
        {{.awaitingConnect = true}, ConnectBlock::waiting},
        {{.awaitingConnect = true, .browserSource = false}, ConnectBlock::ready},
        {{}, ConnectBlock::ready},
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(connectBlock(cases.at(i).in), cases.at(i).expected) << i;
}

TEST(OnboardingStore, CompletionIsPersistedAndResetRemovesTheKey)
{
    MemoryDefaults defaults;
    EXPECT_FALSE(OnboardingStore(defaults).isCompleted());
    // The key being present is not enough; its value has to read as true.
    defaults.setValue(OnboardingStore::completedKey, QStringLiteral("false"));
    EXPECT_FALSE(OnboardingStore(defaults).isCompleted());

    OnboardingStore store(defaults);
    QSignalSpy changed(&store, &OnboardingStore::isCompletedChanged);
    store.markCompleted();
    // Marking twice must signal once, since only a real change of state is announced.
    store.markCompleted();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(defaults.boolValue(OnboardingStore::completedKey), true);
    EXPECT_TRUE(OnboardingStore(defaults).isCompleted());

    // Reset deletes the key instead of storing false. It signals the change, bringing the count to
    // 2, and a second reset finds nothing to change.
    store.reset();
    EXPECT_FALSE(defaults.contains(OnboardingStore::completedKey));
    EXPECT_EQ(changed.size(), 2);
    store.reset();
    EXPECT_EQ(changed.size(), 2);
}

TEST(FolderRemindersAccess, TheFolderIsThePermission)
{
    test::TempDir dir;
    MemoryDefaults defaults;
    SourceSettings settings(defaults);
    const SourceRun asking = settings.writer(QStringLiteral("the reminders' access"));
    VdirRemindersConfig config(settings);
    const QString lists = dir.file(QStringLiteral("reminders"));
    QDir().mkpath(lists + QStringLiteral("/office"));
    // This file gives the list its title, with the trailing newline trimmed. The home directory
    // gets none, so its title falls back to the directory name.
    dir.write(QStringLiteral("reminders/office/displayname"), "Office ✓\n");
    QDir().mkpath(lists + QStringLiteral("/home"));
    std::optional<QString> answer;
    // The lambda captures answer by reference, so assigning it later changes what the next request
    // receives; an empty optional stands for a cancelled dialog.
    FolderRemindersAccess access(config, [&](QWidget*) { return answer; });
    using Status = RemindersPermission::Status;

    EXPECT_EQ(*test::awaitTask(access.authorizationStatus()), Status::notConfigured);
    EXPECT_EQ(*test::awaitTask(access.requestAccess(nullptr, asking)), false); // dialog cancelled
    answer = lists;
    // Switched off beforehand so that the check below proves a granted request switches the source
    // on again.
    config.setIsUserDisabled(asking, true);
    EXPECT_EQ(*test::awaitTask(access.requestAccess(nullptr, asking)), true);
    EXPECT_FALSE(config.isUserDisabled());
    EXPECT_EQ(defaults.stringValue(VdirRemindersConfig::folderKey), lists);
    EXPECT_EQ(*test::awaitTask(access.authorizationStatus()), Status::authorized);
    // A path that does not exist is denied, while having no folder set at all is notConfigured.
    EXPECT_EQ(FolderRemindersAccess::statusOf(dir.file(QStringLiteral("missing"))), Status::denied);

    const QList<ReminderListItem> found = vdirReminderLists(lists);
    // Stops the test here on a wrong count, because at() below needs both entries. Home comes
    // first although office was created first.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0), (ReminderListItem{QStringLiteral("home"), QStringLiteral("home"), false}));
    EXPECT_EQ(found.at(1), (ReminderListItem{QStringLiteral("office"), QStringLiteral("Office ✓"), false}));
}

// "Choose another folder…": a readable folder replaces the one set, readable or not,
// switches the source on and forgets the old folder's lists; a cancelled dialog or a
// folder that cannot be read changes nothing.
TEST(FolderRemindersAccess, AnotherFolderReplacesTheOneSetOnlyWhenItCanBeRead)
{
    test::TempDir dir;
    const QString first = dir.file(QStringLiteral("first"));
    const QString second = dir.file(QStringLiteral("second"));
    for (const QString& folder : {first + QStringLiteral("/home"), second + QStringLiteral("/work")})
        QDir().mkpath(folder);
    dir.write(QStringLiteral("a-file"), "not a folder");
    struct Case {
        const char* name;
        QString before;
        bool switchedOff;
        std::optional<QString> answer;
        // Also the value chooseAnotherFolder must return.
        bool changes;
    };
    // In the second row the trailing slash is cleaned away, leaving the folder already set, so
    // nothing changes. The third row picks the same folder too, but switching the source on counts
    // as a change. An empty answer differs from a cancelled one in type, yet both leave everything
    // alone.
    const QList<Case> cases{
        {"another readable folder", first, false, second, true},
        {"the same one again", first, false, first + QStringLiteral("/"), false},
        {"the same one, the source switched off", first, true, first, true},
        {"a readable one for one that went missing", dir.file(QStringLiteral("gone")), false, second, true},
        {"a readable one where none is set", QString(), false, second, true},
        {"cancelled", first, false, std::nullopt, false},
        {"a folder that is not there", first, false, dir.file(QStringLiteral("missing")), false},
        {"a file", first, false, dir.file(QStringLiteral("a-file")), false},
        {"an empty answer", first, false, QString(), false},
    };
    for (const Case& c : cases) {
        // Each case starts from new defaults, so no folder or switch carries over from the row
        // before.
        MemoryDefaults defaults;
        SourceSettings settings(defaults);
        VdirRemindersConfig config(settings);
        config.setFolder(test::setUp(settings), c.before);
        config.setEnabledListIds(test::setUp(settings), {QStringLiteral("home")});
        config.setIsUserDisabled(test::setUp(settings), c.switchedOff);
        config.setTimeMode(test::setUp(settings), VdirRemindersConfig::TimeMode::dueToday);
        FolderRemindersAccess access(config, [&](QWidget*) { return c.answer; });
        EXPECT_EQ(*test::awaitTask(access.chooseAnotherFolder(nullptr, test::setUp(settings))), c.changes) << c.name;
        // A second config over the same settings reads what was stored, not what the first object
        // may hold.
        const VdirRemindersConfig stored(settings);
        if (c.changes) {
            const QString chosen = QDir::cleanPath(*c.answer);
            EXPECT_EQ(stored.folder(), chosen) << c.name;
            EXPECT_FALSE(stored.isUserDisabled()) << c.name;
            // The selection survives only if the folder stays the same: picking first again keeps
            // home, moving from first to second empties it.
            EXPECT_EQ(stored.enabledListIds(),
                      chosen == c.before ? QSet<QString>{QStringLiteral("home")} : QSet<QString>{})
                << c.name;
            EXPECT_EQ(*test::awaitTask(access.authorizationStatus()), RemindersPermission::Status::authorized) << c.name;
        } else {
            EXPECT_EQ(stored.folder(), c.before) << c.name;
            EXPECT_EQ(stored.isUserDisabled(), c.switchedOff) << c.name;
            EXPECT_EQ(stored.enabledListIds(), QSet<QString>{QStringLiteral("home")}) << c.name;
        }
        // The time mode does not belong to a folder, so it must survive whether or not the folder
        // changed.
        EXPECT_EQ(stored.timeMode(), VdirRemindersConfig::TimeMode::dueToday) << c.name;
    }
}

} // namespace
} // namespace velled
