/*
 * Runs the writers of each source's stores against an in-memory settings store, then checks the
 * keys that appear there against what SourceTransactions::keysOf lists for that source. Each table
 * case pairs a source with a lambda that makes the writes under a given run. The loop at the end
 * gives every case its own defaults, settings and run, calls the lambda and compares the keys. A
 * store that gains a writer needs a call in its lambda here, since a key that is not written is
 * not checked.
 */
#include "onboarding/SourceTransactions.h"

#include "files/Defaults.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace velled {
namespace {

using Source = OnboardingFlow::SourceKind;

// What a source's stores write, whatever writes it, is among the keys a run holds for the
// source: a put-back can miss nothing. Each store's every writer, over a damaged stored
// value too (kept aside under a key of its own).
TEST(SourceTransactions, EveryKeyTheSourceStoresWriteIsHeldForTheSource)
{
    // Declared ahead of the table because the Reminders and Obsidian lambdas capture it by
    // reference and use its paths when the loop calls them.
    test::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("vault")));
    struct Case {
        const char* name;
        Source source;
        // The raw defaults come along with the settings so that a case can plant a stored value
        // without going through a store.
        std::function<void(MemoryDefaults&, SourceSettings&, const SourceRun&)> writeAll;
    };
    const Case cases[] = {
        {"Notion databases", Source::notionDatabase(),
         [](MemoryDefaults& d, SourceSettings& s, const SourceRun& run) {
             // An unclosed array, so it cannot parse as JSON. It is planted before the store is
             // constructed, so the store meets it whether it reads at construction or at its first
             // write.
             d.setValue(NotionTodoSources::storageKey, QByteArray("[damaged"));
             NotionTodoSources store(s);
             NotionTodoSources::SourceConfig config;
             config.databaseId = QStringLiteral("d1");
             config.statusPropertyName = QStringLiteral("Status");
             config.workingStatus = QStringLiteral("Doing");
             config.doneStatus = QStringLiteral("Done");
             config.ownerPropertyName = QStringLiteral("Owner");
             config.titlePropertyName = QStringLiteral("Name");
             store.setConfig(run, config);
             // d2 was not configured above, so this covers removal of an absent id while d1 stays
             // stored.
             store.removeDatabase(run, QStringLiteral("d2"));
         }},
        {"Notion pages", Source::notionPage(),
         [](MemoryDefaults& d, SourceSettings& s, const SourceRun& run) {
             d.setValue(NotionPagesSources::storageKey, QByteArray("[damaged"));
             NotionPagesSources store(s);
             store.addPage(run, QStringLiteral("p1"), QStringLiteral("Chores"));
             store.removePage(run, QStringLiteral("p2"));
         }},
        {"Trello boards", Source::trello(),
         [](MemoryDefaults& d, SourceSettings& s, const SourceRun& run) {
             d.setValue(TrelloBoardSources::storageKey, QByteArray("[damaged"));
             TrelloBoardSources store(s);
             store.addBoard(run, QStringLiteral("b1"), QStringLiteral("Launch"));
             TrelloBoardSources::BoardConfig config;
             config.boardId = QStringLiteral("b2");
             config.workingListId = QStringLiteral("doing");
             config.doneListId = QStringLiteral("done");
             config.listNames = {{QStringLiteral("doing"), QStringLiteral("Doing")}};
             store.upsert(run, config);
             // Unlike the two Notion cases, this removes an entry added above; b2 remains.
             store.removeBoard(run, QStringLiteral("b1"));
         }},
        {"Reminders", Source::reminders(),
         [&](MemoryDefaults& d, SourceSettings& s, const SourceRun& run) {
             d.setValue(VdirRemindersConfig::enabledListIdsKey, QByteArray("{damaged"));
             VdirRemindersConfig config(s);
             config.setFolder(run, dir.path());
             config.setEnabledListIds(run, {QStringLiteral("work")});
             config.setIsUserDisabled(run, true);
             config.setTimeMode(run, VdirRemindersConfig::TimeMode::dueToday);
             config.setIncludeUndated(run, false);
         }},
        {"Obsidian", Source::obsidian(),
         [&](MemoryDefaults&, SourceSettings& s, const SourceRun& run) {
             // This case plants no damaged value, hence the unnamed defaults parameter.
             ObsidianVaultStore vault(s);
             vault.setVault(run, dir.file(QStringLiteral("vault")));
             vault.setLastSeen(run, QStringLiteral("Daily"), QStringLiteral("YYYY-MM-DD"));
             ObsidianModeConfig mode(s);
             mode.setMode(run, ObsidianModeConfig::Mode::folderMode);
             mode.setSelectedFolders(run, {QStringLiteral("Projects")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case: with shared defaults, the Notion keys would still be present when the
        // Trello case is compared with Trello's list.
        MemoryDefaults defaults;
        SourceSettings settings(defaults);
        c.writeAll(defaults, settings, settings.beginRun(QStringLiteral("the tour")));
        // With no keys the loop below would run zero times and the case would pass without
        // checking anything.
        ASSERT_FALSE(defaults.keys().isEmpty());
        // The check goes one way: a written key must be listed, but a listed key that no writer
        // produced passes.
        for (const QString& key : defaults.keys())
            EXPECT_TRUE(SourceTransactions::keysOf(c.source).contains(key)) << key.toStdString();
    }
}

} // namespace
} // namespace velled
