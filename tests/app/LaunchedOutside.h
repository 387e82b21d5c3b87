#pragma once

// What the user has outside the launched program while the welcome tour sets up a source:
// a Notion workspace on the local server and the sign-ins stored, reminders folders, vaults
// the note app knows, and the settings file; and the tour's source walked on the launched
// program as a user walks it.
#include "app/LaunchedTour.h"

#include "files/LocalSecretStore.h"
#include "files/Paths.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/obsidian/VaultFixture.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/FakeNotionServer.h"
#include "support/VdirFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velled::launched {

using tour_walk::Before;
using tour_walk::Kind;
using tour_walk::SourceWalk;
using tour_walk::Visit;

// What the user has outside the program: a Notion workspace on the local server, the
// Notion (and, for Trello, the Trello) sign-in stored, two reminders folders, vaults the
// note app knows, and the settings file (in a folder of its own, as the program keeps it)
// with the morning screen answered today.
struct Outside {
    test::FakeNotionServer notion;
    test::TempDir config;
    QString settingsFile = config.file(QStringLiteral("Velled/Velled.conf"));
    test::TempDir data;
    test::VdirFixture vdir;
    test::VdirFixture otherFolder;
    test::VaultFixture vaultBefore;
    test::VaultFixture vaultInTour;
    test::VaultFixture otherVault;
    // The items the tour ticks in the source, and one added to it after the tour.
    QStringList items;
    QString freshItem;

    Outside()
    {
        // Read as the program builds its Notion connection.
        qputenv("VELLED_NOTION_API_URL", notion.apiBase().toString().toUtf8());
        const QString sprint = notion.addDatabase(QStringLiteral("Sprint"));
        notion.addRow(sprint, QStringLiteral("Write the brief"), QStringLiteral("In progress"), {notion.userId});
        items << sprint;
        vdir.list(QStringLiteral("work"), QStringLiteral("Work"));
        vdir.file(QStringLiteral("work"), QStringLiteral("call.ics"), test::VdirFixture::todo("r1", "Call Ann"));
        otherFolder.list(QStringLiteral("alpha"), QStringLiteral("Alpha"));
        otherFolder.file(QStringLiteral("alpha"), QStringLiteral("post.ics"), test::VdirFixture::todo("r9", "Post the parcel"));
        launched::morningScreenAnswered(settingsFile);
    }
    ~Outside() { qunsetenv("VELLED_NOTION_API_URL"); }

    // The sign-ins a launch finds: Notion's, and Trello's where asked for (the launched
    // program can reach no Trello server but the real one, so only its tests store one).
    void signIn(bool trello)
    {
        IniDefaults defaults(settingsFile);
        LocalSecretStore secrets(nullptr);
        [[maybe_unused]] auto notionToken = secrets.write(notion.token, NotionTokenStore::secretKey);
        defaults.setValue(NotionTokenStore::workspaceNameKey, QStringLiteral("Acme"));
        if (trello) {
            [[maybe_unused]] auto trelloToken = secrets.write(QStringLiteral("trello-token"), TrelloTokenStore::secretKey);
            defaults.setValue(TrelloTokenStore::handleKey, QStringLiteral("ann"));
            defaults.setValue(TrelloTokenStore::userIdKey, QStringLiteral("member-1"));
        }
        secrets.waitUntilIdle(std::chrono::seconds(5));
        defaults.sync();
    }

    // The vaults the note app's registry lists, by id.
    void knownVaults(const QList<std::pair<QString, const test::VaultFixture*>>& vaults) const
    {
        QJsonObject entries;
        for (const auto& [id, vault] : vaults)
            entries.insert(id, QJsonObject{{QStringLiteral("path"), vault->path()}, {QStringLiteral("ts"), 1700000000000.0}});
        const QString registry = paths::xdgConfigHome() + QStringLiteral("/obsidian/obsidian.json");
        QDir().mkpath(QFileInfo(registry).absolutePath());
        QFile file(registry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("vaults"), entries}}).toJson());
    }

    // What the source holds before the tour, its settings written to the file before the
    // launch, and the items the tour ticks in it.
    void arrange(Kind kind, Before before)
    {
        signIn(kind == Kind::boards);
        QString setUpWith;
        switch (kind) {
        case Kind::databases:
            setUpWith = tour_walk::addHomeDatabase(notion);
            items << setUpWith;
            break;
        case Kind::pages:
            items = tour_walk::addPages(notion);
            setUpWith = items.last();
            break;
        case Kind::boards:
            break;
        case Kind::reminders:
            tour_walk::addHomeList(vdir);
            items = {QStringLiteral("work"), QStringLiteral("home")};
            setUpWith = vdir.path();
            break;
        case Kind::obsidian:
            knownVaults({{QStringLiteral("v1"), &vaultInTour}});
            setUpWith = vaultBefore.path();
            break;
        }
        if (before == Before::nothing)
            return;
        IniDefaults defaults(settingsFile);
        SourceSettings settings(defaults);
        NotionTodoSources databases(settings);
        NotionPagesSources pages(settings);
        TrelloBoardSources boards(settings);
        VdirRemindersConfig reminders(settings);
        ObsidianVaultStore vault(settings);
        ObsidianModeConfig mode(settings);
        tour_walk::setUpBefore({defaults, databases, pages, boards, reminders, vault, mode}, kind, before, setUpWith);
        defaults.sync();
    }
};

// ---- the tour walked on the launched program, as a user walks it ----

// The vault picker opened from "Connect Obsidian", once its rows are there: their ids.
inline QStringList vaultsListed(Program& app)
{
    EXPECT_TRUE(app.press(QStringLiteral("connect")));
    QWidget* sheet = app.vaultSheet();
    EXPECT_TRUE(sheet && app.ready(sheet, QStringLiteral("vaultRow")));
    QStringList ids;
    for (QAbstractButton* row : test::allShown<QAbstractButton>(sheet, QStringLiteral("vaultRow")))
        ids << row->property("vaultId").toString();
    return ids;
}

// The connect step as the user answers it on the launched program. Notion and Trello are
// signed in before the launch; a folder or vault set up before the tour, or in it before
// going back, is connected; else the real folder dialog, or the vault picker.
inline void answerConnect(Program& app, Outside& out, Kind kind, Before before, Visit visit)
{
    if (kind == Kind::databases || kind == Kind::pages || kind == Kind::boards || visit == Visit::afterBack ||
        before == Before::setUp) {
        ASSERT_TRUE(app.connected());
    } else if (kind == Kind::reminders) {
        // The folder dialog; a folder switched off is switched on without one.
        const auto chosen = launched::choose(out.vdir.path());
        ASSERT_TRUE(app.press(QStringLiteral("connect")));
        ASSERT_TRUE(app.connected());
        EXPECT_EQ(chosen->acted(), before == Before::nothing);
    } else {
        ASSERT_EQ(vaultsListed(app), QStringList{QStringLiteral("v1")});
        ASSERT_TRUE(test::click(app.vaultSheet(), QStringLiteral("vaultRow")));
        ASSERT_TRUE(app.connected());
    }
}

// The source walked through on the launched program.
inline SourceWalk walkOn(Program& app, Outside& out, Kind kind, Before before)
{
    return {app, kind, out.items, [&app, &out, kind, before](Visit visit) { answerConnect(app, out, kind, before, visit); }};
}

} // namespace velled::launched
