/*
 * Checks the store of Trello board mappings, which lives under a single key as one JSON object
 * with a member per board id. The tests change it through upsert, addBoard and removeBoard,
 * passing a writer from test::setUp, and then compare the boards read back, the saved bytes, the
 * number of writes and the configsChanged signal. One test rebuilds the store from an INI file;
 * the other two use a RecordingDefaults to seed damaged data or count writes.
 */
#include "sources/trello/TrelloBoardSources.h"

#include "files/Defaults.h"
#include "files/Paths.h"
#include "sources/RecordingDefaults.h"
#include "support/LogCapture.h"
#include "support/SetUpWriter.h"

#include <gtest/gtest.h>

using namespace velled;
using Board = TrelloBoardSources::BoardConfig;

namespace {

const QString kKey = TrelloBoardSources::storageKey;

// Fills the fields the tests compare, so one that is lost on the way to the file shows up as a
// difference. The next lists are l2 before l1 on purpose to the check: their order has to survive,
// and sorting them would break equality.
Board mappedBoard()
{
    Board b;
    b.boardId = QStringLiteral("5f8e7d6c5b4a39281706f5e4");
    b.boardName = QStringLiteral("Launch");
    b.nextListIds = {QStringLiteral("l2"), QStringLiteral("l1")};
    b.workingListId = QStringLiteral("l3");
    b.doneListId = QStringLiteral("l4");
    b.ownerOnly = true;
    b.listNames = {{"l1", "Backlog"}, {"l2", "This week"}, {"l3", "Doing"}, {"l4", "Done"}};
    return b;
}

TEST(TrelloBoardSources, BoardsSurviveARestart)
{
    {
        // This store and its defaults are destroyed at the end of the scope, so the boards
        // compared below come from the file.
        IniDefaults defaults(paths::defaultsFile());
        SourceSettings settings(defaults);
        TrelloBoardSources store(settings);
        store.upsert(test::setUp(settings), mappedBoard());
        store.addBoard(test::setUp(settings), QStringLiteral("b2"), QStringLiteral("Side project"));
    }
    IniDefaults defaults(paths::defaultsFile());
    SourceSettings settings(defaults);
    TrelloBoardSources store(settings);
    EXPECT_EQ(store.config(mappedBoard().boardId), mappedBoard());
    // addBoard was given an id and a name; the other fields must equal those of a default Board.
    Board added;
    added.boardId = QStringLiteral("b2");
    added.boardName = QStringLiteral("Side project");
    EXPECT_EQ(store.config("b2"), added);
    EXPECT_EQ(store.config("b3"), std::nullopt);

    // A board without working or done list stores no such members.
    const QJsonObject stored = QJsonDocument::fromJson(*defaults.bytesValue(kKey)).object();
    // QJsonObject returns its keys sorted, hence the alphabetical order. List names, next lists
    // and ownerOnly are stored even for a board that has not been mapped.
    EXPECT_EQ(stored.value("b2").toObject().keys(),
              (QStringList{"boardId", "boardName", "listNames", "nextListIds", "ownerOnly"}));
}

TEST(TrelloBoardSources, ReadsStoredEntriesOneByOne)
{
    test::RecordingDefaults defaults;
    // An entry needs to be an object with a text boardId, or it is dropped. Inside a kept entry a
    // member of the wrong type falls back to its default on its own, and one bad element costs the
    // whole member: ["x", null] leaves no next lists, not just "x". The unknown member "extra" is
    // ignored.
    defaults.seed(kKey, QByteArray(R"({
        "minimal": {"boardId": "minimal"},
        "odd": {"boardId": "odd", "boardName": 7, "nextListIds": ["x", null], "workingListId": false,
                "doneListId": "d", "ownerOnly": 1, "listNames": {"x": "X", "y": 2}, "extra": true},
        "noId": {"boardName": "Lost"},
        "numericId": {"boardId": 12},
        "text": "board"
    })"));
    test::LogCapture log;
    SourceSettings settings(defaults);
    TrelloBoardSources store(settings);

    EXPECT_EQ(store.configs().keys(), (QStringList{"minimal", "odd"}));
    Board minimal;
    minimal.boardId = QStringLiteral("minimal");
    EXPECT_EQ(store.config("minimal"), minimal);
    Board odd;
    odd.boardId = QStringLiteral("odd");
    odd.doneListId = QStringLiteral("d");
    EXPECT_EQ(store.config("odd"), odd);
    // Three of the five entries are dropped with a message each, and the entry's name is masked in
    // the text.
    EXPECT_EQ(log.messages("trello"),
              (QStringList{"Velled.Trello.boardSources: dropped unreadable entry <private>: no boardId",
                           "Velled.Trello.boardSources: dropped unreadable entry <private>: no boardId",
                           "Velled.Trello.boardSources: dropped unreadable entry <private>: not an object"}));
    EXPECT_EQ(defaults.writes(kKey), 0);

    // Taken before the removal, because the save replaces the value under this key. The dropped
    // entries then remain only in the copy set aside.
    const QVariant raw = defaults.value(kKey);
    store.removeBoard(test::setUp(settings), "minimal");
    EXPECT_EQ(defaults.value(kKey + ".unreadable"), raw);
    EXPECT_EQ(defaults.jsonObject(kKey).keys(), QStringList{"odd"});
}

TEST(TrelloBoardSources, OperationsChangeAndSaveAsTheyShould)
{
    test::RecordingDefaults defaults;
    SourceSettings settings(defaults);
    TrelloBoardSources store(settings);
    int changed = 0;
    QObject::connect(&store, &TrelloBoardSources::configsChanged, [&] { ++changed; });

    store.upsert(test::setUp(settings), mappedBoard());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(defaults.writes(kKey), 1);

    // A known board keeps its name and is saved as it is (the save is this writer's too,
    // and leaves the file as it is).
    const QByteArray saved = defaults.value(kKey).toByteArray();
    store.addBoard(test::setUp(settings), mappedBoard().boardId, QStringLiteral("Other name"));
    EXPECT_EQ(store.config(mappedBoard().boardId)->boardName, QStringLiteral("Launch"));
    EXPECT_EQ(defaults.writes(kKey), 1);
    EXPECT_EQ(defaults.value(kKey).toByteArray(), saved);

    // Upsert replaces every field, list names included.
    Board remapped;
    // The next, working and done lists stay unset here, so anything left over from the first
    // mapping would break the comparison below.
    remapped.boardId = mappedBoard().boardId;
    remapped.boardName = QStringLiteral("Launch v2");
    remapped.listNames = {{"l9", "Queue"}};
    store.upsert(test::setUp(settings), remapped);
    EXPECT_EQ(store.config(remapped.boardId), remapped);
    EXPECT_EQ(changed, 2);
    // An equal board is neither written nor announced, so both counters stay at 2.
    store.upsert(test::setUp(settings), remapped);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(defaults.writes(kKey), 2);

    const QByteArray before = defaults.value(kKey).toByteArray();
    store.removeBoard(test::setUp(settings), QStringLiteral("unknown"));
    EXPECT_EQ(defaults.writes(kKey), 2);
    EXPECT_EQ(defaults.value(kKey).toByteArray(), before);
    EXPECT_EQ(changed, 2);

    // The third signal: the first upsert, the replacement and this removal were announced, the
    // calls without effect were not.
    store.removeBoard(test::setUp(settings), remapped.boardId);
    EXPECT_EQ(changed, 3);
    EXPECT_TRUE(defaults.jsonObject(kKey).isEmpty());
}

} // namespace
