/*
 * Checks a list of drift entries that keeps its order and announces its changes. Recording,
 * removing and assigning work on the same list, and each call is expected to signal once if the
 * list changed and not at all otherwise. The tests compare the list and the signal count side by
 * side.
 */
#include "core/SchemaDriftStore.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

using Entry = SchemaDriftStore::Entry;

// The id joins source and item, as in "trello:b1"; record and remove match on it alone.
Entry missingBoard(const QString& boardId, const QString& name)
{
    return {QStringLiteral("trello:") + boardId, QStringLiteral("trello"), boardId, name,
            SchemaDriftStore::MissingItem{}};
}

// The property is not part of the id, so "Status" and "Stage" of database d1 share "notion:d1".
Entry badProperty(const QString& databaseId, const QString& property)
{
    return {QStringLiteral("notion:") + databaseId, QStringLiteral("notion"), databaseId, QStringLiteral("Tasks"),
            SchemaDriftStore::InvalidProperty{property}};
}

// The slot runs inside the emitting call, so the count can be read right after it.
struct Fixture {
    SchemaDriftStore store;
    int changes = 0;
    Fixture()
    {
        QObject::connect(&store, &SchemaDriftStore::entriesChanged, [this] { ++changes; });
    }
};

TEST(SchemaDriftStore, RecordKeepsTheFirstEntryOfEachId)
{
    Fixture f;
    const Entry board = missingBoard(QStringLiteral("b1"), QStringLiteral("Home"));
    const Entry status = badProperty(QStringLiteral("d1"), QStringLiteral("Status"));
    f.store.record(board);
    f.store.record(status);
    EXPECT_EQ(f.store.entries(), (QList<Entry>{board, status}));
    EXPECT_EQ(f.changes, 2);

    // Same ids with other fields, another kind included: nothing changes.
    Entry renamed = board;
    renamed.displayName = QStringLiteral("Work");
    f.store.record(renamed);
    f.store.record({status.id, status.sourceId, status.itemId, status.displayName, SchemaDriftStore::MissingItem{}});
    EXPECT_EQ(f.store.entries(), (QList<Entry>{board, status}));
    EXPECT_EQ(f.changes, 2);
}

TEST(SchemaDriftStore, RemoveTakesEveryEntryOfTheIdInOneChange)
{
    const Entry a = missingBoard(QStringLiteral("a"), QStringLiteral("A"));
    const Entry b = missingBoard(QStringLiteral("b"), QStringLiteral("B"));
    const Entry c = badProperty(QStringLiteral("c"), QStringLiteral("Done"));
    const struct {
        const char* name;
        QString id;
        QList<Entry> expected;
        int changes;
    } cases[] = {
        {"present twice", a.id, {b, c}, 1},
        {"present once", c.id, {a, b, a}, 1},
        {"absent", QStringLiteral("notion:zzz"), {a, b, a, c}, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Fixture f;
        // Assigned rather than recorded, because record would refuse the second a; assigning keeps
        // duplicates.
        f.store.setEntries({a, b, a, c});
        // Forgets the signal from the setup, leaving only what remove sends.
        f.changes = 0;
        f.store.remove(tc.id);
        EXPECT_EQ(f.store.entries(), tc.expected);
        EXPECT_EQ(f.changes, tc.changes);
    }
}

TEST(SchemaDriftStore, AssigningAnnouncesOnlyADifferentList)
{
    Fixture f;
    const Entry status = badProperty(QStringLiteral("d1"), QStringLiteral("Status"));
    // The store starts empty, so assigning an empty list is no change.
    f.store.setEntries({});
    EXPECT_EQ(f.changes, 0);
    f.store.setEntries({status});
    f.store.setEntries({status});
    EXPECT_EQ(f.changes, 1);
    // Kinds compare with their payload: another property name is a different entry.
    f.store.setEntries({badProperty(QStringLiteral("d1"), QStringLiteral("Stage"))});
    // The id is still "notion:d1", yet assigning replaces the entry where record would have kept
    // the first.
    EXPECT_EQ(f.changes, 2);
    f.store.setEntries({});
    EXPECT_EQ(f.changes, 3);
    EXPECT_TRUE(f.store.entries().isEmpty());
}

} // namespace
