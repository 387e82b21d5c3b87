#pragma once

// The tour, walked through a source as a user would, over its outside world
// (WholeTour): what each source held before the tour, its connect step answered here,
// connecting it again afterwards, and the source's keys as the settings file holds them.
// The walk itself is the launched program's too (support/TourDriver.h).
#include "onboarding/FirstTaskStep.h"
#include "onboarding/WholeTour.h"
#include "support/AwaitTask.h"
#include "support/TourDriver.h"

#include <gtest/gtest.h>

namespace velled::tour_walk {

// The source's keys as a launch reads them from the settings file, one "key=value" line
// each.
inline std::string fileLines(test::TourWorld& world, Kind kind)
{
    world.defaults.sync();
    return keyLines(world.settingsFile, {sourceOf(kind)});
}

inline QHash<Kind, std::string> allFileLines(test::TourWorld& world)
{
    QHash<Kind, std::string> out;
    for (Kind kind : {Kind::databases, Kind::pages, Kind::boards, Kind::reminders, Kind::obsidian})
        out.insert(kind, fileLines(world, kind));
    return out;
}

// The tour with what "another" folder, vault or account holds.
struct Tour : test::WholeTour {
    test::VdirFixture otherFolder;
    test::VaultFixture otherVault;
    // The item of a source: ticked in the tour, and the one kept from before it.
    QStringList items;
    QString freshItem;

    // The source walked through here.
    SourceWalk walk(Kind kind)
    {
        return {*this, kind, items, [this, kind](Visit) { answerConnect(kind); }};
    }
    // The connect step as the user answers it here: the folder dialog answers what the
    // test says, the vault picker lists the known vaults; Notion and Trello are signed in.
    void answerConnect(Kind kind)
    {
        if (kind == Kind::reminders && !test::shown(step(), QStringLiteral("successMessage"))) {
            ASSERT_TRUE(press(QStringLiteral("connect"))); // the folder, or the source switched on
            ASSERT_TRUE(connected());
        }
        if (kind == Kind::obsidian && !test::shown(step(), QStringLiteral("successMessage"))) {
            ASSERT_TRUE(press(QStringLiteral("connect")));
            auto* connect = static_cast<ConnectSourceStep*>(step());
            ASSERT_TRUE(connect->vaultPickerDialog());
            auto* sheet = connect->vaultPickerDialog()->findChild<ObsidianVaultPickerSheet*>();
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(ready(sheet, QStringLiteral("vaultRow")));
            ASSERT_TRUE(test::click(sheet, QStringLiteral("vaultRow")));
            test::flushDeletes();
        }
    }
    // What the sources offer as first tasks now.
    QStringList offeredTasks()
    {
        QStringList tasks;
        for (TaskSource* source : world.services.candidateSources())
            for (const TaskCandidate& c : test::valueOrThrow<QList<TaskCandidate>>(test::awaitTask(source->candidates({}))))
                tasks << c.title;
        tasks.sort();
        return tasks;
    }
    // The first-task step's list once it is loaded.
    QStringList firstTaskList()
    {
        auto* first = static_cast<FirstVellStep*>(step());
        EXPECT_TRUE(settle([&] { return !first->model().availableDestinations().isEmpty(); }));
        EXPECT_TRUE(settle([&] { return !flow().isLoadingFirstVellCandidates(); }));
        QStringList titles;
        for (const TaskCandidate& c : flow().firstVellCandidates())
            titles << c.title;
        titles.sort();
        return titles;
    }
};

// What the source held before the tour, in the world's live stores, and the items the
// tour ticks for it.
inline void arrange(Tour& t, Kind kind, Before before)
{
    test::FakeTrelloServer& trello = t.world.trelloServer;
    QString setUpWith;
    switch (kind) {
    case Kind::databases:
        setUpWith = addHomeDatabase(t.world.notionServer);
        t.items = {t.databaseId, setUpWith};
        break;
    case Kind::pages:
        t.items = addPages(t.world.notionServer);
        setUpWith = t.items.last();
        break;
    case Kind::boards:
        trello.addBoard(QStringLiteral("b3"), QStringLiteral("Garden"));
        trello.addList(QStringLiteral("g1"), QStringLiteral("b3"), QStringLiteral("Next"), 1);
        trello.addList(QStringLiteral("g2"), QStringLiteral("b3"), QStringLiteral("Done"), 2);
        trello.addCard(QStringLiteral("c3"), QStringLiteral("sl3"), QStringLiteral("b3"), QStringLiteral("g1"),
                       QStringLiteral("Plant the bulbs"), {trello.memberId});
        t.items = {QStringLiteral("b1"), QStringLiteral("b3")};
        break;
    case Kind::reminders:
        addHomeList(t.vdir);
        t.items = {QStringLiteral("work"), QStringLiteral("home")};
        setUpWith = t.vdir.path();
        break;
    case Kind::obsidian:
        t.knownVaults = {{QStringLiteral("v1"), QStringLiteral("vault"), QUrl::fromLocalFile(t.vaultInTour.path()), {},
                          true, false, true}};
        setUpWith = t.vaultBefore.path();
        break;
    }
    if (before != Before::nothing) {
        test::TourWorld& w = t.world;
        setUpBefore({w.defaults, w.notionConfigs, w.notionPages, w.trelloConfigs, w.reminders, w.vault, w.mode}, kind,
                    before, setUpWith);
    }
    t.otherFolder.list(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    t.otherFolder.file(QStringLiteral("alpha"), QStringLiteral("post.ics"), test::VdirFixture::todo("r9", "Post the parcel"));
}

// Connecting the source again after it was put back: another folder or vault, or what
// the account now holds. Its pick step lists what is there now.
inline void connectAgain(Tour& t, Kind kind, Before before)
{
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    ASSERT_EQ(t.flow().currentSource(), sourceOf(kind));
    switch (kind) {
    case Kind::databases:
        t.freshItem = t.world.notionServer.addDatabase(QStringLiteral("Errands"));
        break;
    case Kind::pages:
        t.freshItem = t.world.notionServer.addPage(QStringLiteral("Errands"));
        break;
    case Kind::boards:
        t.freshItem = QStringLiteral("b9");
        t.world.trelloServer.addBoard(t.freshItem, QStringLiteral("Errands"));
        break;
    case Kind::reminders:
        t.freshItem = QStringLiteral("alpha");
        t.remindersFolderAnswer = t.otherFolder.path();
        // A folder set before the tour is connected (or switched off) again: another one.
        ASSERT_EQ(test::shown(t.step(), QStringLiteral("anotherFolder")) != nullptr, before != Before::nothing);
        ASSERT_TRUE(t.press(before != Before::nothing ? QStringLiteral("anotherFolder") : QStringLiteral("connect")));
        ASSERT_TRUE(t.connected());
        break;
    case Kind::obsidian: {
        // The vault from before the tour is connected again; where there was none, another.
        ASSERT_EQ(t.world.vault.vaultPath(), before == Before::setUp ? t.vaultBefore.path() : QString());
        if (before == Before::setUp)
            return;
        t.knownVaults = {{QStringLiteral("v2"), QStringLiteral("vault"), QUrl::fromLocalFile(t.otherVault.path()), {},
                          true, false, true}};
        t.walk(kind).actOn(Step::connectSource, Visit::first);
        EXPECT_EQ(t.world.vault.vaultPath(), t.otherVault.path());
        return;
    }
    }
    pickListsWhatIsThereNow(t, kind, t.freshItem);
}

} // namespace velled::tour_walk
