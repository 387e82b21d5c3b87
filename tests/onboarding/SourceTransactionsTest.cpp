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
    test::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("vault")));
    struct Case {
        const char* name;
        Source source;
        std::function<void(Defaults&)> writeAll;
    };
    const Case cases[] = {
        {"Notion databases", Source::notionDatabase(),
         [](Defaults& d) {
             d.setValue(NotionTodoSources::storageKey, QByteArray("[damaged"));
             NotionTodoSources store(d);
             NotionTodoSources::SourceConfig config;
             config.databaseId = QStringLiteral("d1");
             config.statusPropertyName = QStringLiteral("Status");
             config.workingStatus = QStringLiteral("Doing");
             config.doneStatus = QStringLiteral("Done");
             config.ownerPropertyName = QStringLiteral("Owner");
             config.titlePropertyName = QStringLiteral("Name");
             store.setConfig(config);
             store.removeDatabase(QStringLiteral("d2"));
         }},
        {"Notion pages", Source::notionPage(),
         [](Defaults& d) {
             d.setValue(NotionPagesSources::storageKey, QByteArray("[damaged"));
             NotionPagesSources store(d);
             store.addPage(QStringLiteral("p1"), QStringLiteral("Chores"));
             store.removePage(QStringLiteral("p2"));
         }},
        {"Trello boards", Source::trello(),
         [](Defaults& d) {
             d.setValue(TrelloBoardSources::storageKey, QByteArray("[damaged"));
             TrelloBoardSources store(d);
             store.addBoard(QStringLiteral("b1"), QStringLiteral("Launch"));
             TrelloBoardSources::BoardConfig config;
             config.boardId = QStringLiteral("b2");
             config.workingListId = QStringLiteral("doing");
             config.doneListId = QStringLiteral("done");
             config.listNames = {{QStringLiteral("doing"), QStringLiteral("Doing")}};
             store.upsert(config);
             store.removeBoard(QStringLiteral("b1"));
         }},
        {"Reminders", Source::reminders(),
         [&](Defaults& d) {
             d.setValue(VdirRemindersConfig::enabledListIdsKey, QByteArray("{damaged"));
             VdirRemindersConfig config(d);
             config.setFolder(dir.path());
             config.setEnabledListIds({QStringLiteral("work")});
             config.setIsUserDisabled(true);
             config.setTimeMode(VdirRemindersConfig::TimeMode::dueToday);
             config.setIncludeUndated(false);
             config.save();
         }},
        {"Obsidian", Source::obsidian(),
         [&](Defaults& d) {
             ObsidianVaultStore vault(d);
             vault.setVault(dir.file(QStringLiteral("vault")));
             ObsidianModeConfig mode(d);
             mode.setMode(ObsidianModeConfig::Mode::folderMode);
             mode.setSelectedFolders({QStringLiteral("Projects")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaults defaults;
        c.writeAll(defaults);
        ASSERT_FALSE(defaults.keys().isEmpty());
        for (const QString& key : defaults.keys())
            EXPECT_TRUE(SourceTransactions::keysOf(c.source).contains(key)) << key.toStdString();
    }
}

} // namespace
} // namespace velled
